#include "Parameters.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace brackwen
{

namespace
{
// The gain and edge ranges reach a few float steps beyond their whole-number limits, so that values such as
// 20.000002 dB or an edge of 24.999998 Hz stay inside them through snapping and the saved-state range test.
constexpr float gainLimit = 20.000004f;   // two float steps beyond 20
constexpr float levelLimit = 12.000003f;  // three float steps beyond 12
constexpr float driveLimit = 24.0f;
constexpr float edgeStart = 24.99999f;    // five float steps below 25
constexpr float edgeEnd = 22050.01f;      // five float steps above 22050
constexpr float edgeSkew = 0.2024252f;    // puts the middle edge default at normalised 0.5

// Log-spaced from 25 Hz to 22050 Hz (25 x 882^(j/4), to within two float steps).
constexpr std::array<float, 5> edgeDefaults { 25.0f, 136.24078f, 742.46204f, 4046.1445f, 22049.998f };

constexpr double sqrtTwo = 1.4142135623730951;

juce::NormalisableRange<float> continuousRange (float start, float end, float skew = 1.0f)
{
    return { start, end, 0.0f, skew, false };
}

juce::NormalisableRange<float> choiceRange()
{
    return { 0.0f, 4.0f, 1.0f, 1.0f, false };
}

// The float nearest to `value`, moved one step up when it came out below it.
float floatNotBelow (double value) noexcept
{
    auto f = static_cast<float> (value);
    if (static_cast<double> (f) < value)
        f = std::nextafter (f, std::numeric_limits<float>::infinity());
    return f;
}

// The float nearest to `value`, moved one step down when it came out above it.
float floatNotAbove (double value) noexcept
{
    auto f = static_cast<float> (value);
    if (static_cast<double> (f) > value)
        f = std::nextafter (f, -std::numeric_limits<float>::infinity());
    return f;
}
} // namespace

Parameters::Parameters (juce::AudioProcessor& processor)
    : store (ParameterStateStore::create())
{
    size_t next = 0;
    auto add = [&] (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                    float defaultValue, const juce::String& label, juce::StringArray choices = {})
    {
        auto* parameter = new PhysicalParameter (id, name, range, defaultValue, label, store, next, std::move (choices));
        params[next++] = parameter;
        processor.addParameter (parameter);
    };

    add ("input", "Input", continuousRange (-gainLimit, gainLimit), 0.0f, "dB");
    add ("output", "Output", continuousRange (-gainLimit, gainLimit), 0.0f, "dB");
    add ("shape", "Distortion curve", choiceRange(), 0.0f, {},
         juce::StringArray { "Curve 1", "Curve 2", "Curve 3", "Curve 4", "Curve 5" });
    add ("solo", "Solo band", choiceRange(), 0.0f, {},
         juce::StringArray { "All bands", "Band 1", "Band 2", "Band 3", "Band 4" });

    for (int band = 0; band < 4; ++band)
    {
        const auto bandName = "Band " + juce::String (band + 1);
        add ("pre" + juce::String (band), bandName + " drive", continuousRange (-driveLimit, driveLimit), 0.0f, "dB");
        add ("post" + juce::String (band), bandName + " level", continuousRange (-levelLimit, levelLimit), 0.0f, "dB");
    }

    for (int edge = 0; edge < 5; ++edge)
        add ("edge" + juce::String (edge), "Filter edge " + juce::String (edge + 1),
             continuousRange (edgeStart, edgeEnd, edgeSkew), edgeDefaults[static_cast<size_t> (edge)], "Hz");

    add ("mix", "Global Wet / Dry", continuousRange (0.0f, 1.0f), 1.0f, "%");

    jassert (next == parameterCount);
}

Parameters::~Parameters() = default;

bool Parameters::trySnapshot (Settings& out) const noexcept
{
    ParameterState state;
    std::uint64_t version = 0;

    if (! store->readVersion (state, version))
        return false;

    const auto& v = state.values;

    for (size_t band = 0; band < 4; ++band)
    {
        out.drive[band] = v[driveIndex (band)];
        out.level[band] = v[levelIndex (band)];
    }

    for (size_t edge = 0; edge < 5; ++edge)
        out.edges[edge] = static_cast<double> (v[edgeIndex (edge)]);

    out.input = v[inputIndex];
    out.output = v[outputIndex];
    out.shape = static_cast<std::int32_t> (v[shapeIndex]);
    out.soloBand = static_cast<std::int32_t> (v[soloIndex]) - 1;
    out.mix = v[mixIndex];
    return true;
}

void Parameters::apply (const Settings& settings, bool withGestures, int program)
{
    std::array<float, parameterCount> wanted {};

    for (size_t band = 0; band < 4; ++band)
    {
        wanted[driveIndex (band)] = settings.drive[band];
        wanted[levelIndex (band)] = settings.level[band];
    }

    // An edge beyond the float range becomes infinite here and is skipped below.
    for (size_t edge = 0; edge < 5; ++edge)
        wanted[edgeIndex (edge)] = static_cast<float> (settings.edges[edge]);

    wanted[inputIndex] = settings.input;
    wanted[outputIndex] = settings.output;
    wanted[shapeIndex] = static_cast<float> (settings.shape);
    // Widened first so that the largest int does not overflow; the range clamps it anyway.
    wanted[soloIndex] = static_cast<float> (static_cast<std::int64_t> (settings.soloBand) + 1);
    wanted[mixIndex] = settings.mix;

    if (withGestures)
        for (auto* parameter : params)
            parameter->beginChangeGesture();

    const auto* parameters = &params;
    store->update ([&wanted, parameters, program] (ParameterState& state) noexcept
    {
        for (size_t i = 0; i < parameterCount; ++i)
            if (std::isfinite (wanted[i]))
                state.values[i] = (*parameters)[i]->range.snapToLegalValue (wanted[i]);

        if (program >= 0)
            state.factoryProgram = program;
    });

    for (auto* parameter : params)
        notifyFromStore (*parameter);

    if (withGestures)
        for (auto* parameter : params)
            parameter->endChangeGesture();
}

PhysicalParameter& Parameters::get (const juce::String& id) const
{
    for (auto* parameter : params)
        if (parameter->getParameterID() == id)
            return *parameter;

    return *params[inputIndex];
}

void Parameters::editEdgeFromEditor (size_t edge, float hz)
{
    if (edge > 4 || ! std::isfinite (hz))
        return;

    const auto rate = sampleRate.load (std::memory_order_relaxed);

    store->update ([edge, hz, rate] (ParameterState& state) noexcept
    {
        auto e = [&state] (size_t j) { return static_cast<double> (state.values[edgeIndex (j)]); };

        const auto nyquist = (std::isfinite (rate) && rate > 0.0f) ? static_cast<double> (rate) * 0.5 : 22050.0;
        auto upper = nyquist < 22050.0 ? nyquist : 22050.0;
        auto lower = 25.0;

        if (edge > 0)
        {
            const auto fromBelow = e (edge - 1) * sqrtTwo;
            lower = fromBelow > 25.0 ? fromBelow : 25.0;
        }

        if (edge < 4)
        {
            const auto fromAbove = e (edge + 1) / sqrtTwo;
            if (fromAbove < upper)
                upper = fromAbove;
        }

        // Rounded inwards, so that the stored float never lies outside the double bounds.
        const auto lowerF = floatNotBelow (lower);
        const auto upperF = floatNotAbove (upper);

        if (lowerF <= upperF)
            state.values[edgeIndex (edge)] = hz < lowerF ? lowerF : (hz > upperF ? upperF : hz);
    });

    // Also after a refused or unchanged edit, so that the editor shows what is stored.
    notifyFromStore (*params[edgeIndex (edge)]);
}

void Parameters::notifyFromStore (PhysicalParameter& parameter) const
{
    parameter.sendValueChangedMessageToListeners (parameter.convertTo0to1 (parameter.getPhysicalValue()));
}

} // namespace brackwen
