#include "AllocationCounter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

juce::AudioBuffer<float> noiseBlock (int samples, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// What the host's automation does on the audio thread before a block: the framework's wrapper sets the
// parameter and notifies its listeners.
void automate (BrackwenAudioProcessor& p, int step)
{
    auto* parameter = p.parameters.params[static_cast<size_t> (step) % p.parameters.params.size()];
    parameter->setValueNotifyingHost (static_cast<float> ((step * 37) % 101) / 100.0f);
}

// Runs `blocks` audio blocks on a new thread, normal and bypassed by turns of eight, with automation before each
// block, while `other` runs on this thread until the audio thread is done. Returns the audio thread's allocations.
template <typename Other>
std::size_t runAudioThreadAgainst (BrackwenAudioProcessor& p, int blocks, int blockSize, bool& finite, Other&& other)
{
    std::atomic<bool> done { false };
    std::size_t allocations = 0;
    finite = true;

    std::thread audio (
        [&]
        {
            juce::Random random (7);
            auto source = noiseBlock (blockSize, random);
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            {
                const zarnak::test::ScopedAllocationCount count;

                for (int i = 0; i < blocks; ++i)
                {
                    automate (p, i);
                    block.makeCopyOf (source, true);

                    if ((i / 8) % 2 == 1)
                        p.processBlockBypassed (block, midi);
                    else
                        p.processBlock (block, midi);

                    finite = finite && allFinite (block);
                }

                allocations = count.allocations();
            }

            done = true;
        });

    while (! done)
        other();

    audio.join();
    return allocations;
}

TEST (PluginProcessorRealtimeTest, TheAudioThreadAllocatesNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();

    BrackwenAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.spectrumTransport.consumerCount = 1;  // an editor is open: the capture runs

    int program = 0;
    bool finite = false;
    const auto allocations = runAudioThreadAgainst (p, 400, 256, finite,
                                                    [&]
                                                    {
                                                        p.setCurrentProgram (program++ % p.getNumPrograms());
                                                        std::this_thread::yield();
                                                    });

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);
}

// Run under ThreadSanitizer in the sanitizer tree: audio blocks while other threads automate, apply programs
// and restore states. Bounded by a block count, not by time.
TEST (PluginProcessorRealtimeTest, AudioRunsSafelyAgainstAutomationProgramsAndRestores)
{
    BrackwenAudioProcessor p;
    p.prepareToPlay (44100.0, 128);
    p.spectrumTransport.consumerCount = 1;

    std::vector<juce::MemoryBlock> states;
    for (const int program : { 4, 17, 33 })
    {
        BrackwenAudioProcessor source;
        source.setCurrentProgram (program);
        states.emplace_back();
        source.getStateInformation (states.back());
    }

    std::atomic<bool> stop { false };
    std::vector<std::thread> others;
    others.emplace_back (
        [&]
        {
            for (int step = 0; ! stop; ++step)
                automate (p, step * 5 + 1);
        });
    others.emplace_back (
        [&]
        {
            for (int program = 0; ! stop; ++program)
                p.setCurrentProgram (program % 41);
        });
    others.emplace_back (
        [&]
        {
            for (size_t i = 0; ! stop; ++i)
            {
                const auto& state = states[i % states.size()];
                p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
            }
        });

    bool finite = false;
    runAudioThreadAgainst (p, 300, 128, finite, [] { std::this_thread::yield(); });
    stop = true;

    for (auto& thread : others)
        thread.join();

    EXPECT_TRUE (finite);
    EXPECT_GE (p.stateGeneration.load(), 2u);
}

}  // namespace
