/*
 * The plug-in editor: a resizable window holding one Content component, which builds every control
 * and binds the sliders to parameters through attachments. A 30 Hz timer drives tick. Each tick
 * reads the meter snapshot, the processor's state generation and the stored factory program, and
 * then advances the spectrum view. Content's constructor counts itself as a spectrum consumer and
 * its destructor uncounts it, after stopping the timer. Layout derives all geometry from width and
 * height with integer arithmetic. resized and paint both use it, so the drawn labels and panels
 * line up with the children's bounds.
 */
#include "BrackwenAudioProcessorEditor.h"

#include "Font.h"
#include "Palette.h"

#include <algorithm>
#include <atomic>

using namespace brackwen::ui;

BrackwenAudioProcessorEditor::BrackwenAudioProcessorEditor (BrackwenAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      content (std::make_unique<Content> (processor))
{
    addAndMakeVisible (*content);
    setResizable (true, true);
    // At the 1280 × 820 default, the spectrum is 952 × 326.
    setResizeLimits (1100, 760, 1600, 1100);
    setSize (1280, 820);
}

// Content is destroyed at the start of the destructor, while the base editor still exists.
BrackwenAudioProcessorEditor::~BrackwenAudioProcessorEditor() { content.reset(); }

void BrackwenAudioProcessorEditor::resized()
{
    // content is made in the initialiser list, so it exists for setSize in the constructor body.
    // The check covers any call after the destructor has reset it.
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

//==============================================================================
BrackwenAudioProcessorEditor::Content::Content (BrackwenAudioProcessor& processor)
    : audioProcessor (processor),
      spectrum (processor.parameters, processor.spectrumTransport)
{
    // Set before any child is configured; it is removed again in the destructor before theme goes.
    setLookAndFeel (&theme);

    configure (inputGainSlider, "input", false, inputColour);
    configure (outputGainSlider, "output", false, outputColour);
    inputGainSlider.setTooltip ("Input gain for the processed signal. Double-click resets to 0 dB.");
    outputGainSlider.setTooltip ("Output gain for the final wet/dry mix. Double-click resets to 0 dB.");

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    inputMeter.setTooltip ("Incoming sample peaks before input gain; RMS uses a 300 ms mean-square average.");
    outputMeter.setTooltip ("Final output sample peaks and 300 ms RMS after wet/dry and output gain.");

    configure (mixSlider, "mix", true, ink);
    // Replaces the text box that configure set. The percentage is shown by mixValueLabel instead.
    mixSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Overrides the 0.0 that configure set: double-clicking the mix returns it to 1.0.
    mixSlider.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    mixSlider.setTooltip ("Global Wet / Dry. Linear blend of processed audio and dry input; output gain affects both. "
                          "Double-click = 100% wet.");

    mixValueLabel.setJustificationType (juce::Justification::centredRight);
    mixValueLabel.setColour (juce::Label::textColourId, ink);
    addAndMakeVisible (mixValueLabel);

    addAndMakeVisible (presetBox);
    presetBox.setName ("Factory preset");

    // Item IDs are program index + 1, because a ComboBox treats ID 0 as no selection.
    for (int i = 0; i < audioProcessor.getNumPrograms(); ++i)
        presetBox.addItem (audioProcessor.getProgramName (i), i + 1);

    brackwen::ParameterState state;
    audioProcessor.parameters.store->readWithRetry (state);
    followedPresetId = state.factoryProgram + 1;
    presetBox.setSelectedId (followedPresetId, juce::dontSendNotification);

    // The box notifies a pick asynchronously; until then it holds the pick, which the poll leaves alone. An item the
    // panel set itself (a pick undone by another before this runs) is nothing new to apply.
    presetBox.onChange = [this]
    {
        const auto picked = presetBox.getSelectedId();

        if (picked == followedPresetId)
            return;

        followedPresetId = picked;
        // Typed edge text belongs to the sound being replaced.
        cancelDrafts();
        // Converts the item ID back to a program index.
        audioProcessor.applyPresetFromEditor (picked - 1);
    };

    auto& parameters = audioProcessor.parameters;

    for (size_t i = 0; i < 5; ++i)
    {
        shapeButtons[i] = std::make_unique<ChoiceButton> (parameters.get ("shape"), static_cast<int> (i), true);
        soloButtons[i] = std::make_unique<ChoiceButton> (parameters.get ("solo"), static_cast<int> (i), false);
        edgeFields[i] = std::make_unique<EdgeField> (parameters, i);
        addAndMakeVisible (*shapeButtons[i]);
        addAndMakeVisible (*soloButtons[i]);
        addAndMakeVisible (*edgeFields[i]);
    }

    for (size_t band = 0; band < 4; ++band)
    {
        // The IDs run pre0 to pre3 and post0 to post3, one pair per band.
        configure (driveSliders[band], "pre" + juce::String (band), true, colours[band]);
        configure (levelSliders[band], "post" + juce::String (band), true, colours[band]);
    }

    addAndMakeVisible (spectrum);

    setupTrace (inputTraceButton, "Input", inputColour);
    setupTrace (outputTraceButton, "Output", outputColour);

    // What was published or applied before the editor opened counts as seen.
    lastMeterSequence = audioProcessor.meterSnapshot.sequence.load (std::memory_order_acquire);
    // The meter sequence and the generation are read before the timer starts. This keeps the first
    // tick from treating them as new.
    lastStateGeneration = audioProcessor.stateGeneration.load (std::memory_order_relaxed);
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    updateMix();

    // The audio thread captures for the spectrum only while an editor is open.
    audioProcessor.spectrumTransport.consumerCount.fetch_add (1, std::memory_order_relaxed);
    startTimerHz (30);
}

BrackwenAudioProcessorEditor::Content::~Content()
{
    // Stops ticks before the consumer count drops and the attachments go.
    stopTimer();
    audioProcessor.spectrumTransport.consumerCount.fetch_sub (1, std::memory_order_relaxed);
    // Done in the body, so before any member of Content is destroyed.
    attachments.clear();  // last first
    setLookAndFeel (nullptr);
}

void BrackwenAudioProcessorEditor::Content::configure (juce::Slider& slider, const juce::String& parameterID,
                                                       bool rotary, juce::Colour colour)
{
    auto& p = audioProcessor.parameters.get (parameterID);
    slider.setName (p.name);
    slider.setTitle (p.name);
    slider.setSliderStyle (rotary ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, rotary ? 78 : 68, 24);
    // Only the mix slider shows no unit; every other slider reads in dB.
    slider.setTextValueSuffix (parameterID == "mix" ? juce::String() : juce::String (" dB"));
    slider.setNumDecimalPlacesToDisplay (2);
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::trackColourId, colour);
    addAndMakeVisible (slider);
    // No undo manager is passed; the attachment is owned by attachments.
    attachments.add (new juce::SliderParameterAttachment (p, slider, nullptr));
}

void BrackwenAudioProcessorEditor::Content::setupTrace (juce::TextButton& button, const juce::String& name,
                                                        juce::Colour colour)
{
    button.setButtonText (name);
    button.setName (name + " spectrum visibility");
    button.setClickingTogglesState (true);
    // Both traces start shown, matching the spectrum's flags.
    button.setToggleState (true, juce::dontSendNotification);
    button.setColour (juce::TextButton::buttonColourId, graphBackground);
    button.setColour (juce::TextButton::buttonOnColourId, panel);
    button.setColour (juce::TextButton::textColourOnId, colour);
    button.setColour (juce::TextButton::textColourOffId, muted);
    button.onClick = [this]
    {
        // Each click copies both toggle states, so either button keeps both flags in step.
        spectrum.showInput = inputTraceButton.getToggleState();
        spectrum.showOutput = outputTraceButton.getToggleState();
        spectrum.repaint();
    };
    addAndMakeVisible (button);
}

void BrackwenAudioProcessorEditor::Content::updateMix()
{
    // roundToInt rounds ties to even: 12.5 reads 12, 37.5 reads 38.
    const auto percent = juce::roundToInt (mixSlider.getValue() * 100.0);
    mixValueLabel.setText (juce::String (percent) + "%", juce::dontSendNotification);
}

void BrackwenAudioProcessorEditor::Content::cancelDrafts()
{
    for (size_t i = 0; i < edgeFields.size(); ++i)
    {
        // The preset box's handler is installed before the loop that creates the fields, so slots
        // can still be empty.
        if (edgeFields[i] == nullptr)
            continue;

        const auto& param = edgeFields[i]->param;
        brackwen::ParameterState state;
        param.store->readWithRetry (state);
        // Resets the field to the stored value with one decimal without notifying; 1150 shows as
        // "1150.0".
        edgeFields[i]->setText (juce::String (state.values[param.index], 1), false);
    }
}

void BrackwenAudioProcessorEditor::Content::timerCallback() { tick (juce::Time::getMillisecondCounterHiRes()); }

void BrackwenAudioProcessorEditor::Content::tick (double nowMs)
{
    // A clock that steps backwards gives no time; a long stall passes in full.
    const auto seconds = std::max ((nowMs - lastTickMs) * 0.001, 0.0);
    lastTickMs = nowMs;

    const auto meters = audioProcessor.meterSnapshot.read();
    // fresh is false when nothing was published since the last tick, for example when no audio
    // flows.
    const auto fresh = meters.sequence != lastMeterSequence;
    inputMeter.update (meters.inPeak, meters.inRms, meters.channels, fresh, seconds);
    outputMeter.update (meters.outPeak, meters.outRms, meters.channels, fresh, seconds);
    lastMeterSequence = meters.sequence;

    const auto generation = audioProcessor.stateGeneration.load (std::memory_order_relaxed);

    // A new generation discards typed edge text, as a preset pick does.
    if (generation != lastStateGeneration)
    {
        lastStateGeneration = generation;
        cancelDrafts();
    }

    // The menu follows programs applied by the host or a restored state without applying them again; a pick still
    // awaiting its notification stays, to be applied then.
    if (presetBox.getSelectedId() == followedPresetId)
    {
        brackwen::ParameterState state;
        audioProcessor.parameters.store->readWithRetry (state);
        // factoryProgram maps to an item ID with the same + 1 as the constructor.
        followedPresetId = state.factoryProgram + 1;
        presetBox.setSelectedId (followedPresetId, juce::dontSendNotification);
    }

    updateMix();
    spectrum.tick (static_cast<float> (seconds));
}

//==============================================================================
namespace
{
// The layout's arithmetic: 32-bit integers, every division truncating the product exactly as written.
struct Layout
{
    // At 1280 × 820: C = 952, S = 768 × 55 / 100 = 422, R = 346, B = 406 / 5 = 81, Bs = 330 / 5 =
    // 66.
    explicit Layout (int width, int height) noexcept
        : W (width),
          H (height),
          C (width - 328),
          S (((width - 512) * 55) / 100),
          R ((width - 512) - S),
          B ((S - 16) / 5),
          Bs ((R - 16) / 5)
    {
    }

    // With C = 952: q(1) = 238, p(0) = 230, d(0) = 115, e(1) = 190 (952 / 5 truncated).
    int q (int k) const noexcept { return (k * C) / 4; }            // offset of band k in the centre column
    int p (int k) const noexcept { return q (k + 1) - q (k) - 8; }  // width of band k's panel
    int d (int k) const noexcept { return p (k) / 2; }              // half a band panel
    int e (int j) const noexcept { return (j * C) / 5; }            // offset of edge j's label and field

    juce::Rectangle<int> inputPanel() const noexcept { return { 20, 114, 132, H - 148 }; }
    juce::Rectangle<int> outputPanel() const noexcept { return { W - 152, 114, 132, H - 148 }; }
    // The band panels sit on one row 194 px above the bottom, 158 px high, with an 8 px gap after
    // each.
    juce::Rectangle<int> bandPanel (int k) const noexcept { return { 164 + q (k), H - 194, p (k), 158 }; }

    const int W, H, C, S, R, B, Bs;
};
}  // namespace

void BrackwenAudioProcessorEditor::Content::resized()
{
    const Layout l (getWidth(), getHeight());
    const auto W = l.W, H = l.H;

    inputGainSlider.setBounds (22, 182, 68, H - 264);
    inputMeter.setBounds (94, 156, 56, H - 200);
    outputGainSlider.setBounds (W - 150, 182, 68, H - 264);
    outputMeter.setBounds (W - 78, 156, 56, H - 200);
    mixSlider.setBounds (W - 308, 142, 58, 58);
    mixValueLabel.setBounds (W - 244, 159, 58, 24);
    presetBox.setBounds (W - 310, 37, 290, 30);

    for (int i = 0; i < 5; ++i)
    {
        const auto slot = static_cast<size_t> (i);
        // Five shape buttons with 4 px gaps fill the S share. At 1280 the last one ends at 585,
        // inside 164 + 422.
        shapeButtons[slot]->setBounds (164 + i * (l.B + 4), 143, l.B, 57);
        // The solo row starts 20 px after the S share, at 606 for a width of 1280.
        soloButtons[slot]->setBounds (l.S + 184 + i * (l.Bs + 4), 153, l.Bs, 38);
        // Each field sits 32 px right of its "E" label, which paint draws at 164 + e(j - 1). The
        // field is 150 wide at 1280.
        edgeFields[slot]->setBounds (196 + l.e (i), H - 241, l.C / 5 - 40, 30);
    }

    // Placed just under the 24 px header strip that paint fills at y 210.
    spectrum.setBounds (164, 234, l.C, H - 494);
    inputTraceButton.setBounds (W - 338, 212, 75, 20);
    outputTraceButton.setBounds (W - 258, 212, 84, 20);

    for (int b = 0; b < 4; ++b)
    {
        const auto band = static_cast<size_t> (b);
        // Drive takes the left half of each band panel and level the right half, each 6 px
        // narrower than d(b).
        driveSliders[band].setBounds (170 + l.q (b), H - 144, l.d (b) - 6, 104);
        levelSliders[band].setBounds (164 + l.q (b) + l.d (b), H - 144, l.d (b) - 6, 104);
    }
}

void BrackwenAudioProcessorEditor::Content::paint (juce::Graphics& g)
{
    const Layout l (getWidth(), getHeight());
    const auto W = l.W, H = l.H;
    const auto left = juce::Justification::centredLeft;
    const auto centred = juce::Justification::centred;

    g.fillAll (background);

    g.setColour (ink);
    font (g, 30.0f, true);
    g.drawText ("Zarnak", 20, 18, 170, 40, left, true);

    g.setColour (muted);
    font (g, 11.0f, false);
    g.drawText ("FOUR BANDS / FIVE CURVES", 22, 62, 320, 18, left, true);
    font (g, 10.0f, false);
    g.drawText ("FACTORY PRESET", W - 310, 16, 280, 16, left, true);

    g.setColour (line);
    g.drawHorizontalLine (98, 20.0f, static_cast<float> (W - 20));

    g.setColour (panel);
    g.fillRoundedRectangle (l.inputPanel().toFloat(), 5.0f);
    g.fillRoundedRectangle (l.outputPanel().toFloat(), 5.0f);

    g.setColour (ink);
    font (g, 12.0f, true);
    g.drawText ("INPUT", 20, 114, 132, 36, centred, true);
    g.drawText ("OUTPUT", W - 152, 114, 132, 36, centred, true);

    font (g, 10.0f, true);
    g.setColour (muted);
    for (const auto& sidePanel : { l.inputPanel(), l.outputPanel() })
        g.drawText ("GAIN", sidePanel.getX() + 2, sidePanel.getBottom() - 42, 68, 18, centred, true);

    g.drawText ("SHAPE", 164, 117, 65, 18, left, true);
    font (g, 10.0f, false);
    g.drawText ("Input to output", 229, 117, 150, 18, left, true);
    font (g, 10.0f, true);
    g.drawText ("SOLO BAND", l.S + 184, 117, l.R, 18, left, true);
    g.drawText ("Global Wet / Dry", W - 308, 117, 144, 18, left, true);

    g.setColour (graphBackground);
    g.fillRect (164, 210, l.C, 24);
    g.setColour (muted);
    font (g, 10.0f, true);
    // The clamp keeps the width from going negative.
    g.drawText ("SPECTRUM", 176, 210, std::max (W - 352, 0), 24, left, true);

    for (int j = 1; j <= 5; ++j)
    {
        g.setColour (muted);
        font (g, 11.0f, true);
        // Uses the same offset as e(j - 1), so each label lines up with its edge field.
        g.drawText ("E" + juce::String (j), 164 + ((j - 1) * l.C) / 5, H - 236, 32, 20, centred, true);
    }

    for (int n = 1; n <= 4; ++n)
    {
        const auto r = l.bandPanel (n - 1);
        const auto colour = colours[static_cast<size_t> (n - 1)];

        g.setColour (panel);
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
        g.setColour (colour);
        g.fillRect (r.getX() + 12, r.getY() + 14, 3, 16);
        font (g, 12.0f, true);
        g.drawText ("BAND " + juce::String (n), r.getX() + 24, r.getY() + 12, r.getWidth() - 30, 20, left, true);
        font (g, 10.0f, false);
        g.setColour (muted);
        g.drawText ("DRIVE", r.getX(), r.getY() + 37, r.getWidth() / 2, 17, centred, true);
        g.drawText ("LEVEL", r.getX() + r.getWidth() / 2, r.getY() + 37, r.getWidth() / 2, 17, centred, true);
    }

    g.setColour (muted);
    font (g, 10.0f, false);
    // The version string comes from the plug-in build macro.
    g.drawText ("Zarnak  /  " + juce::String (JucePlugin_VersionString), 20, H - 25, 180, 16, left, true);
    g.drawText ("Regions follow edges  /  Dashed: Drive  /  Solid: Level", 164, H - 25, W - 328, 16,
                juce::Justification::centredRight, true);
}
