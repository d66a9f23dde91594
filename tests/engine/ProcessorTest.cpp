/*
 * Checks the processor's audio path against a per-sample model built from public pieces, and pins
 * down its block handling. runScenario drives two engines through the same settings events. One
 * runs a sample at a time and is compared bit for bit with modelSample, which rebuilds each output
 * from the band filters, crossfade blend, drive, curve lookup, level, solo weighting and wet/dry
 * mix. The other runs in blocks and must match the first. The remaining tests cover ignored calls,
 * non-finite input, crossfade hand-over, null and mono channels, clearing of tiny filter state,
 * and allocation during processing.
 */
#include "ProcessorTestSupport.h"

#include "AllocationCounter.h"
#include "Bandpass.h"
#include "ShapeTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace
{
using brackwen::ControlMode;
using brackwen::Processor;
using brackwen::ProcessorTestAccess;
using brackwen::Settings;
using recovered::Bandpass;
using zarnak::test::configuredEngine;
using zarnak::test::crossfadeSamples;
using zarnak::test::noise;
using zarnak::test::rampSamples;
using zarnak::test::StereoBlock;

using BandFilters = std::array<Bandpass, brackwen::bandCount>;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Compares bit patterns, so -0 differs from +0 and identical NaNs match, neither of which ==
// allows.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Stops at the first differing sample; offset lets expected cover a slice of actual.
void expectSameBlock (const std::vector<float>& actual, const std::vector<float>& expected, std::size_t offset = 0)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE (sameBits (actual[offset + i], expected[i]))
            << "sample " << offset + i << ": " << actual[offset + i] << " vs " << expected[i];
}

// Copies the four band filters of one channel, active or incoming, so the model can run them
// without touching the engine.
BandFilters filtersOf (const Processor& engine, int channel, bool incoming)
{
    BandFilters filters;
    for (int b = 0; b < brackwen::bandCount; ++b)
        filters[static_cast<size_t> (b)] =
            incoming ? engine.incomingFilter (channel, b) : engine.activeFilter (channel, b);
    return filters;
}

// The engine's filters and crossfade positions as the next sample sees them. A crossfade that process()
// is about to start is set up here from a fresh design of the edges in force.
struct ModelFilters
{
    // Copies of the active and incoming filters, indexed by channel and then band.
    std::array<BandFilters, 2> active, incoming;
    std::array<brackwen::BandTransition, brackwen::bandCount> transitions;

    explicit ModelFilters (const Processor& engine)
    {
        const auto& edges = engine.currentSettings().edges;
        for (int c = 0; c < 2; ++c)
        {
            active[static_cast<size_t> (c)] = filtersOf (engine, c, false);
            incoming[static_cast<size_t> (c)] = filtersOf (engine, c, true);
        }
        for (size_t b = 0; b < brackwen::bandCount; ++b)
        {
            transitions[b] = engine.transition (static_cast<int> (b));
            // An idle band whose recorded edges differ from those in force has a crossfade
            // pending, so the model starts it: full length, with an incoming filter freshly
            // designed and at rest.
            if (! transitions[b].active && (transitions[b].low != edges[b] || transitions[b].high != edges[b + 1]))
            {
                // This must equal the crossfade length the engine uses at this rate, or the
                // model's blend weights drift from the engine's.
                const int length = crossfadeSamples;
                transitions[b] = { true, length, length, edges[b], edges[b + 1] };
                for (auto& channel : incoming)
                {
                    channel[b] = Bandpass {};
                    channel[b].design = recovered::designBandpass (engine.sampleRate, edges[b], edges[b + 1], true);
                }
            }
        }
    }
};

