#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brackwen::ui
{

// The editor's look and feel: the palette on the standard controls, flat rotary knobs and a fixed layout for
// vertical sliders. Holds nothing that changes after construction.
class Theme : public juce::LookAndFeel_V4
{
public:
    Theme();
    ~Theme() override;

    // A 3-px track arc, a value arc in the slider's own thumb colour, a round body and a pointer.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Vertical sliders: a 32-px column over a 68 x 24 text box at the bottom; every other style as the base.
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Theme)
};

}  // namespace brackwen::ui
