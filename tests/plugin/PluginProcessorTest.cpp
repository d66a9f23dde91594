/*
 * Drives the plug-in processor through its public callbacks: defaults on construction, bus
 * layouts, programs and how they are announced to the host, state chunks, and the order of
 * prepare, normal and bypassed blocks, and reset. Small helpers build seeded noise buffers, run
 * one block normal or bypassed, read the store's whole parameter state, and set a parameter by its
 * own units through the host path. Most callback tests compare a block with freshOutput, which
 * runs the same input through a newly built processor holding the same state. A block that starts
 * from cleared filters with its settings applied at once must match it sample for sample. The
 * meter sequence and capture generation are read before and after a call to show whether that call
 * published meters or reset the capture.
 */
#include "PluginProcessor.h"
#include "FactoryPresets.h"
#include "GeneratedSignals.h"
#include "ParameterFixture.h"
#include "ParameterStateStoreTestAccess.h"
#include "SameSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using zarnak::test::ParameterEvents;

// Each channel gets its own seed, seed * channels + c, at amplitude 0.5. Stereo seed 1 seeds
// channels 0 and 1 with 2 and 3, and seed 2 with 4 and 5, so neighbouring seeds never share a
// channel's noise, while equal arguments always give the same block.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
    {
        const auto channel =
            zarnak::test::noise (static_cast<size_t> (samples), 0.5f, static_cast<std::uint32_t> (seed * channels + c));
        buffer.copyFrom (c, 0, channel.data(), samples);
    }

    return buffer;
}

void process (BrackwenAudioProcessor& p, juce::AudioBuffer<float>& buffer, bool bypassed = false)
{
    // An empty MIDI buffer on every call: the processor neither accepts nor produces MIDI, as
    // NewInstance checks.
    juce::MidiBuffer midi;

    if (bypassed)
        p.processBlockBypassed (buffer, midi);
    else
        p.processBlock (buffer, midi);
}

// The output a freshly prepared processor gives for this block with the given parameter state: what a block
// must produce when it starts from cleared filters with its settings applied at once.
juce::AudioBuffer<float> freshOutput (const juce::AudioBuffer<float>& input, double rate,
                                      const brackwen::ParameterState& state)
{
    BrackwenAudioProcessor fresh;
    // The state goes into the store before prepareToPlay, so preparation takes these settings as
    // its starting point and the block runs with them directly instead of ramping from the
    // defaults.
    fresh.parameters.store->update ([&] (brackwen::ParameterState& s) { s = state; });
    fresh.prepareToPlay (rate, input.getNumSamples());
    // A copy, so the caller's input is left as it was for the processor under test.
    auto output = input;
    process (fresh, output);
    return output;
}

brackwen::ParameterState stateOf (const BrackwenAudioProcessor& p)
{
    // Values and factory program are read together as one snapshot, so the tests compare a state
    // that was never half written.
    brackwen::ParameterState state;
    p.parameters.store->readWithRetry (state);
    return state;
}

