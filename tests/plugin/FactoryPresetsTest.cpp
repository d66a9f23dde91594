/*
 * Checks the factory program table and what applying a program stores through the fixture's
 * parameter set. The table is checked for its count, its first, fourth and last names, unique
 * names, no soloed band, full mix and edges that are exact floats rising strictly. Each program is
 * then applied in turn, and the published state is compared bit for bit against values derived
 * from its settings. The last two tests pin exact stored values for two programs.
 */
#include "FactoryPresets.h"
#include "ParameterFixture.h"

#include <cstring>
#include <set>
#include <string>

namespace brackwen
{
namespace
{
using FactoryPresetsTest = zarnak::test::ParametersTest;

TEST_F (FactoryPresetsTest, FortyOneNamedProgramsAllBandsFullyWet)
{
    ASSERT_EQ (factoryPresets.size(), 41u);
    EXPECT_STREQ (factoryPresets.front().name, "Default");
    EXPECT_STREQ (factoryPresets[3].name, "DrumsOfDoom");
    EXPECT_STREQ (factoryPresets.back().name, "Fuzz Drums");

    std::set<std::string> names;
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        names.insert (preset.name);
        EXPECT_EQ (preset.settings.soloBand, -1);
        EXPECT_EQ (preset.settings.mix, 1.0f);

        // Edges are floats widened to double, rising strictly.
        for (size_t j = 0; j < edgeCount; ++j)
        {
            // Narrowing to float and widening back gives the same double only when the edge
            // already holds an exact float value.
            EXPECT_EQ (static_cast<double> (static_cast<float> (preset.settings.edges[j])), preset.settings.edges[j]);
            if (j > 0)
            {
                EXPECT_LT (preset.settings.edges[j - 1], preset.settings.edges[j]);
            }
        }
    }
    // The set drops repeats, so 41 entries here means no two programs share a name.
    EXPECT_EQ (names.size(), 41u);
}

// The values a program stores, by parameter index, as apply maps them.
std::array<float, parameterCount> expectedValues (const Settings& s)
{
    std::array<float, parameterCount> v {};
    v[Parameters::inputIndex] = s.input;
    v[Parameters::outputIndex] = s.output;
    v[Parameters::shapeIndex] = static_cast<float> (s.shape);
    // The solo parameter stores the band plus one, so the unsoloed -1 checked above stores 0.
    v[Parameters::soloIndex] = static_cast<float> (s.soloBand + 1);
    for (size_t b = 0; b < bandCount; ++b)
    {
        v[Parameters::driveIndex (b)] = s.drive[b];
        v[Parameters::levelIndex (b)] = s.level[b];
    }
    for (size_t j = 0; j < edgeCount; ++j)
        v[Parameters::edgeIndex (j)] = static_cast<float> (s.edges[j]);
    v[Parameters::mixIndex] = s.mix;
    return v;
}

TEST_F (FactoryPresetsTest, ApplyingAnyProgramMovesNoValue)
{
    for (size_t program = 0; program < factoryPresets.size(); ++program)
    {
        SCOPED_TRACE (factoryPresets[program].name);
        parameters.apply (factoryPresets[program].settings, false, static_cast<int> (program));

        const auto s = state();
        EXPECT_EQ (s.factoryProgram, static_cast<int> (program));
        const auto expected = expectedValues (factoryPresets[program].settings);
        // memcmp compares bit patterns, so -0.0 against 0.0 would fail here although == would
        // pass.
        for (size_t i = 0; i < parameterCount; ++i)
            EXPECT_EQ (std::memcmp (&s.values[i], &expected[i], sizeof (float)), 0)
                << parameters.params[i]->getParameterID() << ": " << s.values[i] << " vs " << expected[i];
    }
}

TEST_F (FactoryPresetsTest, DefaultProgramIsNotQuiteTheParameterDefaults)
{
    parameters.apply (factoryPresets[0].settings, false, 0);

    // These tiny nonzero amounts must survive apply exactly rather than being rounded to zero.
    for (size_t b = 0; b < bandCount; ++b)
        EXPECT_EQ (stored (("post" + std::to_string (b)).c_str()), 1.7881393e-7f);
    EXPECT_EQ (stored ("input"), 2.9802322e-7f);
    EXPECT_EQ (stored ("output"), 2.9802322e-7f);
    // Widening to double shows the exact stored value, just below 25.
    EXPECT_EQ (static_cast<double> (stored ("edge0")), 24.999998092651367);
    EXPECT_EQ (stored ("edge0"), 24.999998f);
}

TEST_F (FactoryPresetsTest, DrumsOfDoomKeepsItsCloseEdges)
{
    parameters.apply (factoryPresets[3].settings, false, 3);

    EXPECT_EQ (stored ("edge2"), 4073.7915f);
    EXPECT_EQ (stored ("edge3"), 5648.7095f);
    // The two edges stay closer than a ratio of the square root of two.
    EXPECT_LT (stored ("edge3") / stored ("edge2"), 1.4142135f);
}

}  // namespace
}  // namespace brackwen
