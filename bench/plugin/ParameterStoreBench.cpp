/*
 * Times the parameter state store in three cases: a versioned read with no writers, one thread
 * updating, and one reader racing two writer threads. update takes a noexcept callback that edits
 * a ParameterState. readVersion copies the state into the caller's object, takes the version by
 * reference and returns whether the read succeeded.
 */
#include "ParameterStateStore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using brackwen::ParameterState;
using brackwen::ParameterStateStore;

void readVersionUncontended (benchmark::State& state)
{
    auto store = ParameterStateStore::create();
    ParameterState copy;
    std::uint64_t version = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (store->readVersion (copy, version));
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (readVersionUncontended);

void updateUncontended (benchmark::State& state)
{
    auto store = ParameterStateStore::create();
    float value = 0.0f;

    for (auto _ : state)
    {
        value += 1.0f;
        // Each update writes a new value, so each publication differs from the one before.
        store->update ([value] (ParameterState& s) noexcept { s.values[5] = value; });
    }
}
BENCHMARK (updateUncontended);

// One reader (like the audio block) while two other threads publish as fast as they can. Reports the share of
// reads that failed all their attempts.
void readVersionWithTwoWriters (benchmark::State& state)
{
    auto store = ParameterStateStore::create();
    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;

    for (std::size_t w = 0; w < 2; ++w)
        writers.emplace_back (
            [&store, &stop, w]
            {
                float value = 0.0f;
                while (! stop.load (std::memory_order_relaxed))
                {
                    value += 1.0f;
                    // Each writer edits its own slot, values[0] or values[1].
                    store->update ([w, value] (ParameterState& s) noexcept { s.values[w] = value; });
                }
            });

    ParameterState copy;
    std::uint64_t version = 0;
    std::int64_t failures = 0;

    for (auto _ : state)
    {
        if (! store->readVersion (copy, version))
            ++failures;
        benchmark::DoNotOptimize (copy);
    }

    // The flag is set before the joins; otherwise the writers, which poll it in a loop, would
    // never end.
    stop = true;
    for (auto& t : writers)
        t.join();

    // The share of failed reads, for example 30 failures in 1000 iterations gives 0.03.
    state.counters["failed reads"] =
        benchmark::Counter (static_cast<double> (failures) / static_cast<double> (state.iterations()));
}
// Wall-clock time, because the writer threads load the machine outside the reader's CPU time.
BENCHMARK (readVersionWithTwoWriters)->UseRealTime();

}  // namespace
