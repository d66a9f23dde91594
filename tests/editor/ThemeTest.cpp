/*
 * Checks the Theme look-and-feel and the font helpers by querying the framework and by drawing
 * into small images. The tests cover the fifteen control colours the theme sets and the rotary
 * knob's track, value arc, body and pointer at several positions and thumb colours. They also
 * cover the fixed layout of vertical sliders, with the other slider styles matching
 * LookAndFeel_V4, and the default typeface. Expected pixels are named palette colours such as
 * inputColour, line, ink and panel rather than literals, so a palette change moves the
 * expectations with it.
 */
#include "Theme.h"
#include "Font.h"
#include "Palette.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace brackwen::ui;
using zarnak::test::blankImage;
using zarnak::test::coverage;
using zarnak::test::ImageOnFailure;
using zarnak::test::pixelIs;

TEST (Theme, SetsTheFifteenControlColours)
{
    const Theme theme;
    const struct
    {
        int id;
        juce::Colour colour;
    } cases[] {
        { juce::Slider::thumbColourId, inputColour },
        { juce::Slider::trackColourId, inputColour },
        { juce::Slider::backgroundColourId, line },
        { juce::Slider::textBoxTextColourId, ink },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::ComboBox::backgroundColourId, panel },
        { juce::ComboBox::textColourId, ink },
        { juce::ComboBox::outlineColourId, line },
        { juce::PopupMenu::backgroundColourId, panel },
        { juce::PopupMenu::textColourId, ink },
        { juce::TextEditor::backgroundColourId, graphBackground },
        { juce::TextEditor::textColourId, ink },
        { juce::TextEditor::outlineColourId, line },
        { juce::TextEditor::focusedOutlineColourId, inputColour },
    };

    // Comparing getARGB values makes the check exact in every channel, alpha included; the failing
    // id is printed in hex because the framework's colour ids are written that way.
    for (const auto& c : cases)
        EXPECT_EQ (theme.findColour (c.id).getARGB(), c.colour.getARGB()) << "colour id 0x" << std::hex << c.id;
}

// A knob drawn into 100 x 100 pixels: inner area 86 x 86, centre (50, 50), radius 40, body radius 34.
struct KnobCase
{
    float position;
    bool ownThumbColour;
};

class ThemeKnob : public ::testing::TestWithParam<KnobCase>
{
};

