#include "BrackwenAudioProcessorEditor.h"
#include "InteractionSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using Content = BrackwenAudioProcessorEditor::Content;

class EditorPanel : public ::testing::Test
{
protected:
    void open() { editor = std::make_unique<BrackwenAudioProcessorEditor> (processor); }
    Content& panel() { return *editor->content; }

    float stored (const char* id)
    {
        return processor.parameters.get (id).convertFrom0to1 (processor.parameters.get (id).getValue());
    }

    juce::String storedEdgeText (size_t edge)
    {
        return juce::String (stored (("edge" + juce::String (edge)).toRawUTF8()), 1);
    }

    // One tick a little after the previous one.
    void tick() { panel().tick (panel().lastTickMs + 33.0); }

    std::uint64_t generation() const { return processor.stateGeneration.load(); }

    BrackwenAudioProcessor processor;
    std::unique_ptr<BrackwenAudioProcessorEditor> editor;
};

// Runs the message loop for a while: timers and posted clicks are delivered there.
void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        zarnak::test::dispatchPendingMessages();
        juce::Thread::sleep (2);
    }
}

// A mouse event on `component` at its centre, with the given modifiers and click count.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             centre,
             mods,
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             centre,
             now,
             clicks,
             false };
}

TEST_F (EditorPanel, ANewEditorShowsTheStoredProgramFullWetAndBothTraces)
{
    processor.setCurrentProgram (12);
    open();

    EXPECT_EQ (panel().presetBox.getNumItems(), 41);
    EXPECT_EQ (panel().presetBox.getItemText (0), "Default");
    EXPECT_EQ (panel().presetBox.getItemId (40), 41);
    EXPECT_EQ (panel().presetBox.getSelectedId(), 13);
    EXPECT_EQ (panel().presetBox.getText(), processor.getProgramName (12));
    EXPECT_EQ (panel().presetBox.getName(), "Factory preset");
    EXPECT_EQ (panel().mixValueLabel.getText(), "100%");

    for (auto* button : { &panel().inputTraceButton, &panel().outputTraceButton })
    {
        EXPECT_TRUE (button->getToggleState());
        EXPECT_TRUE (button->getClickingTogglesState());
    }
    EXPECT_EQ (panel().inputTraceButton.getName(), "Input spectrum visibility");
    EXPECT_EQ (panel().outputTraceButton.getButtonText(), "Output");
    EXPECT_TRUE (panel().spectrum.showInput);
    EXPECT_TRUE (panel().spectrum.showOutput);

    // The edge fields show the stored edges with one decimal.
    EXPECT_EQ (panel().edgeFields[1]->getText(), storedEdgeText (1));
}

