#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace brackwen::ui
{

// The editor's fixed dark palette: one neutral family, the input and output signal colours and one colour per band.
inline const juce::Colour background { 0xFF202223u };       // editor panel background
inline const juce::Colour panel { 0xFF292C2Du };            // raised panels, combo boxes and menus, "off" buttons
inline const juce::Colour graphBackground { 0xFF171A1Bu };  // spectrum plot, handle fill, text editors
inline const juce::Colour ink { 0xFFE6E9E7u };              // primary text and strokes
inline const juce::Colour muted { 0xFFA0A9A9u };            // secondary text and captions
inline const juce::Colour line { 0xFF3B4141u };             // rules, grids, outlines, tracks
inline const juce::Colour inputColour { 0xFF78BACCu };      // the input signal
inline const juce::Colour outputColour { 0xFFEBA17Du };     // the output signal

// Bands 1 to 4 in order.
inline const std::array<juce::Colour, 4> colours { juce::Colour { 0xFFD7BA78u }, juce::Colour { 0xFFDD996Eu },
                                                   juce::Colour { 0xFF8BBBA1u }, juce::Colour { 0xFF8FAED3u } };

}  // namespace brackwen::ui
