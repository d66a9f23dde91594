#include "Parameters.h"

#include "EngineConstants.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace brackwen
{

namespace
{
constexpr double sqrtTwo = 1.4142135623730951;
constexpr auto lastEdge = static_cast<size_t> (edgeCount - 1);

// The state's value for a row of the parameter table, from the settings record.
float valueFromSettings (const Settings& settings, const ParameterInfo& info) noexcept
{
    switch (info.field)
    {
        case SettingsField::input: return settings.input;
        case SettingsField::output: return settings.output;
        case SettingsField::shape: return static_cast<float> (settings.shape);
        // Widened first so that the largest int does not overflow; the range clamps it anyway.
        case SettingsField::soloBand: return static_cast<float> (static_cast<std::int64_t> (settings.soloBand) + 1);
        case SettingsField::drive: return settings.drive[info.element];
        case SettingsField::level: return settings.level[info.element];
        // An edge beyond the float range becomes infinite here and is skipped by apply.
        case SettingsField::edges: return static_cast<float> (settings.edges[info.element]);
        case SettingsField::mix: return settings.mix;
    }

    return 0.0f;
}

// The settings field for a row of the parameter table, from the state's value.
void storeInSettings (Settings& settings, const ParameterInfo& info, float value) noexcept
{
    switch (info.field)
    {
        case SettingsField::input: settings.input = value; break;
        case SettingsField::output: settings.output = value; break;
        case SettingsField::shape: settings.shape = static_cast<std::int32_t> (value); break;
        case SettingsField::soloBand: settings.soloBand = static_cast<std::int32_t> (value) - 1; break;
        case SettingsField::drive: settings.drive[info.element] = value; break;
        case SettingsField::level: settings.level[info.element] = value; break;
        case SettingsField::edges: settings.edges[info.element] = static_cast<double> (value); break;
        case SettingsField::mix: settings.mix = value; break;
    }
}

// Every field and element of Settings is fed by exactly one parameter.
constexpr bool everySettingsFieldFedOnce()
{
    const auto fedOnce = [] (SettingsField field, std::size_t elements)
    {
        std::size_t rows = 0;
        for (const auto& info : parameterTable)
            if (info.field == field)
                ++rows;

        for (std::size_t e = 0; e < elements; ++e)
            if (parameterIndex (field, e) == parameterCount)
                return false;

        return rows == elements;
    };

    constexpr auto bands = static_cast<std::size_t> (bandCount);
    constexpr auto edges = static_cast<std::size_t> (edgeCount);

    return fedOnce (SettingsField::input, 1) && fedOnce (SettingsField::output, 1) && fedOnce (SettingsField::shape, 1)
           && fedOnce (SettingsField::soloBand, 1) && fedOnce (SettingsField::drive, bands)
           && fedOnce (SettingsField::level, bands) && fedOnce (SettingsField::edges, edges)
           && fedOnce (SettingsField::mix, 1);
}

static_assert (everySettingsFieldFedOnce());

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
}  // namespace

Parameters::Parameters (juce::AudioProcessor& processor) : store (ParameterStateStore::create())
{
    for (size_t i = 0; i < parameterCount; ++i)
    {
        auto* parameter = new PhysicalParameter (parameterTable[i], store, i);
        params[i] = parameter;
        processor.addParameter (parameter);
    }
}

Parameters::~Parameters() = default;

bool Parameters::trySnapshot (Settings& out) const noexcept
{
    ParameterState state;
    std::uint64_t version = 0;

    if (! store->readVersion (state, version))
        return false;

    for (size_t i = 0; i < parameterCount; ++i)
        storeInSettings (out, parameterTable[i], state.values[i]);

    return true;
}

void Parameters::apply (const Settings& settings, bool withGestures, int program)
{
    std::array<float, parameterCount> wanted {};

    for (size_t i = 0; i < parameterCount; ++i)
        wanted[i] = valueFromSettings (settings, parameterTable[i]);

    if (withGestures)
        for (auto* parameter : params)
            parameter->beginChangeGesture();

    const auto* parameters = &params;
    store->update (
        [&wanted, parameters, program] (ParameterState& state) noexcept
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
    if (edge > lastEdge || ! std::isfinite (hz))
        return;

    const auto rate = sampleRate.load (std::memory_order_relaxed);

    store->update (
        [edge, hz, rate] (ParameterState& state) noexcept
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

            if (edge < lastEdge)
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

}  // namespace brackwen
