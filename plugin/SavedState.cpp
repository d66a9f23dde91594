// The saved state: Parameters::save and Parameters::restore.
#include "FactoryPresets.h"
#include "Parameters.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace brackwen
{
namespace
{
constexpr int currentStateVersion = 3;
constexpr int lastFactoryProgram = static_cast<int> (numFactoryPresets) - 1;

// Each identifier is built once, on first use, through a function-local static.
const juce::Identifier& rootType()
{
    static const juce::Identifier id ("BrackwenState");
    return id;
}
const juce::Identifier& parameterType()
{
    static const juce::Identifier id ("PARAM");
    return id;
}
const juce::Identifier& programProperty()
{
    static const juce::Identifier id ("factoryProgram");
    return id;
}
const juce::Identifier& versionProperty()
{
    static const juce::Identifier id ("stateVersion");
    return id;
}
const juce::Identifier& idProperty()
{
    static const juce::Identifier id ("id");
    return id;
}
const juce::Identifier& valueProperty()
{
    static const juce::Identifier id ("value");
    return id;
}

// A whole base-10 32-bit integer and nothing else: no blanks, no '+', no fraction.
std::optional<int> parseWholeInteger (const juce::var& property)
{
    // "2.5" stops at '.', " 3" and "+3" fail at once, and a number too large for int gives an
    // error, so all of them are rejected.
    const auto text = property.toString().toStdString();
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value, 10);

    if (error != std::errc() || stop != end)
        return std::nullopt;

    return value;
}

// One number, in the classic locale, with nothing but blanks around it; finite and within the float range.
std::optional<float> parseValue (const juce::var& property)
{
    std::istringstream stream (property.toString().trim().toStdString());
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    stream.imbue (std::locale::classic());

    double number = 0.0;
    if (! (stream >> number))
        return std::nullopt;

    // Only whitespace may follow the number, so "0.5x" fails while "0.5" passes.
    if (! stream.eof())
    {
        stream >> std::ws;
        if (! stream.eof())
            return std::nullopt;
    }

    if (! std::isfinite (number) || std::abs (number) > 3.4028234663852886e38)
        return std::nullopt;

    return static_cast<float> (number);
}
}  // namespace

// Takes one consistent read, then writes the program, the version and one PARAM child per
// parameter in table order, each holding the id and the physical value.
juce::ValueTree Parameters::save() const
{
    ParameterState state;
    store->readWithRetry (state);

    juce::ValueTree root (rootType());
    root.setProperty (programProperty(), static_cast<int> (state.factoryProgram), nullptr);
    root.setProperty (versionProperty(), currentStateVersion, nullptr);

    for (size_t i = 0; i < parameterCount; ++i)
    {
        juce::ValueTree child (parameterType());
        child.setProperty (idProperty(), juce::String (parameterTable[i].id), nullptr);
        // Stored as a double so that the float value survives the text round trip.
        child.setProperty (valueProperty(), static_cast<double> (state.values[i]), nullptr);
        root.appendChild (child, nullptr);
    }

    return root;
}

bool Parameters::restore (const juce::ValueTree& tree)
{
    // Everything is validated before the one write: a tree that fails any test changes nothing.
    if (! tree.hasType (rootType()))
        return false;

    // A tree without a version counts as version 1, and one without a program counts as program 0.
    int version = 1, program = 0;

    if (tree.hasProperty (versionProperty()))
    {
        const auto parsed = parseWholeInteger (tree[versionProperty()]);
        if (! parsed || *parsed < 1 || *parsed > currentStateVersion)
            return false;
        version = *parsed;
    }

    if (tree.hasProperty (programProperty()))
    {
        const auto parsed = parseWholeInteger (tree[programProperty()]);
        if (! parsed || *parsed < 0 || *parsed > lastFactoryProgram)
            return false;
        program = *parsed;
    }

    // Values are staged here; the store is written only after every parameter has passed.
    std::array<float, parameterCount> values {};

    for (size_t i = 0; i < parameterCount; ++i)
    {
        const auto& parameter = *params[i];
        const juce::String id (parameterTable[i].id);
        juce::ValueTree match;

        // Children of other types and PARAM children with unknown ids are ignored.
        for (const auto& child : tree)
        {
            if (! child.hasType (parameterType()) || child[idProperty()].toString() != id)
                continue;
            if (match.isValid())
                return false;  // one child per parameter, even when both carry the same value
            match = child;
        }

        if (! match.isValid())
        {
            // Versions 1 and 2 had no wet/dry control: their sound is fully wet.
            if (i == mixIndex && version <= 2)
            {
                values[i] = 1.0f;
                continue;
            }
            return false;
        }

        if (! match.hasProperty (valueProperty()))
            return false;

        const auto value = parseValue (match[valueProperty()]);
        // A value outside the range rejects the whole tree instead of being clamped.
        if (! value || *value < parameter.range.start || *value > parameter.range.end)
            return false;

        // Snapping after the range check keeps the stored value on the parameter's interval.
        values[i] = parameter.range.snapToLegalValue (*value);
    }

    // All values and the program are written in a single update.
    store->update (
        [&values, program] (ParameterState& state)
        {
            state.values = values;
            state.factoryProgram = program;
        });

    // Each parameter is notified only after that write, from what the store now holds.
    for (auto* parameter : params)
        notifyFromStore (*parameter);

    return true;
}

}  // namespace brackwen