void setPhysical (BrackwenAudioProcessor& p, const char* id, float value)
{
    // The value is given in the parameter's own units and converted into the 0 to 1 range before
    // being set the way host automation sets it, so listeners and the store see it as an edit.
    auto& parameter = p.parameters.get (id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// These counters grow by one on each capture reset and each meter publication. Comparing them
// before and after a call shows whether that call reset or published anything.
std::uint64_t captureGeneration (const BrackwenAudioProcessor& p) { return p.spectrumTransport.generation.load(); }
std::uint32_t meterSequence (const BrackwenAudioProcessor& p) { return p.meterSnapshot.sequence.load(); }

//==============================================================================
TEST (PluginProcessorTest, NewInstance)
{
    BrackwenAudioProcessor p;

    EXPECT_EQ (p.getName(), "Zarnak");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (p.hasEditor());  // the editor itself is tested with the GUI state, in the editor tests
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getNumPrograms(), 41);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // A new instance already counts generation 1. Each program applied or state restored adds one,
    // and the later tests count up from here.
    EXPECT_EQ (p.stateGeneration.load(), 1u);
    // 18 parameters, the count that the gesture test and the restore tests index over.
    EXPECT_EQ (p.getParameters().size(), 18);

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    // Program 0 is in the store, edges as single-precision values.
    brackwen::Settings read;
    ASSERT_TRUE (p.parameters.trySnapshot (read));
    // The store keeps edges at single precision, so the preset's double edges are rounded through
    // float before comparing. An edge that a float cannot hold exactly would otherwise differ in
    // its low bits.
    auto expected = brackwen::factoryPresets[0].settings;
    for (auto& edge : expected.edges)
        edge = static_cast<double> (static_cast<float> (edge));
    EXPECT_EQ (read, expected);

    // Nothing configured or published yet.
    EXPECT_FALSE (p.processor.configured);
    // Before prepareToPlay the engine's rate (44100) and the meters' and capture's rate (48000)
    // differ. The prepare test checks both defaults again for rates it refuses.
    EXPECT_EQ (p.processor.sampleRate, 44100.0);
    EXPECT_EQ (p.levelMeters.sampleRate, 48000.0);
    EXPECT_EQ (p.spectrumTransport.sampleRate.load(), 48000.0f);
    EXPECT_EQ (meterSequence (p), 0u);
    EXPECT_EQ (p.meterSnapshot.channels.load(), 2);
    EXPECT_EQ (p.pendingSettings, brackwen::Settings {});
    EXPECT_FALSE (p.bypassReset);
}

TEST (PluginProcessorTest, OnlyMonoAndStereoWithEqualWidthsAreSupported)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Only mono to mono and stereo to stereo are supported. A change of width, a disabled side,
    // and wider matching sets such as 5.1 or quadraphonic are all refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::quadraphonic(), false },
    };

    BrackwenAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // A layout without any bus counts as disabled on both sides.
    EXPECT_FALSE (p.checkBusesLayoutSupported ({}));
}

//==============================================================================
TEST (PluginProcessorTest, ProgramsNamesAndIndicesOutsideTheTable)
{
    BrackwenAudioProcessor p;
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (1), "DrumSmasher");
    EXPECT_EQ (p.getProgramName (40), "Fuzz Drums");

    // Moves away from program 0's values, so any program applied by mistake would show in the
    // values compared below.
    setPhysical (p, "mix", 0.25f);
    const auto before = stateOf (p);

    // Indices just past each end of the 41-entry table, plus the extreme ints. The host call, the
    // editor call and applyPreset must each change nothing, and the program name reads as empty.
    for (const int index : { 41, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (p.getProgramName (index), "");
        p.setCurrentProgram (index);
        p.applyPresetFromEditor (index);
        p.applyPreset (index, false);
        EXPECT_EQ (stateOf (p).values, before.values);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.stateGeneration.load(), 1u);
    }
}

TEST (PluginProcessorTest, ProgramsApplyingRecordsTheProgramAndCountsEachTime)
{
    BrackwenAudioProcessor p;
    ParameterEvents events;
    // Records every value and gesture event of all 18 parameters during the program changes below.
    for (auto* parameter : p.parameters.params)
        parameter->addListener (&events);

    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.parameters.get ("solo").getPhysicalValue(), 0.0f);
    EXPECT_EQ (p.parameters.get ("mix").getPhysicalValue(), 1.0f);
    // Generation 1 becomes 2: one application.
    EXPECT_EQ (p.stateGeneration.load(), 2u);

    p.setCurrentProgram (3);
    // Applying the program that is already current is not skipped; it counts again.
    EXPECT_EQ (p.stateGeneration.load(), 3u);

    int values = 0, gestures = 0;
    for (const auto& e : events.events)
        (e.kind == ParameterEvents::Kind::value ? values : gestures) += 1;
    EXPECT_EQ (values, 36);   // every parameter, both times
    EXPECT_EQ (gestures, 0);  // the host's program change opens none

    // An edit does not make the program "modified".
    setPhysical (p, "pre2", 5.0f);
    EXPECT_EQ (p.getCurrentProgram(), 3);

    events.events.clear();
    // Unlike the host's program change, a choice in the editor wraps each parameter's change in
    // its own gesture, exactly one begin and one end for every index from 0 to 17.
    p.applyPresetFromEditor (7);
    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_EQ (p.stateGeneration.load(), 4u);

    std::array<int, 18> begins {}, ends {};
    for (const auto& e : events.events)
    {
        if (e.kind == ParameterEvents::Kind::gestureBegin)
            ++begins[(size_t) e.index];
        if (e.kind == ParameterEvents::Kind::gestureEnd)
            ++ends[(size_t) e.index];
    }
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ (begins[i], 1) << i;
        EXPECT_EQ (ends[i], 1) << i;
    }

    for (auto* parameter : p.parameters.params)
        parameter->removeListener (&events);
}

