/*
 * Tests the set of eighteen parameters against the state store they publish into, through the
 * ParametersTest fixture. The fixture's state(), stored(), publications() and listenToAll()
 * helpers read back the latest state, one stored value by id, the number of publications so far
 * and the host notifications. The tests cover registration order and exact float ranges, and
 * lookup by identifier. They also cover snapshots into Settings and apply() with its clamping,
 * program rule and gesture notifications. The last group covers editor edits of the five filter
 * edges, which keep half an octave from their neighbours and stay under the sample-rate cap.
 */
#include "ParameterFixture.h"
#include "ParameterStateStoreTestAccess.h"

#include "AllocationCounter.h"

#include <cmath>
#include <limits>

namespace brackwen
{
namespace
{
using zarnak::test::ParameterEvents;
using zarnak::test::ParametersTest;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Expected attributes of one parameter; the rows are in registration order and compared field by
// field, and choices marks the two parameters that have five named choices.
struct Row
{
    const char* id;
    const char* name;
    double start, end, interval, skew, defaultValue;  // the exact values of the floats
    const char* label;
    bool choices;
};

// Every bound, skew and default as the exact value its float must have.
const Row table[] = {
    { "input", "Input", -20.000003814697265625, 20.000003814697265625, 0, 1, 0, "dB", false },
    { "output", "Output", -20.000003814697265625, 20.000003814697265625, 0, 1, 0, "dB", false },
    { "shape", "Distortion curve", 0, 4, 1, 1, 0, "", true },
    { "solo", "Solo band", 0, 4, 1, 1, 0, "", true },
    { "pre0", "Band 1 drive", -24, 24, 0, 1, 0, "dB", false },
    { "post0", "Band 1 level", -12.00000286102294921875, 12.00000286102294921875, 0, 1, 0, "dB", false },
    { "pre1", "Band 2 drive", -24, 24, 0, 1, 0, "dB", false },
    { "post1", "Band 2 level", -12.00000286102294921875, 12.00000286102294921875, 0, 1, 0, "dB", false },
    { "pre2", "Band 3 drive", -24, 24, 0, 1, 0, "dB", false },
    { "post2", "Band 3 level", -12.00000286102294921875, 12.00000286102294921875, 0, 1, 0, "dB", false },
    { "pre3", "Band 4 drive", -24, 24, 0, 1, 0, "dB", false },
    { "post3", "Band 4 level", -12.00000286102294921875, 12.00000286102294921875, 0, 1, 0, "dB", false },
    { "edge0", "Filter edge 1", 24.9999904632568359375, 22050.009765625, 0, 0.20242519676685333251953125, 25, "Hz",
      false },
    { "edge1", "Filter edge 2", 24.9999904632568359375, 22050.009765625, 0, 0.20242519676685333251953125,
      136.24078369140625, "Hz", false },
    { "edge2", "Filter edge 3", 24.9999904632568359375, 22050.009765625, 0, 0.20242519676685333251953125,
      742.4620361328125, "Hz", false },
    { "edge3", "Filter edge 4", 24.9999904632568359375, 22050.009765625, 0, 0.20242519676685333251953125, 4046.14453125,
      "Hz", false },
    { "edge4", "Filter edge 5", 24.9999904632568359375, 22050.009765625, 0, 0.20242519676685333251953125,
      22049.998046875, "Hz", false },
    { "mix", "Global Wet / Dry", 0, 1, 0, 1, 1, "%", false },
};

// Walks table and parameters.params side by side, so the table order must be the registration
// order. Each range field is widened to double and compared exactly, so a float one step off its
// table value fails.
TEST_F (ParametersTest, TheEighteenParametersInOrderWithTheirExactRanges)
{
    const auto& registered = processor.getParameters();
    // The loop below indexes table up to parameterCount, so the registered count, the table and
    // parameterCount must all agree on eighteen.
    ASSERT_EQ (registered.size(), 18);

    // Read once before anything is set, so the values checked below show what construction alone
    // published.
    const auto s = state();
    for (size_t i = 0; i < parameterCount; ++i)
    {
        const auto& row = table[i];
        auto* p = parameters.params[i];
        SCOPED_TRACE (row.id);

        EXPECT_EQ (registered[static_cast<int> (i)], p);
        EXPECT_EQ (p->index, i);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (static_cast<double> (p->range.start), row.start);
        EXPECT_EQ (static_cast<double> (p->range.end), row.end);
        EXPECT_EQ (static_cast<double> (p->range.interval), row.interval);
        EXPECT_EQ (static_cast<double> (p->range.skew), row.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_EQ (static_cast<double> (p->defaultValue), row.defaultValue);
        EXPECT_EQ (static_cast<double> (s.values[i]), row.defaultValue);  // published at construction
        // Choice parameters carry five entries and every other parameter none.
        EXPECT_EQ (p->choices.size(), row.choices ? 5 : 0);
        // All parameters share the set's one store, so each value lives in a single place.
        EXPECT_EQ (p->store, parameters.store);
    }

    EXPECT_EQ (parameters.get ("shape").choices,
               juce::StringArray ({ "Curve 1", "Curve 2", "Curve 3", "Curve 4", "Curve 5" }));
    EXPECT_EQ (parameters.get ("solo").choices,
               juce::StringArray ({ "All bands", "Band 1", "Band 2", "Band 3", "Band 4" }));
    EXPECT_EQ (s.factoryProgram, 0);
    EXPECT_EQ (publications(), 18u);
    EXPECT_EQ (parameters.sampleRate.load(), 44100.0f);
}

// Lookup is exact and case-sensitive. An unknown or empty id returns params[0], the input
// parameter, rather than failing.
TEST_F (ParametersTest, GetMatchesIdentifiersExactlyAndFallsBackToInput)
{
    EXPECT_EQ (&parameters.get ("edge2"), parameters.params[14]);
    EXPECT_EQ (&parameters.get ("mix"), parameters.params[17]);
    EXPECT_EQ (&parameters.get ("EDGE2"), parameters.params[0]);
    EXPECT_EQ (&parameters.get ("nothing"), parameters.params[0]);
    EXPECT_EQ (&parameters.get (""), parameters.params[0]);
}

// Sets physical values through the host path, then checks how trySnapshot maps them. Solo 3
// becomes soloBand 2, one less, and untouched edges come back as their float defaults widened to
// double.
TEST_F (ParametersTest, SnapshotMapsTheStateIntoSettings)
{
    parameters.get ("solo").setPhysicalValueNotifyingHost (3.0f);
    parameters.get ("shape").setPhysicalValueNotifyingHost (4.0f);
    parameters.get ("pre2").setPhysicalValueNotifyingHost (-6.5f);
    parameters.get ("post3").setPhysicalValueNotifyingHost (2.25f);
    parameters.get ("mix").setPhysicalValueNotifyingHost (0.75f);
    parameters.get ("output").setPhysicalValueNotifyingHost (-1.5f);

    Settings settings;
    ASSERT_TRUE (parameters.trySnapshot (settings));
    EXPECT_EQ (settings.soloBand, 2);
    EXPECT_EQ (settings.shape, 4);
    EXPECT_EQ (settings.drive[2], -6.5f);
    EXPECT_EQ (settings.level[3], 2.25f);
    EXPECT_EQ (settings.mix, 0.75f);
    EXPECT_EQ (settings.output, -1.5f);
    EXPECT_EQ (settings.input, 0.0f);
    EXPECT_EQ (settings.edges[0], 25.0);
    EXPECT_EQ (settings.edges[2], 742.4620361328125);  // the float default widened, not the decimal
    EXPECT_EQ (settings.edges[4], 22049.998046875);

    // Solo 0 means all bands and maps to soloBand -1.
    parameters.get ("solo").setPhysicalValueNotifyingHost (0.0f);
    ASSERT_TRUE (parameters.trySnapshot (settings));
    EXPECT_EQ (settings.soloBand, -1);
}

// Forces a failed snapshot by marking the current slot as claimed. It then checks that the output
// is untouched and that restoring the saved count makes snapshots succeed again.
TEST_F (ParametersTest, FailedSnapshotLeavesTheSettingsAsTheyWere)
{
    using Access = ParameterStateStoreTestAccess;
    // The test takes head modulo 64 as the index of the slot being read.
    const auto current = static_cast<size_t> (Access::head (*parameters.store) % 64);
    const auto count = Access::count (*parameters.store, current);
    Access::setCount (*parameters.store, current, ParameterStateStore::claimedCount);

    Settings settings;
    settings.input = 3.0f;
    settings.edges[1] = 1.0;
    settings.soloBand = 2;
    const auto before = settings;
    // A failed snapshot writes no partial values into settings.
    EXPECT_FALSE (parameters.trySnapshot (settings));
    EXPECT_EQ (settings, before);

    Access::setCount (*parameters.store, current, count);
    EXPECT_TRUE (parameters.trySnapshot (settings));
}

// A hundred trySnapshot calls must make no heap allocation; the macro skips the test in builds
// without allocation counting.
TEST_F (ParametersTest, SnapshotAllocatesNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();
    Settings settings;
    zarnak::test::ScopedAllocationCount count;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (parameters.trySnapshot (settings));
    EXPECT_EQ (count.allocations(), 0u);
}

// apply() clamps shape into 0..4 and maps soloBand to solo by adding one and clamping. Shape 7
// gives 4, soloBand 5 gives 4 and soloBand -1 gives 0.
TEST_F (ParametersTest, ApplyClampsChoicesAndMapsSolo)
{
    Settings settings;
    settings.shape = 7;
    settings.soloBand = 5;
    parameters.apply (settings, false, -1);
    EXPECT_EQ (stored ("shape"), 4.0f);
    EXPECT_EQ (stored ("solo"), 4.0f);

    settings.shape = -3;
    settings.soloBand = -1;
    parameters.apply (settings, false, -1);
    EXPECT_EQ (stored ("shape"), 0.0f);
    EXPECT_EQ (stored ("solo"), 0.0f);

    // The largest int32 soloBand still stores 4, not a wrapped negative value.
    settings.soloBand = std::numeric_limits<std::int32_t>::max();
    parameters.apply (settings, false, -1);
    EXPECT_EQ (stored ("solo"), 4.0f);
}

// Each non-finite field keeps the value stored before, and each finite field is clamped into its
// range. So NaN mix keeps 0.5, minus infinity input keeps 0, 1e300 for edge3 keeps its default
// 4046.1445, and drive 30 becomes 24.
TEST_F (ParametersTest, ApplySkipsNonFiniteValuesAndStoresTheRest)
{
    parameters.get ("mix").setPhysicalValueNotifyingHost (0.5f);

    Settings settings;
    settings.mix = nan;
    settings.edges[3] = 1e300;  // beyond the float range
    settings.edges[1] = 200.0;
    settings.drive = { 1.0f, 2.0f, 3.0f, 30.0f };
    settings.level = { -1.0f, -2.0f, -3.0f, -4.0f };
    settings.input = -std::numeric_limits<float>::infinity();
    settings.output = 4.5f;
    // Program 3 is written in the same update as the values.
    parameters.apply (settings, false, 3);

    const auto s = state();
    EXPECT_EQ (s.values[17], 0.5f);
    EXPECT_EQ (s.values[15], 4046.1445f);
    EXPECT_EQ (s.values[0], 0.0f);
    EXPECT_EQ (s.values[13], 200.0f);
    EXPECT_EQ (s.values[4], 1.0f);
    EXPECT_EQ (s.values[10], 24.0f);  // clamped
    EXPECT_EQ (s.values[11], -4.0f);
    EXPECT_EQ (s.values[1], 4.5f);
    // Edges 0, 2 and 4 were left at the Settings defaults and store the parameter defaults.
    EXPECT_EQ (s.values[12], 25.0f);
    EXPECT_EQ (s.values[14], 742.46204f);  // 742.462036 as a double, back to the nearest float
    EXPECT_EQ (s.values[16], 22049.998f);
    EXPECT_EQ (s.factoryProgram, 3);
}

// A negative program leaves factoryProgram as it was, while zero is a real program and is stored.
TEST_F (ParametersTest, ApplySetsTheProgramOnlyWhenNotNegative)
{
    const Settings settings;
    parameters.apply (settings, false, 12);
    EXPECT_EQ (state().factoryProgram, 12);
    parameters.apply (settings, false, -1);
    EXPECT_EQ (state().factoryProgram, 12);
    parameters.apply (settings, false, 0);
    EXPECT_EQ (state().factoryProgram, 0);
}

// With gestures on, apply() opens all eighteen gestures, writes every value in one publication,
// then sends every value and closes every gesture. That gives 18 begins, 18 values and 18 ends, in
// that order.
TEST_F (ParametersTest, ApplyNotifiesAllEighteenInsideTheGestures)
{
    auto& events = listenToAll();
    // With the store attached, each recorded event carries the publication count at the moment it
    // fired.
    events.store = parameters.store.get();

    // The defaults again: nothing changes, everything is still notified (one publication).
    const auto before = publications();
    parameters.apply (Settings {}, true, 0);
    EXPECT_EQ (publications(), before + 1);

    ASSERT_EQ (events.events.size(), 54u);
    for (int i = 0; i < 18; ++i)
    {
        const auto& begin = events.events[static_cast<size_t> (i)];
        const auto& value = events.events[static_cast<size_t> (18 + i)];
        const auto& end = events.events[static_cast<size_t> (36 + i)];
        EXPECT_EQ (begin.kind, ParameterEvents::Kind::gestureBegin);
        EXPECT_EQ (begin.index, i);
        EXPECT_EQ (begin.publications, before);  // all gestures open before the write
        EXPECT_EQ (value.kind, ParameterEvents::Kind::value);
        EXPECT_EQ (value.index, i);
        EXPECT_EQ (value.value, parameters.params[static_cast<size_t> (i)]->getValue());
        // Values are sent only after the single write, so each listener sees the new version.
        EXPECT_EQ (value.publications, before + 1);
        EXPECT_EQ (end.kind, ParameterEvents::Kind::gestureEnd);
        EXPECT_EQ (end.index, i);
    }

    events.events.clear();
    // Without gestures only the eighteen value notifications remain, still sent when nothing
    // changed.
    parameters.apply (Settings {}, false, 0);
    ASSERT_EQ (events.events.size(), 18u);
    for (const auto& e : events.events)
        EXPECT_EQ (e.kind, ParameterEvents::Kind::value);
}

// One editor edit of one edge at a given sample rate.
struct EdgeCase
{
    float sampleRate;
    size_t edge;
    float hz;
    float expected;  // what the edited edge holds afterwards
};

// Each case builds a fresh processor and set, so the edges start at their defaults. An edit stays
// a factor of sqrt 2 from both neighbours, never goes below 25 Hz, and is capped at half the
// sample rate but never above 22050. For example, edge1 at 1000 is capped by 742.462 / sqrt 2,
// about 525, to 524.99994. At 32000 Hz edge4 is capped to 16000.
TEST_F (ParametersTest, EdgeEditsKeepHalfAnOctaveFromTheNeighbours)
{
    const float nanRate = std::numeric_limits<float>::quiet_NaN();
    const EdgeCase cases[] = {
        { 44100.0f, 2, 10000.0f, 2861.0562f },  // largest float not above 4046.14453125 / sqrt 2
        { 44100.0f, 2, 100.0f, 192.67357f },    // smallest float not below 136.24078369140625 x sqrt 2
        { 44100.0f, 1, 1000.0f, 524.99994f },
        { 44100.0f, 0, 10.0f, 25.0f },
        { 44100.0f, 4, 30000.0f, 22050.0f },
        { 44100.0f, 2, 1000.0f, 1000.0f },  // room enough: stored as asked
        { 32000.0f, 4, 20000.0f, 16000.0f },
        { 8000.0f, 4, 3000.0f, 22049.998f },  // refused: 5722.11 above the 4000 Hz bound
        { 0.0f, 4, 30000.0f, 22050.0f },      // no usable rate: 22050
        { nanRate, 4, 30000.0f, 22050.0f },
        { -48000.0f, 4, 30000.0f, 22050.0f },
        { 96000.0f, 4, 30000.0f, 22050.0f },  // never above 22050
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.sampleRate << " edge " << c.edge << " hz " << c.hz);
        zarnak::test::TestProcessor localProcessor;
        Parameters set { localProcessor };
        ParameterEvents events;
        for (auto* p : set.params)
            p->addListener (&events);

        // The cap depends on sampleRate, so the rate is set before the edit.
        set.sampleRate = c.sampleRate;
        ParameterState before;
        // The quotient of this version by 64 must rise by exactly one across the edit.
        const auto versionBefore = set.store->readWithRetry (before);

        set.editEdgeFromEditor (c.edge, c.hz);

        ParameterState after;
        const auto versionAfter = set.store->readWithRetry (after);
        EXPECT_EQ (versionAfter / 64, versionBefore / 64 + 1);  // published, also when refused
        // Only the edited edge may change; the other four must keep their exact previous floats.
        for (size_t j = 0; j < edgeCount; ++j)
            EXPECT_EQ (after.values[12 + j], j == c.edge ? c.expected : before.values[12 + j]) << "edge " << j;

        // Exactly one host notification, for the edited edge, carrying the normalised stored value
        // even when the edit was clamped or refused.
        ASSERT_EQ (events.events.size(), 1u);
        EXPECT_EQ (events.events[0].index, static_cast<int> (12 + c.edge));
        EXPECT_EQ (events.events[0].value, set.params[12 + c.edge]->convertTo0to1 (c.expected));

        // Listeners are removed before events goes out of scope at the end of the iteration.
        for (auto* p : set.params)
            p->removeListener (&events);
    }
}

// Checks the rounding direction. An edit far above or below must land on the float just inside the
// double bound, so one nextafter step outwards crosses that bound.
TEST_F (ParametersTest, EdgeBoundsAreRoundedInwards)
{
    // The bounds from the default neighbours, as doubles, and the floats stored at them.
    const double sqrtTwo = 1.4142135623730951;
    parameters.editEdgeFromEditor (2, 1.0e6f);
    EXPECT_LE (static_cast<double> (stored ("edge2")), 4046.14453125 / sqrtTwo);
    EXPECT_GT (static_cast<double> (std::nextafter (stored ("edge2"), 1.0e9f)), 4046.14453125 / sqrtTwo);

    parameters.editEdgeFromEditor (2, 0.0f);
    EXPECT_GE (static_cast<double> (stored ("edge2")), 136.24078369140625 * sqrtTwo);
    EXPECT_LT (static_cast<double> (std::nextafter (stored ("edge2"), 0.0f)), 136.24078369140625 * sqrtTwo);
}

// Index 5 is past the last edge, and NaN or infinite frequencies are rejected before any
// publication or notification.
TEST_F (ParametersTest, EdgeEditWithABadIndexOrFrequencyDoesNothing)
{
    auto& events = listenToAll();
    const auto before = publications();
    parameters.editEdgeFromEditor (5, 1000.0f);
    parameters.editEdgeFromEditor (2, nan);
    parameters.editEdgeFromEditor (2, std::numeric_limits<float>::infinity());
    EXPECT_EQ (publications(), before);
    EXPECT_TRUE (events.events.empty());
}

// The lower bound is 5000 x sqrt 2, about 7071, which lies above the upper bound 4046.14 / sqrt 2,
// about 2861. So edge2 keeps 742.462 and neither neighbour moves.
TEST_F (ParametersTest, EdgeEditNeverPushesNeighbours)
{
    // Host automation may put edges out of order; the editor's edit then has no room and is refused.
    parameters.get ("edge1").setPhysicalValueNotifyingHost (5000.0f);
    parameters.editEdgeFromEditor (2, 6000.0f);
    EXPECT_EQ (stored ("edge2"), 742.46204f);
    EXPECT_EQ (stored ("edge1"), 5000.0f);
    EXPECT_EQ (stored ("edge3"), 4046.1445f);
}

}  // namespace
}  // namespace brackwen