// One output sample of one channel, built from the public pieces with the engine's ramps and weights as
// they stand before the sample: filters, crossfade blend, drive, curve (single or weighted), level, sum or
// solo weighting, then the wet/dry blend.
float modelSample (const Processor& engine, ModelFilters& filters, int channel, float input)
{
    // A non-finite input is replaced by 0 before it reaches any filter or the dry path.
    const float x = std::isfinite (input) ? input : 0.0f;

    // The weighted paths are taken only while some curve ramp or solo ramp is running.
    bool weightedCurves = false, weightedSolo = false;
    for (int k = 0; k < brackwen::curveCount; ++k)
        weightedCurves = weightedCurves || engine.shapeWeightRamp (k).isRamping();
    for (int b = 0; b < brackwen::bandCount; ++b)
        weightedSolo = weightedSolo || engine.soloRamp (b).isRamping();

    std::array<float, brackwen::bandCount> band {};
    for (size_t b = 0; b < brackwen::bandCount; ++b)
    {
        float y = filters.active[static_cast<size_t> (channel)][b].process (x);
        const auto& transition = filters.transitions[b];
        if (transition.active)
        {
            // t runs from 0 on the first crossfade sample to (length-1)/length; with remaining
            // equal to length, w is 0 and only the old filter is heard.
            const double t = static_cast<double> (transition.length - transition.remaining) / transition.length;
            // Smoothstep 3t² - 2t³, written as t·t·(3 - 2t) with t + t; the order of operations is
            // kept fixed because outputs are compared bit for bit.
            const double w = (t * t) * (3.0 - (t + t));
            const float incomingY = filters.incoming[static_cast<size_t> (channel)][b].process (x);
            // The blend is computed in double as y + w·(incoming - y), then rounded once to float.
            y = static_cast<float> (w * (static_cast<double> (incomingY) - static_cast<double> (y))
                                    + static_cast<double> (y));
        }
        // A band whose filter output is not finite contributes 0 to the sum.
        if (! std::isfinite (y))
            continue;

        const int bandIndex = static_cast<int> (b);
        // Drive is applied in double, using the pre ramp's value before this sample advances it.
        const double driven = static_cast<double> (y) * static_cast<double> (engine.preRamp (bandIndex).current);
        const double level = engine.postRamp (bandIndex).current;
        // Shapes by magnitude: above 1 it clips to 1, otherwise the curve table is looked up; the
        // sign is then restored and the level applied before rounding to float.
        auto shapedBand = [driven, level] (int curve)
        {
            const double magnitude = std::abs (driven);
            const double shaped = magnitude > 1.0 ? 1.0 : brackwen::lookupShape (curve, magnitude);
            return static_cast<float> ((driven < 0.0 ? -shaped : shaped) * level);
        };

        // While any curve weight ramps, every curve with nonzero weight is shaped and added by its
        // weight, and the weights need not sum to 1.
        if (weightedCurves)
        {
            double sum = 0.0;
            for (int k = 0; k < brackwen::curveCount; ++k)
                if (const float weight = engine.shapeWeightRamp (k).current; weight != 0.0f)
                    sum += static_cast<double> (weight) * static_cast<double> (shapedBand (k));
            band[b] = static_cast<float> (sum);
        }
        else
        {
            // Otherwise only the curve in force is used.
            band[b] = shapedBand (engine.currentSettings().shape);
        }
    }

    float wet;
    // Solo -1 sums all bands and a solo index takes that band alone; while solo ramps run, each
    // band is scaled by its weight instead.
    const int soloBand = engine.currentSettings().soloBand;
    if (weightedSolo)
    {
        const auto weighted = [&] (int b) { return band[static_cast<size_t> (b)] * engine.soloRamp (b).current; };
        // Summed in a fixed left-to-right order, because the order of float additions changes the
        // bits.
        wet = ((weighted (0) + weighted (1)) + weighted (2)) + weighted (3);
    }
    else if (soloBand < 0)
        wet = ((band[0] + band[1]) + band[2]) + band[3];
    else
        wet = band[static_cast<size_t> (soloBand)];

    const float m = engine.mixRamp().current;
    // At mix 1 the dry path is skipped entirely, and at mix 0 the wet path is.
    if (m == 1.0f)
        return std::isfinite (wet) ? wet : 0.0f;
    // The dry path carries only the output gain, with no curve compensation.
    const float dry = x * engine.outputGainRamp().current;
    const float out = m == 0.0f ? dry : wet * m + (1.0f - m) * dry;
    // Any non-finite result is output as 0.
    return std::isfinite (out) ? out : 0.0f;
}

// A settings change applied just before the sample whose index is atSample.
struct Event
{
    int atSample;
    std::function<void (Settings&)> change;
};

struct Scenario
{
    std::string name;
    Settings initial;
    std::vector<Event> events;
    int length;
    // Lets a scenario plant samples, such as non-finite ones, before both runs.
    std::function<void (StereoBlock&)> prepareInput = [] (StereoBlock&) {};
    std::vector<int> splits = {};  // further block starts of the block-wise run
};

