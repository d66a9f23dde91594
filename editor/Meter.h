#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace brackwen::ui
{

// A level meter: peak readout, one or two bars from -60 to 0 dBFS in three zones, channel labels, RMS readout
// and a clip flag lit for one second after a peak at or above full scale. Between fresh values the display
// falls by itself (peak 20 dB/s, RMS with a 0.6 s time constant). Draws no background of its own.
class Meter : public juce::Component, public juce::SettableTooltipClient
{
public:
    Meter();
    ~Meter() override;

    // One tick: fresh values replace the display; stale ticks let it fall for `seconds`. Repaints.
    void update (const std::array<float, 2>& peak, const std::array<float, 2>& rms, int channels, bool fresh,
                 double seconds);

    void paint (juce::Graphics& g) override;

    // What the meter shows (linear levels; texts as painted).
    float displayedPeak (size_t channel) const noexcept { return peak[channel]; }
    float displayedRms (size_t channel) const noexcept { return rms[channel]; }
    int shownChannels() const noexcept { return channels; }
    bool isClipLit() const noexcept { return clipHold > 0.0; }
    juce::String peakText() const;
    juce::String rmsText() const;

    // The clip colour: peak readout while the flag is lit, "CLIP" and the bar zone above -3 dBFS.
    static const juce::Colour clipColour;

private:
    std::array<float, 2> peak { 0.0f, 0.0f };
    std::array<float, 2> rms { 0.0f, 0.0f };
    int channels = 2;
    double clipHold = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

}  // namespace brackwen::ui
