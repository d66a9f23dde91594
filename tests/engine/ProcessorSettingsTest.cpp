/*
 * Tests how the processor takes a settings record. The first setSettings() call after
 * configuration designs every band filter and snaps every ramp. Later calls sanitise each field
 * and skip records equal to the last request. Once a block has been processed, gains and weights
 * move along linear ramps, while edge changes crossfade band filters inside process(); immediate
 * mode instead redesigns moved bands in place. The helpers compare filters by running copies on
 * noise, so the engine under test is never disturbed.
 */
#include "ProcessorTestSupport.h"

#include "Bandpass.h"
#include "ShapeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using brackwen::ControlMode;
using brackwen::Processor;
using brackwen::Settings;
using zarnak::test::configuredEngine;
using zarnak::test::gainOf;
using zarnak::test::StereoBlock;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Runs one stereo block of seeded noise; the seed keeps every run repeatable.
void processSamples (Processor& engine, int numSamples, std::uint32_t seed = 7)
{
    StereoBlock block (static_cast<std::size_t> (numSamples), seed);
    engine.process (block.pointers, 2, numSamples);
}

// True when `filter` behaves as a freshly installed design for these edges: same design, cleared state.
bool isFreshDesign (const recovered::Bandpass& filter, double sampleRate, double low, double high)
{
    // Runs a copy of the filter and a freshly designed one side by side on 64 noise values, so
    // both the coefficients and a cleared state must match, and the engine's own filter is not
    // touched.
    recovered::Bandpass fresh;
    fresh.design = recovered::designBandpass (sampleRate, low, high, true);
    recovered::Bandpass copy = filter;
    for (float x : zarnak::test::noise (64, 0.9f, 99))
        if (copy.process (x) != fresh.process (x))
            return false;
    return true;
}

// True when any of the four stored inputs or outputs of any direct section is nonzero, meaning the
// filter holds state from processing.
bool hasRunningState (const recovered::Bandpass& filter)
{
    for (const auto& section : filter.directState)
        for (int k = 0; k < 4; ++k)
            if (section.x[static_cast<size_t> (k)] != 0.0 || section.y[static_cast<size_t> (k)] != 0.0)
                return true;
    return false;
}

// Checks every ramp the engine owns: mix, output gain, the per-band pre, post and solo ramps, and
// the per-curve shape weights.
bool anyRampRunning (const Processor& engine)
{
    bool running = engine.mixRamp().isRamping() || engine.outputGainRamp().isRamping();
    for (int b = 0; b < brackwen::bandCount; ++b)
        running = running || engine.preRamp (b).isRamping() || engine.postRamp (b).isRamping()
                  || engine.soloRamp (b).isRamping();
    for (int k = 0; k < brackwen::curveCount; ++k)
        running = running || engine.shapeWeightRamp (k).isRamping();
    return running;
}

TEST (ProcessorSettingsTest, NewEngineIsUnconfiguredAndProcessesNothing)
{
    Processor engine (ControlMode::Smoothed);
    EXPECT_EQ (engine.sampleRate, 44100.0);
    EXPECT_FALSE (engine.configured);
    EXPECT_FALSE (engine.processedSinceConfigure);
    EXPECT_TRUE (engine.isSmoothed());
    EXPECT_FALSE (Processor (ControlMode::Immediate).isSmoothed());
    // An unconfigured engine reports the default record.
    EXPECT_EQ (engine.currentSettings(), Settings {});
    EXPECT_FALSE (engine.transition (0).active);
    // An idle transition reports length 1, not 0.
    EXPECT_EQ (engine.transition (0).length, 1);
}

TEST (ProcessorSettingsTest, FirstCallDesignsEveryBandAndSnapsEveryRamp)
{
    Settings settings;
    settings.drive = { 6.0f, -3.0f, 0.0f, 12.0f };
    Processor engine = configuredEngine (settings);
    // The expectation is adjusted, not the request: the engine clamps the top edge to 0.49 × 44100
    // = 21609 Hz.
    settings.edges[4] = 21609.0;  // the default top edge lies above 0.49 fs at 44100 Hz

    EXPECT_TRUE (engine.configured);
    EXPECT_FALSE (engine.processedSinceConfigure);
    EXPECT_FALSE (anyRampRunning (engine));
    for (int b = 0; b < brackwen::bandCount; ++b)
    {
        const double low = settings.edges[static_cast<size_t> (b)];
        const double high = settings.edges[static_cast<size_t> (b) + 1];
        // Both channels of each band hold the design for that band's lower and upper edges.
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (isFreshDesign (engine.activeFilter (c, b), 44100.0, low, high)) << "band " << b;
        EXPECT_FALSE (engine.transition (b).active);
        EXPECT_EQ (engine.transition (b).low, low);
        EXPECT_EQ (engine.transition (b).high, high);
        // With the input gain at 0 dB, the pre gain is just the drive in linear terms.
        EXPECT_EQ (engine.preRamp (b).current, gainOf (settings.drive[static_cast<size_t> (b)]));
    }
}