// Runs a scenario twice: one sample per call, checking every sample against the model, and in blocks of up
// to 256 samples split at the events and the given splits; both runs must agree bit for bit. (A crossfade
// waiting for another starts at the first call after that one ends, so such scenarios split there.)
void runScenario (const Scenario& scenario)
{
    SCOPED_TRACE (scenario.name);
    StereoBlock input (static_cast<std::size_t> (scenario.length), 1234);
    scenario.prepareInput (input);

    Settings settings = scenario.initial;
    Processor stepwise = configuredEngine (settings);
    // Keeps the stepwise output for comparison with the block run.
    std::vector<float> stepOutput[2] { std::vector<float> (input.left.size()),
                                       std::vector<float> (input.right.size()) };
    auto event = scenario.events.begin();

    for (int i = 0; i < scenario.length; ++i)
    {
        // Events at the same sample are applied in list order, each as its own setSettings call,
        // so the events must be sorted by atSample.
        for (; event != scenario.events.end() && event->atSample == i; ++event)
        {
            event->change (settings);
            stepwise.setSettings (settings);
        }

        // The model is rebuilt from the engine before each sample, so it sees ramps and crossfades
        // exactly as the next process() call will.
        ModelFilters model (stepwise);
        float sample[2] = { input.left[static_cast<size_t> (i)], input.right[static_cast<size_t> (i)] };
        // Both channels are modelled before process() runs, because the model reads ramp values
        // that process() then advances.
        const float expected[2] = { modelSample (stepwise, model, 0, sample[0]),
                                    modelSample (stepwise, model, 1, sample[1]) };

        float* channels[2] = { &sample[0], &sample[1] };
        // A one-sample call that processes the two locals in place.
        stepwise.process (channels, 2, 1);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE (sameBits (sample[c], expected[c]))
                << "sample " << i << " channel " << c << ": " << sample[c] << " vs model " << expected[c];
            stepOutput[c][static_cast<size_t> (i)] = sample[c];
        }
    }

    settings = scenario.initial;
    Processor blockwise = configuredEngine (settings);
    StereoBlock output = input;
    int position = 0;
    event = scenario.events.begin();
    while (position < scenario.length)
    {
        for (; event != scenario.events.end() && event->atSample == position; ++event)
        {
            event->change (settings);
            blockwise.setSettings (settings);
        }
        // A block ends after 256 samples, at the next event or at the next split, whichever comes
        // first, so settings change only between calls, as in the stepwise run.
        int end = std::min (position + 256, scenario.length);
        if (event != scenario.events.end())
            end = std::min (end, event->atSample);
        for (int split : scenario.splits)
            if (split > position)
                end = std::min (end, split);
        float* channels[2] = { output.left.data() + position, output.right.data() + position };
        blockwise.process (channels, 2, end - position);
        position = end;
    }
    expectSameBlock (output.left, stepOutput[0]);
    expectSameBlock (output.right, stepOutput[1]);
}

TEST (ProcessorTest, BlocksMatchSampleModel)
{
    Settings driven;
    driven.input = 3.0f;
    driven.drive = { 6.0f, 12.0f, 0.0f, 18.0f };  // pushes bands beyond full scale
    driven.level = { 0.0f, -3.0f, 2.0f, -6.0f };

    Settings soloDry = driven;
    soloDry.soloBand = 2;
    soloDry.mix = 0.37f;
    soloDry.shape = 3;
    soloDry.output = -4.0f;

    Settings dryOnly = driven;
    dryOnly.mix = 0.0f;
    dryOnly.output = 5.0f;

    // Each row gives a name, the initial settings, the events and the length, then optionally an
    // input hook and extra split points.
    const std::vector<Scenario> scenarios {
        { "settled sum at mix 1", driven, {}, 1500 },
        { "settled solo 2 with partial mix and curve 3", soloDry, {}, 1500 },
        { "settled mix 0", dryOnly, {}, 800 },
        { "solo changes ramp",
          driven,
          { { 300, [] (Settings& s) { s.soloBand = 1; } },
            { 1000, [] (Settings& s) { s.soloBand = -1; } },
            { 1200, [] (Settings& s) { s.soloBand = 3; } } },
          1800 },
        { "curve 0 to 1 to 2",
          driven,
          { { 100, [] (Settings& s) { s.shape = 1; } }, { 320, [] (Settings& s) { s.shape = 2; } } },
          1300 },
        { "mix, gains and curve compensation ramp together",
          soloDry,
          { { 50,
              [] (Settings& s)
              {
                  s.mix = 0.9f;
                  s.output = 6.0f;
                  s.input = -6.0f;
                  s.shape = 4;
                  s.level[2] = 7.0f;
              } },
            { 200, [] (Settings& s) { s.mix = 0.0f; } } },
          1200 },
        { "edge crossfades with a drive ramp and a second edge move",
          driven,
          { { 10,
              [] (Settings& s)
              {
                  s.edges[2] = 1000.0;
                  s.drive[1] = 2.0f;
              } },
            { 500,
              [] (Settings& s)
              {
                  // This second move of edge 2 arrives while the first crossfades of bands 1 and 2
                  // still run, so it waits; the split at 10 + crossfadeSamples gives the block run
                  // a call boundary where they end, while band 3's move of edge 4 starts at once.
                  s.edges[2] = 1200.0;
                  s.edges[4] = 12000.0;
              } } },
          3400,
          [] (StereoBlock&) {},
          { 10 + crossfadeSamples } },
        { "non-finite input samples",
          driven,
          { { 600,
              [] (Settings& s)
              {
                  s.edges[1] = 300.0;
                  s.mix = 0.5f;
              } } },
          1200,
          [] (StereoBlock& block)
          {
              // The non-finite samples lie both before and after the edge and mix change at 600.
              block.left[100] = nan;
              block.right[100] = inf;
              block.left[700] = -inf;
              block.right[701] = nan;
          } },
    };

    for (const auto& scenario : scenarios)
        runScenario (scenario);
}

