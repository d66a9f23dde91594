/*
 * Tests EdgeField, the text field that shows and edits one of the five filter edges, which are
 * parameters 12 to 16. The fixture builds one field per call of makeField and types into it as a
 * user would. Tests then check the stored values, the events recorded by listeners on the
 * parameters, and the shown text and selection. Return applies a parsed number in one gesture,
 * after the parameters' clamping and half-octave spacing, while refused text changes nothing. The
 * last two tests open a real window to check what focus, Escape and leaving the field do.
 */
#include "EdgeField.h"
#include "Font.h"
#include "InteractionSupport.h"

#include "../plugin/ParameterFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using brackwen::ui::EdgeField;
using zarnak::test::ParameterEvents;
using zarnak::test::pressKey;
using zarnak::test::typeText;

using Kind = ParameterEvents::Kind;

class EdgeFieldTest : public zarnak::test::ParametersTest
{
protected:
    // Replaces any earlier field with a new one, 90 x 24 at the origin.
    EdgeField& makeField (size_t edge)
    {
        field = std::make_unique<EdgeField> (parameters, edge);
        field->setBounds (0, 0, 90, 24);
        field->setVisible (true);
        return *field;
    }

    // Replaces the whole text by typing, as a user does in a field whose text is all selected.
    static void retype (EdgeField& f, const juce::String& text)
    {
        f.selectAll();
        pressKey (f, juce::KeyPress::backspaceKey);
        typeText (f, text);
    }

    // The check for non-empty text matters: an empty field has the range (0, 0) and would
    // otherwise count as all selected.
    static bool allSelected (const EdgeField& f)
    {
        return f.getHighlightedRegion() == juce::Range<int> (0, f.getTotalNumChars()) && f.getTotalNumChars() > 0;
    }

    void TearDown() override
    {
        field.reset();
        ParametersTest::TearDown();
    }

    std::unique_ptr<EdgeField> field;
};

