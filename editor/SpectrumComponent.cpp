/*
 * Draws the spectrum view and keeps its thirteen child handles. The handles are five edge handles
 * and a drive and a level handle for each of four bands. tick runs once per editor frame: it
 * resets on a new capture generation, analyses the latest transport snapshot when it is new and
 * complete, otherwise lets both traces fall, then places the handles and repaints. paint reads the
 * parameter values from the state store rather than from the handles. From them it draws the axes,
 * the band regions, the traces, the drive and level lines, and the connector lines to the handles.
 * Frequency, level and gain each map to plot coordinates through one helper, which paint and the
 * traces share.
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
// For example, 1 kHz lands at ln (50) / 7.09 ≈ 0.552 of the plot width.
constexpr double lnFrequencySpan = 7.090076835776092;  // ln (24000 / 20)

// Nearest integer, ties to even (the default rounding mode).
int roundToEven (float value) noexcept { return static_cast<int> (std::nearbyint (value)); }

// readVersion is repeated with no bound until it reports success; each attempt overwrites state
// and version.
ParameterState readState (const ParameterStateStore& store) noexcept
{
    ParameterState state {};
    std::uint64_t version = 0;
    while (! store.readVersion (state, version))
    {
    }
    return state;
}

// Centre in parent coordinates with integer division: x 10 and width 25 give 22.
juce::Point<int> centreOf (const juce::Component& c) noexcept
{
    const auto b = c.getBounds();
    return { b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2 };
}
}  // namespace

SpectrumComponent::SpectrumComponent (brackwen::Parameters& parametersToUse,
                                      brackwen::SpectrumTransport& transportToUse)
    : parameters (parametersToUse),
      transport (transportToUse)
{
    // Generation before write count: a reset between the two reads then shows as a new generation at the first
    // tick, instead of leaving the view waiting for the old write count.
    generation = transport.generation.load (std::memory_order_relaxed);
    startCount = transport.writeCount.load (std::memory_order_relaxed);
    // Starting at the current write count means the first analysis needs at least a full snapshot
    // of samples written after construction.
    lastAnalysedCount = startCount;

    // Indices 0–4 are edges E1–E5. From 5 on, the handles alternate drive ("pre") and level
    // ("post") per band: 5 is D1, 6 is L1, and so on up to 11 as D4 and 12 as L4. paint reaches
    // handles[5 + i] by the same order.
    for (size_t i = 0; i < handleCount; ++i)
    {
        std::unique_ptr<Handle> handle;

        if (i < 5)
        {
            handle = std::make_unique<Handle> (*this, parameters.get ("edge" + juce::String (i)),
                                               "E" + juce::String (i + 1), true, i, muted);
        }
        else
        {
            const auto band = (i - 5) / 2;
            const bool drive = ((i - 5) % 2) == 0;
            handle = std::make_unique<Handle> (*this, parameters.get ((drive ? "pre" : "post") + juce::String (band)),
                                               (drive ? "D" : "L") + juce::String (band + 1), false, i, colours[band]);
        }

        addAndMakeVisible (*handle);
        handles[i] = std::move (handle);
    }

    setTitle ("Input and output spectrum with band controls");
}

// The handles go from index 12 down to 0 (each closing a gesture it still holds), then the model.
SpectrumComponent::~SpectrumComponent() = default;

// Margins of 44 px at each side hold the dB and gain labels; the top and bottom margins hold the
// handles and frequency labels. A 600×300 component gets a 512×215 plot at (44, 57).
juce::Rectangle<float> SpectrumComponent::plotArea() const
{
    auto area = getLocalBounds().toFloat();
    area = area.withTrimmedLeft (44.0f);
    area = area.withTrimmedRight (44.0f);
    area = area.withTrimmedTop (57.0f);
    area = area.withTrimmedBottom (28.0f);
    return area;
}

float SpectrumComponent::xForFrequency (double hz) const
{
    const auto plot = plotArea();
    // Frequencies below 20 Hz pin to the left edge (ln 1 = 0), and those above 24 kHz pin to the
    // right edge.
    const double r = hz < 20.0 ? 1.0 : std::min (hz, 24000.0) / 20.0;
    const float t = static_cast<float> (std::log (r) / lnFrequencySpan);
    return plot.getX() + plot.getWidth() * t;
}

float SpectrumComponent::yForDecibels (float db) const
{
    const auto plot = plotArea();
    // −90 dB maps to the bottom and +6 dB to the top, clamped; −42 dB lands halfway up.
    const float t = db < -90.0f ? 0.0f : (std::min (db, 6.0f) + 90.0f) / 96.0f;
    return plot.getBottom() - plot.getHeight() * t;
}

float SpectrumComponent::yForGain (float db) const
{
    const auto plot = plotArea();
    // 0 dB is the vertical centre and ±24 dB are the top and bottom edges. There is no clamp, so
    // larger gains map outside the plot.
    return (plot.getY() + plot.getHeight() * 0.5f) + (db / -48.0f) * plot.getHeight();
}

void SpectrumComponent::resized() { layoutHandles(); }

void SpectrumComponent::tick (float seconds)
{
    const auto currentGeneration = transport.generation.load (std::memory_order_relaxed);

    // A capture reset: forget what was shown and wait for 8192 samples of the new capture.
    if (currentGeneration != generation)
    {
        // Zero counts make the next valid snapshot need writeCount ≥ snapshotSize within the new
        // generation.
        startCount = 0;
        lastAnalysedCount = 0;
        generation = currentGeneration;
        // Both traces drop to the floor at once instead of falling from the old capture's levels.
        model.inputDb.fill (SpectrumModel::floorDb);
        model.outputDb.fill (SpectrumModel::floorDb);
    }

    const bool copied = transport.readLatest (snapshot);

    // A snapshot counts only if it belongs to the current generation, holds a full window past
    // startCount, and has a write count not yet analysed, so the same data is never analysed
    // twice. For example, with startCount 1000, writeCount must be at least 1000 + snapshotSize.
    const bool valid =
        copied && snapshot.generation == generation
        && snapshot.writeCount >= startCount + static_cast<std::uint64_t> (SpectrumTransport::snapshotSize)
        && snapshot.writeCount != lastAnalysedCount;

    if (valid)
    {
        model.analyse (snapshot, seconds);
        lastAnalysedCount = snapshot.writeCount;
    }
    else
    {
        // Decibels to drop on this tick; values never go below floorDb.
        const float d = seconds * SpectrumModel::fallDbPerSecond;

        // Written so that a NaN time lands on the floor instead of in the display.
        auto fall = [d] (std::array<float, SpectrumModel::binCount>& display)
        {
            for (auto& v : display)
            {
                const float fallen = v - d;
                v = fallen > SpectrumModel::floorDb ? fallen : SpectrumModel::floorDb;
            }
        };

        fall (model.inputDb);
        fall (model.outputDb);
    }

    // Handles are placed again on every tick, not only on resize, so their positions follow
    // parameter changes.
    layoutHandles();
    repaint();
}

void SpectrumComponent::drawTrace (juce::Graphics& g, size_t which, juce::Colour colour, bool dashed)
{
    const auto& db = which == 0 ? model.inputDb : model.outputDb;
    const auto plot = plotArea();

    juce::Path path;
    bool started = false;

    // Bin 0 is skipped. Bins outside 20 Hz–24 kHz are skipped too, and the path starts at the
    // first bin in range.
    for (int k = 1; k < SpectrumModel::binCount; ++k)
    {
        const double f = (model.sampleRate * static_cast<double> (k)) / static_cast<double> (SpectrumModel::fftSize);
        if (f < 20.0 || f > 24000.0)
            continue;

        const float x = plot.getX() + plot.getWidth() * static_cast<float> (std::log (f / 20.0) / lnFrequencySpan);
        const float y = yForDecibels (db[static_cast<size_t> (k)]);

        if (started)
        {
            path.lineTo (x, y);
        }
        else
        {
            path.startNewSubPath (x, y);
            started = true;
        }
    }

    // With no bin in range, for example a zero sample rate, nothing is drawn.
    if (! started)
        return;

    g.setColour (colour.withAlpha (0.9f));

    // The input trace is dashed (5 px on, 3 px off) and the output trace is solid, so they stay
    // distinct where they overlap.
    if (dashed)
    {
        const float dashes[] { 5.0f, 3.0f };
        juce::Path dashedOutline;
        juce::PathStrokeType (1.3f).createDashedStroke (dashedOutline, path, dashes, 2, juce::AffineTransform(), 1.0f);
        g.fillPath (dashedOutline);
    }
    else
    {
        g.strokePath (path, juce::PathStrokeType (1.5f), juce::AffineTransform());
    }
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    g.fillAll (graphBackground);

    const auto plot = plotArea();
    // When the component is too small for a plot, only the background is painted.
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    font (g, 10.0f, false);
    g.setColour (muted);
    g.drawText ("dBFS", 0, 38, 40, 14, juce::Justification::centredRight, true);
    g.drawText ("Gain dB", W - 44, 38, 44, 14, juce::Justification::centred, true);

    for (int level : { 0, -18, -36, -54, -72, -90 })
    {
        g.setColour (line.withAlpha (0.45f));
        const int y = roundToEven (yForDecibels (static_cast<float> (level)));
        g.drawHorizontalLine (y, plot.getX(), plot.getRight());
        g.setColour (muted);
        g.drawText (juce::String (level), 0, y - 7, 36, 14, juce::Justification::centredRight, true);
    }

    for (int gain : { 24, 12, 0, -12, -24 })
    {
        g.setColour (muted);
        const int y = roundToEven (yForGain (static_cast<float> (gain)));
        // Positive gains get an explicit "+", while zero and negative gains show as plain numbers.
        const auto text = gain > 0 ? "+" + juce::String (gain) : juce::String (gain);
        g.drawText (text, W - 38, y - 7, 36, 14, juce::Justification::centredLeft, true);
    }

    for (int frequency : { 30, 100, 300, 1000, 3000, 10000, 20000 })
    {
        const int x = roundToEven (xForFrequency (static_cast<double> (frequency)));
        g.setColour (line.withAlpha (0.45f));
        g.drawVerticalLine (x, plot.getY(), plot.getBottom());
        g.setColour (muted);
        const auto text = frequency < 1000 ? juce::String (frequency)
                                           : juce::String (static_cast<float> (frequency) / 1000.0f, 0, false) + "k";
        g.drawText (text, x - 20, H - 22, 40, 14, juce::Justification::centred, true);
    }

    g.drawText ("Hz", W - 36, H - 22, 28, 14, juce::Justification::centredLeft, true);

    // One consistent copy of all values, so the regions, lines and leaders agree within a frame.
    const auto state = readState (*parameters.store);
    std::array<float, 4> drive {};
    std::array<float, 4> level {};
    std::array<double, 5> edge {};

    for (size_t b = 0; b < 4; ++b)
    {
        drive[b] = state.values[Parameters::driveIndex (b)];
        level[b] = state.values[Parameters::levelIndex (b)];
    }

    for (size_t j = 0; j < 5; ++j)
        edge[j] = static_cast<double> (state.values[Parameters::edgeIndex (j)]);

    // Out-of-order edges still span a region, from the smaller to the larger position.
    std::array<float, 4> left {};
    std::array<float, 4> right {};

    for (size_t b = 0; b < 4; ++b)
    {
        const float xa = xForFrequency (edge[b]);
        const float xb = xForFrequency (edge[b + 1]);
        left[b] = std::min (xa, xb);
        right[b] = std::max (xa, xb);

        // Band b spans edges b and b + 1, with a faint fill in the band's colour.
        g.setColour (colours[b].withAlpha (0.12f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left[b], plot.getY(), right[b], plot.getBottom()));
    }

    {
        // The save state ends with the block, so the edge lines, leaders and frame drawn
        // afterwards are not clipped to the plot.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundToEven (plot.getX()), roundToEven (plot.getY()), roundToEven (plot.getWidth()),
                            roundToEven (plot.getHeight()));

        if (showInput)
            drawTrace (g, 0, inputColour, true);

        if (showOutput)
            drawTrace (g, 1, outputColour, false);

        const float dashes[] { 5.0f, 4.0f };

        for (size_t b = 0; b < 4; ++b)
        {
            g.setColour (colours[b].withAlpha (0.85f));
            const float yDrive = yForGain (drive[b]);
            // Drive is drawn dashed and level solid, each across its band's region at its gain
            // height.
            g.drawDashedLine ({ left[b], yDrive, right[b], yDrive }, dashes, 2, 1.2f, 0);
            const float yLevel = yForGain (level[b]);
            g.drawLine (left[b], yLevel, right[b], yLevel, 1.2f);
        }
    }

    for (size_t j = 0; j < 5; ++j)
    {
        const float x = xForFrequency (edge[j]);
        g.setColour (muted.withAlpha (0.5f));
        g.drawVerticalLine (roundToEven (x), plot.getY(), plot.getBottom());

        const auto c = centreOf (*handles[j]);
        // The leader runs from 16 px below the edge handle's centre to the top of the plot at the
        // edge's x.
        g.drawLine (static_cast<float> (c.x), static_cast<float> (c.y + 16), x, plot.getY(), 1.0f);
    }

    for (size_t i = 0; i < anchors.size(); ++i)
    {
        const auto a = anchors[i];
        const auto c = centreOf (*handles[5 + i]).toFloat();

        // anchors[i] pairs with handle 5 + i in band i / 2. A connector and dot are drawn only
        // when the handle sits more than 3 px from its anchor.
        if (std::hypot (a.x - c.x, a.y - c.y) > 3.0f)
        {
            g.setColour (colours[i / 2].withAlpha (0.7f));
            g.drawLine (a.x, a.y, c.x, c.y, 1.0f);
            g.fillEllipse (a.x - 2.0f, a.y - 2.0f, 4.0f, 4.0f);
        }
    }

    g.setColour (line);
    g.drawRect (plot, 1.0f);
}

}  // namespace brackwen::ui
