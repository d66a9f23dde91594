// The whole plug-in as a host runs it: the built bundle loaded through the project's VST3 host, 48 kHz stereo,
// 512-sample blocks. "realtime" is seconds of audio processed per second of processing (CPU) time.

#include "HostSession.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace
{
using namespace zarnak;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Loads the built bundle from the compile-time path, picks the factory program named "DrumSmasher"
// and prepares at 48 kHz with 512-sample blocks. On a load failure it prints the error and exits
// with status 1 before any benchmark runs.
std::unique_ptr<host::HostSession> loadPrepared()
{
    juce::String error;
    auto session = host::HostSession::load (juce::File (ZARNAK_BUNDLE_PATH), error);

    if (session == nullptr)
    {
        std::cerr << error << "\n";
        std::exit (1);
    }

    session->selectProgram (session->findProgram ("DrumSmasher"));
    session->prepare (rate, blockSize);
    return session;
}

void setRealtimeCounter (benchmark::State& state)
{
    // Audio seconds are iterations × 512 / 48000, reported as a rate over CPU time. For example,
    // 93750 iterations are 1000 s of audio; taking 10 s of CPU gives 100.
    state.counters["realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

template <typename BeforeBlock>
void runBlocks (benchmark::State& state, host::HostSession& session, bool bypassed, BeforeBlock&& beforeBlock)
{
    // The drum signal is generated once and is 64 blocks long (32768 samples per channel).
    const auto source = host::makeTestSignal (host::TestSignal::drums, rate, 2, blockSize * 64);
    juce::AudioBuffer<float> block (2, blockSize);
    // The pointers are taken once; copyFrom writes into the same storage every iteration.
    float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };
    int index = 0;

    for (auto _ : state)
    {
        // Cycles through the 64 slices; block 64 reuses offset 0.
        const auto offset = (index % 64) * blockSize;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, offset, blockSize);

        // This runs inside the timed region, so the cost of setting parameters is part of the
        // result.
        beforeBlock (index);
        session.processBlock (channels, 2, blockSize, bypassed);
        benchmark::DoNotOptimize (channels[0][0]);
        ++index;
    }

    setRealtimeCounter (state);
}

void HostSteadyState (benchmark::State& state)
{
    auto session = loadPrepared();
    runBlocks (state, *session, false, [] (int) {});
}

// Every block carries new values for a drive, a level, the mix and an edge: ramps and edge crossfades never
// settle.
void HostUnderContinuousAutomation (benchmark::State& state)
{
    auto session = loadPrepared();
    auto* drive = session->findParameter ("pre1");
    auto* level = session->findParameter ("post2");
    auto* mix = session->findParameter ("mix");
    auto* edge = session->findParameter ("edge2");

    runBlocks (state, *session, false,
               [&] (int index)
               {
                   // The phase climbs 0 to 0.995 over 200 blocks and then jumps back. At index 250
                   // the phase is 0.25, so drive gets 0.25, level 0.75, mix 0.625 and edge 0.45.
                   // The edge stays within 0.4 to 0.6.
                   const auto phase = static_cast<float> (index % 200) / 200.0f;
                   drive->setValue (phase);
                   level->setValue (1.0f - phase);
                   mix->setValue (0.5f + 0.5f * phase);
                   edge->setValue (0.4f + 0.2f * phase);
               });
}

void HostBypassed (benchmark::State& state)
{
    auto session = loadPrepared();
    runBlocks (state, *session, true, [] (int) {});
}

BENCHMARK (HostSteadyState)->Unit (benchmark::kMicrosecond);
BENCHMARK (HostUnderContinuousAutomation)->Unit (benchmark::kMicrosecond);
BENCHMARK (HostBypassed)->Unit (benchmark::kMicrosecond);

}  // namespace

int main (int argc, char** argv)
{
    // Held for the whole of main, so it spans every benchmark and every session they load.
    const host::FrameworkScope framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
