#include "EditorWindow.h"
#include "AllocationCounter.h"
#include "HostFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace zarnak;

// The editor through the built bundle and the framework's VST3 hosting, in a real window on the display that
// the test script provides (Xvfb when there is none).
bool haveDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

#define ZARNAK_SKIP_WITHOUT_DISPLAY()                                                   \
    do                                                                                  \
    {                                                                                   \
        if (! haveDisplay())                                                            \
            GTEST_SKIP() << "no X display (scripts/test starts Xvfb when none is set)"; \
    } while (false)

TEST (HostEditorWindow, OpensAtTheDefaultSizeAndTheHostResizesItWithinTheLimits)
{
    ZARNAK_SKIP_WITHOUT_DISPLAY();
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    session->prepare (48000.0, 512);
    ASSERT_TRUE (session->plugin().hasEditor());

    juce::String error;
    auto window = host::EditorWindow::open (session->plugin(), error);
    ASSERT_NE (window, nullptr) << error;
    EXPECT_EQ (window->size(), juce::Rectangle<int> (0, 0, 1280, 820));

    struct Case
    {
        int askedWidth, askedHeight, width, height;
    };
    for (const auto& c : { Case { 3000, 3000, 1600, 1100 }, Case { 100, 100, 1100, 760 }, Case { 1300, 900, 1300, 900 },
                           Case { 1280, 820, 1280, 820 } })
    {
        const auto size = window->resize (c.askedWidth, c.askedHeight);
        EXPECT_EQ (size, juce::Rectangle<int> (0, 0, c.width, c.height)) << c.askedWidth << " x " << c.askedHeight;
    }

    // The picture holds the plug-in's own painting: its background colour fills the corner. The plug-in repaints
    // after the last resize in its own time, which a sanitizer build on a busy machine stretches.
    juce::Image picture;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        picture = window->capture (error);
        ASSERT_TRUE (picture.isValid()) << error;

        if (picture.getPixelAt (4, 4).getARGB() == 0xFF202223u)
            break;

        host::HostSession::pumpMessages (250);
    }

    EXPECT_EQ (picture.getWidth(), 1280);
    EXPECT_EQ (picture.getHeight(), 820);
    EXPECT_EQ (picture.getPixelAt (4, 4).getARGB(), 0xFF202223u);
}

// Opening and closing the editor again and again while the audio thread runs: no crash, finite output and no
// allocation on the audio thread, while the spectrum capture runs for the open editors.
TEST (HostEditorWindow, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    ZARNAK_SKIP_WITHOUT_DISPLAY();
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    session->prepare (48000.0, 256);

    std::atomic<bool> done { false }, started { false }, finite { true };
    std::size_t allocations = 0;

    std::thread audio (
        [&]
        {
            const auto source = host::makeTestSignal (host::TestSignal::drums, 48000.0, 2, 256);
            juce::AudioBuffer<float> block (2, 256);
            float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };

            // See HostRealtime: the first call on a thread allocates outside the processor, once.
            session->processBlock (channels, 2, 256);

            test::markCurrentThreadForCounting (true);
            const auto before = test::totalAllocationsOnMarkedThreads();
            started = true;

            while (! done)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, source, c, 0, 256);

                session->processBlock (channels, 2, 256);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (block.getSample (c, i)))
                            finite = false;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            allocations = test::totalAllocationsOnMarkedThreads() - before;
            test::markCurrentThreadForCounting (false);
        });

    while (! started)
        std::this_thread::yield();

    for (int round = 0; round < 50; ++round)
    {
        juce::String error;
        auto window = host::EditorWindow::open (session->plugin(), error);

        if (window == nullptr)
        {
            ADD_FAILURE() << error << " (round " << round << ")";
            break;
        }

        host::HostSession::pumpMessages (round % 5 == 0 ? 60 : 5);
    }

    done = true;
    audio.join();

    EXPECT_TRUE (finite.load());

    if (test::allocationCountingAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

}  // namespace
