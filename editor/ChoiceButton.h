#pragma once

#include "PhysicalParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brackwen::ui
{

// One of a row of five buttons that choose the value of a choice parameter: a curve button ("shape"), which
// draws its curve, or a solo button ("solo"). It shows itself selected exactly while the stored value rounds to
// its index, whoever changed it; a click never toggles it, it writes the index as one gesture.
class ChoiceButton : public juce::Button
{
public:
    ChoiceButton (PhysicalParameter& param, int index, bool isShape);
    ~ChoiceButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The fill of a selected button.
    static const juce::Colour selectedFill;

private:
    void showStoredSelection();
    void select();

    PhysicalParameter& param;
    const int index;
    const bool isShape;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButton)
};

}  // namespace brackwen::ui
