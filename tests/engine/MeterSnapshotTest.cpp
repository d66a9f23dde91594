/*
 * Tests for the snapshot that turns level meter state into published values. publish() copies both
 * meters' peaks and the square roots of their mean squares, records a clamped channel count and
 * increments a 32-bit sequence. publishReset() publishes zeros for two channels and increments the
 * sequence as well.
 */
#include "MeterSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using brackwen::LevelMeters;

void expectZeroLevels (const MeterSnapshot::Values& values)
{
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (values.inPeak[c], 0.0f);
        EXPECT_EQ (values.outPeak[c], 0.0f);
        EXPECT_EQ (values.inRms[c], 0.0f);
        EXPECT_EQ (values.outRms[c], 0.0f);
    }
}

TEST (MeterSnapshotTest, PublishesPeaksAndRootMeanSquaresOfBothMeters)
{
    LevelMeters meters;
    meters.input[0] = { 0.5f, 0.1, 0.25 };
    meters.input[1] = { 0.25f, 0.0, 0.0625 };
    meters.output[0] = { 1.0f, 0.0, 2.0 };
    meters.output[1] = { 0.125f, 0.0, -1e-12 };  // guarded, never the root of a negative

    MeterSnapshot snapshot;
    snapshot.publish (meters, 2);
    const auto values = snapshot.read();

    EXPECT_EQ (values.inPeak[0], 0.5f);
    EXPECT_EQ (values.inPeak[1], 0.25f);
    EXPECT_EQ (values.outPeak[0], 1.0f);
    EXPECT_EQ (values.outPeak[1], 0.125f);
    // Mean squares of 0.25 and 0.0625 give roots of 0.5 and 0.25, and a negative mean square
    // publishes 0.
    EXPECT_EQ (values.inRms[0], 0.5f);
    EXPECT_EQ (values.inRms[1], 0.25f);
    EXPECT_EQ (values.outRms[0], static_cast<float> (std::sqrt (2.0)));
    EXPECT_EQ (values.outRms[1], 0.0f);
    EXPECT_EQ (values.channels, 2);
    EXPECT_EQ (values.sequence, 1u);
}

TEST (MeterSnapshotTest, MonoStreamPublishesZeroForTheSecondChannel)
{
    LevelMeters meters;
    const std::vector<float> samples (480, 0.75f);
    const float* data[] = { samples.data() };
    meters.measure (meters.input, data, 1, 480);
    meters.measure (meters.output, data, 1, 480);

    MeterSnapshot snapshot;
    // Measuring with one channel cleared channel 1 of both meters, which is why its published
    // values are zero.
    snapshot.publish (meters, 1);
    const auto values = snapshot.read();
    EXPECT_EQ (values.inPeak[0], 0.75f);
    EXPECT_GT (values.inRms[0], 0.0f);
    EXPECT_EQ (values.inPeak[1], 0.0f);
    EXPECT_EQ (values.outRms[1], 0.0f);
    EXPECT_EQ (values.channels, 1);
}

TEST (MeterSnapshotTest, ChannelCountIsClamped)
{
    // Counts above two become two, and negative counts become zero.
    const std::pair<int, int> cases[] = { { 5, 2 }, { 2, 2 }, { 1, 1 }, { 0, 0 }, { -1, 0 } };
    for (const auto& [given, published] : cases)
    {
        MeterSnapshot snapshot;
        snapshot.publish (LevelMeters {}, given);
        EXPECT_EQ (snapshot.read().channels, published) << given;
    }
}

TEST (MeterSnapshotTest, ResetPublishesZerosAndEveryPublicationCounts)
{
    LevelMeters meters;
    meters.input[0] = { 0.5f, 0.1, 0.25 };
    meters.output[1] = { 0.5f, 0.1, 0.25 };
    MeterSnapshot snapshot;

    // As the audio processor drives it: a prepare, then three blocks with samples.
    meters.prepare (48000.0);
    snapshot.publishReset();
    EXPECT_EQ (snapshot.read().sequence, 1u);

    const std::vector<float> block (64, 0.5f);
    const float* data[] = { block.data(), block.data() };
    for (int b = 0; b < 3; ++b)
    {
        meters.measure (meters.input, data, 2, 64);
        meters.measure (meters.output, data, 2, 64);
        // Channel 1 is copied even though the count says 1; the count is only recorded, not used
        // to skip channels.
        snapshot.publish (meters, 1);
    }
    EXPECT_EQ (snapshot.read().sequence, 4u);
    EXPECT_EQ (snapshot.read().inPeak[1], 0.5f);

    snapshot.publishReset();
    const auto values = snapshot.read();
    expectZeroLevels (values);
    // A reset publishes two channels, whatever count was published before.
    EXPECT_EQ (values.channels, 2);
    EXPECT_EQ (values.sequence, 5u);
}

TEST (MeterSnapshotTest, SequenceWrapsAfterTwoToTheThirtyTwoPublications)
{
    MeterSnapshot snapshot;
    // The sequence is the incremented publish count, so from the largest 32-bit value it wraps to
    // 0.
    snapshot.publishCount = 0xFFFFFFFFu;
    snapshot.publishReset();
    EXPECT_EQ (snapshot.read().sequence, 0u);
    snapshot.publish (LevelMeters {}, 2);
    EXPECT_EQ (snapshot.read().sequence, 1u);
}

}  // namespace