TEST_F (EdgeFieldTest, ShowsTheStoredEdgeWithOneDecimal)
{
    const char* const shown[] { "25.0", "136.2", "742.5", "4046.1", "22050.0" };

    for (size_t edge = 0; edge < 5; ++edge)
    {
        auto& f = makeField (edge);
        EXPECT_EQ (f.getText(), shown[edge]);
        EXPECT_EQ (f.getName(), "Filter edge " + juce::String (edge + 1));
        EXPECT_EQ (f.getTitle(), f.getName());
    }

    auto& f = makeField (2);
    EXPECT_EQ (f.getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_EQ (f.getFont(), brackwen::ui::makeFont (13.0f, false));
    EXPECT_FALSE (f.isMultiLine());
    EXPECT_EQ (f.getTooltip(), "Frequency in Hz. Enter applies; Escape or leaving this field cancels. Edges keep a "
                               "half-octave gap; only this edge moves.");

    // Every notification of the edge shows the new stored value.
    parameters.get ("edge2").setValueNotifyingHost (parameters.get ("edge2").convertTo0to1 (1234.56f));
    // The round trip through the normalised value need not land exactly on 1234.56, so the text is
    // compared with the stored value at one decimal.
    EXPECT_EQ (f.getText(), juce::String (stored ("edge2"), 1));
    EXPECT_EQ (f.getText(), "1234.6");
}

// One accepted entry: the edge index, the typed text, the value expected to be stored, and the
// text shown afterwards.
struct Accepted
{
    size_t edge;
    const char* typed;
    float stored;
    const char* shown;
};

TEST_F (EdgeFieldTest, ReturnAppliesTheNumberInOneGestureAndShowsTheStoredValueSelected)
{
    // From the defaults (25, 136.24, 742.46, 4046.14, 22050) at 44100 Hz.
    const Accepted cases[] {
        { 2, "1000", 1000.0f, "1000.0" },    { 2, " 1e3 ", 1000.0f, "1000.0" },  // trimmed; exponent form
        { 2, "+1200", 1200.0f, "1200.0" },   { 0, "5", 25.0f, "25.0" },          // the 25 Hz floor
        { 2, "3000", 2861.0562f, "2861.1" },                                     // half an octave below edge 3
        { 2, "100", 192.67357f, "192.7" },                                       // half an octave above edge 1
        { 4, "1e6", 22050.0f, "22050.0" },  // clamped to the range, then to 22050 Hz
        { 1, "-50", 35.3553429f, "35.4" },  // clamped to the range, then half an octave above edge 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("edge ") + std::to_string (c.edge) + " \"" + c.typed + "\"");
        // Each case has its own recorder on all parameters. The events of one case never mix with
        // the next, and a write to any other parameter would show up.
        ParameterEvents recorder;
        auto& f = makeField (c.edge);
        const auto before = state();
        for (auto* p : parameters.params)
            p->addListener (&recorder);

        retype (f, c.typed);
        pressKey (f, juce::KeyPress::returnKey);

        for (auto* p : parameters.params)
            p->removeListener (&recorder);

        const auto after = state();
        EXPECT_EQ (after.values[12 + c.edge], c.stored);
        // Edge n is parameter 12 + n; every other parameter must keep its value.
        for (size_t i = 0; i < brackwen::parameterCount; ++i)
        {
            if (i != 12 + c.edge)
            {
                EXPECT_EQ (after.values[i], before.values[i]) << "parameter " << i;
            }
        }

        EXPECT_EQ (f.getText(), c.shown);
        EXPECT_TRUE (allSelected (f));

        ASSERT_EQ (recorder.events.size(), 3u);
        EXPECT_EQ (recorder.events[0].kind, Kind::gestureBegin);
        EXPECT_EQ (recorder.events[1].kind, Kind::value);
        EXPECT_EQ (recorder.events[2].kind, Kind::gestureEnd);
        for (const auto& e : recorder.events)
            EXPECT_EQ (e.index, (int) (12 + c.edge));
        // The value event carries the normalised form of the stored, clamped value, not of the
        // typed number.
        EXPECT_EQ (recorder.events[1].value, parameters.params[12 + c.edge]->convertTo0to1 (c.stored));
    }
}

TEST_F (EdgeFieldTest, ReturnOnTheShownTextAppliesTheOneDecimalValue)
{
    auto& f = makeField (2);
    ASSERT_EQ (f.getText(), "742.5");
    listenToAll();

    // Return on the untouched text writes 742.5 in place of the default 742.462, still in one
    // gesture, because the shown text is what gets applied.
    f.selectAll();
    pressKey (f, juce::KeyPress::returnKey);

    EXPECT_EQ (stored ("edge2"), 742.5f);
    EXPECT_EQ (f.getText(), "742.5");
    EXPECT_TRUE (allSelected (f));
    ASSERT_EQ (events.events.size(), 3u);
    EXPECT_EQ (events.events[0].kind, Kind::gestureBegin);
    EXPECT_EQ (events.events[2].kind, Kind::gestureEnd);
}

TEST_F (EdgeFieldTest, RefusedTextChangesNothingAndShowsTheStoredValue)
{
    const char* const refused[] { "1,000", "1000Hz", "",     "   ",    "nan",     "inf", "-inf",
                                  "1e999", "12 34",  "0x10", "Hz 100", "1.000,5", "1e" };

    // Listeners are attached once. The events are cleared for each typed text, and a new field is
    // made so that each case starts with 742.5 shown.
    listenToAll();

    for (const auto* typed : refused)
    {
        SCOPED_TRACE (std::string ("\"") + typed + "\"");
        auto& f = makeField (2);
        events.events.clear();
        const auto before = publications();

        retype (f, typed);
        // The refused text reaches the field unchanged, so the refusal comes from Return and not
        // from the typing.
        EXPECT_EQ (f.getText(), typed);
        pressKey (f, juce::KeyPress::returnKey);

        EXPECT_TRUE (events.events.empty());
        EXPECT_EQ (publications(), before);
        // The default of edge 2 stays exactly as stored, bit for bit.
        EXPECT_EQ (stored ("edge2"), 742.4620361328125f);
        EXPECT_EQ (f.getText(), "742.5");
        EXPECT_TRUE (allSelected (f));
    }
}

// Keyboard focus needs a component on the desktop: these open a real top-level window, on the X display that
// scripts/test provides (Xvfb when none is set).
TEST_F (EdgeFieldTest, TypedTextSurvivesOutsideChangesUntilEscape)
{
    ZARNAK_SKIP_WITHOUT_DISPLAY();
    auto& f = makeField (2);
    zarnak::test::FocusWindow window (f);
    ASSERT_TRUE (window.focus (f));
    EXPECT_TRUE (allSelected (f));  // focusing selects the whole text

    typeText (f, "300");
    auto& edge = parameters.get ("edge2");
    // A host change made while the user is typing must not overwrite the typed text.
    edge.setValueNotifyingHost (edge.convertTo0to1 (1500.0f));  // the host moves the edge meanwhile
    EXPECT_EQ (f.getText(), "300");

    // Escape discards the typing, shows the value the host set, and gives up the focus.
    pressKey (f, juce::KeyPress::escapeKey);
    EXPECT_EQ (f.getText(), "1500.0");
    EXPECT_FALSE (f.hasKeyboardFocus (true));

    // Nor does the window's next X event give it back.
    ASSERT_TRUE (zarnak::test::sendWakeEvent ((unsigned long) f.getPeer()->getNativeHandle()));
    zarnak::test::dispatchPendingMessages();
    EXPECT_FALSE (f.hasKeyboardFocus (true));
    // The expectation is only near 1500: the host wrote a normalised value, so the stored
    // frequency comes back through the conversion.
    EXPECT_NEAR (stored ("edge2"), 1500.0f, 0.01f);  // through the host's normalised value
}

TEST_F (EdgeFieldTest, ReturnKeepsTheFocusLeavingDiscards)
{
    ZARNAK_SKIP_WITHOUT_DISPLAY();
    auto& f = makeField (2);
    zarnak::test::FocusWindow window (f);
    ASSERT_TRUE (window.focus (f));

    typeText (f, "1000");
    // Return keeps the focus and selects the whole text, so the next typing replaces it.
    pressKey (f, juce::KeyPress::returnKey);
    EXPECT_EQ (stored ("edge2"), 1000.0f);
    EXPECT_EQ (f.getText(), "1000.0");
    EXPECT_TRUE (allSelected (f));
    EXPECT_TRUE (f.hasKeyboardFocus (true));

    typeText (f, "2000");
    // Moving the focus to the window's other component discards the unapplied 2000.
    ASSERT_TRUE (window.focus (window.other));
    EXPECT_EQ (f.getText(), "1000.0");
    EXPECT_EQ (stored ("edge2"), 1000.0f);
}

}  // namespace
