/*
 * Drives SpectrumTransport the way an audio callback does. beginInput stores gain-scaled input
 * samples in rings 0 and 1 and opens a write window. endOutput stores the output samples unchanged
 * in rings 2 and 3, publishes writeCount and closes the window. The sequence counter is odd while
 * a window is open and even otherwise, and readLatest copies the newest 8192 samples of each ring
 * only when the sequence is even and at least that many samples are published. reset and prepare
 * restart the positions inside a window of their own and bump generation, and a consumerCount of
 * zero or below captures nothing.
 */
#include "SpectrumTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using brackwen::SpectrumTransport;

// Used both as sample values and as gains in decibels.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The rings hold 256 KiB: keep them off the stack.
class SpectrumTransportTest : public ::testing::Test
{
protected:
    // Four rings of 16384 floats each: 4 × 16384 × 4 bytes is the 256 KiB.
    std::unique_ptr<SpectrumTransport> transport = std::make_unique<SpectrumTransport>();
    // Holds the 8192-sample copy that readLatest fills, indexed 0..8191 per ring.
    std::unique_ptr<SpectrumTransport::Snapshot> snapshot = std::make_unique<SpectrumTransport::Snapshot>();

    // One block as the audio callback runs it, the same samples in and out.
    void block (const std::vector<float>& left, const std::vector<float>& right, int numChannels = 2,
                float gainDb = 0.0f, bool unity = false)
    {
        // The same pointers serve as input and output, so rings 2 and 3 receive these samples
        // before any gain is applied.
        const float* data[] = { left.data(), right.data() };
        // The right channel must be at least as long as the left, since only the left length is
        // passed.
        const int n = static_cast<int> (left.size());
        // beginInput must come first: endOutput without an open window does nothing.
        transport->beginInput (data, numChannels, n, gainDb, unity);
        transport->endOutput (data, numChannels, n);
    }

    // Writes positions from..to-1 of a ramp whose sample at position p is p (input) and -p (output).
    void writeRamp (std::uint64_t from, std::uint64_t to)
    {
        // The stored values equal their ring positions only if from equals the current writeCount,
        // which is how every caller uses it.
        std::vector<float> in, out;
        for (auto p = from; p < to; ++p)
        {
            in.push_back (static_cast<float> (p));
            out.push_back (-static_cast<float> (p));
        }
        const float* inData[] = { in.data(), in.data() };
        const float* outData[] = { out.data(), out.data() };
        const int n = static_cast<int> (in.size());
        // At 0 dB the first block after a reset snaps to a gain of exactly 1, so input slots hold
        // p unchanged.
        transport->beginInput (inData, 2, n, 0.0f, false);
        transport->endOutput (outData, 2, n);
    }

    float ring (int r, std::uint64_t position) const
    {
        // Masking wraps any position onto its slot, so position 16384 reads slot 0. This reads the
        // atomic directly and bypasses the sequence check in readLatest.
        return transport->rings[static_cast<std::size_t> (r)][position & SpectrumTransport::ringMask].load();
    }
};

TEST_F (SpectrumTransportTest, ConstructedIdle)
{
    // An even sequence of 0 means no window is open.
    EXPECT_EQ (transport->sequence.load(), 0u);
    EXPECT_EQ (transport->writeCount.load(), 0u);
    EXPECT_EQ (transport->generation.load(), 0u);
    EXPECT_EQ (transport->sampleRate.load(), 48000.0f);
    EXPECT_EQ (transport->consumerCount.load(), 0);
    EXPECT_EQ (transport->channels.load(), 2);
    // A pending reset makes the first captured block start at its own gain instead of ramping.
    EXPECT_TRUE (transport->resetPending);
    EXPECT_FALSE (transport->capturing);
    EXPECT_EQ (ring (0, 0), 0.0f);
    // 16383 is the last slot of the last ring.
    EXPECT_EQ (ring (3, 16383), 0.0f);
}

TEST_F (SpectrumTransportTest, CapturesOnlyWhileAConsumerIsOpen)
{
    const std::vector<float> samples (512, 0.25f);

    // With no consumer the block opens no window and writes nothing.
    block (samples, samples);
    EXPECT_EQ (transport->sequence.load(), 0u);
    EXPECT_EQ (transport->writeCount.load(), 0u);
    EXPECT_EQ (ring (0, 0), 0.0f);

    transport->consumerCount = 1;
    block (samples, samples);
    // One block is one window, which advances the sequence by 2.
    EXPECT_EQ (transport->sequence.load(), 2u);
    EXPECT_EQ (transport->writeCount.load(), 512u);
    EXPECT_EQ (ring (0, 511), 0.25f);
    EXPECT_EQ (ring (3, 511), 0.25f);
    // The slot just past the block keeps its initial zero.
    EXPECT_EQ (ring (0, 512), 0.0f);

    // A negative count is treated like zero.
    transport->consumerCount = -1;
    block (samples, samples);
    EXPECT_EQ (transport->writeCount.load(), 512u);
}

