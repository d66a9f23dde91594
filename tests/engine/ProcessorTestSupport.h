#pragma once

#include "EngineConstants.h"
#include "GeneratedSignals.h"
#include "Processor.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace brackwen
{
// Runs either block loop of an engine directly, bypassing process()'s choice between them, and reaches its filters.
struct ProcessorTestAccess
{
    template <bool Ramping>
    static void processFrames (Processor& engine, float* const* channels, int numChannels, int numSamples)
    {
        engine.processFrames<Ramping> (channels, numChannels, numSamples);
    }

    // Lets a test plant filter state that no block would leave behind.
    static recovered::Bandpass& activeFilter (Processor& engine, int channel, int band)
    {
        return engine.active[static_cast<size_t> (channel)][static_cast<size_t> (band)];
    }

    static recovered::Bandpass& incomingFilter (Processor& engine, int channel, int band)
    {
        return engine.incoming[static_cast<size_t> (channel)][static_cast<size_t> (band)];
    }
};
}  // namespace brackwen

namespace zarnak::test
{
// A stereo buffer with a pointer array for process().
struct StereoBlock
{
    std::vector<float> left, right;
    float* pointers[2];

    StereoBlock (std::vector<float> l, std::vector<float> r) : left (std::move (l)), right (std::move (r))
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
    }

    StereoBlock (const StereoBlock& other) : StereoBlock (other.left, other.right) {}

    StereoBlock& operator= (const StereoBlock& other)
    {
        left = other.left;
        right = other.right;
        pointers[0] = left.data();
        pointers[1] = right.data();
        return *this;
    }

    StereoBlock (std::size_t length, std::uint32_t seed, float amplitude = 0.8f)
        : StereoBlock (noise (length, amplitude, seed), noise (length, amplitude, seed + 1))
    {
    }

    int size() const { return static_cast<int> (left.size()); }
};

inline brackwen::Processor configuredEngine (const brackwen::Settings& settings, double sampleRate = 44100.0,
                                             brackwen::ControlMode mode = brackwen::ControlMode::Smoothed)
{
    brackwen::Processor engine (mode);
    engine.sampleRate = sampleRate;
    engine.setSettings (settings);
    return engine;
}

// The engine's dB to gain conversion, for expectations.
inline float gainOf (float decibels) { return brackwen::gainFromDecibels (decibels); }

// Ramp and crossfade lengths at the tests' default rate of 44100 Hz (441 and 1323 samples).
inline constexpr int rampSamples = brackwen::samplesFor (44100.0, brackwen::rampSeconds);
inline constexpr int crossfadeSamples = brackwen::samplesFor (44100.0, brackwen::crossfadeSeconds);
}  // namespace zarnak::test
