#pragma once

#include <cstdint>

namespace brackwen
{

// One smoothed float value, advanced once per sample.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float start = 0.0f;
    std::int32_t remaining = 0;
    std::int32_t length = 1;

    // A new target restarts the ramp from the current value; the same target lets a running ramp go on.
    void setTarget (float value, std::int32_t rampLength) noexcept
    {
        if (value != target)
        {
            start = current;
            target = value;
            length = rampLength;
            remaining = rampLength;
        }
    }

    void snap (float value) noexcept
    {
        current = value;
        target = value;
        start = value;
        remaining = 0;
    }

    void advance() noexcept
    {
        if (remaining == 0)
            return;

        --remaining;

        if (remaining == 0)
        {
            current = target;
            return;
        }

        const double p = static_cast<double> (length - remaining) / static_cast<double> (length);
        const double difference = static_cast<double> (target) - static_cast<double> (start);
        const double scaled = p * difference;
        current = static_cast<float> (scaled + static_cast<double> (start));
    }

    bool isRamping() const noexcept { return remaining != 0; }
};

}  // namespace brackwen
