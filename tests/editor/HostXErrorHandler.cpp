// The editor tests play the host for the windows they open. A host's toolkit installs an X error handler; without
// one, Xlib's default handler ends the process at the first protocol error, such as the framework setting
// WM_PROTOCOLS on a bare X server (Xvfb without a window manager has never interned that atom). The framework
// installs its own handler only in stand-alone applications, so the test executable installs one that ignores
// errors, as a host would, before anything opens the display.

#include <dlfcn.h>

namespace
{

using ErrorHandler = int (*) (void* display, void* event);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

int ignoreError (void*, void*) { return 0; }

struct HostXErrorHandler
{
    HostXErrorHandler()
    {
        // The same library the framework loads at run time, so the handler is the one it reports to.
        if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto* set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
                set (ignoreError);
    }
};

const HostXErrorHandler installed;

}  // namespace
