#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zarnak::host
{

// What a GUI host application does before anything in the process talks to the X server (the framework does it
// only for its own application class): thread support in Xlib, which the plug-in's message thread and the host's
// share, and an X error handler that lets the program go on, as the framework's windowing code expects (it probes
// properties that only a window manager defines). Call first thing in main.
void prepareXlibForWindows();

// An X display for real windows: the one named by DISPLAY, or else a private Xvfb started for this process and
// stopped with this object. Create it before the framework's GUI state, which connects to the display.
class WindowDisplay
{
public:
    // Null with `error` set when there is no display and Xvfb cannot be started.
    static std::unique_ptr<WindowDisplay> ensure (juce::String& error);

    ~WindowDisplay();
    WindowDisplay (const WindowDisplay&) = delete;
    WindowDisplay& operator= (const WindowDisplay&) = delete;

    bool startedPrivateServer() const noexcept { return serverPid > 0; }

private:
    WindowDisplay() = default;
    int serverPid = -1;
};

// The plug-in's editor in a top-level window of its own, shown the way a host shows it: the framework's VST3
// view embedded in a host window (XEmbed), the plug-in's message handling attached to the host's run loop.
// Message thread only; the window closes (and the plug-in's view is destroyed) with this object, which must not
// outlive the plug-in instance.
class EditorWindow
{
public:
    // Null with `error` set when the plug-in has no editor or the view cannot be shown.
    static std::unique_ptr<EditorWindow> open (juce::AudioPluginInstance& plugin, juce::String& error);

    ~EditorWindow();
    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    // The window's size as the host sees it.
    juce::Rectangle<int> size() const;

    // The host asks for a new size; the plug-in's view constrains it. Returns the size the window has then.
    juce::Rectangle<int> resize (int width, int height);

    // The window's pixels as they are on the screen, plug-in view included. Invalid with `error` set when the
    // window is not wholly on the screen or the display refuses.
    juce::Image capture (juce::String& error) const;

private:
    EditorWindow() = default;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

}  // namespace zarnak::host
