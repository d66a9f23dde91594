/*
 * Tests Meter's readout logic and its painting. Each update takes peaks, RMS values, a
 * shown-channel count, a flag for fresh values and the tick's elapsed seconds. The readouts are
 * the texts, displayed levels and clip flag. The update tests trace the ballistics: fresh values
 * replace the display, while stale ticks let peaks fall 20 dB per second and RMS by e^(-t/0.6).
 * The paint tests size a meter 60 wide, paint it to an image and check pixel colours from the
 * palette and the placement of each text.
 */
#include "Meter.h"
#include "Palette.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using brackwen::ui::Meter;
using namespace brackwen::ui;
using zarnak::test::ImageOnFailure;
using zarnak::test::paintToImage;
using zarnak::test::pixelIs;
using zarnak::test::showsText;

using Levels = std::array<float, 2>;

// Decibels to linear amplitude: -6 gives about 0.501, -9 about 0.355, 0 gives 1.
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

TEST (MeterUpdate, FreshValuesReplaceStaleTicksFall)
{
    Meter meter;
    // A peak of 0.5 is 20·log10(0.5) = -6.02 dBFS, shown with one decimal as "-6.0".
    meter.update ({ 0.5f, 0.25f }, { 0.5f, 0.5f }, 2, true, 1.0 / 30.0);
    EXPECT_EQ (meter.peakText(), "-6.0");
    EXPECT_EQ (meter.displayedPeak (0), 0.5f);

    // 0.1 s without fresh values: the peak falls 2 dB, the RMS by e^(-0.1/0.6), about 1.45 dB.
    meter.update ({ 0.9f, 0.9f }, { 0.9f, 0.9f }, 2, false, 0.1);
    EXPECT_EQ (meter.peakText(), "-8.0");
    // -2.302585… is -ln 10, so the factor is 10^(-0.1), a 2 dB fall in 0.1 s. 0.5 becomes about
    // 0.397, -8.02 dBFS, hence "-8.0".
    EXPECT_EQ (meter.displayedPeak (0), 0.5f * (float) std::exp (0.1 * -2.302585092994046));
    EXPECT_EQ (meter.displayedPeak (1), 0.25f * (float) std::exp (0.1 * -2.302585092994046));
    EXPECT_EQ (meter.displayedRms (0), (float) (std::exp (0.1 / -0.6) * 0.5));
    EXPECT_NEAR (20.0 * std::log10 (meter.displayedRms (0) / 0.5), -1.447, 0.001);

    // A fresh value replaces the display downwards as well.
    meter.update ({ 1.0e-6f, 0.0f }, { 0.0f, 0.0f }, 2, true, 1.0 / 30.0);
    // 1.0e-6 is -120 dBFS and already reads "-inf", as an RMS of 0 does.
    EXPECT_EQ (meter.peakText(), "-inf");
    EXPECT_EQ (meter.rmsText(), "-inf");

    // A zero-length tick freezes the display.
    meter.update ({ 0.5f, 0.0f }, { 0.5f, 0.0f }, 2, true, 0.0);
    // A stale tick of zero length ignores its empty values and leaves both displays where the
    // fresh tick put them.
    meter.update ({}, {}, 2, false, 0.0);
    EXPECT_EQ (meter.displayedPeak (0), 0.5f);
    EXPECT_EQ (meter.displayedRms (0), 0.5f);
}

TEST (MeterUpdate, RmsReadoutIsThePowerMeanOfTheShownChannels)
{
    Meter meter;
    meter.update ({ 0.5f, 0.5f }, { 0.5f, 0.0f }, 2, true, 0.0);
    // The power mean of 0.5 and 0 is sqrt((0.25 + 0) / 2) = sqrt(0.125) ≈ 0.354, which is -9.03
    // dBFS.
    EXPECT_EQ (meter.rmsText(), juce::String (20.0f * std::log10 ((float) std::sqrt (0.125)), 1));
    EXPECT_EQ (meter.rmsText(), "-9.0");

    // One channel: channel 1 is forced to 0 and the readout is channel 0's RMS.
    meter.update ({ 0.1f, 0.9f }, { 0.5f, 0.5f }, 1, true, 0.0);
    EXPECT_EQ (meter.shownChannels(), 1);
    EXPECT_EQ (meter.displayedPeak (1), 0.0f);
    EXPECT_EQ (meter.displayedRms (1), 0.0f);
    // Channel 0's peak of 0.1 is -20 dBFS. Channel 1's 0.9 no longer counts.
    EXPECT_EQ (meter.peakText(), "-20.0");
    EXPECT_EQ (meter.rmsText(), "-6.0");

    // Stale ticks keep a hidden channel at 0.
    meter.update ({ 0.9f, 0.9f }, { 0.9f, 0.9f }, 1, false, 0.05);
    EXPECT_EQ (meter.displayedPeak (1), 0.0f);
}

