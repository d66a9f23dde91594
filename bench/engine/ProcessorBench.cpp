// Engine cost at 48 kHz stereo, 256-frame blocks, for the scalar block loop and every vector width this processor
// has (the name's suffix). Counters: "s_per_frame" (CPU seconds per stereo frame, shown with an SI prefix, so
// "20n" is 20 ns) and "realtime_x" (seconds of audio per CPU second).
#include "GeneratedSignals.h"
#include "Processor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Fixture
{
    brackwen::Processor engine { brackwen::ControlMode::Smoothed };
    std::vector<float> input[2], buffer[2];
    float* channels[2];

    Fixture (const brackwen::Settings& settings, brackwen::VectorWidth width)
    {
        engine.setVectorWidth (width);
        for (int c = 0; c < 2; ++c)
        {
            input[c] = zarnak::test::noise (blockSize, 0.7f, 12345u + static_cast<std::uint32_t> (c));
            buffer[c] = input[c];
            channels[c] = buffer[c].data();
        }
        engine.sampleRate = sampleRate;
        engine.setSettings (settings);
        processBlock();  // from here on changes ramp and edges crossfade
    }

    void processBlock()
    {
        // Fresh input every block, so the cost does not depend on the previous block's output.
        for (int c = 0; c < 2; ++c)
            std::copy (input[c].begin(), input[c].end(), buffer[c].begin());
        engine.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (buffer[0].data());
        benchmark::DoNotOptimize (buffer[1].data());
    }
};

brackwen::Settings drivenSettings()
{
    brackwen::Settings settings;
    settings.drive = { 6.0f, 9.0f, 12.0f, 3.0f };
    settings.level = { -2.0f, 0.0f, -4.0f, 1.0f };
    settings.shape = 2;
    settings.mix = 0.8f;
    return settings;
}

void setCounters (benchmark::State& state)
{
    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["s_per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

void steadyState (benchmark::State& state, brackwen::VectorWidth width)
{
    Fixture fixture (drivenSettings(), width);
    for (auto _ : state)
        fixture.processBlock();
    setCounters (state);
}

// Every block retargets every gain, the mix, the curve and the solo choice; 10 ms ramps are longer than a
// block, so all of them run through every block, with weighted curves and weighted solo.
void allRampsRunning (benchmark::State& state, brackwen::VectorWidth width)
{
    brackwen::Settings a = drivenSettings();
    brackwen::Settings b = a;
    b.input = 3.0f;
    b.output = -3.0f;
    b.drive = { 0.0f, 3.0f, 6.0f, 9.0f };
    b.level = { 1.0f, 2.0f, 3.0f, 4.0f };
    b.shape = 4;
    b.soloBand = 2;
    b.mix = 0.3f;
    Fixture fixture (a, width);
    bool toB = true;
    for (auto _ : state)
    {
        fixture.engine.setSettings (toB ? b : a);
        toB = ! toB;
        fixture.processBlock();
    }
    setCounters (state);
}

// All five edges alternate between two sets; whenever the last crossfades have ended the next ones start,
// so four crossfades run all the time and their filter designs are included.
void fourCrossfadesRunning (benchmark::State& state, brackwen::VectorWidth width)
{
    brackwen::Settings a = drivenSettings();
    brackwen::Settings b = a;
    b.edges = { 40.0, 180.0, 900.0, 5000.0, 16000.0 };
    Fixture fixture (a, width);
    bool toB = true;
    for (auto _ : state)
    {
        if (! fixture.engine.transition (0).active)
        {
            fixture.engine.setSettings (toB ? b : a);
            toB = ! toB;
        }
        fixture.processBlock();
    }
    setCounters (state);
}

// The worst single block: the one that starts four crossfades and so designs eight filters on the audio thread.
void blockStartingFourCrossfades (benchmark::State& state, brackwen::VectorWidth width)
{
    brackwen::Settings moved = drivenSettings();
    moved.edges = { 40.0, 180.0, 900.0, 5000.0, 16000.0 };
    Fixture prepared (drivenSettings(), width);
    prepared.engine.setSettings (moved);
    Fixture fixture (drivenSettings(), width);
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.engine = prepared.engine;
        state.ResumeTiming();
        fixture.processBlock();
    }
    setCounters (state);
}
const bool registered = []
{
    using Function = void (*) (benchmark::State&, brackwen::VectorWidth);
    const std::pair<const char*, Function> cases[] { { "steadyState", steadyState },
                                                     { "allRampsRunning", allRampsRunning },
                                                     { "fourCrossfadesRunning", fourCrossfadesRunning },
                                                     { "blockStartingFourCrossfades", blockStartingFourCrossfades } };
    for (const auto& [name, function] : cases)
        for (const auto width : { brackwen::VectorWidth::scalar, brackwen::VectorWidth::sse2,
                                  brackwen::VectorWidth::avx2, brackwen::VectorWidth::avx512 })
            if (brackwen::isSupported (width))
                benchmark::RegisterBenchmark ((std::string (name) + "/" + brackwen::nameOf (width)).c_str(), function,
                                              width);
    return true;
}();
}  // namespace
