/*
 * Turns a band handle's mouse and keyboard input into parameter writes, and places all 13 handles
 * on the graph. A handle opens a host change gesture on mouse-down, writes on every drag from the
 * value it had at that mouse-down, and closes the gesture on mouse-up or when destroyed. Each drag
 * also calls the owner's layoutHandles and repaint at once. layoutHandles reads one consistent
 * parameter state, spreads the five edge handles along a row above the plot, and then places the
 * eight drive and level handles near their band regions without overlap.
 */
#include "SpectrumComponent.h"

#include "Font.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace brackwen::ui
{

namespace
{
constexpr double lnFrequencySpan = 7.090076835776092;  // ln (24000 / 20): a full plot width of drag

// With the default rounding mode, halves go to the even neighbour: 16.5 gives 16 and 17.5 gives
// 18.
int roundToEven (float value) noexcept { return static_cast<int> (std::nearbyint (value)); }
}  // namespace

SpectrumComponent::Handle::Handle (SpectrumComponent& ownerToUse, brackwen::PhysicalParameter& paramToUse,
                                   juce::String labelToUse, bool isEdgeHandle, size_t indexToUse,
                                   juce::Colour colourToUse)
    : owner (ownerToUse),
      param (paramToUse),
      label (std::move (labelToUse)),
      isEdge (isEdgeHandle),
      index (indexToUse),
      colour (colourToUse)
{
    // The 32 x 32 size matches the 16-px hit circle and the 30-px ring drawn 1 px in from the
    // edge.
    setSize (32, 32);
    setWantsKeyboardFocus (true);

    const auto name = param.getName (1024);
    setTitle (name);
    setDescription ("Drag to adjust " + name + ". Arrow keys adjust; double-click resets.");
    setName (label);
    setMouseCursor (isEdge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor);
    setTooltip (name + ". "
                + (isEdge ? "Drag horizontally; edges keep a half-octave gap. Only this edge moves."
                          : "Drag vertically. Dashed = Drive; solid = Level."));
}

// The host must never see a gesture without its end, even when the editor closes during a drag.
SpectrumComponent::Handle::~Handle()
{
    if (gestureActive)
        param.endChangeGesture();
}

float SpectrumComponent::Handle::storedValue() const { return param.getPhysicalValue(); }

void SpectrumComponent::Handle::change (float value)
{
    if (isEdge)
        owner.parameters.editEdgeFromEditor (index, value);
    else
        param.setPhysicalValueNotifyingHost (value);
}

void SpectrumComponent::Handle::mouseDown (const juce::MouseEvent& e)
{
    // The start point is kept in screen coordinates, which do not change when layoutHandles moves
    // this handle during the drag.
    dragStartScreen = e.getScreenPosition();
    dragStartValue = storedValue();

    // A second mouse-down before its mouse-up opens no second gesture, so each begin is matched by
    // exactly one end.
    if (! gestureActive)
    {
        gestureActive = true;
        param.beginChangeGesture();
    }
}

void SpectrumComponent::Handle::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getScreenPosition();
    const auto plot = owner.plotArea();
    float value = 0.0f;

    // From the mouse-down value and the whole movement since, so that clamping never accumulates.
    if (isEdge)
    {
        // Same log scale as xForFrequency, so the edge follows the pointer. With a 600-px plot, dx
        // = +300 gives exp(3.545) ≈ 34.6, and 100 Hz becomes about 3464 Hz.
        const int dx = p.x - dragStartScreen.x;
        const double factor =
            std::exp ((static_cast<double> (dx) * lnFrequencySpan) / static_cast<double> (plot.getWidth()));
        value = static_cast<float> (static_cast<double> (dragStartValue) * factor);
    }
    else
    {
        // The plot's full height spans 48 dB (+24 to -24), and screen y grows downward. With a
        // 240-px plot, dy = -60 gives +12 dB.
        const int dy = p.y - dragStartScreen.y;
        value = dragStartValue + (static_cast<float> (dy) * -48.0f) / plot.getHeight();
    }

    change (value);
    // Layout and repaint run now rather than at the next tick, so the handles and lines follow the
    // pointer without lag.
    owner.layoutHandles();
    owner.repaint();
}

