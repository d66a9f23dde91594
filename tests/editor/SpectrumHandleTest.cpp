/*
 * Tests the spectrum view's thirteen handles: their texts, cursor and size, where layout puts them
 * for given edges and gains, and how mouse drags, arrow keys and double-clicks change stored
 * parameter values. Each test builds a view through the fixture, drives a handle with synthetic
 * mouse and key events, then reads stored values and the recorded parameter events. The gesture
 * counts check that each interaction opens and closes exactly one gesture, also when interactions
 * nest or the view is destroyed mid-drag. From these uses, processor indices are 4 + 2k for band
 * k's drive, 5 + 2k for its level and 12 + k for edge k.
 */
#include "SpectrumViewFixture.h"

#include "Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace zarnak::test;
using brackwen::Parameters;
using Handle = brackwen::ui::SpectrumComponent::Handle;
using Kind = ParameterEvents::Kind;

// Helpers that turn screen positions into handle events and count recorded gesture events.
class SpectrumHandleTest : public SpectrumViewTest
{
protected:
    // A mouse event for `h` at a screen position (the handle moves during drags; the mouse does not).
    static juce::MouseEvent mouseAt (Handle& h, juce::Point<int> screen, int clicks = 1)
    {
        // Recomputed against the handle's current position, so a fixed screen point gives a
        // different local point once the handle has moved.
        const auto local = h.getLocalPoint (nullptr, screen).toFloat();
        // Both event component and originator are the handle, with no modifiers. The mouse-down
        // position is set to the same local point, so a drag's total displacement cannot be read
        // from this field.
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 local,
                 juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &h,
                 &h,
                 juce::Time(),
                 local,
                 juce::Time(),
                 clicks,
                 false };
    }

    // Handles are 32 by 32 (checked below), so (16, 16) is their middle.
    juce::Point<int> screenCentre (size_t i) { return handle (i).localPointToGlobal (juce::Point<int> (16, 16)); }

    // Gesture begins and ends seen for the parameter at processor index `index`.
    std::pair<int, int> gestures (int index) const
    {
        int begins = 0, ends = 0;
        for (const auto& e : events.events)
        {
            // Events for other parameters are skipped, and value events count as neither begin nor
            // end.
            if (e.index != index)
                continue;
            begins += e.kind == Kind::gestureBegin ? 1 : 0;
            ends += e.kind == Kind::gestureEnd ? 1 : 0;
        }
        return { begins, ends };
    }

    // Counts begins and ends of every parameter; one balanced interaction adds 2.
    int gestureEvents() const
    {
        int n = 0;
        for (const auto& e : events.events)
            n += e.kind != Kind::value ? 1 : 0;
        return n;
    }
};

TEST_F (SpectrumHandleTest, TextsCursorsAndSize)
{
    makeView();

    struct Case
    {
        size_t index;
        const char* name;
        bool edge;
    };

    // The cases cover the first and last edge, band 1's drive and band 4's level, since the
    // tooltip text differs by kind.
    for (const Case c : { Case { 0, "Filter edge 1", true }, Case { 4, "Filter edge 5", true },
                          Case { 5, "Band 1 drive", false }, Case { 12, "Band 4 level", false } })
    {
        auto& h = handle (c.index);
        const juce::String name (c.name);
        EXPECT_EQ (h.getTooltip(),
                   name + ". "
                       + (c.edge ? "Drag horizontally; edges keep a half-octave gap. Only this edge moves."
                                 : "Drag vertically. Dashed = Drive; solid = Level."));
        EXPECT_EQ (h.getTitle(), name);
        EXPECT_EQ (h.getDescription(), "Drag to adjust " + name + ". Arrow keys adjust; double-click resets.");
        // The component name is the short label, such as "E1" or "D1".
        EXPECT_EQ (h.getName(), h.label);
        EXPECT_TRUE (h.getMouseCursor()
                     == (c.edge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor));
        EXPECT_EQ (h.getWidth(), 32);
        EXPECT_EQ (h.getHeight(), 32);
        EXPECT_TRUE (h.getWantsKeyboardFocus());
    }
}

