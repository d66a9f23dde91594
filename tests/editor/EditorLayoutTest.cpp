/*
 * Checks the editor's layout to the pixel. For each window size in layoutCases, a parameterised
 * test resizes the editor and compares the bounds of every child of its Content with bounds worked
 * out by hand. Two further tests check the window itself: its default size and resize limits, and
 * the order in which Content adds its children.
 */
#include "BrackwenAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;
using Content = BrackwenAudioProcessorEditor::Content;

// Every child's bounds at one window size, worked out by hand from the layout rules (each product truncated by
// itself), so that a rounding or an operator-order slip shows up as a wrong pixel.
struct LayoutCase
{
    int width, height;
    Rect inputGain, inputMeter, outputGain, outputMeter, mix, mixLabel, preset;
    std::array<Rect, 5> shapes, solos, edges;
    Rect spectrum, inputTrace, outputTrace;
    std::array<Rect, 4> drives, levels;
};

// Lets googletest name a failing case by its size instead of dumping its bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

// Builds five equal boxes on one row at the given x positions.
std::array<Rect, 5> row (std::array<int, 5> xs, int y, int w, int h)
{
    std::array<Rect, 5> r;
    for (size_t i = 0; i < 5; ++i)
        r[i] = { xs[i], y, w, h };
    return r;
}

// Builds four knobs, 104 high, on one row, each with its own width.
std::array<Rect, 4> knobs (std::array<int, 4> xs, std::array<int, 4> ws, int y)
{
    std::array<Rect, 4> r;
    for (size_t i = 0; i < 4; ++i)
        r[i] = { xs[i], y, ws[i], 104 };
    return r;
}

// In every case the spectrum sits at (164, 234) and is W - 328 by H - 494, e.g. 952 x 326 at 1280
// x 820. The knobs sit at y = H - 144 and the edge fields at y = H - 241, e.g. 676 and 579. The
// 1100 x 760 and 1600 x 1100 cases are the window limits checked below.
const std::vector<LayoutCase> layoutCases {
    // The default size: S = 422 (422.4 truncated), R = 346; edge offsets 0, 190, 380, 571, 761.
    { 1280,
      820,
      { 22, 182, 68, 556 },
      { 94, 156, 56, 620 },
      { 1130, 182, 68, 556 },
      { 1202, 156, 56, 620 },
      { 972, 142, 58, 58 },
      { 1036, 159, 58, 24 },
      { 970, 37, 290, 30 },
      row ({ 164, 249, 334, 419, 504 }, 143, 81, 57),
      row ({ 606, 676, 746, 816, 886 }, 153, 66, 38),
      row ({ 196, 386, 576, 767, 957 }, 579, 150, 30),
      { 164, 234, 952, 326 },
      { 942, 212, 75, 20 },
      { 1022, 212, 84, 20 },
      knobs ({ 170, 408, 646, 884 }, { 109, 109, 109, 109 }, 676),
      knobs ({ 279, 517, 755, 993 }, { 109, 109, 109, 109 }, 676) },
    // The minimum: S = 323, R = 265; bands 185 wide; edge offsets 0, 154, 308, 463, 617.
    { 1100,
      760,
      { 22, 182, 68, 496 },
      { 94, 156, 56, 560 },
      { 950, 182, 68, 496 },
      { 1022, 156, 56, 560 },
      { 792, 142, 58, 58 },
      { 856, 159, 58, 24 },
      { 790, 37, 290, 30 },
      row ({ 164, 229, 294, 359, 424 }, 143, 61, 57),
      row ({ 507, 560, 613, 666, 719 }, 153, 49, 38),
      row ({ 196, 350, 504, 659, 813 }, 519, 114, 30),
      { 164, 234, 772, 266 },
      { 762, 212, 75, 20 },
      { 842, 212, 84, 20 },
      knobs ({ 170, 363, 556, 749 }, { 86, 86, 86, 86 }, 616),
      knobs ({ 256, 449, 642, 835 }, { 86, 86, 86, 86 }, 616) },
    // The maximum: S = 598, R = 490; bands 310 wide; edge offsets 0, 254, 508, 763, 1017.
    { 1600,
      1100,
      { 22, 182, 68, 836 },
      { 94, 156, 56, 900 },
      { 1450, 182, 68, 836 },
      { 1522, 156, 56, 900 },
      { 1292, 142, 58, 58 },
      { 1356, 159, 58, 24 },
      { 1290, 37, 290, 30 },
      row ({ 164, 284, 404, 524, 644 }, 143, 116, 57),
      row ({ 782, 880, 978, 1076, 1174 }, 153, 94, 38),
      row ({ 196, 450, 704, 959, 1213 }, 859, 214, 30),
      { 164, 234, 1272, 606 },
      { 1262, 212, 75, 20 },
      { 1342, 212, 84, 20 },
      knobs ({ 170, 488, 806, 1124 }, { 149, 149, 149, 149 }, 956),
      knobs ({ 319, 637, 955, 1273 }, { 149, 149, 149, 149 }, 956) },
    // W - 328 = 953 is no multiple of 4: the band panels are 230, 230, 230 and 231 wide (the last knob pair
    // stays 109 wide, 231 / 2 truncating to 115); edge offsets 0, 190, 381, 571, 762.
    { 1281,
      820,
      { 22, 182, 68, 556 },
      { 94, 156, 56, 620 },
      { 1131, 182, 68, 556 },
      { 1203, 156, 56, 620 },
      { 973, 142, 58, 58 },
      { 1037, 159, 58, 24 },
      { 971, 37, 290, 30 },
      row ({ 164, 249, 334, 419, 504 }, 143, 81, 57),
      row ({ 606, 676, 746, 816, 886 }, 153, 66, 38),
      row ({ 196, 386, 577, 767, 958 }, 579, 150, 30),
      { 164, 234, 953, 326 },
      { 943, 212, 75, 20 },
      { 1023, 212, 84, 20 },
      knobs ({ 170, 408, 646, 884 }, { 109, 109, 109, 109 }, 676),
      knobs ({ 279, 517, 755, 993 }, { 109, 109, 109, 109 }, 676) },
};

