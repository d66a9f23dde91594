#include "EditorWindow.h"

#include "HostSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zarnak::host
{
namespace
{
// Big enough for the largest editor window with room to spare.
constexpr const char* privateScreen = "1920x1200x24";

// Reads the display number that Xvfb writes to `fd` once it accepts connections; -1 after ten seconds without it.
int readDisplayNumber (int fd)
{
    std::string text;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd request { fd, POLLIN, 0 };

        if (poll (&request, 1, 100) <= 0)
            continue;

        char c = 0;
        const auto got = read (fd, &c, 1);

        if (got <= 0)
            break;

        if (c == '\n')
            return text.empty() ? -1 : std::atoi (text.c_str());

        text.push_back (c);
    }

    return -1;
}

// X errors (a window gone, a property that no window manager defined, a rectangle off the screen) must not end
// the process.
// The capture's own connection records its errors; every other connection's are ignored.
std::atomic<Display*> captureDisplay { nullptr };
std::atomic<int> lastXError { 0 };

int recordXError (Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == captureDisplay.load())
        lastXError = event->error_code;
    return 0;
}
}  // namespace

void prepareXlibForWindows()
{
    XInitThreads();
    XSetErrorHandler (recordXError);
}

//==============================================================================
std::unique_ptr<WindowDisplay> WindowDisplay::ensure (juce::String& error)
{
    std::unique_ptr<WindowDisplay> display (new WindowDisplay());
    const auto* current = std::getenv ("DISPLAY");

    if (current != nullptr && *current != 0)
        return display;

    int fds[2] {};

    if (pipe (fds) != 0)
    {
        error = "cannot start Xvfb: no pipe";
        return nullptr;
    }

    const auto pid = fork();

    if (pid == 0)
    {
        close (fds[0]);
        const auto fdText = std::to_string (fds[1]);

        // The server's chatter would mix with the tool's report.
        if (const auto devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
        }

        execlp ("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", privateScreen, "-nolisten", "tcp",
                static_cast<char*> (nullptr));
        _exit (127);
    }

    close (fds[1]);

    if (pid < 0)
    {
        close (fds[0]);
        error = "cannot start Xvfb";
        return nullptr;
    }

    display->serverPid = static_cast<int> (pid);
    const auto number = readDisplayNumber (fds[0]);
    close (fds[0]);

    if (number < 0)
    {
        error = "there is no display (DISPLAY is not set) and Xvfb did not start; install xvfb or run under "
                "xvfb-run";
        return nullptr;  // the destructor stops what was started
    }

    setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);
    return display;
}

WindowDisplay::~WindowDisplay()
{
    if (serverPid <= 0)
        return;

    kill (static_cast<pid_t> (serverPid), SIGTERM);
    int status = 0;
    while (waitpid (static_cast<pid_t> (serverPid), &status, 0) < 0 && errno == EINTR)
    {
    }
}

//==============================================================================
std::unique_ptr<EditorWindow> EditorWindow::open (juce::AudioPluginInstance& plugin, juce::String& error)
{
    if (! plugin.hasEditor())
    {
        error = "the plug-in reports no editor";
        return nullptr;
    }

    std::unique_ptr<EditorWindow> window (new EditorWindow());
    window->editor.reset (plugin.createEditorIfNeeded());

    if (window->editor == nullptr)
    {
        error = "the plug-in's editor could not be created";
        return nullptr;
    }

    // A bare top-level window at the screen's corner: no decoration, so the window is exactly the view.
    window->editor->setTopLeftPosition (0, 0);
    window->editor->addToDesktop (0);
    window->editor->setVisible (true);

    if (window->editor->getPeer() == nullptr)
    {
        error = "no window could be created on the display";
        return nullptr;
    }

    // The view attaches to the host window and sizes itself through the message loop.
    HostSession::pumpMessages (20);
    return window;
}

EditorWindow::~EditorWindow()
{
    if (editor != nullptr)
    {
        editor->removeFromDesktop();
        editor.reset();
    }
}

juce::Rectangle<int> EditorWindow::size() const { return editor->getLocalBounds(); }

juce::Rectangle<int> EditorWindow::resize (int width, int height)
{
    editor->setSize (width, height);
    HostSession::pumpMessages (50);
    return size();
}

