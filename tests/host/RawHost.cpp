/*
 * A minimal VST3 host for the tests: it loads the module with dlopen, or takes a factory linked
 * into the test, creates the component and controller, connects them and drives them through the
 * raw SDK interfaces. Values live in three places kept in step under Handler::lock: changes queued
 * in queued for the next process call, the host's float copy of each parameter in Handler::copies,
 * and the controller's own values. processBlock hands the queued changes to the processor and
 * takes its output changes into the copies, marking them in toController for readValues to pass
 * on. HostCall marks the host's own calls so that a callback from inside them fails the test.
 */
#include "RawHost.h"

#include "FactoryInfo.h"
#include "HostPlugFrame.h"
#include "HostRunLoop.h"
#include "HostStream.h"
#include "PresetChunks.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace zarnak::test
{
namespace
{
using namespace Steinberg;

// The objects below live as long as the host; the plug-in holds references only while the host does.
template <typename Interface>
class Unshared : public Interface
{
public:
    // Always 1, so a release by the plug-in never deletes an object the host owns.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

protected:
    // Answers only for Interface and FUnknown; any other iid clears obj and gives kNoInterface.
    tresult answer (const TUID iid, void** obj)
    {
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }
};

// One parameter's points for one process call, kept in the order added; addPoint appends without
// ordering by offset, so the processor reads them as they were added.
class Queue final : public Unshared<Vst::IParamValueQueue>
{
public:
    explicit Queue (Vst::ParamID parameter) : id (parameter) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (iid, obj); }
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        // An out-of-range index gives kResultFalse and leaves both outputs untouched.
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultTrue;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};
}  // namespace

// The parameter changes of one process call: one Queue per parameter id, in the order ids were
// first added.
class RawHost::Changes final : public Unshared<Vst::IParameterChanges>
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (iid, obj); }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t> (index)].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // The linear search keeps one queue per id: a second change for an id adds a point to its
        // existing queue.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->id == id)
            {
                index = static_cast<int32> (i);
                return queues[i].get();
            }
        }

        index = getParameterCount();
        queues.push_back (std::make_unique<Queue> (id));
        return queues.back().get();
    }

    void add (Vst::ParamID id, double value)
    {
        int32 index = 0;
        // Every value goes in at sample offset 0; index is reused for the point index, which is
        // ignored.
        addParameterData (id, index)->addPoint (0, value, index);
    }

    std::vector<std::unique_ptr<Queue>> queues;
};

