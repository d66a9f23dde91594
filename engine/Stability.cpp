#include "Stability.h"

#include <cmath>
#include <cstdlib>

namespace recovered
{
namespace stability
{
namespace
{
Expansion invalidExpansion() noexcept
{
    Expansion e;
    e.valid = false;
    return e;
}

// Products whose exponents sum below this could leave an error term in the subnormal range, where it is no longer
// exact.
constexpr int lowestProductExponent = -968;
}  // namespace

bool isPositive (const Expansion& e) noexcept { return e.valid && e.count > 0 && e.component[e.count - 1] > 0.0; }

namespace
{
// add() in place: the callers that accumulate would otherwise copy the whole fixed-capacity array twice per term.
void accumulate (Expansion& h, double q) noexcept
{
    if (! h.valid)
    {
        h.count = 0;
        return;
    }

    if (h.count == 0)
    {
        // An infinite or NaN term would be a "valid" value that no exact sum can hold.
        if (! std::isfinite (q))
            h.valid = false;
        else if (q != 0.0)
        {
            h.component[0] = q;
            h.count = 1;
        }
        return;
    }

    // Grow-expansion with zero elimination, written in place: the result never has more terms than were read.
    double big = q;
    std::size_t written = 0;

    for (std::size_t k = 0; k < h.count; ++k)
    {
        const double term = h.component[k];
        const double s = big + term;

        if (! std::isfinite (s))
        {
            h = invalidExpansion();
            return;
        }

        const double bv = s - big;
        const double av = s - bv;
        const double err = (term - bv) + (big - av);

        if (err != 0.0)
        {
            if (written == Expansion::capacity)
            {
                h = invalidExpansion();
                return;
            }
            h.component[written++] = err;
        }

        big = s;
    }

    if (big != 0.0)
    {
        if (written == Expansion::capacity)
        {
            h = invalidExpansion();
            return;
        }
        h.component[written++] = big;
    }

    h.count = written;
}
}  // namespace

Expansion add (Expansion h, double q) noexcept
{
    accumulate (h, q);
    return h;
}

Expansion difference (Expansion h, Expansion f) noexcept
{
    if (! h.valid || ! f.valid)
        return invalidExpansion();

    for (std::size_t k = 0; k < f.count; ++k)
    {
        const double term = f.component[k];

        if (! std::isfinite (term))
            return invalidExpansion();

        accumulate (h, -term);

        if (! h.valid)
            return h;
    }

    return h;
}

Expansion product (const Expansion& a, const Expansion& b) noexcept
{
    if (! a.valid || ! b.valid)
        return invalidExpansion();

    Expansion h;

    for (std::size_t i = 0; i < a.count; ++i)
    {
        for (std::size_t j = 0; j < b.count; ++j)
        {
            const double x = a.component[i];
            const double y = b.component[j];

            int ea = 0;
            int eb = 0;
            std::frexp (x, &ea);
            std::frexp (y, &eb);

            if (ea + eb < lowestProductExponent)
                return invalidExpansion();

            // Two-product: the explicit fused multiply-add yields the exact rounding error of x * y.
            const double p = x * y;
            const double e = std::fma (x, y, -p);

            if (! std::isfinite (p) || ! std::isfinite (e))
                return invalidExpansion();

            accumulate (h, e);
            accumulate (h, p);

            if (! h.valid)
                return h;
        }
    }

    return h;
}

}  // namespace stability

bool stableDenominator (const std::array<double, 5>& a) noexcept
{
    using namespace stability;

    if (! (a[0] > 0.0) || ! std::isfinite (a[0]))
        return false;

    for (std::size_t k = 1; k < 5; ++k)
        if (! std::isfinite (a[k]))
            return false;

    // Scale by a power of two so that the largest magnitude lies in [0.5, 1); a coefficient that would lose bits as
    // a subnormal cannot be scaled exactly and fails the test.
    double largest = a[0];
    for (std::size_t k = 1; k < 5; ++k)
        if (std::fabs (a[k]) > largest)
            largest = std::fabs (a[k]);

    int exponent = 0;
    std::frexp (largest, &exponent);

    std::array<double, 5> c {};
    for (std::size_t k = 0; k < 5; ++k)
    {
        c[k] = std::scalbn (a[k], -exponent);
        if (std::scalbn (c[k], exponent) != a[k])
            return false;
    }

    // The s-plane coefficients under z = (1 + s) / (1 - s), each summed exactly and required positive as soon as it
    // is built.
    std::array<Expansion, 5> p {};
    for (std::size_t i = 0; i < 5; ++i)
    {
        Expansion row;
        for (std::size_t j = 0; j < 5; ++j)
        {
            const std::int32_t t = bilinearTable[i][j];
            const double term = t > 0 ? c[j] : -c[j];
            for (std::int32_t n = 0; n < std::abs (t); ++n)
                accumulate (row, term);
        }

        if (! isPositive (row))
            return false;

        p[i] = row;
    }

    // Routh-Hurwitz for P4 s^4 + P3 s^3 + P2 s^2 + P1 s + P0 with all coefficients already positive.
    const Expansion p32 = product (p[3], p[2]);
    const Expansion delta2 = difference (p32, product (p[4], p[1]));
    if (! isPositive (delta2))
        return false;

    const Expansion delta3 = difference (difference (product (p32, p[1]), product (p[4], product (p[1], p[1]))),
                                         product (product (p[3], p[3]), p[0]));
    return isPositive (delta3);
}

bool stableBiquad (const BiquadCoefficients& c) noexcept
{
    using namespace stability;

    if (! (c.b0 > 0.0) || ! std::isfinite (c.b0) || ! std::isfinite (c.a1) || ! std::isfinite (c.a2))
        return false;

    if (! (std::fabs (c.a2) < 1.0))
        return false;

    // The stability triangle's two edges, 1 + a1 + a2 > 0 and 1 - a1 + a2 > 0, decided on exact sums.
    const Expansion one = add (Expansion {}, 1.0);
    const Expansion e1 = add (add (one, c.a1), c.a2);
    const Expansion e2 = add (add (one, -c.a1), c.a2);

    return isPositive (e1) && isPositive (e2);
}

}  // namespace recovered