TEST_F (SpectrumTransportTest, WindowIsOddFromBeginInputToEndOutput)
{
    transport->consumerCount = 1;
    const std::vector<float> samples (16, 0.5f);
    const float* data[] = { samples.data(), samples.data() };

    transport->beginInput (data, 2, 16, 0.0f, false);
    // An odd value tells readers a write is in progress.
    EXPECT_EQ (transport->sequence.load(), 1u);
    EXPECT_EQ (transport->writeCount.load(), 0u);  // published only when the block is complete
    EXPECT_TRUE (transport->capturing);

    transport->endOutput (data, 2, 16);
    EXPECT_EQ (transport->sequence.load(), 2u);
    EXPECT_EQ (transport->writeCount.load(), 16u);
    EXPECT_FALSE (transport->capturing);

    // A second endOutput without a window does nothing.
    transport->endOutput (data, 2, 16);
    EXPECT_EQ (transport->sequence.load(), 2u);
    EXPECT_EQ (transport->writeCount.load(), 16u);
}

TEST_F (SpectrumTransportTest, ChannelCountDecidesWhichRingsGetSamples)
{
    transport->consumerCount = 1;
    const std::vector<float> left (8, 0.5f), right (8, -0.5f);

    struct Case
    {
        int numChannels;
        int expectedChannels;
        float left;
        float right;
    };
    // One channel writes zeros to the right rings, three channels are limited to two, and zero or
    // negative counts write zeros everywhere and report 0 channels.
    const Case cases[] = {
        { 1, 1, 0.5f, 0.0f }, { 2, 2, 0.5f, -0.5f }, { 3, 2, 0.5f, -0.5f }, { 0, 0, 0.0f, 0.0f }, { -2, 0, 0.0f, 0.0f }
    };

    for (const auto& c : cases)
    {
        // Leave something else behind first, so that the zeros are written, not left over.
        block (std::vector<float> (8, 0.125f), std::vector<float> (8, 0.125f));
        // The block starts here, so position + 7 is its eighth and last sample.
        const auto position = transport->writeCount.load();
        block (left, right, c.numChannels);

        EXPECT_EQ (transport->channels.load(), c.expectedChannels) << c.numChannels;
        // Rings 0 and 2 hold the left input and output; rings 1 and 3 hold the right.
        for (const int r : { 0, 2 })
            EXPECT_EQ (ring (r, position + 7), c.left) << c.numChannels << " ring " << r;
        for (const int r : { 1, 3 })
            EXPECT_EQ (ring (r, position + 7), c.right) << c.numChannels << " ring " << r;
    }
}

TEST_F (SpectrumTransportTest, SamplesAreBoundedAndNonFiniteOnesStoredAsZero)
{
    transport->consumerCount = 1;
    struct Case
    {
        float sample;
        float stored;
    };
    // Non-finite samples become 0 and finite ones are clamped to ±1e6, with 1e6 itself kept.
    const Case cases[] = { { nan, 0.0f },    { inf, 0.0f },  { -inf, 0.0f },    { 2e6f, 1e6f },
                           { -2e6f, -1e6f }, { 1e6f, 1e6f }, { -0.75f, -0.75f } };

    for (const auto& c : cases)
    {
        const auto position = transport->writeCount.load();
        block ({ c.sample }, { c.sample });
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ (ring (r, position), c.stored) << c.sample << " ring " << r;
    }

    // A finite input sample that the gain carries beyond float range is bounded, not stored as infinity.
    const auto position = transport->writeCount.load();
    // 20 dB is a factor of 10, so 3e38 × 10 leaves float range. The result is 1e6, so the bound is
    // applied after the gain.
    block ({ 3e38f }, { -3e38f }, 2, 20.0f);
    EXPECT_EQ (ring (0, position), 1e6f);
    EXPECT_EQ (ring (1, position), -1e6f);
}

