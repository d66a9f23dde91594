#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Components, fonts and timers need the framework's GUI state and a message thread: this test's main thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
