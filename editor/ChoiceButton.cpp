/*
 * Each button keeps its toggle state in step with one choice parameter and paints one of two
 * looks. The ParameterAttachment calls showStoredSelection whenever the parameter changes, and
 * once at construction, so the button is highlighted exactly while the stored value rounds to its
 * index. A click calls select, which writes the index as one gesture; the highlight then follows
 * from the attachment callback. Shape buttons draw a preview of their transfer curve, and solo
 * buttons draw a label.
 */
#include "ChoiceButton.h"

#include "Font.h"
#include "Palette.h"
#include "ShapeTables.h"

#include <algorithm>
#include <cmath>

namespace brackwen::ui
{

namespace
{
// Samples i = 0..160 give u = i × 2.5 / 160 − 1.25, so i = 0 is −1.25, i = 80 is 0 and i = 160 is
// +1.25, in steps of 1/64.
constexpr int previewPoints = 161;
constexpr float previewSpan = 1.25f;  // both axes of a curve preview run from -1.25 to +1.25
}  // namespace

const juce::Colour ChoiceButton::selectedFill { 0xFF424D49u };

// The attachment is the last member, so its callback runs only after param and index are set.
ChoiceButton::ChoiceButton (PhysicalParameter& parameter, int choiceIndex, bool curveButton)
    : juce::Button (parameter.name + " " + juce::String (choiceIndex + 1)),
      param (parameter),
      index (choiceIndex),
      isShape (curveButton),
      attachment (
          parameter, [this] (float) { showStoredSelection(); }, nullptr)
{
    // Only the attachment callback changes the toggle state, so clicking an already selected
    // button leaves it selected.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);

    if (isShape)
        setTooltip ("Distortion transfer curve " + juce::String (index + 1));
    else if (index == 0)
        setTooltip ("Hear all processed bands");
    else
        setTooltip ("Solo processed band " + juce::String (index));

    onClick = [this] { select(); };
    // Pushes the current stored value through the callback, so the button shows the right state
    // before any change arrives.
    attachment.sendInitialUpdate();
}

ChoiceButton::~ChoiceButton() = default;

void ChoiceButton::showStoredSelection()
{
    // The notified value may already be stale: the store says what is selected.
    const auto stored = param.getPhysicalValue();
    // For example, a stored 2.4 rounds to 2 and selects the button with index 2.
    setToggleState (juce::roundToInt (stored) == index, juce::dontSendNotification);
    repaint();
}

void ChoiceButton::select()
{
    param.beginChangeGesture();
    param.setPhysicalValueNotifyingHost (static_cast<float> (index));
    param.endChangeGesture();
}

void ChoiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto selected = getToggleState();
    const auto r = getLocalBounds().toFloat().reduced (1.0f);

    if (selected)
        g.setColour (selectedFill);
    else
        g.setColour (highlighted || down ? panel.brighter (0.08f) : panel);

    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (selected ? ink : line);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    if (! isShape)
    {
        font (g, 14.0f, true);
        // Solo buttons 1 to 4 take the colours of bands 1 to 4; "All" (index 0) uses ink.
        g.setColour (index == 0 ? ink : colours[static_cast<size_t> (index - 1)]);
        g.drawText (index == 0 ? juce::String ("All") : juce::String (index), r, juce::Justification::centred, true);
        return;
    }

    // The curve area is inset 9 px at each side and 7 px from the top, and leaves up to 13 px at
    // the bottom for the number. For example, r height 60 gives fullHeight 46 and an area 33 px
    // high.
    const auto fullHeight = std::max (r.getHeight() - 14.0f, 0.0f);
    const juce::Rectangle<float> area (r.getX() + 9.0f, r.getY() + 7.0f, std::max (r.getWidth() - 18.0f, 0.0f),
                                       fullHeight - std::min (fullHeight, 13.0f));
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();

    g.setColour (line);
    g.drawHorizontalLine (juce::roundToInt (cy), area.getX(), area.getRight());
    g.drawVerticalLine (juce::roundToInt (cx), area.getY(), area.getBottom());

    juce::Path curve;

    for (int i = 0; i < previewPoints; ++i)
    {
        const auto u = (static_cast<float> (i) * 2.5f) / 160.0f - previewSpan;
        // The shape is looked up at |u| and its sign is restored, so the drawn curve is
        // odd-symmetric about the centre.
        const auto magnitude = static_cast<float> (lookupShape (index, static_cast<double> (std::abs (u))));
        const auto v = u < 0.0f ? -magnitude : magnitude;
        const auto x = area.getX() + area.getWidth() * (static_cast<float> (i) / 160.0f);
        // Screen y grows downward: v = +1.25 lands at the top of the area and −1.25 at the bottom.
        const auto y = cy + area.getHeight() * (v / -previewSpan) * 0.5f;

        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    g.setColour (ink);
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    const auto numberHeight = std::min (r.getHeight(), 17.0f);
    font (g, 11.0f, false);
    g.drawText (juce::String (index + 1),
                juce::Rectangle<float> (r.getX(), r.getBottom() - numberHeight, r.getWidth(), numberHeight),
                juce::Justification::centred, true);
}

}  // namespace brackwen::ui
