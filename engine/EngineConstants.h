#pragma once

#include <cmath>
#include <cstdint>

namespace brackwen
{

// The engine's fixed sizes and times, shared by the engine, the plug-in, the editor and the tests.
inline constexpr int bandCount = 4;
inline constexpr int edgeCount = bandCount + 1;
inline constexpr int curveCount = 5;
inline constexpr int maxChannelCount = 2;

inline constexpr double rampSeconds = 0.01;       // gains, curve, solo and mix
inline constexpr double crossfadeSeconds = 0.03;  // an edge move, old filter to new

// Whole samples of a ramp or crossfade at a rate (truncated, at least one).
constexpr std::int32_t samplesFor (double sampleRate, double seconds) noexcept
{
    const auto samples = static_cast<std::int32_t> (sampleRate * seconds);
    return samples > 1 ? samples : 1;
}

// 10^(dB/20) as exp10 (dB x 0.05) in double, rounded once to float.
inline float gainFromDecibels (float decibels) noexcept
{
    return static_cast<float> (::exp10 (static_cast<double> (decibels) * 0.05));
}

}  // namespace brackwen
