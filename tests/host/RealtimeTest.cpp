#include "AllocationCounter.h"
#include "HostFixture.h"

#include <atomic>
#include <thread>

namespace
{
using namespace zarnak;

// The host's audio thread through the VST3 wrapper, with automation arriving in the process calls and programs
// changing on the message thread. The bundle's allocations go through this process's counting allocator too.
// Sanitizer builds cannot count, but still run the threads against each other (ThreadSanitizer watches them).
TEST (RealtimeTest, TheAudioThreadAllocatesNothingThroughTheWrapper)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    session->prepare (48000.0, 256);
    auto& parameters = session->plugin().getParameters();

    constexpr int blocks = 600;
    std::atomic<bool> done { false };
    std::size_t allocations = 0;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> source = host::makeTestSignal (host::TestSignal::drums, 48000.0, 2, 256);
            juce::AudioBuffer<float> block (2, 256);
            float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };

            // One block with a parameter change before counting. The first such call on a thread allocates outside
            // the processor, once: the host's buffer mapper grows its channel-pointer lists after activation, and
            // the dynamic loader allocates the bundle's thread-local storage on this thread's first use of it (the
            // framework wrapper's flag set around delivering a parameter change).
            parameters[0]->setValue (0.25f);
            session->processBlock (channels, 2, 256);

            test::markCurrentThreadForCounting (true);
            const auto before = test::totalAllocationsOnMarkedThreads();

            for (int i = 0; i < blocks; ++i)
            {
                // Automation on one of the 18 own parameters, delivered with the next process call.
                parameters[i % 18]->setValue (static_cast<float> ((i * 37) % 101) / 100.0f);

                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, source, c, 0, 256);

                session->processBlock (channels, 2, 256, (i / 16) % 2 == 1);
            }

            allocations = test::totalAllocationsOnMarkedThreads() - before;
            test::markCurrentThreadForCounting (false);
            done = true;
        });

    for (int program = 0; ! done; ++program)
    {
        session->selectProgram (program % 41);
        host::HostSession::pumpMessages (1);
    }

    audio.join();

    if (test::allocationCountingAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

}  // namespace
