#include "EditorWindow.h"
#include "HostSession.h"

#include <gtest/gtest.h>

// The hosted plug-in needs the framework's message thread: this test's main thread, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    zarnak::host::prepareXlibForWindows();  // the editor window tests show the plug-in's view
    const zarnak::host::FrameworkScope framework;
    return RUN_ALL_TESTS();
}