// The framework tells the host of a program change the processor announces, as an edit of the host's program
// parameter. Only the editor's program is announced, after it has been applied: the host's own programs and
// restored states reach the plug-in inside the host's calls, where a call back could deadlock it.
TEST (PluginProcessorTest, OnlyAProgramChosenInTheEditorIsAnnouncedToTheHost)
{
    struct Announcements final : juce::AudioProcessorListener
    {
        // Parameter changes are ignored here. Only reports that say the program changed are
        // recorded, with the program current at that moment.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
        {
            if (details.programChanged)
                programs.push_back (processor->getCurrentProgram());
        }
        std::vector<int> programs;
    } announced;

    BrackwenAudioProcessor p;
    juce::MemoryBlock chunk;
    // Saved from the untouched processor before the listener is attached, so the restore below is
    // a real state load and is not itself recorded.
    p.getStateInformation (chunk);
    p.addListener (&announced);

    // A host program change, an applied preset, a restored state and out-of-range editor indices
    // must all stay silent.
    p.setCurrentProgram (3);
    p.applyPreset (4, true);
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    for (const int index : { 41, -1 })
        p.applyPresetFromEditor (index);
    EXPECT_TRUE (announced.programs.empty());

    p.applyPresetFromEditor (7);
    p.applyPresetFromEditor (7);  // applied again, and announced again: the framework tells the host only of news
    EXPECT_EQ (announced.programs, (std::vector<int> { 7, 7 }));

    p.removeListener (&announced);
}

//==============================================================================
TEST (PluginProcessorTest, StateFreshChunk)
{
    BrackwenAudioProcessor p;
    juce::MemoryBlock chunk;
    chunk.setSize (5000, true);  // replaced, not appended to
    p.getStateInformation (chunk);

    // 833 bytes in all: an 8-byte header, the 824 bytes of text, and one zero byte at index 832.
    ASSERT_EQ (chunk.getSize(), 833u);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, 0x38, 0x03, 0x00, 0x00 };
    EXPECT_EQ (std::memcmp (bytes, header, 8), 0);
    EXPECT_EQ (bytes[832], 0);
}

TEST (PluginProcessorTest, StateSizeLimitsAndRejectedChunks)
{
    BrackwenAudioProcessor source;
    // The source differs from each target's program 9 in its program and in one value, so an
    // accepted restore is visible in both.
    source.setCurrentProgram (5);
    setPhysical (source, "pre1", 7.5f);
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    // The same valid content, padded with zeros after the text (the XML wrapping ignores what follows).
    auto padded = [&] (size_t size)
    {
        juce::MemoryBlock block (size, true);
        block.copyFrom (chunk.getData(), 0, chunk.getSize());
        return block;
    };

    auto target = []
    {
        // Each target is on program 9 at generation 2. An accepted restore would move it to
        // program 5 and generation 3.
        auto p = std::make_unique<BrackwenAudioProcessor>();
        p->setCurrentProgram (9);
        return p;
    };

    auto unchanged = [] (BrackwenAudioProcessor& p, const brackwen::ParameterState& before)
    {
        EXPECT_EQ (stateOf (p).values, before.values);
        EXPECT_EQ (p.getCurrentProgram(), 9);
        EXPECT_EQ (p.stateGeneration.load(), 2u);
    };

    {
        auto p = target();
        const auto before = stateOf (*p);
        // One byte more than the 1048576 accepted below, so the size limit is refused right at its
        // edge.
        const auto tooLarge = padded (1048577);
        p->setStateInformation (tooLarge.getData(), (int) tooLarge.getSize());
        unchanged (*p, before);

        // A null pointer, a size of zero and a negative size are each refused without touching the
        // state.
        p->setStateInformation (nullptr, (int) chunk.getSize());
        p->setStateInformation (chunk.getData(), 0);
        p->setStateInformation (chunk.getData(), -1);
        unchanged (*p, before);

        // A chunk whose text is cut short no longer parses; one with another root type is refused by restore.
        auto cut = chunk;
        cut.setSize (chunk.getSize() - 40);
        p->setStateInformation (cut.getData(), (int) cut.getSize());
        unchanged (*p, before);

        auto renamed = chunk;
        auto* text = static_cast<char*> (renamed.getData());
        // Searches the text after the 8-byte header. Replacing the character after '<' gives the
        // root another type name while the text still parses.
        const auto root = juce::String (juce::CharPointer_UTF8 (text + 8)).indexOf ("<BrackwenState");
        ASSERT_GT (root, 0);
        text[8 + root + 1] = 'X';
        p->setStateInformation (renamed.getData(), (int) renamed.getSize());
        unchanged (*p, before);
    }

    // Both the exact chunk and one padded with zeros up to 1048576 bytes are accepted and give the
    // source's values and program 5.
    for (const size_t size : { chunk.getSize(), size_t { 1048576 } })
    {
        SCOPED_TRACE (size);
        auto p = target();
        const auto block = padded (size);
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (stateOf (*p).values, stateOf (source).values);
        EXPECT_EQ (p->getCurrentProgram(), 5);
        EXPECT_EQ (p->stateGeneration.load(), 3u);
    }
}

