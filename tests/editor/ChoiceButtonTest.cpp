/*
 * Tests the row of five ChoiceButtons that the main panel builds on one choice parameter, for both
 * the shape and the solo parameter. The fixture builds the row with makeRow, reads the toggle
 * states back with selection and compares them with only(index). paint renders one button straight
 * through paintButton with chosen highlight and down flags, so the pixel probes see that state
 * alone. Tests drive the parameter from a click, from Parameters::apply and from host calls. They
 * then check the gesture events from the fixture's listener, the stored value and the painted
 * pixels.
 */
#include "ChoiceButton.h"
#include "InteractionSupport.h"
#include "Palette.h"
#include "PixelTestSupport.h"

#include "../plugin/ParameterFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{

using namespace brackwen::ui;
using zarnak::test::ImageOnFailure;
using zarnak::test::ParameterEvents;
using zarnak::test::pixelIs;
using zarnak::test::showsText;

using Kind = ParameterEvents::Kind;

// A row of five buttons on one choice parameter, as the main panel makes them.
class ChoiceButtonRow : public zarnak::test::ParametersTest
{
protected:
    // Each call replaces all five buttons and destroys any earlier row, so one test can build the
    // shape row and then the solo row. Every button is 80 x 60 at the origin, which is the size
    // the pixel probes below assume.
    void makeRow (const char* id, bool isShape)
    {
        for (int i = 0; i < 5; ++i)
        {
            row[(size_t) i] = std::make_unique<ChoiceButton> (parameters.get (id), i, isShape);
            row[(size_t) i]->setBounds (0, 0, 80, 60);
            row[(size_t) i]->setVisible (true);
        }
    }

    std::array<bool, 5> selection() const
    {
        std::array<bool, 5> s {};
        for (size_t i = 0; i < 5; ++i)
            s[i] = row[i]->getToggleState();
        return s;
    }

    // The expected selection has exactly one button on. For example, only (2) gives { false,
    // false, true, false, false }.
    static std::array<bool, 5> only (int index)
    {
        std::array<bool, 5> s {};
        s[(size_t) index] = true;
        return s;
    }

    // Calls paintButton directly on a blank image instead of painting the component, so the
    // highlighted and down flags are exactly the ones passed in.
    juce::Image paint (int index, bool highlighted = false, bool down = false)
    {
        auto& button = *row[(size_t) index];
        auto image = zarnak::test::blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    }

    // The buttons were built on a parameter of the fixture, so they are destroyed, last first,
    // before the base fixture's teardown runs.
    void TearDown() override
    {
        for (auto it = row.rbegin(); it != row.rend(); ++it)
            it->reset();
        ParametersTest::TearDown();
    }

    std::array<std::unique_ptr<ChoiceButton>, 5> row;
};

TEST_F (ChoiceButtonRow, NamesAndTooltips)
{
    makeRow ("shape", true);
    EXPECT_EQ (row[0]->getName(), "Distortion curve 1");
    EXPECT_EQ (row[4]->getName(), "Distortion curve 5");
    EXPECT_EQ (row[2]->getTooltip(), "Distortion transfer curve 3");
    EXPECT_TRUE (row[2]->getWantsKeyboardFocus());
    EXPECT_FALSE (row[2]->getClickingTogglesState());

    makeRow ("solo", false);
    EXPECT_EQ (row[0]->getName(), "Solo band 1");
    EXPECT_EQ (row[0]->getTooltip(), "Hear all processed bands");
    EXPECT_EQ (row[1]->getTooltip(), "Solo processed band 1");
    EXPECT_EQ (row[4]->getTooltip(), "Solo processed band 4");
}

TEST_F (ChoiceButtonRow, ClickOnTheSelectedButtonIsStillOneGestureThatWritesItsIndex)
{
    makeRow ("shape", true);
    // A fresh row has button 0 selected, since the stored shape starts at 0.
    ASSERT_EQ (selection(), only (0));
    auto& shape = parameters.get ("shape");
    shape.addListener (&events);
    const auto before = publications();

    // Clicking the button that is already selected must still send a begin, a value of 0 and an
    // end, and publish once more; it must not do nothing.
    zarnak::test::click (*row[0]);

    ASSERT_EQ (events.events.size(), 3u);
    EXPECT_EQ (events.events[0].kind, Kind::gestureBegin);
    EXPECT_EQ (events.events[1].kind, Kind::value);
    EXPECT_EQ (events.events[1].value, 0.0f);
    EXPECT_EQ (events.events[2].kind, Kind::gestureEnd);
    EXPECT_EQ (publications(), before + 1);
    EXPECT_EQ (selection(), only (0));
}

