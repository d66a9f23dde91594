#pragma once

#include "Parameters.h"
#include "PhysicalParameter.h"
#include "SpectrumModel.h"
#include "SpectrumTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace brackwen::ui
{

// The editor's central graph: dBFS and frequency grids, the four band regions, the input (dashed) and output
// (solid) spectra, each band's drive (dashed) and level (solid) line on a +-24 dB gain scale, the edge lines, and
// the 13 draggable handles with leaders to the points they stand for. Message thread only.
class SpectrumComponent : public juce::Component
{
public:
    class Handle;

    SpectrumComponent (brackwen::Parameters& parameters, brackwen::SpectrumTransport& transport);
    ~SpectrumComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One refresh step, `seconds` after the previous one: copies the newest captured samples, analyses them if
    // they are new (otherwise lets both spectra fall), lays out the handles and repaints.
    void tick (float seconds);

    // Places the 13 handles from the stored parameter values and rewrites `anchors`.
    void layoutHandles();

    // Draws the model's inputDb (which = 0) or outputDb (which = 1) as one path.
    void drawTrace (juce::Graphics& g, size_t which, juce::Colour colour, bool dashed);

    // The plot inside the margins that hold the scales and the row of edge handles.
    juce::Rectangle<float> plotArea() const;

    // Logarithmic from 20 Hz at the plot's left to 24000 Hz at its right, clamped at both ends.
    float xForFrequency (double hz) const;

    // Linear from -90 dBFS at the plot's bottom to +6 dBFS at its top, clamped at both ends.
    float yForDecibels (float db) const;

    // Linear, +24 dB at the plot's top, 0 dB in its middle, -24 dB at its bottom; not clamped.
    float yForGain (float db) const;

    static constexpr size_t handleCount = 13;

    brackwen::Parameters& parameters;
    brackwen::SpectrumTransport& transport;
    brackwen::SpectrumModel model;
    brackwen::SpectrumTransport::Snapshot snapshot;
    std::uint64_t startCount = 0;         // write count at which the view (re)started waiting for 8192 samples
    std::uint64_t lastAnalysedCount = 0;  // write count of the last analysed snapshot
    std::uint64_t generation = 0;         // capture generation last seen
    bool showInput = true;
    bool showOutput = true;
    // 0..4 edges; 5 + 2b drive and 6 + 2b level of band b.
    std::array<std::unique_ptr<Handle>, handleCount> handles;
    // Ideal positions of the drive and level handles: anchors[i] belongs to handles[5 + i].
    std::array<juce::Point<float>, 8> anchors {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponent)
};

// A small round handle for one band parameter: edges move along the frequency axis, drives and levels along
// the gain axis. Drag, arrow keys (no modifier) and double-click (reset) each write inside a change gesture.
class SpectrumComponent::Handle : public juce::Component, public juce::SettableTooltipClient
{
public:
    Handle (SpectrumComponent& owner, brackwen::PhysicalParameter& param, juce::String label, bool isEdge, size_t index,
            juce::Colour colour);
    ~Handle() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Writes a new physical value (edges through the half-octave rule). Opens no gesture and lays out nothing.
    void change (float value);

    SpectrumComponent& owner;
    brackwen::PhysicalParameter& param;
    juce::String label;
    bool isEdge;
    size_t index;  // in the view's handles; for an edge handle also the edge index
    juce::Colour colour;
    juce::Point<int> dragStartScreen;
    float dragStartValue = 0.0f;
    bool gestureActive = false;  // opened by a mouse-down, closed by its mouse-up

private:
    float storedValue() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handle)
};

}  // namespace brackwen::ui