TEST (MeterUpdate, ChannelCountsOutsideZeroToTwoAreClamped)
{
    const struct
    {
        // Each case pairs the count passed to update with the count the meter reports.
        int given, shown;
    } cases[] { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 2 } };

    for (const auto& c : cases)
    {
        Meter meter;
        meter.update ({ 0.5f, 0.5f }, { 0.5f, 0.5f }, c.given, true, 0.0);
        EXPECT_EQ (meter.shownChannels(), c.shown) << c.given;

        if (c.shown == 0)
        {
            EXPECT_EQ (meter.peakText(), "-inf");
            EXPECT_EQ (meter.rmsText(), "-inf");
        }
    }
}

TEST (MeterUpdate, ClipFlagHoldsOneSecondOfTicks)
{
    Meter meter;
    // A peak at exactly 1.0 lights the flag and reads "0.0".
    meter.update ({ 0.5f, 1.0f }, { 0.5f, 0.5f }, 2, true, 0.0);
    EXPECT_TRUE (meter.isClipLit());
    EXPECT_EQ (meter.peakText(), "0.0");

    meter.update ({ 0.5f, 0.5f }, {}, 2, true, 0.5);  // fresh but below full scale: the hold keeps running
    meter.update ({}, {}, 2, false, 0.4);             // stale ticks too
    EXPECT_TRUE (meter.isClipLit());
    meter.update ({}, {}, 2, false, 0.1);
    // 0.5 + 0.4 + 0.1 s completes the one-second hold counted from the clipping tick.
    EXPECT_FALSE (meter.isClipLit());

    // Channel 1 at full scale counts only when two channels are shown; with none the flag is left alone.
    meter.update ({ 0.5f, 2.0f }, {}, 1, true, 0.0);
    EXPECT_FALSE (meter.isClipLit());
    meter.update ({ 1.5f, 0.0f }, {}, 1, true, 0.0);
    EXPECT_TRUE (meter.isClipLit());
    // With no channels shown the hold still runs: 0.3 s keeps it lit, and 0.3 + 0.7 = 1.0 s puts
    // it out.
    meter.update ({ 0.0f, 0.0f }, {}, 0, true, 0.3);
    EXPECT_TRUE (meter.isClipLit());
    meter.update ({ 0.0f, 0.0f }, {}, 0, true, 0.7);
    EXPECT_FALSE (meter.isClipLit());
}

// Painted at W = 60: two bars at x 19 and 32, or one at x 25, each 9 wide.
constexpr int width = 60;

// The size is set before painting, since the bar and text positions depend on the height.
juce::Image paintMeter (Meter& meter, int height)
{
    meter.setSize (width, height);
    return paintToImage (meter);
}

