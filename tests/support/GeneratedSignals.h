#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarnak::test
{

// Reproducible test material for the tests and benches that drive the engine or the processor directly (those
// that go through the host use its TestSignals). Framework-free, so the engine's tests can use it too.

// Uniform noise in [-amplitude, amplitude) from a linear congruential generator: the same samples for a seed on
// every run and platform.
inline std::vector<float> noise (std::size_t length, float amplitude, std::uint32_t seed)
{
    std::vector<float> samples (length);
    std::uint32_t state = seed;
    for (auto& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = amplitude * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    return samples;
}

// amplitude x sin (step x i + phase), in single precision.
inline std::vector<float> sine (std::size_t length, float amplitude, float step, float phase = 0.0f)
{
    std::vector<float> samples (length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = amplitude * std::sin (step * static_cast<float> (i) + phase);
    return samples;
}

}  // namespace zarnak::test
