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
// it, Ardour's (libs/ardour/vst3_plugin.cc): its own component handler; its own copy of every value (Ardour's
// "shadow" values), from which its controls and saved sessions read; the edits it is told of queued for the
// processor's next block; the processor's output parameter changes taken into its copy and handed to the
// controller when the host next reads the values; a restart with kParamValuesChanged answered by re-reading the
// controller and queueing what differs for the processor; programs through the controller's program-change
// parameter; states through IComponent::setState and IEditController::setComponentState. Like Ardour it counts
// every value change that does not come from itself or the processor as a change since its last preset.
//
// Ardour holds its processing lock across loading a preset, and its restartComponent takes the same lock; any host
// may hold locks of its own across a restore or a program change. A call from the plug-in to the host from inside
// one of those calls (the program-change parameter's setParamNormalized, either side's state, a preset loaded)
// fails the test where it happens, instead of hanging it as it hangs Ardour.
//
// Until the host opens the plug-in's view, the plug-in's framework runs its messages on a thread of its own, and
// what it calls the host back for from there lands at any moment. The host compiled with the plug-in (inProcess)
// holds each such call until drainMessages, which then runs all the plug-in's pending messages: the test chooses
// the moment. With the view open the plug-in's messages run on the host's thread, in drainMessages too.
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

    // One of the host's presets that is a program of the plug-in (Ardour's load_preset): queued for the
    // processor's next block and set on the controller; the preset then counts as unchanged.
    void loadPreset (int index);

    // The program only set on the controller, as Ardour does first when it restores a session (set_state).
    void setProgramOnController (int index);

    // The user's own preset as Ardour saves it: a .vstpreset file holding the component's state.
    State saveUserPreset();

    // One of the user's presets (Ardour's load_preset of a saved file): under the host's processing lock, the
    // component's state, the controller's, and the host re-reading the controller if the controller answered that
    // it took the state; the preset then counts as unchanged. False when the file holds no component state.
    bool loadUserPreset (const State& preset);

    // The processor switched off (Ardour's "Deactivate") or on again: no block runs while it is off.
    void setActive (bool active);

    // As the host's own controls (Ardour's set_parameter): the host's copy, queued for the processor's next
    // block, and the controller at the host's next read. A change since the preset.
    void setParameter (ParamID id, double normalised);

    // A value saved in the host's session, restored as Ardour does before it loads the plug-in's state: as
    // setParameter, but not a change of the user's.
    void restoreParameter (ParamID id, double normalised);

    // The host re-reads every value from the controller and queues those that differ from its copy for the
    // processor (Ardour's update_shadow_data, after a state it loads or a restart with kParamValuesChanged).
    void rereadControllerValues();

    // The host reads its values (Ardour's get_parameter): those the processor changed reach the controller now.
    void readValues();

    double copiedValue (ParamID id) const;  // the host's own copy of a value
    bool changedSincePreset() const;        // whether the host shows its last preset as changed

    State getState();
    bool setComponentState (const State& state);  // IComponent::setState

    // IEditController::setComponentState; true when the controller answers that it took the state (kResultOk),
    // on which Ardour re-reads the values.
    bool setControllerState (const State& state);

    // The arrangements a host sets on the main buses once it knows the track's channels (Ardour's enable_io), with
    // the processor off around them. False when the plug-in refuses them.
    bool setArrangements (Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement output);

    // One stereo block of 256 samples carrying the queued parameter changes; none while the processor is off.
    void processBlock();

    // The same with the host's own channel lists on the main buses, passed as they are (counts and null pointers
    // included). The host itself allocates nothing here unless the processor reports output changes.
    void processBlock (float** inputs, int inputChannels, float** outputs, int outputChannels, int samples);

    double hostValue (ParamID id) const;        // what the controller tells the host
    std::vector<ParamID> parameterIds() const;  // every parameter the host shows (not the program change)

    std::vector<Report> reports() const;
    void clearReports();

    // Runs all the plug-in's pending messages now, and the calls to the host they make (see above). Without a
    // view only a host compiled with the plug-in can do that: the bundle's host lets those calls through as they
    // come.
    void drainMessages();

    // Opens the plug-in's view in an X window of the host's own, with the host's run loop, as Ardour embeds it:
    // from then on the plug-in's framework runs its messages on this thread. False with a reason without a display.
    bool openView (juce::String& error);

    // The plug-in's controller, for a host that opens views of its own.
    Steinberg::Vst::IEditController& editController() const { return *controller; }

    class Handler;
    class Changes;
    class Frame;
    class HostCall;

private:
    explicit RawHost (bool compiledWithThePlugin);
    void takeValue (ParamID id, double normalised, bool userChange);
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
    char classId[32] {};  // the component's class id as a preset file writes it
    bool active = false;
    bool sharesMessageThread = false;  // compiled with the plug-in: the framework's message thread is its own
};

}  // namespace zarnak::test