// Records what the controller reports and answers as Ardour does: an edit is queued for the processor's next block
// and taken into the host's copy as a change; a restart with kParamValuesChanged makes the host re-read the
// controller. Also holds the host's copy of the values, under the same lock.
class RawHost::Handler final : public Unshared<Vst::IComponentHandler>
{
public:
    // holdCallsFromOtherThreads starts the gate closed, so callbacks from another thread wait
    // until drainMessages opens it; the constructing thread is taken as the host's.
    Handler (RawHost& rawHost, bool holdCallsFromOtherThreads)
        : host (rawHost),
          gateOpen (! holdCallsFromOtherThreads),
          hostThread (std::this_thread::get_id())
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (iid, obj); }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        // awaitTurn comes first, so a held callback is checked against hostCall only once it is
        // let through.
        awaitTurn();
        if (calledInsideHostCall ("beginEdit"))
            return kResultFalse;
        record ({ Report::Kind::beginEdit, id });
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        awaitTurn();
        if (calledInsideHostCall ("performEdit"))
            return kResultFalse;
        record ({ Report::Kind::performEdit, id, value });
        // An edit goes both into the next block's queue and into the host's copy, but not into
        // toController, since the controller itself reported the value.
        const std::lock_guard<std::mutex> hold (lock);
        host.queued->add (id, value);
        copies[id] = static_cast<float> (value);
        // Any edit from the plug-in counts as a change since the preset, which the tests check a
        // program alone does not cause.
        changedSincePreset = true;
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        awaitTurn();
        if (calledInsideHostCall ("endEdit"))
            return kResultFalse;
        record ({ Report::Kind::endEdit, id });
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        awaitTurn();
        if (calledInsideHostCall ("restartComponent"))
            return kResultFalse;
        record ({ Report::Kind::restartComponent, 0, 0, flags });
        // Only kParamValuesChanged makes the host re-read; other flags are recorded and otherwise
        // ignored.
        if ((flags & Vst::kParamValuesChanged) != 0)
            host.rereadControllerValues();
        return kResultOk;
    }

    void record (const Report& report)
    {
        const std::lock_guard<std::mutex> hold (lock);
        reports.push_back (report);
    }

    // A call back while the host is inside a call of its own, where Ardour holds its processing lock and would
    // wait for it for ever: the test fails here, and the call is refused.
    bool calledInsideHostCall (const char* call)
    {
        const auto* inside = hostCall.load();
        if (inside == nullptr)
            return false;
        ADD_FAILURE() << "the plug-in called the host's " << call << " from inside the host's " << inside;
        return true;
    }

    // A call from a thread other than the host's (the plug-in's own message thread) waits for drainMessages.
    void awaitTurn()
    {
        // Calls on the host's own thread pass at once; with the view open the plug-in's messages
        // run there.
        if (std::this_thread::get_id() == hostThread)
            return;
        std::unique_lock<std::mutex> hold (gateLock);
        // Blocks until openGate (true); the destructor opens the gate first so a waiting call can
        // finish.
        gateChanged.wait (hold, [this] { return gateOpen; });
    }

    void openGate (bool open)
    {
        {
            const std::lock_guard<std::mutex> hold (gateLock);
            gateOpen = open;
        }
        gateChanged.notify_all();
    }

    RawHost& host;
    mutable std::mutex lock;
    std::vector<Report> reports;
    std::map<Vst::ParamID, float> copies;  // the host's own copy of each value (Ardour keeps floats)
    std::set<Vst::ParamID> toController;   // copies the processor changed, for the controller at the next read
    bool changedSincePreset = false;
    std::atomic<const char*> hostCall { nullptr };  // the host's own call in progress, if any (see HostCall)

private:
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool gateOpen;
    const std::thread::id hostThread;
};

// The host inside a call of its own to the plug-in, for as long as this lives; an outer call stays the one named.
class RawHost::HostCall
{
public:
    // Only the outermost HostCall sets the name, so setComponentState inside loadUserPreset still
    // reports the user-preset call.
    HostCall (Handler& handlerToMark, const char* call) : handler (handlerToMark), outer (handler.hostCall.load())
    {
        if (outer == nullptr)
            handler.hostCall = call;
    }

    // Restores the value seen at construction: null once the outermost call ends, the outer name
    // after a nested one.
    ~HostCall() { handler.hostCall = outer; }

    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;

private:
    Handler& handler;
    const char* const outer;
};

// The host's window around the plug-in's view and the host's run loop.
class RawHost::Frame final
{
public:
    // Tears down in the reverse of open: removed only if attached, the frame pointer cleared
    // before the view is released, and the X window destroyed only after the view is gone.
    ~Frame()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view->release();
        }

        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    bool open (Vst::IEditController& controller, juce::String& error)
    {
        // XOpenDisplay (nullptr) uses the DISPLAY environment variable; without a display open
        // fails and the caller can skip.
        if ((display = XOpenDisplay (nullptr)) == nullptr)
        {
            error = "no X display";
            return false;
        }

        // The window is mapped and synced before the view attaches, so it exists on the server
        // when the plug-in embeds into it.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1280, 820, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        view = controller.createView (Vst::ViewType::kEditor);
        // setFrame must succeed before attached is tried; if either fails, attached stays false
        // and the destructor only clears the frame and releases the view.
        attached = view != nullptr && view->setFrame (&plugFrame) == kResultOk
                   && view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultOk;
        if (! attached)
        {
            error = "the plug-in's view did not attach";
            return false;
        }

        return true;
    }

    // Runs what the plug-in registered with the host's run loop; with the view open this is where
    // its messages run.
    void runPending() { loop.runPending(); }