void SpectrumComponent::Handle::mouseUp (const juce::MouseEvent&)
{
    if (gestureActive)
    {
        param.endChangeGesture();
        gestureActive = false;
    }
}

void SpectrumComponent::Handle::mouseDoubleClick (const juce::MouseEvent&)
{
    // Edges go back to their parameter default in physical units, while drives and levels go back
    // to 0 dB. Inside an open mouse gesture the write joins that gesture; otherwise it is wrapped
    // in its own.
    const float value = isEdge ? param.convertFrom0to1 (param.getDefaultValue()) : 0.0f;

    if (gestureActive)
    {
        change (value);
        return;
    }

    param.beginChangeGesture();
    change (value);
    param.endChangeGesture();
}

bool SpectrumComponent::Handle::keyPressed (const juce::KeyPress& key)
{
    // KeyPress == keyCode holds only with no modifier down, so shift+arrow and the like pass on.
    const bool raise = key == juce::KeyPress::upKey || key == juce::KeyPress::rightKey;
    const bool lower = key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey;

    if (! raise && ! lower)
        return false;

    float value = storedValue();

    // 0.990099 is about 1 / 1.01, so one step up and one step down return close to the start
    // frequency. Drive and level steps are 0.1 dB.
    if (isEdge)
        value = raise ? value * 1.01f : value * 0.990099f;
    else
        value = raise ? value + 0.1f : value - 0.1f;

    if (gestureActive)
    {
        change (value);
        return true;
    }

    param.beginChangeGesture();
    change (value);
    param.endChangeGesture();
    return true;
}

bool SpectrumComponent::Handle::hitTest (int x, int y)
{
    // Only the round face counts, so clicks on the corners of the square bounds fall through to
    // whatever lies beneath.
    return std::hypot (static_cast<float> (x) - 16.0f, static_cast<float> (y) - 16.0f) <= 16.0f;
}

void SpectrumComponent::Handle::paint (juce::Graphics& g)
{
    g.setColour (graphBackground);
    g.fillEllipse (1.0f, 1.0f, 30.0f, 30.0f);

    g.setColour (colour);
    // A thicker ring shows keyboard focus.
    g.drawEllipse (1.0f, 1.0f, 30.0f, 30.0f, hasKeyboardFocus (true) ? 2.5f : 1.5f);

    font (g, 11.0f, true);
    g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
}

