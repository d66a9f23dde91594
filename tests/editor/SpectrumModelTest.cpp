#include "SpectrumModel.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>

namespace
{
using brackwen::SpectrumModel;
using brackwen::SpectrumTransport;

constexpr double pi = 3.14159265358979323846;
constexpr int size = SpectrumModel::fftSize;

// A full-scale sine at the centre of `bin`: whole periods in the 8192 samples.
void fillSine (std::array<float, SpectrumTransport::snapshotSize>& ring, int bin, double amplitude)
{
    for (int n = 0; n < size; ++n)
        ring[static_cast<size_t> (n)] = static_cast<float> (amplitude * std::sin (2.0 * pi * bin * n / size));
}

struct ModelTest : ::testing::Test
{
    std::unique_ptr<SpectrumModel> model = std::make_unique<SpectrumModel>();
    std::unique_ptr<SpectrumTransport::Snapshot> snapshot = std::make_unique<SpectrumTransport::Snapshot>();
};

TEST_F (ModelTest, StartsAtTheFloorWithAPeriodicHannWindow)
{
    for (auto v : model->inputDb)
        ASSERT_EQ (v, -100.0f);
    for (auto v : model->outputDb)
        ASSERT_EQ (v, -100.0f);

    EXPECT_EQ (model->sampleRate, 48000.0);
    EXPECT_EQ (model->window[0], 0.0f);
    EXPECT_EQ (model->window[4096], 1.0f);
    EXPECT_EQ (model->window[1], model->window[8191]);  // periodic: symmetric about 4096, no point at 8192
    EXPECT_NEAR (model->windowSum, 4096.0, 1e-3);

    for (auto v : model->fftData)
        ASSERT_EQ (v, 0.0f);
}

// The analysis reads entries 0..4096 after the frequency-only transform as |X_k| of the unnormalised DFT.
TEST_F (ModelTest, FrequencyOnlyTransformGivesDftMagnitudesInTheLowerHalf)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (size));
    for (auto& v : x)
        v = uniform (random);

    auto& data = model->fftData;
    data.fill (0.0f);
    std::copy (x.begin(), x.end(), data.begin());
    model->fft.performFrequencyOnlyForwardTransform (data.data(), false);

    for (int k : { 0, 1, 17, 1000, 2048, 4095, 4096 })
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < size; ++n)
            sum += static_cast<double> (x[static_cast<size_t> (n)])
                   * std::polar (1.0, -2.0 * pi * static_cast<double> (k) * n / size);

        EXPECT_NEAR (data[static_cast<size_t> (k)], std::abs (sum), 1e-4 * std::sqrt (static_cast<double> (size)))
            << "bin " << k;
    }
}

TEST_F (ModelTest, FullScaleBinCentredSineReadsZeroDecibels)
{
    // Both channels: power averaged over the two, 0 dB; the left channel alone: half the power.
    for (bool rightToo : { true, false })
    {
        model = std::make_unique<SpectrumModel>();
        *snapshot = {};
        for (size_t r : { size_t { 0 }, size_t { 2 } })
            fillSine (snapshot->rings[r], 1000, 1.0);
        if (rightToo)
            for (size_t r : { size_t { 1 }, size_t { 3 } })
                fillSine (snapshot->rings[r], 1000, 1.0);

        model->analyse (*snapshot, 1.0f / 30.0f);

        const double expected = rightToo ? 0.0 : 10.0 * std::log10 (0.5);
        EXPECT_NEAR (model->inputDb[1000], expected, 1e-4) << rightToo;
        EXPECT_NEAR (model->outputDb[1000], expected, 1e-4) << rightToo;
        EXPECT_LT (model->inputDb[990], -60.0f);  // Hann leakage dies off away from the peak
    }
}

