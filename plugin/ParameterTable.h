#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace brackwen
{

// How a parameter's value is shown to the host and read back from its text.
enum class TextFormat
{
    decibels,  // the value with two decimals
    hertz,     // the value with six significant digits
    percent,   // the value x 100 with two decimals; text is read back / 100
    choice     // the text of the choice at the value's position
};

// The member of `Settings` a parameter feeds (with `element` selecting the band or edge).
enum class SettingsField
{
    input,
    output,
    shape,
    soloBand,
    drive,
    level,
    edges,
    mix
};

// One host parameter: identifier, name, `juce::NormalisableRange` (start, end, interval, skew; symmetric skew
// off), default, unit label, text format, choice texts and the `Settings` field it feeds.
struct ParameterInfo
{
    const char* id;
    const char* name;
    float start, end, interval, skew;
    float defaultValue;
    const char* label;
    TextFormat format;
    std::span<const char* const> choices;
    SettingsField field;
    std::size_t element;  // band 0..3 for drive and level, edge 0..4 for edges, else 0
};

namespace parameterLimits
{
// The gain and edge ranges reach a few float steps beyond their whole-number limits, so that values such as
// 20.000002 dB or an edge of 24.999998 Hz stay inside them through snapping and the saved-state range test.
inline constexpr float gain = 20.000004f;   // two float steps beyond 20
inline constexpr float level = 12.000003f;  // three float steps beyond 12
inline constexpr float drive = 24.0f;
inline constexpr float edgeStart = 24.99999f;  // five float steps below 25
inline constexpr float edgeEnd = 22050.01f;    // five float steps above 22050
inline constexpr float edgeSkew = 0.2024252f;  // puts the middle edge default at normalised 0.5
}  // namespace parameterLimits

inline constexpr std::array<const char*, 5> curveChoices { "Curve 1", "Curve 2", "Curve 3", "Curve 4", "Curve 5" };
inline constexpr std::array<const char*, 5> soloChoices { "All bands", "Band 1", "Band 2", "Band 3", "Band 4" };

// The 18 parameters in index order: their order in the parameter state, their registration order and so the
// order in which the host lists them. The host-side ids are hashes of `id`: neither may change. Edge defaults
// are log-spaced from 25 Hz to 22050 Hz (25 x 882^(j/4), to within two float steps).
inline constexpr auto parameterTable = []
{
    namespace limit = parameterLimits;
    using F = TextFormat;
    using S = SettingsField;
    constexpr std::span<const char* const> none {};

    // clang-format off
    return std::to_array<ParameterInfo> ({
        { "input", "Input", -limit::gain, limit::gain, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::input, 0 },
        { "output", "Output", -limit::gain, limit::gain, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::output, 0 },
        { "shape", "Distortion curve", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "", F::choice, curveChoices, S::shape, 0 },
        { "solo", "Solo band", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "", F::choice, soloChoices, S::soloBand, 0 },
        { "pre0", "Band 1 drive", -limit::drive, limit::drive, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::drive, 0 },
        { "post0", "Band 1 level", -limit::level, limit::level, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::level, 0 },
        { "pre1", "Band 2 drive", -limit::drive, limit::drive, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::drive, 1 },
        { "post1", "Band 2 level", -limit::level, limit::level, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::level, 1 },
        { "pre2", "Band 3 drive", -limit::drive, limit::drive, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::drive, 2 },
        { "post2", "Band 3 level", -limit::level, limit::level, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::level, 2 },
        { "pre3", "Band 4 drive", -limit::drive, limit::drive, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::drive, 3 },
        { "post3", "Band 4 level", -limit::level, limit::level, 0.0f, 1.0f, 0.0f, "dB", F::decibels, none, S::level, 3 },
        { "edge0", "Filter edge 1", limit::edgeStart, limit::edgeEnd, 0.0f, limit::edgeSkew, 25.0f, "Hz", F::hertz, none, S::edges, 0 },
        { "edge1", "Filter edge 2", limit::edgeStart, limit::edgeEnd, 0.0f, limit::edgeSkew, 136.24078f, "Hz", F::hertz, none, S::edges, 1 },
        { "edge2", "Filter edge 3", limit::edgeStart, limit::edgeEnd, 0.0f, limit::edgeSkew, 742.46204f, "Hz", F::hertz, none, S::edges, 2 },
        { "edge3", "Filter edge 4", limit::edgeStart, limit::edgeEnd, 0.0f, limit::edgeSkew, 4046.1445f, "Hz", F::hertz, none, S::edges, 3 },
        { "edge4", "Filter edge 5", limit::edgeStart, limit::edgeEnd, 0.0f, limit::edgeSkew, 22049.998f, "Hz", F::hertz, none, S::edges, 4 },
        { "mix", "Global Wet / Dry", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, "%", F::percent, none, S::mix, 0 },
    });
    // clang-format on
}();

inline constexpr std::size_t parameterCount = parameterTable.size();

// The index of the parameter that feeds `field` (element `element`); parameterCount when none does.
constexpr std::size_t parameterIndex (SettingsField field, std::size_t element = 0) noexcept
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        if (parameterTable[i].field == field && parameterTable[i].element == element)
            return i;

    return parameterTable.size();
}

}  // namespace brackwen
