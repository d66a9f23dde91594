/*
 * Designs an eighth-order band-pass from two float-rounded edge frequencies and returns the first
 * design that passes the stability tests. designBandpass tries the direct fourth-order sections
 * first, then the four-biquad cascade built from the same prewarped edges, then widenedDesign,
 * which doubles the band about its centre and retries the direct form, and finally silence.
 * rawBandpassCoefficients and rawBiquadCascade compute coefficients without testing them;
 * acceptable tests them with stableDenominator, stableBiquad and a finiteness check. A call builds
 * at most 22 designs.
 */
#include "Bandpass.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace recovered
{
namespace
{
constexpr double pi = 3.141592653589793;

// The bound replaces the value only when it lies beyond it.
double atMost (double value, double bound) noexcept { return bound < value ? bound : value; }
double atLeast (double value, double bound) noexcept { return bound > value ? bound : value; }

// Rounds to the nearest float and back, so a clamped edge is a float quantity like the other
// edges.
double roundedToFloat (double x) noexcept { return static_cast<double> (static_cast<float> (x)); }

// x^n as 2^(n log2|x|), not as a product: the direct coefficients, and so borderline acceptance, rest on these bits.
double power (double x, int n) noexcept
{
    // A zero base returns 0 at once, since log2 of 0 is minus infinity.
    if (x == 0.0)
        return 0.0;

    const double magnitude = std::exp2 (static_cast<double> (n) * std::log2 (std::fabs (x)));
    // Only n = 1 restores the sign; with n = 2 the result is positive, so power (-3, 2) is 2^(2
    // log2 3), about 9.
    return (n == 1 && x < 0.0) ? -magnitude : magnitude;
}

// tan (pi f / fs), the prewarped edge for the bilinear transform; it grows without bound as f
// nears fs / 2.
double prewarp (double frequency, double sampleRate) noexcept { return std::tan ((frequency / sampleRate) * pi); }

bool allFinite (const std::array<double, 5>& v) noexcept
{
    for (const double x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

bool acceptable (const DirectSections& d) noexcept
{
    return stableDenominator (d.a1) && allFinite (d.b1) && stableDenominator (d.a2) && allFinite (d.b2);
}

bool acceptable (const BiquadCascade& cascade) noexcept
{
    for (const auto& biquad : cascade.biquads)
        if (! stableBiquad (biquad))
            return false;
    return true;
}

struct Section
{
    std::array<double, 5> b {};
    std::array<double, 5> a {};
};

// The prototype s^2 + c s + 1 under s -> (s^2 + W) / (B s), through the bilinear transform, normalised to a[0] = 1.
Section directSection (double c, double b, double bSquared, double w, double wSquared) noexcept
{
    // den[i] is the coefficient of s^i in (s^2 + W)^2 + cB s (s^2 + W) + B^2 s^2, which is the
    // prototype denominator times B^2 s^2; the numerator is the B^2 s^2 term alone.
    const std::array<double, 5> den { wSquared, w * (c * b), (w + w) + bSquared, c * b, 1.0 };
    const std::array<double, 5> num { 0.0, 0.0, bSquared, 0.0, 0.0 };

    Section s;
    // Each digital coefficient k is a sum of the five analog coefficients weighted by
    // bilinearTable, accumulated in the same order for numerator and denominator.
    for (std::size_t k = 0; k < 5; ++k)
    {
        double bk = 0.0;
        double ak = 0.0;
        for (std::size_t i = 0; i < 5; ++i)
        {
            const double t = static_cast<double> (bilinearTable[k][i]);
            bk = bk + t * num[i];
            ak = ak + t * den[i];
        }
        s.b[k] = bk;
        s.a[k] = ak;
    }

    // Dividing by the unnormalised a[0] makes a[0] exactly 1; a zero a0 yields non-finite b
    // entries, which allFinite then rejects.
    const double a0 = s.a[0];
    for (std::size_t k = 0; k < 5; ++k)
    {
        s.b[k] = s.b[k] / a0;
        s.a[k] = s.a[k] / a0;
    }
    return s;
}

bool cascadeApplies (double sampleRate, double low, double high) noexcept
{
    // Unlike the direct path, the cascade needs an ordered band from 0 Hz up to strictly below
    // Nyquist.
    return std::isfinite (low) && low >= 0.0 && std::isfinite (high) && low < high && high < 0.5 * sampleRate;
}

// Doubles the band about its centre until a direct design passes, or gives up with silence.
BandpassDesign widenedDesign (double fs, double low, double high) noexcept
{
    // At 48000 Hz the ceiling is 23760 Hz and the minimum width is 0.48 Hz.
    const double ceiling = 0.495 * fs;

    // A band narrower than 0.1 Hz first becomes 0.1 Hz wide; low moves down only when the ceiling
    // leaves less than 0.05 Hz above it.
    if (high - low < 0.1)
    {
        high = atMost (low + 0.1, ceiling);
        if (high - low < 0.05)
            low = atLeast (high - 0.1, 0.0);
    }

    const double minimumWidth = 1e-5 * fs;

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const DirectSections d = rawBandpassCoefficients (fs, low, high);
        if (acceptable (d))
            return d;

        // Trace: low 1000 and high 1000.1 give w = max (0.2, 0.48) = 0.48 and m = 1000.05, so the
        // next try is 999.81 to 1000.29. Later tries double the width, with low kept at 1 Hz or
        // more and high at the ceiling or less.
        const double w = atLeast (2.0 * (high - low), minimumWidth);
        const double m = (high + low) * 0.5;
        low = atLeast (m - w * 0.5, 1.0);
        high = atMost (atLeast (low + w, m + w * 0.5), ceiling);
    }

    return SilentDesign {};
}
}  // namespace

DirectSections rawBandpassCoefficients (double sampleRate, double low, double high) noexcept
{
    const double wl = prewarp (low, sampleRate);
    const double wh = prewarp (high, sampleRate);
    const double bandwidth = wh - wl;
    const double centre = wl * wh;

    // The edges pass through power so that the direct coefficients are built from exactly these
    // bits; the cascade squares by plain multiplication instead.
    const double b = power (bandwidth, 1);
    const double bSquared = power (bandwidth, 2);
    const double w = power (centre, 1);
    const double wSquared = power (centre, 2);

    DirectSections d;

    for (int s = 1; s <= 2; ++s)
    {
        // c is 2 cos (3 pi / 8), about 0.765, for s = 1 and 2 cos (pi / 8), about 1.848, for s =
        // 2. These are the two prototype sections s^2 + c s + 1, and the same c values the cascade
        // pairs with its poles.
        const double c = -2.0 * std::cos ((static_cast<double> (2 * s + 3) * pi) * 0.125);
        const Section section = directSection (c, b, bSquared, w, wSquared);
        (s == 1 ? d.b1 : d.b2) = section.b;
        (s == 1 ? d.a1 : d.a2) = section.a;
    }
    return d;
}

BiquadCascade rawBiquadCascade (double sampleRate, double low, double high) noexcept
{
    using Complex = std::complex<double>;

    const double wl = prewarp (low, sampleRate);
    const double wh = prewarp (high, sampleRate);
    const double b = wh - wl;
    const double w = wh * wl;
    const double bSquared = b * b;
    const double wSquared = w * w;
    const double twoW = w + w;
    const double fourW = w * 4.0;

    struct PrototypePole
    {
        Complex p;
        double c;
    };
    // Each entry is one pole of a conjugate pair, with c = -2 Re(p); its conjugate would give the
    // same biquad, so only these two poles are listed.
    const std::array<PrototypePole, 2> poles { {
        { Complex (-0.3826834323650897, 0.9238795325112867), 0.7653668647301795 },
        { Complex (-0.9238795325112867, 0.38268343236508984), 1.8477590650225735 },
    } };

    BiquadCascade cascade;
    std::size_t next = 0;

    for (const auto& [p, c] : poles)
    {
        // The band-pass map turns prototype pole p into the two roots of s^2 - B p s + W = 0,
        // namely (Bp ± sqrt (B^2 p^2 - 4W)) / 2.
        Complex disc = (bSquared * p) * p;
        disc -= fourW;
        const Complex r = std::sqrt (disc);
        const Complex bp = b * p;
        const std::array<Complex, 2> analog { (bp + r) * 0.5, (bp - r) * 0.5 };

        // The section's denominator at s = 1 is its z^0 coefficient after the bilinear map; the pair splits the
        // section's gain sqrt(B^2 / D) each.
        const double d = (c * b + (twoW + (bSquared + (wSquared + w * (c * b))))) + 1.0;
        const double g = std::sqrt (bSquared / d);

        for (const Complex& s : analog)
        {
            // Bilinear map on the prewarped scale. The biquad denominator z^2 - 2 Re(z) z + |z|^2
            // pairs this root with its conjugate, and process applies the numerator as b0 (1 -
            // z^-2).
            const Complex z = (1.0 + s) / (1.0 - s);
            // next runs from 0 to 3: two prototype poles, two band-pass roots each.
            cascade.biquads[next++] = BiquadCoefficients { g, -2.0 * z.real(), std::norm (z) };
        }
    }
    return cascade;
}

BandpassDesign designBandpass (double fs, double lo, double hi, bool guard)
{
    // NaN and non-positive rates fail here, since ! (fs > 0) holds for NaN.
    if (! (fs > 0.0) || ! std::isfinite (fs) || ! std::isfinite (lo) || ! std::isfinite (hi))
        throw std::invalid_argument ("finite frequencies and positive sample rate required");

    if (guard)
    {
        // Example at 48000 Hz: lo = 100 becomes 115, and any lo above 23040 is first held at
        // 23040.
        lo = 1.15 * atMost (lo, 0.48 * fs);
        hi = atMost (hi, 0.49 * fs);
    }

    // The edges are single-precision quantities: equal floats mean an empty band, whatever the doubles were.
    float floatLow = static_cast<float> (lo);
    float floatHigh = static_cast<float> (hi);
    // Reversed edges are swapped rather than rejected.
    if (floatLow > floatHigh)
        std::swap (floatLow, floatHigh);

    double low = static_cast<double> (floatLow);
    double high = static_cast<double> (floatHigh);

    // Only an edge above Nyquist is pulled in; an edge exactly at fs / 2 stays.
    if (high > 0.5 * fs)
        high = roundedToFloat (0.495 * fs);
    if (low < 0.0)
        low = 1.0;

    // Edges that round to the same float give silence. A double beyond the float range is infinite
    // by this point and skips this test.
    if (std::isfinite (low) && low == high)
        return SilentDesign {};

    if (const DirectSections direct = rawBandpassCoefficients (fs, low, high); acceptable (direct))
        return direct;

    if (cascadeApplies (fs, low, high))
        if (const BiquadCascade cascade = rawBiquadCascade (fs, low, high); acceptable (cascade))
            return cascade;

    // Reached when the direct design fails and the cascade either does not apply or fails too.
    return widenedDesign (fs, low, high);
}

}  // namespace recovered
