/*
 * A look and feel that puts the palette's colours on sliders, combo boxes, popup menus and text
 * editors at construction. It draws rotary knobs as flat arcs with a round body and a pointer.
 * Vertical sliders get a fixed column-over-text-box layout, and every other slider style falls
 * back to the base class.
 */
#include "Theme.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace brackwen::ui
{

Theme::Theme()
{
    setColour (juce::Slider::thumbColourId, inputColour);
    setColour (juce::Slider::trackColourId, inputColour);
    setColour (juce::Slider::backgroundColourId, line);
    setColour (juce::Slider::textBoxTextColourId, ink);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, ink);
    setColour (juce::ComboBox::outlineColourId, line);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, ink);
    setColour (juce::TextEditor::backgroundColourId, graphBackground);
    setColour (juce::TextEditor::textColourId, ink);
    setColour (juce::TextEditor::outlineColourId, line);
    setColour (juce::TextEditor::focusedOutlineColourId, inputColour);
}

Theme::~Theme() = default;

void Theme::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto inner = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (7.0f);
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();
    // The 7-px inset and the 3-px reduction keep the 3-px stroke inside the bounds. The radius is
    // at least 1, so tiny knobs still draw.
    const auto radius = std::max (std::min (inner.getWidth(), inner.getHeight()) / 2.0f - 3.0f, 1.0f);
    // With a start of -2.4 rad, an end of 2.4 rad and a position of 0.5, the angle is 0.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (line);
    g.strokePath (track, stroke);

    // The slider's own thumb colour when it has one; the theme's otherwise (never a parent's).
    juce::Path value;
    value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (slider.findColour (juce::Slider::thumbColourId, false));
    g.strokePath (value, stroke);

    g.setColour (panel.brighter (0.08f));
    // The body sits 6 px inside the arcs, leaving a visible gap.
    g.fillEllipse (cx - radius + 6.0f, cy - radius + 6.0f, 2.0f * (radius - 6.0f), 2.0f * (radius - 6.0f));

    // Angle 0 points straight up, because y subtracts the cosine. The pointer runs from 30 % of
    // the radius to 7 px short of the rim.
    const auto sine = std::sin (angle);
    const auto cosine = std::cos (angle);
    g.setColour (ink);
    g.drawLine (cx + 0.3f * radius * sine, cy - 0.3f * radius * cosine, cx + (radius - 7.0f) * sine,
                cy - (radius - 7.0f) * cosine, 2.0f);
}

juce::Slider::SliderLayout Theme::getSliderLayout (juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::LinearVertical)
        return juce::LookAndFeel_V2::getSliderLayout (slider);

    const auto height = slider.getHeight();
    juce::Slider::SliderLayout layout;
    // Column x = 18 plus half its 32-px width gives 34, the centre of the 68-px text box. A 200-px
    // slider gets a 142-px column and a text box at y = 174, and heights under 58 give a
    // zero-height column.
    layout.sliderBounds = { 18, 16, 32, std::max (height, 58) - 58 };
    layout.textBoxBounds = { 0, height - 26, 68, 24 };
    return layout;
}

}  // namespace brackwen::ui