TEST_F (ChoiceButtonRow, ClickAndProgramChangeGiveTheSameLook)
{
    makeRow ("shape", true);
    auto& shape = parameters.get ("shape");
    shape.addListener (&events);

    zarnak::test::click (*row[2]);
    // Index 2 of a five-way choice is normalised to 2 / 4 = 0.5, which is the value the listener
    // receives.
    EXPECT_EQ (stored ("shape"), 2.0f);
    EXPECT_EQ (selection(), only (2));
    ASSERT_EQ (events.events.size(), 3u);
    EXPECT_EQ (events.events[1].value, 0.5f);
    const auto afterClick = paint (2);

    // The settings start as a snapshot of the current state, so only the shape differs when they
    // are applied back.
    brackwen::Settings settings;
    parameters.trySnapshot (settings);
    settings.shape = 0;
    parameters.apply (settings, false, -1);
    EXPECT_EQ (selection(), only (0));

    settings.shape = 2;
    parameters.apply (settings, false, 5);
    EXPECT_EQ (selection(), only (2));
    const auto afterProgram = paint (2);
    const ImageOnFailure keep (afterProgram, "after-program");
    // Every pixel of the look after the click must equal the look after the apply, so a button
    // shows no trace of how it was selected.
    for (int y = 0; y < afterClick.getHeight(); ++y)
        for (int x = 0; x < afterClick.getWidth(); ++x)
            ASSERT_EQ (afterClick.getPixelAt (x, y), afterProgram.getPixelAt (x, y)) << x << ", " << y;

    // Host automation reaches the row too.
    shape.setValueNotifyingHost (1.0f);
    // A normalised 1.0 is the top of the range, which is index 4.
    EXPECT_EQ (selection(), only (4));
}

// Inside r = (1, 1, 78, 58): fill at (4, 20), outline centred on x = 1 (half of pixel 0 and half of pixel 1).
TEST_F (ChoiceButtonRow, SelectedFillAndOutlineAgainstUnselected)
{
    makeRow ("solo", false);
    // Physical value 3 selects button 3, which leaves button 1 as the unselected button for the
    // other cases.
    parameters.get ("solo").setPhysicalValueNotifyingHost (3.0f);
    ASSERT_EQ (selection(), only (3));

    // The selected button keeps its fill whatever the highlight and down flags are; an unselected
    // one brightens by 0.08 when either flag is set. Outlines are expected at half alpha because
    // the stroke centred on the edge of r covers half of each pixel it straddles.
    const struct
    {
        int index;
        bool highlighted, down;
        juce::Colour fill, outline;
    } cases[] {
        { 3, false, false, ChoiceButton::selectedFill, ink },
        { 3, true, true, ChoiceButton::selectedFill, ink },
        { 1, false, false, panel, line },
        { 1, true, false, panel.brighter (0.08f), line },
        { 1, false, true, panel.brighter (0.08f), line },
    };

    for (const auto& c : cases)
    {
        const auto image = paint (c.index, c.highlighted, c.down);
        const ImageOnFailure keep (image, "button-" + juce::String (c.index));
        SCOPED_TRACE ("button " + std::to_string (c.index) + (c.highlighted ? " highlighted" : "")
                      + (c.down ? " down" : ""));
        EXPECT_TRUE (pixelIs (image, 4, 20, c.fill));
        EXPECT_TRUE (pixelIs (image, 76, 50, c.fill));
        EXPECT_TRUE (pixelIs (image, 0, 30, c.outline.withAlpha ((juce::uint8) 128), 3));
        EXPECT_TRUE (pixelIs (image, 30, 59, c.outline.withAlpha ((juce::uint8) 128), 3));
    }
}

