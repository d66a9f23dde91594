/*
 * Keeps a peak-hold meter and a running mean square per channel, updated once per block. prepare
 * sets the rate and the smoothing coefficient that measure uses, and reset zeroes the channels.
 * Within a block, each sample moves the mean square toward its own square by the coefficient times
 * the distance. After the loop, the peak falls only for the part of the block past its hold, and
 * then the block's largest magnitude may replace it.
 */
#include "LevelMeters.h"

#include <algorithm>

namespace brackwen
{
namespace
{
constexpr double minusLn10 = -2.302585092994046;
constexpr float peakFloor = 1e-7f;  // about -140 dBFS

void measureChannel (LevelMeters::Channel& channel, const float* samples, int numSamples, double dt,
                     double coefficient) noexcept
{
    float blockPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float v = std::isfinite (x) ? x : 1.0f;  // a broken sample shows as full scale
        const double vd = static_cast<double> (v);
        const double squared = vd * vd;
        const double step = coefficient * (squared - channel.meanSquare);
        channel.meanSquare = channel.meanSquare + step;

        const float magnitude = std::fabs (v);
        if (blockPeak < magnitude)
            blockPeak = magnitude;
    }

    // The block first uses up what is left of the hold; only the rest of it counts as fall.
    const double decay = std::max (dt - channel.holdSeconds, 0.0);
    channel.holdSeconds = std::max (channel.holdSeconds - dt, 0.0);

    // e^(-ln10 t) is 10^(-t), so the peak falls by a factor of 10, or 20 dB, per second of fall; a
    // 512-sample block at 48000 Hz lasts about 0.0107 s.
    const double exponent = minusLn10 * decay;
    channel.peak = channel.peak * static_cast<float> (std::exp (exponent));

    // A block peak equal to the held one also restarts the 0.1 s hold; an all-zero block never
    // does.
    if (blockPeak > 0.0f && ! (blockPeak < channel.peak))
    {
        channel.peak = blockPeak;
        channel.holdSeconds = 0.1;
    }

    if (channel.peak < peakFloor)
        channel.peak = 0.0f;
}
}  // namespace

void LevelMeters::measure (std::array<Channel, maxChannelCount>& channels, const float* const* data, int numChannels,
                           int numSamples) noexcept
{
    // A negative sample count counts as no time and measures nothing.
    const double dt = static_cast<double> (std::max (numSamples, 0)) / sampleRate;

    // With no channels, both of this meter's channels are zeroed.
    if (numChannels <= 0)
    {
        channels[0] = Channel {};
        channels[1] = Channel {};
        return;
    }

    measureChannel (channels[0], data[0], numSamples, dt, rmsCoefficient);

    if (numChannels == 1)
        channels[1] = Channel {};
    else
        measureChannel (channels[1], data[1], numSamples, dt, rmsCoefficient);
}

void LevelMeters::prepare (double newSampleRate) noexcept
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    rmsCoefficient = coefficientFor (sampleRate);
    reset();
}

void LevelMeters::reset() noexcept
{
    input = {};
    output = {};
}

}  // namespace brackwen
