// Several instances of the plug-in in one process, their views in windows of the host's, all on one host run loop,
// as Ardour hands every view the same Linux::IRunLoop: whatever the host does to one view, every view still
// attached gets its X events and the framework's messages through that loop.
#include "HostPlugFrame.h"
#include "HostRunLoop.h"
#include "RawHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Last: the framework's X declarations (and Xlib's macros) would break the headers above.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using namespace Steinberg;
using zarnak::test::RawHost;

// The one loop of the host, which also knows which handler serves which descriptor, so that a test can run one
// descriptor's handler as the host does when that descriptor alone is readable.
class SharedLoop final : public zarnak::test::HostRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers[fd] = handler;
        return HostRunLoop::registerEventHandler (handler, fd);
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        std::erase_if (handlers, [handler] (const auto& entry) { return entry.second == handler; });
        return HostRunLoop::unregisterEventHandler (handler);
    }

    bool runHandlerOf (Linux::FileDescriptor fd)
    {
        const auto found = handlers.find (fd);
        if (found == handlers.end())
            return false;
        found->second->onFDIsSet (fd);
        return true;
    }

    std::set<Linux::FileDescriptor> descriptors() const
    {
        std::set<Linux::FileDescriptor> result;
        for (const auto& entry : handlers)
            result.insert (entry.first);
        return result;
    }

    // Runs the loop until `condition` holds; false if it still does not after five seconds.
    template <typename Condition>
    bool runUntil (Condition&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            runReadyHandlers (10);
        }
        return true;
    }

private:
    std::map<Linux::FileDescriptor, Linux::IEventHandler*> handlers;
};

// Counts the pointer's arrivals and moves anywhere in an editor.
struct PointerCounter final : public juce::MouseListener
{
    void mouseEnter (const juce::MouseEvent&) override { ++count; }
    void mouseMove (const juce::MouseEvent&) override { ++count; }
    int count = 0;
};

class SharedRunLoopTest : public ::testing::Test
{
protected:
    // One instance of the plug-in with its view, created but not attached, and the host's window for it.
    struct Instance
    {
        std::unique_ptr<RawHost> host;
        std::unique_ptr<zarnak::test::HostPlugFrame> frame;  // its own, as Ardour makes one per plug-in window
        IPlugView* view = nullptr;
        ::Window window = 0;
        juce::Component* editor = nullptr;  // the framework's window in the host's while attached
        PointerCounter pointer;
        int pointerX = 0;
    };

    void SetUp() override
    {
        if ((display = XOpenDisplay (nullptr)) == nullptr)
            GTEST_SKIP() << "no X display for the plug-in's views";
    }

    void TearDown() override
    {
        for (auto& instance : instances)
        {
            if (instance->editor != nullptr)
                remove (*instance);
            if (instance->view != nullptr)
            {
                instance->view->setFrame (nullptr);
                instance->view->release();
            }
            instance->host.reset();
            XDestroyWindow (display, instance->window);
        }

        if (display != nullptr)
            XCloseDisplay (display);
    }

    Instance& instance (size_t index)
    {
        while (instances.size() <= index)
        {
            auto created = std::make_unique<Instance>();
            juce::String error;
            created->host = RawHost::inProcess (GetPluginFactory, error);
            EXPECT_NE (created->host, nullptr) << error;
            if (created->host == nullptr)
                throw std::runtime_error (error.toStdString());

            created->frame = std::make_unique<zarnak::test::HostPlugFrame> (loop);
            created->view = created->host->editController().createView (Vst::ViewType::kEditor);
            if (created->view == nullptr || created->view->setFrame (created->frame.get()) != kResultOk)
                throw std::runtime_error ("the plug-in gives no view");

            created->window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1280, 820, 0, 0, 0);
            XMapWindow (display, created->window);
            XSync (display, False);
            instances.push_back (std::move (created));
        }

