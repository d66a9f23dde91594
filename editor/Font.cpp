#include "Font.h"

namespace brackwen::ui
{

juce::Font makeFont (float height, bool bold)
{
    // Named typeface and style rather than style flags: the face is chosen by the style's name, so "Regular"
    // resolves to the family's regular face even where that face has another name.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", height);
}

void font (juce::Graphics& g, float height, bool bold) { g.setFont (makeFont (height, bold)); }

}  // namespace brackwen::ui