// Each row changes one field of a default record and checks what the engine puts in force.
struct SanitiseCase
{
    std::string name;
    std::function<void (Settings&)> change;
    // change edits the request, and check inspects the settings the engine put in force.
    std::function<void (const Settings&)> check;
};

TEST (ProcessorSettingsTest, SanitisesEveryField)
{
    // Kept so the NaN-edge case can compare against the default edge.
    const Settings defaults;
    const std::vector<SanitiseCase> cases {
        { "NaN mix is 1", [] (Settings& s) { s.mix = nan; }, [] (const Settings& s) { EXPECT_EQ (s.mix, 1.0f); } },
        { "infinite mix is 1", [] (Settings& s) { s.mix = -inf; },
          [] (const Settings& s) { EXPECT_EQ (s.mix, 1.0f); } },
        { "mix above 1", [] (Settings& s) { s.mix = 1.5f; }, [] (const Settings& s) { EXPECT_EQ (s.mix, 1.0f); } },
        { "mix below 0", [] (Settings& s) { s.mix = -0.5f; }, [] (const Settings& s) { EXPECT_EQ (s.mix, 0.0f); } },
        { "+inf input is 0 dB", [] (Settings& s) { s.input = inf; },
          [] (const Settings& s) { EXPECT_EQ (s.input, 0.0f); } },
        { "-inf output is 0 dB", [] (Settings& s) { s.output = -inf; },
          [] (const Settings& s) { EXPECT_EQ (s.output, 0.0f); } },
        { "NaN level is 0 dB", [] (Settings& s) { s.level[3] = nan; },
          [] (const Settings& s) { EXPECT_EQ (s.level[3], 0.0f); } },
        { "drive 30 is 24 dB", [] (Settings& s) { s.drive[1] = 30.0f; },
          [] (const Settings& s) { EXPECT_EQ (s.drive[1], 24.0f); } },
        { "level -30 is -24 dB", [] (Settings& s) { s.level[0] = -30.0f; },
          [] (const Settings& s) { EXPECT_EQ (s.level[0], -24.0f); } },
        { "shape 5 is curve 0", [] (Settings& s) { s.shape = 5; }, [] (const Settings& s) { EXPECT_EQ (s.shape, 0); } },
        { "shape -1 is curve 0", [] (Settings& s) { s.shape = -1; },
          [] (const Settings& s) { EXPECT_EQ (s.shape, 0); } },
        { "shape 4 stays", [] (Settings& s) { s.shape = 4; }, [] (const Settings& s) { EXPECT_EQ (s.shape, 4); } },
        { "solo 4 is all bands", [] (Settings& s) { s.soloBand = 4; },
          [] (const Settings& s) { EXPECT_EQ (s.soloBand, -1); } },
        { "solo -2 is all bands", [] (Settings& s) { s.soloBand = -2; },
          [] (const Settings& s) { EXPECT_EQ (s.soloBand, -1); } },
        { "solo 3 stays", [] (Settings& s) { s.soloBand = 3; }, [] (const Settings& s) { EXPECT_EQ (s.soloBand, 3); } },
        { "edge 10 Hz is 24.99999 Hz", [] (Settings& s) { s.edges[0] = 10.0; },
          [] (const Settings& s) { EXPECT_EQ (s.edges[0], 24.99999); } },
        { "edge 30000 Hz is 0.49 fs", [] (Settings& s) { s.edges[4] = 30000.0; },
          [] (const Settings& s)
          {
              // The top edge limit is 0.49 of the sample rate, which is 21609 Hz at 44100 Hz.
              EXPECT_EQ (s.edges[4], 0.49 * 44100.0);
              EXPECT_EQ (s.edges[4], 21609.0);
          } },
        { "NaN edge keeps the edge in force", [] (Settings& s) { s.edges[2] = std::nan (""); },
          [defaults] (const Settings& s) { EXPECT_EQ (s.edges[2], defaults.edges[2]); } },
        { "edges out of order stay as given", [] (Settings& s) { s.edges[2] = 100.0; },
          [] (const Settings& s)
          {
              // An edge below its neighbour is neither reordered nor pushed, and the neighbour
              // keeps its default value.
              EXPECT_EQ (s.edges[2], 100.0);
              EXPECT_EQ (s.edges[1], 136.240784);
          } },
    };

    for (const auto& c : cases)
    {
        // Names the failing row in every assertion message.
        SCOPED_TRACE (c.name);
        Settings request;
        c.change (request);
        // Each row starts from a fresh engine, so no earlier row can leave edges in force.
        Processor engine = configuredEngine (request);
        c.check (engine.currentSettings());
    }
}