namespace
{
// True when a mapped window stacked above `window` among the root's children overlaps it. Only meaningful while
// the server is grabbed, when nothing else can change the stacking.
bool isObscured (Display* display, ::Window window, juce::Rectangle<int> area)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return true;

    bool above = false, obscured = false;

    for (unsigned int i = 0; i < count && ! obscured; ++i)
    {
        if (children[i] == window)
        {
            above = true;
            continue;
        }

        XWindowAttributes other {};

        if (above && XGetWindowAttributes (display, children[i], &other) != 0 && other.map_state == IsViewable)
            obscured = area.intersects (juce::Rectangle<int> (other.x, other.y, other.width + 2 * other.border_width,
                                                              other.height + 2 * other.border_width));
    }

    if (children != nullptr)
        XFree (children);

    return obscured;
}

// The image's pixels in 8-bit channels, whatever the visual's masks.
juce::Image toImage (XImage* pixels, const Visual* visual)
{
    struct Channel
    {
        explicit Channel (unsigned long maskToUse) : mask (maskToUse)
        {
            if (mask == 0)
                return;
            while (((mask >> shift) & 1u) == 0)
                ++shift;
            while (((mask >> (shift + bits)) & 1u) != 0)
                ++bits;
            maximum = (1ul << bits) - 1;
        }

        // Channels of fewer than 8 bits are widened.
        juce::uint8 operator() (unsigned long pixel) const
        {
            return mask == 0 ? 0 : static_cast<juce::uint8> ((((pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
        }

        unsigned long mask, maximum = 1;
        int shift = 0, bits = 0;
    };

    const Channel red (visual->red_mask), green (visual->green_mask), blue (visual->blue_mask);
    juce::Image image (juce::Image::RGB, pixels->width, pixels->height, false);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels->height; ++y)
        for (int x = 0; x < pixels->width; ++x)
        {
            const auto pixel = XGetPixel (pixels, x, y);
            out.setPixelColour (x, y, juce::Colour (red (pixel), green (pixel), blue (pixel)));
        }

    return image;
}
}  // namespace

juce::Image EditorWindow::capture (juce::String& error) const
{
    auto* peer = editor->getPeer();

    if (peer == nullptr)
    {
        error = "the window is not on the screen";
        return {};
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot connect to the display";
        return {};
    }

    lastXError = 0;
    captureDisplay = display;

    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    juce::Image image;

    // Other programs' windows on the same display (tests running side by side) may lie over this one: raise it,
    // let both sides repaint what was covered, and read the pixels only while the server is held and nothing
    // lies above the window.
    for (int attempt = 0; attempt < 100 && ! image.isValid() && error.isEmpty(); ++attempt)
    {
        XRaiseWindow (display, window);
        XSync (display, False);
        HostSession::pumpMessages (attempt == 0 ? 50 : 100);

        XGrabServer (display);
        XWindowAttributes attributes {};
        int screenX = 0, screenY = 0;
        ::Window child = 0;

        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable
            || XTranslateCoordinates (display, window, attributes.root, 0, 0, &screenX, &screenY, &child) == 0)
        {
            error = "the window is not viewable";
        }
        else if (screenX < 0 || screenY < 0 || screenX + attributes.width > WidthOfScreen (attributes.screen)
                 || screenY + attributes.height > HeightOfScreen (attributes.screen))
        {
            error = "the window (" + juce::String (attributes.width) + " x " + juce::String (attributes.height)
                    + ") does not fit on the screen (" + juce::String (WidthOfScreen (attributes.screen)) + " x "
                    + juce::String (HeightOfScreen (attributes.screen)) + ")";
        }
        else if (! isObscured (display, window, { screenX, screenY, attributes.width, attributes.height }))
        {
            if (auto* pixels = XGetImage (display, window, 0, 0, static_cast<unsigned> (attributes.width),
                                          static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap))
            {
                image = toImage (pixels, attributes.visual);
                XDestroyImage (pixels);
            }
            else
            {
                error = "the display refused the window's pixels";
            }
        }

        XUngrabServer (display);
        XSync (display, False);
    }

    if (! image.isValid() && error.isEmpty())
        error = "other windows kept covering the window";

    if (lastXError != 0 && error.isEmpty())
    {
        error = "X error " + juce::String (lastXError.load()) + " while reading the window";
        image = {};
    }

    captureDisplay = nullptr;
    XCloseDisplay (display);
    return image;
}

}  // namespace zarnak::host
