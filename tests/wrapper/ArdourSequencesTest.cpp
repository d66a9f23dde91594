// Ardour's sequences around a program or a preset of the plug-in, replayed step by step through the raw VST3
// interfaces (libs/ardour/vst3_plugin.cc: VST3Plugin::set_state, VST3PI::load_state, VST3Plugin::load_preset,
// VST3PI::set_parameter), with the plug-in's pending messages run, and a block processed, at every point between
// the steps. The plug-in is
// compiled into the test, so that the host can run the framework's own message thread to a chosen point: that is
// where a call the plug-in makes back to the host from there lands, as it may at any moment in Ardour.
#include "RawHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using zarnak::test::RawHost;

constexpr int tightDrums = 37;  // the host preset the user's session started from
constexpr int quaker = 38;

std::unique_ptr<RawHost> loadRaw (bool withView)
{
    juce::String error;
    auto host = RawHost::inProcess (GetPluginFactory, error);
    EXPECT_NE (host, nullptr) << error;
    if (host != nullptr && withView && ! host->openView (error))
        return nullptr;
    return host;
}

// What a host ends with: the component's state, what the controller reports and the host's own copy.
struct Outcome
{
    RawHost::State state;
    std::vector<double> controller, copied;

    explicit Outcome (RawHost& host) : state (host.getState())
    {
        for (auto id : host.parameterIds())
        {
            controller.push_back (host.hostValue (id));
            copied.push_back (host.copiedValue (id));
        }
    }
};

void expectSame (const Outcome& outcome, const Outcome& expected)
{
    EXPECT_TRUE (outcome.state == expected.state);
    EXPECT_EQ (outcome.controller, expected.controller);
    EXPECT_EQ (outcome.copied, expected.copied);
}

// Lets whatever is still pending happen, as a host runs on: messages, blocks, the host reading its values.
void settle (RawHost& host)
{
    host.drainMessages();
    host.processBlock();
    host.drainMessages();
    host.readValues();
    host.processBlock();
}

using Steps = std::vector<std::function<void (RawHost&)>>;

// Runs the steps on a fresh instance (set up first, where given) for every pair of points: the plug-in's pending messages run before step
// `drainAt` and a block processed before step `blockAt` (the step count for after the last). Then it lets the rest
// happen and checks the outcome.
void atEveryPoint (bool withView, const Steps& steps, const std::function<void (RawHost&)>& check,
                   const std::function<void (RawHost&)>& setUp = {})
{
    for (size_t drainAt = 0; drainAt <= steps.size(); ++drainAt)
    {
        for (size_t blockAt = 0; blockAt <= steps.size(); ++blockAt)
        {
            SCOPED_TRACE (testing::Message()
                          << "messages run before step " << drainAt << ", a block before step " << blockAt);
            auto host = loadRaw (withView);
            if (host == nullptr)
                GTEST_SKIP() << "no X display for the plug-in's view";
            if (setUp)
                setUp (*host);

            for (size_t point = 0; point <= steps.size(); ++point)
            {
                if (point == drainAt)
                    host->drainMessages();
                if (point == blockAt)
                    host->processBlock();
                if (point < steps.size())
                    steps[point](*host);
            }

            settle (*host);
            check (*host);
        }
    }
}

// The user's session in Ardour: the "Tight Drums" preset, then two changes in Ardour's controls, saved.
struct Session
{
    RawHost::State chunk;
    std::vector<std::pair<RawHost::ParamID, double>> ports;  // Ardour's saved copy of each value
};

Session savedSession()
{
    auto host = loadRaw (false);
    host->loadPreset (tightDrums);
    settle (*host);
    host->setParameter (host->idOf ("Distortion curve"), 0.75);
    host->setParameter (host->idOf ("Band 1 drive"), 0.6875);
    settle (*host);

    Session session { host->getState(), {} };
    for (auto id : host->parameterIds())
        session.ports.emplace_back (id, host->copiedValue (id));
    return session;
}

// The session's state loaded into an instance as Ardour loads a state (load_state), and whatever is pending let
// happen.
void restore (RawHost& host, const Session& session)
{
    host.setComponentState (session.chunk);
    host.setControllerState (session.chunk);
    host.rereadControllerValues();
    settle (host);
}

// Reopening the session (Ardour's set_state): the remembered program set on the controller alone, the saved values
// queued, then the state loaded: component, controller, and the host re-reading the controller. Whatever the
// plug-in does meanwhile, the session comes back as saved.
void reloadsAsSaved (bool withView)
{
    const auto session = savedSession();
    auto fresh = loadRaw (false);
    restore (*fresh, session);
    const Outcome saved (*fresh);
    ASSERT_EQ (saved.copied[2], 0.75);    // "Distortion curve"
    ASSERT_EQ (saved.copied[4], 0.6875);  // "Band 1 drive"

    const Steps steps = {
        [] (RawHost& host) { host.setProgramOnController (tightDrums); },
        [&] (RawHost& host)
        {
            for (const auto& [id, value] : session.ports)
                host.restoreParameter (id, value);
        },
        [&] (RawHost& host) { ASSERT_TRUE (host.setComponentState (session.chunk)); },
        [&] (RawHost& host) { host.setControllerState (session.chunk); },
        [] (RawHost& host) { host.rereadControllerValues(); },
    };

    atEveryPoint (withView, steps, [&] (RawHost& host) { expectSame (Outcome (host), saved); });
}