TEST (ProcessorSettingsTest, InfiniteEdgeAfterAChangeKeepsThePreviousEdgeInForce)
{
    Settings settings;
    settings.edges[1] = 300.0;
    Processor engine = configuredEngine (settings);
    settings.edges[1] = std::numeric_limits<double>::infinity();
    // An infinite edge is rejected like NaN, and the edge set by the previous call stays in force.
    engine.setSettings (settings);
    EXPECT_EQ (engine.currentSettings().edges[1], 300.0);
}

TEST (ProcessorSettingsTest, GainStagingSplitsBandAndDryPaths)
{
    // With 0 dB everywhere the band path carries only the curve's compensation.
    const float compensation[5] = { 0.794328213f, 0.495450199f, 0.426579505f, 0.451855928f, 0.309029549f };
    // Each curve's compensation gain lands only on the post ramp; pre gain and output gain stay at
    // unity.
    for (int shape = 0; shape < brackwen::curveCount; ++shape)
    {
        Settings settings;
        settings.shape = shape;
        Processor engine = configuredEngine (settings);
        EXPECT_EQ (engine.postRamp (0).current, compensation[shape]) << "curve " << shape;
        EXPECT_EQ (engine.preRamp (0).current, 1.0f);
        EXPECT_EQ (engine.outputGainRamp().current, 1.0f);
    }

    Settings settings;
    settings.input = 6.0f;
    settings.output = -3.0f;
    settings.drive = { 1.0f, 2.0f, 3.0f, 4.0f };
    settings.level = { -1.0f, -2.0f, -3.0f, -4.0f };
    settings.shape = 2;
    Processor engine = configuredEngine (settings);
    // The post gain of band b is output × inverse curve compensation × level[b], while the pre
    // gain is input × drive[b].
    const float postBase = gainOf (-3.0f) * gainOf (-brackwen::shapeCompensationDb[2]);
    for (size_t b = 0; b < brackwen::bandCount; ++b)
    {
        EXPECT_EQ (engine.preRamp (static_cast<int> (b)).current, gainOf (6.0f) * gainOf (settings.drive[b]));
        EXPECT_EQ (engine.postRamp (static_cast<int> (b)).current, postBase * gainOf (settings.level[b]));
    }
    EXPECT_EQ (engine.outputGainRamp().current, gainOf (-3.0f));  // no compensation on the dry path
    EXPECT_EQ (engine.mixRamp().current, 1.0f);
    // Only the chosen curve has weight 1; the others have weight 0.
    for (int k = 0; k < brackwen::curveCount; ++k)
        EXPECT_EQ (engine.shapeWeightRamp (k).current, k == 2 ? 1.0f : 0.0f);
}

