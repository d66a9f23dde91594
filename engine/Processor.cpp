/*
 * Runs the four-band shaping engine. setSettings sanitises a request, designs band-pass filters
 * for moved edges (or leaves them for process to crossfade), and snaps or ramps every gain.
 * process then filters, drives, shapes, weights and mixes each sample. The active and incoming
 * filter banks, the per-band transitions and the LinearRamps are shared state: process starts
 * crossfades from current.edges, the vector path copies this state into a LaneBlock for each run
 * and back, and the scalar path advances it sample by sample. Nothing is processed until
 * setSettings has run once.
 */
#include "Processor.h"

#include "EngineConstants.h"
#include "LaneKernels.h"
#include "ShapeTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <variant>

namespace brackwen
{
namespace
{
constexpr double lowestEdge = 24.99999;
constexpr double highestEdgeFraction = 0.49;  // of the sample rate
constexpr float gainLimitDb = 24.0f;
constexpr double tinyFilterOutput = 1e-15;

// Non-finite decibels become 0 dB; other values are held to ±24 dB, so 30 gives 24.
float sanitiseDecibels (float decibels) noexcept
{
    if (! std::isfinite (decibels))
        return 0.0f;
    return std::clamp (decibels, -gainLimitDb, gainLimitDb);
}

// Drops the ringing tail of a direct-section filter before it turns into denormals.
void clearTinyOutputs (recovered::Bandpass& filter) noexcept
{
    // Biquad cascades are left as they are.
    if (! std::holds_alternative<recovered::DirectSections> (filter.design))
        return;

    // Only the newest output y[0] is tested; when it is tiny, all four past outputs of that
    // section are zeroed while the past inputs stay.
    for (auto& section : filter.directState)
        if (std::abs (section.y[0]) < tinyFilterOutput)
            section.y = {};
}

// Shaped magnitude of a driven value's magnitude; above full scale the curves are flat at 1.
double shapedMagnitude (int curve, double magnitude) noexcept
{
    // Example: magnitude 1.3 gives 1 for every curve, while 0.5 is read from the curve through
    // lookupShape.
    return magnitude > 1.0 ? 1.0 : lookupShape (curve, magnitude);
}

// One curve, signed as the driven value, times the level gain; the band value is rounded once to float.
float shapeSingle (int curve, double driven, float postGain) noexcept
{
    // Example: driven -0.5 with postGain 2 gives -2 times the curve's value at 0.5.
    double shaped = shapedMagnitude (curve, std::abs (driven));
    if (driven < 0.0)
        shaped = -shaped;
    return static_cast<float> (shaped * static_cast<double> (postGain));
}

// Copies a bank of filters into vector lanes (lane c * 4 + b); lanes of another design keep zero coefficients and
// zero state, so that they compute zeros.
void loadLanes (const std::array<std::array<recovered::Bandpass, bandCount>, maxChannelCount>& bank,
                FilterLanes& lanes) noexcept
{
    // Zeroing the whole record clears every flag, anyBiquad and wasReset, so silent lanes and
    // unused designs compute zeros.
    std::memset (&lanes, 0, sizeof (lanes));

    for (size_t c = 0; c < maxChannelCount; ++c)
        for (size_t b = 0; b < bandCount; ++b)
        {
            const size_t lane = c * bandCount + b;
            const recovered::Bandpass& filter = bank[c][b];

            if (const auto* direct = std::get_if<recovered::DirectSections> (&filter.design))
            {
                // All bits set, the mask form FilterLanes describes.
                lanes.isDirect[lane] = -1;
                const std::array<const std::array<double, 5>*, 4> sections { &direct->b1, &direct->a1, &direct->b2,
                                                                             &direct->a2 };
                for (size_t s = 0; s < 2; ++s)
                {
                    const auto& num = *sections[2 * s];
                    const auto& den = *sections[2 * s + 1];
                    // b[1] and b[3] are zero and a[0] is 1 in every direct design, so only seven
                    // coefficients per section are copied.
                    const double coefficients[7] { num[0], num[2], num[4], den[1], den[2], den[3], den[4] };
                    for (size_t k = 0; k < 7; ++k)
                        lanes.direct[s][k][lane] = coefficients[k];

                    const auto& state = filter.directState[s];
                    for (size_t k = 0; k < 4; ++k)
                    {
                        lanes.directState[s][k][lane] = state.x[k];
                        lanes.directState[s][4 + k][lane] = state.y[k];
                    }
                }
            }
            else if (const auto* cascade = std::get_if<recovered::BiquadCascade> (&filter.design))
            {
                lanes.isBiquad[lane] = -1;
                // Set when at least one lane of this bank holds a cascade.
                lanes.anyBiquad = true;
                for (size_t q = 0; q < 4; ++q)
                {
                    const auto& coefficients = cascade->biquads[q];
                    lanes.biquad[q][0][lane] = coefficients.b0;
                    lanes.biquad[q][1][lane] = coefficients.a1;
                    lanes.biquad[q][2][lane] = coefficients.a2;

                    const auto& state = filter.biquadState[q];
                    lanes.biquadState[q][0][lane] = state.x1;
                    lanes.biquadState[q][1][lane] = state.x2;
                    lanes.biquadState[q][2][lane] = state.y1;
                    lanes.biquadState[q][3][lane] = state.y2;
                }
            }
        }
}

// Copies lane c * 4 + b's running state back into its filter. A lane that cleared its state during the run has
// cleared the other design's state block too, as the filter does.
void storeLane (const FilterLanes& lanes, size_t c, size_t b, recovered::Bandpass& filter) noexcept
{
    const size_t lane = c * bandCount + b;
    const bool wasReset = lanes.wasReset[lane] != 0;

    // A silent lane has neither flag and copies nothing back.
    if (lanes.isDirect[lane] != 0)
    {
        for (size_t s = 0; s < 2; ++s)
            for (size_t k = 0; k < 4; ++k)
            {
                filter.directState[s].x[k] = lanes.directState[s][k][lane];
                filter.directState[s].y[k] = lanes.directState[s][4 + k][lane];
            }
        // A reset lane also zeroes the other design's state, matching Bandpass::process, which
        // clears both blocks.
        if (wasReset)
            filter.biquadState = {};
    }
    else if (lanes.isBiquad[lane] != 0)
    {
        for (size_t q = 0; q < 4; ++q)
        {
            filter.biquadState[q].x1 = lanes.biquadState[q][0][lane];
            filter.biquadState[q].x2 = lanes.biquadState[q][1][lane];
            filter.biquadState[q].y1 = lanes.biquadState[q][2][lane];
            filter.biquadState[q].y2 = lanes.biquadState[q][3][lane];
        }
        if (wasReset)
            filter.directState = {};
    }
}

}  // namespace

// The vector width starts at the preferred one; smoothing applies only in Smoothed mode.
Processor::Processor (ControlMode mode) noexcept
    : smoothed (mode == ControlMode::Smoothed),
      width (preferredVectorWidth())
{
}

bool Processor::setVectorWidth (VectorWidth newWidth) noexcept
{
    // An unsupported width keeps the current one and returns false.
    if (! isSupported (newWidth))
        return false;
    width = newWidth;
    return true;
}

void Processor::setSettings (const Settings& settings)
{
    // Once configured, a raw request equal to the last one is ignored; the first call always goes
    // through.
    if (configured && settings == lastRequested)
        return;

    // The argument may be `current` itself: take it whole before anything changes.
    const Settings request = settings;
    lastRequested = request;

    Settings next = request;

    // A non-finite mix means fully wet; other values are held to 0..1.
    next.mix = std::isfinite (request.mix) ? std::clamp (request.mix, 0.0f, 1.0f) : 1.0f;

    // An out-of-range shape falls back to curve 0, and an out-of-range solo band to none (-1).
    if (request.shape < 0 || request.shape >= numCurves)
        next.shape = 0;

    if (request.soloBand < 0 || request.soloBand >= numBands)
        next.soloBand = -1;

    const double highestEdge = highestEdgeFraction * sampleRate;
    for (size_t j = 0; j < next.edges.size(); ++j)
    {
        // A non-finite edge keeps the edge already in force. At 48000 Hz the highest edge is 23520
        // Hz, so 30000 becomes 23520.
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

    // Without smoothing, or before process has run since configuration, every value snaps and
    // moved bands get new filters at once.
    const bool smooth = smoothed && processedSinceConfigure;

    if (! smooth)
    {
        for (size_t b = 0; b < numBands; ++b)
        {
            const double low = next.edges[b];
            const double high = next.edges[b + 1];
            // Once configured, a band whose two edges are unchanged keeps its filters and their
            // state.
            if (configured && low == current.edges[b] && high == current.edges[b + 1])
                continue;

            // Both channels of the band get the same fresh design and start from rest.
            for (auto& channel : active)
                channel[b].install (recovered::designBandpass (sampleRate, low, high, true));

            // Marks the band as settled at these edges, so process starts no crossfade for it;
            // this also ends any running crossfade and leaves incoming unused.
            transitions[b] = BandTransition { false, 0, 1, low, high };
        }
    }

    // Gain staging: input gain and curve compensation act on the band path only, output gain on both paths.
    const float inLin = gainFromDecibels (next.input);
    const float outLin = gainFromDecibels (next.output);
    // The wet path gets this compensation through post; the dry path gets only outLin.
    const float compLin = gainFromDecibels (-shapeCompensationDb[static_cast<size_t> (next.shape)]);
    const float postBase = outLin * compLin;

    // 480 samples at 48000 Hz.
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
        apply (pre[b], inLin * gainFromDecibels (next.drive[b]));
        apply (post[b], postBase * gainFromDecibels (next.level[b]));
        // Every band has solo weight 1 when no band is soloed; otherwise only the soloed band has
        // weight 1.
        apply (solo[b], (next.soloBand == -1 || next.soloBand == static_cast<int> (b)) ? 1.0f : 0.0f);
    }

    // Exactly one curve weight is 1; while weights ramp, the shaping blends the old curve into the
    // new one.
    for (size_t k = 0; k < numCurves; ++k)
        apply (shapeWeight[k], next.shape == static_cast<int> (k) ? 1.0f : 0.0f);

    apply (mix, next.mix);
    apply (outputGain, outLin);

    current = next;
    configured = true;
}

void Processor::process (float* const* channels, int numChannels, int numSamples)
{
    // An invalid count, or an engine that has not been configured, leaves the buffers untouched.
    if (numSamples < 1 || numChannels < 1 || numChannels > maxChannels || ! configured)
        return;

    if (smoothed)
    {
        // 1440 samples at 48000 Hz.
        const std::int32_t length = samplesFor (sampleRate, crossfadeSeconds);
        for (size_t b = 0; b < numBands; ++b)
        {
            auto& transition = transitions[b];
            // A band that is already crossfading keeps going; edges moved meanwhile start a new
            // crossfade in a later call, after the current one has ended.
            if (transition.active || (transition.low == current.edges[b] && transition.high == current.edges[b + 1]))
                continue;

            transition.low = current.edges[b];
            transition.high = current.edges[b + 1];
            // The incoming filters of both channels are designed, whatever numChannels is.
            for (auto& channel : incoming)
                channel[b].install (recovered::designBandpass (sampleRate, transition.low, transition.high, true));
            transition.remaining = length;
            transition.length = length;
            transition.active = true;
        }
    }

    // Chosen once for the whole block, so a ramp that ends mid-block keeps the ramping path until
    // the block ends.
    const bool ramping = anythingRunning();
    if (width != VectorWidth::scalar)
        processLanes (channels, numChannels, numSamples, ramping);
    else if (ramping)
        processFrames<true> (channels, numChannels, numSamples);
    else
        processFrames<false> (channels, numChannels, numSamples);

    // Only channel indices below numChannels are cleared, and incoming filters only while their
    // band is crossfading.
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

void Processor::processLanes (float* const* channels, int numChannels, int numSamples, bool ramping)
{
    // Filled afresh for every run: it lives on the stack, and the engine's own filters and ramps stay the record.
    LaneBlock block;

    // Slots 19 to 23 stay null; they load as a default LinearRamp and are never written back.
    std::array<LinearRamp*, LaneBlock::rampSlots> ramps {};
    for (size_t b = 0; b < bandCount; ++b)
    {
        ramps[LaneBlock::preSlot + b] = &pre[b];
        ramps[LaneBlock::postSlot + b] = &post[b];
        ramps[LaneBlock::soloSlot + b] = &solo[b];
    }
    for (size_t k = 0; k < curveCount; ++k)
        ramps[LaneBlock::curveSlot + k] = &shapeWeight[k];
    ramps[LaneBlock::mixSlot] = &mix;
    ramps[LaneBlock::outputSlot] = &outputGain;

    block.shape = current.shape;
    block.soloBand = current.soloBand;

    int done = 0;
    while (done < numSamples)
    {
        // A run ends where the first crossfade ends: the band then swaps its filters before the next sample.
        int length = numSamples - done;
        bool crossfading = false;
        for (const auto& transition : transitions)
            if (transition.active)
            {
                // Example: 512 samples with 100 left in one crossfade run as 100 samples, then
                // 412. An active crossfade always has remaining of at least 1, so every run makes
                // progress.
                length = std::min (length, static_cast<int> (transition.remaining));
                crossfading = true;
            }

        // Reloaded for each run, because a finished crossfade has replaced that band's active
        // filters.
        loadLanes (active, block.active);
        // Without a crossfade, the incoming bank is not copied; only its anyBiquad flag is
        // cleared.
        if (crossfading)
            loadLanes (incoming, block.incoming);
        else
            block.incoming.anyBiquad = false;

        for (size_t slot = 0; slot < LaneBlock::rampSlots; ++slot)
        {
            const LinearRamp ramp = ramps[slot] != nullptr ? *ramps[slot] : LinearRamp {};
            block.rampCurrent[slot] = static_cast<double> (ramp.current);
            block.rampTarget[slot] = static_cast<double> (ramp.target);
            block.rampStart[slot] = static_cast<double> (ramp.start);
            // The difference is formed in double, as LinearRamp::advance forms it.
            block.rampDifference[slot] = static_cast<double> (ramp.target) - static_cast<double> (ramp.start);
            block.rampRemaining[slot] = static_cast<double> (ramp.remaining);
            block.rampLength[slot] = static_cast<double> (ramp.length);
        }

        // For each group, the longest remaining ramp tells the loop how long the weighted curves,
        // the weighted solo and any ramping last.
        block.curveRampSamples = 0;
        for (const auto& ramp : shapeWeight)
            block.curveRampSamples = std::max (block.curveRampSamples, static_cast<int> (ramp.remaining));
        block.soloRampSamples = 0;
        for (const auto& ramp : solo)
            block.soloRampSamples = std::max (block.soloRampSamples, static_cast<int> (ramp.remaining));
        block.rampSamples = 0;
        for (const LinearRamp* ramp : ramps)
            if (ramp != nullptr)
                block.rampSamples = std::max (block.rampSamples, static_cast<int> (ramp->remaining));

        for (size_t lane = 0; lane < FilterLanes::lanes; ++lane)
        {
            const auto& transition = transitions[lane % bandCount];
            // Each lane takes its band's crossfade, so both channels share it.
            block.fadeActive[lane] = transition.active ? -1 : 0;
            block.fadeRemaining[lane] = transition.active ? static_cast<double> (transition.remaining) : 0.0;
            block.fadeLength[lane] = transition.active ? static_cast<double> (transition.length) : 1.0;
        }

        for (size_t c = 0; c < maxChannelCount; ++c)
        {
            // Absent or null channels become null pointers, which the loop leaves alone and whose
            // lanes are not stored back.
            const bool present = static_cast<int> (c) < numChannels && channels[c] != nullptr;
            // Offset by done, so each run continues where the last one ended.
            block.channels[c] = present ? channels[c] + done : nullptr;
        }
        block.numSamples = length;

        runLanes (width, block, ramping);

        for (size_t c = 0; c < maxChannelCount; ++c)
        {
            if (block.channels[c] == nullptr)
                continue;
            for (size_t b = 0; b < bandCount; ++b)
            {
                // Incoming state is stored only for bands that are still crossfading.
                storeLane (block.active, c, b, active[c][b]);
                if (transitions[b].active)
                    storeLane (block.incoming, c, b, incoming[c][b]);
            }
        }

        // Without ramping nothing moved except filter state, so only that was written back.
        if (ramping)
        {
            for (size_t slot = 0; slot < LaneBlock::rampSlots; ++slot)
                if (ramps[slot] != nullptr)
                {
                    // Only current and remaining change during a run; target, start and length
                    // stay as set.
                    ramps[slot]->current = static_cast<float> (block.rampCurrent[slot]);
                    ramps[slot]->remaining = static_cast<std::int32_t> (block.rampRemaining[slot]);
                }

            for (size_t b = 0; b < bandCount; ++b)
            {
                auto& transition = transitions[b];
                if (! transition.active)
                    continue;

                // A run never outlasts a crossfade, so remaining reaches exactly 0 in the run that
                // ends it; the band then takes its incoming filters for both channels.
                transition.remaining -= length;
                if (transition.remaining == 0)
                {
                    active[0][b] = incoming[0][b];
                    active[1][b] = incoming[1][b];
                    transition.active = false;
                }
            }
        }

        done += length;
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
                    // t runs from 0 on the crossfade's first sample toward 1; with length 1440 and
                    // remaining 1440, t = 0 and the output is purely the active filter's.
                    const double t = static_cast<double> (transition.length - transition.remaining)
                                     / static_cast<double> (transition.length);
                    // Smoothstep 3t^2 - 2t^3: t = 0.25 gives 0.15625, and t = 0.5 gives 0.5.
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

            // A non-finite input enters the filters as 0.
            const float x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
            auto& activeFilters = active[static_cast<size_t> (c)];
            [[maybe_unused]] auto& incomingFilters = incoming[static_cast<size_t> (c)];

            std::array<float, numBands> band {};
            for (size_t b = 0; b < numBands; ++b)
            {
                // The active filter runs every sample and the incoming one only while the band
                // crossfades; y + fade (incoming - y) blends them in double.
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

                // The pre gain drives the band here; the curve and the post gain follow in
                // shapeSingle.
                const double driven = static_cast<double> (y) * static_cast<double> (preGain[b]);

                if constexpr (Ramping)
                {
                    // While any curve weight ramps, the band is the weighted sum over the curves
                    // with non-zero weight, each already scaled by the post gain.
                    if (weightedShaping)
                    {
                        double sum = 0.0;
                        for (size_t k = 0; k < numCurves; ++k)
                        {
                            if (curveWeight[k] == 0.0f)
                                continue;
                            const float value = shapeSingle (static_cast<int> (k), driven, postGain[b]);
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
            // While a solo weight ramps, every band is weighted; otherwise all bands are summed,
            // or only the soloed band passes.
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
            // Mix 1 passes only wet and mix 0 only dry, skipping the multiplies; in between, out =
            // mix * wet + (1 - mix) * dry, where dry is the input times the output gain.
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

            // A non-finite result is written as 0.
            samples[i] = std::isfinite (out) ? out : 0.0f;
        }

        if constexpr (Ramping)
        {
            // Ramps advance after the sample, so each sample uses the values its ramps held on
            // entry.
            forEachRamp (*this, [] (LinearRamp& ramp) noexcept { ramp.advance(); });

            for (size_t b = 0; b < numBands; ++b)
            {
                auto& transition = transitions[b];
                if (! transition.active)
                    continue;

                // The same swap as the vector path, one sample at a time; both channels swap
                // whatever numChannels is.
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

}  // namespace brackwen
