/*
 * Unit tests for the level meters. Each measure() call takes a block of sample pointers for up to
 * two channels and updates one channel array, input or output. Each channel gets a held, falling
 * peak and an exponentially averaged mean square. The tests pin the numbers at the default 48 kHz:
 * a 0.1 s hold, a 20 dB/s fall, a 1e-7 floor below which the peak reads zero, and a one-pole
 * average whose coefficient comes from a 0.3 s time constant. Further cases cover non-finite
 * samples, empty and negative block sizes, channel counts, and prepare() and reset().
 */
#include "LevelMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using brackwen::LevelMeters;
using Channel = LevelMeters::Channel;

// Measures one block of the given samples on both input channels.
void measureStereo (LevelMeters& meters, const std::vector<float>& left, const std::vector<float>& right)
{
    const float* data[] = { left.data(), right.data() };
    // The block length is taken from the left vector, so the right one must be at least as long.
    meters.measure (meters.input, data, 2, static_cast<int> (left.size()));
}

// Same as measureStereo but with one channel, so the second input channel counts as absent from
// the block.
void measureMono (LevelMeters& meters, const std::vector<float>& samples)
{
    const float* data[] = { samples.data() };
    meters.measure (meters.input, data, 1, static_cast<int> (samples.size()));
}

TEST (LevelMetersTest, ConstructedAt48kWithZeroChannels)
{
    const LevelMeters meters;
    EXPECT_EQ (meters.sampleRate, 48000.0);
    // -expm1(-1/14400) is 1 - e^(-1/14400), where 14400 is 0.3 s at 48000 Hz; expm1 keeps this
    // tiny result accurate where 1 - exp would lose digits.
    EXPECT_EQ (meters.rmsCoefficient, -std::expm1 (-1.0 / 14400.0));
    EXPECT_NEAR (meters.rmsCoefficient, 6.944203e-5, 1e-11);

    for (const auto& channel : meters.input)
    {
        EXPECT_EQ (channel.peak, 0.0f);
        EXPECT_EQ (channel.holdSeconds, 0.0);
        EXPECT_EQ (channel.meanSquare, 0.0);
    }
}

TEST (LevelMetersTest, PeakHoldsForATenthOfASecondThenFallsTwentyDecibelsPerSecond)
{
    LevelMeters meters;
    measureMono (meters, { 1.0f });
    EXPECT_EQ (meters.input[0].peak, 1.0f);
    // A one-sample block sets the hold to exactly 0.1 s.
    EXPECT_EQ (meters.input[0].holdSeconds, 0.1);

    // Half a second of silence: 0.1 s of hold, then 0.4 s of fall = -8 dB.
    measureMono (meters, std::vector<float> (24000, 0.0f));
    // 10^(-8/20) is about 0.398107, and the spent hold reads exactly zero rather than going
    // negative.
    EXPECT_NEAR (meters.input[0].peak, 0.398107f, 5e-7f);
    EXPECT_EQ (meters.input[0].holdSeconds, 0.0);
}

TEST (LevelMetersTest, TenBlocksOfTenMillisecondsUseUpTheHold)
{
    LevelMeters meters;
    std::vector<float> block (480, 0.0f);
    block[0] = 1.0f;
    measureMono (meters, block);

    const std::vector<float> silence (480, 0.0f);
    // Each silent block of 480 samples is 0.01 s at 48 kHz, so ten blocks spend the 0.1 s hold;
    // the block that carried the peak spent none of it.
    for (int b = 0; b < 10; ++b)
    {
        measureMono (meters, silence);
        ASSERT_EQ (meters.input[0].peak, 1.0f) << "silent block " << b + 1;
    }
    // Ten subtractions of 0.01 leave only rounding error, hence a tolerance instead of exact zero.
    EXPECT_NEAR (meters.input[0].holdSeconds, 0.0, 1e-15);

    measureMono (meters, silence);  // 0.01 s of fall: -0.2 dB
    EXPECT_LT (meters.input[0].peak, 1.0f);
    // 10^(-0.2/20) is about 0.977237.
    EXPECT_NEAR (meters.input[0].peak, 0.977237f, 1e-6f);
}

