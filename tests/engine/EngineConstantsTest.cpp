/*
 * Checks that samplesFor truncates the ramp and crossfade lengths but never returns less than one,
 * and that gainFromDecibels rounds to the float nearest the exact power of ten.
 */
#include "EngineConstants.h"

#include <gtest/gtest.h>

namespace
{
using brackwen::crossfadeSeconds;
using brackwen::gainFromDecibels;
using brackwen::rampSeconds;
using brackwen::samplesFor;

TEST (EngineConstantsTest, RampAndCrossfadeLengthsTruncateAndNeverReachZero)
{
    // Truncation shows at 22050, where the crossfade is 661, not 662, and at 99 Hz; at 1 Hz and at
    // 0 Hz both lengths are held at one.
    const struct
    {
        double rate;
        int ramp, crossfade;
    } cases[] = {
        { 44100.0, 441, 1323 }, { 48000.0, 480, 1440 }, { 22050.0, 220, 661 }, { 96000.0, 960, 2880 },
        { 8000.0, 80, 240 },    { 99.0, 1, 2 },         { 1.0, 1, 1 },         { 0.0, 1, 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (samplesFor (c.rate, rampSeconds), c.ramp) << c.rate;
        EXPECT_EQ (samplesFor (c.rate, crossfadeSeconds), c.crossfade) << c.rate;
    }
}

// exp10 of dB x 0.05 in double, rounded once: these are the floats nearest to the exact powers of ten.
TEST (EngineConstantsTest, DecibelsToGainRoundsOnceFromDouble)
{
    EXPECT_EQ (gainFromDecibels (0.0f), 1.0f);
    EXPECT_EQ (gainFromDecibels (20.0f), 10.0f);
    EXPECT_EQ (gainFromDecibels (-20.0f), 0.1f);
    EXPECT_EQ (gainFromDecibels (6.0f), 1.9952623f);
    EXPECT_EQ (gainFromDecibels (-6.0f), 0.50118721f);
    EXPECT_EQ (gainFromDecibels (-2.0f), 0.794328213f);
}

}  // namespace