TEST_F (SpectrumTransportTest, FirstBlockAfterAResetStartsAtItsOwnGain)
{
    transport->consumerCount = 1;
    // 10^(6/20) ≈ 1.9952623.
    const float sixDb = brackwen::gainFromDecibels (6.0f);
    EXPECT_EQ (sixDb, 1.9952623f);

    block ({ 0.5f, 0.5f }, { 0.25f, 0.25f }, 2, 6.0f);
    // The test forms the product in double and rounds it to float, which matches the stored value
    // exactly.
    EXPECT_EQ (ring (0, 0), static_cast<float> (0.5 * static_cast<double> (sixDb)));
    EXPECT_EQ (ring (1, 0), static_cast<float> (0.25 * static_cast<double> (sixDb)));
    // The second sample has the same gain as the first: no ramp after the snap.
    EXPECT_EQ (ring (0, 1), ring (0, 0));
    EXPECT_EQ (ring (2, 0), 0.5f);  // the output is captured as given
    EXPECT_FALSE (transport->resetPending);
    EXPECT_FALSE (transport->inputGain.isRamping());
}

TEST_F (SpectrumTransportTest, GainChangeRampsOverTenMilliseconds)
{
    transport->consumerCount = 1;
    // prepare at 48000 Hz sets a 480-sample (10 ms) ramp, sets 0 dB as the current gain, and opens
    // its own reset window.
    transport->prepare (48000.0, 0.0f);
    const std::vector<float> ones (480, 1.0f);
    block (ones, ones, 2, 0.0f);
    EXPECT_EQ (ring (0, 479), 1.0f);

    const float sixDb = 1.9952623f;
    block (ones, ones, 2, 6.0f);
    // The ramp is linear. After 240 of 480 steps the gain is 1 + (1.9952623 − 1) × 0.5 ≈ 1.4976.
    EXPECT_EQ (ring (0, 480), 1.0f);  // the first sample still sees the old gain
    EXPECT_EQ (ring (0, 480 + 240), static_cast<float> (0.5 * (static_cast<double> (sixDb) - 1.0) + 1.0));
    // Each sample is strictly above the one before it, across the whole block.
    for (std::uint64_t i = 1; i < 480; ++i)
        ASSERT_GT (ring (0, 480 + i), ring (0, 480 + i - 1)) << i;
    // The last sample is taken at step 479, short of the target; the 480th step lands on it
    // exactly.
    EXPECT_LT (ring (0, 480 + 479), sixDb);
    EXPECT_EQ (transport->inputGain.current, sixDb);  // reached after exactly 480 samples
    EXPECT_FALSE (transport->inputGain.isRamping());

    block ({ 1.0f }, { 1.0f }, 2, 6.0f);
    // The following block starts at the target with no ramp left.
    EXPECT_EQ (ring (0, 960), sixDb);
}

TEST_F (SpectrumTransportTest, RampFollowsBlocksEvenWithoutAConsumer)
{
    transport->prepare (44100.0, 0.0f);
    block ({ 1.0f }, { 1.0f }, 2, 0.0f);
    // The change to −6 dB arms a ramp of 44100 × 0.01 = 441 samples. The 100 samples of this block
    // advance it even though nothing is captured, leaving 341.
    block (std::vector<float> (100, 1.0f), std::vector<float> (100, 1.0f), 2, -6.0f);
    EXPECT_EQ (transport->inputGain.length, brackwen::samplesFor (44100.0, brackwen::rampSeconds));
    EXPECT_EQ (transport->inputGain.remaining, 341);
    EXPECT_EQ (transport->sequence.load(), 2u);  // only prepare's window
}

TEST_F (SpectrumTransportTest, EmptyBlockCapturesNothingButRetargetsTheGain)
{
    transport->consumerCount = 1;
    const float sample = 1.0f;
    const float* data[] = { &sample, &sample };

    // A zero-length block opens no window and keeps resetPending. It still retargets the gain and
    // arms a ramp of 480 samples at the default 48000 Hz.
    transport->beginInput (data, 2, 0, 6.0f, false);
    transport->endOutput (data, 2, 0);
    EXPECT_EQ (transport->sequence.load(), 0u);
    EXPECT_EQ (transport->writeCount.load(), 0u);
    EXPECT_TRUE (transport->resetPending);
    EXPECT_EQ (transport->inputGain.target, 1.9952623f);
    EXPECT_EQ (transport->inputGain.remaining, 480);

    // The next block with samples still snaps.
    block ({ 1.0f }, { 1.0f }, 2, 6.0f);
    // resetPending is still set, so the gain snaps to the target despite the armed ramp.
    EXPECT_EQ (ring (0, 0), 1.9952623f);
    EXPECT_FALSE (transport->resetPending);
}

