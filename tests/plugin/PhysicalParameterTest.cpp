/*
 * Tests one parameter's conversions and host-facing behaviour with the same fixture as the set
 * tests. setValue, the host's normalised write, clamps, snaps choices and publishes without
 * notifying anyone. setPhysicalValueNotifyingHost snaps, publishes and notifies with the stored
 * value. Text conversion is checked both ways and as a round trip at the shown precision. The last
 * two tests pin down the JUCE NormalisableRange and String behaviour those conversions rely on.
 */
#include "ParameterFixture.h"

#include "AllocationCounter.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace brackwen
{
namespace
{
using zarnak::test::ParameterEvents;
using PhysicalParameterTest = zarnak::test::ParametersTest;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// NaN and both infinities are dropped, so nothing is published and mix keeps its default 1.
TEST_F (PhysicalParameterTest, SetValueIgnoresNonFiniteArguments)
{
    const auto before = publications();
    for (auto value : { nan, inf, -inf })
        parameters.get ("mix").setValue (value);
    EXPECT_EQ (publications(), before);
    EXPECT_EQ (stored ("mix"), 1.0f);
}

TEST_F (PhysicalParameterTest, SetValueClampsTheNormalisedValue)
{
    auto& mix = parameters.get ("mix");
    mix.setValue (0.5f);
    ASSERT_EQ (stored ("mix"), 0.5f);
    mix.setValue (1.5f);
    EXPECT_EQ (stored ("mix"), 1.0f);

    parameters.get ("input").setValue (-0.2f);
    EXPECT_EQ (stored ("input"), -20.000004f);  // the range start
}

// A write equal to the current normalised value makes no new version.
TEST_F (PhysicalParameterTest, SetValueWithTheCurrentNormalisedValuePublishesNothing)
{
    auto& edge = parameters.get ("edge3");
    const auto before = publications();
    edge.setValue (edge.getValue());
    EXPECT_EQ (publications(), before);
}

TEST_F (PhysicalParameterTest, SetValueOnAChoiceSnapsToWholeChoices)
{
    auto& shape = parameters.get ("shape");

    // 0.5 of the 0..4 choice range is physical 2.
    shape.setValue (0.5f);
    EXPECT_EQ (stored ("shape"), 2.0f);

    // 0.4 maps to 1.6, which snaps to 2 again; 0.4 differs from the current 0.5, so it is still published.
    const auto before = publications();
    shape.setValue (0.4f);
    EXPECT_EQ (stored ("shape"), 2.0f);
    EXPECT_EQ (publications(), before + 1);

    shape.setValue (0.3f);  // 1.2
    EXPECT_EQ (stored ("shape"), 1.0f);
}

// 0.25 of -24..24 is -12. setValue updates the store but sends nothing to listeners.
TEST_F (PhysicalParameterTest, SetValueNeverNotifies)
{
    auto& events = listenToAll();
    parameters.get ("pre1").setValue (0.25f);
    EXPECT_EQ (stored ("pre1"), -12.0f);
    EXPECT_TRUE (events.events.empty());
}

TEST_F (PhysicalParameterTest, SetPhysicalValueSnapsPublishesAndNotifiesWithTheStoredValue)
{
    auto& events = listenToAll();
    auto& pre0 = parameters.get ("pre0");

    // 30 clamps to the end, 24, so the notification carries normalised 1.
    pre0.setPhysicalValueNotifyingHost (30.0f);
    EXPECT_EQ (stored ("pre0"), 24.0f);
    ASSERT_EQ (events.events.size(), 1u);
    EXPECT_EQ (events.events[0].kind, ParameterEvents::Kind::value);
    EXPECT_EQ (events.events[0].index, 4);
    EXPECT_EQ (events.events[0].value, 1.0f);

    auto before = publications();
    // A NaN is dropped: no version and no notification.
    pre0.setPhysicalValueNotifyingHost (nan);
    EXPECT_EQ (publications(), before);
    EXPECT_EQ (events.events.size(), 1u);

    pre0.setPhysicalValueNotifyingHost (24.0f);  // unchanged: still a new version and a notification
    EXPECT_EQ (publications(), before + 1);
    EXPECT_EQ (events.events.size(), 2u);

    events.events.clear();
    // 2.5 snaps up to 3, whose normalised value is 3 / 4 = 0.75.
    parameters.get ("solo").setPhysicalValueNotifyingHost (2.5f);  // halves snap upwards
    EXPECT_EQ (stored ("solo"), 3.0f);
    ASSERT_EQ (events.events.size(), 1u);
    EXPECT_EQ (events.events[0].value, 0.75f);
}

// Each stored physical value goes to normalised and then to text. dB shows two decimals, mix shows
// its 0..1 value times 100 with two decimals, Hz shows six significant digits, and choices show
// their name.
TEST_F (PhysicalParameterTest, TextsOfStoredValues)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "input", 0.0f, "0.00" },
        { "input", -20.000004f, "-20.00" },
        { "input", -0.004f, "-0.00" },
        { "pre0", 24.0f, "24.00" },
        { "mix", 1.0f, "100.00" },
        { "mix", 0.333334f, "33.33" },
        { "edge0", 25.0f, "25" },
        { "edge1", 136.24078f, "136.241" },
        { "edge2", 742.46204f, "742.462" },
        // 4046.14 where the maths library's pow/exp/log round-trip lands below 4046.145; glibc's lands on
        // 4046.1450... (one float step up), which six significant digits show as 4046.15.
        { "edge3", 4046.1445f, "4046.15" },
        { "edge4", 22049.998f, "22050" },
        { "edge4", 22050.01f, "22050" },
        { "shape", 2.0f, "Curve 3" },
        { "solo", 0.0f, "All bands" },
    };

    for (const auto& c : cases)
    {
        const auto& p = parameters.get (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), juce::String (c.text)) << c.id << " " << c.value;
    }
}