//==============================================================================
TEST (PluginProcessorTest, CallbacksFirstBlockWithoutPrepareRunsAt44100WithTheStateAppliedAtOnce)
{
    BrackwenAudioProcessor p;
    // Set before any prepare, so these are in the store when the first block configures the engine
    // by itself.
    setPhysical (p, "pre0", 12.0f);
    setPhysical (p, "mix", 0.75f);

    auto block = noise (2, 256, 1);
    // Computed before processing, with the same state, at 44100: the rate an unprepared processor
    // runs at.
    const auto expected = freshOutput (block, 44100.0, stateOf (p));
    process (p, block);

    EXPECT_TRUE (p.processor.configured);
    EXPECT_TRUE (p.processor.processedSinceConfigure);
    EXPECT_EQ (p.processor.sampleRate, 44100.0);
    // Settings present when the engine is configured are applied at once, so mix is not ramping.
    EXPECT_FALSE (p.processor.mixRamp().isRamping());
    EXPECT_TRUE (zarnak::test::sameSamples (block, expected));
    // One block, one meter publication.
    EXPECT_EQ (meterSequence (p), 1u);
}

TEST (PluginProcessorTest, CallbacksPrepareClampsTheEngineRateAndKeepsTheHostRateForMetersAndCapture)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double host, engine, meters;
    };
    // The engine clamps finite positive rates into 8000 to 384000: 4000 becomes 8000 and 500000
    // becomes 384000, while the meters and capture keep the host's rate. NaN and the infinities
    // put the engine at 44100 and leave the meters at 48000. Zero and negative rates put the
    // engine at 8000 and also leave the meters at 48000.
    const Case cases[] = {
        { 48000.0, 48000.0, 48000.0 }, { 4000.0, 8000.0, 4000.0 }, { 500000.0, 384000.0, 500000.0 },
        { nan, 44100.0, 48000.0 },     { inf, 44100.0, 48000.0 },  { -inf, 44100.0, 48000.0 },
        { -1.0, 8000.0, 48000.0 },     { 0.0, 8000.0, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        BrackwenAudioProcessor p;
        setPhysical (p, "input", -6.0f);
        p.prepareToPlay (c.host, 512);

        EXPECT_EQ (p.processor.sampleRate, c.engine);
        EXPECT_TRUE (p.processor.configured);
        EXPECT_FALSE (p.processor.processedSinceConfigure);
        // A value set before prepare is already both the engine's current setting and the pending
        // one once prepare returns.
        EXPECT_EQ (p.processor.currentSettings().input, -6.0f);
        EXPECT_EQ (p.pendingSettings.input, -6.0f);
        EXPECT_EQ (p.levelMeters.sampleRate, c.meters);
        EXPECT_EQ (p.levelMeters.rmsCoefficient, brackwen::LevelMeters::coefficientFor (c.meters));
        EXPECT_EQ (p.spectrumTransport.sampleRate.load(), static_cast<float> (c.meters));

        // The parameters keep the host's rate as a float, even NaN. NaN never compares equal, so
        // that case is checked with isnan.
        const auto stored = p.parameters.sampleRate.load();
        if (std::isnan (c.host))
            EXPECT_TRUE (std::isnan (stored));
        else
            EXPECT_EQ (stored, static_cast<float> (c.host));

        // Every call reconfigures and publishes zeroed meters, also at the same rate.
        const auto sequence = meterSequence (p);
        const auto generation = captureGeneration (p);
        p.prepareToPlay (c.host, 512);
        EXPECT_EQ (meterSequence (p), sequence + 1);
        EXPECT_EQ (captureGeneration (p), generation + 1);
        EXPECT_EQ (p.meterSnapshot.read().outPeak[0], 0.0f);
    }
}