TEST (ProcessorSettingsTest, SoloWeights)
{
    const struct
    {
        int soloBand;
        float weights[4];
    } cases[] = {
        { -1, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { 2, { 0.0f, 0.0f, 1.0f, 0.0f } },
        { 0, { 1.0f, 0.0f, 0.0f, 0.0f } },
    };
    // Solo -1 weighs every band by 1; any band index gives that band 1 and the rest 0.
    for (const auto& c : cases)
    {
        Settings settings;
        settings.soloBand = c.soloBand;
        Processor engine = configuredEngine (settings);
        for (int b = 0; b < brackwen::bandCount; ++b)
            EXPECT_EQ (engine.soloRamp (b).current, c.weights[b]) << "solo " << c.soloBand << " band " << b;
    }
}

TEST (ProcessorSettingsTest, ChangesSnapBeforeTheFirstBlockAndRampAfterIt)
{
    const struct
    {
        double sampleRate;
        int rampLength;
        int crossfadeLength;
    } cases[] = {
        { 44100.0, 441, 1323 }, { 48000.0, 480, 1440 },    { 22050.0, 220, 661 },
        { 8000.0, 80, 240 },    { 384000.0, 3840, 11520 },
    };

    // Ramps last a hundredth and crossfades three hundredths of a second, truncated to whole
    // samples: at 22050 Hz, 220.5 becomes 220 and 661.5 becomes 661.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        Settings settings;
        Processor engine = configuredEngine (settings, c.sampleRate);

        // Configured but not processed: still applied at once.
        settings.drive[0] = 6.0f;
        settings.edges[2] = 800.0;
        // Before the first processed block, a second call still snaps ramps and redesigns bands at
        // once.
        engine.setSettings (settings);
        EXPECT_FALSE (anyRampRunning (engine));
        EXPECT_EQ (engine.preRamp (0).current, gainOf (6.0f));
        // Edge 2 is band 1's upper edge, so band 1 is redesigned with 800 Hz as its top.
        EXPECT_TRUE (isFreshDesign (engine.activeFilter (0, 1), c.sampleRate, settings.edges[1], 800.0));

        // One sample marks the engine as processed, and from then on changes ramp.
        processSamples (engine, 1);
        EXPECT_TRUE (engine.processedSinceConfigure);
        EXPECT_FALSE (engine.transition (1).active);

        settings.drive[0] = 12.0f;
        settings.mix = 0.5f;
        settings.edges[2] = 900.0;
        // Three changes at once: drive[0] and mix ramp, and moving edge 2 affects both band 1 and
        // band 2.
        engine.setSettings (settings);
        EXPECT_EQ (engine.preRamp (0).remaining, c.rampLength);
        EXPECT_EQ (engine.preRamp (0).length, c.rampLength);
        EXPECT_EQ (engine.mixRamp().remaining, c.rampLength);
        EXPECT_EQ (engine.preRamp (0).current, gainOf (6.0f));  // the ramp has not moved yet
        EXPECT_FALSE (engine.preRamp (1).isRamping());          // unchanged values do not ramp
        EXPECT_FALSE (engine.transition (1).active);            // crossfades start in process()

        processSamples (engine, 1);
        for (int b : { 1, 2 })
        {
            EXPECT_TRUE (engine.transition (b).active);
            EXPECT_EQ (engine.transition (b).length, c.crossfadeLength);
            // process() starts the crossfade and runs its first sample in the same call.
            EXPECT_EQ (engine.transition (b).remaining, c.crossfadeLength - 1);
        }
        EXPECT_FALSE (engine.transition (0).active);
        // The drive ramp advanced by one sample as well.
        EXPECT_EQ (engine.preRamp (0).remaining, c.rampLength - 1);
    }
}

TEST (ProcessorSettingsTest, IdenticalSecondCallChangesNothing)
{
    Settings settings;
    Processor engine = configuredEngine (settings);
    processSamples (engine, 16);

    settings.drive[2] = 9.0f;
    settings.edges[3] = 5000.0;
    engine.setSettings (settings);
    processSamples (engine, 100);
    const brackwen::LinearRamp before = engine.preRamp (2);
    const auto transitionBefore = engine.transition (3);
    ASSERT_TRUE (before.isRamping());
    ASSERT_TRUE (transitionBefore.active);

    // A copy equal to the last request is ignored, so running ramps and crossfades are not
    // restarted.
    engine.setSettings (Settings (settings));
    EXPECT_EQ (engine.preRamp (2).remaining, before.remaining);
    EXPECT_EQ (engine.preRamp (2).start, before.start);
    EXPECT_EQ (engine.preRamp (2).current, before.current);
    EXPECT_EQ (engine.transition (3).remaining, transitionBefore.remaining);
}

TEST (ProcessorSettingsTest, RecordHoldingNaNIsAppliedAtEveryCall)
{
    // A changed sample rate shows whether a call was applied: it moves the 0.49 fs limit of the top edge.
    for (const bool withNaN : { false, true })
    {
        SCOPED_TRACE (withNaN ? "NaN mix" : "finite record");
        Settings settings;
        settings.edges[4] = 30000.0;
        settings.mix = withNaN ? nan : 0.5f;
        Processor engine = configuredEngine (settings);
        EXPECT_EQ (engine.currentSettings().mix, withNaN ? 1.0f : 0.5f);

        // Writing the rate directly shows whether setSettings re-sanitised the record, because an
        // applied call clamps the top edge to 0.49 × 48000 = 23520 Hz.
        engine.sampleRate = 48000.0;
        engine.setSettings (settings);
        // NaN never equals itself, so a record holding NaN never matches the last request and is
        // applied again; the finite record is skipped and keeps 21609 Hz.
        EXPECT_EQ (engine.currentSettings().edges[4], withNaN ? 0.49 * 48000.0 : 0.49 * 44100.0);
        EXPECT_EQ (engine.currentSettings().mix, withNaN ? 1.0f : 0.5f);
    }
}