private:
    HostRunLoop loop;
    HostPlugFrame plugFrame { loop };
    Display* display = nullptr;
    Window window = 0;
    IPlugView* view = nullptr;
    bool attached = false;
};

namespace
{
// On success the returned interface holds a reference the caller must release; a null object or a
// refused iid gives null.
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Component and controller learn of each other (or forget each other) through their connection points.
void connectPoints (FUnknown* component, FUnknown* controller, bool connect)
{
    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (component);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);

    // Both points are needed; with only one, neither side is connected or disconnected.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        if (connect)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        else
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
    }

    // Releases the references queryFrom took, whether or not the pair was connected.
    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();
}

// The created object carries one reference owned by the caller; failure gives null.
FUnknown* createFromFactory (IPluginFactory& factory, const TUID cid, const TUID iid)
{
    void* object = nullptr;
    if (factory.createInstance (cid, iid, &object) != kResultOk)
        return nullptr;
    return static_cast<FUnknown*> (object);
}
}  // namespace

// queued exists before the handler, whose performEdit writes into it; compiledWithThePlugin
// decides both whether the gate starts closed and whether drainMessages pumps the framework's
// message thread.
RawHost::RawHost (bool compiledWithThePlugin)
    : queued (std::make_unique<Changes>()),
      sharesMessageThread (compiledWithThePlugin)
{
    handler = std::make_unique<Handler> (*this, compiledWithThePlugin);
}

std::unique_ptr<RawHost> RawHost::load (const juce::File& bundle, juce::String& error)
{
    // A loaded module: the gate stays open, and drainMessages runs only a view's run loop.
    std::unique_ptr<RawHost> host (new RawHost (false));
    const auto module = host::moduleFileOf (bundle);
    // RTLD_LOCAL keeps the module's symbols out of the global namespace, so later libraries do not
    // bind to them; RTLD_NOW resolves every symbol before dlopen returns.
    host->library = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    const auto entry =
        host->library != nullptr ? reinterpret_cast<Entry> (dlsym (host->library, "ModuleEntry")) : nullptr;
    const auto getFactory =
        host->library != nullptr ? reinterpret_cast<GetFactory> (dlsym (host->library, "GetPluginFactory")) : nullptr;

    // ModuleEntry must return true before the factory is used; entered records it so ModuleExit is
    // called only then. On failure host is destroyed here, which closes the library.
    if (entry == nullptr || getFactory == nullptr || ! (host->entered = entry (host->library)))
    {
        error = "no VST3 module in " + bundle.getFullPathName();
        return nullptr;
    }

    return create (std::move (host), getFactory(), error);
}

std::unique_ptr<RawHost> RawHost::inProcess (IPluginFactory* (*getFactory)(), juce::String& error)
{
    // A plug-in linked into the test: true closes the gate, so callbacks from the framework's
    // message thread wait for drainMessages.
    return create (std::unique_ptr<RawHost> (new RawHost (true)), getFactory(), error);
}

