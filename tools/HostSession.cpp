/*
 * Wraps one hosted VST3 instance and the calls a host makes on it. load builds the session from
 * the first description the format finds in the bundle. setChannels and prepare configure the
 * instance; processBlock and processInBlocks then run audio through it in place, reusing one MIDI
 * buffer. The state methods never touch the component chunk alone: they fetch or install a whole
 * preset through the framework's VST3 client extension. getComponentState cuts the component chunk
 * out of the preset the plug-in writes. setComponentState wraps the given chunk in a new preset
 * that carries the class id of the current one. The destructor releases the instance's resources.
 */
#include "HostSession.h"
#include "PresetChunks.h"

namespace zarnak::host
{
namespace
{
// The component's own chunk ("Comp") of a preset; empty when it has none.
juce::MemoryBlock componentChunkOf (const juce::MemoryBlock& preset)
{
    const auto chunk = findComponentChunk (preset.getData(), preset.getSize());

    if (! chunk)
        return {};

    // Copies the chunk's bytes out of the preset into a new block.
    return { static_cast<const char*> (preset.getData()) + chunk->offset, chunk->size };
}
}  // namespace

std::unique_ptr<HostSession> HostSession::load (const juce::File& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // Scans the bundle for plug-in types; the first one found is the one loaded.
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<HostSession> session (new HostSession());
    session->bundleFile = bundle;
    session->pluginDescription = *types.getFirst();
    // 48000 Hz and 512 samples are only starting values; prepare sets the real ones later.
    session->instance = format.createInstanceFromDescription (session->pluginDescription, 48000.0, 512, error);

    if (session->instance == nullptr)
    {
        // The format may fail without a message, so a generic one is supplied.
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return nullptr;
    }

    // Room for a few events without growing on the audio thread (the plug-in sends none).
    session->midi.ensureSize (256);
    return session;
}

HostSession::~HostSession()
{
    // Released even if prepare was never called.
    if (instance != nullptr)
        instance->releaseResources();
}

bool HostSession::setChannels (int inputs, int outputs)
{
    // A count of 0 or less disables the bus; 1 gives mono and 2 stereo through
    // canonicalChannelSet.
    auto setFor = [] (int count)
    { return count <= 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (count); };

    auto layout = instance->getBusesLayout();

    // Only the first bus of each direction is changed, so a plug-in lacking an input or an output
    // bus is refused.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = setFor (inputs);
    layout.outputBuses.getReference (0) = setFor (outputs);
    return instance->setBusesLayout (layout);
}

int HostSession::channels() const noexcept
{
    // The larger of the input and output channel counts.
    return juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

void HostSession::prepare (double sampleRate, int maximumBlockSize)
{
    // Sets the rate and block size on the processor before prepareToPlay.
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
}

void HostSession::release() { instance->releaseResources(); }

juce::AudioProcessorParameter* HostSession::findParameter (const juce::String& name) const
{
    // JUCE plug-ins publish the hash of their parameter identifier, top bit cleared, as the host-side id.
    const auto hashedId = juce::String (static_cast<juce::uint32> (name.hashCode()) & 0x7FFFFFFFu);

    // Every parameter is tried against the text as given before any is tried against the hashed
    // form, so a literal match wins over a hash match.
    for (const auto& wanted : { name, hashedId })
        for (auto* parameter : instance->getParameters())
        {
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);

            // The 1024-character limit lets long names be compared whole.
            if (parameter->getName (1024) == wanted || (hosted != nullptr && hosted->getParameterID() == wanted))
                return parameter;
        }

    return nullptr;
}

juce::AudioProcessorParameter* HostSession::bypassParameter() const { return instance->getBypassParameter(); }

int HostSession::findProgram (const juce::String& name) const
{
    for (int index = 0; index < instance->getNumPrograms(); ++index)
        if (instance->getProgramName (index) == name)
            return index;

    return -1;
}

void HostSession::pumpMessages (int milliseconds)
{
    // Blocks the calling thread while dispatching messages for the given time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void HostSession::selectProgram (int index) { instance->setCurrentProgram (index); }

void HostSession::processBlock (float* const* channelData, int numChannels, int numSamples, bool bypassed) noexcept
{
    // Refers to the caller's memory; up to 32 channels the buffer keeps its pointers inside itself.
    juce::AudioBuffer<float> block (channelData, numChannels, numSamples);
    // Cleared on every call so that events from an earlier block are not passed on again.
    midi.clear();

    if (bypassed)
        instance->processBlockBypassed (block, midi);
    else
        instance->processBlock (block, midi);
}

void HostSession::processInBlocks (juce::AudioBuffer<float>& audio, int blockSize, bool bypassed) noexcept
{
    // Channels beyond the eighth are left unprocessed.
    constexpr int maxChannels = 8;
    float* pointers[maxChannels] {};
    const auto numChannels = juce::jmin (maxChannels, audio.getNumChannels());
    // A block size below 1 becomes 1, so the loop always advances.
    blockSize = juce::jmax (1, blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter; for example, 1000 samples in blocks of 512 give 512, then
        // 488.
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);

        for (int channel = 0; channel < numChannels; ++channel)
            pointers[channel] = audio.getWritePointer (channel, start);

        processBlock (pointers, numChannels, length, bypassed);
    }
}

namespace
{
// Reaches the framework's VST3 preset helpers of a hosted instance.
struct PresetAccess final : juce::ExtensionsVisitor
{
    // Runs only when getExtensions calls visitVST3Client; for other instances it never runs, and
    // callers keep their empty or false results.
    std::function<void (const VST3Client&)> action;
    void visitVST3Client (const VST3Client& client) override { action (client); }
};

juce::MemoryBlock presetOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock preset;
    PresetAccess access;
    access.action = [&] (const juce::ExtensionsVisitor::VST3Client& client) { preset = client.getPreset(); };
    instance.getExtensions (access);
    return preset;
}
}  // namespace

// Empty when the plug-in writes no preset or the preset has no component chunk.
juce::MemoryBlock HostSession::getComponentState() const { return componentChunkOf (presetOf (*instance)); }

bool HostSession::setComponentState (const juce::MemoryBlock& state)
{
    // The class id comes from a preset the plug-in writes itself; the new file carries only the component chunk.
    const auto current = presetOf (*instance);

    // The current preset must at least hold its header, since the class id is copied out of it.
    if (current.getSize() < presetHeaderSize)
        return false;

    // The class id is read at presetClassIdPosition of the plug-in's current preset, and the given
    // chunk is wrapped around it.
    const auto preset = presetWithComponentChunk (static_cast<const char*> (current.getData()) + presetClassIdPosition,
                                                  state.getData(), state.getSize());

    bool restored = false;
    PresetAccess access;
    access.action = [&] (const juce::ExtensionsVisitor::VST3Client& client)
    { restored = client.setPreset (juce::MemoryBlock (preset.data(), preset.size())); };
    instance->getExtensions (access);
    // False when the instance is not a VST3 client or when setPreset refuses the preset.
    return restored;
}

}  // namespace zarnak::host
