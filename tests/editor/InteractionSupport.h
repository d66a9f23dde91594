#pragma once

#include "HostXConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
// The framework's one step of its message loop (what MessageManager::runDispatchLoopUntil repeats); the shared
// library is built without modal loops, so tests pump with this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

namespace zarnak::test
{

// Delivers the messages already posted (for example a text editor's Return and Escape callbacks).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A synthetic left click at the centre of `component`: mouse down, then mouse up, as the framework delivers them.
inline void click (juce::Component& component)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, centre, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, centre, now, 1, false);
    };

    component.mouseEnter (event ({}));
    component.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
    component.mouseUp (event ({}));
}

// Key presses as the keyboard delivers them: printable characters, then named keys through pressKey.
inline void typeText (juce::Component& component, const juce::String& text)
{
    for (auto character : text)
        component.keyPressed (juce::KeyPress ((int) character, {}, character));
}

inline void pressKey (juce::Component& component, int keyCode)
{
    component.keyPressed (juce::KeyPress (keyCode));
    dispatchPendingMessages();
}

inline bool haveDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// First in a test that opens a FocusWindow: with no display at all the test skips, as the host's editor tests do
// (the framework would crash opening the window). A display that does not give the focus still fails it.
#define ZARNAK_SKIP_WITHOUT_DISPLAY()                                                   \
    do                                                                                  \
    {                                                                                   \
        if (! zarnak::test::haveDisplay())                                              \
            GTEST_SKIP() << "no X display (scripts/test starts Xvfb when none is set)"; \
    } while (false)

// A real top-level window on the X display, for what needs keyboard focus (scripts/test runs Xvfb when no display
// is set). Holds `content` at its top left.
class FocusWindow
{
public:
    explicit FocusWindow (juce::Component& content)
    {
        window.setSize (400, 200);
        window.addAndMakeVisible (content);
        window.addAndMakeVisible (other);
        other.setBounds (0, 150, 100, 30);
        other.setWantsKeyboardFocus (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~FocusWindow() { window.removeFromDesktop(); }

    // Waits (up to two seconds) until `target` holds the keyboard focus.
    ::testing::AssertionResult focus (juce::Component& target)
    {
        for (int i = 0; i < 200; ++i)
        {
            dispatchPendingMessages();
            target.grabKeyboardFocus();

            if (target.hasKeyboardFocus (true))
            {
                // Taking the focus reads the server's focus-in event in with a reply, and leaves it unhandled until
                // more data arrives. Handled later (after Escape, say), it would give the focus back to the window's
                // first field; a host's next input event would deliver it first, and here the wake event does.
                if (! sendWakeEvent ((unsigned long) window.getWindowHandle()))
                    return ::testing::AssertionFailure() << "no X display for the test host";

                dispatchPendingMessages();  // also the focus-lost callback of the previous holder, a message

                if (target.hasKeyboardFocus (true))
                    return ::testing::AssertionSuccess();
            }

            juce::Thread::sleep (10);
        }

        return ::testing::AssertionFailure() << "no keyboard focus within two seconds on the X display";
    }

    // Another component in the window that can take the focus.
    juce::Component other;

private:
    juce::Component window;
};

}  // namespace zarnak::test
