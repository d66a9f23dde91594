#include "PluginProcessor.h"

BrackwenAudioProcessor::BrackwenAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

BrackwenAudioProcessor::~BrackwenAudioProcessor() = default;

void BrackwenAudioProcessor::prepareToPlay (double, int) {}
void BrackwenAudioProcessor::releaseResources() {}

bool BrackwenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void BrackwenAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    midi.clear();
}

juce::AudioProcessorEditor* BrackwenAudioProcessor::createEditor() { return nullptr; }
bool BrackwenAudioProcessor::hasEditor() const { return false; }

const juce::String BrackwenAudioProcessor::getName() const { return "Zarnak"; }
bool BrackwenAudioProcessor::acceptsMidi() const { return false; }
bool BrackwenAudioProcessor::producesMidi() const { return false; }
bool BrackwenAudioProcessor::isMidiEffect() const { return false; }
double BrackwenAudioProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }

int BrackwenAudioProcessor::getNumPrograms() { return 1; }
int BrackwenAudioProcessor::getCurrentProgram() { return 0; }
void BrackwenAudioProcessor::setCurrentProgram (int) {}
const juce::String BrackwenAudioProcessor::getProgramName (int) { return {}; }
void BrackwenAudioProcessor::changeProgramName (int, const juce::String&) {}

void BrackwenAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void BrackwenAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrackwenAudioProcessor();
}
