/*
 * Stress-tests the capture path: one writer thread feeds coded audio blocks of random size through
 * SpectrumTransport, with random restarts and meter publishes. Two spectrum readers check each
 * copy that readLatest accepts, and a meter reader checks that published sequences never go back.
 * codeFor ties each sample to its generation, position and ring, so a consistent copy must contain
 * exactly the expected run of codes. rateFor gives the rate each generation must carry. The writer
 * counts its allocations, and the test requires none where counting is available.
 */
#include "LevelMeters.h"
#include "MeterSnapshot.h"
#include "SpectrumTransport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using brackwen::LevelMeters;
using brackwen::SpectrumTransport;

// A recognisable signal: the sample at position p of generation g identifies both, and each ring its own sign and
// offset, so a copy that mixes blocks, generations or rings cannot pass for a consistent one.
float codeFor (std::uint64_t generation, std::uint64_t position, int ring)
{
    // Values stay below 2^18, so each code and its +0.5 variant are exact floats; generation 1,
    // position 3 gives 7922.
    const auto m = static_cast<float> ((generation * 7919u + position) % 262144u);
    switch (ring)
    {
        case 0: return m;
        case 1: return -m;
        case 2: return m + 0.5f;
        default: return -(m + 0.5f);
    }
}

// prepare() opens odd generations with a rate of its own; reset() keeps the rate for the following even one.
float rateFor (std::uint64_t generation)
{
    constexpr std::array<float, 3> rates { 44100.0f, 48000.0f, 96000.0f };
    // Worked values: generations 1 and 2 give 44100, 3 and 4 give 48000, and 5 and 6 give 96000.
    const auto prepared = (generation % 2u == 1u) ? generation : generation - 1u;
    return rates[(prepared / 2u) % 3u];
}

bool consistent (const SpectrumTransport::Snapshot& snapshot)
{
    if (snapshot.channels != 2 || snapshot.sampleRate != static_cast<double> (rateFor (snapshot.generation)))
        return false;

    // The copy holds the last snapshotSize samples written, so its first sample is at writeCount -
    // snapshotSize.
    const auto first = snapshot.writeCount - SpectrumTransport::snapshotSize;
    for (int r = 0; r < 4; ++r)
        for (std::size_t k = 0; k < SpectrumTransport::snapshotSize; ++k)
            if (snapshot.rings[static_cast<std::size_t> (r)][k] != codeFor (snapshot.generation, first + k, r))
                return false;

    return true;
}

struct Shared
{
    std::unique_ptr<SpectrumTransport> transport = std::make_unique<SpectrumTransport>();
    MeterSnapshot meters;
    // Set by the writer when it finishes; it ends the reader loops.
    std::atomic<bool> writerDone { false };
};

struct WriterReport
{
    std::size_t allocations = 0;
    std::uint64_t blocks = 0;
    std::uint64_t restarts = 0;
};

void runWriter (Shared& shared, WriterReport& report)
{
    constexpr int longBlock = 20000;  // longer than a ring
    auto& transport = *shared.transport;
    LevelMeters levels;
    levels.prepare (48000.0);

    std::array<std::vector<float>, 4> buffers;
    for (auto& buffer : buffers)
        buffer.assign (longBlock, 0.0f);
    const float* input[] = { buffers[0].data(), buffers[1].data() };
    const float* output[] = { buffers[2].data(), buffers[3].data() };

    // A fixed seed gives the same random sequence each run, though thread timing still varies.
    std::mt19937 random (20261213u);
    std::uniform_int_distribution<int> blockSize (0, 1024);
    std::uniform_int_distribution<int> oneIn (0, 199);
    std::uniform_int_distribution<int> burst (1, 8);
    std::uniform_int_distribution<int> pauseMicroseconds (0, 1000);

    auto generation = transport.generation.load (std::memory_order_relaxed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1000);

    // Codes start at the transport's writePosition, so consecutive blocks continue one position
    // sequence; rings 0 and 1 are inputs, and 2 and 3 are outputs.
    auto writeBlock = [&] (int n, bool unity)
    {
        const auto position = transport.writePosition;
        for (int i = 0; i < n; ++i)
            for (int r = 0; r < 4; ++r)
                buffers[static_cast<std::size_t> (r)][static_cast<std::size_t> (i)] =
                    codeFor (generation, position + static_cast<std::uint64_t> (i), r);

        transport.beginInput (input, 2, n, 0.0f, unity);
        transport.endOutput (output, 2, n);

        levels.measure (levels.input, input, 2, n);
        levels.measure (levels.output, output, 2, n);
        // Meters are published only for non-empty blocks, since the block size can be 0.
        if (n > 0)
        {
            // The value published with sequence s is s, so a reader can tell an older one.
            levels.input[0].peak = static_cast<float> (shared.meters.publishCount + 1u);
            shared.meters.publish (levels, 2);
        }
        ++report.blocks;
    };

    {
        zarnak::test::ScopedAllocationCount allocations;

        // Runs until one second has passed or 200000 blocks have been written.
        while (std::chrono::steady_clock::now() < deadline && report.blocks < 200000)
        {
            const int blocks = burst (random);
            for (int b = 0; b < blocks; ++b)
            {
                // About one block in 200 starts a new generation: odd generations call prepare,
                // even ones call reset.
                if (oneIn (random) == 0)
                {
                    ++generation;
                    if (generation % 2u == 1u)
                        transport.prepare (static_cast<double> (rateFor (generation)), 0.0f);
                    else
                        transport.reset();
                    levels.reset();
                    shared.meters.publishReset();
                    ++report.restarts;
                }

                // Four in 200 blocks are longer than a ring; the rest are 0 to 1024 samples, and
                // 20 in 200 are written with the unity flag.
                const int n = oneIn (random) < 4 ? longBlock : blockSize (random);
                writeBlock (n, oneIn (random) < 20);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (pauseMicroseconds (random)));
        }

        // Leave a full copy behind, so that every reader's last attempt succeeds.
        while (transport.writeCount.load (std::memory_order_relaxed) < SpectrumTransport::snapshotSize)
            writeBlock (1024, false);

        report.allocations = allocations.allocations();
    }

    shared.writerDone.store (true);
}