TEST_F (EditorPanel, SlidersAreBoundToTheirParametersWithTheirTextBoxes)
{
    open();
    struct Case
    {
        juce::Slider* slider;
        const char* id;
        juce::Slider::SliderStyle style;
        int boxWidth;
        const char* suffix;
    };
    auto& p = panel();
    const Case cases[] {
        { &p.inputGainSlider, "input", juce::Slider::LinearVertical, 68, " dB" },
        { &p.outputGainSlider, "output", juce::Slider::LinearVertical, 68, " dB" },
        { &p.mixSlider, "mix", juce::Slider::RotaryHorizontalVerticalDrag, 0, "" },
        { &p.driveSliders[0], "pre0", juce::Slider::RotaryHorizontalVerticalDrag, 78, " dB" },
        { &p.levelSliders[3], "post3", juce::Slider::RotaryHorizontalVerticalDrag, 78, " dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.slider->getName(), processor.parameters.get (c.id).name);
        EXPECT_EQ (c.slider->getTitle(), processor.parameters.get (c.id).name);
        EXPECT_EQ (c.slider->getSliderStyle(), c.style);
        EXPECT_EQ (c.slider->getTextBoxWidth(), c.boxWidth);
        EXPECT_EQ (c.slider->getTextValueSuffix(), c.suffix);
    }

    EXPECT_EQ (p.mixSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (p.attachments.size(), 11);

    // A parameter change moves its slider.
    processor.parameters.get ("pre2").setPhysicalValueNotifyingHost (12.0f);
    EXPECT_DOUBLE_EQ (p.driveSliders[2].getValue(), 12.0);
}

// The readout rounds to the nearest percent, ties to even.
TEST_F (EditorPanel, TheWetDryReadoutRoundsTiesToEven)
{
    open();
    struct Case
    {
        float mix;
        const char* text;
    };
    for (const auto& c : { Case { 0.125f, "12%" }, Case { 0.375f, "38%" }, Case { 0.0f, "0%" }, Case { 0.504f, "50%" },
                           Case { 1.0f, "100%" } })
    {
        processor.parameters.get ("mix").setPhysicalValueNotifyingHost (c.mix);
        tick();
        EXPECT_EQ (panel().mixValueLabel.getText(), c.text) << c.mix;
    }
}

TEST_F (EditorPanel, ChoosingTheShownPresetDoesNothing)
{
    processor.setCurrentProgram (5);
    open();
    processor.parameters.get ("pre1").setPhysicalValueNotifyingHost (7.0f);
    const auto before = generation();

    panel().presetBox.setSelectedId (6, juce::sendNotificationSync);

    EXPECT_EQ (generation(), before);
    EXPECT_EQ (stored ("pre1"), 7.0f);

    // Another item applies its program inside gestures and counts it.
    panel().presetBox.setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (generation(), before + 1);
    EXPECT_EQ (processor.getCurrentProgram(), 8);
}

// Programs applied by the host and restored states reach the menu at the next tick without being applied again.
TEST_F (EditorPanel, TheMenuFollowsTheHostWithoutCallingItsCallback)
{
    open();
    int changes = 0;
    auto callback = panel().presetBox.onChange;
    panel().presetBox.onChange = [&]
    {
        ++changes;
        callback();
    };

    processor.setCurrentProgram (7);
    EXPECT_EQ (panel().presetBox.getSelectedId(), 1);  // not before the tick
    tick();
    EXPECT_EQ (panel().presetBox.getSelectedId(), 8);

    juce::MemoryBlock chunk;
    processor.setCurrentProgram (20);
    processor.getStateInformation (chunk);
    processor.setCurrentProgram (3);
    tick();
    EXPECT_EQ (panel().presetBox.getSelectedId(), 4);

    const auto before = generation();
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    tick();
    EXPECT_EQ (panel().presetBox.getSelectedId(), 21);
    EXPECT_EQ (generation(), before + 1);
    EXPECT_EQ (changes, 0);
}

// The menu's popup and the keyboard select the picked item with an asynchronous change notification, so ticks of
// the poll, programs the host applies and restored states may all come between the pick and its notification. In
// every order the user's last pick is applied once, inside gestures, and the menu ends on it; a pick undone by
// another back to the shown item applies nothing, as choosing the shown item does.
TEST_F (EditorPanel, APickIsAppliedOnceWhateverRunsBeforeItsNotification)
{
    struct Gestures final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { begun += starting ? 1 : 0; }
        int begun = 0;
    } gestures;
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&gestures);

    constexpr int shown = 5;
    juce::MemoryBlock restoredChunk;  // a saved state that carries program 30
    {
        BrackwenAudioProcessor other;
        other.setCurrentProgram (30);
        other.getStateInformation (restoredChunk);
    }

    enum Step
    {
        pick12,      // the popup's choice of program 11
        pickShown,   // the popup's choice of the item shown before the first pick
        keyDown,     // the down key: the next item, program 6
        poll,        // one tick
        hostChange,  // the host applies program 20
        restore,     // the host restores the state of program 30
        notify       // the box's pending notification runs
    };
    struct Case
    {
        std::vector<Step> steps;
        int applied;  // the program the pick applies, or -1 for none
    };
    const Case cases[] {
        { { pick12, poll, notify }, 11 },
        { { pick12, notify, poll }, 11 },
        { { pick12, poll, poll, notify }, 11 },
        { { pick12, hostChange, poll, notify }, 11 },
        { { pick12, poll, hostChange, poll, notify }, 11 },
        { { pick12, hostChange, notify, poll }, 11 },
        { { pick12, restore, poll, notify }, 11 },
        { { keyDown, poll, notify }, 6 },
        { { pick12, pickShown, poll, notify }, -1 },
        { { pick12, poll, pickShown, poll, notify }, -1 },
    };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        SCOPED_TRACE ("case " + juce::String (c));
        processor.setCurrentProgram (shown);
        open();
        auto& box = panel().presetBox;
        const auto before = generation();
        gestures.begun = 0;
        std::uint64_t byHost = 0;
        int lastByHost = shown;

        for (auto step : cases[c].steps)
        {
            switch (step)
            {
                case pick12: box.setSelectedId (12, juce::sendNotificationAsync); break;
                case pickShown: box.setSelectedId (shown + 1, juce::sendNotificationAsync); break;
                case keyDown: box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); break;
                case poll: tick(); break;
                case hostChange:
                    processor.setCurrentProgram (20);
                    lastByHost = 20;
                    ++byHost;
                    break;
                case restore:
                    processor.setStateInformation (restoredChunk.getData(), static_cast<int> (restoredChunk.getSize()));
                    lastByHost = 30;
                    ++byHost;
                    break;
                case notify: zarnak::test::dispatchPendingMessages(); break;
            }
        }
        tick();

        const auto applied = cases[c].applied;
        const auto expected = applied >= 0 ? applied : lastByHost;
        EXPECT_EQ (processor.getCurrentProgram(), expected);
        EXPECT_EQ (gestures.begun, applied >= 0 ? processor.getParameters().size() : 0);
        EXPECT_EQ (generation(), before + byHost + (applied >= 0 ? 1u : 0u));
        EXPECT_EQ (box.getSelectedId(), expected + 1);
    }

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&gestures);
}

