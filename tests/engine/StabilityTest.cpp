/*
 * Checks the exact expansion arithmetic in recovered::stability and the stability verdicts built
 * on it. An Expansion keeps up to 64 doubles in component, ordered from smallest magnitude, with a
 * count and a valid flag. add, difference and product combine expansions without rounding, drop
 * zero terms, and clear valid on overflow, non-finite input, a result beyond 64 terms, or a risk
 * of inexact tiny terms; an invalid operand always yields an invalid result. stableDenominator
 * judges five coefficients of z^-k and stableBiquad three values, and both reject non-finite or
 * non-positive leading values and poles on the unit circle.
 */
#include "Stability.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using recovered::BiquadCoefficients;
using recovered::stability::Expansion;
namespace st = recovered::stability;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Fills terms without any check, so callers list them smallest first.
Expansion expansionOf (std::initializer_list<double> terms)
{
    Expansion e;
    for (const double t : terms)
        e.component[e.count++] = t;
    return e;
}

std::vector<double> termsOf (const Expansion& e)
{
    // Only the first count components are meaningful.
    return { e.component.begin(), e.component.begin() + static_cast<std::ptrdiff_t> (e.count) };
}

Expansion invalid()
{
    // A default Expansion is valid and empty, so only the flag needs clearing.
    Expansion e;
    e.valid = false;
    return e;
}

TEST (StabilityTest, ExpansionAddKeepsLowBitsAsSeparateTermsAndDropsZeros)
{
    // 2^-60 is below half an ulp of 1, so a double sum would lose it; the expansion keeps it as
    // its own term.
    const double tiny = std::ldexp (1.0, -60);

    const Expansion a = st::add (expansionOf ({ tiny }), 1.0);
    ASSERT_TRUE (a.valid);
    EXPECT_EQ (termsOf (a), (std::vector<double> { tiny, 1.0 }));

    const Expansion b = st::add (a, -1.0);
    ASSERT_TRUE (b.valid);
    EXPECT_EQ (termsOf (b), (std::vector<double> { tiny }));

    // An exact zero leaves no terms and stays valid.
    const Expansion c = st::add (b, -tiny);
    EXPECT_TRUE (c.valid);
    EXPECT_EQ (c.count, 0u);

    EXPECT_EQ (st::add (Expansion {}, 0.0).count, 0u);
    EXPECT_EQ (termsOf (st::add (Expansion {}, -3.0)), (std::vector<double> { -3.0 }));
}

TEST (StabilityTest, ExpansionAddFailsOnOverflowOrNonFiniteTerm)
{
    const double big = std::numeric_limits<double>::max();
    // max + max overflows double.
    EXPECT_FALSE (st::add (expansionOf ({ big }), big).valid);
    EXPECT_FALSE (st::add (expansionOf ({ 1.0 }), nan).valid);
    EXPECT_FALSE (st::add (expansionOf ({ 1.0 }), -inf).valid);
    // An empty expansion cannot hold an infinite "exact" value either.
    EXPECT_FALSE (st::add (Expansion {}, inf).valid);
    EXPECT_FALSE (st::add (Expansion {}, nan).valid);
}

TEST (StabilityTest, ExpansionAddBeyondSixtyFourTermsIsInvalid)
{
    // Deliberately overlapping terms, so that every step of the walk leaves an error term of 1: n input terms give
    // n error terms plus the final sum.
    const auto build = [] (std::size_t ones)
    {
        Expansion e;
        e.component[e.count++] = std::ldexp (1.0, 100);
        for (std::size_t k = 0; k < ones; ++k)
            e.component[e.count++] = 1.0;
        return e;
    };

    // 62 ones plus 2^100 make 63 terms. Adding 1 gives 63 error terms plus the sum, exactly the
    // 64-term limit; 63 ones would need 65.
    const Expansion fits = st::add (build (62), 1.0);
    ASSERT_TRUE (fits.valid);
    EXPECT_EQ (fits.count, 64u);

    EXPECT_FALSE (st::add (build (63), 1.0).valid);
}

TEST (StabilityTest, ExpansionInvalidityPropagates)
{
    const Expansion one = expansionOf ({ 1.0 });

    EXPECT_FALSE (st::add (invalid(), 1.0).valid);
    EXPECT_FALSE (st::difference (invalid(), one).valid);
    EXPECT_FALSE (st::difference (one, invalid()).valid);
    EXPECT_FALSE (st::difference (Expansion {}, invalid()).valid);
    EXPECT_FALSE (st::product (invalid(), one).valid);
    EXPECT_FALSE (st::product (one, invalid()).valid);
    EXPECT_FALSE (st::product (Expansion {}, invalid()).valid);
    EXPECT_FALSE (st::isPositive (invalid()));
}