std::unique_ptr<RawHost> RawHost::create (std::unique_ptr<RawHost> host, IPluginFactory* factory, juce::String& error)
{
    if (factory == nullptr)
    {
        error = "no plug-in factory";
        return nullptr;
    }

    // Takes the first class whose category is the audio effect class; the loop ends once a
    // component has been created.
    for (int32 i = 0; i < factory->countClasses() && host->component == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            host->component =
                static_cast<Vst::IComponent*> (createFromFactory (*factory, info.cid, Vst::IComponent::iid));

            // As a preset file holds it: the id's 16 bytes in order, in upper-case hexadecimal.
            char digits[3] {};
            // Each byte becomes two digits copied into classId; snprintf's terminator lands only
            // in digits, never in classId.
            for (size_t b = 0; b < 16; ++b)
            {
                std::snprintf (digits, sizeof (digits), "%02X", static_cast<unsigned char> (info.cid[b]));
                std::memcpy (host->classId + 2 * b, digits, 2);
            }
        }
    }

    TUID controllerId {};
    // initialize (nullptr) passes no host context; the controller is found from the class id the
    // component names, not by a second category search.
    if (host->component == nullptr || host->component->initialize (nullptr) != kResultOk
        || host->component->getControllerClassId (controllerId) != kResultOk)
    {
        error = "the bundle gives no component";
        // The factory is released on both paths below, once no more instances are needed from it.
        factory->release();
        return nullptr;
    }

    host->controller =
        static_cast<Vst::IEditController*> (createFromFactory (*factory, controllerId, Vst::IEditController::iid));
    factory->release();

    // From here on a failure returns null with component and controller set, so the destructor
    // terminates and releases them.
    if (host->controller == nullptr || host->controller->initialize (nullptr) != kResultOk)
    {
        error = "the bundle gives no controller";
        return nullptr;
    }

    // Connected directly, component and controller first learn of each other, then the controller the component's
    // state, as a host does once it has both.
    connectPoints (host->component, host->controller, true);

    host->controller->setComponentHandler (host->handler.get());
    host->setControllerState (host->getState());

    host->processor = queryFrom<Vst::IAudioProcessor> (host->component);
    if (host->processor == nullptr)
    {
        error = "the component is no audio processor";
        return nullptr;
    }

    // The setup every test relies on: stereo in and out on one bus each, 32-bit realtime
    // processing at 256 samples and 48 kHz.
    Vst::SpeakerArrangement stereo[] = { Vst::SpeakerArr::kStereo };
    host->processor->setBusArrangements (stereo, 1, stereo, 1);
    host->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    host->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
    host->processor->setupProcessing (setup);
    host->setActive (true);

    // programCount is the program-change parameter's step count plus one: 40 steps give 41
    // programs, and loadPreset divides by programCount - 1.
    for (int32 i = 0; i < host->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (host->controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            host->programCount = info.stepCount + 1;
    }

    // The host's copy starts from what the controller reports once it knows the component's state.
    for (auto id : host->parameterIds())
        host->handler->copies[id] = static_cast<float> (host->controller->getParamNormalized (id));

    return host;
}

RawHost::~RawHost()
{
    handler->openGate (true);  // the plug-in's message thread may wait in a call, and the teardown needs it
    // The view goes before the processor and controller it belongs to.
    frame.reset();

    if (processor != nullptr)
    {
        setActive (false);
        processor->release();
    }

    // Disconnected before either side terminates.
    connectPoints (component, controller, false);

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }

    // ModuleExit only after a successful ModuleEntry, and before dlclose unmaps the code.
    if (entered)
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();

    if (library != nullptr)
        dlclose (library);
}

// Compares each parameter's UTF-16 title with title and returns the first match; an unknown title
// gives kNoParamId.
RawHost::ParamID RawHost::idOf (const juce::String& title) const
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        if (juce::String (
                juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))
            == title)
            return info.id;
    }

    return Vst::kNoParamId;
}

RawHost::ParamID RawHost::programParameter() const
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.id;
    }

    return Vst::kNoParamId;
}

void RawHost::loadPreset (int index)
{
    // Maps a program index to its normalized value: with 41 programs, index 37 gives 37 / 40 =
    // 0.925; this needs at least two programs.
    const auto value = static_cast<double> (index) / static_cast<double> (programCount - 1);
    {
        // The program goes both into the next block's queue and straight to the controller; the
        // HostCall makes any callback during setParamNormalized a test failure.
        const HostCall locked (*handler, "load_preset of a program, holding its processing lock");
        {
            const std::lock_guard<std::mutex> hold (handler->lock);
            queued->add (programParameter(), value);
        }
        controller->setParamNormalized (programParameter(), value);
    }
    // Cleared after the call, so the program becomes the base; any later edit or differing re-read
    // sets the flag again.
    const std::lock_guard<std::mutex> hold (handler->lock);
    handler->changedSincePreset = false;
}

// Only the controller is told: nothing is queued for the processor, and changedSincePreset is left
// as it is.
void RawHost::setProgramOnController (int index)
{
    const HostCall call (*handler, "setParamNormalized of the program-change parameter");
    controller->setParamNormalized (programParameter(),
                                    static_cast<double> (index) / static_cast<double> (programCount - 1));
}