// A preset chosen from Ardour's list (load_preset: the program queued for the processor and set on the
// controller, then the preset marked unchanged) and left alone: the host ends with the program's values and does
// not show the preset as changed.
void aPresetLeftAloneStaysUnchanged (bool withView)
{
    auto reference = loadRaw (false);
    reference->loadPreset (tightDrums);
    settle (*reference);
    const Outcome preset (*reference);
    ASSERT_FALSE (reference->changedSincePreset());

    const Steps steps = { [] (RawHost& host) { host.loadPreset (tightDrums); } };

    atEveryPoint (withView, steps,
                  [&] (RawHost& host)
                  {
                      expectSame (Outcome (host), preset);
                      EXPECT_FALSE (host.changedSincePreset());
                  });
}

// The user's edits right after a host preset (Ardour's set_parameter, from its controls, a script or a control
// surface), before the next block: they stand over the preset, whether the processor runs across the steps or is
// switched off until after them. Ardour then shows the preset as changed.
void editsAfterAPresetStand (bool withView, bool inactive)
{
    const auto edit = [] (RawHost& host)
    {
        host.setParameter (host.idOf ("Distortion curve"), 0.75);
        host.setParameter (host.idOf ("Global Wet / Dry"), 0.8);
    };

    auto reference = loadRaw (false);
    reference->loadPreset (quaker);
    settle (*reference);
    edit (*reference);
    settle (*reference);
    const Outcome edited (*reference);
    ASSERT_EQ (edited.copied[2], 0.75);   // "Distortion curve"
    ASSERT_EQ (edited.copied[17], 0.8f);  // "Global Wet / Dry"

    Steps steps = { [] (RawHost& host) { host.loadPreset (quaker); },
                    [] (RawHost& host) { host.setParameter (host.idOf ("Distortion curve"), 0.75); },
                    [] (RawHost& host) { host.setParameter (host.idOf ("Global Wet / Dry"), 0.8); } };
    if (inactive)
    {
        steps.insert (steps.begin(), [] (RawHost& host) { host.setActive (false); });
        steps.push_back ([] (RawHost& host) { host.setActive (true); });
    }

    atEveryPoint (withView, steps,
                  [&] (RawHost& host)
                  {
                      expectSame (Outcome (host), edited);
                      EXPECT_TRUE (host.changedSincePreset());
                  });
}

// The user's own preset (Ardour's "Add" in its preset box, then choosing it from the list): saved from the user's
// settings, another program chosen, then the preset loaded back under Ardour's processing lock. It comes back as
// saved and unchanged.
void aUserPresetComesBackAsSaved (bool withView)
{
    const auto session = savedSession();
    auto reference = loadRaw (false);
    restore (*reference, session);
    const Outcome saved (*reference);

    auto preset = std::make_shared<RawHost::State>();
    const Steps steps = {
        [preset] (RawHost& host) { *preset = host.saveUserPreset(); },
        [] (RawHost& host) { host.loadPreset (quaker); },
        [preset] (RawHost& host) { ASSERT_TRUE (host.loadUserPreset (*preset)); },
    };

    atEveryPoint (
        withView, steps,
        [&] (RawHost& host)
        {
            expectSame (Outcome (host), saved);
            EXPECT_FALSE (host.changedSincePreset());
        },
        [&] (RawHost& host) { restore (host, session); });
}

// Before a host opens the plug-in's view, the framework runs the plug-in's messages on a thread of its own.
TEST (ArdourSequencesTest, AReopenedSessionComesBackAsSavedWithoutAView) { reloadsAsSaved (false); }
TEST (ArdourSequencesTest, AHostPresetLeftAloneStaysUnchangedWithoutAView) { aPresetLeftAloneStaysUnchanged (false); }

// With the view open, on the host's thread when it runs its loop. Needs an X display (scripts/test provides one).
TEST (ArdourSequencesTest, AReopenedSessionComesBackAsSavedWithTheViewOpen) { reloadsAsSaved (true); }
TEST (ArdourSequencesTest, AHostPresetLeftAloneStaysUnchangedWithTheViewOpen) { aPresetLeftAloneStaysUnchanged (true); }

TEST (ArdourSequencesTest, EditsRightAfterAHostPresetStandWithoutAView)
{
    editsAfterAPresetStand (false, false);
    editsAfterAPresetStand (false, true);
}

TEST (ArdourSequencesTest, EditsRightAfterAHostPresetStandWithTheViewOpen)
{
    editsAfterAPresetStand (true, false);
    editsAfterAPresetStand (true, true);
}

TEST (ArdourSequencesTest, AUserPresetComesBackAsSavedWithoutAView) { aUserPresetComesBackAsSaved (false); }
TEST (ArdourSequencesTest, AUserPresetComesBackAsSavedWithTheViewOpen) { aUserPresetComesBackAsSaved (true); }

}  // namespace