// A positive maximum length cuts the text, so 100.00 becomes 100 and Band 4 becomes Band, while 0
// or a negative length leaves it whole. Choice texts snap the normalised value first, and 2 clamps
// to the last choice.
TEST_F (PhysicalParameterTest, TextsOfNormalisedValuesAndMaximumLength)
{
    const auto& mix = parameters.get ("mix");
    EXPECT_EQ (mix.getText (1.0f, 3), "100");
    EXPECT_EQ (mix.getText (1.0f, 0), "100.00");
    EXPECT_EQ (mix.getText (1.0f, -1), "100.00");

    const auto& shape = parameters.get ("shape");
    EXPECT_EQ (shape.getText (0.375f, 0), "Curve 3");  // 1.5 snaps to 2
    EXPECT_EQ (shape.getText (0.125f, 0), "Curve 2");  // 0.5 snaps to 1
    EXPECT_EQ (shape.getText (2.0f, 0), "Curve 5");
    EXPECT_EQ (shape.getText (nan, 0), "Curve 1");  // no out-of-range choice for a NaN
    EXPECT_EQ (parameters.get ("solo").getText (1.0f, 4), "Band");
}

// Choice texts must match a name exactly, otherwise the leading number is used. Number texts are
// parsed, clamped to the range and mapped, so NaN gives physical 0 and infinity the range end.
TEST_F (PhysicalParameterTest, ValuesForTexts)
{
    struct Case
    {
        const char* id;
        const char* text;
        float physical;  // expected: convertTo0to1 of this
    };
    const Case cases[] = {
        { "shape", "Curve 3", 2.0f },   { "shape", "3", 3.0f },
        { "shape", "curve 3", 0.0f },  // choices match exactly, case included; no leading number gives 0
        { "solo", "Band 4", 4.0f },     { "solo", "band 4", 0.0f },
        { "mix", "50", 0.5f },          { "edge2", "742.462 Hz", 742.462f },
        { "input", "-7.5 dB", -7.5f },  { "input", "100", 20.000004f },  // clamped into the range
        { "edge0", "Hz", 24.99999f },                                    // 0, clamped to the range start
        { "input", "nan", 0.0f },                                        // never a NaN towards the host
        { "input", "inf", 20.000004f },
    };

    for (const auto& c : cases)
    {
        const auto& p = parameters.get (c.id);
        const auto value = p.getValueForText (c.text);
        EXPECT_EQ (value, p.convertTo0to1 (c.physical)) << c.id << " \"" << c.text << "\"";
    }

    // The normalised results spelled out: choice 2 of 4 is 0.5, choice 3 is 0.75 and choice 4 is
    // 1.
    EXPECT_EQ (parameters.get ("shape").getValueForText ("Curve 3"), 0.5f);
    EXPECT_EQ (parameters.get ("shape").getValueForText ("3"), 0.75f);
    EXPECT_EQ (parameters.get ("solo").getValueForText ("Band 4"), 1.0f);
    EXPECT_EQ (parameters.get ("mix").getValueForText ("50"), 0.5f);
}