RawHost::State RawHost::saveUserPreset()
{
    const auto chunk = getState();
    // The class id in hex digits goes into the preset header beside the component's current state.
    return host::presetWithComponentChunk (classId, chunk.data(), chunk.size());
}

bool RawHost::loadUserPreset (const State& preset)
{
    // Only a chunk lying wholly inside the preset is used; otherwise nothing is applied and false
    // is returned.
    const auto range = host::findComponentChunk (preset.data(), preset.size());
    if (! range)
        return false;

    const auto chunkStart = preset.begin() + static_cast<std::ptrdiff_t> (range->offset);
    const State chunk (chunkStart, chunkStart + static_cast<std::ptrdiff_t> (range->size));
    {
        const HostCall locked (*handler, "load_preset of a user preset, holding its processing lock");
        // Component first, then the controller from the same chunk, then a re-read of the host's
        // copies; a controller that refuses the chunk skips the re-read, but the preset still
        // counts as loaded.
        if (! setComponentState (chunk))
            return false;
        if (setControllerState (chunk))
            rereadControllerValues();
    }
    // The re-read above sets the flag for each value that differed; clearing it afterwards makes
    // the user preset the new base.
    const std::lock_guard<std::mutex> hold (handler->lock);
    handler->changedSincePreset = false;
    return true;
}

void RawHost::setActive (bool on)
{
    // Calling it twice with the same value does nothing; processing starts only after activation
    // and stops before deactivation.
    if (on == active)
        return;

    if (on)
    {
        component->setActive (true);
        processor->setProcessing (true);
    }
    else
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    active = on;
}

void RawHost::setParameter (ParamID id, double normalised) { takeValue (id, normalised, true); }

void RawHost::restoreParameter (ParamID id, double normalised) { takeValue (id, normalised, false); }

// A host-side value: queued for the processor, copied, and marked for the controller at the next
// readValues; only setParameter counts as the user's change, while restoreParameter leaves the
// flag as it was.
void RawHost::takeValue (ParamID id, double normalised, bool userChange)
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    queued->add (id, normalised);
    handler->copies[id] = static_cast<float> (normalised);
    handler->toController.insert (id);
    handler->changedSincePreset = handler->changedSincePreset || userChange;
}

void RawHost::rereadControllerValues()
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    // Each value that differs from the controller's is queued for the processor, taken into the
    // copy and counted as a change since the preset; after a re-read with nothing changed, nothing
    // is queued.
    for (auto& [id, copy] : handler->copies)
    {
        const auto value = controller->getParamNormalized (id);
        if (copy != value)
        {
            queued->add (id, value);
            copy = static_cast<float> (value);
            handler->changedSincePreset = true;
        }
    }
}

void RawHost::readValues()
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    // Hands the controller every value the host set or took from the processor's output since the
    // last read, then forgets them.
    for (auto id : handler->toController)
        controller->setParamNormalized (id, handler->copies[id]);
    handler->toController.clear();
}

double RawHost::copiedValue (ParamID id) const
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    const auto found = handler->copies.find (id);
    // -1.0 marks an id the host holds no copy of, a value no normalized parameter takes.
    return found != handler->copies.end() ? found->second : -1.0;
}

bool RawHost::changedSincePreset() const
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    return handler->changedSincePreset;
}

RawHost::State RawHost::getState()
{
    // A stream with no source bytes; what the component writes collects in written and is
    // returned.
    HostStream out (nullptr, 0);
    component->getState (&out);
    return std::move (out.written);
}

bool RawHost::setComponentState (const State& state)
{
    // Marked, so any callback while the component loads its state fails the test.
    const HostCall call (*handler, "IComponent::setState");
    HostStream in (state.data(), state.size());
    return component->setState (&in) == kResultOk;
}

bool RawHost::setControllerState (const State& state)
{
    const HostCall call (*handler, "IEditController::setComponentState");
    HostStream in (state.data(), state.size());
    return controller->setComponentState (&in) == kResultOk;
}

