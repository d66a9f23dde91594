#pragma once

#include "ParameterStateStore.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brackwen
{

// A host parameter that keeps no value of its own: its value is element `index` of the store's current state,
// in physical units. The host sees it normalised to 0..1 through `range`.
class PhysicalParameter final : public juce::RangedAudioParameter
{
public:
    // The parameter described by `info`, at `index` of the state. Publishes the default into the store as
    // written in the table (every default lies inside its range).
    PhysicalParameter (const ParameterInfo& info, std::shared_ptr<ParameterStateStore> store, size_t index);
    ~PhysicalParameter() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // The editor's write of a physical value: snapped into the range, always published, listeners notified with
    // the value actually stored. Callers open and close the gesture around it.
    void setPhysicalValueNotifyingHost (float physicalValue);

    // The stored value in physical units (read with retry).
    float getPhysicalValue() const noexcept;

    const juce::NormalisableRange<float> range;
    const float defaultValue;
    const std::shared_ptr<ParameterStateStore> store;
    const size_t index;
    const juce::StringArray choices;
    const TextFormat textFormat;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhysicalParameter)
};

}  // namespace brackwen