// Needs keyboard focus (an unfocused field follows its parameter by itself), so a real window on the display.
TEST_F (EditorPanel, AProgramChangeByTheHostOrARestoredStateCancelsTypedEdgeTextWithinOneTick)
{
    ZARNAK_SKIP_WITHOUT_DISPLAY();
    open();
    zarnak::test::FocusWindow window (*editor);
    auto& field = *panel().edgeFields[2];
    ASSERT_TRUE (window.focus (field));

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    field.setText ("1234", false);
    processor.setCurrentProgram (9);
    EXPECT_EQ (field.getText(), "1234");  // typed text survives the notification itself
    tick();
    EXPECT_EQ (field.getText(), storedEdgeText (2));

    field.setText ("4321", false);
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (field.getText(), "4321");
    tick();
    EXPECT_EQ (field.getText(), storedEdgeText (2));
    EXPECT_TRUE (field.hasKeyboardFocus (true));
}

// Gain sliders return to 0 dB and the wet/dry knob to 100 % on a double-click or an alt-click.
TEST_F (EditorPanel, DoubleClickAndAltClickReturnToTheDefaults)
{
    open();
    auto& p = panel();
    struct Case
    {
        juce::Slider* slider;
        const char* id;
        float edited, reset;
    };
    const Case cases[] {
        { &p.inputGainSlider, "input", 6.0f, 0.0f }, { &p.outputGainSlider, "output", -9.0f, 0.0f },
        { &p.driveSliders[1], "pre1", 10.0f, 0.0f }, { &p.levelSliders[2], "post2", -5.0f, 0.0f },
        { &p.mixSlider, "mix", 0.3f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& parameter = processor.parameters.get (c.id);

        parameter.setPhysicalValueNotifyingHost (c.edited);
        c.slider->mouseDoubleClick (mouseEventOn (*c.slider, {}, 2));
        EXPECT_EQ (stored (c.id), c.reset);

        parameter.setPhysicalValueNotifyingHost (c.edited);
        const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        c.slider->mouseDown (mouseEventOn (*c.slider, alt, 1));
        c.slider->mouseUp (mouseEventOn (*c.slider, alt, 1));
        EXPECT_EQ (stored (c.id), c.reset);
    }
}

TEST_F (EditorPanel, TraceTogglesShowAndHideTheSpectra)
{
    open();
    panel().inputTraceButton.triggerClick();
    zarnak::test::dispatchPendingMessages();  // clicks are delivered as messages
    EXPECT_FALSE (panel().spectrum.showInput);
    EXPECT_TRUE (panel().spectrum.showOutput);

    panel().outputTraceButton.triggerClick();
    panel().inputTraceButton.triggerClick();
    zarnak::test::dispatchPendingMessages();
    EXPECT_TRUE (panel().spectrum.showInput);
    EXPECT_FALSE (panel().spectrum.showOutput);
}

TEST_F (EditorPanel, EachOpenEditorCountsAsOneSpectrumConsumer)
{
    auto& count = processor.spectrumTransport.consumerCount;
    EXPECT_EQ (count.load(), 0);

    auto first = std::make_unique<BrackwenAudioProcessorEditor> (processor);
    EXPECT_EQ (count.load(), 1);
    auto second = std::make_unique<BrackwenAudioProcessorEditor> (processor);
    EXPECT_EQ (count.load(), 2);

    first.reset();
    EXPECT_EQ (count.load(), 1);
    second.reset();
    EXPECT_EQ (count.load(), 0);
}

// The meters see the elapsed time of each tick: a stale tick lets a shown peak fall by 20 dB per second.
TEST_F (EditorPanel, TheFirstTickCountsFromTheEndOfConstructionAndABackwardsClockGivesNoTime)
{
    // Published before the editor opened: counts as seen, so the first tick is not fresh.
    processor.levelMeters.input[0].peak = 0.9f;
    processor.meterSnapshot.publish (processor.levelMeters, 2);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    open();
    const auto after = juce::Time::getMillisecondCounterHiRes();
    EXPECT_GE (panel().lastTickMs, before);
    EXPECT_LE (panel().lastTickMs, after);
    EXPECT_EQ (panel().lastMeterSequence, processor.meterSnapshot.sequence.load());
    EXPECT_EQ (panel().lastStateGeneration, generation());

    tick();
    EXPECT_EQ (panel().inputMeter.displayedPeak (0), 0.0f);

    processor.levelMeters.input[0].peak = 0.5f;
    processor.meterSnapshot.publish (processor.levelMeters, 2);
    tick();
    ASSERT_EQ (panel().inputMeter.displayedPeak (0), 0.5f);

    // Backwards: no time passes, the peak stays, and the clock restarts from the earlier reading.
    const auto earlier = panel().lastTickMs - 5000.0;
    panel().tick (earlier);
    EXPECT_EQ (panel().inputMeter.displayedPeak (0), 0.5f);
    EXPECT_EQ (panel().lastTickMs, earlier);

    // A two-second stall passes in full: 40 dB down.
    panel().tick (earlier + 2000.0);
    EXPECT_NEAR (panel().inputMeter.displayedPeak (0), 0.005f, 1.0e-6f);
}

TEST_F (EditorPanel, TheTimerPassesTheRealElapsedTime)
{
    processor.levelMeters.input[0].peak = 0.5f;
    open();
    processor.meterSnapshot.publish (processor.levelMeters, 2);
    panel().tick (panel().lastTickMs);  // fresh, no time
    ASSERT_EQ (panel().inputMeter.displayedPeak (0), 0.5f);

    // Let the real timer tick once: the peak has fallen by the real elapsed time only.
    const auto start = panel().lastTickMs;
    pumpFor (200);
    const auto elapsed = (panel().lastTickMs - start) * 0.001;
    ASSERT_GT (elapsed, 0.0);
    EXPECT_NEAR (panel().inputMeter.displayedPeak (0), 0.5 * std::pow (10.0, -elapsed), 1.0e-3);
}

// Needs keyboard focus, so a real window on the display.
TEST_F (EditorPanel, APresetReplacesTypedEdgeTextAtOnceAndWithThePresetsValueWithinOneTick)
{
    ZARNAK_SKIP_WITHOUT_DISPLAY();
    open();
    zarnak::test::FocusWindow window (*editor);
    auto& field = *panel().edgeFields[3];
    ASSERT_TRUE (window.focus (field));

    field.setText ("5000", false);
    const auto before = storedEdgeText (3);
    panel().presetBox.setSelectedId (31, juce::sendNotificationSync);

    // At once: the value stored before the preset, which the field (still focused) keeps meanwhile.
    EXPECT_EQ (field.getText(), before);
    EXPECT_TRUE (field.hasKeyboardFocus (true));

    tick();
    EXPECT_EQ (field.getText(), storedEdgeText (3));
    EXPECT_NE (storedEdgeText (3), before);
}

}  // namespace