TEST_F (SpectrumHandleTest, PlotTooSmallMovesNothing)
{
    struct Case
    {
        int width, height;
        bool moves;
    };

    // 257 wide or 164 high leaves every handle at its 32-by-32 default at the origin; 258 by 165
    // is the smallest case tested where layout moves anything.
    for (const Case c : { Case { 257, 326, false }, Case { 952, 164, false }, Case { 258, 165, true } })
    {
        makeView (c.width, c.height);

        bool anyMoved = false;
        for (size_t i = 0; i < 13; ++i)
            anyMoved |= handle (i).getBounds() != juce::Rectangle<int> (0, 0, 32, 32);
        // The anchors must stay at the origin too, not only the handles.
        for (auto a : view->anchors)
            anyMoved |= a != juce::Point<float>();

        EXPECT_EQ (anyMoved, c.moves) << c.width << " x " << c.height;
    }
}

TEST_F (SpectrumHandleTest, EdgeHandlesSpreadInOrderOfPosition)
{
    struct Case
    {
        int width;
        std::array<float, 5> edges;
        std::array<int, 5> centres;  // x of E1..E5; y is always 27
    };

    // Equal edges give centres 34 px apart. At 952 wide, 30 Hz maps to x = 93.41, so E1's centre
    // is 93; at 22050 Hz the row ends at 892, 16 px inside the plot's right side at 908.
    const Case cases[] {
        { 952, { 30, 30, 30, 30, 30 }, { 93, 127, 161, 195, 229 } },                  // from the edges' x, 34 apart
        { 258, { 25, 25, 25, 25, 25 }, { 60, 94, 128, 162, 196 } },                   // from plot.x + 16
        { 952, { 22050, 22050, 22050, 22050, 22050 }, { 756, 790, 824, 858, 892 } },  // right-aligned
        { 258, { 22050, 22050, 22050, 22050, 22050 }, { 62, 96, 130, 164, 198 } },
        { 952, { 25, 2000, 500, 4046.1445f, 22049.998f }, { 71, 605, 436, 691, 892 } },  // E3 left of E2
    };

    for (const auto& c : cases)
    {
        setEdges (c.edges);
        // Edges are set before the view is built, so the first layout already sees them.
        makeView (c.width, 326);

        for (size_t j = 0; j < 5; ++j)
            EXPECT_EQ (centre (j), juce::Point<int> (c.centres[j], 27))
                << c.width << " " << c.edges[0] << " E" << j + 1;
    }
}

TEST_F (SpectrumHandleTest, DriveAndLevelHandlesAvoidEachOther)
{
    struct Case
    {
        float gain;  // band 1's drive and level
        juce::Point<int> drive, level;
        juce::Point<float> levelAnchor;
    };

    // Band 1 spans 50 px from 1000 Hz: anchors 16 and 34 px into it, 18 px apart, so the level handle goes to
    // the cheapest free cell of the 34-px grid (vertical distance counts twice).
    const Case cases[] {
        { 0.0f, { 537, 178 }, { 572, 177 }, { 554.72095f, 177.5f } },
        { 20.0f, { 537, 77 }, { 572, 75 }, { 554.72095f, 77.083336f } },
        { -12.0f, { 537, 238 }, { 572, 245 }, { 554.72095f, 237.75f } },
    };

    for (const auto& c : cases)
    {
        // Edges chosen so band 1 spans about 50 px from 1000 Hz; the other edges stay far away.
        setEdges ({ 1000.0f, 1507.278f, 4000.0f, 8000.0f, 16000.0f });
        setValue (Parameters::driveIndex (0), c.gain);
        setValue (Parameters::levelIndex (0), c.gain);
        makeView();

        EXPECT_EQ (centre (5), c.drive) << c.gain;
        EXPECT_EQ (centre (6), c.level) << c.gain;
        // The level anchor stays where its value maps even when the handle itself is pushed aside.
        EXPECT_FLOAT_EQ (view->anchors[1].x, c.levelAnchor.x);
        EXPECT_FLOAT_EQ (view->anchors[1].y, c.levelAnchor.y);
        EXPECT_EQ (centre (7), juce::Point<int> (609, 178));  // band 2's drive at its anchor, 177.5 rounded to even
    }

    // Out-of-order edges: the region runs from the smaller to the larger position.
    setEdges ({ 25.0f, 2000.0f, 500.0f, 4046.1445f, 22049.998f });
    makeView();
    // Edge 1 is 2000 Hz and edge 2 is 500 Hz, yet band 2 runs from 500 to 2000 Hz; anchors 2 and 3
    // are band 2's drive and level.
    const float lo = view->xForFrequency (500.0), hi = view->xForFrequency (2000.0);
    // 0.32 and 0.68 are 16 and 34 px of a 50-px band, matching the offsets used for band 1.
    EXPECT_FLOAT_EQ (view->anchors[2].x, lo + 0.32f * (hi - lo));
    EXPECT_FLOAT_EQ (view->anchors[3].x, lo + 0.68f * (hi - lo));
}