TEST (StabilityTest, ExpansionDifferenceIsExact)
{
    const double tiny = std::ldexp (1.0, -80);
    // The 2^-80 term survives exactly where a double subtraction would also keep it only by luck
    // of ordering.
    const Expansion d = st::difference (expansionOf ({ tiny, 1.0 }), expansionOf ({ 1.0 }));
    ASSERT_TRUE (d.valid);
    EXPECT_EQ (termsOf (d), (std::vector<double> { tiny }));

    EXPECT_EQ (termsOf (st::difference (expansionOf ({ 2.0 }), Expansion {})), (std::vector<double> { 2.0 }));
    // An infinite subtrahend makes the result invalid.
    EXPECT_FALSE (st::difference (expansionOf ({ 2.0 }), expansionOf ({ inf })).valid);
}

TEST (StabilityTest, ExpansionProductIsExactWithinItsExponentRange)
{
    // (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60: the last term is the rounding error of the double product.
    const Expansion square =
        st::product (expansionOf ({ 1.0 + std::ldexp (1.0, -30) }), expansionOf ({ 1.0 + std::ldexp (1.0, -30) }));
    ASSERT_TRUE (square.valid);
    EXPECT_EQ (termsOf (square), (std::vector<double> { std::ldexp (1.0, -60), 1.0 + std::ldexp (1.0, -29) }));

    // Exponents -479 + -479 stay within range; -499 + -499 would risk an inexact subnormal error term.
    const Expansion small =
        st::product (expansionOf ({ std::ldexp (1.0, -480) }), expansionOf ({ std::ldexp (1.0, -480) }));
    ASSERT_TRUE (small.valid);
    // 2^-960 is exact and well inside the normal range.
    EXPECT_EQ (termsOf (small), (std::vector<double> { std::ldexp (1.0, -960) }));

    // Rejected by exponent range even though 2^-1000 itself is a normal double.
    EXPECT_FALSE (
        st::product (expansionOf ({ std::ldexp (1.0, -500) }), expansionOf ({ std::ldexp (1.0, -500) })).valid);

    // 1e400 exceeds double range.
    EXPECT_FALSE (st::product (expansionOf ({ 1e200 }), expansionOf ({ 1e200 })).valid);

    const Expansion empty = st::product (Expansion {}, expansionOf ({ 3.0 }));
    EXPECT_TRUE (empty.valid);
    EXPECT_EQ (empty.count, 0u);
}

TEST (StabilityTest, ExpansionHurwitzTermsOfThePolesAtTheOrigin)
{
    // The s-plane rows of z^4 (all poles at the origin), as the denominator test builds them from (0.5, 0, 0, 0, 0).
    const Expansion p0 = expansionOf ({ 0.5 }), p1 = expansionOf ({ 2.0 }), p2 = expansionOf ({ 3.0 }),
                    p3 = expansionOf ({ 2.0 }), p4 = expansionOf ({ 0.5 });

    // 2 × 3 − 0.5 × 2 = 5.
    const Expansion delta2 = st::difference (st::product (p3, p2), st::product (p4, p1));
    EXPECT_EQ (termsOf (delta2), (std::vector<double> { 5.0 }));

    // 2 × 3 × 2 − 0.5 × 4 − 4 × 0.5 = 12 − 2 − 2 = 8.
    const Expansion delta3 =
        st::difference (st::difference (st::product (st::product (p3, p2), p1), st::product (p4, st::product (p1, p1))),
                        st::product (st::product (p3, p3), p0));
    EXPECT_EQ (termsOf (delta3), (std::vector<double> { 8.0 }));
}

// One stableDenominator input and its expected verdict.
struct DenominatorCase
{
    const char* what;
    std::array<double, 5> a;
    bool stable;
};

// (z - r)^4 as coefficients of z^-k.
std::array<double, 5> quadruplePole (double r)
{
    // Binomial expansion of (1 − r z^-1)^4, so all four poles sit at z = r.
    return { 1.0, -4.0 * r, 6.0 * r * r, -4.0 * r * r * r, r * r * r * r };
}