TEST_F (ChoiceButtonRow, SoloTextsAndColours)
{
    makeRow ("solo", false);
    const juce::Rectangle<float> r (1.0f, 1.0f, 78.0f, 58.0f);
    const juce::Rectangle<int> inside (4, 4, 72, 52);

    const auto all = paint (0);  // selected: the stored solo is 0
    const ImageOnFailure keepAll (all, "solo-0");
    // Button 0 of the solo row reads "All". Button i above 0 draws its number in band colour i -
    // 1, so "2" uses colours[1] and "4" uses colours[3].
    EXPECT_TRUE (showsText (all, r, inside, "All", 14.0f, true, ink, ChoiceButton::selectedFill));

    const auto two = paint (2);
    const ImageOnFailure keepTwo (two, "solo-2");
    EXPECT_TRUE (showsText (two, r, inside, "2", 14.0f, true, colours[1], panel));

    const auto four = paint (4);
    EXPECT_TRUE (showsText (four, r, inside, "4", 14.0f, true, colours[3], panel));
}

// Preview area a = (10, 8, 60, 31) in an 80 x 60 button: centre line y 23.5, so the flat ends of every curve
// (|u| > 1, the first and last tenth of the width) lie at y 35.9 and 11.1.
TEST_F (ChoiceButtonRow, CurvePreviewsRunFromBelowToAboveTheCentreLine)
{
    makeRow ("shape", true);

    // Returns the coverage-weighted mean row centre of the ink in column x over rows fromY to toY
    // - 1, or -1 when no ink is found. For example, equal coverage in rows 35 and 36 gives (35.5 +
    // 36.5) / 2 = 36.0.
    const auto inkCentre = [] (const juce::Image& image, int x, int fromY, int toY, juce::Colour under)
    {
        double weight = 0.0, sum = 0.0;
        for (int y = fromY; y < toY; ++y)
        {
            const auto t = std::max (0.0f, zarnak::test::coverage (image, x, y, ink, under));
            weight += t;
            sum += t * (y + 0.5);
        }
        return weight > 0.0 ? sum / weight : -1.0;
    };

    // Curve 0 is the stored shape, so its button is drawn on the selected fill and the other four
    // are drawn on panel.
    for (int curve = 0; curve < 5; ++curve)
    {
        const auto image = paint (curve);
        const ImageOnFailure keep (image, "curve-" + juce::String (curve));
        const auto fill = curve == 0 ? ChoiceButton::selectedFill : panel;
        SCOPED_TRACE ("curve " + std::to_string (curve));

        // Columns 11 to 15 and 65 to 69 lie in the first and last tenth of the 60-wide area (10 to
        // 16 and 64 to 70), where every curve is flat. The ink centre must there be 23.5 + 0.4 x
        // 31 = 35.9 and 23.5 - 0.4 x 31 = 11.1, within 0.2.
        for (const auto x : { 11, 13, 15 })
            EXPECT_NEAR (inkCentre (image, x, 26, 46, fill), 23.5 + 0.4 * 31.0, 0.2) << "x " << x;
        for (const auto x : { 65, 67, 69 })
            EXPECT_NEAR (inkCentre (image, x, 2, 22, fill), 23.5 - 0.4 * 31.0, 0.2) << "x " << x;

        // Axes in `line` through the centre, row 24 (23.5 rounded) and column 40, clear of the curve.
        EXPECT_TRUE (pixelIs (image, 20, 24, line));
        // The vertical axis covers rows 9 to 38 and stops before row 39, the bottom edge of the
        // preview area at 8 + 31.
        EXPECT_TRUE (pixelIs (image, 40, 9, line));
        EXPECT_TRUE (pixelIs (image, 40, 38, line));
        EXPECT_TRUE (pixelIs (image, 40, 39, fill));
        EXPECT_TRUE (pixelIs (image, 20, 26, fill));

        // The number below the preview.
        EXPECT_TRUE (showsText (image, { 1.0f, 42.0f, 78.0f, 17.0f }, { 3, 41, 74, 16 }, juce::String (curve + 1),
                                11.0f, false, ink, fill));
    }
}

}  // namespace