TEST_F (SpectrumTransportTest, BypassedBlockCapturesAtUnityGain)
{
    transport->consumerCount = 1;
    // The first block snaps to 6 dB, so the bypass below has a non-unity gain to override.
    block ({ 0.5f }, { 0.5f }, 2, 6.0f);
    // A unity block stores its input at gain 1, whatever the previous gain or requested decibels,
    // and leaves no ramp behind.
    block ({ 0.5f, 0.5f }, { 0.5f, 0.5f }, 2, 0.0f, true);
    EXPECT_EQ (ring (0, 1), 0.5f);
    EXPECT_EQ (ring (0, 2), 0.5f);
    EXPECT_EQ (ring (2, 2), 0.5f);
    EXPECT_EQ (transport->inputGain.current, 1.0f);
    EXPECT_FALSE (transport->inputGain.isRamping());

    // The audio callback resets the capture before the first normal block after a bypass: it snaps.
    transport->reset();
    block ({ 0.5f }, { 0.5f }, 2, 6.0f);
    // After reset the block lands at position 0 and snaps straight to 6 dB.
    EXPECT_EQ (ring (0, 0), static_cast<float> (0.5 * static_cast<double> (1.9952623f)));
}

TEST_F (SpectrumTransportTest, ResetRestartsPositionsAndKeepsTheRings)
{
    transport->consumerCount = 1;
    // 10000 samples is more than 8192, so readLatest would succeed before the reset.
    writeRamp (0, 10000);
    const auto sequence = transport->sequence.load();

    transport->reset();
    EXPECT_EQ (transport->writeCount.load(), 0u);
    EXPECT_EQ (transport->writePosition, 0u);
    EXPECT_EQ (transport->generation.load(), 1u);
    // reset runs inside one window of its own, adding 2.
    EXPECT_EQ (transport->sequence.load(), sequence + 2);
    EXPECT_TRUE (transport->resetPending);
    // Only the counters restart; old samples stay in the rings until they are overwritten.
    EXPECT_EQ (ring (0, 9999), 9999.0f);
    // A writeCount of 0 is below the 8192 samples a snapshot needs.
    EXPECT_FALSE (transport->readLatest (*snapshot));

    // Overwrites slots 0..8191 with the same ramp values that writeCount counts from 0.
    writeRamp (0, 8192);
    ASSERT_TRUE (transport->readLatest (*snapshot));
    EXPECT_EQ (snapshot->generation, 1u);
    EXPECT_EQ (snapshot->rings[0][8191], 8191.0f);
}

TEST_F (SpectrumTransportTest, PrepareSetsRateAndGainAndRestarts)
{
    struct Case
    {
        double rate;
        float expectedRate;
        std::int32_t rampLength;
    };
    // Rates that are NaN, zero or below, or too large for float fall back to 48000. The ramp
    // length is rate / 100 samples but at least one, so 50 Hz gives 1.
    const Case cases[] = {
        { 96000.0, 96000.0f, 960 },
        { 44100.0, 44100.0f, 441 },
        { std::numeric_limits<double>::quiet_NaN(), 48000.0f, 480 },
        { 0.0, 48000.0f, 480 },
        { -1.0, 48000.0f, 480 },
        { 1e300, 48000.0f, 480 },  // not representable in single precision
        { 50.0, 50.0f, 1 },        // a ramp is never shorter than one sample
    };

    for (const auto& c : cases)
    {
        transport->consumerCount = 1;
        // Each iteration writes from 0 because the previous prepare reset writeCount.
        writeRamp (0, 100);
        const auto generation = transport->generation.load();
        const auto sequence = transport->sequence.load();

        transport->prepare (c.rate, -6.0f);
        EXPECT_EQ (transport->sampleRate.load(), c.expectedRate) << c.rate;
        EXPECT_EQ (transport->inputGain.current, brackwen::gainFromDecibels (-6.0f)) << c.rate;
        EXPECT_FALSE (transport->inputGain.isRamping());
        EXPECT_EQ (transport->writeCount.load(), 0u);
        EXPECT_EQ (transport->generation.load(), generation + 1);
        EXPECT_EQ (transport->sequence.load(), sequence + 2);
        EXPECT_TRUE (transport->resetPending);

        // The first block snaps to −6 dB and clears resetPending. The second changes the gain,
        // which arms a ramp whose length can then be read.
        block ({ 1.0f }, { 1.0f }, 2, -6.0f);
        block ({ 1.0f }, { 1.0f }, 2, 0.0f);
        EXPECT_EQ (transport->inputGain.length, c.rampLength) << c.rate;
    }

    // A NaN gain counts as 0 dB, a factor of 1.
    transport->prepare (48000.0, nan);
    EXPECT_EQ (transport->inputGain.current, 1.0f);
}