TEST (LevelMetersTest, BlockPeakEqualToTheFallenPeakRestartsTheHold)
{
    // exp(-2.302585... × 0.01) equals 10^-0.01, the 0.2 dB that one 0.01 s block of fall takes
    // from a 0.5 peak with no hold left.
    const float fallen = 0.5f * static_cast<float> (std::exp (-2.302585092994046 * 0.01));

    struct Case
    {
        float blockPeak;
        float expectedPeak;
        double expectedHold;
    };
    // The block's largest magnitude replaces the fallen peak and restarts the 0.1 s hold when it
    // is at least the fallen value. An equal value counts, one float step below keeps the fallen
    // peak with hold 0, and one step above takes the block peak.
    const Case cases[] = {
        { fallen, fallen, 0.1 },
        { std::nextafter (fallen, 0.0f), fallen, 0.0 },
        { std::nextafter (fallen, 1.0f), std::nextafter (fallen, 1.0f), 0.1 },
    };

    for (const auto& c : cases)
    {
        LevelMeters meters;
        // Peak 0.5 with no hold left, so the whole 480-sample block is fall.
        meters.input[0] = Channel { 0.5f, 0.0, 0.0 };
        std::vector<float> block (480, 0.0f);
        block[100] = -c.blockPeak;  // magnitude counts, not sign
        measureMono (meters, block);
        EXPECT_EQ (meters.input[0].peak, c.expectedPeak) << c.blockPeak;
        EXPECT_EQ (meters.input[0].holdSeconds, c.expectedHold) << c.blockPeak;
    }
}