// Compares the stored inputs and outputs of both direct sections, not the designs.
bool sameState (const Bandpass& a, const Bandpass& b)
{
    for (size_t s = 0; s < 2; ++s)
        if (a.directState[s].x != b.directState[s].x || a.directState[s].y != b.directState[s].y)
            return false;
    return true;
}

// Drives every band by up to 15 dB with curve 1, so shaping is active.
Settings drivenSettings()
{
    Settings settings;
    settings.drive = { 9.0f, 12.0f, 3.0f, 15.0f };
    settings.shape = 1;
    return settings;
}

TEST (ProcessorTest, BlocksGateLeavesBuffersAndStateAlone)
{
    const struct
    {
        const char* name;
        bool configure;
        int numChannels;
        int numSamples;
    } cases[] = {
        { "no channels", true, 0, 64 },
        { "three channels", true, 3, 64 },
        { "no samples", true, 2, 0 },
        { "unconfigured", false, 2, 64 },
    };
    // Each case is a call that process() must ignore: no channels, more than two, no samples, or
    // an engine never given settings. Buffers and the processed flag must stay untouched.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor engine (ControlMode::Smoothed);
        if (c.configure)
            engine.setSettings (drivenSettings());
        StereoBlock block (64, 5);
        const StereoBlock original = block;
        // The third entry lets the three-channel call be made with a three-element array.
        float* channels[3] = { block.pointers[0], block.pointers[1], block.pointers[0] };
        engine.process (channels, c.numChannels, c.numSamples);
        EXPECT_EQ (block.left, original.left);
        EXPECT_EQ (block.right, original.right);
        EXPECT_FALSE (engine.processedSinceConfigure);
    }
}

TEST (ProcessorTest, BlocksSettledMixZeroIsInputTimesOutputGainWhileFiltersRun)
{
    Settings settings = drivenSettings();
    settings.mix = 0.0f;
    settings.output = -7.5f;
    Processor engine = configuredEngine (settings);
    StereoBlock block (512, 11);
    block.left[3] = nan;
    const StereoBlock input = block;
    // At mix 0 the output is the input scaled by the output gain, with NaN read as 0, yet the
    // filters still run.
    engine.process (block.pointers, 2, block.size());

    const float gain = engine.outputGainRamp().current;
    EXPECT_EQ (gain, zarnak::test::gainOf (-7.5f));
    for (std::size_t i = 0; i < input.left.size(); ++i)
    {
        const float x = std::isfinite (input.left[i]) ? input.left[i] : 0.0f;
        ASSERT_EQ (block.left[i], x * gain) << i;
        ASSERT_EQ (block.right[i], input.right[i] * gain) << i;
    }
    // In every band, channel 1's first section holds the last right-channel input in x[0], which
    // shows the filters were fed during a dry-only block.
    for (int b = 0; b < brackwen::bandCount; ++b)
        EXPECT_EQ (engine.activeFilter (1, b).directState[0].x[0], static_cast<double> (input.right.back()))
            << "band " << b;
}

TEST (ProcessorTest, BlocksNonFiniteInputSampleBehavesAsZero)
{
    for (const float bad : { nan, inf, -inf })
    {
        Settings settings = drivenSettings();
        settings.mix = 0.6f;
        Processor withBad = configuredEngine (settings);
        // Copying the configured engine gives two identical starting states.
        Processor withZero = withBad;

        StereoBlock bent (300, 21), zeroed (300, 21);
        bent.left[150] = bad;
        bent.right[10] = bad;
        zeroed.left[150] = 0.0f;
        zeroed.right[10] = 0.0f;
        withBad.process (bent.pointers, 2, bent.size());
        withZero.process (zeroed.pointers, 2, zeroed.size());
        // A NaN or infinite input must give exactly the output a 0 would, both at that sample and
        // after it, so it leaves no trace in filter state.
        expectSameBlock (bent.left, zeroed.left);
        expectSameBlock (bent.right, zeroed.right);
    }
}

TEST (ProcessorTest, BlocksSteadyAndRampingLoopsAgreeWhenNothingRuns)
{
    Settings settings = drivenSettings();
    settings.mix = 0.45f;
    settings.soloBand = 1;
    Processor steady = configuredEngine (settings);
    Processor ramping = steady;

    StereoBlock a (1024, 3), b (1024, 3);
    // The false and true instantiations, run on the engines named steady and ramping, must agree
    // bit for bit when no ramp runs.
    ProcessorTestAccess::processFrames<false> (steady, a.pointers, 2, a.size());
    ProcessorTestAccess::processFrames<true> (ramping, b.pointers, 2, b.size());
    expectSameBlock (a.left, b.left);
    expectSameBlock (a.right, b.right);
}