TEST_P (ThemeKnob, DrawsTrackValueArcBodyAndPointer)
{
    const auto position = GetParam().position;
    const auto ownThumbColour = GetParam().ownThumbColour;
    Theme theme;
    // The parent's red thumb colour must not reach the knob, so a red arc pixel would fail the
    // checks below.
    juce::Component parent;  // a parent's thumb colour must not reach the knob
    parent.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    parent.addAndMakeVisible (slider);
    slider.setLookAndFeel (&theme);

    // The expected filled-arc colour is the slider's own thumb colour when one is set, otherwise
    // the theme's inputColour.
    const auto thumb = ownThumbColour ? juce::Colour (0xFF8FAED3u) : inputColour;
    if (ownThumbColour)
        slider.setColour (juce::Slider::thumbColourId, thumb);

    const auto rotary = slider.getRotaryParameters();
    // A start of 1.2π (216°) and an end of 2.8π (504°, that is 144°) give a 288° track whose 72°
    // gap is centred on six o'clock.
    ASSERT_FLOAT_EQ (rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    ASSERT_FLOAT_EQ (rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi);

    auto image = blankImage (100, 100);
    const ImageOnFailure keep (image, "knob");
    {
        juce::Graphics g (image);
        theme.drawRotarySlider (g, 0, 0, 100, 100, position, rotary.startAngleRadians, rotary.endAngleRadians, slider);
    }
    slider.setLookAndFeel (nullptr);

    // Whole pixels on the arc (radius 40, 3 px wide) at angles clockwise from twelve o'clock.
    const auto arcColour = [&] (float fractionOfTrack) { return fractionOfTrack <= position ? thumb : line; };
    // Each fraction is (angle − 216°) / 288°; for example, the left pixel at 270° sits at 54 / 288
    // = 0.1875 of the track. At position 0 no fraction here is 0 or less, so all four pixels show
    // line.
    EXPECT_TRUE (pixelIs (image, 21, 78, arcColour (0.5f / 16.0f)));         // 225 degrees, just after the start
    EXPECT_TRUE (pixelIs (image, 10, 49, arcColour (0.1875f)));              // 270 degrees, left
    EXPECT_TRUE (pixelIs (image, 90, 49, arcColour (0.8125f)));              // 90 degrees, right
    EXPECT_TRUE (pixelIs (image, 78, 78, arcColour (15.5f / 16.0f)));        // 135 degrees, just before the end
    EXPECT_TRUE (pixelIs (image, 50, 95, juce::Colours::transparentBlack));  // the opening at the bottom
    EXPECT_TRUE (pixelIs (image, 50, 3, juce::Colours::transparentBlack));   // outside the arc

    // Body and pointer: along the value angle, the pointer runs from radius 12 to 33; the body (radius 34)
    // shows on the opposite side.
    const auto angle = rotary.startAngleRadians + position * (rotary.endAngleRadians - rotary.startAngleRadians);
    // The knob body is the panel colour brightened by 0.08, and the pointer and centre checks
    // compare against it.
    const auto body = panel.brighter (0.08f);
    // Maps a radius along the value angle to a pixel, using sin for x and −cos for y because
    // angles run clockwise from twelve o'clock. At position 0.5 the angle is 2π, so radius 16
    // lands straight above the centre near (50, 34).
    const auto at = [&] (float radius)
    {
        return juce::Point<int> ((int) std::floor (50.0f + radius * std::sin (angle)),
                                 (int) std::floor (50.0f - radius * std::cos (angle)));
    };
    // A negative radius steps 20 px to the side opposite the pointer, inside the body radius of
    // 34, where only the body colour may show.
    const auto opposite = at (-20.0f);
    EXPECT_TRUE (pixelIs (image, opposite.x, opposite.y, body));
    for (const auto radius : { 16.0f, 24.0f, 30.0f })
    {
        const auto p = at (radius);
        // At most angles a 2 px pointer covers pixels only in part, so the check asks coverage for
        // more than 0.6 instead of an exact ink pixel.
        EXPECT_GT (coverage (image, p.x, p.y, ink, body), 0.6f) << "pointer at radius " << radius;
    }
    const auto centre = at (0.0f);
    // Radius 0 is inside the 12 px gap before the pointer starts; a tolerance of 2 allows for
    // anti-aliasing.
    EXPECT_TRUE (pixelIs (image, centre.x, centre.y, body, 2)) << "no pointer inside radius 12";
}

// Five cases cover both ends and the middle with the theme colour, plus the middle and end with
// the slider's own colour; at position 0 no checked arc pixel is filled, so its thumb colour could
// not show.
INSTANTIATE_TEST_SUITE_P (PositionsAndThumbColours, ThemeKnob,
                          ::testing::Values (KnobCase { 0.0f, false }, KnobCase { 0.5f, false },
                                             KnobCase { 1.0f, false }, KnobCase { 0.5f, true },
                                             KnobCase { 1.0f, true }));

TEST (Theme, PointerOfACentredKnobIsAVerticalTwoPixelLine)
{
    Theme theme;
    juce::Slider slider;
    auto image = blankImage (100, 100);
    const ImageOnFailure keep (image, "knob-centre");
    {
        juce::Graphics g (image);
        theme.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                2.8f * juce::MathConstants<float>::pi, slider);
    }

    // From (50, 38) up to (50, 17), 2 px thick: columns 49 and 50.
    for (const auto y : { 19, 28, 36 })
    {
        // At 0.5 the angle is 2π and the 2 px line centred on x = 50 fills columns 49 and 50
        // exactly, so plain pixelIs is enough, while columns 47 and 52 stay body.
        EXPECT_TRUE (pixelIs (image, 49, y, ink));
        EXPECT_TRUE (pixelIs (image, 50, y, ink));
        EXPECT_TRUE (pixelIs (image, 47, y, panel.brighter (0.08f)));
        EXPECT_TRUE (pixelIs (image, 52, y, panel.brighter (0.08f)));
    }
    // Row 42 is 8 px below the centre, inside the 12 px gap, so it must show body.
    EXPECT_TRUE (pixelIs (image, 49, 42, panel.brighter (0.08f)));
}