TEST (ProcessorSettingsTest, NegativeZeroMatchesZero)
{
    Settings settings;
    settings.edges[4] = 30000.0;
    Processor engine = configuredEngine (settings);
    engine.sampleRate = 48000.0;  // an applied call would move the clamped top edge
    settings.drive[0] = -0.0f;
    engine.setSettings (settings);
    EXPECT_EQ (engine.currentSettings().edges[4], 0.49 * 44100.0);
    // -0.0 compares equal to 0.0, so the call is skipped and the stored request keeps its earlier
    // +0.0.
    EXPECT_FALSE (std::signbit (engine.lastRequestedSettings().drive[0]));
}

TEST (ProcessorSettingsTest, ReconfigurationRedesignsEveryBandAndEndsCrossfades)
{
    Settings settings;
    Processor engine = configuredEngine (settings);
    processSamples (engine, 64);
    settings.edges[1] = 200.0;
    engine.setSettings (settings);
    processSamples (engine, 64);
    ASSERT_TRUE (engine.transition (0).active);
    ASSERT_TRUE (hasRunningState (engine.activeFilter (0, 3)));

    // Clearing both flags and resubmitting the settings in force makes the next call behave as a
    // first call, here at 48 kHz.
    engine.sampleRate = 48000.0;
    engine.configured = false;
    engine.processedSinceConfigure = false;
    engine.setSettings (engine.currentSettings());

    settings.edges[4] = 21609.0;  // clamped at 44100 Hz, and within the new limit
    // 21609 Hz lies under the new 23520 Hz limit, so the new rate leaves the record unchanged.
    EXPECT_EQ (engine.currentSettings(), settings);
    for (int b = 0; b < brackwen::bandCount; ++b)
    {
        const double low = settings.edges[static_cast<size_t> (b)];
        const double high = settings.edges[static_cast<size_t> (b) + 1];
        EXPECT_FALSE (engine.transition (b).active) << "band " << b;
        EXPECT_EQ (engine.transition (b).low, low);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_FALSE (hasRunningState (engine.activeFilter (c, b)));
            // Every band is redesigned at 48 kHz with cleared state and no crossfade, including
            // the bands whose edges did not move.
            EXPECT_TRUE (isFreshDesign (engine.activeFilter (c, b), 48000.0, low, high));
        }
    }
    EXPECT_FALSE (anyRampRunning (engine));
}

TEST (ProcessorSettingsTest, ImmediateModeRedesignsOnlyMovedBandsInPlace)
{
    Settings settings;
    settings.input = 6.0f;
    Processor engine = configuredEngine (settings, 44100.0, ControlMode::Immediate);
    processSamples (engine, 256);

    settings.edges[1] = 180.0;  // bands 0 and 1
    settings.input = -6.0f;
    // In immediate mode the call applies gains at once, with no ramp.
    engine.setSettings (settings);

    EXPECT_FALSE (anyRampRunning (engine));
    EXPECT_EQ (engine.preRamp (0).current, gainOf (-6.0f));
    for (int c = 0; c < 2; ++c)
    {
        // The moved bands get a fresh design in place with cleared state, while bands 2 and 3 keep
        // their running state.
        EXPECT_TRUE (isFreshDesign (engine.activeFilter (c, 0), 44100.0, 25.0, 180.0));
        EXPECT_TRUE (isFreshDesign (engine.activeFilter (c, 1), 44100.0, 180.0, settings.edges[2]));
        EXPECT_TRUE (hasRunningState (engine.activeFilter (c, 2)));
        EXPECT_TRUE (hasRunningState (engine.activeFilter (c, 3)));
    }

    // A later block starts no crossfade either, because the moved bands were already redesigned.
    processSamples (engine, 16);
    for (int b = 0; b < brackwen::bandCount; ++b)
        EXPECT_FALSE (engine.transition (b).active);
}
}  // namespace