TEST (ProcessorTest, BlocksRampEndingMidBlockLeavesTheRestAsTheSteadyLoop)
{
    Settings settings = drivenSettings();
    Processor oneBlock = configuredEngine (settings);
    StereoBlock warmUp (64, 8);
    oneBlock.process (warmUp.pointers, 2, warmUp.size());

    settings.drive[2] = -4.0f;
    settings.mix = 0.8f;
    oneBlock.setSettings (settings);
    // The copy takes the same ramps, so the two engines differ only in how the next 1000 samples
    // are split.
    Processor twoBlocks = oneBlock;

    StereoBlock whole (1000, 9), split (1000, 9);
    oneBlock.process (whole.pointers, 2, 1000);

    float* first[2] = { split.left.data(), split.right.data() };
    twoBlocks.process (first, 2, rampSamples);  // exactly the ramp
    // After exactly rampSamples the drive ramp has finished, so the second call runs with nothing
    // ramping.
    ASSERT_FALSE (twoBlocks.preRamp (2).isRamping());
    float* rest[2] = { split.left.data() + rampSamples, split.right.data() + rampSamples };
    twoBlocks.process (rest, 2, 1000 - rampSamples);  // the steady loop

    expectSameBlock (whole.left, split.left);
    expectSameBlock (whole.right, split.right);
}

TEST (ProcessorTest, BlocksCurveChangeDuringCurveChangeWeighsThreeCurves)
{
    Settings settings;
    Processor engine = configuredEngine (settings);
    StereoBlock block (rampSamples, 4);
    engine.process (block.pointers, 2, 10);

    settings.shape = 1;
    engine.setSettings (settings);
    // At 44100 Hz ramps last 441 samples, so after 220 samples curve 0 has fallen to about 0.50
    // and curve 1 has risen to about 0.50; shape 2 then restarts curve 1's ramp toward 0 from that
    // value.
    engine.process (block.pointers, 2, 220);
    settings.shape = 2;
    engine.setSettings (settings);
    engine.process (block.pointers, 2, 100);

    // After 100 more samples the weights are about 1 - 320/441 ≈ 0.27, 0.50 × 341/441 ≈ 0.39 and
    // 100/441 ≈ 0.23, so three curves weigh in and sum to about 0.89.
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_GT (engine.shapeWeightRamp (k).current, 0.0f) << "curve " << k;
        sum += engine.shapeWeightRamp (k).current;
    }
    EXPECT_NE (sum, 1.0f);  // weights are not normalised
    // Curve 3 was never targeted and stays at 0.
    EXPECT_EQ (engine.shapeWeightRamp (3).current, 0.0f);
}

Bandpass freshFilter (double sampleRate, double low, double high)
{
    Bandpass filter;
    filter.design = recovered::designBandpass (sampleRate, low, high, true);
    return filter;
}

// A filter is at rest when its state equals that of a default-constructed one.
bool isAtRest (const Bandpass& filter) { return sameState (filter, Bandpass {}); }

TEST (ProcessorTest, CrossfadeStartsFromTheOldFilterAndHandsOverWithoutReset)
{
    Settings settings;
    // Soloing band 2 makes the output depend on that band only.
    settings.soloBand = 2;
    Processor moved = configuredEngine (settings);
    StereoBlock warmUp (300, 13);
    moved.process (warmUp.pointers, 2, warmUp.size());
    // The copy keeps the old edges and shows what the output would be without the move.
    Processor unmoved = moved;

    settings.edges[3] = 3000.0;  // band 2's upper edge
    moved.setSettings (settings);

    const int length = crossfadeSamples;
    const StereoBlock input (length + 200, 14);
    StereoBlock movedBlock = input, unmovedBlock = input;
    moved.process (movedBlock.pointers, 2, length);
    unmoved.process (unmovedBlock.pointers, 2, length);

    // The first crossfade sample has weight 0, so its output is the old filter's, bit for bit.
    EXPECT_TRUE (sameBits (movedBlock.left[0], unmovedBlock.left[0]));
    EXPECT_TRUE (sameBits (movedBlock.right[0], unmovedBlock.right[0]));
    EXPECT_NE (movedBlock.left[200], unmovedBlock.left[200]);

    // The incoming filter ran from rest through the whole crossfade and is now the band's filter.
    EXPECT_FALSE (moved.transition (2).active);
    EXPECT_EQ (moved.transition (2).high, 3000.0);
    Bandpass reference[2] = { freshFilter (44100.0, settings.edges[2], 3000.0),
                              freshFilter (44100.0, settings.edges[2], 3000.0) };
    for (size_t i = 0; i < static_cast<size_t> (length); ++i)
    {
        reference[0].process (input.left[i]);
        reference[1].process (input.right[i]);
    }
    // The incoming filter ran from rest for every crossfade sample and became the active filter
    // with its state kept.
    EXPECT_TRUE (sameState (moved.activeFilter (0, 2), reference[0]));
    EXPECT_TRUE (sameState (moved.activeFilter (1, 2), reference[1]));

    // From here on the band is that filter alone, driven and shaped as usual.
    float* rest[2] = { movedBlock.left.data() + length, movedBlock.right.data() + length };
    moved.process (rest, 2, 200);
    for (size_t i = static_cast<size_t> (length); i < input.left.size(); ++i)
    {
        const double driven = static_cast<double> (reference[0].process (input.left[i]))
                              * static_cast<double> (moved.preRamp (2).current);
        // The band is shaped alone, as in modelSample without weights, and only the left channel
        // is checked.
        const double shaped = std::abs (driven) > 1.0 ? 1.0 : brackwen::lookupShape (0, std::abs (driven));
        const float expected =
            static_cast<float> ((driven < 0.0 ? -shaped : shaped) * static_cast<double> (moved.postRamp (2).current));
        ASSERT_TRUE (sameBits (movedBlock.left[i], expected)) << i;
    }
}