TEST (PluginProcessorTest, CallbacksNormalBypassedBypassedNormal)
{
    BrackwenAudioProcessor p;
    p.setCurrentProgram (1);
    p.prepareToPlay (48000.0, 256);

    auto first = noise (2, 256, 1);
    process (p, first);
    ASSERT_TRUE (p.processor.processedSinceConfigure);
    const auto generation = captureGeneration (p);

    // Two bypassed blocks in a row: the first enters the bypass and the second stays in it. Both
    // must pass the audio through unchanged, and neither resets the capture.
    for (int bypassed = 0; bypassed < 2; ++bypassed)
    {
        SCOPED_TRACE (bypassed);
        const auto input = noise (2, 256, 2 + bypassed);
        auto block = input;
        process (p, block, true);

        EXPECT_TRUE (zarnak::test::sameSamples (block, input));  // untouched
        EXPECT_FALSE (p.processor.processedSinceConfigure);      // the engine was reset on entry and has not run
        EXPECT_TRUE (p.bypassReset);
        EXPECT_EQ (captureGeneration (p), generation);  // the capture keeps the bypassed signal
    }

    // Leaving the bypass: capture reset once, and the engine starts from cleared filters.
    auto last = noise (2, 256, 9);
    // This matches only if leaving the bypass cleared the filters and applied the settings without
    // a ramp.
    const auto expected = freshOutput (last, 48000.0, stateOf (p));
    process (p, last);
    EXPECT_EQ (captureGeneration (p), generation + 1);
    EXPECT_FALSE (p.bypassReset);
    EXPECT_TRUE (zarnak::test::sameSamples (last, expected));
}

TEST (PluginProcessorTest, CallbacksBypassedBlocksMeterTheInputAsTheOutput)
{
    BrackwenAudioProcessor p;
    p.setCurrentProgram (1);
    p.prepareToPlay (48000.0, 256);

    // Three different blocks. Bypassed audio passes unchanged, so the output peak and RMS must
    // equal the input's, with input that is actually non-zero.
    for (int block = 0; block < 3; ++block)
    {
        auto audio = noise (2, 256, block);
        process (p, audio, true);
        const auto meters = p.meterSnapshot.read();
        EXPECT_EQ (meters.channels, 2);
        EXPECT_GT (meters.inPeak[0], 0.0f);
        EXPECT_EQ (meters.outPeak, meters.inPeak);
        EXPECT_EQ (meters.outRms, meters.inRms);
    }
}

TEST (PluginProcessorTest, CallbacksAChangeWhileBypassedAppliesWithoutARamp)
{
    BrackwenAudioProcessor p;
    p.prepareToPlay (48000.0, 128);

    // For contrast: while running, a change ramps.
    auto block = noise (2, 128, 1);
    process (p, block);
    setPhysical (p, "mix", 0.5f);
    block = noise (2, 128, 2);
    process (p, block);
    EXPECT_TRUE (p.processor.mixRamp().isRamping());

    // Changes made while bypassed are applied at once on the next normal block: mix is 0.0 with no
    // ramp, and the output matches a fresh processor.
    block = noise (2, 128, 3);
    process (p, block, true);
    setPhysical (p, "mix", 0.0f);
    setPhysical (p, "edge2", 1500.0f);

    auto after = noise (2, 128, 4);
    const auto expected = freshOutput (after, 48000.0, stateOf (p));
    process (p, after);
    EXPECT_FALSE (p.processor.mixRamp().isRamping());
    EXPECT_EQ (p.processor.currentSettings().mix, 0.0f);
    EXPECT_TRUE (zarnak::test::sameSamples (after, expected));
}

TEST (PluginProcessorTest, CallbacksAnEmptyBlockPublishesNothingButLeavesTheBypass)
{
    BrackwenAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto block = noise (2, 64, 1);
    process (p, block, true);
    const auto sequence = meterSequence (p);
    const auto generation = captureGeneration (p);

    setPhysical (p, "output", -3.0f);
    // Zero samples: the block still leaves the bypass, resetting the capture once, and takes the
    // pending settings into the engine, yet it publishes no meters.
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);

    EXPECT_EQ (meterSequence (p), sequence);
    EXPECT_FALSE (p.bypassReset);
    EXPECT_EQ (captureGeneration (p), generation + 1);
    EXPECT_EQ (p.pendingSettings.output, -3.0f);
    EXPECT_EQ (p.processor.currentSettings().output, -3.0f);

    // A bypassed empty block publishes nothing either.
    process (p, empty, true);
    EXPECT_EQ (meterSequence (p), sequence);
}

