#pragma once

#include "EngineConstants.h"

#include <array>
#include <cmath>

namespace brackwen
{

// Peak (100 ms hold, then a 20 dB/s fall) and 300 ms mean square of the input and the output, measured per block.
// Touched only by the thread that processes audio (or prepares/resets outside the callback); no synchronisation.
struct LevelMeters
{
    struct Channel
    {
        float peak = 0.0f;         // linear, 1.0 = full scale
        double holdSeconds = 0.0;  // hold time left for peak
        double meanSquare = 0.0;   // one-pole running mean square
    };

    double sampleRate = 48000.0;
    double rmsCoefficient = coefficientFor (48000.0);
    std::array<Channel, maxChannelCount> input {};  // 0 = left or mono, 1 = right
    std::array<Channel, maxChannelCount> output {};

    // Measures one block into `channels` (the meters' own input or output). Only data[0] and data[1] are read.
    void measure (std::array<Channel, maxChannelCount>& channels, const float* const* data, int numChannels,
                  int numSamples) noexcept;

    // A rate that is not finite or not above 0 gives 48000 Hz. Resets every channel.
    void prepare (double newSampleRate) noexcept;

    // Zeroes all four channels; the rate and the coefficient stay.
    void reset() noexcept;

    // 1 - e^(-1 / (0.3 fs)): the per-sample smoothing factor of a 300 ms time constant.
    static double coefficientFor (double rate) noexcept { return -std::expm1 (-1.0 / (rate * 0.3)); }
};

}  // namespace brackwen