TEST (MeterPaint, GeometryAtTheDefaultHeight)
{
    Meter meter;
    // Both peaks at zero leave only the empty tracks. The -9 dB RMS appears only as the lower
    // readout.
    meter.update ({ 0.0f, 0.0f }, { fromDb (-9.0f), fromDb (-9.0f) }, 2, true, 0.0);
    const auto image = paintMeter (meter, 620);
    const ImageOnFailure keep (image, "meter-620");

    // Bars from y 42 to 555 (bh 513), tracks only.
    for (const auto x : { 19, 27, 32, 40 })
    {
        // The bars span rows 42 to 554, with transparent rows just above and below them.
        EXPECT_TRUE (pixelIs (image, x, 42, line));
        EXPECT_TRUE (pixelIs (image, x, 554, line));
        EXPECT_TRUE (pixelIs (image, x, 41, juce::Colours::transparentBlack));
        EXPECT_TRUE (pixelIs (image, x, 555, juce::Colours::transparentBlack));
    }
    // The columns just outside each 9-pixel bar (19–27 and 32–40) stay transparent.
    for (const auto x : { 18, 28, 31, 41 })
        EXPECT_TRUE (pixelIs (image, x, 300, juce::Colours::transparentBlack));

    // From the top down: peak readout, its caption, a channel label under each bar, then the RMS
    // readout and its caption.
    EXPECT_TRUE (showsText (image, { 0, 0, width, 18 }, { 0, 0, width, 18 }, "-inf", 12.0f, true, ink));
    EXPECT_TRUE (showsText (image, { 0, 19, width, 14 }, { 0, 18, width, 24 }, "PEAK dBFS", 9.0f, false, muted));
    EXPECT_TRUE (showsText (image, { 17, 559, 13, 12 }, { 17, 556, 13, 16 }, "L", 9.0f, false, muted));
    EXPECT_TRUE (showsText (image, { 30, 559, 13, 12 }, { 30, 556, 13, 16 }, "R", 9.0f, false, muted));
    EXPECT_TRUE (showsText (image, { 0, 580, width, 18 }, { 0, 572, width, 27 }, "-9.0", 12.0f, true, ink));
    EXPECT_TRUE (showsText (image, { 0, 599, width, 13 }, { 0, 599, width, 21 }, "RMS dBFS", 9.0f, false, muted));
}

TEST (MeterPaint, OneBarLabelledMForOneChannel)
{
    Meter meter;
    // Channel 1's peak of 1.0 is ignored with one channel shown. The "-6.0" readout is channel 0's
    // RMS of 0.5.
    meter.update ({ 1.0f, 1.0f }, { 0.5f, 0.5f }, 1, true, 0.0);
    const auto image = paintMeter (meter, 620);
    const ImageOnFailure keep (image, "meter-mono");

    // The bar at x 25 to 33 is full (0 dBFS); nothing beside it.
    EXPECT_TRUE (pixelIs (image, 25, 50, Meter::clipColour));
    // x 33 is the bar's last column. At row 300 it is filled in the lower zone's colour.
    EXPECT_TRUE (pixelIs (image, 33, 300, colours[2]));
    EXPECT_TRUE (pixelIs (image, 24, 300, juce::Colours::transparentBlack));
    EXPECT_TRUE (pixelIs (image, 34, 300, juce::Colours::transparentBlack));
    EXPECT_TRUE (pixelIs (image, 38, 300, juce::Colours::transparentBlack));
    EXPECT_TRUE (showsText (image, { 23, 559, 13, 12 }, { 0, 556, width, 16 }, "M", 9.0f, false, muted));
    EXPECT_TRUE (showsText (image, { 0, 580, width, 18 }, { 0, 572, width, 27 }, "-6.0", 12.0f, true, ink));
}

// Zones at H = 620: y(-12) = 144.6 and y(-3) = 67.65; a peak of -6 dBFS reaches y 93.3.
TEST (MeterPaint, ZonesFollowThePeak)
{
    const struct
    {
        float peakDb;
        juce::Colour at50, at80, at100, at143, at146, at554;
    } cases[] {
        { -12.0f, line, line, line, line, colours[2], colours[2] },
        { -6.0f, line, line, colours[0], colours[0], colours[2], colours[2] },
        { 3.0f, Meter::clipColour, colours[0], colours[0], colours[0], colours[2], colours[2] },
        { -70.0f, line, line, line, line, line, line },
    };

    // The given heights fit a 60 dB span over the 513-pixel bar, 8.55 px per dB with 0 dBFS at row
    // 42. So -6 reaches 42 + 6·8.55 = 93.3, and -70 lies below the bar, leaving every row in the
    // track colour.
    for (const auto& c : cases)
    {
        Meter meter;
        meter.update ({ fromDb (c.peakDb), fromDb (c.peakDb) }, {}, 2, true, 0.0);
        const auto image = paintMeter (meter, 620);
        const ImageOnFailure keep (image, "meter-zones-" + juce::String (c.peakDb));

        for (const auto x : { 19, 36 })
        {
            SCOPED_TRACE (juce::String (c.peakDb).toStdString() + " dBFS, x " + std::to_string (x));
            // Row 42, the bar's top, takes the clip colour only for peaks at or above 0 dBFS.
            EXPECT_TRUE (pixelIs (image, x, 42, c.peakDb >= 0.0f ? Meter::clipColour : line));
            EXPECT_TRUE (pixelIs (image, x, 50, c.at50));
            EXPECT_TRUE (pixelIs (image, x, 80, c.at80));
            EXPECT_TRUE (pixelIs (image, x, 100, c.at100));
            EXPECT_TRUE (pixelIs (image, x, 143, c.at143));
            EXPECT_TRUE (pixelIs (image, x, 146, c.at146));
            EXPECT_TRUE (pixelIs (image, x, 554, c.at554));
        }
    }
}

