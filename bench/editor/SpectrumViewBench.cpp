#include "SpectrumComponent.h"

#include "../../tests/plugin/TestProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

// A 952 x 326 view over a transport fed like a 48 kHz host between two 30 Hz ticks (1600 frames of noise plus a
// few tones), so that every tick copies and analyses four rings.
struct ViewRig
{
    zarnak::test::TestProcessor processor;
    brackwen::Parameters parameters { processor };
    std::unique_ptr<brackwen::SpectrumTransport> transport = std::make_unique<brackwen::SpectrumTransport>();
    std::unique_ptr<brackwen::ui::SpectrumComponent> view;
    std::vector<float> left, right;
    std::mt19937 random { 1 };
    std::uint64_t position = 0;

    ViewRig()
    {
        transport->consumerCount.store (1);
        view = std::make_unique<brackwen::ui::SpectrumComponent> (parameters, *transport);
        view->setBounds (0, 0, 952, 326);

        for (int i = 0; i < 8; ++i)
            feed();
        view->tick (1.0f / 30.0f);
    }

    void feed()
    {
        constexpr int frames = 1600;
        left.resize (frames);
        right.resize (frames);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);

        for (int i = 0; i < frames; ++i)
        {
            const auto t = static_cast<double> (position++) / 48000.0;
            const auto tones = 0.3 * std::sin (2.0 * 3.141592653589793 * 110.0 * t)
                               + 0.1 * std::sin (2.0 * 3.141592653589793 * 2500.0 * t);
            left[static_cast<size_t> (i)] = static_cast<float> (tones) + noise (random);
            right[static_cast<size_t> (i)] = static_cast<float> (0.5 * tones) + noise (random);
        }

        const float* channels[] { left.data(), right.data() };
        transport->beginInput (channels, 2, frames, 0.0f, false);
        transport->endOutput (channels, 2, frames);
    }
};

// One editor tick of the view: the copy of four rings, four transforms and the handle layout.
void spectrumViewTick (benchmark::State& state)
{
    ViewRig rig;
    std::uint64_t analyses = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.feed();
        const auto before = rig.view->lastAnalysedCount;
        state.ResumeTiming();

        rig.view->tick (1.0f / 30.0f);

        analyses += rig.view->lastAnalysedCount != before ? 1 : 0;
    }

    state.counters["analysed"] =
        benchmark::Counter (static_cast<double> (analyses) / static_cast<double> (state.iterations()));
}
BENCHMARK (spectrumViewTick)->Unit (benchmark::kMicrosecond);

// One paint of the whole view with its handles into a software image: grids, texts, regions, traces, lines.
// Argument: 3 both traces (the editor's usual state), 2 output only, 1 input only, 0 none.
void spectrumViewPaint (benchmark::State& state)
{
    ViewRig rig;
    rig.view->showInput = (state.range (0) & 1) != 0;
    rig.view->showOutput = (state.range (0) & 2) != 0;
    juce::Image image (juce::Image::ARGB, 952, 326, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.view->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (500, 150));
    }
}
BENCHMARK (spectrumViewPaint)->Arg (3)->Arg (2)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

// The handle layout alone, as on every drag event.
void spectrumViewLayout (benchmark::State& state)
{
    ViewRig rig;

    for (auto _ : state)
        rig.view->layoutHandles();
}
BENCHMARK (spectrumViewLayout)->Unit (benchmark::kMicrosecond);

}  // namespace