TEST (ProcessorTest, CrossfadeSecondEdgeMoveWaitsForTheRunningCrossfade)
{
    Settings settings;
    Processor engine = configuredEngine (settings);
    StereoBlock block (2000, 17);
    engine.process (block.pointers, 2, 64);

    settings.edges[2] = 1000.0;
    engine.setSettings (settings);
    // The first move starts band 1's crossfade; the second arrives 100 samples in and must wait.
    engine.process (block.pointers, 2, 100);
    settings.edges[2] = 1200.0;
    engine.setSettings (settings);
    engine.process (block.pointers, 2, 100);

    EXPECT_TRUE (engine.transition (1).active);
    EXPECT_EQ (engine.transition (1).high, 1000.0);
    // 200 samples have run, and the target is still 1000 Hz.
    EXPECT_EQ (engine.transition (1).remaining, crossfadeSamples - 200);

    // Runs exactly to the end of the first crossfade.
    engine.process (block.pointers, 2, crossfadeSamples - 200);
    EXPECT_FALSE (engine.transition (1).active);
    EXPECT_EQ (engine.transition (1).high, 1000.0);
    const Bandpass tookOver = engine.activeFilter (0, 1);

    const float x = block.left[0];
    // The next call starts the pending move to 1200 Hz and runs one of its samples.
    engine.process (block.pointers, 2, 1);
    EXPECT_TRUE (engine.transition (1).active);
    EXPECT_EQ (engine.transition (1).high, 1200.0);
    EXPECT_EQ (engine.transition (1).remaining, crossfadeSamples - 1);
    EXPECT_FALSE (isAtRest (tookOver));  // the new crossfade starts from the filter that just took over
    Bandpass expected = tookOver;
    expected.process (x);
    // The active filter went on from the state it had at hand-over, not from rest.
    EXPECT_TRUE (sameState (engine.activeFilter (0, 1), expected));
}

TEST (ProcessorTest, CrossfadeNullChannelsStillAdvanceRampsAndCrossfades)
{
    Settings settings = drivenSettings();
    Processor engine = configuredEngine (settings);
    float* none[2] = { nullptr, nullptr };
    // Null channel pointers still count as a processed block.
    engine.process (none, 2, 10);
    EXPECT_TRUE (engine.processedSinceConfigure);

    StereoBlock block (64, 23);
    engine.process (block.pointers, 2, block.size());
    const Processor before = engine;

    settings.drive[0] = 0.0f;
    settings.edges[1] = 400.0;
    engine.setSettings (settings);
    engine.process (none, 2, 100);

    // 100 samples were counted against the drive ramp and both crossfades even though no channel
    // was read.
    EXPECT_EQ (engine.preRamp (0).remaining, rampSamples - 100);
    EXPECT_EQ (engine.transition (0).remaining, crossfadeSamples - 100);
    EXPECT_EQ (engine.transition (1).remaining, crossfadeSamples - 100);
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < brackwen::bandCount; ++b)
        {
            // With no channel data, every active filter keeps its state.
            EXPECT_TRUE (sameState (engine.activeFilter (c, b), before.activeFilter (c, b)));
            if (b < 2)
            {
                // The incoming filters of bands 0 and 1 were designed but never fed, since no
                // samples reached them.
                EXPECT_TRUE (isAtRest (engine.incomingFilter (c, b)));
            }
        }
}

