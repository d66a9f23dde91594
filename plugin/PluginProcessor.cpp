#include "PluginProcessor.h"

#include "BrackwenAudioProcessorEditor.h"
#include "FactoryPresets.h"
#include "StateChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

BrackwenAudioProcessor::BrackwenAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this)
{
    // Program 0 is recorded as the current program; the engine stays unconfigured until the first
    // prepareToPlay or audio block.
    parameters.apply (brackwen::factoryPresets[0].settings, false, 0);
    stateGeneration.fetch_add (1, std::memory_order_relaxed);
}

BrackwenAudioProcessor::~BrackwenAudioProcessor() = default;

const juce::String BrackwenAudioProcessor::getName() const { return "Zarnak"; }

//==============================================================================
void BrackwenAudioProcessor::resetEngine() noexcept
{
    processor.configured = false;
    processor.processedSinceConfigure = false;
    processor.setSettings (processor.currentSettings());
}

void BrackwenAudioProcessor::clearOutputsBeyondInputs (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const auto last = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = getTotalNumInputChannels(); channel < last; ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), buffer.getNumSamples());
}

void BrackwenAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The editor's edge rule wants the host's rate as given, whatever it is.
    parameters.sampleRate.store (static_cast<float> (sampleRate), std::memory_order_relaxed);

    // Outside the audio callback a read may retry until it succeeds.
    while (! parameters.trySnapshot (pendingSettings))
    {
    }

    processor.sampleRate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 44100.0;
    resetEngine();
    // Not processed since the reset, so the state just read applies at once, without ramps.
    processor.setSettings (pendingSettings);
    bypassReset = false;

    levelMeters.prepare (sampleRate);
    meterSnapshot.publishReset();
    spectrumTransport.prepare (sampleRate, pendingSettings.input);
}

void BrackwenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto inCh = std::min (buffer.getNumChannels(), getTotalNumInputChannels());
    const auto outCh = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());
    const auto* const* read = buffer.getArrayOfReadPointers();

    levelMeters.measure (levelMeters.input, read, inCh, n);
    midi.clear();
    clearOutputsBeyondInputs (buffer);

    if (bypassReset)
    {
        // Leaving a bypass: start from cleared filters with the settings applied at once, and a fresh capture.
        [this]() noexcept
        {
            resetEngine();
            spectrumTransport.reset();
            bypassReset = false;
        }();
    }

    // One bounded read; when it fails the previous record stays.
    parameters.trySnapshot (pendingSettings);
    processor.setSettings (pendingSettings);

    spectrumTransport.beginInput (read, inCh, n, pendingSettings.input, false);
    processor.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    spectrumTransport.endOutput (read, outCh, n);

    levelMeters.measure (levelMeters.output, read, outCh, n);

    if (n > 0)
        meterSnapshot.publish (levelMeters, outCh);
}

void BrackwenAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto inCh = std::min (buffer.getNumChannels(), getTotalNumInputChannels());
    const auto outCh = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());
    const auto* const* read = buffer.getArrayOfReadPointers();

    levelMeters.measure (levelMeters.input, read, inCh, n);
    spectrumTransport.beginInput (read, inCh, n, 0.0f, true);

    // The engine does not run while bypassed; clearing it on entry keeps stale filter state out of the return.
    if (! bypassReset)
        resetEngine();

    bypassReset = true;

    midi.clear();
    clearOutputsBeyondInputs (buffer);

    spectrumTransport.endOutput (read, outCh, n);
    levelMeters.measure (levelMeters.output, read, outCh, n);

    if (n > 0)
        meterSnapshot.publish (levelMeters, outCh);
}

void BrackwenAudioProcessor::reset() noexcept
{
    resetEngine();
    bypassReset = false;
    levelMeters.reset();
    meterSnapshot.publishReset();
    spectrumTransport.reset();
}

void BrackwenAudioProcessor::releaseResources() noexcept { reset(); }

//==============================================================================
double BrackwenAudioProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool BrackwenAudioProcessor::acceptsMidi() const { return false; }
bool BrackwenAudioProcessor::producesMidi() const { return false; }
bool BrackwenAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BrackwenAudioProcessor::createEditor() { return new BrackwenAudioProcessorEditor (*this); }
bool BrackwenAudioProcessor::hasEditor() const { return true; }

bool BrackwenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) && in == out;
}

//==============================================================================
int BrackwenAudioProcessor::getNumPrograms() { return static_cast<int> (brackwen::numFactoryPresets); }

int BrackwenAudioProcessor::getCurrentProgram()
{
    brackwen::ParameterState state;
    parameters.store->readWithRetry (state);
    return state.factoryProgram;
}

void BrackwenAudioProcessor::setCurrentProgram (int index) { applyPreset (index, false); }

const juce::String BrackwenAudioProcessor::getProgramName (int index)
{
    if (static_cast<std::uint32_t> (index) >= brackwen::numFactoryPresets)
        return {};

    return juce::String (brackwen::factoryPresets[static_cast<size_t> (index)].name);
}

void BrackwenAudioProcessor::changeProgramName (int, const juce::String&) {}

void BrackwenAudioProcessor::applyPresetFromEditor (int index)
{
    if (static_cast<std::uint32_t> (index) >= brackwen::numFactoryPresets)
        return;

    applyPreset (index, true);

    // The framework reports the program to the host as an edit of its program-change parameter, as the values were.
    // Only here: the host's own programs and states arrive inside its calls, where a call back may deadlock it.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void BrackwenAudioProcessor::applyPreset (int index, bool gesture)
{
    // Taken as unsigned, every negative index is out of range too.
    if (static_cast<std::uint32_t> (index) >= brackwen::numFactoryPresets)
        return;

    parameters.apply (brackwen::factoryPresets[static_cast<size_t> (index)].settings, gesture, index);
    stateGeneration.fetch_add (1, std::memory_order_relaxed);
}

//==============================================================================
void BrackwenAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    brackwen::writeStateChunk (parameters, destination);
}

void BrackwenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (brackwen::readStateChunk (parameters, data, sizeInBytes))
        stateGeneration.fetch_add (1, std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BrackwenAudioProcessor(); }
