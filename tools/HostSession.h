#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zarnak::host
{

// One VST3 plug-in instance loaded from a bundle by path and driven the way a host drives it: layout, activation,
// blocks on an audio thread, parameters, programs and the component's state chunk. Everything except the block
// calls belongs on the message thread (the thread that created the juce::ScopedJuceInitialiser_GUI).
class HostSession
{
public:
    // Loads the first audio effect class of the bundle; on failure returns null and says why in `error`.
    static std::unique_ptr<HostSession> load (const juce::File& bundle, juce::String& error);

    ~HostSession();
    HostSession (const HostSession&) = delete;
    HostSession& operator= (const HostSession&) = delete;

    juce::AudioPluginInstance& plugin() noexcept { return *instance; }
    const juce::PluginDescription& description() const noexcept { return pluginDescription; }
    const juce::File& bundle() const noexcept { return bundleFile; }

    // Asks for `inputs` channels in and `outputs` out on the main buses (0 disables a bus); false when refused.
    // Only while inactive.
    bool setChannels (int inputs, int outputs);
    int channels() const noexcept;

    void prepare (double sampleRate, int maximumBlockSize);
    void release();

    // The plug-in's parameters as the host lists them; lookup by the name the plug-in reports, by the host-side
    // id, or by the plug-in's own identifier (for plug-ins that hash it into the host-side id, as JUCE does).
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;
    juce::AudioProcessorParameter* bypassParameter() const;

    int findProgram (const juce::String& name) const;  // -1 when no program has that name
    void selectProgram (int index);                    // through the plug-in's program-change parameter

    // Runs the message loop for a while: the plug-in's timers and the host's parameter updates (after a program
    // change, a restored state) are delivered there. Message thread only.
    static void pumpMessages (int milliseconds);

    // One processing call in place on the given channels, as the audio thread makes it. Allocates nothing.
    void processBlock (float* const* channelData, int numChannels, int numSamples, bool bypassed = false) noexcept;

    // Processes the whole buffer in place, in consecutive blocks of at most blockSize samples.
    void processInBlocks (juce::AudioBuffer<float>& audio, int blockSize, bool bypassed = false) noexcept;

    // The component's state exactly as IComponent::getState hands it to a host, and the way back in through
    // IComponent::setState (and the controller's setComponentState), as a host restores a project.
    juce::MemoryBlock getComponentState() const;
    bool setComponentState (const juce::MemoryBlock& state);

private:
    HostSession() = default;

    juce::File bundleFile;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
};

// The message thread every session needs; constructing one per process is enough.
using FrameworkScope = juce::ScopedJuceInitialiser_GUI;

}  // namespace zarnak::host