TEST (ProcessorTest, CrossfadeMonoBlocksLeaveChannelOneAloneButSwapItsFilters)
{
    Settings settings;
    Processor engine = configuredEngine (settings);
    StereoBlock block (2000, 29);
    engine.process (block.pointers, 2, 200);
    const Bandpass channelOneBefore = engine.activeFilter (1, 3);
    ASSERT_FALSE (isAtRest (channelOneBefore));

    settings.edges[3] = 5000.0;
    engine.setSettings (settings);
    // Mono blocks still advance the crossfade, here 1000 of its 1323 samples at 44100 Hz.
    engine.process (block.pointers, 1, 1000);
    EXPECT_TRUE (engine.transition (3).active);
    EXPECT_TRUE (sameState (engine.activeFilter (1, 3), channelOneBefore));

    // 323 more samples end it, since 1000 + 323 = 1323.
    engine.process (block.pointers, 1, 323);
    EXPECT_FALSE (engine.transition (3).active);
    // Channel 1 now holds the incoming filter, designed but never run.
    EXPECT_TRUE (isAtRest (engine.activeFilter (1, 3)));
    Bandpass channelOne = engine.activeFilter (1, 3);
    Bandpass fresh = freshFilter (44100.0, 5000.0, settings.edges[4]);
    for (float x : noise (32, 0.5f, 3))
        ASSERT_TRUE (sameBits (channelOne.process (x), fresh.process (x)));
    // Channel 0's new active filter ran through the whole crossfade.
    EXPECT_FALSE (isAtRest (engine.activeFilter (0, 3)));
}

TEST (ProcessorTest, BlocksNullSecondChannelIsLeftUntouched)
{
    Processor twoChannels = configuredEngine (drivenSettings());
    Processor mono = twoChannels;
    StereoBlock block (256, 31), monoBlock (256, 31);
    const std::vector<float> right = block.right;
    const Bandpass filterBefore = twoChannels.activeFilter (1, 2);

    // Channel 1 is named but null.
    float* channels[2] = { block.left.data(), nullptr };
    twoChannels.process (channels, 2, block.size());
    mono.process (monoBlock.pointers, 1, monoBlock.size());

    // Channel 0 must come out exactly as it does in a mono call.
    expectSameBlock (block.left, monoBlock.left);
    EXPECT_EQ (block.right, right);
    EXPECT_TRUE (sameState (twoChannels.activeFilter (1, 2), filterBefore));
}

TEST (ProcessorTest, BlocksTinyDirectSectionOutputsAreClearedAfterEachBlock)
{
    Processor engine = configuredEngine (Settings {});
    // Channel 0 is fed 1e-20, so its filter outputs fall far below 1e-15, while channel 1 gets
    // noise.
    StereoBlock block (std::vector<float> (64, 1e-20f), noise (64, 0.5f, 37));
    engine.process (block.pointers, 2, block.size());

    for (int b = 0; b < brackwen::bandCount; ++b)
    {
        const auto& quiet = engine.activeFilter (0, b);
        ASSERT_TRUE (std::holds_alternative<recovered::DirectSections> (quiet.design));
        for (const auto& section : quiet.directState)
            EXPECT_EQ (section.y, (std::array<double, 4> {})) << "band " << b;
        EXPECT_EQ (quiet.directState[0].x[0], static_cast<double> (1e-20f));  // inputs are kept
        EXPECT_NE (engine.activeFilter (1, b).directState[1].y[0], 0.0);
    }
}

TEST (ProcessorTest, BlocksAudioThreadCallsAllocateNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();

    Settings first = drivenSettings();
    Settings second = first;
    second.edges = { 40.0, 300.0, 1500.0, 6000.0, 18000.0 };
    second.drive[3] = -6.0f;
    second.shape = 3;
    second.soloBand = 1;
    second.mix = std::numeric_limits<float>::quiet_NaN();
    StereoBlock block (512, 41);

    // Every allocation is counted while count lives, across both modes.
    zarnak::test::ScopedAllocationCount count;
    for (const ControlMode mode : { ControlMode::Smoothed, ControlMode::Immediate })
    {
        Processor engine (mode);
        engine.setSettings (first);
        engine.process (block.pointers, 2, block.size());
        engine.setSettings (second);  // ramps, and crossfades in the next call
        engine.process (block.pointers, 2, block.size());
        engine.setSettings (second);
        // Resubmitting second applies it again because its NaN mix never compares equal, and a
        // mono block follows.
        engine.process (block.pointers, 1, block.size());
        engine.configured = false;
        engine.processedSinceConfigure = false;
        engine.sampleRate = 96000.0;
        // Forcing a first call at 96 kHz redesigns every band, and this must not allocate either.
        engine.setSettings (engine.currentSettings());
        engine.process (block.pointers, 2, block.size());
    }
    EXPECT_EQ (count.allocations(), 0u);
}

