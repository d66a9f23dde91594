#pragma once

#include "LevelMeters.h"
#include "MeterSnapshot.h"
#include "Parameters.h"
#include "Processor.h"
#include "Settings.h"
#include "SpectrumTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// The object the host works with. Owns the parameter set, the spectrum capture, the engine and the meters, all by
// value; the audio callbacks read the parameters once per block and run the engine in place.
class BrackwenAudioProcessor : public juce::AudioProcessor
{
public:
    BrackwenAudioProcessor();
    ~BrackwenAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() noexcept override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    void reset() noexcept override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The editor's preset box: applies a factory program inside change gestures, then tells the host the program
    // changed. Indices outside 0..40 are ignored.
    void applyPresetFromEditor (int index);
    // Applies factory program `index` whole (with change gestures when asked) and counts it in stateGeneration.
    void applyPreset (int index, bool gesture);

    brackwen::Parameters parameters;
    brackwen::SpectrumTransport spectrumTransport;
    // Grows by one whenever a program or a restored state replaced all parameters; relaxed, message thread only.
    std::atomic<std::uint64_t> stateGeneration { 0 };

    // Touched only by the audio callbacks (and read by tests): the engine, the record it gets every block (kept
    // when a parameter read fails), the pending reset after a bypass, and the meters.
    brackwen::Processor processor { brackwen::ControlMode::Smoothed };
    brackwen::Settings pendingSettings {};
    bool bypassReset = false;
    brackwen::LevelMeters levelMeters;
    MeterSnapshot meterSnapshot;

private:
    // Reconfigures the engine with the settings in force: filters redesigned with cleared state, ramps snapped.
    void resetEngine() noexcept;
    void clearOutputsBeyondInputs (juce::AudioBuffer<float>& buffer) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrackwenAudioProcessor)
};