TEST_F (SpectrumHandleTest, EdgeDragScalesFromTheMouseDownValue)
{
    setEdges ({ 30.0f, 100.0f, 5000.0f, 15000.0f, 22050.0f });
    listenToAll();
    makeView (952, 325);

    auto& h = handle (1);
    const auto start = screenCentre (1);
    h.mouseDown (mouseAt (h, start));

    struct Step
    {
        int dx, dy;
        float expected;
    };

    // At 325 high the plot is 864 px wide and spans a factor 1200 (ln 1200 = 7.0901), so moving
    // 432 px multiplies 100 Hz by sqrt (1200), giving 3464.1 Hz.
    const auto sqrt1200 = static_cast<float> (100.0 * std::exp (432.0 * 7.090076835776092 / 864.0));
    const Step steps[] {
        { 432, 0, sqrt1200 },     // half the plot width: x sqrt (1200)
        { 440, 9, 3535.5337f },   // held half an octave below edge 3 (5000 / sqrt 2)
        { 432, -3, sqrt1200 },    // back again: no clamping carried over
        { -864, 0, 42.426407f },  // held half an octave above edge 1
    };

    for (const auto& s : steps)
    {
        // Each value comes from the mouse-down value and the total offset. At 440 px the edge is
        // held at 5000 / sqrt 2; at -864 px, 100 / 1200 Hz would be needed, but it is held at 30 *
        // sqrt 2 = 42.43 Hz. Vertical offsets change nothing.
        h.mouseDrag (mouseAt (h, start + juce::Point<int> (s.dx, s.dy)));
        EXPECT_FLOAT_EQ (stored ("edge1"), s.expected) << s.dx;
        // The handle follows at once.
        EXPECT_EQ (centre (1).x, static_cast<int> (std::nearbyint (view->xForFrequency (stored ("edge1")))));
    }

    EXPECT_NEAR (sqrt1200, 3464.1016f, 0.001f);

    h.mouseUp (mouseAt (h, start));
    // Index 13 is edge1: one begin and one end for the whole drag, however many moves.
    EXPECT_EQ (gestures (13), std::make_pair (1, 1));
    EXPECT_EQ (gestureEvents(), 2);
}

TEST_F (SpectrumHandleTest, GainDragAddsFortyEightDecibelsPerPlotHeight)
{
    struct Case
    {
        size_t handle;
        float start;
        int dy;
        float expected;
    };

    // Plot height 240: a quarter is 60 px.
    const Case cases[] {
        { 5, 0.0f, -60, 12.0f }, { 5, 18.0f, -60, 24.0f },     { 5, 0.0f, 60, -12.0f },
        { 6, 0.0f, -60, 12.0f }, { 6, 6.0f, -60, 12.000003f }, { 12, -3.0f, 120, -12.000003f },
    };

    for (const auto& c : cases)
    {
        // Odd handle indices 5 to 11 are drives and even 6 to 12 are levels; (handle - 5) / 2
        // gives the band, so handle 12 is band 4's level.
        const auto index = static_cast<size_t> (c.handle % 2 == 1 ? Parameters::driveIndex ((c.handle - 5) / 2)
                                                                  : Parameters::levelIndex ((c.handle - 5) / 2));
        setValue (index, c.start);
        makeView (952, 325);

        auto& h = handle (c.handle);
        const auto start = screenCentre (c.handle);
        h.mouseDown (mouseAt (h, start));
        // A half-way step with a sideways offset; only the final total vertical offset decides the
        // value.
        h.mouseDrag (mouseAt (h, start + juce::Point<int> (5, c.dy / 2)));
        h.mouseDrag (mouseAt (h, start + juce::Point<int> (-7, c.dy)));
        h.mouseUp (mouseAt (h, start + juce::Point<int> (-7, c.dy)));

        // Drive from 0 moved up 60 px reaches 12 dB; from 18 it stops at 24 rather than 30.
        EXPECT_EQ (state().values[index], c.expected) << c.handle << " " << c.start;
        // The mouse-up closes the gesture.
        EXPECT_FALSE (h.gestureActive);
    }
}

