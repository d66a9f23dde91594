#include "HostFixture.h"

namespace
{
using namespace zarnak;

juce::String hostIdOf (const juce::AudioProcessorParameter& parameter)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}

TEST (ParametersAndProgramsTest, ParametersTwentyInOrderWithTheFrameworkIdentifiers)
{
    // The host-side ids that saved projects and automation refer to: the framework's hash of each identifier with
    // its top bit cleared, written out so that a change of the hash, an identifier or the order shows here.
    struct Expected
    {
        const char* name;
        const char* hostId;
    };
    const Expected own[] = {
        { "Input", "100358090" },        { "Output", "1141971201" },      { "Distortion curve", "109399969" },
        { "Solo band", "3536095" },      { "Band 1 drive", "3449325" },   { "Band 1 level", "106855312" },
        { "Band 2 drive", "3449326" },   { "Band 2 level", "106855313" }, { "Band 3 drive", "3449327" },
        { "Band 3 level", "106855314" }, { "Band 4 drive", "3449328" },   { "Band 4 level", "106855315" },
        { "Filter edge 1", "96356883" }, { "Filter edge 2", "96356884" }, { "Filter edge 3", "96356885" },
        { "Filter edge 4", "96356886" }, { "Filter edge 5", "96356887" }, { "Global Wet / Dry", "108124" },
    };

    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    const auto& parameters = session->plugin().getParameters();
    ASSERT_EQ (parameters.size(), 20);

    for (size_t i = 0; i < 18; ++i)
    {
        SCOPED_TRACE (own[i].name);
        EXPECT_EQ (parameters[(int) i]->getName (100), own[i].name);
        EXPECT_EQ (hostIdOf (*parameters[(int) i]), own[i].hostId);
        EXPECT_TRUE (parameters[(int) i]->isAutomatable());
    }

    EXPECT_EQ (parameters[18]->getName (100), "Bypass");
    EXPECT_EQ (hostIdOf (*parameters[18]), juce::String (0x62797073));  // "byps"
    EXPECT_EQ (session->bypassParameter(), parameters[18]);
    EXPECT_EQ (parameters[18]->getValue(), 0.0f);

    EXPECT_EQ (parameters[19]->getName (100), "Program");
    EXPECT_EQ (hostIdOf (*parameters[19]), juce::String (0x70727374));  // "prst"
}

TEST (ParametersAndProgramsTest, ProgramsFortyOneFixedNamesAndSelection)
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

// The host's own parameters take a selected program's values from the processor's next block, which reports them.
TEST (ParametersAndProgramsTest, TheHostsParametersShowAProgramAfterTheNextBlock)
{
    auto session = test::loadBundle();
    auto untouched = test::loadBundle();
    ASSERT_NE (session, nullptr);
    ASSERT_NE (untouched, nullptr);
    session->prepare (48000.0, 256);
    session->selectProgram (37);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    session->processInBlocks (block, 256);

    // What the plug-in holds, as a host restoring its state learns it.
    auto restored = test::loadBundle();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->setComponentState (session->getComponentState()));

    int changedByTheProgram = 0;
    for (int i = 0; i < 18; ++i)
    {
        const auto* shown = session->plugin().getParameters()[i];
        SCOPED_TRACE (shown->getName (100));
        EXPECT_EQ (shown->getValue(), restored->plugin().getParameters()[i]->getValue());
        changedByTheProgram += shown->getValue() != untouched->plugin().getParameters()[i]->getValue() ? 1 : 0;
    }
    EXPECT_GT (changedByTheProgram, 0);
}

}  // namespace
