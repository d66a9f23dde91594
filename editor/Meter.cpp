/*
 * Drives one level meter from values that the editor's tick supplies. Each update either takes
 * fresh peak and RMS levels or lets the held levels decay for the elapsed time. It also counts
 * down the clip hold and zeroes every channel beyond the shown count. paint then turns that state
 * into the peak readout, up to two zoned bars, channel labels, the RMS readout and the CLIP flag.
 * peakText and rmsText read the same state and give the strings that are painted.
 */
#include "Meter.h"

#include "Font.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace brackwen::ui
{

namespace
{
constexpr float fullScale = 1.0f;
constexpr double clipHoldSeconds = 1.0;
// 10^(−seconds): after one second the amplitude is multiplied by 0.1. For example, a 1/30 s tick
// multiplies by about 0.926.
constexpr double minusLn10 = -2.302585092994046;  // peak fall of 20 dB per second: e^(-ln 10 x seconds)
// Time constant of the RMS decay: after 0.6 s the level is multiplied by e^−1, about 0.368.
constexpr double rmsFallSeconds = 0.6;
constexpr float silence = 1.0e-5f;  // below this a readout shows "-inf"
constexpr float floorDb = -100.0f;
constexpr float barTop = 42.0f;
constexpr float barWidth = 9.0f;

float decibels (float level) noexcept
{
    // Zero, negative and very small levels all clamp to −100 dB; for example, 0.5 gives about
    // −6.02.
    return level > 0.0f ? std::max (20.0f * std::log10 (level), floorDb) : floorDb;
}

juce::String readout (float level)
{
    return level < silence ? juce::String ("-inf") : juce::String (decibels (level), 1);
}
}  // namespace

const juce::Colour Meter::clipColour { 0xFFE47570u };

Meter::Meter() = default;

Meter::~Meter() = default;

void Meter::update (const std::array<float, 2>& newPeak, const std::array<float, 2>& newRms, int newChannels,
                    bool fresh, double seconds)
{
    // The hold counts down by the elapsed time and stops at zero, so the flag goes dark one second
    // after the last clipping peak.
    channels = std::clamp (newChannels, 0, 2);
    clipHold = std::max (clipHold - seconds, 0.0);

    const double peakFactor = std::exp (seconds * minusLn10);
    const double rmsFactor = std::exp (seconds / -rmsFallSeconds);

    if (fresh)
    {
        peak[0] = newPeak[0];
        rms[0] = newRms[0];

        // With no channels shown, both channels are zeroed even though channel 0 was just written.
        if (channels == 0)
        {
            peak = { 0.0f, 0.0f };
            rms = { 0.0f, 0.0f };
        }
        else
        {
            // A peak at or above 1.0 on any shown channel restarts the one-second hold.
            if (peak[0] >= fullScale)
                clipHold = clipHoldSeconds;

            peak[1] = newPeak[1];
            rms[1] = newRms[1];

            // In mono, channel 1 is forced to 0 and cannot light the clip flag.
            if (channels == 1)
            {
                peak[1] = 0.0f;
                rms[1] = 0.0f;
            }
            else if (peak[1] >= fullScale)
            {
                clipHold = clipHoldSeconds;
            }
        }
    }
    else
    {
        for (size_t c = 0; c < 2; ++c)
        {
            // Decays only on stale ticks. Each hidden channel is zeroed afterwards, which keeps
            // the invariant that peakText and rmsText rely on.
            peak[c] = peak[c] * static_cast<float> (peakFactor);
            rms[c] = static_cast<float> (rmsFactor * static_cast<double> (rms[c]));

            if (static_cast<int> (c) >= channels)
            {
                peak[c] = 0.0f;
                rms[c] = 0.0f;
            }
        }
    }

    repaint();
}

juce::String Meter::peakText() const { return readout (std::max (peak[0], peak[1])); }

juce::String Meter::rmsText() const
{
    // The power mean of the shown channels; a hidden channel holds 0.
    double meanSquare = 0.0;

    if (channels >= 1)
    {
        const auto left = static_cast<double> (rms[0]);
        const auto right = static_cast<double> (rms[1]);
        // For example, shown RMS 0.5 and 0 on two channels gives sqrt(0.125) ≈ 0.354, which reads
        // "-9.0". The same 0.5 in mono reads "-6.0".
        meanSquare = (left * left + right * right) / static_cast<double> (channels);
    }

    return readout (static_cast<float> (std::sqrt (meanSquare)));
}

void Meter::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto centred = juce::Justification::centred;

    font (g, 12.0f, true);
    g.setColour (clipHold > 0.0 ? clipColour : ink);
    g.drawText (peakText(), juce::Rectangle<int> (0, 0, width, 18), centred, true);

    font (g, 9.0f, false);
    g.setColour (muted);
    g.drawText ("PEAK dBFS", juce::Rectangle<int> (0, 19, width, 14), centred, true);

    if (channels >= 1)
    {
        // The bar fills the space between the top readouts and the bottom 65 px, and is at least 1
        // px high; a meter 300 px high gets 193 px.
        const auto barHeight = std::max (static_cast<float> (height - 65) - barTop, 1.0f);
        const auto barBottom = barTop + barHeight;
        const auto yFor = [barHeight] (float db)
        {
            // −60 dB maps to the bar bottom and 0 dB to barTop, clamped to both. For example, −12
            // dB gives ratio 0.8, which sits 20% of the bar height below the top.
            const auto ratio = (db + 60.0f) / 60.0f;
            const auto clamped = ratio > 1.0f ? 1.0f : (ratio < 0.0f ? 0.0f : ratio);
            return barTop + barHeight * (1.0f - clamped);
        };
        const auto yLow = yFor (-12.0f);
        const auto yHigh = yFor (-3.0f);
        const auto halfWidth = static_cast<float> (width) / 2.0f;

        for (int c = 0; c < channels; ++c)
        {
            // A mono bar starts 5 px left of the centre. Stereo bars start at halfWidth − 11 and
            // halfWidth + 2, leaving a 4 px gap.
            const auto x = channels == 1 ? halfWidth - 5.0f : halfWidth - 11.0f + 13.0f * static_cast<float> (c);

            g.setColour (line);
            g.fillRect (juce::Rectangle<float> (x, barTop, barWidth, barHeight));

            const auto level = yFor (decibels (peak[static_cast<size_t> (c)]));

            // Each zone is filled from the level (or the zone's top) down to the zone's bottom. A
            // −6 dB peak fills the whole lower zone, fills the middle zone from its level down,
            // and skips the top zone.
            if (const auto top = std::max (level, yLow); top < barBottom)
            {
                g.setColour (colours[2]);
                g.fillRect (juce::Rectangle<float> (x, top, barWidth, barBottom - top));
            }

            if (const auto top = std::max (level, yHigh); top < yLow)
            {
                g.setColour (colours[0]);
                g.fillRect (juce::Rectangle<float> (x, top, barWidth, yLow - top));
            }

            if (const auto top = std::max (level, barTop); top < yHigh)
            {
                g.setColour (clipColour);
                g.fillRect (juce::Rectangle<float> (x, top, barWidth, yHigh - top));
            }

            g.setColour (muted);
            font (g, 9.0f, false);
            g.drawText (channels == 1 ? "M" : (c == 0 ? "L" : "R"),
                        juce::Rectangle<float> (x - 2.0f, static_cast<float> (height - 61), 13.0f, 12.0f), centred,
                        true);
        }
    }

    font (g, 12.0f, true);
    g.setColour (ink);
    g.drawText (rmsText(), juce::Rectangle<int> (0, height - 40, width, 18), centred, true);

    font (g, 9.0f, false);
    g.setColour (muted);
    g.drawText ("RMS dBFS", juce::Rectangle<int> (0, height - 21, width, 13), centred, true);

    if (clipHold > 0.0)
    {
        g.setColour (clipColour);
        font (g, 9.0f, true);
        // The flag sits in the 10 px strip between the peak caption and the top of the bars.
        g.drawText ("CLIP", juce::Rectangle<int> (0, 32, width, 10), centred, true);
    }
}

}  // namespace brackwen::ui
