// The plug-in's editor in a host as strict as a GTK one (Ardour): the built bundle is loaded with dlopen and driven
// through the raw VST3 interfaces, its view is attached to an X window that the test owns (a socket window inside
// a top-level one, as GtkSocket does), the plug-in's file descriptors run from the test's own loop through
// Linux::IRunLoop, and the process's X error handler records every error. A GTK host exits on the first X error
// it did not trap itself, so any recorded error fails the test.
#include "HostRunLoop.h"
#include "HostWindowAtoms.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace
{
using namespace Steinberg;

//==============================================================================
// Every X error of the process, on any connection (the plug-in opens its own), as the host's handler sees it.
struct RecordedXError
{
    int error = 0, request = 0, minor = 0;
    unsigned long resource = 0;
};

std::mutex recordedLock;
std::vector<RecordedXError> recorded;

int recordXError (Display*, XErrorEvent* event)
{
    const std::scoped_lock lock (recordedLock);
    recorded.push_back ({ event->error_code, event->request_code, event->minor_code, event->resourceid });
    return 0;
}

std::vector<RecordedXError> takeRecordedErrors()
{
    const std::scoped_lock lock (recordedLock);
    return std::exchange (recorded, {});
}

std::string describe (const std::vector<RecordedXError>& errors)
{
    std::ostringstream text;
    for (const auto& e : errors)
        text << "\n  X error " << e.error << " from request " << e.request << "." << e.minor << " on 0x" << std::hex
             << e.resource << std::dec;
    return text.str();
}

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

//==============================================================================
// The host's side of the view: it sizes the host windows when the plug-in asks, and runs the plug-in's file
// descriptor and timer handlers from the test's thread, as a GTK host's main loop does. Lives on the test's stack,
// so reference counts are not kept.
class HostFrame final : public IPlugFrame, public zarnak::test::HostRunLoop
{
public:
    HostFrame (Display* displayToUse, ::Window topToUse, ::Window socketToUse)
        : display (displayToUse),
          top (topToUse),
          socket (socketToUse)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IPlugFrame_iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (sameIid (iid, Linux::IRunLoop_iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView*, ViewRect* size) override
    {
        const auto width = static_cast<unsigned> (size->getWidth()), height = static_cast<unsigned> (size->getHeight());
        XResizeWindow (display, top, width, height);
        XResizeWindow (display, socket, width, height);
        XFlush (display);
        return kResultTrue;
    }

private:
    Display* display;
    ::Window top, socket;
};

//==============================================================================
// The bundle's module, loaded once for the process as a host loads it, and kept.
IPluginFactory* pluginFactory()
{
    static IPluginFactory* factory = []() -> IPluginFactory*
    {
        const auto directory = std::filesystem::path (ZARNAK_BUNDLE_PATH) / "Contents" / "x86_64-linux";
        for (const auto& entry : std::filesystem::directory_iterator (directory))
        {
            if (entry.path().extension() != ".so")
                continue;

            auto* module = dlopen (entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr)
                return nullptr;

            using ModuleEntry = bool (*) (void*);
            using GetFactory = IPluginFactory* (*) ();
            const auto moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (module, "ModuleEntry"));
            const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));

            if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (module))
                return nullptr;

            return getFactory();
        }
        return nullptr;
    }();

    return factory;
}