// For every parameter at six normalised points, parsing the shown text and showing it again must
// give the same text, so a typed-back value does not drift.
TEST_F (PhysicalParameterTest, ShownTextConvertsBackToTheShownPrecision)
{
    for (auto* p : parameters.params)
        for (auto normalised : { 0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f })
        {
            const auto text = p->getText (normalised, 0);
            const auto back = p->convertFrom0to1 (p->getValueForText (text));
            EXPECT_EQ (p->getText (p->convertTo0to1 (back), 0), text) << p->getParameterID() << " " << normalised;
        }
}

// Normalised defaults are 0.5 for the symmetric dB ranges, 0 for choices, 1 for mix, and the
// skewed mapping of each edge's physical default.
TEST_F (PhysicalParameterTest, DefaultsDiscretenessAndSteps)
{
    for (auto* p : parameters.params)
    {
        const auto id = p->getParameterID();
        const bool choice = id == "shape" || id == "solo";
        float expected = 0.5f;
        if (choice)
            expected = 0.0f;
        else if (id == "mix")
            expected = 1.0f;
        else if (id.startsWith ("edge"))
            expected = p->convertTo0to1 (p->defaultValue);

        EXPECT_EQ (p->getDefaultValue(), expected) << id;
        EXPECT_EQ (p->isDiscrete(), choice) << id;
        EXPECT_FALSE (p->isBoolean()) << id;
        if (choice)
        {
            EXPECT_EQ (p->getNumSteps(), 5) << id;
        }
    }

    // The edge skew centres the middle edge default.
    EXPECT_EQ (parameters.get ("edge2").getDefaultValue(), 0.5f);
}

// All eighteen report the same fixed attributes, and getNormalisableRange returns the parameter's
// own range object.
TEST_F (PhysicalParameterTest, AttributesSeenByTheHost)
{
    for (auto* p : parameters.params)
    {
        EXPECT_EQ (p->getVersionHint(), 1) << p->getParameterID();
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (&p->getNormalisableRange(), &p->range);
    }
}

// getValue reads from the store, so a write made directly to the store is seen at once.
TEST_F (PhysicalParameterTest, ValueLivesOnlyInTheStore)
{
    auto& mix = parameters.get ("mix");
    parameters.store->update ([] (ParameterState& s) noexcept { s.values[17] = 0.25f; });
    EXPECT_EQ (mix.getValue(), 0.25f);
}

// Ten host write-and-read round trips must make no heap allocation.
TEST_F (PhysicalParameterTest, HostSideValueAccessAllocatesNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();
    auto& mix = parameters.get ("mix");
    auto& edge = parameters.get ("edge1");

    zarnak::test::ScopedAllocationCount count;
    for (int i = 0; i < 10; ++i)
    {
        mix.setValue (static_cast<float> (i) * 0.1f);
        edge.setValue (mix.getValue());
    }
    EXPECT_EQ (count.allocations(), 0u);
}