TEST (LevelMetersTest, NonFiniteSampleMeasuresAsFullScale)
{
    const float samples[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (const float x : samples)
    {
        LevelMeters meters;
        measureMono (meters, { x });
        EXPECT_EQ (meters.input[0].peak, 1.0f) << x;
        // From a zero average, one full-scale sample gives coefficient × 1², so the mean square
        // equals the coefficient exactly and stays finite.
        EXPECT_EQ (meters.input[0].meanSquare, meters.rmsCoefficient) << x;
        EXPECT_TRUE (std::isfinite (meters.input[0].meanSquare));
    }
}

TEST (LevelMetersTest, MeanSquareReachesOneMinusOneOverEAfterItsTimeConstant)
{
    LevelMeters meters;
    measureMono (meters, std::vector<float> (14400, 1.0f));
    // 14400 samples of 1.0 at 48 kHz is one time constant, so the average climbs to 1 - e^-1
    // (about 0.632), whose root is about 0.795.
    EXPECT_NEAR (meters.input[0].meanSquare, 1.0 - std::exp (-1.0), 1e-9);
    EXPECT_NEAR (std::sqrt (meters.input[0].meanSquare), 0.795, 5e-4);

    // The average runs per sample, whatever the block size.
    LevelMeters split;
    for (int b = 0; b < 30; ++b)
        measureMono (split, std::vector<float> (480, 1.0f));
    // Thirty blocks of 480 also make 14400 samples; a bit-equal result shows the recursion does
    // not depend on where blocks are split.
    EXPECT_EQ (split.input[0].meanSquare, meters.input[0].meanSquare);
}

TEST (LevelMetersTest, PeakBelowTheFloorBecomesZero)
{
    LevelMeters meters;
    meters.input[0] = Channel { 1.01e-7f, 0.0, 0.0 };
    // 1.01e-7 × 0.977237 is about 0.987e-7, under the 1e-7 floor, so the peak is set to zero
    // rather than kept tiny.
    measureMono (meters, std::vector<float> (480, 0.0f));  // falls 0.2 dB, below 1e-7
    EXPECT_EQ (meters.input[0].peak, 0.0f);

    // A new peak that small is floored too.
    measureMono (meters, { 5e-8f });
    EXPECT_EQ (meters.input[0].peak, 0.0f);
}

TEST (LevelMetersTest, EmptyBlockChangesNothingButTheFloor)
{
    LevelMeters meters;
    meters.input[0] = Channel { 0.5f, 0.05, 0.25 };
    meters.input[1] = Channel { 5e-8f, 0.05, 0.25 };
    const float left = 0.9f, right = 0.9f;
    const float* data[] = { &left, &right };

    // With zero samples, peak, hold and mean square stay as they were, but channel 1's 5e-8 peak
    // is still floored to zero while its hold is kept.
    meters.measure (meters.input, data, 2, 0);
    EXPECT_EQ (meters.input[0].peak, 0.5f);
    EXPECT_EQ (meters.input[0].holdSeconds, 0.05);
    EXPECT_EQ (meters.input[0].meanSquare, 0.25);
    EXPECT_EQ (meters.input[1].peak, 0.0f);
    EXPECT_EQ (meters.input[1].holdSeconds, 0.05);

    // A negative sample count is handled like zero.
    meters.measure (meters.input, data, 2, -5);
    EXPECT_EQ (meters.input[0].peak, 0.5f);
    EXPECT_EQ (meters.input[0].meanSquare, 0.25);

    // A channel the block does not carry is zeroed even when the block is empty.
    meters.measure (meters.input, data, 1, 0);
    EXPECT_EQ (meters.input[0].peak, 0.5f);
    EXPECT_EQ (meters.input[1].peak, 0.0f);
    EXPECT_EQ (meters.input[1].holdSeconds, 0.0);
    EXPECT_EQ (meters.input[1].meanSquare, 0.0);
}

TEST (LevelMetersTest, ChannelCountDecidesWhatIsMeasured)
{
    const std::vector<float> left (48, 0.5f), right (48, 0.25f);

    {
        LevelMeters meters;
        measureStereo (meters, left, right);
        EXPECT_EQ (meters.input[0].peak, 0.5f);
        EXPECT_EQ (meters.input[1].peak, 0.25f);
        // The first argument picks the channel array to update; the other array is neither read
        // nor written.
        EXPECT_EQ (meters.output[0].peak, 0.0f);  // only the array passed is touched

        measureMono (meters, left);
        EXPECT_EQ (meters.input[1].peak, 0.0f);
        EXPECT_EQ (meters.input[1].meanSquare, 0.0);
    }
    {
        // Channels beyond the second are never read.
        LevelMeters meters;
        const float* data[] = { left.data(), right.data(), nullptr };
        // A count above two is cut to two, so the null third pointer is never dereferenced.
        meters.measure (meters.output, data, 3, 48);
        EXPECT_EQ (meters.output[0].peak, 0.5f);
        EXPECT_EQ (meters.output[1].peak, 0.25f);
    }
    for (const int none : { 0, -1 })
    {
        LevelMeters meters;
        meters.output[0] = Channel { 0.5f, 0.1, 0.2 };
        meters.output[1] = Channel { 0.5f, 0.1, 0.2 };
        // Zero or negative channel counts, with no data at all, clear every channel of the chosen
        // array.
        meters.measure (meters.output, nullptr, none, 48);
        for (const auto& channel : meters.output)
        {
            EXPECT_EQ (channel.peak, 0.0f);
            EXPECT_EQ (channel.holdSeconds, 0.0);
            EXPECT_EQ (channel.meanSquare, 0.0);
        }
    }
}

TEST (LevelMetersTest, PrepareTakesUsableRatesOnlyAndResets)
{
    struct Case
    {
        double rate;
        double expectedRate;
    };
    const Case cases[] = {
        { 44100.0, 44100.0 },
        { 96000.0, 96000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 48000.0 },
        { std::numeric_limits<double>::infinity(), 48000.0 },
        { 0.0, 48000.0 },
        { -44100.0, 48000.0 },
    };

    for (const auto& c : cases)
    {
        LevelMeters meters;
        meters.prepare (22050.0);
        meters.input[1] = Channel { 0.5f, 0.1, 0.2 };
        // For unusable rates the second prepare must fall back to 48000 rather than keep the
        // earlier 22050, and it must clear the channels in every case.
        meters.prepare (c.rate);
        EXPECT_EQ (meters.sampleRate, c.expectedRate) << c.rate;
        EXPECT_EQ (meters.rmsCoefficient, -std::expm1 (-1.0 / (c.expectedRate * 0.3))) << c.rate;
        EXPECT_EQ (meters.input[1].peak, 0.0f);
        EXPECT_EQ (meters.input[1].meanSquare, 0.0);
    }

    LevelMeters meters;
    meters.prepare (44100.0);
    // At 44100 Hz the time constant is 13230 samples, and 1 - e^(-1/13230) is about 7.558e-5.
    EXPECT_NEAR (meters.rmsCoefficient, 7.558293e-5, 1e-11);

    meters.output[0] = Channel { 0.5f, 0.1, 0.2 };
    // reset() clears the channels but keeps the prepared rate and coefficient.
    meters.reset();
    EXPECT_EQ (meters.output[0].peak, 0.0f);
    EXPECT_EQ (meters.output[0].holdSeconds, 0.0);
    EXPECT_EQ (meters.sampleRate, 44100.0);
    EXPECT_EQ (meters.rmsCoefficient, -std::expm1 (-1.0 / 13230.0));
}

}  // namespace
