#include "InteractionSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The plug-in's wrapper takes the message-manager lock on a host's thread and lets it go at once when the host
// releases the component. The message thread sets the lock's flag and then signals its event; a locking thread
// that sees the flag before the signal ends must not go on to destroy the lock (and the event) while the signal is
// still running. The window is narrow, so this takes and drops the lock many times against a message thread that
// polls without sleeping: under ThreadSanitizer, without the framework patch for it, most runs report the event
// destroyed while it was signalled. In every build the lock must be gained each time.
TEST (MessageManagerLockTest, ALockTakenAndDroppedAtOnceOutlivesTheMessageThreadsSignal)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    constexpr int locks = 100000;
    std::atomic<bool> done { false };
    std::atomic<int> gained { 0 };

    std::thread locker (
        [&]
        {
            for (int i = 0; i < locks; ++i)
            {
                const juce::MessageManagerLock lock;
                if (lock.lockWasGained())
                    gained.fetch_add (1);
            }

            done.store (true);
        });

    while (! done.load())
        juce::dispatchNextMessageOnSystemQueue (true);

    locker.join();
    EXPECT_EQ (gained.load(), locks);
}
