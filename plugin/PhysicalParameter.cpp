/*
 * Implements a host parameter whose value lives only in a shared state store. Reads fetch the
 * whole state with retry and take element `index`; writes call store->update with a lambda that
 * sets only that element. The host sees values normalised through `range`, while the editor writes
 * physical values and listeners hear back what the store holds. Text is produced and parsed in
 * physical units: a choice parameter maps positions to `choices`, percent shows the value times
 * 100, and hertz shows no decimals. The constructor writes the default, so building the parameters
 * in order fills the state.
 */
#include "PhysicalParameter.h"

#include <cmath>
#include <utility>

namespace brackwen
{

namespace
{
// Copies the table's choice texts in order, so a text's position equals the physical value it
// stands for.
juce::StringArray choiceTexts (const ParameterInfo& info)
{
    juce::StringArray texts;
    for (const auto* text : info.choices)
        texts.add (text);
    return texts;
}
}  // namespace

PhysicalParameter::PhysicalParameter (const ParameterInfo& info, std::shared_ptr<ParameterStateStore> storeToUse,
                                      size_t indexToUse)
    : juce::RangedAudioParameter (juce::ParameterID { info.id, 1 }, info.name,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (info.label)),
      range (info.start, info.end, info.interval, info.skew, false),
      defaultValue (info.defaultValue),
      store (std::move (storeToUse)),
      index (indexToUse),
      choices (choiceTexts (info)),
      textFormat (info.format)
{
    jassert (store != nullptr && index < parameterCount);

    const auto i = index;
    const auto value = defaultValue;
    // The lambda captures the index and value by copy; constructing a parameter overwrites
    // whatever the store held at its index.
    store->update ([i, value] (ParameterState& state) noexcept { state.values[i] = value; });
}

PhysicalParameter::~PhysicalParameter() = default;

float PhysicalParameter::getPhysicalValue() const noexcept
{
    ParameterState state;
    // A whole state is read so that the element comes from one consistent copy.
    store->readWithRetry (state);
    return state.values[index];
}

float PhysicalParameter::getValue() const { return convertTo0to1 (getPhysicalValue()); }

void PhysicalParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    // Non-finite values were dropped above; the rest are clamped, so 1.3 becomes 1.0 and -0.2
    // becomes 0.0.
    const auto normalised = newValue < 0.0f ? 0.0f : (newValue > 1.0f ? 1.0f : newValue);

    // A host that re-sends the value it already sees must not cost a publication.
    if (normalised == convertTo0to1 (getPhysicalValue()))
        return;

    // The mapping back to physical units goes through `range`, with the table's start, end,
    // interval and skew.
    const auto physical = convertFrom0to1 (normalised);
    const auto i = index;
    store->update ([i, physical] (ParameterState& state) noexcept { state.values[i] = physical; });
}

void PhysicalParameter::setPhysicalValueNotifyingHost (float physicalValue)
{
    if (! std::isfinite (physicalValue))
        return;

    // Snapped into `range`; unlike setValue, the editor's write is published even when it equals
    // the stored value.
    const auto snapped = range.snapToLegalValue (physicalValue);
    const auto i = index;
    store->update ([i, snapped] (ParameterState& state) noexcept { state.values[i] = snapped; });

    // Another writer may have landed in between: report what the store holds now.
    sendValueChangedMessageToListeners (convertTo0to1 (getPhysicalValue()));
}

// The physical default from the table, normalised on each call.
float PhysicalParameter::getDefaultValue() const { return convertTo0to1 (defaultValue); }

// Only choice parameters report themselves as discrete.
bool PhysicalParameter::isDiscrete() const { return textFormat == TextFormat::choice; }

juce::String PhysicalParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const auto physical = convertFrom0to1 (normalisedValue);
    juce::String text;

    if (textFormat == TextFormat::choice)
    {
        // Round half to even; a NaN position (from a NaN normalised value) shows the first choice.
        const auto rounded = std::nearbyint (physical);
        const auto last = choices.size() - 1;
        // With three choices, last is 2: 1.5 rounds to 2 (position 2), 0.5 rounds to 0, 7 is
        // capped at 2, and -1 gives 0.
        const auto position =
            rounded >= 1.0f ? (rounded >= static_cast<float> (last) ? last : static_cast<int> (rounded)) : 0;
        text = choices[position];
    }
    else
    {
        // Percent 0.5 shows as "50.00"; a hertz value of 1000.4 shows as "1000".
        const auto shown = textFormat == TextFormat::percent ? physical * 100.0f : physical;
        text = juce::String (shown, textFormat == TextFormat::hertz ? 0 : 2);
    }

    // A limit of 0 or less leaves the text whole.
    return maximumStringLength >= 1 ? text.substring (0, maximumStringLength) : text;
}

float PhysicalParameter::getValueForText (const juce::String& text) const
{
    if (textFormat == TextFormat::choice)
    {
        // An exact, case-sensitive match; any other text falls through to the numeric reading, so
        // "1" still selects position 1.
        const auto position = choices.indexOf (text, false);
        if (position >= 0)
            return convertTo0to1 (static_cast<float> (position));
    }

    // Text with no leading number reads as 0.
    auto physical = text.getFloatValue();

    // The number reader accepts "nan"; a NaN must not reach the host as a normalised value.
    if (std::isnan (physical))
        physical = 0.0f;

    // Typed percentages are scaled back, so "50" becomes 0.5.
    if (textFormat == TextFormat::percent)
        physical = physical / 100.0f;

    return convertTo0to1 (physical);
}

const juce::NormalisableRange<float>& PhysicalParameter::getNormalisableRange() const { return range; }

}  // namespace brackwen
