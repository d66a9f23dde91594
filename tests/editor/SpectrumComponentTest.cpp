#include "SpectrumViewFixture.h"

#include "Palette.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace zarnak::test;
namespace ui = brackwen::ui;

TEST_F (SpectrumViewTest, PlotAndMappingsAt952By326)
{
    makeView();
    EXPECT_EQ (view->plotArea(), juce::Rectangle<float> (44.0f, 57.0f, 864.0f, 241.0f));

    const std::pair<double, float> x[] { { 0.0, 44.0f },      { 20.0, 44.0f },     { 30.0, 93.41f },
                                         { 100.0, 240.13f },  { 1000.0, 520.72f }, { 20000.0, 885.78f },
                                         { 24000.0, 908.0f }, { 96000.0, 908.0f }, { -5.0, 44.0f } };
    for (auto [hz, expected] : x)
        EXPECT_NEAR (view->xForFrequency (hz), expected, 0.005f) << hz;

    const std::pair<float, float> dbfs[] { { -120.0f, 298.0f }, { -90.0f, 298.0f }, { -54.0f, 207.625f },
                                           { -18.0f, 117.25f }, { 0.0f, 72.0625f }, { 6.0f, 57.0f },
                                           { 12.0f, 57.0f } };
    for (auto [db, expected] : dbfs)
        EXPECT_EQ (view->yForDecibels (db), expected) << db;

    const std::pair<float, float> gain[] {
        { 24.0f, 57.0f }, { 0.0f, 177.5f }, { -24.0f, 298.0f }, { 30.0f, 26.875f }, { -12.0f, 237.75f }
    };
    for (auto [db, expected] : gain)
        EXPECT_EQ (view->yForGain (db), expected) << db;
}

TEST_F (SpectrumViewTest, PlotNeverGoesNegative)
{
    makeView (60, 50);
    EXPECT_EQ (view->plotArea(), juce::Rectangle<float> (44.0f, 57.0f, 0.0f, 0.0f));

    // Nothing but the background.
    const auto image = renderOwnPaint (*view, 60, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), ui::graphBackground) << x << " " << y;
}

TEST_F (SpectrumViewTest, ConstructionMakesThirteenHandlesAndStartsAtTheTransportsCount)
{
    capture (3000);
    transport->reset();
    capture (1234);

    makeView();
    EXPECT_EQ (view->startCount, 1234u);
    EXPECT_EQ (view->lastAnalysedCount, 1234u);
    EXPECT_EQ (view->generation, 1u);
    EXPECT_TRUE (view->showInput);
    EXPECT_TRUE (view->showOutput);
    EXPECT_EQ (view->getTitle(), "Input and output spectrum with band controls");

    const char* labels[] { "E1", "E2", "E3", "E4", "E5", "D1", "L1", "D2", "L2", "D3", "L3", "D4", "L4" };
    const char* ids[] { "edge0", "edge1", "edge2", "edge3", "edge4", "pre0", "post0",
                        "pre1",  "post1", "pre2",  "post2", "pre3",  "post3" };

    for (size_t i = 0; i < 13; ++i)
    {
        auto& h = handle (i);
        EXPECT_EQ (h.label, labels[i]);
        EXPECT_EQ (h.param.getParameterID(), ids[i]);
        EXPECT_EQ (h.index, i);
        EXPECT_EQ (h.isEdge, i < 5);
        EXPECT_EQ (h.colour, i < 5 ? ui::muted : ui::colours[(i - 5) / 2]);
        EXPECT_EQ (h.getParentComponent(), view.get());
        EXPECT_TRUE (h.isVisible());
    }
}

