#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zarnak::test
{

// The built bundle driven through the raw VST3 interfaces the way a DAW that is not built on the framework drives
// it (Ardour's order): its own component handler, the edits it is told of queued for the processor's next block,
// the processor's output parameter changes handed to the controller, program changes through the controller's
// program-change parameter, states through IComponent::setState and IEditController::setComponentState. Until the
// host opens the plug-in's view, the plug-in's framework runs its messages on a thread of its own.
class RawHost
{
public:
    using ParamID = Steinberg::Vst::ParamID;
    using State = std::vector<std::uint8_t>;

    // What the plug-in told the host: the controller's edits and restarts, and the processor's output changes.
    struct Report
    {
        enum class Kind
        {
            beginEdit,
            performEdit,
            endEdit,
            restartComponent,
            outputChange
        };

        Kind kind;
        ParamID id = 0;
        double value = 0;
        Steinberg::int32 flags = 0;
    };

    // Null with a reason when the bundle does not load or does not give a component and a controller.
    static std::unique_ptr<RawHost> load (const juce::File& bundle, juce::String& error);

    // The plug-in compiled into this executable, reached through its factory as a host reaches a bundle's.
    static std::unique_ptr<RawHost> inProcess (Steinberg::IPluginFactory* (*getFactory)(), juce::String& error);
    ~RawHost();

    RawHost (const RawHost&) = delete;
    RawHost& operator= (const RawHost&) = delete;

    ParamID idOf (const juce::String& title) const;  // the host-side id of the parameter with that title
    ParamID programParameter() const;                // the controller's program-change parameter

    // As the host's own controls: the controller first, then queued for the processor's next block.
    void selectProgram (int index);
    void setParameter (ParamID id, double normalised);

    State getState();
    bool setComponentState (const State& state);  // IComponent::setState

    // IEditController::setComponentState; no result, as the SDK's base class answers kNotImplemented after it.
    void setControllerState (const State& state);

    // One stereo block of 256 samples carrying the queued parameter changes.
    void processBlock();

    double hostValue (ParamID id) const;  // what the controller tells the host

    std::vector<Report> reports() const;
    void clearReports();

    // Waits (boundedly, running the host's loop while a view is open) for the plug-in to restart the component
    // with these flags; true once it has.
    bool waitForRestart (Steinberg::int32 flags, int milliseconds);

    // Opens the plug-in's view in an X window of the host's own, with the host's run loop, as Ardour embeds it:
    // from then on the plug-in's framework runs its messages on this thread. False with a reason without a display.
    bool openView (juce::String& error);
    void runLoop (int milliseconds);  // the plug-in's file descriptors and timers, for a while

    class Handler;
    class Changes;
    class Frame;

private:
    RawHost();
    static std::unique_ptr<RawHost> create (std::unique_ptr<RawHost> host, Steinberg::IPluginFactory* factory,
                                            juce::String& error);

    void* library = nullptr;
    bool entered = false;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::unique_ptr<Handler> handler;
    std::unique_ptr<Changes> queued;
    std::unique_ptr<Frame> frame;
    int programCount = 0;
};

}  // namespace zarnak::test