void SpectrumComponent::layoutHandles()
{
    const auto plot = plotArea();
    // If the plot is too small, nothing moves and `anchors` keeps its last values. A width of 170
    // is enough for five edge handles: 16 + 4 x 34 + 16 = 168.
    if (plot.getWidth() < 170.0f || plot.getHeight() < 80.0f)
        return;

    ParameterState state {};
    std::uint64_t version = 0;
    // Retries until readVersion reports a consistent read.
    while (! parameters.store->readVersion (state, version))
    {
    }

    std::array<double, 5> edges {};
    for (size_t j = 0; j < 5; ++j)
        edges[j] = static_cast<double> (state.values[Parameters::edgeIndex (j)]);

    // Edge handles: in the order of their positions, spread 34 px apart and kept 16 px inside the plot's ends.
    std::array<float, 5> q {};
    // s[n] is the edge index whose position is the n-th from the left.
    std::array<size_t, 5> s {};

    for (size_t j = 0; j < 5; ++j)
    {
        const float x = xForFrequency (edges[j]);
        size_t n = j;

        // Insertion by position; an equal position goes after the lower index already there.
        while (n > 0 && q[n - 1] > x)
        {
            q[n] = q[n - 1];
            s[n] = s[n - 1];
            --n;
        }

        q[n] = x;
        s[n] = j;
    }

    std::array<float, 5> p {};
    // Forward pass: each handle sits at its own position or 34 px right of its left neighbour,
    // whichever is further right. The 34 px is more than the 32-px width, so neighbours never
    // touch.
    p[0] = q[0] < plot.getX() + 16.0f ? plot.getX() + 16.0f : q[0];

    for (size_t n = 1; n < 5; ++n)
        p[n] = q[n] < p[n - 1] + 34.0f ? p[n - 1] + 34.0f : q[n];

    // If the last handle overflows the right margin, it is pinned there and a backward pass pulls
    // the others left just enough.
    if (p[4] > plot.getRight() - 16.0f)
    {
        p[4] = plot.getRight() - 16.0f;
        for (size_t n = 4; n-- > 0;)
            p[n] = std::min (p[n], p[n + 1] - 34.0f);
    }

    for (size_t n = 0; n < 5; ++n)
        handles[s[n]]->setCentrePosition (roundToEven (p[n]), 27);

    // Drive and level handles: at a fixed point of their band region, moved to the cheapest free grid cell of
    // the box when a handle placed before them is too close.
    const float boxLeft = plot.getX() + 18.0f;
    const float boxRight = plot.getRight() - 18.0f;
    const float boxTop = plot.getY() + 18.0f;
    const float boxBottom = plot.getBottom() - 18.0f;

    std::array<juce::Point<float>, 8> placed {};
    size_t placedCount = 0;

    // Two centres must be at least 33 px apart, just over one handle diameter. Only drive and
    // level handles are checked, since the edge handles sit in their own row.
    auto isFree = [&placed, &placedCount] (float x, float y)
    {
        for (size_t i = 0; i < placedCount; ++i)
            if (std::hypot (x - placed[i].x, y - placed[i].y) < 33.0f)
                return false;

        return true;
    };

    for (size_t k = 0; k < 8; ++k)
    {
        // Even k is the drive and odd k the level of band b = k / 2, which matches handles[5 + 2b]
        // and handles[6 + 2b].
        const size_t b = k / 2;
        const bool drive = (k % 2) == 0;

        const float xa = xForFrequency (edges[b]);
        const float xb = xForFrequency (edges[b + 1]);
        // min and max keep the band's span valid even when its edges are stored out of order.
        const float lo = std::min (xa, xb);
        const float hi = std::max (xa, xb);

        // For a band from x = 100 to 300, the drive anchor lies at 164 and the level anchor at
        // 236.
        const float ax = lo + (drive ? 0.32f : 0.68f) * (hi - lo);
        const float ay = yForGain (state.values[drive ? Parameters::driveIndex (b) : Parameters::levelIndex (b)]);
        // The unclamped point is stored as the anchor, so a leader still reaches a gain outside
        // the box.
        anchors[k] = { ax, ay };

        const float cx = std::clamp (ax, boxLeft, boxRight);
        const float cy = std::clamp (ay, boxTop, boxBottom);

        juce::Point<float> chosen { cx, cy };

        if (! isFree (cx, cy))
        {
            auto cost = [ax, ay] (float x, float y)
            {
                const double dx = static_cast<double> (x - ax);
                const double dy = static_cast<double> (y - ay);
                // Vertical distance weighs double, so a cell 10 px to the side (cost 100) beats
                // one 10 px lower (cost 200). This keeps the handle nearer its gain.
                return dx * dx + 2.0 * (dy * dy);
            };

            bool found = false;
            double best = 0.0;

            // The grid has 34-px cells starting at the box's top-left corner and is scanned row by
            // row. The strict < keeps the first cell found among equal costs, and the negated <=
            // also ends the loop on a NaN bound.
            for (int row = 0;; ++row)
            {
                const float y = boxTop + 34.0f * static_cast<float> (row);
                if (! (y <= boxBottom))
                    break;

                for (int column = 0;; ++column)
                {
                    const float x = boxLeft + 34.0f * static_cast<float> (column);
                    if (! (x <= boxRight))
                        break;

                    if (! isFree (x, y))
                        continue;

                    const double c = cost (x, y);
                    if (! found || c < best)
                    {
                        best = c;
                        chosen = { x, y };
                        found = true;
                    }
                }
            }
        }

        // If no cell is free, the handle keeps its clamped point and may overlap.
        placed[placedCount++] = chosen;
        handles[5 + k]->setCentrePosition (roundToEven (chosen.x), roundToEven (chosen.y));
    }
}

}  // namespace brackwen::ui