TEST (StabilityTest, StableDenominatorVerdicts)
{
    // The smallest positive subnormal double.
    const double tiny = std::ldexp (1.0, -1074);
    // Poles exactly on the circle are unstable. A pure power-of-two scale does not change the
    // verdict unless scaling would lose a coefficient, as with the smallest subnormal. 8 − 4z^-1
    // has its pole at 0.5.
    const DenominatorCase cases[] = {
        { "all poles at the origin", { 1, 0, 0, 0, 0 }, true },
        { "pole at z = 1", { 1, -1, 0, 0, 0 }, false },
        { "pole at z = -1", { 1, 1, 0, 0, 0 }, false },
        { "leading zero", { 0, 0, 0, 0, 0 }, false },
        { "leading negative", { -1, 0, 0, 0, 0 }, false },
        { "leading NaN", { nan, 0, 0, 0, 0 }, false },
        { "leading infinite", { inf, 0, 0, 0, 0 }, false },
        { "NaN coefficient", { 1, 0, nan, 0, 0 }, false },
        { "infinite coefficient", { 1, 0, 0, 0, -inf }, false },
        { "smallest subnormal lost when scaled", { 1, 0, 0, 0, tiny }, false },
        { "subnormal leading coefficient scales exactly", { std::ldexp (1.0, -1060), 0, 0, 0, 0 }, true },
        { "poles on the unit circle at +-i", { 1, 0, 2, 0, 1 }, false },
        { "quadruple pole at 0.999", quadruplePole (0.999), true },
        { "quadruple pole at -0.999", quadruplePole (-0.999), true },
        { "quadruple pole at 1.001", quadruplePole (1.001), false },
        { "scaled by 2^600", { std::ldexp (1.0, 600), 0, 0, 0, 0 }, true },
        { "scaled by 8", { 8, -4, 0, 0, 0 }, true },
        { "pole at z = 2", { 1, -2, 0, 0, 0 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (recovered::stableDenominator (c.a), c.stable) << c.what;
}

TEST (StabilityTest, StableDenominatorProductOfStableBiquadsNearTheCircle)
{
    // Two resonant pairs at radius 1 - 2^-20 and their mirror beyond the circle: the exact test separates them
    // although the coefficients differ only in their last bits.
    const auto quartic = [] (double r)
    {
        // Each factor 1 + a1 z^-1 + a2 z^-2 has complex poles at radius r, at angles ±0.3 and ±1.1
        // radians.
        const double a1 = -2.0 * r * std::cos (0.3), a2 = r * r;
        const double b1 = -2.0 * r * std::cos (1.1), b2 = r * r;
        // Coefficients of the product of the two quadratics.
        return std::array<double, 5> { 1.0, a1 + b1, a2 + a1 * b1 + b2, a1 * b2 + b1 * a2, a2 * b2 };
    };
    EXPECT_TRUE (recovered::stableDenominator (quartic (1.0 - std::ldexp (1.0, -20))));
    EXPECT_FALSE (recovered::stableDenominator (quartic (1.0 + std::ldexp (1.0, -20))));
}

TEST (StabilityTest, StableBiquadVerdicts)
{
    struct Case
    {
        const char* what;
        BiquadCoefficients c;
        bool stable;
    };
    // The first value must be positive and finite. a2 = ±1 puts poles on the circle. 1 ± 1.5z^-1 +
    // 0.5z^-2 factors as (1 ± z^-1)(1 ± 0.5z^-1), with a pole at ∓1. In the resonance case 1 −
    // 1.9999 + 0.99991 = 0.00001 > 0.
    const Case cases[] = {
        { "poles at the origin", { 1, 0, 0 }, true },
        { "zero gain", { 0, 0, 0 }, false },
        { "negative gain", { -1, 0, 0 }, false },
        { "infinite gain", { inf, 0, 0 }, false },
        { "NaN a1", { 1, nan, 0 }, false },
        { "infinite a2", { 1, 0, inf }, false },
        { "a2 = 1", { 1, 0, 1 }, false },
        { "a2 = -1", { 1, 0, -1 }, false },
        { "pole at z = -1", { 1, 1.5, 0.5 }, false },
        { "pole at z = 1", { 1, -1.5, 0.5 }, false },
        // 1 + a1 + a2 is exactly 2^-54, although summing in double from the left gives 0.
        { "stable by 2^-54", { 1, -0.49999999999999994, -0.5 }, true },
        { "unstable by 2^-53", { 1, -0.5000000000000001, -0.5 }, false },
        { "resonance", { 1e-9, -1.9999, 0.99991 }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (recovered::stableBiquad (c.c), c.stable) << c.what;
}

TEST (StabilityTest, BilinearTableAppliedTwiceMultipliesBySixteen)
{
    // The square of the 5×5 integer table is 16 (2^4) times the identity, so applying it twice
    // returns the coefficients scaled by 16.
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 5; ++c)
        {
            int sum = 0;
            for (std::size_t k = 0; k < 5; ++k)
                sum += recovered::bilinearTable[r][k] * recovered::bilinearTable[k][c];
            EXPECT_EQ (sum, r == c ? 16 : 0) << r << ", " << c;
        }
}

}  // namespace