TEST (MeterPaint, ShortMeterKeepsItsTexts)
{
    Meter meter;
    meter.update ({ 0.5f, 0.5f }, { 0.5f, 0.5f }, 2, true, 0.0);
    const auto image = paintMeter (meter, 100);
    const ImageOnFailure keep (image, "meter-100");

    // bh = 1: one-pixel bars at y 42, mostly in the lower zone's colour (-6 dBFS lies 0.1 px below the top).
    EXPECT_EQ (image.getPixelAt (21, 42).getAlpha(), 255);
    // A 1-pixel bar spans the whole 60 dB. The pixel blends the lower zone's colour with the track
    // colour, with more than 0.6 of the lower zone's.
    EXPECT_GT (zarnak::test::coverage (image, 21, 42, colours[2], line), 0.6f);
    EXPECT_TRUE (pixelIs (image, 21, 43, juce::Colours::transparentBlack));
    EXPECT_TRUE (pixelIs (image, 21, 41, juce::Colours::transparentBlack));
    // Even at height 100 the peak readout stays at the top and the RMS readout and caption fit
    // below the bar.
    EXPECT_TRUE (showsText (image, { 0, 0, width, 18 }, { 0, 0, width, 18 }, "-6.0", 12.0f, true, ink));
    EXPECT_TRUE (showsText (image, { 0, 60, width, 18 }, { 0, 55, width, 24 }, "-6.0", 12.0f, true, ink));
    EXPECT_TRUE (showsText (image, { 0, 79, width, 13 }, { 0, 79, width, 21 }, "RMS dBFS", 9.0f, false, muted));
}

TEST (MeterPaint, ClipColourWhileLitInkAfterOneSecond)
{
    Meter meter;
    // Channel 0 at full scale lights the clip. The peak readout and the CLIP label both take the
    // clip colour.
    meter.update ({ 1.0f, 0.2f }, {}, 2, true, 0.0);
    auto image = paintMeter (meter, 620);
    const ImageOnFailure keep (image, "meter-clip");
    EXPECT_TRUE (showsText (image, { 0, 0, width, 18 }, { 0, 0, width, 18 }, "0.0", 12.0f, true, Meter::clipColour));
    EXPECT_TRUE (showsText (image, { 0, 32, width, 10 }, { 0, 31, width, 11 }, "CLIP", 9.0f, true, Meter::clipColour));

    // The panel's ticks: lit after 29 of 1/30 s, out after 31.
    for (int tick = 0; tick < 29; ++tick)
        meter.update ({}, {}, 2, false, 1.0 / 30.0);
    EXPECT_TRUE (meter.isClipLit());
    meter.update ({}, {}, 2, false, 1.0 / 30.0);
    meter.update ({}, {}, 2, false, 1.0 / 30.0);
    ASSERT_FALSE (meter.isClipLit());
    image = paintMeter (meter, 620);
    const auto text = meter.peakText();
    EXPECT_TRUE (showsText (image, { 0, 0, width, 18 }, { 0, 0, width, 18 }, text, 12.0f, true, ink));
    // Once the hold ends, the CLIP label is gone and the peak readout returns to ink.
    EXPECT_TRUE (showsText (image, { 0, 32, width, 10 }, { 0, 31, width, 11 }, "", 9.0f, true, ink));
}

}  // namespace
