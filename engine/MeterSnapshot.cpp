/*
 * Copies the level meters into atomics so that a reader on another thread can take a plain copy.
 * publish and publishReset write every value relaxed and then bump the sequence with release
 * ordering. read loads the sequence with acquire ordering before it loads the values.
 */
#include "MeterSnapshot.h"

#include <algorithm>
#include <cmath>

namespace
{
float rmsOf (const brackwen::LevelMeters::Channel& channel) noexcept
{
    return static_cast<float> (std::sqrt (std::max (channel.meanSquare, 0.0)));
}

constexpr auto relaxed = std::memory_order_relaxed;
}  // namespace

void MeterSnapshot::publish (const brackwen::LevelMeters& meters, int numChannels) noexcept
{
    for (std::size_t c = 0; c < inPeak.size(); ++c)
    {
        inPeak[c].store (meters.input[c].peak, relaxed);
        outPeak[c].store (meters.output[c].peak, relaxed);
        inRms[c].store (rmsOf (meters.input[c]), relaxed);
        outRms[c].store (rmsOf (meters.output[c]), relaxed);
    }

    channels.store (std::clamp (numChannels, 0, brackwen::maxChannelCount), relaxed);

    // The count wraps modulo 2^32, so a new publication shows as a change in the sequence, not
    // always as an increase.
    ++publishCount;
    sequence.store (publishCount, std::memory_order_release);  // last, so that a reader of it sees the values
}

void MeterSnapshot::publishReset() noexcept
{
    for (std::size_t c = 0; c < inPeak.size(); ++c)
    {
        inPeak[c].store (0.0f, relaxed);
        outPeak[c].store (0.0f, relaxed);
        inRms[c].store (0.0f, relaxed);
        outRms[c].store (0.0f, relaxed);
    }

    // Two channels, matching the constructed state.
    channels.store (brackwen::maxChannelCount, relaxed);

    ++publishCount;
    sequence.store (publishCount, std::memory_order_release);
}

MeterSnapshot::Values MeterSnapshot::read() const noexcept
{
    Values values;
    // Loaded first, so the values read afterwards are at least as new as this sequence.
    values.sequence = sequence.load (std::memory_order_acquire);

    for (std::size_t c = 0; c < values.inPeak.size(); ++c)
    {
        values.inPeak[c] = inPeak[c].load (relaxed);
        values.outPeak[c] = outPeak[c].load (relaxed);
        values.inRms[c] = inRms[c].load (relaxed);
        values.outRms[c] = outRms[c].load (relaxed);
    }

    values.channels = channels.load (relaxed);
    return values;
}