// Bins outside 20..24000 Hz are skipped: a spike in the first and last used bins shows, nothing lies beyond.
TEST_F (SpectrumViewTest, TraceRunsFromTheFirstToTheLastBinInsideTheAxis)
{
    makeView();

    struct Case
    {
        double rate;
        int first, last;
    };

    for (const Case c : { Case { 48000.0, 4, 4096 }, Case { 192000.0, 1, 1024 }, Case { 44100.0, 4, 4096 } })
    {
        view->model.sampleRate = c.rate;
        view->model.outputDb.fill (-100.0f);
        view->model.outputDb[static_cast<size_t> (c.first)] = 0.0f;
        view->model.outputDb[static_cast<size_t> (c.last)] = 0.0f;

        // Wider than the view, so that bins beyond 24000 Hz would show to the right of the plot.
        juce::Image image (juce::Image::ARGB, 1200, 326, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            view->drawTrace (g, 1, juce::Colours::white, false);
        }

        const float firstX = view->xForFrequency (c.rate * c.first / 8192.0);
        const float lastX = view->xForFrequency (c.rate * c.last / 8192.0);
        const int apexY = static_cast<int> (view->yForDecibels (0.0f));

        int leftmost = 10000, rightmost = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    leftmost = std::min (leftmost, x);
                    rightmost = std::max (rightmost, x);
                }

        EXPECT_GE (leftmost, static_cast<int> (firstX) - 1) << c.rate;
        EXPECT_LE (rightmost, static_cast<int> (lastX) + 1) << c.rate;

        // The two spikes rise from the bottom to 0 dBFS at their bins.
        const auto spikeAt = [&] (float x)
        {
            for (int y = apexY; y < apexY + 4; ++y)
                for (int dx = -1; dx <= 1; ++dx)
                    if (image.getPixelAt (static_cast<int> (x) + dx, y).getAlpha() > 100)
                        return true;
            return false;
        };
        EXPECT_TRUE (spikeAt (firstX)) << c.rate;
        EXPECT_TRUE (spikeAt (lastX)) << c.rate;
    }

    // Below 40 Hz no bin lies inside the axis: nothing is drawn.
    view->model.sampleRate = 39.0;
    juce::Image image (juce::Image::ARGB, 952, 326, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        view->drawTrace (g, 0, juce::Colours::white, true);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (SpectrumViewTest, TickAnalysesOnlyNewSamplesWrittenAfterTheViewStarted)
{
    capture (5000);  // before the view: never shown
    makeView();

    capture (8191);
    view->tick (0.0f);
    EXPECT_EQ (view->lastAnalysedCount, 5000u);
    EXPECT_EQ (view->model.inputDb[1000], -100.0f);

    capture (1);
    view->tick (0.0f);
    EXPECT_EQ (view->lastAnalysedCount, 13192u);
    EXPECT_NEAR (view->model.inputDb[1000], 0.0f, 1e-3);
    EXPECT_NEAR (view->model.outputDb[1000], 0.0f, 1e-3);

    // No new samples: both spectra fall, by 35 dB per second, never below -100.
    const auto before = view->model.inputDb;
    view->tick (0.1f);
    EXPECT_EQ (view->lastAnalysedCount, 13192u);
    EXPECT_EQ (view->model.inputDb[1000], before[1000] - 3.5f);
    EXPECT_EQ (view->model.outputDb[1000], view->model.inputDb[1000]);
    EXPECT_EQ (view->model.inputDb[3000], -100.0f);

    // A new write count is analysed once: a quieter signal shows as the fall, a louder one at once.
    capture (8192, 1000, 0.01f);  // -40 dB
    view->tick (0.1f);
    EXPECT_EQ (view->lastAnalysedCount, 21384u);
    EXPECT_EQ (view->model.inputDb[1000], (before[1000] - 3.5f) - 3.5f);  // two falls of 3.5 dB

    capture (8192, 2000, 1.0f);
    view->tick (0.1f);
    EXPECT_EQ (view->lastAnalysedCount, 29576u);
    EXPECT_NEAR (view->model.inputDb[2000], 0.0f, 1e-3);
}

TEST_F (SpectrumViewTest, CaptureResetClearsTheSpectraAndWaitsForAFullCopy)
{
    makeView();
    capture (8192);
    view->tick (0.0f);
    ASSERT_NEAR (view->model.outputDb[1000], 0.0f, 1e-3);

    transport->reset();
    capture (100);  // the copy fails: fewer than 8192 samples since the reset
    view->tick (0.0f);
    EXPECT_EQ (view->generation, 1u);
    EXPECT_EQ (view->startCount, 0u);
    EXPECT_EQ (view->lastAnalysedCount, 0u);
    for (size_t k = 0; k < 4097; ++k)
    {
        ASSERT_EQ (view->model.inputDb[k], -100.0f);
        ASSERT_EQ (view->model.outputDb[k], -100.0f);
    }

    capture (8091);
    view->tick (0.0f);
    EXPECT_EQ (view->lastAnalysedCount, 0u);

    capture (1);
    view->tick (0.0f);
    EXPECT_EQ (view->lastAnalysedCount, 8192u);
    EXPECT_NEAR (view->model.inputDb[1000], 0.0f, 1e-3);

    // A copy taken while a block is being written is not used.
    const float* silence[] { nullptr, nullptr };
    transport->beginInput (silence, 0, 512, 0.0f, false);
    view->tick (1.0f);
    EXPECT_EQ (view->lastAnalysedCount, 8192u);
    EXPECT_NEAR (view->model.inputDb[1000], -35.0f, 1e-3);
    transport->endOutput (silence, 0, 512);
}

TEST_F (SpectrumViewTest, TickAllocatesNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();

    makeView();
    capture (8192);
    view->tick (0.0f);

    capture (512);
    const ScopedAllocationCount count;
    view->tick (1.0f / 30.0f);
    view->tick (1.0f / 30.0f);
    EXPECT_EQ (count.allocations(), 0u);
}

class SpectrumPaintTest : public SpectrumViewTest
{
protected:
    void SetUp() override { makeView(); }

    juce::Image render()
    {
        auto image = renderOwnPaint (*view, 952, 326);
        if (::testing::Test::HasFailure())
            saveForInspection (image, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return image;
    }
};

TEST_F (SpectrumPaintTest, BackgroundRegionsDriveLinesAndOutline)
{
    setValue (brackwen::Parameters::driveIndex (0), 24.0f);
    setValue (brackwen::Parameters::levelIndex (2), -12.0f);
    const auto image = render();

    // Background in the margins.
    EXPECT_EQ (image.getPixelAt (5, 5), ui::graphBackground);
    EXPECT_EQ (image.getPixelAt (940, 310), ui::graphBackground);

    // Band 2 (136 to 742 Hz by default) tints the plot above and below its lines.
    const auto tint2 = ui::graphBackground.overlaidWith (ui::colours[1].withAlpha (0.12f));
    EXPECT_TRUE (closeColour (image.getPixelAt (330, 130), tint2));
    EXPECT_TRUE (closeColour (image.getPixelAt (450, 260), tint2));
    EXPECT_TRUE (
        closeColour (image.getPixelAt (600, 100), ui::graphBackground.overlaidWith (ui::colours[2].withAlpha (0.12f))));

    // Outline: opaque, one pixel inside the plot's edges.
    EXPECT_EQ (image.getPixelAt (44, 150), ui::line);
    EXPECT_EQ (image.getPixelAt (907, 150), ui::line);
    EXPECT_EQ (image.getPixelAt (300, 57), ui::line);
    EXPECT_EQ (image.getPixelAt (300, 297), ui::line);
    EXPECT_EQ (image.getPixelAt (43, 150), ui::graphBackground);
    EXPECT_EQ (image.getPixelAt (908, 150), ui::graphBackground);

    // Band 1's drive at +24 dB lies on the plot's top edge: its upper half is clipped away above the plot.
    EXPECT_EQ (view->yForGain (24.0f), 57.0f);
    for (int x = 45; x < 70; ++x)
        EXPECT_EQ (image.getPixelAt (x, 56), ui::graphBackground) << x;

    // Band 3's level at -12 dB: a solid line a quarter of the plot height below the middle (y = 237.75).
    const auto level = image.getPixelAt (600, 237);
    EXPECT_GT (level.getRed(), 70);
    EXPECT_TRUE (
        closeColour (image.getPixelAt (600, 232), ui::graphBackground.overlaidWith (ui::colours[2].withAlpha (0.12f))));
}

TEST_F (SpectrumPaintTest, DriveLineIsDashedAndLevelLineSolid)
{
    // Band 3 (742 to 4046 Hz): its drive alone at 0 dB (y = 177.5) shows dashes of 5 and gaps of 4 px; with the
    // level at 0 dB as well the solid line fills the gaps.
    const int x1 = static_cast<int> (view->xForFrequency (742.46204)) + 2;

    const auto coloured = [&] (const juce::Image& image)
    {
        int count = 0;
        for (int x = x1; x < x1 + 90; ++x)
            if (image.getPixelAt (x, 177).getGreen() > 100)
                ++count;
        return count;
    };

    setValue (brackwen::Parameters::levelIndex (2), -24.0f);  // on the bottom edge, out of the way
    const int dashed = coloured (render());
    EXPECT_GT (dashed, 35);
    EXPECT_LT (dashed, 65);

    setValue (brackwen::Parameters::levelIndex (2), 0.0f);
    EXPECT_EQ (coloured (render()), 90);
}

TEST_F (SpectrumPaintTest, TraceFlagsHideOnlyTheTraces)
{
    view->model.inputDb.fill (-30.0f);   // y = 147.375
    view->model.outputDb.fill (-60.0f);  // y = 222.6875

    const auto both = render();
    view->showInput = false;
    const auto outputOnly = render();
    view->showOutput = false;
    const auto none = render();

    // With both traces at -100 they lie on the bottom edge under the outline: the picture without traces.
    view->showInput = view->showOutput = true;
    view->model.inputDb.fill (-100.0f);
    view->model.outputDb.fill (-100.0f);
    const auto atFloor = render();

    int differences = 0;
    for (int y = 0; y < 326; ++y)
        for (int x = 0; x < 952; ++x)
            if (none.getPixelAt (x, y) != atFloor.getPixelAt (x, y))
                ++differences;
    EXPECT_EQ (differences, 0);

    // x = 650 lies in band 3, away from grid and edge lines.
    const auto near = [] (juce::Colour a, juce::Colour b) { return closeColour (a, b, 30); };
    bool inputSeen = false, outputSeen = false;
    for (int y = 140; y < 155; ++y)
        for (int x = 640; x < 660; ++x)
            inputSeen |= bool (near (both.getPixelAt (x, y), ui::inputColour));
    for (int y = 218; y < 228; ++y)
        outputSeen |= bool (near (both.getPixelAt (650, y), ui::outputColour));
    EXPECT_TRUE (inputSeen);
    EXPECT_TRUE (outputSeen);

    for (int y = 140; y < 155; ++y)
        for (int x = 600; x < 700; ++x)
            ASSERT_EQ (outputOnly.getPixelAt (x, y), none.getPixelAt (x, y)) << x << " " << y;
    EXPECT_EQ (outputOnly.getPixelAt (650, 222), both.getPixelAt (650, 222));
    EXPECT_NE (outputOnly.getPixelAt (650, 222), none.getPixelAt (650, 222));
}

TEST_F (SpectrumPaintTest, LeadersOnlyForHandlesMoreThanThreePixelsFromTheirAnchors)
{
    for (size_t i = 0; i < 8; ++i)
    {
        view->handles[5 + i]->setCentrePosition (100 + 60 * static_cast<int> (i), 150);
        view->anchors[i] = view->handles[5 + i]->getBounds().getCentre().toFloat();
    }

    const auto reference = render();

    const std::pair<float, bool> cases[] { { 0.0f, false }, { 3.0f, false }, { 3.01f, true }, { 30.0f, true } };
    for (auto [offset, drawn] : cases)
    {
        view->anchors[0] = { 100.0f, 150.0f + offset };
        const auto image = render();

        int differences = 0;
        for (int y = 140; y < 190; ++y)
            for (int x = 90; x < 110; ++x)
                differences += image.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differences > 0, drawn) << offset;

        // The dot of diameter 4 sits on the anchor.
        if (drawn)
        {
            EXPECT_GT (image.getPixelAt (100, static_cast<int> (150.0f + offset)).getRed(),
                       reference.getPixelAt (100, static_cast<int> (150.0f + offset)).getRed() + 40)
                << offset;
        }
    }
}

}  // namespace

