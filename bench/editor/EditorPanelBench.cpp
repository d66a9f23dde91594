#include "BrackwenAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int width = 1280, height = 820;

// Opening the editor: construction of the window and its panel up to the end of the first paint of the whole
// panel at the default size (the closing is not timed).
void EditorOpenToFirstPaint (benchmark::State& state)
{
    BrackwenAudioProcessor processor;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        auto editor = std::make_unique<BrackwenAudioProcessorEditor> (processor);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (EditorOpenToFirstPaint)->Unit (benchmark::kMillisecond);

// One tick of the 30 Hz timer and one paint of the whole panel at 1280 x 820, with new audio captured before
// every tick (1600 samples at 48 kHz, one tick's worth), so that every tick analyses both spectra.
void EditorTickAndPaint (benchmark::State& state)
{
    constexpr int blockSize = 1600;
    BrackwenAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    BrackwenAudioProcessorEditor editor (processor);
    auto& content = *editor.content;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    auto process = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
        processor.processBlock (block, midi);
    };

    // Enough samples captured since the editor opened for the first analysis.
    for (int i = 0; i < 6; ++i)
        process();

    auto now = content.lastTickMs;
    std::int64_t analysed = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        process();
        const auto lastAnalysed = content.spectrum.lastAnalysedCount;
        state.ResumeTiming();

        now += 1000.0 / 30.0;
        content.tick (now);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));

        if (content.spectrum.lastAnalysedCount != lastAnalysed)
            ++analysed;
    }

    state.counters["analysed"] =
        benchmark::Counter (static_cast<double> (analysed), benchmark::Counter::kAvgIterations);
}
BENCHMARK (EditorTickAndPaint)->Unit (benchmark::kMillisecond);

}  // namespace
