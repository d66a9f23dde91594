#pragma once

#include "Parameters.h"
#include "PhysicalParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

namespace brackwen::ui
{

// A one-line text field for one filter edge in Hz. It shows the stored edge with one decimal whenever it changes,
// except while the user is typing in it. Return applies the typed number through the editor's edge edit (which
// keeps the half-octave gap to the neighbours); Escape and leaving the field discard the typed text. After every
// attempt the field shows what the store actually holds.
class EdgeField : public juce::TextEditor
{
public:
    EdgeField (Parameters& params, size_t index);
    ~EdgeField() override;

    // Shows the stored value, unless the field has keyboard focus.
    void refresh();

    // Applies the typed text (refused unless it is one finite number in the classic locale), then shows the stored
    // value, all selected.
    void commit();

    // Replaces whatever is typed with the stored value, focused or not.
    void showStoredValue();

private:
    float storedValue() const;

    Parameters& params;
    const size_t index;

public:
    // The edge this field edits; the main panel reads it to cancel typed text.
    PhysicalParameter& param;

private:
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeField)
};

}  // namespace brackwen::ui