TEST (Theme, SmallKnobKeepsARadiusOfOne)
{
    Theme theme;
    juce::Slider slider;
    auto image = blankImage (20, 10);
    const ImageOnFailure keep (image, "knob-small");
    juce::Graphics g (image);
    // Inner area 6 x 0: the radius would be -3 and stays 1; drawing must simply not fail.
    theme.drawRotarySlider (g, 0, 0, 20, 10, 0.3f, 1.2f * juce::MathConstants<float>::pi,
                            2.8f * juce::MathConstants<float>::pi, slider);
    // Passing only means drawRotarySlider returned; no pixel is checked.
    SUCCEED();
}

TEST (Theme, LaysOutVerticalSlidersAtFixedPlaces)
{
    Theme theme;
    const struct
    {
        int height;
        juce::Rectangle<int> slider, textBox;
    } cases[] {
        { 300, { 18, 16, 32, 242 }, { 0, 274, 68, 24 } },
        { 58, { 18, 16, 32, 0 }, { 0, 32, 68, 24 } },
        { 40, { 18, 16, 32, 0 }, { 0, 14, 68, 24 } },
    };

    // The text box sits 26 px above the bottom (300 → 274, 58 → 32, 40 → 14). The slider runs from
    // y 16 to 16 px above the box: 274 − 16 − 16 = 242. At height 58 that leaves 0, and at 40 it
    // would be −18 but stays 0.
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
        slider.setSize (68, c.height);
        const auto layout = theme.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.slider) << "height " << c.height;
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << "height " << c.height;
    }
}

TEST (Theme, LeavesOtherSliderStylesToTheFramework)
{
    Theme theme;
    juce::LookAndFeel_V4 framework;

    // None of these four styles gets the fixed layout; each must match LookAndFeel_V4's result for
    // the same 120 x 300 slider.
    for (const auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearBar,
                              juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::LinearBarVertical })
    {
        juce::Slider slider (style, juce::Slider::TextBoxBelow);
        slider.setSize (120, 300);
        const auto ours = theme.getSliderLayout (slider);
        const auto theirs = framework.getSliderLayout (slider);
        EXPECT_EQ (ours.sliderBounds, theirs.sliderBounds) << "style " << (int) style;
        EXPECT_EQ (ours.textBoxBounds, theirs.textBoxBounds) << "style " << (int) style;
    }
}

// Text looks the same on every machine only if the default typeface is the one scripts/setup installs.
TEST (Font, DefaultTypefaceAtTheGivenHeightInBoldOrRegular)
{
    const auto bold = makeFont (12.0f, true);
    const auto regular = makeFont (12.0f, false);

    EXPECT_EQ (bold.getHeight(), 12.0f);
    EXPECT_EQ (regular.getHeight(), 12.0f);
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
    EXPECT_EQ (regular.getTypefaceStyle(), "Regular");
    EXPECT_TRUE (bold.isBold());
    EXPECT_FALSE (regular.isBold());
    EXPECT_FALSE (regular.isItalic());

    // Checking the resolved typeface, not just the requested name, fails when the default
    // sans-serif name maps to a different installed face.
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (regular.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (regular.getTypefacePtr()->getStyle(), "Book");  // DejaVu's name for its regular face

    auto image = blankImage (10, 10);
    juce::Graphics g (image);
    // The font helper must leave the graphics context holding exactly makeFont's result, for both
    // bold and regular faces.
    font (g, 13.0f, true);
    EXPECT_EQ (g.getCurrentFont(), makeFont (13.0f, true));
    font (g, 9.0f, false);
    EXPECT_EQ (g.getCurrentFont(), makeFont (9.0f, false));
}

}  // namespace
