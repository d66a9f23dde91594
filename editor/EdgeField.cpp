#include "EdgeField.h"

#include "Font.h"

#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace brackwen::ui
{

namespace
{
// The whole text must be one number as a double is read in the classic locale (point as decimal separator, no
// grouping, optional sign and exponent), with nothing but white space after it; the caller trims the text.
std::optional<double> parseNumber (const juce::String& text)
{
    std::istringstream stream (text.toStdString());
    stream.imbue (std::locale::classic());

    double value = 0.0;
    stream >> value;

    if (stream.fail())
        return std::nullopt;

    if (! stream.eof())
        stream >> std::ws;

    if (! stream.eof() && stream.peek() != std::char_traits<char>::eof())
        return std::nullopt;

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}
}  // namespace

EdgeField::EdgeField (Parameters& parameters, size_t edgeIndex)
    : juce::TextEditor (juce::String(), 0),
      params (parameters),
      index (edgeIndex),
      param (parameters.get ("edge" + juce::String (edgeIndex))),
      attachment (
          param, [this] (float) { refresh(); }, nullptr)
{
    setName (param.name);
    setTitle (param.name);
    setJustification (juce::Justification::centred);
    setFont (makeFont (13.0f, false));
    setSelectAllWhenFocused (true);

    onReturnKey = [this] { commit(); };
    onEscapeKey = [this]
    {
        showStoredValue();
        giveAwayKeyboardFocus();
    };
    onFocusLost = [this] { showStoredValue(); };

    setTooltip ("Frequency in Hz. Enter applies; Escape or leaving this field cancels. "
                "Edges keep a half-octave gap; only this edge moves.");

    attachment.sendInitialUpdate();
}

EdgeField::~EdgeField() = default;

float EdgeField::storedValue() const { return param.getPhysicalValue(); }

void EdgeField::showStoredValue() { setText (juce::String (storedValue(), 1), false); }

void EdgeField::refresh()
{
    // What the user is typing stays until Return, Escape or leaving the field.
    if (hasKeyboardFocus (true))
        return;

    showStoredValue();
}

void EdgeField::commit()
{
    if (const auto number = parseNumber (getText().trim()))
    {
        const auto start = param.range.start;
        const auto end = param.range.end;
        const auto hz = *number < static_cast<double> (start) ? start
                        : *number > static_cast<double> (end) ? end
                                                              : static_cast<float> (*number);

        param.beginChangeGesture();
        params.editEdgeFromEditor (index, hz);
        param.endChangeGesture();
    }

    showStoredValue();
    selectAll();
}

}  // namespace brackwen::ui
