#include "HostFixture.h"

namespace
{
using namespace zarnak;

// The framework's host-side identifier with Studio One compatibility: the string hash without its top bit.
juce::String hostIdOf (const char* id)
{
    return juce::String (static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7FFFFFFFu);
}

juce::String hostIdOf (const juce::AudioProcessorParameter& parameter)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}

TEST (HostParameters, TwentyInOrderWithTheFrameworkIdentifiers)
{
    struct Expected
    {
        const char* id;
        const char* name;
    };
    const Expected own[] = {
        { "input", "Input" },          { "output", "Output" },         { "shape", "Distortion curve" },
        { "solo", "Solo band" },       { "pre0", "Band 1 drive" },     { "post0", "Band 1 level" },
        { "pre1", "Band 2 drive" },    { "post1", "Band 2 level" },    { "pre2", "Band 3 drive" },
        { "post2", "Band 3 level" },   { "pre3", "Band 4 drive" },     { "post3", "Band 4 level" },
        { "edge0", "Filter edge 1" },  { "edge1", "Filter edge 2" },   { "edge2", "Filter edge 3" },
        { "edge3", "Filter edge 4" },  { "edge4", "Filter edge 5" },   { "mix", "Global Wet / Dry" },
    };

    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    const auto& parameters = session->plugin().getParameters();
    ASSERT_EQ (parameters.size(), 20);

    for (size_t i = 0; i < 18; ++i)
    {
        SCOPED_TRACE (own[i].id);
        EXPECT_EQ (parameters[(int) i]->getName (100), own[i].name);
        EXPECT_EQ (hostIdOf (*parameters[(int) i]), hostIdOf (own[i].id));
        EXPECT_TRUE (parameters[(int) i]->isAutomatable());
    }

    EXPECT_EQ (hostIdOf (*parameters[17]), "108124");  // "mix": (109 x 31 + 105) x 31 + 120

    EXPECT_EQ (parameters[18]->getName (100), "Bypass");
    EXPECT_EQ (hostIdOf (*parameters[18]), juce::String (0x62797073));  // "byps"
    EXPECT_EQ (session->bypassParameter(), parameters[18]);
    EXPECT_EQ (parameters[18]->getValue(), 0.0f);

    EXPECT_EQ (parameters[19]->getName (100), "Program");
    EXPECT_EQ (hostIdOf (*parameters[19]), juce::String (0x70727374));  // "prst"
}

TEST (HostPrograms, FortyOneFixedNamesAndSelection)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    auto& plugin = session->plugin();

    ASSERT_EQ (plugin.getNumPrograms(), 41);
    EXPECT_EQ (plugin.getProgramName (0), "Default");
    EXPECT_EQ (plugin.getProgramName (1), "DrumSmasher");
    EXPECT_EQ (plugin.getProgramName (40), "Fuzz Drums");
    EXPECT_EQ (plugin.getCurrentProgram(), 0);

    // A program selected by the host reaches the processor at once: its state names the program.
    const auto before = session->getComponentState();
    session->selectProgram (12);
    EXPECT_EQ (plugin.getCurrentProgram(), 12);
    const auto after = session->getComponentState();
    EXPECT_FALSE (test::sameBytes (before, after));
    EXPECT_TRUE (test::chunkText (after).contains ("factoryProgram=\"12\""));
}

} // namespace
