// The editor tests play the host for the windows they open, and a strict one: a GTK host exits on any X error that
// it did not trap, so here every X error fails the running test. The framework installs its own handler only in
// stand-alone applications; without one, Xlib's default handler would end the process at the first error.
//
// Before anything else opens the display, the window manager's atoms are interned as such a host's toolkit would.
// The same connection sends the tests' wake events (HostXConnection.h).
#include "HostWindowAtoms.h"
#include "HostXConnection.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace
{

int failOnError (Display*, XErrorEvent* event)
{
    ADD_FAILURE() << "X error " << static_cast<int> (event->error_code) << " from request "
                  << static_cast<int> (event->request_code) << "." << static_cast<int> (event->minor_code) << " on 0x"
                  << std::hex << event->resourceid;
    return 0;
}

struct StrictHostXErrorHandler
{
    StrictHostXErrorHandler()
    {
        // The same library the framework loads at run time, so the handler is the one it reports to.
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (library == nullptr)
            return;

        const auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (library, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<decltype (&XInternAtom)> (dlsym (library, "XInternAtom"));
        const auto setHandler = reinterpret_cast<decltype (&XSetErrorHandler)> (dlsym (library, "XSetErrorHandler"));
        sendEvent = reinterpret_cast<decltype (&XSendEvent)> (dlsym (library, "XSendEvent"));
        sync = reinterpret_cast<decltype (&XSync)> (dlsym (library, "XSync"));

        // The connection stays open, as a host's own does: a server with no client left resets and forgets atoms.
        // (Held here, it is no leak to the leak checker.)
        if (openDisplay != nullptr && internAtom != nullptr && (connection = openDisplay (nullptr)) != nullptr)
        {
            for (const auto* name : zarnak::test::hostWindowAtoms)
                internAtom (connection, name, False);

            wakeAtom = internAtom (connection, "_ZARNAK_TEST_WAKE", False);
        }

        if (setHandler != nullptr)
            setHandler (failOnError);
    }

    Display* connection = nullptr;
    Atom wakeAtom = 0;
    decltype (&XSendEvent) sendEvent = nullptr;
    decltype (&XSync) sync = nullptr;
};

const StrictHostXErrorHandler installed;

}  // namespace

bool zarnak::test::sendWakeEvent (unsigned long window)
{
    if (installed.connection == nullptr || installed.sendEvent == nullptr || installed.sync == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = installed.wakeAtom;
    event.xclient.format = 32;

    // With no event mask, the event goes to the client that made the window.
    installed.sendEvent (installed.connection, window, False, NoEventMask, &event);
    installed.sync (installed.connection, False);
    return true;
}