struct ReaderReport
{
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t inconsistent = 0;
};

void runSpectrumReader (const Shared& shared, ReaderReport& report)
{
    auto snapshot = std::make_unique<SpectrumTransport::Snapshot>();

    auto attempt = [&]
    {
        // A rejected attempt yields the thread and is counted but not checked.
        if (! shared.transport->readLatest (*snapshot))
        {
            ++report.rejected;
            std::this_thread::yield();
            return;
        }
        ++report.accepted;
        if (! consistent (*snapshot))
            ++report.inconsistent;
    };

    while (! shared.writerDone.load())
        attempt();

    // One last try after the writer is done; the writer left a full copy behind, so this try has
    // one to read.
    attempt();
}

struct MeterReport
{
    std::uint64_t reads = 0;
    std::uint64_t backwards = 0;  // a sequence older than the previous one
    std::uint64_t stale = 0;      // values older than their sequence
};

void runMeterReader (Shared& shared, MeterReport& report)
{
    std::uint32_t previous = 0;
    while (! shared.writerDone.load())
    {
        // An editor opening and closing while the audio runs.
        shared.transport->consumerCount.fetch_add (1, std::memory_order_relaxed);

        const auto values = shared.meters.read();
        ++report.reads;
        // Sequences must never go back.
        if (values.sequence < previous)
            ++report.backwards;
        // A reset publishes zeros; anything else must be at least as new as the sequence.
        if (values.inPeak[0] != 0.0f && values.inPeak[0] < static_cast<float> (values.sequence))
            ++report.stale;
        previous = values.sequence;

        shared.transport->consumerCount.fetch_sub (1, std::memory_order_relaxed);
    }
}

TEST (CaptureConcurrencyTest, ReadersGetConsistentCopiesAndNeverHoldUpTheWriter)
{
    Shared shared;
    shared.transport->prepare (static_cast<double> (rateFor (1)), 0.0f);
    // Starts at 1; the meter reader adds and removes one around each read, so 1 is expected again
    // at the end.
    shared.transport->consumerCount.store (1);

    WriterReport writer;
    std::array<ReaderReport, 2> readers;
    MeterReport meterReader;

    std::thread writerThread (runWriter, std::ref (shared), std::ref (writer));
    std::thread spectrumThreads[] = { std::thread (runSpectrumReader, std::cref (shared), std::ref (readers[0])),
                                      std::thread (runSpectrumReader, std::cref (shared), std::ref (readers[1])) };
    std::thread meterThread (runMeterReader, std::ref (shared), std::ref (meterReader));

    writerThread.join();
    for (auto& thread : spectrumThreads)
        thread.join();
    meterThread.join();

    EXPECT_GT (writer.blocks, 0u);
    EXPECT_GT (writer.restarts, 0u);
    // The allocation check applies only where allocations can be counted.
    if (zarnak::test::allocationCountingAvailable())
    {
        EXPECT_EQ (writer.allocations, 0u) << "the writer side allocated";
    }

    for (const auto& reader : readers)
    {
        EXPECT_GT (reader.accepted, 0u);
        EXPECT_EQ (reader.inconsistent, 0u) << "of " << reader.accepted << " accepted copies";
    }

    EXPECT_GT (meterReader.reads, 0u);
    EXPECT_EQ (meterReader.backwards, 0u);
    EXPECT_EQ (meterReader.stale, 0u);
    EXPECT_EQ (shared.transport->consumerCount.load(), 1);

    std::printf (
        "blocks %llu, restarts %llu; copies accepted %llu + %llu, rejected %llu + %llu; meter reads %llu\n",
        static_cast<unsigned long long> (writer.blocks), static_cast<unsigned long long> (writer.restarts),
        static_cast<unsigned long long> (readers[0].accepted), static_cast<unsigned long long> (readers[1].accepted),
        static_cast<unsigned long long> (readers[0].rejected), static_cast<unsigned long long> (readers[1].rejected),
        static_cast<unsigned long long> (meterReader.reads));
}

}  // namespace