// The framework facilities the parameters rely on, checked against what they must do.
TEST_F (PhysicalParameterTest, FrameworkBehaviourRangeSnappingAndMapping)
{
    // Choice snapping rounds halves up and clamps: 1.5 gives 2, 2.5 gives 3, 1.49 gives 1, -0.5
    // gives 0 and 9 gives 4.
    const juce::NormalisableRange<float> choice { 0.0f, 4.0f, 1.0f, 1.0f, false };
    struct Snap
    {
        float in, out;
    };
    for (const auto& s : { Snap { 1.5f, 2.0f }, Snap { 2.5f, 3.0f }, Snap { 1.49f, 1.0f }, Snap { -0.5f, 0.0f },
                           Snap { -7.0f, 0.0f }, Snap { 4.4f, 4.0f }, Snap { 9.0f, 4.0f } })
        EXPECT_EQ (choice.snapToLegalValue (s.in), s.out) << s.in;

    // With no interval, snapping only clamps.
    const juce::NormalisableRange<float> gain { -20.000004f, 20.000004f, 0.0f, 1.0f, false };
    EXPECT_EQ (gain.snapToLegalValue (25.0f), 20.000004f);
    EXPECT_EQ (gain.snapToLegalValue (-20.000004f), -20.000004f);
    EXPECT_EQ (gain.snapToLegalValue (3.25f), 3.25f);

    // A range whose end does not lie above its start gives its start.
    juce::NormalisableRange<float> empty;
    empty.start = 2.0f;
    empty.end = 2.0f;
    EXPECT_EQ (empty.snapToLegalValue (5.0f), 2.0f);

    // The parameter's conversions: snap then map, and clamp then map then snap.
    zarnak::test::TestProcessor processor;
    Parameters parameters { processor };
    const auto& shape = parameters.get ("shape");
    // convertTo0to1 snaps 1.5 to 2 first, giving 0.5. convertFrom0to1 maps 0.4 to 1.6 and snaps it
    // to 2, and clamps -3 and 3 to the ends.
    EXPECT_EQ (shape.convertTo0to1 (1.5f), 0.5f);
    EXPECT_EQ (shape.convertTo0to1 (9.0f), 1.0f);
    EXPECT_EQ (shape.convertFrom0to1 (0.4f), 2.0f);
    EXPECT_EQ (shape.convertFrom0to1 (-3.0f), 0.0f);
    EXPECT_EQ (shape.convertFrom0to1 (3.0f), 4.0f);
    const auto& input = parameters.get ("input");
    EXPECT_EQ (input.convertTo0to1 (100.0f), 1.0f);
    EXPECT_EQ (input.convertFrom0to1 (2.0f), 20.000004f);

    // Skewed: proportion^skew one way, exp(log(p) / skew) the other.
    const auto& edge = parameters.get ("edge1");
    const auto& r = edge.range;
    // p is the linear proportion of 500 Hz within the edge range. The expected values use the same
    // float pow, exp and log, so an exact comparison holds.
    const float p = (500.0f - r.start) / (r.end - r.start);
    EXPECT_EQ (edge.convertTo0to1 (500.0f), std::pow (p, r.skew));
    EXPECT_EQ (edge.convertFrom0to1 (0.3f), r.start + (r.end - r.start) * std::exp (std::log (0.3f) / r.skew));
}

// JUCE's float-to-String must match printf %.2f at two decimals and %g at zero. getFloatValue
// reads a leading number and gives 0 when there is none.
TEST_F (PhysicalParameterTest, FrameworkBehaviourFloatTextConversions)
{
    char expected[64];
    for (const double x : { 0.0, -0.004, 33.3334, 24.0, -20.000003814697265625, 1e-7, 123456.5 })
    {
        std::snprintf (expected, sizeof (expected), "%.2f", x);
        EXPECT_EQ (juce::String (static_cast<float> (x), 2), juce::String (expected)) << x;
    }
    for (const double x : { 25.0, 136.24078369140625, 742.4620361328125, 4046.14453125, 22049.998046875,
                            22050.009765625, 24.9999904632568359375, 1234567.0 })
    {
        // The value is narrowed to float before %g so both sides format the same float.
        std::snprintf (expected, sizeof (expected), "%g", static_cast<double> (static_cast<float> (x)));
        EXPECT_EQ (juce::String (static_cast<float> (x), 0), juce::String (expected)) << x;
    }

    struct Parse
    {
        const char* text;
        float value;
    };
    for (const auto& p :
         { Parse { "742.462 Hz", 742.462f }, Parse { "50", 50.0f }, Parse { "-3.5dB", -3.5f }, Parse { "Hz", 0.0f },
           Parse { "curve 3", 0.0f }, Parse { "", 0.0f }, Parse { " 12", 12.0f } })
        EXPECT_EQ (juce::String (p.text).getFloatValue(), p.value) << p.text;
}

}  // namespace
}  // namespace brackwen