        return *instances[index];
    }

    void attach (Instance& instance)
    {
        auto& desktop = juce::Desktop::getInstance();
        std::set<juce::Component*> before;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            before.insert (desktop.getComponent (i));

        ASSERT_EQ (instance.view->attached (reinterpret_cast<void*> (instance.window), kPlatformTypeX11EmbedWindowID),
                   kResultOk);

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (before.count (desktop.getComponent (i)) == 0)
                instance.editor = desktop.getComponent (i);
        ASSERT_NE (instance.editor, nullptr) << "the view put no window on the desktop";
        instance.editor->addMouseListener (&instance.pointer, true);
    }

    void remove (Instance& instance)
    {
        instance.editor->removeMouseListener (&instance.pointer);
        instance.editor = nullptr;
        instance.view->removed();
    }

    // The pointer moves over the editor's window, sent from the host's connection; the server has queued it for
    // the plug-in's connection on return.
    void movePointerOver (Instance& instance)
    {
        const auto target = (::Window) instance.editor->getPeer()->getNativeHandle();
        instance.pointerX = instance.pointerX % 300 + 10;  // a new place each time: a move to the same one is none

        XEvent event {};
        event.xmotion.type = MotionNotify;
        event.xmotion.window = target;
        event.xmotion.root = DefaultRootWindow (display);
        event.xmotion.x = event.xmotion.x_root = instance.pointerX;
        event.xmotion.y = event.xmotion.y_root = 40;
        event.xmotion.same_screen = True;

        // With no event mask, the event goes to the client that made the window: the plug-in.
        XSendEvent (display, target, False, NoEventMask, &event);
        XSync (display, False);
    }

    // The framework's messages (its timers, repaints, calls to the host) run when the host runs its loop.
    ::testing::AssertionResult runsMessages()
    {
        auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        if (loop.runUntil ([ran] { return *ran; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the host's loop ran no message of the plug-in's";
    }

    // The editor's X events are handled when the host runs its loop.
    ::testing::AssertionResult takesPointer (Instance& instance)
    {
        const auto before = instance.pointer.count;
        movePointerOver (instance);
        if (loop.runUntil ([&] { return instance.pointer.count > before; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the host's loop handled no X event of the editor's";
    }

    SharedLoop loop;
    Display* display = nullptr;
    std::vector<std::unique_ptr<Instance>> instances;
};

// What the host does to the views in turn: attach (+) or remove (-) instance 0, 1 or 2's view.
struct Sequence
{
    std::string name;
    std::vector<int> steps;  // +1 attaches instance 0's view, -1 removes it, and so on
    std::vector<size_t> attachedAtTheEnd;

    friend void PrintTo (const Sequence& sequence, std::ostream* out) { *out << sequence.name; }
};

class SharedRunLoopSequenceTest : public SharedRunLoopTest, public ::testing::WithParamInterface<Sequence>
{
};

TEST_P (SharedRunLoopSequenceTest, EveryViewStillAttachedGetsItsEventsThroughTheHostsLoop)
{
    for (const auto step : GetParam().steps)
    {
        auto& target = instance (static_cast<size_t> (std::abs (step) - 1));
        if (step > 0)
            attach (target);
        else
            remove (target);
        loop.runPending();
    }

    EXPECT_TRUE (runsMessages());
    for (const auto index : GetParam().attachedAtTheEnd)
        EXPECT_TRUE (takesPointer (instance (index))) << "instance " << index;
}

INSTANTIATE_TEST_SUITE_P (
    Views, SharedRunLoopSequenceTest,
    ::testing::Values (Sequence { "FirstOfTwoRemoved", { +1, +2, -1 }, { 1 } },
                       Sequence { "SecondOfTwoRemoved", { +1, +2, -2 }, { 0 } },
                       Sequence { "BothRemovedThenAThirdAttached", { +1, +2, -1, -2, +3 }, { 2 } },
                       Sequence { "OneRemovedAndAttachedAgainThenTheOtherRemoved", { +1, +2, -1, +1, -2 }, { 0 } }),
    [] (const auto& info) { return info.param.name; });

// A callback of the framework that waits for a reply from the X server (here a pointer query; a paint's completion
// check, a sync or a property read do the same) reads the events that came before the reply into Xlib's queue,
// and the X connection's descriptor then has nothing to read. The host's loop must not leave them waiting for the
// next event: the run that dispatched that callback handles them.
TEST_F (SharedRunLoopTest, EventsReadInByAnotherCallbackAreHandledInTheSameRun)
{
    auto& only = instance (0);
    attach (only);
    loop.runPending();

    const auto xConnection = ConnectionNumber (juce::XWindowSystem::getInstance()->getDisplay());
    auto descriptors = loop.descriptors();
    ASSERT_EQ (descriptors.erase (xConnection), 1u) << "the X connection is not on the host's loop";
    ASSERT_FALSE (descriptors.empty()) << "the message queue is not on the host's loop";

    const auto before = only.pointer.count;
    auto readIn = std::make_shared<bool> (false);
    juce::MessageManager::callAsync (
        [this, &only, readIn]
        {
            movePointerOver (only);
            auto& windowSystem = *juce::XWindowSystem::getInstance();
            windowSystem.getCurrentMousePosition();
            *readIn = XEventsQueued (windowSystem.getDisplay(), QueuedAlready) > 0;
        });

    // As the host's loop when the message queue's descriptor alone is readable: once.
    for (const auto fd : descriptors)
        loop.runHandlerOf (fd);
    ASSERT_TRUE (*readIn) << "the pointer query did not read the move in";
    EXPECT_GT (only.pointer.count, before) << "the pointer's move waits in Xlib's queue";
}

}  // namespace