// Soloing silences bands in the output only: every band filter of both channels keeps running, so that
// leaving the solo finds their states continuous.
TEST (ProcessorTest, BlocksSoloBandAloneWhileEveryFilterRuns)
{
    Settings settings = drivenSettings();
    settings.soloBand = 2;
    Processor engine = configuredEngine (settings);
    const StereoBlock input (300, 47);
    StereoBlock block = input;
    engine.process (block.pointers, 2, block.size());

    const auto& edges = engine.currentSettings().edges;
    for (int c = 0; c < 2; ++c)
    {
        const auto& samples = c == 0 ? input.left : input.right;
        const auto& output = c == 0 ? block.left : block.right;
        for (size_t b = 0; b < brackwen::bandCount; ++b)
        {
            SCOPED_TRACE ("channel " + std::to_string (c) + " band " + std::to_string (b));
            Bandpass reference = freshFilter (44100.0, edges[b], edges[b + 1]);
            for (size_t i = 0; i < samples.size(); ++i)
            {
                const float y = reference.process (samples[i]);
                // Bands other than 2 are run only so their states can be compared below.
                if (b != 2)
                    continue;
                const double driven = static_cast<double> (y) * static_cast<double> (engine.preRamp (2).current);
                const double magnitude = std::abs (driven);
                const double shaped = magnitude > 1.0 ? 1.0 : brackwen::lookupShape (settings.shape, magnitude);
                const float expected = static_cast<float> ((driven < 0.0 ? -shaped : shaped)
                                                           * static_cast<double> (engine.postRamp (2).current));
                ASSERT_TRUE (sameBits (output[i], expected)) << "sample " << i;
            }
            // Every band's filter, soloed or not, matches a reference fed the whole input.
            EXPECT_TRUE (sameState (engine.activeFilter (c, static_cast<int> (b)), reference));
        }
    }
}

// The clean-up after a block covers every channel the block names, a null one included, and no other; the
// incoming filters of a running crossfade are cleaned like the active ones.
TEST (ProcessorTest, BlocksCleanUpCoversNamedChannelsEvenWithoutSamples)
{
    const struct
    {
        const char* name;
        int numChannels;
        bool cleaned;
    } cases[] = {
        { "null pointer for channel 1", 2, true },
        { "mono block", 1, false },
    };
    // Section outputs whose y[0] is just below 1e-15 in magnitude; the other values are large, so
    // only y[0] can decide whether the history is cleared.
    const std::array<double, 4> tiny { -9.9e-16, 0.5, -0.25, 0.125 };
    // Here y[0] is exactly 1e-15, and because the cut is strict this history is kept.
    const std::array<double, 4> atThreshold { 1e-15, 0.5, -0.25, 0.125 };
    const std::array<double, 4> cleared {};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings settings;
        Processor engine = configuredEngine (settings);
        StereoBlock block (64, 43);
        engine.process (block.pointers, 2, block.size());
        settings.edges[2] = 1000.0;  // bands 1 and 2 crossfade
        engine.setSettings (settings);
        engine.process (block.pointers, 2, block.size());
        ASSERT_TRUE (engine.transition (1).active);
        ASSERT_TRUE (engine.transition (2).active);

        // Channel 1's filters as no processed block leaves them: section 0 ends tiny, section 1 at 1e-15.
        std::vector<Bandpass*> planted;
        // Plants values in channel 1's active filters and, for bands mid-crossfade, in its
        // incoming ones too.
        for (int b = 0; b < brackwen::bandCount; ++b)
        {
            planted.push_back (&ProcessorTestAccess::activeFilter (engine, 1, b));
            if (engine.transition (b).active)
                planted.push_back (&ProcessorTestAccess::incomingFilter (engine, 1, b));
        }
        std::vector<Bandpass> before;
        for (Bandpass* filter : planted)
        {
            ASSERT_TRUE (std::holds_alternative<recovered::DirectSections> (filter->design));
            filter->directState[0].y = tiny;
            filter->directState[1].y = atThreshold;
            before.push_back (*filter);
        }

        float* channels[2] = { block.left.data(), nullptr };
        // In the first case channel 1 is named with a null pointer; in the second it is not named
        // at all.
        engine.process (channels, c.numChannels, block.size());
        ASSERT_TRUE (engine.transition (1).active);

        for (size_t k = 0; k < planted.size(); ++k)
        {
            SCOPED_TRACE ("filter " + std::to_string (k));
            // When the channel is named, section 0's whole output history is cleared; when it is
            // not named, the history is left as planted.
            EXPECT_EQ (planted[k]->directState[0].y, c.cleaned ? cleared : tiny);
            // At the threshold nothing is cleared in either case.
            EXPECT_EQ (planted[k]->directState[1].y, atThreshold);
            EXPECT_EQ (planted[k]->directState[0].x, before[k].directState[0].x);  // inputs are kept
            EXPECT_EQ (planted[k]->directState[1].x, before[k].directState[1].x);
        }
    }
}
}  // namespace
