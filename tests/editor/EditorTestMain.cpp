#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// The framework's windowing code probes window-manager properties that a bare Xvfb does not define and expects
// the resulting X errors to be ignored; it installs such a handler only for its own application class.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

// Components, fonts and timers need the framework's GUI state and a message thread: this test's main thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
