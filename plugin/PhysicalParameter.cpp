#include "PhysicalParameter.h"

#include <cmath>
#include <utility>

namespace brackwen
{

PhysicalParameter::PhysicalParameter (const juce::String& id,
                                      const juce::String& name,
                                      juce::NormalisableRange<float> rangeToUse,
                                      float defaultValueToUse,
                                      const juce::String& label,
                                      std::shared_ptr<ParameterStateStore> storeToUse,
                                      size_t indexToUse,
                                      juce::StringArray choicesToUse)
    : juce::RangedAudioParameter (juce::ParameterID { id, 1 },
                                  name,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (label)),
      range (rangeToUse),
      defaultValue (defaultValueToUse),
      store (std::move (storeToUse)),
      index (indexToUse),
      choices (std::move (choicesToUse))
{
    jassert (store != nullptr && index < parameterCount);

    const auto i = index;
    const auto value = defaultValue;
    store->update ([i, value] (ParameterState& state) noexcept { state.values[i] = value; });
}

PhysicalParameter::~PhysicalParameter() = default;

float PhysicalParameter::getPhysicalValue() const noexcept
{
    ParameterState state;
    store->readWithRetry (state);
    return state.values[index];
}

float PhysicalParameter::getValue() const
{
    return convertTo0to1 (getPhysicalValue());
}

void PhysicalParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    const auto normalised = newValue < 0.0f ? 0.0f : (newValue > 1.0f ? 1.0f : newValue);

    // A host that re-sends the value it already sees must not cost a publication.
    if (normalised == convertTo0to1 (getPhysicalValue()))
        return;

    const auto physical = convertFrom0to1 (normalised);
    const auto i = index;
    store->update ([i, physical] (ParameterState& state) noexcept { state.values[i] = physical; });
}

void PhysicalParameter::setPhysicalValueNotifyingHost (float physicalValue)
{
    if (! std::isfinite (physicalValue))
        return;

    const auto snapped = range.snapToLegalValue (physicalValue);
    const auto i = index;
    store->update ([i, snapped] (ParameterState& state) noexcept { state.values[i] = snapped; });

    // Another writer may have landed in between: report what the store holds now.
    sendValueChangedMessageToListeners (convertTo0to1 (getPhysicalValue()));
}

float PhysicalParameter::getDefaultValue() const
{
    return convertTo0to1 (defaultValue);
}

bool PhysicalParameter::isDiscrete() const
{
    return ! choices.isEmpty();
}

juce::String PhysicalParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const auto physical = convertFrom0to1 (normalisedValue);
    juce::String text;

    if (! choices.isEmpty())
    {
        // Round half to even; a NaN position (from a NaN normalised value) shows the first choice.
        const auto rounded = std::nearbyint (physical);
        const auto last = choices.size() - 1;
        const auto position = rounded >= 1.0f ? (rounded >= static_cast<float> (last) ? last : static_cast<int> (rounded))
                                              : 0;
        text = choices[position];
    }
    else
    {
        const auto label = getLabel();
        const auto shown = label == "%" ? physical * 100.0f : physical;
        text = juce::String (shown, label == "Hz" ? 0 : 2);
    }

    return maximumStringLength >= 1 ? text.substring (0, maximumStringLength) : text;
}

float PhysicalParameter::getValueForText (const juce::String& text) const
{
    if (! choices.isEmpty())
    {
        const auto position = choices.indexOf (text, false);
        if (position >= 0)
            return convertTo0to1 (static_cast<float> (position));
    }

    auto physical = text.getFloatValue();

    // The number reader accepts "nan"; a NaN must not reach the host as a normalised value.
    if (std::isnan (physical))
        physical = 0.0f;

    if (getLabel() == "%")
        physical = physical / 100.0f;

    return convertTo0to1 (physical);
}

const juce::NormalisableRange<float>& PhysicalParameter::getNormalisableRange() const
{
    return range;
}

} // namespace brackwen