TEST (PluginProcessorTest, CallbacksABusyStoreKeepsThePreviousSettings)
{
    BrackwenAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto block = noise (2, 64, 1);
    process (p, block);

    // After one more block, mix 0.25 is pending and the engine is ramping toward it.
    setPhysical (p, "mix", 0.25f);
    process (p, block);
    ASSERT_EQ (p.pendingSettings.mix, 0.25f);
    ASSERT_TRUE (p.processor.mixRamp().isRamping());

    setPhysical (p, "mix", 0.75f);

    // Hold the current slot's reference count above what a reader may pin: every read attempt fails.
    auto& store = *p.parameters.store;
    // Masking head to its low six bits gives a slot from 0 to 63, the one readers would use. Its
    // count is saved so it can be put back.
    const auto slot = static_cast<std::size_t> (brackwen::ParameterStateStoreTestAccess::head (store) & 63);
    const auto count = brackwen::ParameterStateStoreTestAccess::count (store, slot);
    brackwen::ParameterStateStoreTestAccess::setCount (store, slot, 0x7FFFFFFFu);

    // With every read refused, the pending and requested settings stay at 0.25 and the 0.75 edit
    // waits in the store.
    process (p, block);
    EXPECT_EQ (p.pendingSettings.mix, 0.25f);
    EXPECT_EQ (p.processor.lastRequestedSettings().mix, 0.25f);
    EXPECT_TRUE (p.processor.mixRamp().isRamping());  // still on its way to the previous target

    // Putting the count back lets the next block read 0.75.
    brackwen::ParameterStateStoreTestAccess::setCount (store, slot, count);
    process (p, block);
    EXPECT_EQ (p.pendingSettings.mix, 0.75f);
}

TEST (PluginProcessorTest, CallbacksMonoMeasuresAndPublishesOneChannel)
{
    BrackwenAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is set before prepare, so the processor prepares for one channel.
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (48000.0, 256);

    auto block = noise (1, 256, 1);
    process (p, block);

    const auto meters = p.meterSnapshot.read();
    EXPECT_EQ (meters.channels, 1);
    EXPECT_GT (meters.inPeak[0], 0.0f);
    // The second channel's entries stay zero: only channel 0 is measured and published.
    EXPECT_EQ (meters.inPeak[1], 0.0f);
    EXPECT_EQ (meters.outPeak[1], 0.0f);
    EXPECT_EQ (meters.outRms[1], 0.0f);
}

TEST (PluginProcessorTest, CallbacksResetKeepsTheRatesAndClearsTheBypass)
{
    BrackwenAudioProcessor p;
    p.prepareToPlay (96000.0, 64);
    // The coefficient at 96000, compared after each reset to show the rate was kept.
    const auto coefficient = p.levelMeters.rmsCoefficient;
    auto block = noise (2, 64, 1);
    process (p, block);
    process (p, block, true);

    // Both calls start from a processor that has run and then entered the bypass. Each must clear
    // the bypass, reset the engine and meters, publish zeroed meters, and reset the capture once,
    // keeping 96000 everywhere.
    for (const bool release : { false, true })
    {
        SCOPED_TRACE (release);
        const auto sequence = meterSequence (p);
        const auto generation = captureGeneration (p);

        if (release)
            p.releaseResources();
        else
            p.reset();

        EXPECT_EQ (p.processor.sampleRate, 96000.0);
        EXPECT_TRUE (p.processor.configured);
        EXPECT_FALSE (p.processor.processedSinceConfigure);
        EXPECT_FALSE (p.bypassReset);
        EXPECT_EQ (p.levelMeters.sampleRate, 96000.0);
        EXPECT_EQ (p.levelMeters.rmsCoefficient, coefficient);
        EXPECT_EQ (p.levelMeters.input[0].peak, 0.0f);
        EXPECT_EQ (meterSequence (p), sequence + 1);
        EXPECT_EQ (captureGeneration (p), generation + 1);
        EXPECT_EQ (p.spectrumTransport.sampleRate.load(), 96000.0f);

        // Run and bypass again so the next pass starts from the same condition.
        process (p, block);
        process (p, block, true);
    }
}

}  // namespace
