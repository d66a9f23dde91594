// Programs and states that the host itself applies, replayed in orders hosts use, through the built bundle. The
// host must learn the new values as values (the processor's output changes, what the controller reports), never
// as edits: a host queues edits for the processor's next block, which would land them over a state it restored
// after the program. Ardour's own sequences, with the plug-in's messages run at every point between their steps,
// are in tests/wrapper/ArdourSequencesTest.
#include "HostFixture.h"
#include "RawHost.h"

#include <sstream>

namespace
{
using namespace zarnak;
using test::RawHost;

constexpr int tightDrums = 37;  // the program the saved state started from
constexpr int otherProgram = 5;

const char* const ownParameters[] = {
    "Input",         "Output",        "Distortion curve", "Solo band",     "Band 1 drive",  "Band 1 level",
    "Band 2 drive",  "Band 2 level",  "Band 3 drive",     "Band 3 level",  "Band 4 drive",  "Band 4 level",
    "Filter edge 1", "Filter edge 2", "Filter edge 3",    "Filter edge 4", "Filter edge 5", "Global Wet / Dry",
};

std::unique_ptr<RawHost> loadRaw()
{
    juce::String error;
    auto host = RawHost::load (test::builtBundle(), error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

// What a host holds after applying something: the component's state and the values the controller reports.
struct Applied
{
    RawHost::State state;
    std::vector<double> values;
};

std::vector<double> hostValues (const RawHost& host)
{
    std::vector<double> values;
    for (const auto* name : ownParameters)
        values.push_back (host.hostValue (host.idOf (name)));
    return values;
}

// The host's own copy, from which its controls and saved sessions read.
std::vector<double> copiedValues (const RawHost& host)
{
    std::vector<double> values;
    for (const auto* name : ownParameters)
        values.push_back (host.copiedValue (host.idOf (name)));
    return values;
}

// The user's session: "Tight Drums" from the host's preset list, then two changes in the host's controls.
RawHost::State savedSession()
{
    auto host = loadRaw();
    host->loadPreset (tightDrums);
    host->processBlock();  // whatever the plug-in reports of the program has reached it before the user's changes
    host->setParameter (host->idOf ("Distortion curve"), 0.75);
    host->setParameter (host->idOf ("Band 1 drive"), 0.6875);
    host->processBlock();
    return host->getState();
}

// A fresh instance that applied only this, with the controller told the component's state.
Applied reference (const std::function<void (RawHost&)>& apply)
{
    auto host = loadRaw();
    apply (*host);
    const auto state = host->getState();
    host->setControllerState (state);
    return { state, hostValues (*host) };
}

struct Sequence
{
    const char* steps;  // P<n>: program n; S: IComponent::setState; C: setComponentState; B: an audio block
    bool endsWithProgram;
};

const Sequence sequences[] = {
    { "P37 S C B B", false },  // a session reload with a remembered host preset
    { "P37 B S C B B", false },  { "P37 S B C B", false }, { "P5 P37 S C B", false }, { "S C P5 B B", true },
    { "S C B P5 S C B", false }, { "B P5 B B", true },     { "P37 S C P5 B", true },
};

// Replays every sequence on fresh instances, without and with the plug-in's view open. With the view open, the
// plug-in's messages run on the host's thread, where anything it reported of a change would reach the host as an
// edit; without it, on a thread of its own.
void replaySequences (bool withView)
{
    const auto saved = savedSession();
    const auto restored = reference ([&] (RawHost& host) { host.setComponentState (saved); });
    const auto program = reference ([] (RawHost& host) { host.loadPreset (otherProgram); });
    const auto preset = reference ([] (RawHost& host) { host.loadPreset (tightDrums); });
    ASSERT_NE (restored.state, program.state);
    ASSERT_NE (restored.values, preset.values);
    ASSERT_EQ (restored.values[2], 0.75);    // "Distortion curve"
    ASSERT_EQ (restored.values[4], 0.6875);  // "Band 1 drive"

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.steps);
        auto host = loadRaw();
        ASSERT_NE (host, nullptr);
        juce::String error;
        if (withView && ! host->openView (error))
            GTEST_SKIP() << error;
        host->clearReports();

        std::istringstream steps (sequence.steps);
        for (std::string step; steps >> step;)
        {
            switch (step[0])
            {
                case 'P': host->loadPreset (std::stoi (step.substr (1))); break;
                case 'S': ASSERT_TRUE (host->setComponentState (saved)); break;
                case 'C':  // as Ardour's load_state: the controller, then the host re-reads it
                    host->setControllerState (saved);
                    host->rereadControllerValues();
                    break;
                default: host->processBlock(); break;
            }

            host->drainMessages();
        }

        host->readValues();
        const auto& expected = sequence.endsWithProgram ? program : restored;
        EXPECT_EQ (host->getState(), expected.state);
        EXPECT_EQ (hostValues (*host), expected.values);
        EXPECT_EQ (copiedValues (*host), expected.values);
        if (sequence.endsWithProgram)
        {
            EXPECT_FALSE (host->changedSincePreset());
        }

        for (const auto& report : host->reports())
        {
            if (report.kind != RawHost::Report::Kind::restartComponent
                && report.kind != RawHost::Report::Kind::outputChange)
                ADD_FAILURE() << "parameter " << report.id << " reported to the host as an edit: " << report.value;
        }
    }
}

TEST (HostAppliedChangesTest, WithoutAViewTheLastThingAppliedHoldsAndNoEditComesBack) { replaySequences (false); }

// Needs an X display (scripts/test provides one).
TEST (HostAppliedChangesTest, WithTheViewOpenTheLastThingAppliedHoldsAndNoEditComesBack) { replaySequences (true); }

}  // namespace