// Members are built in declaration order and destroyed in reverse, so the processor exists before
// the editor is made from it and outlives the editor.
class EditorLayout : public ::testing::TestWithParam<LayoutCase>
{
protected:
    BrackwenAudioProcessor processor;
    std::unique_ptr<BrackwenAudioProcessorEditor> editor { std::make_unique<BrackwenAudioProcessorEditor> (processor) };
};

TEST_P (EditorLayout, EveryChildSitsAtItsPlace)
{
    const auto& c = GetParam();
    // Resizing the editor must resize content to the whole window before its children are placed.
    editor->setSize (c.width, c.height);
    const auto& content = *editor->content;
    ASSERT_EQ (content.getBounds(), Rect (0, 0, c.width, c.height));

    EXPECT_EQ (content.inputGainSlider.getBounds(), c.inputGain);
    EXPECT_EQ (content.inputMeter.getBounds(), c.inputMeter);
    EXPECT_EQ (content.outputGainSlider.getBounds(), c.outputGain);
    EXPECT_EQ (content.outputMeter.getBounds(), c.outputMeter);
    EXPECT_EQ (content.mixSlider.getBounds(), c.mix);
    EXPECT_EQ (content.mixValueLabel.getBounds(), c.mixLabel);
    EXPECT_EQ (content.presetBox.getBounds(), c.preset);

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (content.shapeButtons[i]->getBounds(), c.shapes[i]);
        EXPECT_EQ (content.soloButtons[i]->getBounds(), c.solos[i]);
        EXPECT_EQ (content.edgeFields[i]->getBounds(), c.edges[i]);
    }

    EXPECT_EQ (content.spectrum.getBounds(), c.spectrum);
    EXPECT_EQ (content.inputTraceButton.getBounds(), c.inputTrace);
    EXPECT_EQ (content.outputTraceButton.getBounds(), c.outputTrace);

    for (size_t b = 0; b < 4; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ (content.driveSliders[b].getBounds(), c.drives[b]);
        EXPECT_EQ (content.levelSliders[b].getBounds(), c.levels[b]);
    }
}

// Each instance is named by its size, e.g. 1280x820.
INSTANTIATE_TEST_SUITE_P (WindowSizes, EditorLayout, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info)
                          { return std::to_string (info.param.width) + "x" + std::to_string (info.param.height); });

TEST (EditorWindow, OpensResizableAtTheDefaultSizeWithinItsLimits)
{
    BrackwenAudioProcessor processor;
    // createEditor returns a new editor, which this pointer owns and deletes at the end of the
    // test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<BrackwenAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 1280, 820));
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits equal the smallest and largest layout cases above.
    EXPECT_EQ (constrainer->getMinimumWidth(), 1100);
    EXPECT_EQ (constrainer->getMinimumHeight(), 760);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1100);

    // The panel follows every size the window takes.
    editor->setSize (1400, 900);
    EXPECT_EQ (static_cast<BrackwenAudioProcessorEditor&> (*editor).content->getBounds(), Rect (0, 0, 1400, 900));
}

// Children in the order they were added, which is also their z-order.
TEST (EditorWindow, ChildrenStackInTheirOrderOfAddition)
{
    BrackwenAudioProcessor processor;
    BrackwenAudioProcessorEditor editor (processor);
    auto& c = *editor.content;

    // The expected order is the side controls, then shape, solo and edge for each of the five
    // indices in turn, then drive and level for each band, then the spectrum and its two trace
    // buttons.
    std::vector<juce::Component*> expected { &c.inputGainSlider, &c.outputGainSlider, &c.inputMeter, &c.outputMeter,
                                             &c.mixSlider,       &c.mixValueLabel,    &c.presetBox };
    for (size_t i = 0; i < 5; ++i)
        for (juce::Component* child : { static_cast<juce::Component*> (c.shapeButtons[i].get()),
                                        static_cast<juce::Component*> (c.soloButtons[i].get()),
                                        static_cast<juce::Component*> (c.edgeFields[i].get()) })
            expected.push_back (child);
    for (size_t b = 0; b < 4; ++b)
    {
        expected.push_back (&c.driveSliders[b]);
        expected.push_back (&c.levelSliders[b]);
    }
    expected.insert (expected.end(), { &c.spectrum, &c.inputTraceButton, &c.outputTraceButton });

    // The tooltip window joined first, hidden and always on top.
    std::vector<juce::Component*> actual;
    // The tooltip window is also a child of content, so it is left out of the comparison and
    // checked separately.
    for (auto* child : c.getChildren())
        if (child != &c.tooltipWindow)
            actual.push_back (child);

    EXPECT_EQ (actual, expected);
    EXPECT_FALSE (c.tooltipWindow.isVisible());
    EXPECT_EQ (c.tooltipWindow.getParentComponent(), &c);
}

}  // namespace
