#pragma once

#include "Font.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zarnak::test
{

// A transparent image drawn by the software renderer, so that pixels do not depend on a display.
inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The component and its children as the framework paints them, on a transparent image.
inline juce::Image paintToImage (juce::Component& component)
{
    auto image = blankImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline juce::String hex (juce::Colour colour)
{
    return "0x" + juce::String::toHexString ((juce::int64) colour.getARGB()).paddedLeft ('0', 8).toUpperCase();
}

// Every channel, alpha included, within `tolerance` (0: exact). Colours are compared unpremultiplied.
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 0)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex (actual) << ", expected "
                                         << hex (expected) << " (tolerance " << tolerance << ")";
}

// How far the pixel has moved from `under` towards `over` (0: untouched, 1: fully covered).
inline float coverage (const juce::Image& image, int x, int y, juce::Colour over, juce::Colour under)
{
    const auto p = image.getPixelAt (x, y);
    const float d[] { (float) over.getRed() - under.getRed(), (float) over.getGreen() - under.getGreen(),
                      (float) over.getBlue() - under.getBlue() };
    const float q[] { (float) p.getRed() - under.getRed(), (float) p.getGreen() - under.getGreen(),
                      (float) p.getBlue() - under.getBlue() };
    return (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The pixels of `compared` equal those of `text` drawn by itself with the editor's font (centred in `area`,
// ellipsis allowed) over `under` filling `compared`: the right text, font, colour and place.
inline ::testing::AssertionResult showsText (const juce::Image& image, juce::Rectangle<float> area,
                                             juce::Rectangle<int> compared, const juce::String& text, float height,
                                             bool bold, juce::Colour colour,
                                             juce::Colour under = juce::Colours::transparentBlack)
{
    auto reference = blankImage (image.getWidth(), image.getHeight());
    {
        juce::Graphics g (reference);
        g.setColour (under);
        g.fillRect (compared);
        brackwen::ui::font (g, height, bold);
        g.setColour (colour);
        g.drawText (text, area, juce::Justification::centred, true);
    }

    int inked = 0;

    for (int y = compared.getY(); y < compared.getBottom(); ++y)
    {
        for (int x = compared.getX(); x < compared.getRight(); ++x)
        {
            const auto expected = reference.getPixelAt (x, y);

            if (image.getPixelAt (x, y) != expected)
                return ::testing::AssertionFailure()
                       << "\"" << text << "\" differs at (" << x << ", " << y << "): " << hex (image.getPixelAt (x, y))
                       << ", expected " << hex (expected);

            inked += expected != under ? 1 : 0;
        }
    }

    if (inked == 0 && text.isNotEmpty())
        return ::testing::AssertionFailure() << "\"" << text << "\" leaves no mark inside the compared area";

    return ::testing::AssertionSuccess();
}

// Writes `image` beside the test's output when the test has failed by the time this goes out of scope.
class ImageOnFailure
{
public:
    ImageOnFailure (const juce::Image& imageToKeep, const juce::String& suffix) : image (imageToKeep), name (suffix) {}

    ~ImageOnFailure()
    {
        if (! ::testing::Test::HasFailure())
            return;

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto fileName = juce::String (info->test_suite_name()) + "." + info->name() + "." + name + ".png";
        fileName = juce::File::createLegalFileName (fileName.replaceCharacter ('/', '_'));
        const auto file = juce::File (ZARNAK_TEST_OUTPUT_DIR).getChildFile (fileName);
        file.deleteFile();

        if (juce::FileOutputStream stream (file); stream.openedOk())
        {
            juce::PNGImageFormat png;
            png.writeImageToStream (image, stream);
            std::cerr << "rendered image written to " << file.getFullPathName() << "\n";
        }
    }

private:
    const juce::Image& image;
    juce::String name;
};

}  // namespace zarnak::test
