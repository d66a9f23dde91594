#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Exact stability tests for the band filters' denominators. Signs of polynomial expressions in the coefficients are
// decided without any rounding error by carrying every intermediate value as a floating-point expansion. Whatever
// cannot be evaluated exactly within fixed limits makes the verdict "not stable": a test never accepts a pole on or
// outside the unit circle. Nothing here allocates, throws or keeps state.

namespace recovered
{

// b0 * (1 - z^-2) / (1 + a1 * z^-1 + a2 * z^-2)
struct BiquadCoefficients
{
    double b0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Entry [r][c] is the coefficient of x^r in (1 - x)^c * (1 + x)^(4 - c): the bilinear substitution of a quartic's
// five coefficients, in either direction (applied twice it multiplies by 16).
inline constexpr std::array<std::array<std::int32_t, 5>, 5> bilinearTable { {
    { 1, 1, 1, 1, 1 },
    { 4, 2, 0, -2, -4 },
    { 6, 0, -2, 0, 6 },
    { 4, -2, 0, 2, -4 },
    { 1, -1, 1, -1, 1 },
} };

namespace stability
{

// An unevaluated sum of non-overlapping, non-zero doubles, least significant first; the last term carries the sign.
// Fixed capacity, copied whole. An invalid expansion has no meaningful value and poisons every later operation.
struct Expansion
{
    static constexpr std::size_t capacity = 64;

    std::array<double, capacity> component {};
    std::size_t count = 0;
    bool valid = true;
};

// Valid, non-empty and with a last term above zero.
bool isPositive (const Expansion& e) noexcept;

Expansion add (Expansion h, double q) noexcept;                       // exact h + q
Expansion difference (Expansion h, Expansion f) noexcept;             // exact h - f
Expansion product (const Expansion& a, const Expansion& b) noexcept;  // exact a * b

}  // namespace stability

// a[k] is the coefficient of z^-k. True when all four poles lie strictly inside the unit circle and the test could be
// carried out exactly.
bool stableDenominator (const std::array<double, 5>& a) noexcept;

// True when b0 is positive and finite and both poles lie strictly inside the unit circle.
bool stableBiquad (const BiquadCoefficients& c) noexcept;

}  // namespace recovered
