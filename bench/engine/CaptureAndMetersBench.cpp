/*
 * Times the audio-thread work on stereo blocks and the message-thread reads that follow it. The
 * audio-thread work is capturing into the spectrum transport and measuring level meters. The reads
 * pull the latest spectrum snapshot and the meter snapshot. Each block bench builds left and right
 * sines once, so every iteration feeds the same data. SetItemsProcessed counts frames per
 * iteration, so items per second is frames per second. Most benches set consumerCount to 1, as an
 * open editor does. idleCapture leaves it as constructed, to time the transport's path with no
 * consumer.
 */
#include "GeneratedSignals.h"
#include "LevelMeters.h"
#include "MeterSnapshot.h"
#include "SpectrumTransport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The audio-thread side of one stereo block: capture in and out, measure in and out, publish.
void audioSide (benchmark::State& state)
{
    // The argument is the block length in frames per channel. It is converted once to int for the
    // calls and to size_t for the generators.
    const int n = static_cast<int> (state.range (0));
    const auto length = static_cast<std::size_t> (n);
    const auto left = zarnak::test::sine (length, 0.5f, 0.01f, 0.0f),
               right = zarnak::test::sine (length, 0.5f, 0.01f, 1.0f);
    // The same two buffers serve as both input and output. Both captures and both meters therefore
    // see identical samples; only the order of calls matches a real block.
    const float* data[] = { left.data(), right.data() };

    auto transport = std::make_unique<brackwen::SpectrumTransport>();
    transport->prepare (48000.0, 0.0f);
    transport->consumerCount = 1;
    brackwen::LevelMeters meters;
    meters.prepare (48000.0);
    MeterSnapshot snapshot;
    float gainDb = 0.0f;

    for (auto _ : state)
    {
        gainDb = gainDb == 0.0f ? 6.0f : 0.0f;  // keep the input-gain ramp moving
        // The input is measured before capture and the output after endOutput. publish comes last,
        // so each snapshot carries both sides of the same block.
        meters.measure (meters.input, data, 2, n);
        transport->beginInput (data, 2, n, gainDb, false);
        transport->endOutput (data, 2, n);
        meters.measure (meters.output, data, 2, n);
        snapshot.publish (meters, 2);
        // Makes the writes into the transport, meters and snapshot count as observed, so the loop
        // body cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Frames, not samples across both channels. For example, Arg 512 over 1000 iterations gives
    // 512000 items.
    state.SetItemsProcessed (state.iterations() * n);
}
BENCHMARK (audioSide)->Arg (64)->Arg (512)->Arg (4096);

void captureBlock (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    const auto length = static_cast<std::size_t> (n);
    const auto left = zarnak::test::sine (length, 0.5f, 0.01f, 0.0f),
               right = zarnak::test::sine (length, 0.5f, 0.01f, 1.0f);
    const float* data[] = { left.data(), right.data() };
    auto transport = std::make_unique<brackwen::SpectrumTransport>();
    transport->consumerCount = 1;
    // The second argument is the input gain in dB. It is registered only at 0 dB, so the gain
    // stays constant and no ramp runs here.
    const float gainDb = static_cast<float> (state.range (1));

    for (auto _ : state)
    {
        transport->beginInput (data, 2, n, gainDb, false);
        transport->endOutput (data, 2, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}
BENCHMARK (captureBlock)->Args ({ 512, 0 });

void measureBlock (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    const auto length = static_cast<std::size_t> (n);
    const auto left = zarnak::test::sine (length, 0.5f, 0.01f, 0.0f),
               right = zarnak::test::sine (length, 0.5f, 0.01f, 1.0f);
    const float* data[] = { left.data(), right.data() };
    brackwen::LevelMeters meters;

    for (auto _ : state)
    {
        meters.measure (meters.input, data, 2, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}
BENCHMARK (measureBlock)->Arg (512);

void idleCapture (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    const auto left = zarnak::test::sine (static_cast<std::size_t> (n), 0.5f, 0.01f);
    // Both channel pointers refer to one buffer; only the cost of the call matters in this bench.
    const float* data[] = { left.data(), left.data() };
    // consumerCount is not set here, unlike in every other transport bench in this file.
    auto transport = std::make_unique<brackwen::SpectrumTransport>();

    for (auto _ : state)
    {
        transport->beginInput (data, 2, n, 0.0f, false);
        transport->endOutput (data, 2, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}
BENCHMARK (idleCapture)->Arg (512);

void readLatest (benchmark::State& state)
{
    const auto left = zarnak::test::sine (8192, 0.5f, 0.01f);
    const float* data[] = { left.data(), left.data() };
    auto transport = std::make_unique<brackwen::SpectrumTransport>();
    transport->consumerCount = 1;
    // One 8192-frame block is captured once before the loop. Every read then copies the same
    // unchanged data, which times the copy without any new capture.
    transport->beginInput (data, 2, 8192, 0.0f, false);
    transport->endOutput (data, 2, 8192);
    auto snapshot = std::make_unique<brackwen::SpectrumTransport::Snapshot>();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (transport->readLatest (*snapshot));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (readLatest);

void meterRead (benchmark::State& state)
{
    // Nothing is ever published to this snapshot, so each read returns its initial state.
    MeterSnapshot snapshot;
    for (auto _ : state)
        benchmark::DoNotOptimize (snapshot.read());
}
BENCHMARK (meterRead);
}  // namespace