namespace
{
using namespace zarnak::test;

// The audio side never waits for the view and allocates nothing while a view reads; the view analyses only
// consistent copies. Run under ThreadSanitizer in the tsan variant.
TEST_F (SpectrumViewTest, TicksAgainstAWriterThread)
{
    makeView();

    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> blocks { 0 };
    std::size_t writerAllocations = 0;

    std::thread writer (
        [&]
        {
            constexpr int blockSize = 256;
            std::vector<float> left (blockSize), right (blockSize);
            const float* channels[] { left.data(), right.data() };
            std::uint64_t position = 0;

            const ScopedAllocationCount count;
            while (! stop.load())
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto n = static_cast<double> ((position + static_cast<std::uint64_t> (i)) % 8192u);
                    left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
                        static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * 1000.0 * n / 8192.0));
                }
                position += blockSize;

                transport->beginInput (channels, 2, blockSize, 0.0f, false);
                transport->endOutput (channels, 2, blockSize);

                if (blocks.fetch_add (1) % 64 == 63)
                    transport->reset();  // now and then a capture reset, as when the host resets the plug-in

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            writerAllocations = count.allocations();
        });

    int analyses = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (int ticks = 0; (analyses < 20 || ticks < 50) && std::chrono::steady_clock::now() < deadline; ++ticks)
    {
        const auto before = view->lastAnalysedCount;
        view->tick (1.0f / 30.0f);

        if (view->lastAnalysedCount != before && view->lastAnalysedCount != 0)
        {
            ++analyses;
            // A consistent copy of a bin-centred sine reads 0 dB in its bin, whatever the window's start.
            ASSERT_NEAR (view->model.inputDb[1000], 0.0f, 0.01f);
            ASSERT_NEAR (view->model.outputDb[1000], 0.0f, 0.01f);
        }
    }

    stop.store (true);
    writer.join();

    EXPECT_GT (analyses, 0);
    EXPECT_GT (blocks.load(), 0u);
    if (allocationCountingAvailable())
    {
        EXPECT_EQ (writerAllocations, 0u);
    }
}

}  // namespace