TEST_F (SpectrumHandleTest, ArrowKeysStepTheValueEachPressOneGesture)
{
    makeView();
    listenToAll();

    const auto edge2 = stored ("edge2");
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    const juce::KeyPress right (juce::KeyPress::rightKey), left (juce::KeyPress::leftKey);

    struct Case
    {
        size_t handle;
        juce::KeyPress key;
        const char* id;
        float expected;
    };

    // Gain handles step 0.1 dB per press, and right and left act like up and down. Edge handles
    // multiply by 1.01 or by 0.990099, and down on an edge acts like left.
    const Case cases[] {
        { 6, up, "post0", 0.1f },
        { 6, up, "post0", 0.1f + 0.1f },
        { 6, down, "post0", (0.1f + 0.1f) - 0.1f },
        { 5, right, "pre0", 0.1f },
        { 5, left, "pre0", 0.0f },
        { 2, right, "edge2", edge2 * 1.01f },
        { 2, left, "edge2", (edge2 * 1.01f) * 0.990099f },
        { 2, down, "edge2", ((edge2 * 1.01f) * 0.990099f) * 0.990099f },
    };

    int presses = 0;
    for (const auto& c : cases)
    {
        EXPECT_TRUE (handle (c.handle).keyPressed (c.key));
        EXPECT_EQ (stored (c.id), c.expected) << c.id;
        ++presses;
    }
    // Every press is its own gesture: one begin and one end each.
    EXPECT_EQ (gestureEvents(), 2 * presses);
    EXPECT_EQ (gestures (5), std::make_pair (3, 3));   // post0
    EXPECT_EQ (gestures (14), std::make_pair (3, 3));  // edge2

    // With any modifier, or another key, nothing is used.
    const auto before = state().values;
    // Modified arrows, Return and a letter are refused by both kinds of handle and must leave
    // values and gesture counts untouched.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0),
                             juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 0),
                             juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('a') })
    {
        EXPECT_FALSE (handle (6).keyPressed (key));
        EXPECT_FALSE (handle (2).keyPressed (key));
    }
    EXPECT_EQ (state().values, before);
    EXPECT_EQ (gestureEvents(), 2 * presses);

    // Inside a mouse gesture a key press opens none of its own.
    auto& h = handle (6);
    // A key press inside a mouse gesture adds only the mouse's own pair, taking post0 from 3 to 4.
    h.mouseDown (mouseAt (h, screenCentre (6)));
    h.keyPressed (up);
    h.mouseUp (mouseAt (h, screenCentre (6)));
    EXPECT_EQ (gestures (5), std::make_pair (4, 4));
}

TEST_F (SpectrumHandleTest, DoubleClickResetsInOneGesture)
{
    setValue (Parameters::driveIndex (1), 10.0f);
    setValue (Parameters::levelIndex (3), -7.0f);
    setValue (Parameters::edgeIndex (2), 1500.0f);
    makeView();
    listenToAll();

    struct Case
    {
        size_t handle;
        const char* id;
        int parameterIndex;
        float expected;
    };

    // The default is stored normalised, so it is converted back to Hz; it is 742.462 Hz.
    const auto edgeDefault = parameters.get ("edge2").convertFrom0to1 (parameters.get ("edge2").getDefaultValue());
    // pre1, post3 and edge2 are processor indices 6, 11 and 14.
    for (const Case c :
         { Case { 7, "pre1", 6, 0.0f }, Case { 12, "post3", 11, 0.0f }, Case { 2, "edge2", 14, edgeDefault } })
    {
        auto& h = handle (c.handle);
        h.mouseDoubleClick (mouseAt (h, screenCentre (c.handle), 2));
        EXPECT_EQ (stored (c.id), c.expected) << c.id;
        EXPECT_EQ (gestures (c.parameterIndex), std::make_pair (1, 1)) << c.id;
    }
    EXPECT_NEAR (edgeDefault, 742.462f, 0.01f);

    // A neighbour closer than half an octave to the default holds the edge back.
    setValue (Parameters::edgeIndex (1), 600.0f);
    auto& h = handle (2);
    h.mouseDoubleClick (mouseAt (h, screenCentre (2), 2));
    EXPECT_NEAR (stored ("edge2"), 600.0 * std::sqrt (2.0), 1e-3);

    // Inside a mouse gesture the double-click opens none of its own.
    auto& d = handle (5);
    setValue (Parameters::driveIndex (0), 5.0f);
    // Drive starts at 5; the double-click inside the press still resets it to 0 but opens no
    // second gesture for pre0 (index 4).
    d.mouseDown (mouseAt (d, screenCentre (5)));
    d.mouseDoubleClick (mouseAt (d, screenCentre (5), 2));
    EXPECT_EQ (stored ("pre0"), 0.0f);
    d.mouseUp (mouseAt (d, screenCentre (5)));
    EXPECT_EQ (gestures (4), std::make_pair (1, 1));
}

