#pragma once

#include "ParameterStateStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brackwen
{

// A host parameter that keeps no value of its own: its value is element `index` of the store's current state,
// in physical units. The host sees it normalised to 0..1 through `range`.
class PhysicalParameter final : public juce::RangedAudioParameter
{
public:
    // Publishes `defaultValue` into the store as passed (every default lies inside its range).
    PhysicalParameter (const juce::String& id,
                       const juce::String& name,
                       juce::NormalisableRange<float> range,
                       float defaultValue,
                       const juce::String& label,
                       std::shared_ptr<ParameterStateStore> store,
                       size_t index,
                       juce::StringArray choices);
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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhysicalParameter)
};

} // namespace brackwen