bool RawHost::setArrangements (Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
{
    // Bus arrangements may change only while inactive, so the host deactivates around the call and
    // then restores the earlier state; only kResultTrue counts as accepted.
    const auto wasActive = active;
    setActive (false);
    const auto accepted = processor->setBusArrangements (&input, 1, &output, 1) == kResultTrue;
    setActive (wasActive);
    return accepted;
}

void RawHost::processBlock()
{
    constexpr int samples = 256;
    // A constant 0.25 / -0.25 stereo block; the same buffers serve as input and output, so the
    // plug-in processes in place.
    std::vector<float> left (samples, 0.25f), right (samples, -0.25f);
    float* channels[] = { left.data(), right.data() };
    processBlock (channels, 2, channels, 2, samples);
}

void RawHost::processBlock (float** inputs, int inputChannels, float** outputs, int outputChannels, int samples)
{
    // An inactive host processes nothing, and queued changes stay for the next active block.
    if (! active)
        return;

    Vst::AudioBusBuffers input {}, output {};
    input.numChannels = inputChannels;
    output.numChannels = outputChannels;
    input.channelBuffers32 = inputs;
    output.channelBuffers32 = outputs;

    Changes in, out;
    {
        const std::lock_guard<std::mutex> hold (handler->lock);
        // The queued changes are swapped out under the lock, so edits made during process, from
        // any thread, go to the next block.
        std::swap (in.queues, queued->queues);
    }

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = samples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &in;
    // out collects what the processor reports of its own parameters during this block.
    data.outputParameterChanges = &out;
    processor->process (data);

    // The processor's own changes are the plug-in's values: the host takes them into its copy, not as changes of
    // its own, and hands them to the controller when it next reads them.
    for (auto& queue : out.queues)
    {
        // Only each queue's last point is taken, the value at the end of the block.
        if (queue->points.empty())
            continue;
        const auto value = queue->points.back().second;
        // Recorded as an output change, which HostAppliedChangesTest accepts, not as an edit.
        handler->record ({ Report::Kind::outputChange, queue->id, value });
        const std::lock_guard<std::mutex> hold (handler->lock);
        const auto copy = handler->copies.find (queue->id);
        // Ids without a copy, such as the program-change parameter that parameterIds leaves out of
        // the first copies, are not taken; an equal value is not marked for the controller.
        if (copy != handler->copies.end() && copy->second != value)
        {
            copy->second = static_cast<float> (value);
            handler->toController.insert (queue->id);
        }
    }
}

// What the controller reports now, not the host's copy (see copiedValue).
double RawHost::hostValue (ParamID id) const { return controller->getParamNormalized (id); }

std::vector<RawHost::ParamID> RawHost::parameterIds() const
{
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
            ids.push_back (info.id);
    }
    return ids;
}

std::vector<RawHost::Report> RawHost::reports() const
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    // Returns a copy, so the caller can go through it while the plug-in records more.
    return handler->reports;
}

void RawHost::clearReports()
{
    const std::lock_guard<std::mutex> hold (handler->lock);
    handler->reports.clear();
}

bool RawHost::openView (juce::String& error)
{
    // Replaces any earlier frame, whose destructor closes its view; on failure the new frame
    // stays, and its destructor releases what was created.
    frame = std::make_unique<Frame>();
    return frame->open (*controller, error);
}

void RawHost::drainMessages()
{
    // With a view open, its run loop is the message pump, and nothing else is run.
    if (frame != nullptr)
    {
        frame->runPending();
        return;
    }

    // Without a view, messages are pumped here only for a plug-in created through inProcess.
    if (! sharesMessageThread)
        return;

    // The framework's message thread runs its messages in order: once one posted now has run, so has everything
    // the plug-in had pending, and each call it made to the host has been let through.
    handler->openGate (true);
    auto ran = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([ran] { ran->signal(); });
    // Waits ten seconds at most; the gate is closed again either way, and a debug build asserts if
    // the posted message did not run.
    const auto drained = ran->wait (10000);
    handler->openGate (false);
    jassert (drained);
    juce::ignoreUnused (drained);
}

}  // namespace zarnak::test
