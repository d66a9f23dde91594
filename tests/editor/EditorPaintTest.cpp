/*
 * Renders the editor's content, children included, with the software renderer and probes single
 * pixels of the frame that no child covers. Each Probe pairs a position and an expected colour
 * with a label that names the probe when it fails. One test covers the default size. The other
 * covers a width of 1281, whose spectrum width of 953 is no multiple of 4.
 */
#include "BrackwenAudioProcessorEditor.h"
#include "Palette.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace ui = brackwen::ui;

// The whole panel, children included, rendered by the software renderer at the given size.
juce::Image renderPanel (BrackwenAudioProcessorEditor& editor, int width, int height)
{
    // The size is set first so that content lays out its children before the paint.
    editor.setSize (width, height);
    return zarnak::test::paintToImage (*editor.content);
}

struct Probe
{
    int x, y;
    juce::Colour colour;
    const char* what;
};

void expectPixels (const juce::Image& image, const std::vector<Probe>& probes)
{
    // Every probe is checked even after a failure, and each failure is reported with its label.
    for (const auto& p : probes)
        EXPECT_TRUE (zarnak::test::pixelIs (image, p.x, p.y, p.colour)) << p.what;
}

// Pixels of the frame at 1280 x 820 that no child covers: background, side panels, header rule and strip, band
// panels with their colour bars, and the gaps between the band panels.
TEST (EditorPaint, TheFrameAtTheDefaultSize)
{
    BrackwenAudioProcessor processor;
    BrackwenAudioProcessorEditor editor (processor);
    const auto image = renderPanel (editor, 1280, 820);
    const zarnak::test::ImageOnFailure keep (image, "panel");

    std::vector<Probe> probes {
        { 4, 4, ui::background, "background, top left" },
        { 10, 400, ui::background, "background left of the input panel" },
        { 1275, 815, ui::background, "background, bottom right" },
        { 600, 104, ui::background, "background under the rule" },
        { 600, 98, ui::line, "header rule" },
        { 19, 98, ui::background, "left of the rule" },
        { 1260, 98, ui::background, "right of the rule" },
        { 30, 160, ui::panel, "input panel" },
        { 148, 780, ui::panel, "input panel, low right" },
        { 1138, 160, ui::panel, "output panel" },
        { 1262, 400, ui::background, "right of the output panel" },
        { 600, 212, ui::graphBackground, "spectrum header strip" },
        { 165, 232, ui::graphBackground, "spectrum header strip, left end" },
        { 600, 208, ui::background, "above the header strip" },
    };

    // Band panels at x = 164, 402, 640, 878, 230 wide, from y = 626.
    for (int k = 0; k < 4; ++k)
    {
        // Panels are 230 wide with an 8-pixel gap, so they start 238 apart. The probes at x + 13
        // and x + 12 fall on the colour bar, those at x + 15 and at row 657 fall just past it, and
        // x + 233 falls in the gap.
        const auto x = 164 + 238 * k;
        probes.push_back ({ x + 200, 640, ui::panel, "band panel" });
        probes.push_back ({ x + 13, 640, ui::colours[static_cast<size_t> (k)], "band colour bar" });
        probes.push_back ({ x + 12, 655, ui::colours[static_cast<size_t> (k)], "band colour bar, bottom" });
        probes.push_back ({ x + 15, 640, ui::panel, "right of the colour bar" });
        probes.push_back ({ x + 13, 657, ui::panel, "under the colour bar" });
        probes.push_back ({ x + 233, 640, ui::background, "gap after the band panel" });
    }

    expectPixels (image, probes);
}

// W = 1281: the band panels are 230, 230, 230 and 231 wide, each followed by an 8-pixel gap.
TEST (EditorPaint, BandPanelsTakeTheTruncatedQuarters)
{
    BrackwenAudioProcessor processor;
    BrackwenAudioProcessorEditor editor (processor);
    const auto image = renderPanel (editor, 1281, 820);
    const zarnak::test::ImageOnFailure keep (image, "panel");

    const int lefts[] { 164, 402, 640, 878 };
    const int widths[] { 230, 230, 230, 231 };
    std::vector<Probe> probes;

    for (int k = 0; k < 4; ++k)
    {
        // The gap starts at lefts[k] + widths[k], and the probes at right and right + 7 bound its
        // 8 columns; e.g. 164 + 230 = 394 through 401, just before the next panel at 402.
        const auto right = lefts[k] + widths[k];
        probes.push_back ({ lefts[k] + 1, 634, ui::panel, "first column of the band panel" });
        probes.push_back ({ right - 1, 634, ui::panel, "last column of the band panel" });
        probes.push_back ({ right, 634, ui::background, "first column of the gap" });
        probes.push_back ({ right + 7, 634, ui::background, "last column of the gap" });
    }

    expectPixels (image, probes);
}

}  // namespace