TEST_F (SpectrumTransportTest, NonFiniteGainCountsAsZeroDecibels)
{
    transport->consumerCount = 1;
    for (const float gainDb : { nan, inf, -inf })
    {
        // Resetting before each block makes it snap, so slot 0 shows the applied gain directly.
        transport->reset();
        block ({ 0.5f }, { 0.5f }, 2, gainDb);
        EXPECT_EQ (ring (0, 0), 0.5f) << gainDb;
    }
}

TEST_F (SpectrumTransportTest, ReadLatestNeedsAnEvenSequenceAndAFullCopy)
{
    transport->consumerCount = 1;
    // Marker values reveal any write made by a failed readLatest.
    snapshot->writeCount = 77;
    snapshot->rings[0][0] = 3.0f;

    // 8191 samples is one short of a full snapshot.
    writeRamp (0, 8191);
    EXPECT_FALSE (transport->readLatest (*snapshot));
    EXPECT_EQ (snapshot->writeCount, 77u);  // untouched
    EXPECT_EQ (snapshot->rings[0][0], 3.0f);

    // One more sample, but inside an open window.
    const float sample = 8191.0f;
    const float* data[] = { &sample, &sample };
    transport->beginInput (data, 2, 1, 0.0f, false);
    EXPECT_EQ (transport->sequence.load() % 2, 1u);
    // The sample is not yet published and the sequence is odd, so the copy is refused.
    EXPECT_FALSE (transport->readLatest (*snapshot));
    EXPECT_EQ (snapshot->writeCount, 77u);

    transport->endOutput (data, 2, 1);
    ASSERT_TRUE (transport->readLatest (*snapshot));
    // Exactly 8192 published samples are enough.
    EXPECT_EQ (snapshot->writeCount, 8192u);
    for (std::size_t k = 0; k < 8192; ++k)
        ASSERT_EQ (snapshot->rings[0][k], static_cast<float> (k)) << k;
}

TEST_F (SpectrumTransportTest, ReadLatestCopiesTheNewestSamplesAcrossTheWrap)
{
    transport->consumerCount = 1;
    // prepare makes the generation 1 and the rate 44100.
    transport->prepare (44100.0, 0.0f);
    // The total of 20000 exceeds the 16384 slots, so positions 16384..19999 overwrite slots
    // 0..3615.
    writeRamp (0, 12000);
    writeRamp (12000, 20000);
    ASSERT_TRUE (transport->readLatest (*snapshot));

    EXPECT_EQ (snapshot->writeCount, 20000u);
    EXPECT_EQ (snapshot->generation, 1u);
    EXPECT_EQ (snapshot->sampleRate, 44100.0);
    EXPECT_EQ (snapshot->channels, 2);

    // Positions 11808..19999: ring indices 11808..16383, then 0..3615.
    EXPECT_EQ (snapshot->rings[0][0], ring (0, 11808));
    // Snapshot index 4575 comes from the ring's last slot; the copy wraps to slot 0 at index 4576.
    EXPECT_EQ (snapshot->rings[0][16383 - 11808], ring (0, 16383));
    // 4576 + 3616 = 8192, so the final index comes from slot 3615.
    EXPECT_EQ (snapshot->rings[0][8191], ring (0, 3615));
    for (std::size_t k = 0; k < 8192; ++k)
    {
        const float position = static_cast<float> (11808 + k);
        ASSERT_EQ (snapshot->rings[0][k], position) << k;
        ASSERT_EQ (snapshot->rings[1][k], position) << k;
        ASSERT_EQ (snapshot->rings[2][k], -position) << k;
        ASSERT_EQ (snapshot->rings[3][k], -position) << k;
    }
}

TEST_F (SpectrumTransportTest, BlockLongerThanTheRingKeepsItsNewestSamples)
{
    transport->consumerCount = 1;
    // One block of 40000 wraps the ring more than twice. The snapshot must start at 40000 − 8192 =
    // 31808.
    writeRamp (0, 40000);
    ASSERT_TRUE (transport->readLatest (*snapshot));
    EXPECT_EQ (snapshot->writeCount, 40000u);
    for (std::size_t k = 0; k < 8192; ++k)
        ASSERT_EQ (snapshot->rings[2][k], -static_cast<float> (40000 - 8192 + k)) << k;
}

}  // namespace