TEST_F (SpectrumHandleTest, OnlyTheDiscTakesTheMouse)
{
    makeView();

    // The hit area is a disc about the centre (16, 16): (5, 5) lies 15.6 px away and hits, (4, 4)
    // lies 17.0 px away and misses, and all corners miss.
    const std::tuple<int, int, bool> points[] { { 16, 16, true }, { 16, 0, true }, { 0, 16, true }, { 31, 16, true },
                                                { 5, 5, true },   { 4, 4, false }, { 0, 0, false }, { 31, 31, false },
                                                { 0, 31, false }, { 31, 0, false } };
    auto& h = handle (9);
    for (auto [x, y, inside] : points)
        EXPECT_EQ (h.hitTest (x, y), inside) << x << ", " << y;

    // A press at a corner reaches the view, not the handle.
    const auto corner = h.getPosition() + juce::Point<int> (1, 1);
    // Because the handle's hitTest fails at its corner, the view gets the press there.
    EXPECT_EQ (view->getComponentAt (corner), view.get());
    EXPECT_EQ (view->getComponentAt (h.getPosition() + juce::Point<int> (16, 16)), &h);
}

TEST_F (SpectrumHandleTest, SecondMouseDownOpensNoSecondGesture)
{
    makeView();
    listenToAll();

    // Handle 8 is band 2's level, post1, processor index 7.
    auto& h = handle (8);
    // The doubled presses and releases still produce a single begin and end.
    h.mouseDown (mouseAt (h, screenCentre (8)));
    h.mouseDown (mouseAt (h, screenCentre (8)));
    h.mouseUp (mouseAt (h, screenCentre (8)));
    h.mouseUp (mouseAt (h, screenCentre (8)));
    EXPECT_EQ (gestures (7), std::make_pair (1, 1));
}

TEST_F (SpectrumHandleTest, DestroyingTheViewDuringADragEndsTheGesture)
{
    makeView();
    listenToAll();

    // Handle 3 is edge 4, processor index 15; after the drag a begin is recorded without an end.
    auto& h = handle (3);
    h.mouseDown (mouseAt (h, screenCentre (3)));
    h.mouseDrag (mouseAt (h, screenCentre (3) + juce::Point<int> (20, 0)));
    EXPECT_EQ (gestures (15), std::make_pair (1, 0));

    // Destroying the view with the drag open sends the missing end.
    view.reset();
    EXPECT_EQ (gestures (15), std::make_pair (1, 1));

    // A view closed without a drag sends no gesture.
    makeView();
    view.reset();
    // The second view adds nothing: the only two events are the first view's pair.
    EXPECT_EQ (gestureEvents(), 2);
}

TEST_F (SpectrumHandleTest, PaintsADiscWithItsOutlineAndLabel)
{
    makeView();
    auto& h = handle (5);

    // The handle paints straight into its own 32-by-32 image, without the view behind it.
    juce::Image image (juce::Image::ARGB, 32, 32, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        h.paint (g);
    }

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);                                   // outside the disc
    EXPECT_EQ (image.getPixelAt (6, 16), brackwen::ui::graphBackground);                 // inside, away from the label
    // Handle 5 is band 1's drive, so its outline takes the first band colour, checked at the
    // disc's top within 60 per channel.
    EXPECT_TRUE (closeColour (image.getPixelAt (16, 1), brackwen::ui::colours[0], 60));  // the 1.5-px outline

    // Label pixels are counted as bright red values in the middle of the disc, where the label
    // sits.
    int labelPixels = 0;
    for (int y = 10; y < 22; ++y)
        for (int x = 8; x < 24; ++x)
            labelPixels += image.getPixelAt (x, y).getRed() > 120 ? 1 : 0;
    EXPECT_GT (labelPixels, 10);
}

}  // namespace