// Bins 0 and 4096 have no mirror image: factor 1 there.
TEST_F (ModelTest, ConstantAndAlternatingSignalsReadZeroDecibelsInTheEndBins)
{
    for (size_t r = 0; r < 4; ++r)
        for (int n = 0; n < size; ++n)
            snapshot->rings[r][static_cast<size_t> (n)] = r < 2 ? 1.0f : (n % 2 == 0 ? 1.0f : -1.0f);

    model->analyse (*snapshot, 0.0f);

    EXPECT_NEAR (model->inputDb[0], 0.0f, 1e-4);
    EXPECT_NEAR (model->outputDb[4096], 0.0f, 1e-4);
    EXPECT_LT (model->inputDb[4096], -60.0f);
    EXPECT_LT (model->outputDb[0], -60.0f);
}

TEST_F (ModelTest, DisplayRisesAtOnceAndFallsAtThirtyFiveDecibelsPerSecond)
{
    struct Case
    {
        double amplitude;  // of a bin-centred sine at bin 1000 in every ring
        float seconds;
        float expected;  // in bin 1000, from -20 dB
        float tolerance;
    };

    const Case cases[] {
        { 1e-4, 0.1f, -23.5f, 0.0f },                    // new level -80: falls by 3.5 dB
        { 0.0, 0.1f, -23.5f, 0.0f },                     // silence (-100): the same fall
        { std::pow (10.0, -0.5), 0.1f, -10.0f, 1e-3f },  // new level -10: rises at once
        { 1e-4, 0.0f, -20.0f, 0.0f },                    // no time, no fall
        { 1e-4, -1.0f, -20.0f, 0.0f },                   // negative time counts as none
    };

    for (const auto& c : cases)
    {
        model->inputDb.fill (-20.0f);
        model->outputDb.fill (-20.0f);
        for (size_t r = 0; r < 4; ++r)
            fillSine (snapshot->rings[r], 1000, c.amplitude);

        model->analyse (*snapshot, c.seconds);

        EXPECT_NEAR (model->inputDb[1000], c.expected, c.tolerance) << c.amplitude << " " << c.seconds;
        EXPECT_NEAR (model->outputDb[1000], c.expected, c.tolerance) << c.amplitude << " " << c.seconds;
        EXPECT_EQ (model->inputDb[3000], c.seconds > 0.0f ? -23.5f : -20.0f);
    }

    // Silence reaches the floor and stays there.
    *snapshot = {};
    model->analyse (*snapshot, 10.0f);
    EXPECT_EQ (model->inputDb[1000], -100.0f);
    EXPECT_EQ (model->outputDb[17], -100.0f);
}

TEST_F (ModelTest, ChannelCountChoosesTheRingsAndTheAverage)
{
    // Loud right rings that a mono analysis must ignore.
    fillSine (snapshot->rings[0], 1000, 1.0);
    fillSine (snapshot->rings[2], 500, 1.0);
    fillSine (snapshot->rings[1], 2000, 1.0);
    fillSine (snapshot->rings[3], 2000, 1.0);
    snapshot->channels = 1;

    model->analyse (*snapshot, 0.0f);

    EXPECT_NEAR (model->inputDb[1000], 0.0f, 1e-4);  // D = 1
    EXPECT_NEAR (model->outputDb[500], 0.0f, 1e-4);
    EXPECT_LT (model->inputDb[2000], -60.0f);
    EXPECT_LT (model->outputDb[2000], -60.0f);

    // No channels: silence, the display only falls.
    snapshot->channels = 0;
    model->analyse (*snapshot, 1.0f);
    EXPECT_NEAR (model->inputDb[1000], -35.0f, 1e-4);
    EXPECT_EQ (model->inputDb[2000], -100.0f);
}

TEST_F (ModelTest, TakesTheSnapshotsSampleRate)
{
    snapshot->sampleRate = 96000.0;
    model->analyse (*snapshot, 0.0f);
    EXPECT_EQ (model->sampleRate, 96000.0);
}

TEST_F (ModelTest, AnalyseAllocatesNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();

    fillSine (snapshot->rings[0], 100, 0.5);
    model->analyse (*snapshot, 0.0f);  // any lazy set-up of the transform happens here

    const zarnak::test::ScopedAllocationCount count;
    model->analyse (*snapshot, 0.1f);
    EXPECT_EQ (count.allocations(), 0u);
}

}  // namespace
