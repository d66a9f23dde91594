#include "Bandpass.h"
#include "GeneratedSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Per-sample cost of one filter; items per second is samples per second.
void processBlock (benchmark::State& state, const recovered::BandpassDesign& design)
{
    recovered::Bandpass filter;
    filter.install (design);
    const std::vector<float> input = zarnak::test::noise (4096, 0.5f, 12345u);

    for (auto _ : state)
    {
        for (const float x : input)
        {
            float y = filter.process (x);
            benchmark::DoNotOptimize (y);
        }
    }
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (input.size()));
}

void BM_ProcessDirect (benchmark::State& state)
{
    processBlock (state, recovered::designBandpass (48000, 1150, 2000, true));
}

void BM_ProcessCascade (benchmark::State& state)
{
    processBlock (state, recovered::rawBiquadCascade (48000, 1150, 2000));
}

// One design as the engine makes it when an edge moves (accepted at the first attempt).
void BM_DesignDirect (benchmark::State& state)
{
    double high = 2000.0;
    for (auto _ : state)
    {
        auto design = recovered::designBandpass (48000, 1150, high, true);
        benchmark::DoNotOptimize (design);
        high = high == 2000.0 ? 2001.0 : 2000.0;
    }
}

// The slow paths: the cascade fallback, and one widening step.
void BM_DesignCascadeFallback (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto design = recovered::designBandpass (48000, 1, 1.0000001, false);
        benchmark::DoNotOptimize (design);
    }
}

void BM_DesignWidened (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto design = recovered::designBandpass (48000, 0, 1000, false);
        benchmark::DoNotOptimize (design);
    }
}

BENCHMARK (BM_ProcessDirect);
BENCHMARK (BM_ProcessCascade);
BENCHMARK (BM_DesignDirect);
BENCHMARK (BM_DesignCascadeFallback);
BENCHMARK (BM_DesignWidened);
}  // namespace
