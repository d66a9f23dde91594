#include "ParameterStateStore.h"
#include "ParameterStateStoreTestAccess.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace brackwen
{
namespace
{
using Access = ParameterStateStoreTestAccess;

std::size_t slotOf (std::uint64_t version) { return static_cast<std::size_t> (version % 64); }

// Number of slots with each count; a quiet store has exactly one slot at 1 (the current one) and the rest at 0.
void expectQuiet (const ParameterStateStore& store)
{
    const auto current = slotOf (Access::head (store));
    for (std::size_t slot = 0; slot < ParameterStateStore::slotCount; ++slot)
        EXPECT_EQ (Access::count (store, slot), slot == current ? 1u : 0u) << "slot " << slot;
}

TEST (ParameterStateStoreTest, FreshStoreReadsAllZeroAtVersionZero)
{
    auto store = ParameterStateStore::create();

    ParameterState state;
    state.values.fill (7.0f);
    state.factoryProgram = 7;
    std::uint64_t version = 99;

    ASSERT_TRUE (store->readVersion (state, version));
    EXPECT_EQ (version, 0u);
    for (auto value : state.values)
        EXPECT_EQ (value, 0.0f);
    EXPECT_EQ (state.factoryProgram, 0);
    expectQuiet (*store);
}

TEST (ParameterStateStoreTest, SlotsAndHeadEachStartTheirOwnCacheLine)
{
    auto store = ParameterStateStore::create();
    const auto address = [] (const void* p) { return reinterpret_cast<std::uintptr_t> (p); };

    EXPECT_EQ (address (store.get()) % 64, 0u);
    for (std::size_t slot = 0; slot < ParameterStateStore::slotCount; ++slot)
        EXPECT_EQ (address (Access::slotAddress (*store, slot)) % 64, 0u);
    EXPECT_EQ (address (Access::headAddress (*store)) % 64, 0u);
    EXPECT_GE (address (Access::headAddress (*store)),
               address (Access::slotAddress (*store, ParameterStateStore::slotCount - 1)) + 64);
}

TEST (ParameterStateStoreTest, UncontendedPublicationsWalkThroughTheSlotsInOrder)
{
    auto store = ParameterStateStore::create();

    store->update ([] (ParameterState& s) noexcept { s.values[3] = 1.0f; });
    EXPECT_EQ (Access::head (*store), 65u);
    EXPECT_EQ (Access::count (*store, 0), 0u);
    EXPECT_EQ (Access::count (*store, 1), 1u);

    // Past the wrap-around: the n-th publication lands in slot n mod 64 with head 64 n + n mod 64.
    for (std::uint64_t n = 2; n <= 130; ++n)
    {
        store->update ([n] (ParameterState& s) noexcept { s.values[0] = static_cast<float> (n); });
        ASSERT_EQ (Access::head (*store), 64 * n + n % 64);
    }
    expectQuiet (*store);

    ParameterState state;
    std::uint64_t version = 0;
    ASSERT_TRUE (store->readVersion (state, version));
    EXPECT_EQ (version, 64u * 130 + 130 % 64);
    EXPECT_EQ (state.values[0], 130.0f);
    EXPECT_EQ (state.values[3], 1.0f);  // earlier changes carried along
}

TEST (ParameterStateStoreTest, UnchangedStateIsStillPublished)
{
    auto store = ParameterStateStore::create();
    store->update ([] (ParameterState&) noexcept {});
    EXPECT_EQ (Access::head (*store), 65u);
}

TEST (ParameterStateStoreTest, TwoWritersThatReadTheSameVersionBothLand)
{
    auto store = ParameterStateStore::create();
    int runsOfFirst = 0;

    // The first writer's modification runs after its read; publishing the second writer from inside it makes
    // the second writer land between the first writer's read and its exchange on head.
    store->update (
        [&] (ParameterState& s) noexcept
        {
            if (++runsOfFirst == 1)
                store->update ([] (ParameterState& t) noexcept { t.values[1] = 11.0f; });
            s.values[0] = 10.0f;
        });

    EXPECT_EQ (runsOfFirst, 2);                  // the loser redid its change on the newer state
    EXPECT_EQ (Access::head (*store) / 64, 2u);  // exactly two publications
    expectQuiet (*store);                        // the losing writer's claimed slot is free again

    ParameterState state;
    std::uint64_t version = 0;
    ASSERT_TRUE (store->readVersion (state, version));
    EXPECT_EQ (state.values[0], 10.0f);
    EXPECT_EQ (state.values[1], 11.0f);
}

TEST (ParameterStateStoreTest, PinnedSlotIsNeverClaimed)
{
    auto store = ParameterStateStore::create();
    store->update ([] (ParameterState& s) noexcept { s.values[5] = 5.0f; });

    // A reader in the middle of its copy holds one pin on the current slot.
    const auto pinned = slotOf (Access::head (*store));
    Access::setCount (*store, pinned, Access::count (*store, pinned) + 1);

    for (int n = 1; n <= 200; ++n)
    {
        store->update ([n] (ParameterState& s) noexcept { s.values[5] = -static_cast<float> (n); });
        ASSERT_NE (slotOf (Access::head (*store)), pinned);
    }

    EXPECT_EQ (Access::slotState (*store, pinned).values[5], 5.0f);  // the copy under the pin stays intact
    EXPECT_EQ (Access::count (*store, pinned), 1u);                  // only the pin is left

    Access::setCount (*store, pinned, 0);  // the reader lets go
    expectQuiet (*store);
}

TEST (ParameterStateStoreTest, ClaimSearchReachesTheLastCandidateAndStartsOverWhenEveryOneIsHeld)
{
    auto store = ParameterStateStore::create();

    // Waits (bounded, only so that a faulty writer cannot hang the suite) until `done` holds.
    const auto waitFor = [] (auto done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! done() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        return done();
    };

    // Slots 1..62 pinned: only the 63rd candidate after the current slot 0 is free.
    for (std::size_t slot = 1; slot <= 62; ++slot)
        Access::setCount (*store, slot, 1);
    std::thread first ([&] { store->update ([] (ParameterState& s) noexcept { s.values[0] = 1.0f; }); });
    const bool landed = waitFor ([&] { return Access::head (*store) != 0; });
    if (! landed)
        for (std::size_t slot = 1; slot <= 62; ++slot)
            Access::setCount (*store, slot, 0);  // let the writer finish
    first.join();
    ASSERT_TRUE (landed) << "the last candidate was never tried";
    EXPECT_EQ (Access::head (*store), 64u + 63u);
    EXPECT_EQ (Access::count (*store, 0), 0u);
    for (std::size_t slot = 1; slot <= 62; ++slot)
        ASSERT_EQ (Access::count (*store, slot), 1u) << "slot " << slot;

    // Now every candidate is held (slot 0 too): the writer must go back to its read and try again until a
    // slot comes free, applying its change to a fresh copy each time.
    Access::setCount (*store, 0, 1);
    std::atomic<int> runs { 0 };
    std::thread writer (
        [&]
        {
            store->update (
                [&runs] (ParameterState& s) noexcept
                {
                    runs.fetch_add (1);
                    s.values[1] = s.values[0] + 1.0f;
                });
        });

    EXPECT_TRUE (waitFor ([&] { return runs.load() >= 3; })) << "the writer did not start over from its read";
    EXPECT_EQ (Access::head (*store), 64u + 63u);  // nothing published while everything was held

    Access::setCount (*store, 5, 0);  // one reader lets go
    writer.join();

    EXPECT_EQ (Access::head (*store), 2u * 64u + 5u);
    EXPECT_EQ (Access::slotState (*store, 5).values[1], 2.0f);
    EXPECT_EQ (Access::count (*store, 5), 1u);
    EXPECT_EQ (Access::count (*store, 63), 0u);  // the replaced slot, free again
    for (std::size_t slot = 0; slot <= 62; ++slot)
    {
        if (slot != 5)
        {
            ASSERT_EQ (Access::count (*store, slot), 1u) << "slot " << slot;  // pins never touched
        }
    }

    for (std::size_t slot = 0; slot <= 62; ++slot)
        if (slot != 5)
            Access::setCount (*store, slot, 0);
    expectQuiet (*store);
}

TEST (ParameterStateStoreTest, ReadRefusesClaimedAndSaturatedSlots)
{
    struct Case
    {
        std::uint32_t count;
        bool readable;
    };
    const Case cases[] = {
        { ParameterStateStore::claimedCount, false },     // a writer is filling it
        { 0x7FFFFFFFu, false },                           // pins saturated: never raised further
        { ParameterStateStore::maxPinnableCount, true },  // the last pin that still fits
    };

    for (const auto& c : cases)
    {
        auto store = ParameterStateStore::create();
        store->update ([] (ParameterState& s) noexcept { s.values[2] = 3.0f; });
        const auto current = slotOf (Access::head (*store));
        Access::setCount (*store, current, c.count);

        ParameterState out;
        out.values.fill (-1.0f);
        out.factoryProgram = -1;
        std::uint64_t version = 12345;

        EXPECT_EQ (store->readVersion (out, version), c.readable) << std::hex << c.count;
        EXPECT_EQ (Access::count (*store, current), c.count) << std::hex << c.count;

        if (c.readable)
        {
            EXPECT_EQ (version, 65u);
            EXPECT_EQ (out.values[2], 3.0f);
        }
        else
        {
            EXPECT_EQ (version, 12345u);
            for (auto value : out.values)
                EXPECT_EQ (value, -1.0f);
            EXPECT_EQ (out.factoryProgram, -1);
        }
    }
}

TEST (ParameterStateStoreTest, ReadAndUpdateAllocateNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();
    auto store = ParameterStateStore::create();
    ParameterState state;
    std::uint64_t version = 0;

    zarnak::test::ScopedAllocationCount count;
    for (int i = 0; i < 100; ++i)
    {
        store->update ([i] (ParameterState& s) noexcept { s.values[static_cast<std::size_t> (i % 18)] += 1.0f; });
        ASSERT_TRUE (store->readVersion (state, version));
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_EQ (count.deallocations(), 0u);
}

// Writers each own a pair of values (always written equal) and all increment one shared counter;
// factoryProgram carries a checksum of those values. A copy mixing two versions breaks the pair or the checksum,
// and a lost update leaves the shared counter short.
constexpr int writerCount = 3;
constexpr std::size_t sharedCounter = 16;

std::int32_t checksum (const ParameterState& s)
{
    std::int64_t sum = static_cast<std::int64_t> (s.values[sharedCounter]);
    for (int w = 0; w < writerCount; ++w)
        sum += static_cast<std::int64_t> (s.values[static_cast<std::size_t> (2 * w)]) * (w + 2);
    return static_cast<std::int32_t> (sum);
}

struct ReaderReport
{
    std::uint64_t reads = 0, failures = 0, torn = 0, wentBack = 0;
    std::size_t allocations = 0;
};

// Checks one copy and that nothing moved backwards since this reader's previous copy.
void check (const ParameterState& s, std::uint64_t version, ParameterState& previous, std::uint64_t& previousVersion,
            ReaderReport& report)
{
    ++report.reads;
    bool intact = s.factoryProgram == checksum (s);
    for (int w = 0; w < writerCount; ++w)
        intact = intact && s.values[static_cast<std::size_t> (2 * w)] == s.values[static_cast<std::size_t> (2 * w + 1)];
    if (! intact)
        ++report.torn;

    bool forward = version >= previousVersion && s.values[sharedCounter] >= previous.values[sharedCounter];
    for (int w = 0; w < writerCount; ++w)
        forward =
            forward && s.values[static_cast<std::size_t> (2 * w)] >= previous.values[static_cast<std::size_t> (2 * w)];
    if (! forward)
        ++report.wentBack;

    previous = s;
    previousVersion = version;
}

TEST (ParameterStateStoreTest, StressConcurrentWritersAndReadersLoseNothingAndCopyNothingTorn)
{
    auto store = ParameterStateStore::create();
    std::atomic<bool> stop { false };
    constexpr int maxWritesPerWriter = 1 << 20;  // keeps every counter exact in a float

    std::vector<int> lastWritten (writerCount, 0);
    std::vector<std::size_t> writerAllocations (writerCount, 0);
    std::vector<ReaderReport> reports (3);
    std::vector<std::thread> threads;

    for (int w = 0; w < writerCount; ++w)
        threads.emplace_back (
            [&, w]
            {
                zarnak::test::ScopedAllocationCount count;
                const auto first = static_cast<std::size_t> (2 * w);
                int n = 0;
                while (! stop.load (std::memory_order_relaxed) && n < maxWritesPerWriter)
                {
                    const auto value = static_cast<float> (++n);
                    store->update (
                        [first, value] (ParameterState& s) noexcept
                        {
                            s.values[first] = value;
                            s.values[first + 1] = value;
                            s.values[sharedCounter] += 1.0f;
                            s.factoryProgram = checksum (s);
                        });
                }
                lastWritten[static_cast<std::size_t> (w)] = n;
                writerAllocations[static_cast<std::size_t> (w)] = count.allocations();
            });

    // Two readers that retry, like the editor and the host's message thread.
    for (std::size_t r = 0; r < 2; ++r)
        threads.emplace_back (
            [&, r]
            {
                ParameterState previous;
                std::uint64_t previousVersion = 0;
                while (! stop.load (std::memory_order_relaxed))
                {
                    ParameterState s;
                    const auto version = store->readWithRetry (s);
                    check (s, version, previous, previousVersion, reports[r]);
                }
            });

    // One reader like the audio block: a single bounded read per round, keeping its copy when the read fails.
    threads.emplace_back (
        [&]
        {
            auto& report = reports[2];
            zarnak::test::ScopedAllocationCount count;
            ParameterState previous;
            std::uint64_t previousVersion = 0;
            while (! stop.load (std::memory_order_relaxed))
            {
                ParameterState s;
                std::uint64_t version = 0;
                if (store->readVersion (s, version))
                    check (s, version, previous, previousVersion, report);
                else
                    ++report.failures;
            }
            report.allocations = count.allocations();
        });

    std::this_thread::sleep_for (std::chrono::seconds (1));
    stop = true;
    for (auto& t : threads)
        t.join();

    ParameterState last;
    store->readWithRetry (last);
    int totalWrites = 0;
    for (int w = 0; w < writerCount; ++w)
    {
        const auto n = lastWritten[static_cast<std::size_t> (w)];
        totalWrites += n;
        EXPECT_GT (n, 0) << "writer " << w << " never published";
        EXPECT_EQ (last.values[static_cast<std::size_t> (2 * w)], static_cast<float> (n)) << "writer " << w;
    }
    EXPECT_EQ (last.values[sharedCounter], static_cast<float> (totalWrites)) << "an update was lost";
    EXPECT_EQ (last.factoryProgram, checksum (last));
    EXPECT_EQ (Access::head (*store) / 64, static_cast<std::uint64_t> (totalWrites));
    expectQuiet (*store);  // no pin or writer's hold left behind

    for (std::size_t r = 0; r < reports.size(); ++r)
    {
        EXPECT_GT (reports[r].reads, 0u) << "reader " << r;
        EXPECT_EQ (reports[r].torn, 0u) << "reader " << r;
        EXPECT_EQ (reports[r].wentBack, 0u) << "reader " << r;
    }

    if (zarnak::test::allocationCountingAvailable())
    {
        EXPECT_EQ (reports[2].allocations, 0u);
        for (auto allocations : writerAllocations)
            EXPECT_EQ (allocations, 0u);
    }
}

}  // namespace
}  // namespace brackwen
