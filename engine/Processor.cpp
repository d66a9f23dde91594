#include "Processor.h"

#include "ShapeTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

namespace brackwen
{
namespace
{
constexpr double lowestEdge = 24.99999;
constexpr double highestEdgeFraction = 0.49;  // of the sample rate
constexpr float gainLimitDb = 24.0f;
constexpr double tinyFilterOutput = 1e-15;

// 10^(dB/20) as exp10 (dB x 0.05) in double, rounded once to float.
float linearGain (float decibels) noexcept
{
    return static_cast<float> (::exp10 (static_cast<double> (decibels) * 0.05));
}

float sanitiseDecibels (float decibels) noexcept
{
    if (! std::isfinite (decibels))
        return 0.0f;
    return std::clamp (decibels, -gainLimitDb, gainLimitDb);
}

// Drops the ringing tail of a direct-section filter before it turns into denormals.
void clearTinyOutputs (recovered::Bandpass& filter) noexcept
{
    if (! std::holds_alternative<recovered::DirectSections> (filter.design))
        return;

    for (auto& section : filter.directState)
        if (std::abs (section.y[0]) < tinyFilterOutput)
            section.y = {};
}

// Shaped magnitude of a driven value's magnitude; above full scale the curves are flat at 1.
double shapedMagnitude (int curve, double magnitude) noexcept
{
    return magnitude > 1.0 ? 1.0 : lookupShape (curve, magnitude);
}

// One curve, signed as the driven value, times the level gain; the band value is rounded once to float.
float shapeSingle (int curve, double driven, float postGain) noexcept
{
    double shaped = shapedMagnitude (curve, std::abs (driven));
    if (driven < 0.0)
        shaped = -shaped;
    return static_cast<float> (shaped * static_cast<double> (postGain));
}

} // namespace

Processor::Processor (ControlMode mode) noexcept
    : smoothed (mode == ControlMode::Smoothed)
{
}

void Processor::setSettings (const Settings& settings)
{
    if (configured && settings == lastRequested)
        return;

    // The argument may be `current` itself: take it whole before anything changes.
    const Settings request = settings;
    lastRequested = request;

    Settings next = request;

    next.mix = std::isfinite (request.mix) ? std::clamp (request.mix, 0.0f, 1.0f) : 1.0f;

    if (request.shape < 0 || request.shape >= numCurves)
        next.shape = 0;

    if (request.soloBand < 0 || request.soloBand >= numBands)
        next.soloBand = -1;

    const double highestEdge = highestEdgeFraction * sampleRate;
    for (size_t j = 0; j < next.edges.size(); ++j)
    {
        double edge = std::isfinite (request.edges[j]) ? request.edges[j] : current.edges[j];
        if (edge < lowestEdge)
            edge = lowestEdge;
        else if (edge > highestEdge)
            edge = highestEdge;
        next.edges[j] = edge;
    }

    for (size_t b = 0; b < numBands; ++b)
    {
        next.drive[b] = sanitiseDecibels (request.drive[b]);
        next.level[b] = sanitiseDecibels (request.level[b]);
    }
    next.input = sanitiseDecibels (request.input);
    next.output = sanitiseDecibels (request.output);

    const bool smooth = smoothed && processedSinceConfigure;

    if (! smooth)
    {
        for (size_t b = 0; b < numBands; ++b)
        {
            const double low = next.edges[b];
            const double high = next.edges[b + 1];
            if (configured && low == current.edges[b] && high == current.edges[b + 1])
                continue;

            for (auto& channel : active)
                channel[b].install (recovered::designBandpass (sampleRate, low, high, true));

            transitions[b] = BandTransition { false, 0, 1, low, high };
        }
    }

    // Gain staging: input gain and curve compensation act on the band path only, output gain on both paths.
    const float inLin = linearGain (next.input);
    const float outLin = linearGain (next.output);
    const float compLin = linearGain (-shapeCompensationDb[static_cast<size_t> (next.shape)]);
    const float postBase = outLin * compLin;

    const std::int32_t length = samplesFor (sampleRate, rampSeconds);
    auto apply = [smooth, length] (LinearRamp& ramp, float value) noexcept
    {
        if (smooth)
            ramp.setTarget (value, length);
        else
            ramp.snap (value);
    };

    for (size_t b = 0; b < numBands; ++b)
    {
        apply (pre[b], inLin * linearGain (next.drive[b]));
        apply (post[b], postBase * linearGain (next.level[b]));
        apply (solo[b], (next.soloBand == -1 || next.soloBand == static_cast<int> (b)) ? 1.0f : 0.0f);
    }

    for (size_t k = 0; k < numCurves; ++k)
        apply (shapeWeight[k], next.shape == static_cast<int> (k) ? 1.0f : 0.0f);

    apply (mix, next.mix);
    apply (outputGain, outLin);

    current = next;
    configured = true;
}

void Processor::process (float* const* channels, int numChannels, int numSamples)
{
    if (numSamples < 1 || numChannels < 1 || numChannels > maxChannels || ! configured)
        return;

    if (smoothed)
    {
        const std::int32_t length = samplesFor (sampleRate, crossfadeSeconds);
        for (size_t b = 0; b < numBands; ++b)
        {
            auto& transition = transitions[b];
            if (transition.active || (transition.low == current.edges[b] && transition.high == current.edges[b + 1]))
                continue;

            transition.low = current.edges[b];
            transition.high = current.edges[b + 1];
            for (auto& channel : incoming)
                channel[b].install (recovered::designBandpass (sampleRate, transition.low, transition.high, true));
            transition.remaining = length;
            transition.length = length;
            transition.active = true;
        }
    }

    if (anythingRunning())
        processFrames<true> (channels, numChannels, numSamples);
    else
        processFrames<false> (channels, numChannels, numSamples);

    clearTinyFilterOutputs (numChannels);
    processedSinceConfigure = true;
}

bool Processor::anythingRunning() const noexcept
{
    for (const auto& transition : transitions)
        if (transition.active)
            return true;

    bool ramping = false;
    forEachRamp (*this, [&ramping] (const LinearRamp& ramp) noexcept { ramping = ramping || ramp.isRamping(); });
    return ramping;
}

void Processor::clearTinyFilterOutputs (int numChannels) noexcept
{
    for (size_t c = 0; c < static_cast<size_t> (numChannels); ++c)
        for (size_t b = 0; b < numBands; ++b)
        {
            clearTinyOutputs (active[c][b]);
            if (transitions[b].active)
                clearTinyOutputs (incoming[c][b]);
        }
}

template <bool Ramping>
void Processor::processFrames (float* const* channels, int numChannels, int numSamples)
{
    // Steady state: every gain is constant for the block, so keep them out of the sample loop.
    std::array<float, numBands> preGain {}, postGain {};
    for (size_t b = 0; b < numBands; ++b)
    {
        preGain[b] = pre[b].current;
        postGain[b] = post[b].current;
    }
    float mixAmount = mix.current;
    float dryGain = outputGain.current;
    const int shape = current.shape;
    const int soloBand = current.soloBand;

    for (int i = 0; i < numSamples; ++i)
    {
        [[maybe_unused]] bool weightedShaping = false;
        [[maybe_unused]] bool weightedSolo = false;
        [[maybe_unused]] std::array<double, numBands> fade {};
        [[maybe_unused]] std::array<float, numCurves> curveWeight {};
        [[maybe_unused]] std::array<float, numBands> soloWeight {};

        if constexpr (Ramping)
        {
            for (size_t b = 0; b < numBands; ++b)
            {
                preGain[b] = pre[b].current;
                postGain[b] = post[b].current;
                soloWeight[b] = solo[b].current;
                weightedSolo = weightedSolo || solo[b].isRamping();

                const auto& transition = transitions[b];
                if (transition.active)
                {
                    const double t = static_cast<double> (transition.length - transition.remaining)
                                   / static_cast<double> (transition.length);
                    fade[b] = (t * t) * (3.0 - (t + t));
                }
            }

            for (size_t k = 0; k < numCurves; ++k)
            {
                curveWeight[k] = shapeWeight[k].current;
                weightedShaping = weightedShaping || shapeWeight[k].isRamping();
            }

            mixAmount = mix.current;
            dryGain = outputGain.current;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float* const samples = channels[c];
            if (samples == nullptr)
                continue;

            const float x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
            auto& activeFilters = active[static_cast<size_t> (c)];
            [[maybe_unused]] auto& incomingFilters = incoming[static_cast<size_t> (c)];

            std::array<float, numBands> band {};
            for (size_t b = 0; b < numBands; ++b)
            {
                float y = activeFilters[b].process (x);

                if constexpr (Ramping)
                {
                    if (transitions[b].active)
                    {
                        const float yIncoming = incomingFilters[b].process (x);
                        const double difference = static_cast<double> (yIncoming) - static_cast<double> (y);
                        const double scaled = fade[b] * difference;
                        y = static_cast<float> (scaled + static_cast<double> (y));
                    }
                }

                if (! std::isfinite (y))
                    continue;  // band value stays 0

                const double driven = static_cast<double> (y) * static_cast<double> (preGain[b]);

                if constexpr (Ramping)
                {
                    if (weightedShaping)
                    {
                        const double magnitude = std::abs (driven);
                        double sum = 0.0;
                        for (size_t k = 0; k < numCurves; ++k)
                        {
                            if (curveWeight[k] == 0.0f)
                                continue;
                            double shaped = shapedMagnitude (static_cast<int> (k), magnitude);
                            if (driven < 0.0)
                                shaped = -shaped;
                            const float value = static_cast<float> (shaped * static_cast<double> (postGain[b]));
                            const double weighted = static_cast<double> (curveWeight[k]) * static_cast<double> (value);
                            sum = sum + weighted;
                        }
                        band[b] = static_cast<float> (sum);
                        continue;
                    }
                }

                band[b] = shapeSingle (shape, driven, postGain[b]);
            }

            float wet;
            if (Ramping && weightedSolo)
            {
                const float p0 = band[0] * soloWeight[0];
                const float p1 = band[1] * soloWeight[1];
                const float p2 = band[2] * soloWeight[2];
                const float p3 = band[3] * soloWeight[3];
                wet = ((p0 + p1) + p2) + p3;
            }
            else if (soloBand < 0)
            {
                wet = ((band[0] + band[1]) + band[2]) + band[3];
            }
            else
            {
                wet = band[static_cast<size_t> (soloBand)];
            }

            float out;
            if (mixAmount == 1.0f)
            {
                out = wet;
            }
            else
            {
                const float dry = x * dryGain;
                if (mixAmount == 0.0f)
                {
                    out = dry;
                }
                else
                {
                    const float wetPart = wet * mixAmount;
                    const float dryShare = 1.0f - mixAmount;
                    const float dryPart = dryShare * dry;
                    out = wetPart + dryPart;
                }
            }

            samples[i] = std::isfinite (out) ? out : 0.0f;
        }

        if constexpr (Ramping)
        {
            forEachRamp (*this, [] (LinearRamp& ramp) noexcept { ramp.advance(); });

            for (size_t b = 0; b < numBands; ++b)
            {
                auto& transition = transitions[b];
                if (! transition.active)
                    continue;

                --transition.remaining;
                if (transition.remaining == 0)
                {
                    active[0][b] = incoming[0][b];
                    active[1][b] = incoming[1][b];
                    transition.active = false;
                }
            }
        }
    }
}

} // namespace brackwen
