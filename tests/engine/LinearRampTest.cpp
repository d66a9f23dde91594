/*
 * Tests for the linear ramp. setTarget() fixes a start at the current value and a sample count,
 * advance() steps current toward the target, and snap() jumps there at once.
 */
#include "LinearRamp.h"
#include "EngineConstants.h"

#include <gtest/gtest.h>

namespace
{
using brackwen::LinearRamp;

TEST (LinearRampTest, ReachesTargetExactlyAfterLengthSamples)
{
    LinearRamp ramp;
    ramp.snap (0.25f);
    constexpr int length = brackwen::samplesFor (44100.0, brackwen::rampSeconds);
    // The length is computed at compile time for 44100 Hz; current stays at the start until the
    // first advance.
    ramp.setTarget (1.0f, length);
    EXPECT_EQ (ramp.current, 0.25f);  // the next sample still sees the old value

    for (int k = 1; k < length; ++k)
    {
        ramp.advance();
        // Each step is computed from the start in double, k/length of the way, and rounded once,
        // so no error accumulates and the last step lands exactly on the target.
        const double expected = static_cast<double> (k) / static_cast<double> (length) * (1.0 - 0.25) + 0.25;
        ASSERT_EQ (ramp.current, static_cast<float> (expected)) << "after " << k << " advances";
    }

    ramp.advance();
    EXPECT_EQ (ramp.current, 1.0f);
    EXPECT_FALSE (ramp.isRamping());
}

TEST (LinearRampTest, SameTargetKeepsRunningCountersAndNewTargetRestartsFromCurrent)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 10);
    for (int k = 0; k < 4; ++k)
        ramp.advance();

    ramp.setTarget (1.0f, 10);
    // Resubmitting the running target keeps the ramp going, with 10 - 4 = 6 steps left.
    EXPECT_EQ (ramp.remaining, 6);

    const float midway = ramp.current;
    ramp.setTarget (0.0f, 10);
    EXPECT_EQ (ramp.remaining, 10);
    EXPECT_EQ (ramp.start, midway);
}

TEST (LinearRampTest, SnapKeepsLength)
{
    LinearRamp ramp;
    ramp.setTarget (2.0f, 7);
    // snap clears the remaining count but leaves the length set by setTarget.
    ramp.snap (3.0f);
    EXPECT_EQ (ramp.current, 3.0f);
    EXPECT_EQ (ramp.target, 3.0f);
    EXPECT_EQ (ramp.start, 3.0f);
    EXPECT_EQ (ramp.remaining, 0);
    EXPECT_EQ (ramp.length, 7);
}
}  // namespace