// One instance of the plug-in with its editor view, as a host makes them: component, separate controller, the two
// connected, then the controller's view.
class PluginEditor
{
public:
    PluginEditor()
    {
        auto* factory = pluginFactory();
        if (factory == nullptr)
            return;

        for (int32 index = 0; index < factory->countClasses(); ++index)
        {
            PClassInfo info {};
            if (factory->getClassInfo (index, &info) == kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
                break;
            }
        }

        TUID controllerId {};
        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller))
                   != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        view = controller->createView (Vst::ViewType::kEditor);
    }

    ~PluginEditor()
    {
        if (view != nullptr)
            view->release();
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    PluginEditor (const PluginEditor&) = delete;
    PluginEditor& operator= (const PluginEditor&) = delete;

    IPlugView* view = nullptr;

private:
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

//==============================================================================
// XEmbed messages that GtkSocket sends to the window embedded in it.
enum XEmbedMessage : long
{
    embeddedNotify = 0,
    windowActivate = 1,
    windowDeactivate = 2,
    focusIn = 4,
    focusOut = 5
};

// The host's own connection, open for the whole process as a GTK host's is (an X server with no client left
// resets, and a test that connected then could find it refusing). Null when DISPLAY is not set.
Display* hostDisplay()
{
    static Display* display = []() -> Display*
    {
        const auto* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            return nullptr;

        auto* opened = XOpenDisplay (nullptr);
        if (opened != nullptr)
            for (const auto* atom : zarnak::test::hostWindowAtoms)  // as a GTK host's toolkit does when it starts
                XInternAtom (opened, atom, False);
        return opened;
    }();

    return display;
}

class StrictHostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            GTEST_SKIP() << "no X display (scripts/test starts Xvfb when none is set)";

        display = hostDisplay();
        ASSERT_NE (display, nullptr) << "cannot connect to the X display " << name;

        xembed = XInternAtom (display, "_XEMBED", False);
        protocols = XInternAtom (display, "WM_PROTOCOLS", False);
        takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);

        const auto root = DefaultRootWindow (display);
        top = XCreateSimpleWindow (display, root, 0, 0, 1280, 820, 0, 0, 0);
        socket = XCreateSimpleWindow (display, top, 0, 0, 1280, 820, 0, 0, 0);
        XMapWindow (display, socket);
        XMapWindow (display, top);
        XSync (display, False);

        editor = std::make_unique<PluginEditor>();
        ASSERT_NE (editor->view, nullptr) << "the bundle's editor view could not be created";
        frame = std::make_unique<HostFrame> (display, top, socket);
    }

    void TearDown() override
    {
        if (editor != nullptr && editor->view != nullptr && attached)
            editor->view->removed();
        if (editor != nullptr && editor->view != nullptr)
            editor->view->setFrame (nullptr);
        if (frame != nullptr)
            frame->run (50);
        editor.reset();

        if (display != nullptr)
        {
            if (! topDestroyed)
                XDestroyWindow (display, top);
            XSync (display, False);
        }
        takeRecordedErrors();
    }

    // The view attached to the socket window as Ardour attaches it, shown and embedded.
    void attach()
    {
        auto* view = editor->view;
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ (view->setFrame (frame.get()), kResultOk);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (socket), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        frame->run (200);

        ::Window rootReturn = 0, parentReturn = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, socket, &rootReturn, &parentReturn, &children, &count);
        if (count > 0)
            plugWindow = children[0];
        if (children != nullptr)
            XFree (children);
        ASSERT_NE (plugWindow, 0u) << "the plug-in made no window in the socket";

        sendXEmbed (embeddedNotify, 0, socket, 0);
        sendXEmbed (windowActivate);
        frame->run (100);
    }

    void sendXEmbed (long message, long detail = 0, long data1 = 0, long data2 = 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = plugWindow;
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = detail;
        event.xclient.data.l[3] = data1;
        event.xclient.data.l[4] = data2;
        XSendEvent (display, plugWindow, False, NoEventMask, &event);
        XFlush (display);
    }

    void sendTakeFocus()
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = plugWindow;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (takeFocus);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, plugWindow, False, NoEventMask, &event);
        XFlush (display);
    }

    // Keyboard focus into the plug-in's window and out to the host's, as GtkSocket moves it.
    void focusInAndOut()
    {
        XSetInputFocus (display, plugWindow, RevertToParent, CurrentTime);
        sendXEmbed (focusIn);
        frame->run (50);
        XSetInputFocus (display, top, RevertToParent, CurrentTime);
        sendXEmbed (focusOut);
        frame->run (50);
        XSetInputFocus (display, plugWindow, RevertToParent, CurrentTime);
        sendXEmbed (focusIn);
        frame->run (50);
    }

    // The host's windows go while the plug-in still has events about them in its queue; then the plug-in's loop
    // runs and the host takes the view away.
    void destroyHostWindowsUnder (const std::function<void()>& queueEvents)
    {
        queueEvents();
        XDestroyWindow (display, top);
        topDestroyed = true;
        XSync (display, False);  // the events are in the plug-in's connection before its loop runs
        frame->run (200);
        editor->view->removed();
        attached = false;
        frame->run (50);
    }

    Display* display = nullptr;
    ::Window top = 0, socket = 0, plugWindow = 0;
    Atom xembed = None, protocols = None, takeFocus = None;
    bool attached = false, topDestroyed = false;
    std::unique_ptr<PluginEditor> editor;
    std::unique_ptr<HostFrame> frame;
};

TEST_F (StrictHostEditor, OpensTakesFocusAndClosesInOrderWithoutAnXError)
{
    attach();
    focusInAndOut();
    sendXEmbed (focusOut);
    sendXEmbed (windowDeactivate);
    frame->run (100);

    editor->view->removed();
    attached = false;
    frame->run (50);
    XDestroyWindow (display, top);
    topDestroyed = true;
    XSync (display, False);
    frame->run (50);

    const auto errors = takeRecordedErrors();
    EXPECT_TRUE (errors.empty()) << describe (errors);
}

TEST_F (StrictHostEditor, SurvivesTheHostWindowsGoingWithEventsAboutThemQueued)
{
    attach();
    focusInAndOut();

    destroyHostWindowsUnder (
        [this]
        {
            // GtkSocket tells the plug-in that focus left; the plug-in asks the server where focus is and which
            // windows hold it.
            sendXEmbed (focusOut);
            sendXEmbed (windowDeactivate);
            // A window manager offers focus to the window.
            sendTakeFocus();
            // The window manager moves the host's top-level window: every client that watches the root's
            // children hears of it, and the plug-in asks whether that window holds its own.
            XMoveWindow (display, top, 10, 10);
            // Focus comes back just before the windows go.
            sendXEmbed (focusIn);
        });

    const auto errors = takeRecordedErrors();
    EXPECT_TRUE (errors.empty()) << describe (errors);
}

}  // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // What a GTK host does before it opens the display (Ardour's main calls XInitThreads), then its own handler.
    XInitThreads();
    XSetErrorHandler (recordXError);
    return RUN_ALL_TESTS();
}
