/*
 * Tests that pin down the stored shape curves and how `lookupShape` reads them. The curve tests
 * compare the tables with exact anchor values, the polynomial behind curve zero, monotonic rise,
 * the index where each curve comes near 1, and the fine detail of curves three and four near their
 * ends. The lookup tests cover clamping, rounding of the position to float, tie handling between
 * entries, sign symmetry, allocation and the compensation gains. The helpers above the tests read
 * raw entries, print values at 9 digits and count float steps.
 */
#include "ShapeTables.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using brackwen::lookupShape;
using brackwen::shapeCompensationDb;
using brackwen::shapeTables;

// Number of curves; each anchor row holds one text column per curve, so the rows must be extended
// whenever this count changes.
constexpr int curves = brackwen::shapeCurveCount;

// Values in this file are the stored floats or the returned doubles written with 9 significant digits, which
// names a float uniquely and is the precision the curves are published with.
std::string nine (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

// Reads a stored float without bounds checks; callers keep the curve below `curves` and the index
// below `shapeTableSize`.
float entry (int curve, int index)
{
    return shapeTables[static_cast<std::size_t> (curve)][static_cast<std::size_t> (index)];
}

// Counts representable floats between two values by subtracting their bit patterns; this holds
// only for non-negative floats, which every entry compared here is.
std::int32_t floatSteps (float from, float to)
{
    std::int32_t a, b;
    std::memcpy (&a, &from, sizeof (a));
    std::memcpy (&b, &to, sizeof (b));
    return b - a;
}

// A signed sample is shaped through its magnitude and keeps its sign.
double shapeSample (int curve, double x) { return std::copysign (lookupShape (curve, std::fabs (x)), x); }

// Index of the first entry from which every entry lies within `distance` of 1.
int firstWithin (int curve, double distance)
{
    // Walks back from the end while entries stay within `distance` of 1, so the result is the
    // start of the trailing run; if even the last entry is too far, it returns the table size. For
    // curve 0 at 0.01 this gives 234.
    int i = brackwen::shapeTableSize;
    while (i > 0 && 1.0 - static_cast<double> (entry (curve, i - 1)) <= distance)
        --i;
    return i;
}

// One anchor index plus the 9-digit text of that entry in each curve.
struct Row
{
    int index;
    std::array<const char*, curves> values;
};

// The curves' anchor rows, one column per curve.
const Row anchorRows[] = {
    { 0, { "0", "0", "0", "0", "0" } },
    { 1, { "0.00588232325", "0.0155010456", "0.0231610499", "0.0652577206", "0.129355028" } },
    { 2, { "0.0117644649", "0.0308208205", "0.0458724424", "0.126467645", "0.242196009" } },
    { 4, { "0.0235274844", "0.0609222353", "0.0899742022", "0.236285061", "0.426318109" } },
    { 8, { "0.0470433906", "0.119011968", "0.173084795", "0.40611437", "0.671760201" } },
    { 12, { "0.0705361292", "0.174358562", "0.24975723", "0.517095208", "0.811914444" } },
    { 16, { "0.0939941406", "0.227049977", "0.320396781", "0.582935512", "0.891320407" } },
    { 24, { "0.140759617", "0.324811757", "0.445102036", "0.634373128", "0.961049438" } },
    { 32, { "0.187247217", "0.412972093", "0.550065696", "0.64427191", "0.983067155" } },
    { 48, { "0.279018104", "0.563072443", "0.710840702", "0.664457202", "0.993718505" } },
    { 64, { "0.368565857", "0.68228972", "0.820355475", "0.698046446", "0.996887922" } },
    { 80, { "0.455149233", "0.775194883", "0.892620862", "0.720888138", "0.998584509" } },
    { 96, { "0.538027346", "0.845991611", "0.938560247", "0.729987323", "0.999424815" } },
    { 112, { "0.616458893", "0.898515999", "0.966500878", "0.73399353", "0.999782681" } },
    { 128, { "0.689703047", "0.936236501", "0.982622981", "0.742442369", "0.999918938" } },
    { 144, { "0.757018566", "0.962254107", "0.991363764", "0.763055682", "0.999967933" } },
    { 160, { "0.817664444", "0.979302227", "0.995780468", "0.801328778", "0.999985814" } },
    { 176, { "0.870899618", "0.989746988", "0.997868896", "0.857152462", "0.999993086" } },
    { 192, { "0.915982962", "0.995586634", "0.998838305", "0.919363856", "0.999996543" } },
    { 208, { "0.952173412", "0.998452127", "0.999344468", "0.968645692", "0.99999851" } },
    { 224, { "0.978729963", "0.999606848", "0.999678195", "0.993401289", "0.999999642" } },
    { 240, { "0.994911432", "0.999946654", "0.999911308", "0.99964118", "0.99999994" } },
    { 254, { "0.999976933", "0.999999821", "0.999999523", "0.99999994", "1" } },
    { 255, { "1", "1", "1", "1", "1" } },
};

// Each entry must both equal the parsed text and print back as the same text, so the table cannot
// drift even in the last digit.
TEST (ShapeTablesTest, AnchorRowsAreStoredExactly)
{
    for (const auto& row : anchorRows)
        for (int curve = 0; curve < curves; ++curve)
        {
            const char* text = row.values[static_cast<std::size_t> (curve)];
            EXPECT_EQ (entry (curve, row.index), std::strtof (text, nullptr))
                << "curve " << curve << " entry " << row.index;
            EXPECT_EQ (nine (entry (curve, row.index)), text) << "curve " << curve << " entry " << row.index;
        }
}

// The tolerance is about one float step near 1. Entry 1 gives x = 1/255, and 1.5x minus a tiny
// cube is 0.0058823, which matches the anchor row.
TEST (ShapeTablesTest, CurveZeroFollowsItsPolynomial)
{
    for (int i = 0; i < brackwen::shapeTableSize; ++i)
    {
        const double x = i / 255.0;
        const double rule = 1.5 * x - 0.5 * x * x * x;
        EXPECT_NEAR (entry (0, i), rule, 1.2e-7) << "entry " << i;
    }
}

TEST (ShapeTablesTest, CurvesRiseAsDescribed)
{
    for (int curve = 0; curve < curves; ++curve)
        for (int i = 0; i + 1 < brackwen::shapeTableSize; ++i)
        {
            const float here = entry (curve, i), next = entry (curve, i + 1);
            // Curves 0 to 2 rise strictly everywhere, curve 4 only before entry 200, and curve 3
            // may repeat values; curve 4's last stretch is checked step by step in its own test.
            if (curve <= 2 || (curve == 4 && i < 200))
            {
                EXPECT_LT (here, next) << "curve " << curve << " entry " << i;
            }
            else if (curve == 3)
            {
                EXPECT_LE (here, next) << "curve 3 entry " << i;
            }
        }

    struct Threshold
    {
        int curve;
        double distance;
        int firstIndex;
    };

    // Each threshold is the first index returned by `firstWithin`; a small change to a curve's
    // tail moves these indices.
    const Threshold thresholds[] = {
        { 0, 0.01, 234 }, { 1, 0.01, 177 }, { 1, 0.001, 214 }, { 2, 0.01, 141 }, { 2, 0.001, 197 },
        { 3, 0.01, 221 }, { 4, 0.01, 40 },  { 4, 0.001, 87 },  { 4, 1e-5, 168 },
    };

    for (const auto& t : thresholds)
        EXPECT_EQ (firstWithin (t.curve, t.distance), t.firstIndex) << "curve " << t.curve << " within " << t.distance;
}

TEST (ShapeTablesTest, CurveThreeHasASlowMiddleAndSettlesBeforeTheEnd)
{
    EXPECT_NEAR (entry (3, 24), 0.634, 0.0005);
    EXPECT_NEAR (entry (3, 136), 0.751, 0.0005);

    // Finds the smallest single step in the middle stretch; the strict comparison keeps the
    // earliest one when several steps tie.
    int flattest = 24;
    for (int i = 24; i < 221; ++i)
        if (entry (3, i + 1) - entry (3, i) < entry (3, flattest + 1) - entry (3, flattest))
            flattest = i;
    EXPECT_GE (flattest, 96);
    EXPECT_LE (flattest, 112);

    // The middle section rises far slower than the start and the end.
    EXPECT_LT ((entry (3, 136) - entry (3, 24)) / 112.0f, (entry (3, 24) - entry (3, 0)) / 24.0f / 10.0f);
    // The middle's average slope must be less than half the slope from 136 to 208, so the curve
    // speeds up again after its slow part.
    EXPECT_LT ((entry (3, 136) - entry (3, 24)) / 112.0f, (entry (3, 208) - entry (3, 136)) / 72.0f / 2.0f);

    // The last two usable entries are equal, which is why curve 3 is only required to be
    // non-decreasing.
    EXPECT_EQ (entry (3, 253), entry (3, 254));
}

TEST (ShapeTablesTest, CurveFourReachesOneInFloatSteps)
{
    EXPECT_NEAR (entry (4, 16), 0.891, 0.0005);

    const float belowOne = std::nextafter (1.0f, 0.0f);
    // Every entry before 239 stays strictly below 1.
    for (int i = 0; i < 239; ++i)
        EXPECT_LT (entry (4, i), 1.0f) << "entry " << i;
    // From 239 onward, values alternate only between 1 and the largest float below it.
    for (int i = 239; i < brackwen::shapeTableSize; ++i)
        EXPECT_TRUE (entry (4, i) == 1.0f || entry (4, i) == belowOne) << "entry " << i;
    EXPECT_EQ (entry (4, 239), 1.0f);

    // Between 200 and 239 the curve climbs in steps of 0 to 4 floats, except for single-float dips
    // at entries 218, 225 and 232.
    for (int i = 200; i < 239; ++i)
    {
        const auto step = floatSteps (entry (4, i), entry (4, i + 1));
        if (i + 1 == 218 || i + 1 == 225 || i + 1 == 232)
            EXPECT_EQ (step, -1) << "dip at entry " << i + 1;
        else
        {
            EXPECT_GE (step, 0) << "entry " << i + 1;
            EXPECT_LE (step, 4) << "entry " << i + 1;
        }
    }
}

TEST (ShapeTablesTest, LookupShapeEndsOfTheRange)
{
    for (int curve = 0; curve < curves; ++curve)
    {
        EXPECT_EQ (lookupShape (curve, 0.0), 0.0);
        // A magnitude of 1 maps to position 254, not 255, so positions are the magnitude times
        // 254.
        EXPECT_EQ (lookupShape (curve, 1.0), static_cast<double> (entry (curve, 254)));
        EXPECT_EQ (lookupShape (curve, 0.5), static_cast<double> (entry (curve, 127)));

        // Anything above 1, even the next double, returns exactly 1.0 rather than reading or
        // extrapolating the table.
        for (const double above : { std::nextafter (1.0, 2.0), 1.0000001, 2.0, 1.0e300 })
            EXPECT_EQ (lookupShape (curve, above), 1.0) << "curve " << curve << " at " << above;
    }

    EXPECT_EQ (nine (lookupShape (0, 1.0)), "0.999976933");
    EXPECT_EQ (nine (lookupShape (0, 0.5)), "0.685291171");
}

TEST (ShapeTablesTest, LookupShapeTiesGoToTheEvenEntry)
{
    // Position 63.5 takes entry 64 and extends its segment backwards; the segment from 63 would give less.
    EXPECT_EQ (nine (lookupShape (0, 0.25)), "0.365812883");
    const double e63 = entry (0, 63), e64 = entry (0, 64);
    // The segment starting at 63 would give this smaller value, which shows that the tie is
    // resolved by moving to entry 64.
    EXPECT_EQ (nine (0.5 * (e64 - e63) + e63), "0.365807056");

    // Position 190.5 takes entry 190 and goes forwards.
    EXPECT_EQ (nine (lookupShape (0, 0.75)), "0.912118345");

    // Ties produced by rounding the position to float: odd entries round up, even ones down.
    for (int curve = 0; curve < curves; ++curve)
        for (const int below : { 0, 1, 2, 3, 252, 253 })
        {
            const double magnitude = (below + 0.5) / 254.0;
            // Guards the setup: if the float product were not exactly halfway, the case would no
            // longer test a tie.
            ASSERT_EQ (static_cast<float> (magnitude * 254.0), below + 0.5f);
            const int i = below % 2 == 0 ? below : below + 1;
            const double low = entry (curve, i), high = entry (curve, i + 1);
            // For below = 1 the position is 1.5, i is 2 and the factor is -0.5, so the segment
            // from 2 to 3 is extended backwards; for below = 2 the factor is +0.5 and goes
            // forwards.
            const double expected = (below + 0.5 - i) * (high - low) + low;
            EXPECT_EQ (lookupShape (curve, magnitude), expected) << "curve " << curve << " position " << below << ".5";
        }
}

TEST (ShapeTablesTest, LookupShapePositionIsRoundedToFloat)
{
    // 0.1 x 254 lands on the float 25.3999996: entries 25 and 26 are mixed at that fraction, not at 0.4.
    const std::array<const char*, curves> expected { "0.148917068", "0.340896411", "0.464783121", "0.637427055",
                                                     "0.966841947" };
    for (int curve = 0; curve < curves; ++curve)
    {
        // The expected texts follow from a fraction of 0.3999996 between entries 25 and 26, so
        // they would shift if the position were kept in double.
        EXPECT_EQ (nine (lookupShape (curve, 0.1)), expected[static_cast<std::size_t> (curve)]) << "curve " << curve;
        // A float magnitude reaches the same position as the float product the editor uses.
        EXPECT_EQ (lookupShape (curve, 0.1f), lookupShape (curve, 0.1)) << "curve " << curve;
    }
}

// `lookupShape` takes only a magnitude; the sign must be applied afterwards, which makes every
// curve odd-symmetric.
TEST (ShapeTablesTest, LookupShapeSignIsAppliedByTheCaller)
{
    EXPECT_EQ (nine (shapeSample (0, -0.25)), "-0.365812883");

    for (int curve = 0; curve < curves; ++curve)
    {
        EXPECT_EQ (shapeSample (curve, 0.0), 0.0);
        for (const double x : { 0.1, 0.25, 0.5, 0.75, 1.0, 3.0 })
            EXPECT_EQ (shapeSample (curve, -x), -shapeSample (curve, x)) << "curve " << curve << " at " << x;
    }
}

TEST (ShapeTablesTest, LookupShapeAllocatesNothing)
{
    // Skips the test on builds where allocations cannot be counted.
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();
    double sum = 0.0;
    zarnak::test::ScopedAllocationCount count;
    for (int curve = 0; curve < curves; ++curve)
        for (int k = 0; k <= 300; ++k)
            sum += lookupShape (curve, k / 256.0);
    EXPECT_EQ (count.allocations(), 0u);
    // Checking the sum keeps the lookups' results in use.
    EXPECT_GT (sum, 0.0);
}

TEST (ShapeTablesTest, ShapeCompensationLinearFactors)
{
    // The factors come from exp10; these are the values this maths library gives (they match the published ones).
    const std::array<const char*, curves> factors { "0.794328213", "0.495450199", "0.426579505", "0.451855928",
                                                    "0.309029549" };
    for (std::size_t curve = 0; curve < static_cast<std::size_t> (curves); ++curve)
    {
        // The stored value is in decibels and is negated before conversion, so a positive
        // compensation gives a factor below 1.
        EXPECT_EQ (nine (brackwen::gainFromDecibels (-shapeCompensationDb[curve])), factors[curve])
            << "curve " << curve;
    }
}

}  // namespace
