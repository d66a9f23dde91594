#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brackwen::ui
{

// The one place the editor makes its fonts (the knobs' text boxes aside, which the framework draws): the framework's
// default sans-serif typeface at `height`, with the style named "Bold" or "Regular". The framework version in use
// has no font-options type to describe a font by typeface, style name and height, so this builds the same font
// from those three directly. A family without a face of the asked name (DejaVu Sans calls its regular face "Book")
// falls back to its first, most regular face, which the framework orders before bold and italic ones.
juce::Font makeFont (float height, bool bold);

// Selects makeFont (height, bold) into `g`. Every text the editor paints itself chooses its font this way.
void font (juce::Graphics& g, float height, bool bold);

}  // namespace brackwen::ui
