/*
 * Tests the band-pass designer and the Bandpass filter that runs its designs. designBandpass is
 * checked against the raw designers at exact expected corners, then for silent results, thrown
 * errors, numerator shape and Butterworth response, which magnitude computes from the
 * coefficients. The filter tests reach into the public design, directState and biquadState fields,
 * using stateIsZero and dirtyState. They cover how install, NaN or infinite input, and stage
 * outputs beyond the float range return the filter to rest. They also check where samples are
 * rounded to float between stages. The last tests run design and processing under an allocation
 * counter and design again on a thread with a small stack.
 */
#include "Bandpass.h"

#include "AllocationCounter.h"

#include <cmath>
#include <complex>
#include <limits>
#include <pthread.h>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using recovered::Bandpass;
using recovered::BandpassDesign;
using recovered::BiquadCascade;
using recovered::DirectSections;
using recovered::SilentDesign;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The largest finite float, held as a double; the overflow cases use it to show that a stage
// output exactly at the float limit is kept, not cleared.
constexpr double largestFloat = 3.4028234663852886e38;

// Rounds through float and back, reproducing the float rounding seen in the expected corners:
// floatOf (1.15 * 25) is 28.75 although the double product is 28.749999999999996.
double floatOf (double x) { return static_cast<double> (static_cast<float> (x)); }

bool sameDirect (const DirectSections& x, const DirectSections& y)
{
    // Exact equality of all four coefficient arrays, so a design must match the raw designer bit
    // for bit, not approximately.
    return x.b1 == y.b1 && x.a1 == y.a1 && x.b2 == y.b2 && x.a2 == y.a2;
}

bool sameCascade (const BiquadCascade& x, const BiquadCascade& y)
{
    // Compares b0, a1 and a2 of each of the four biquads, the same fields magnitude and
    // gainBiquads use for a biquad.
    for (std::size_t i = 0; i < 4; ++i)
        if (x.biquads[i].b0 != y.biquads[i].b0 || x.biquads[i].a1 != y.biquads[i].a1
            || x.biquads[i].a2 != y.biquads[i].a2)
            return false;
    return true;
}

// |H(e^jw)| evaluated in long double, so that the check measures the coefficients rather than the evaluation.
double magnitude (const BandpassDesign& design, double fs, double f)
{
    using C = std::complex<long double>;
    // Normalised angular frequency w = 2 pi f / fs, kept in long double with a long double value
    // of pi.
    const long double w =
        2.0L * 3.14159265358979323846264338327950288L * static_cast<long double> (f) / static_cast<long double> (fs);
    const C zInv = std::polar (1.0L, -w);

    // Evaluates the sum of coefficient (k) * z^-k for k below n, building each power of z^-1 by
    // one multiplication per term.
    const auto poly = [&] (auto coefficient, int n)
    {
        C sum = 0, power = 1;
        for (int k = 0; k < n; ++k, power *= zInv)
            sum += static_cast<long double> (coefficient (k)) * power;
        return sum;
    };

    C h = 1;
    if (const auto* d = std::get_if<DirectSections> (&design))
    {
        // Each direct section is a five-tap numerator over a five-tap denominator, and the
        // response is the product of the two ratios.
        h = poly ([&] (int k) { return d->b1[k]; }, 5) / poly ([&] (int k) { return d->a1[k]; }, 5)
            * poly ([&] (int k) { return d->b2[k]; }, 5) / poly ([&] (int k) { return d->a2[k]; }, 5);
    }
    else if (const auto* c = std::get_if<BiquadCascade> (&design))
    {
        for (const auto& q : c->biquads)
        {
            // A biquad's numerator is b0 (1 - z^-2) and its denominator 1 + a1 z^-1 + a2 z^-2, so
            // each of the four stages multiplies into h.
            const double num[3] = { q.b0, 0.0, -q.b0 };
            const double den[3] = { 1.0, q.a1, q.a2 };
            h *= poly ([&] (int k) { return num[k]; }, 3) / poly ([&] (int k) { return den[k]; }, 3);
        }
    }
    else
        h = 0;

    return static_cast<double> (std::abs (h));
}

// ---------------------------------------------------------------------------------------------------------------
// Design

struct EdgeCase
{
    const char* what;
    double fs, lo, hi;
    // Forwarded as designBandpass's fourth argument; in the table it raises the lower edge by 1.15
    // (rounded to float) and brings Nyquist edges lower, e.g. 22049.998046875 becomes 21609, which
    // is 0.49 x 44100.
    bool guard;
    double low, high;  // the corners the design must have
    std::size_t form;  // index into BandpassDesign
};

// Each case fixes the corners and form the designer must pick, and compares its output with the
// raw designer run at those corners, so every clamp, exchange and widening step is pinned exactly.
TEST (BandpassTest, DesignBandpassCornersAndForm)
{
    // Worked values: 30000 with the guard off becomes 23760, which is 0.495 x 48000, and a
    // negative lower edge is held at 1 Hz.
    const EdgeCase cases[] = {
        // The five default edges: each band passes as direct sections at the first attempt.
        { "band 0", 44100, 25, 136.24078369140625, true, 28.75, 136.24078369140625, 0 },
        { "band 1", 44100, 136.24078369140625, 742.4620361328125, true, floatOf (1.15 * 136.24078369140625),
          742.4620361328125, 0 },
        { "band 2", 44100, 742.4620361328125, 4046.14453125, true, floatOf (1.15 * 742.4620361328125), 4046.14453125,
          0 },
        { "band 3", 44100, 4046.14453125, 22049.998046875, true, 4653.06640625, 21609, 0 },
        // Guard gives 26496 and 23520, exchanged; 26496 is beyond Nyquist and becomes 0.495 fs.
        { "both edges above Nyquist", 48000, 30000, 30000, true, 23520, 23760, 0 },
        { "right order", 48000, 1150, 2000, false, 1150, 2000, 0 },
        { "wrong order", 48000, 2000, 1150, false, 1150, 2000, 0 },
        { "negative lower edge", 48000, -50, 1000, false, 1, 1000, 0 },
        { "upper edge beyond Nyquist", 48000, 100, 30000, false, 100, 23760, 0 },
        // Poles too close to z = 1 for the direct sections: the cascade takes over.
        { "narrow band at 1 Hz", 48000, 1, 1.0000001, false, 1, floatOf (1.0000001), 1 },
        // The guarded lower corner (23 Hz) lands above the upper edge, so the two are exchanged.
        { "narrow band at 20 Hz, 384 kHz", 384000, 20, 22, true, 22, floatOf (1.15 * 20), 1 },
        // A lower corner of 0 puts a pole at z = 1 in both forms; one widening step holds it at 1 Hz.
        { "lower corner at 0 Hz", 48000, 0, 1000, false, 1, 2001, 0 },
        // Both edges below 1 Hz: the band is first widened to 0.1 Hz above the 1 Hz lower corner; that fails, and
        // the next attempt has the minimum width (1e-5 fs) above the lower corner held at 1 Hz.
        { "negative lower edge, upper below 1 Hz", 48000, -5, 0.5, false, 1, 1.0 + 1e-5 * 48000, 0 },
        // Without the guard both edges stay beyond Nyquist: the upper one is capped below the lower one, so the
        // widening puts the band 0.1 Hz wide under the unrounded cap of 0.495 fs.
        { "both edges beyond Nyquist, guard off", 48000, 28800, 33600, false, 0.495 * 48000 - 0.1, 0.495 * 48000, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const BandpassDesign d = recovered::designBandpass (c.fs, c.lo, c.hi, c.guard);
        // ASSERT, not EXPECT: with the wrong form, the std::get below would throw
        // bad_variant_access, so the failure ends the test first.
        ASSERT_EQ (d.index(), c.form);

        if (c.form == 0)
            EXPECT_TRUE (
                sameDirect (std::get<DirectSections> (d), recovered::rawBandpassCoefficients (c.fs, c.low, c.high)));
        else
            EXPECT_TRUE (sameCascade (std::get<BiquadCascade> (d), recovered::rawBiquadCascade (c.fs, c.low, c.high)));
    }

    // The float rounding of the guarded edge matters: 1.15 * 25 is 28.749999999999996 in double.
    EXPECT_EQ (floatOf (1.15 * 25.0), 28.75);
    // Shows the double product is not 28.75, so band 0's expected corner relies on the float
    // rounding.
    EXPECT_NE (1.15 * 25.0, 28.75);
    EXPECT_EQ (floatOf (1.15 * 4046.14453125), 4653.06640625);
}

// These edges leave no band that can be designed, and the designer returns SilentDesign rather
// than throwing.
TEST (BandpassTest, DesignBandpassEmptyOrUnrepresentableBandsAreSilent)
{
    struct Case
    {
        const char* what;
        double fs, lo, hi;
        bool guard;
    };
    // Worked cases: 1.15 x 100 is 115, the upper edge itself; and 1000.00001 rounds to the float
    // 1000, so the band has zero width.
    const Case cases[] = {
        { "guarded lower corner equals the upper edge", 44100, 100, 115, true },
        { "equal floats, guard off", 48000, 1000, 1000.00001, false },
        { "both edges at 0 Hz", 48000, 0, 0, false },
        { "positive subnormal sample rate", std::numeric_limits<double>::denorm_min(), 1000, 2000, true },
        // Edges beyond the float range: every widening attempt fails, and silence is the answer.
        { "edges beyond the float range", 1e300, 1e100, 1e200, false },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (std::holds_alternative<SilentDesign> (recovered::designBandpass (c.fs, c.lo, c.hi, c.guard)))
            << c.what;
}

TEST (BandpassTest, DesignBandpassInvalidArgumentsThrow)
{
    // Rows are sample rate, lower edge, upper edge: zero, negative or non-finite rates and
    // non-finite edges, each tried with and without the guard.
    const double cases[][3] = {
        { 0, 100, 1000 },     { -1, 100, 1000 },    { inf, 100, 1000 },   { nan, 100, 1000 },
        { 48000, inf, 1000 }, { 48000, 100, -inf }, { 48000, nan, 1000 }, { 48000, 100, nan },
    };

    for (const auto& c : cases)
        for (const bool guard : { false, true })
        {
            try
            {
                recovered::designBandpass (c[0], c[1], c[2], guard);
                // Reached only if the call returned, which counts as a failure.
                ADD_FAILURE() << "no exception for " << c[0] << ", " << c[1] << ", " << c[2];
            }
            catch (const std::invalid_argument& e)
            {
                // The message is checked word for word, not just the exception type.
                EXPECT_STREQ (e.what(), "finite frequencies and positive sample rate required");
            }
        }
}

TEST (BandpassTest, DesignBandpassDirectSectionsHaveTheBandPassShape)
{
    // With the guard off, all of these must come out as direct sections: a band at 1 to 2 Hz, a
    // band ending at Nyquist, and two bands with an upper edge at or beyond it.
    const double edges[][3] = { { 44100, 25, 136.24078369140625 }, { 48000, 1150, 2000 }, { 8000, 1, 2 },
                                { 48000, 23999, 24000 },           { 96000, 20, 40000 },  { 48000, 100, 24000 } };

    for (const auto& e : edges)
    {
        const BandpassDesign d = recovered::designBandpass (e[0], e[1], e[2], false);
        ASSERT_TRUE (std::holds_alternative<DirectSections> (d)) << e[1] << " .. " << e[2];
        const auto& s = std::get<DirectSections> (d);

        for (const auto* section : { &s.b1, &s.b2 })
        {
            const auto& b = *section;
            // Together these checks require the numerator b0 (1 - z^-2)^2 = b0 (1 - 2 z^-2 +
            // z^-4): a double zero at DC and at Nyquist, with positive gain.
            EXPECT_EQ (b[1], 0.0);
            EXPECT_EQ (b[3], 0.0);
            EXPECT_EQ (b[2], -2.0 * b[0]);
            EXPECT_EQ (b[4], b[0]);
            EXPECT_GT (b[0], 0.0);
        }
        // Both denominators are normalised to a leading 1.
        EXPECT_EQ (s.a1[0], 1.0);
        EXPECT_EQ (s.a2[0], 1.0);
    }
}

// EXPECT_EQ, not EXPECT_NEAR: the run-time expression, written in the same order of operations,
// must round to exactly the listed doubles.
TEST (BandpassTest, DesignBandpassPrototypeCoefficientsComeOutAsTabulated)
{
    // The design evaluates -2 cos(5 pi / 8) and -2 cos(7 pi / 8) at run time; the cascade uses them as constants.
    EXPECT_EQ (-2.0 * std::cos ((5.0 * 3.141592653589793) * 0.125), 0.7653668647301795);
    EXPECT_EQ (-2.0 * std::cos ((7.0 * 3.141592653589793) * 0.125), 1.8477590650225735);
}

TEST (BandpassTest, DesignBandpassDirectAndCascadeHaveTheButterworthResponse)
{
    const double fs = 48000, low = 1150, high = 2000;
    // Bilinear prewarping: tan (pi f / fs) for each edge; the band centre maps the geometric mean
    // of the warped edges back to hertz, about 1517.4 Hz here.
    const double wl = std::tan ((low / fs) * 3.141592653589793);
    const double wh = std::tan ((high / fs) * 3.141592653589793);
    const double centre = (fs / 3.141592653589793) * std::atan (std::sqrt (wl * wh));
    EXPECT_NEAR (centre, 1517.4, 0.05);

    const BandpassDesign forms[] = { recovered::rawBandpassCoefficients (fs, low, high),
                                     recovered::rawBiquadCascade (fs, low, high) };

    for (const auto& d : forms)
    {
        SCOPED_TRACE (d.index() == 0 ? "direct" : "cascade");
        // Both edges must be 3 dB down, a magnitude of sqrt (0.5), with unit gain at the warped
        // centre.
        EXPECT_NEAR (magnitude (d, fs, low), std::sqrt (0.5), 1e-9);
        EXPECT_NEAR (magnitude (d, fs, high), std::sqrt (0.5), 1e-9);
        EXPECT_NEAR (magnitude (d, fs, centre), 1.0, 1e-9);
        // Stopband depth: at 100 Hz the magnitude is about 1.9e-6.
        EXPECT_NEAR (magnitude (d, fs, 100), 1.9e-6, 0.05e-6);
        // No peak above unity inside the band, as a Butterworth response requires.
        EXPECT_LT (magnitude (d, fs, 1400), 1.0 + 1e-9);
    }

    // The cascade is what the designer would fall back to, so it must pass its own test here.
    for (const auto& q : std::get<BiquadCascade> (forms[1]).biquads)
        EXPECT_TRUE (recovered::stableBiquad (q));

    // For these edges the designer itself picks the direct form.
    EXPECT_TRUE (std::holds_alternative<DirectSections> (recovered::designBandpass (fs, low, high, false)));
}

TEST (BandpassTest, DesignBandpassEqualArgumentsGiveEqualDesigns)
{
    // Two calls with identical arguments must yield bit-identical coefficients.
    const auto a = recovered::designBandpass (44100, 742.4620361328125, 4046.14453125, true);
    const auto b = recovered::designBandpass (44100, 742.4620361328125, 4046.14453125, true);
    EXPECT_TRUE (sameDirect (std::get<DirectSections> (a), std::get<DirectSections> (b)));
}

// ---------------------------------------------------------------------------------------------------------------
// Filtering

Bandpass filterWith (const BandpassDesign& design)
{
    // Default-constructs the filter and installs the design, so the state starts at rest.
    Bandpass f;
    f.install (design);
    return f;
}

std::vector<float> run (Bandpass& f, const std::vector<float>& input)
{
    std::vector<float> out;
    out.reserve (input.size());
    // Feeds one sample at a time and keeps each output in input order.
    for (const float x : input)
        out.push_back (f.process (x));
    return out;
}

std::vector<float> testSignal (std::size_t n)
{
    // Two sines at 0.07 and 0.31 radians per sample, so the peak stays below 0.8.
    std::vector<float> s (n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<float> (0.5 * std::sin (0.07 * static_cast<double> (i))
                                   + 0.3 * std::sin (0.31 * static_cast<double> (i)));
    return s;
}

bool stateIsZero (const Bandpass& f)
{
    // Inspects every history value: four x and four y per direct section, and x1, x2, y1, y2 per
    // biquad.
    for (const auto& s : f.directState)
        for (std::size_t k = 0; k < 4; ++k)
            if (s.x[k] != 0.0 || s.y[k] != 0.0)
                return false;
    for (const auto& s : f.biquadState)
        if (s.x1 != 0.0 || s.x2 != 0.0 || s.y1 != 0.0 || s.y2 != 0.0)
            return false;
    return true;
}

void dirtyState (Bandpass& f)
{
    // Puts non-zero values everywhere, so a test can tell whether a call cleared the state.
    for (auto& s : f.directState)
        s.x.fill (0.25), s.y.fill (-0.5);
    for (auto& s : f.biquadState)
        s = { 0.1, 0.2, 0.3, 0.4 };
}

TEST (BandpassTest, NewFilterIsSilentAtRest)
{
    Bandpass f;
    // A default filter holds SilentDesign and a zero state, and outputs 0.
    EXPECT_TRUE (std::holds_alternative<SilentDesign> (f.design));
    EXPECT_TRUE (stateIsZero (f));
    EXPECT_EQ (f.process (1.0f), 0.0f);
}

TEST (BandpassTest, SilentDesignIgnoresInputButNaNStillClearsState)
{
    Bandpass f;
    dirtyState (f);
    // With a silent design, finite input, even near the float limit, gives 0 and leaves the dirty
    // state alone.
    for (const float x : { 1.0f, -3.0e38f, 0.0f })
        EXPECT_EQ (f.process (x), 0.0f);
    EXPECT_FALSE (stateIsZero (f));

    // A NaN still clears the state.
    EXPECT_EQ (f.process (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_TRUE (stateIsZero (f));
}

TEST (BandpassTest, NonFiniteInputRestartsFromRest)
{
    const BandpassDesign designs[] = { recovered::rawBandpassCoefficients (48000, 1150, 2000),
                                       recovered::rawBiquadCascade (48000, 1150, 2000) };
    const std::vector<float> signal = testSignal (400);

    // Each design is paired with each non-finite input: NaN, +inf and -inf.
    for (const auto& d : designs)
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (d.index());
            Bandpass f = filterWith (d);
            run (f, signal);
            ASSERT_FALSE (stateIsZero (f));

            // A bad sample outputs 0, clears the state and keeps the installed design.
            EXPECT_EQ (f.process (bad), 0.0f);
            EXPECT_TRUE (stateIsZero (f));
            EXPECT_EQ (d.index(), f.design.index());

            Bandpass fresh = filterWith (d);
            // Exact equality: after the reset the filter must behave sample for sample like a
            // newly installed one.
            EXPECT_EQ (run (f, signal), run (fresh, signal));
        }
}

TEST (BandpassTest, InstallClearsState)
{
    Bandpass f = filterWith (recovered::rawBiquadCascade (48000, 1150, 2000));
    dirtyState (f);
    // Installing clears the state even when the form changes from cascade to direct.
    f.install (recovered::rawBandpassCoefficients (48000, 1150, 2000));
    EXPECT_TRUE (stateIsZero (f));
    EXPECT_TRUE (std::holds_alternative<DirectSections> (f.design));
}

TEST (BandpassTest, DirectAndCascadeFormsAgree)
{
    Bandpass direct = filterWith (recovered::rawBandpassCoefficients (48000, 1150, 2000));
    Bandpass cascade = filterWith (recovered::rawBiquadCascade (48000, 1150, 2000));

    // Unit impulse, 2000 samples long, so the direct and cascade impulse responses are compared
    // sample by sample within 1e-6.
    std::vector<float> impulse (2000, 0.0f);
    impulse[0] = 1.0f;
    const auto a = run (direct, impulse);
    const auto b = run (cascade, impulse);

    double peak = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR (a[i], b[i], 1e-6) << "sample " << i;
        peak = std::max (peak, static_cast<double> (std::fabs (a[i])));
    }
    // Keeps the comparison from passing when both outputs are silent.
    EXPECT_GT (peak, 0.01);
}

// Single-tap sections make each stage's arithmetic visible: out = b[0] * u.
DirectSections gainSections (double g1, double g2)
{
    DirectSections d;
    d.b1[0] = g1;
    d.a1[0] = 1.0;
    d.b2[0] = g2;
    d.a2[0] = 1.0;
    return d;
}

// b0 * (1 - z^-2) with no feedback: the first output is b0 * x.
BiquadCascade gainBiquads (double g0, double g1, double g2, double g3)
{
    BiquadCascade c;
    c.biquads = { { { g0, 0.0, 0.0 }, { g1, 0.0, 0.0 }, { g2, 0.0, 0.0 }, { g3, 0.0, 0.0 } } };
    return c;
}

TEST (BandpassTest, StageOutputsBeyondTheFloatRangeClearTheState)
{
    struct Case
    {
        const char* what;
        BandpassDesign design;
        float input;
        float expected;
    };
    // Worked values: 1e30 x 1e9 = 1e39 exceeds the float range and clears the state. In the
    // cascade, biquad 1's 1e39 is held in double and scaled back to 1e9 by biquad 2, so it passes.
    // 1e300 x 1e30 overflows even a double.
    const Case cases[] = {
        { "direct, first section overflows", gainSections (1e30, 1.0), 1e9f, 0.0f },
        { "direct, second section overflows", gainSections (1.0, 1e30), 1e9f, 0.0f },
        { "direct, first section overflows downwards", gainSections (1e30, 1.0), -1e9f, 0.0f },
        { "direct, first section at the largest float", gainSections (largestFloat, 1.0), 1.0f,
          std::numeric_limits<float>::max() },
        { "direct, second section at the largest float", gainSections (1.0, largestFloat), 1.0f,
          std::numeric_limits<float>::max() },
        { "direct, first section infinite", gainSections (inf, 1.0), 1.0f, 0.0f },
        // The first and third biquads stay in double, so only finiteness is required of them.
        { "cascade, first biquad beyond float range", gainBiquads (1e30, 1e-30, 1.0, 1.0), 1e9f, 1e9f },
        { "cascade, second biquad overflows", gainBiquads (1.0, 1e30, 1.0, 1.0), 1e9f, 0.0f },
        { "cascade, third biquad beyond float range", gainBiquads (1.0, 1.0, 1e30, 1e-30), 1e9f, 1e9f },
        { "cascade, fourth biquad overflows", gainBiquads (1.0, 1.0, 1.0, 1e30), 1e9f, 0.0f },
        { "cascade, second biquad at the largest float", gainBiquads (1.0, largestFloat, 1.0, 1.0), 1.0f,
          std::numeric_limits<float>::max() },
        { "cascade, fourth biquad at the largest float", gainBiquads (1.0, 1.0, 1.0, largestFloat), 1.0f,
          std::numeric_limits<float>::max() },
        { "cascade, first biquad infinite", gainBiquads (1e300, 1e300, 1.0, 1.0), 1e30f, 0.0f },
        { "cascade, third biquad infinite", gainBiquads (1.0, 1.0, 1e300, 1.0), 1e30f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bandpass f = filterWith (c.design);
        const float out = f.process (c.input);

        // A zero expected output marks the cases that must clear the state.
        if (c.expected == 0.0f)
        {
            EXPECT_EQ (out, 0.0f);
            EXPECT_TRUE (stateIsZero (f));
            // With the state cleared, a zero input gives zero output.
            EXPECT_EQ (f.process (0.0f), 0.0f);  // from rest again
        }
        else
        {
            EXPECT_FLOAT_EQ (out, c.expected);
            EXPECT_FALSE (stateIsZero (f));
        }
    }
}

TEST (BandpassTest, SamplesAreRoundedToFloatBetweenTheHalves)
{
    // 1 + 2^-30 needs more bits than a float's 24-bit significand, so rounding to float gives
    // exactly 1.
    const double fine = 1.0 + std::ldexp (1.0, -30);  // not a float: rounds to 1

    Bandpass direct = filterWith (gainSections (fine, 1.0));
    EXPECT_EQ (direct.process (1.0f), 1.0f);
    // The first section's history keeps the unrounded double output, but the second section
    // receives it rounded to 1.0.
    EXPECT_EQ (direct.directState[0].y[0], fine);
    EXPECT_EQ (direct.directState[1].x[0], 1.0);
    EXPECT_EQ (direct.directState[1].y[0], 1.0);

    // Biquads 1 -> 2 and 3 -> 4 pass doubles; only 2 -> 3 is rounded.
    Bandpass cascade = filterWith (gainBiquads (fine, fine, fine, 1.0));
    cascade.process (1.0f);
    // Biquad 2 receives biquad 1's output unrounded; biquad 3 receives the rounded fine * fine;
    // biquad 4 receives the unrounded product of biquad 3.
    EXPECT_EQ (cascade.biquadState[1].x1, fine);
    EXPECT_EQ (cascade.biquadState[2].x1, floatOf (fine * fine));
    EXPECT_EQ (cascade.biquadState[3].x1, floatOf (fine * fine) * fine);
}

TEST (BandpassTest, HistoryShiftsOneSamplePerCall)
{
    Bandpass f = filterWith (recovered::rawBandpassCoefficients (48000, 1150, 2000));
    const float inputs[] = { 0.5f, -0.25f, 0.125f, 1.0f, -1.0f };
    double firstOutputs[5] {};
    for (std::size_t i = 0; i < 5; ++i)
    {
        f.process (inputs[i]);
        firstOutputs[i] = f.directState[0].y[0];
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Index 0 holds the newest sample and index 3 the fourth newest, so after five calls x[k]
        // is inputs[4 - k] and the first input has dropped out.
        EXPECT_EQ (f.directState[0].x[k], static_cast<double> (inputs[4 - k]));
        EXPECT_EQ (f.directState[0].y[k], firstOutputs[4 - k]);
        // The second section's input history is the first section's output rounded to float.
        EXPECT_EQ (f.directState[1].x[k], floatOf (firstOutputs[4 - k]));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Real-time behaviour

// Designs that exercise every path: direct, cascade, widening, silence after twenty attempts, and the early silence.
std::size_t designAllPaths()
{
    // Packs the five form indices (each 0, 1 or 2) as base-3 digits, so one comparison checks
    // every path; forms 0, 1, 0, 2, 2 give 35.
    std::size_t forms = recovered::designBandpass (44100, 25, 136.24078369140625, true).index();
    forms = forms * 3 + recovered::designBandpass (48000, 1, 1.0000001, false).index();
    forms = forms * 3 + recovered::designBandpass (48000, 0, 1000, false).index();
    forms = forms * 3 + recovered::designBandpass (1e300, 1e100, 1e200, false).index();
    forms = forms * 3 + recovered::designBandpass (48000, 1000, 1000, false).index();
    return forms;
}

// Direct, cascade, direct, silent, silent.
constexpr std::size_t allPathsForms = ((((0 * 3 + 1) * 3 + 0) * 3 + 2) * 3 + 2);

TEST (BandpassTest, RealTimeDesignAndProcessDoNotAllocate)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();

    Bandpass direct, cascade;
    // The NaN and the value near the float limit put the reset paths inside the counted region as
    // well.
    const float signal[] = { 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 3e38f };

    // Allocations are counted from here to the end of the test: design, install and every process
    // call.
    zarnak::test::ScopedAllocationCount count;
    EXPECT_EQ (designAllPaths(), allPathsForms);
    direct.install (recovered::designBandpass (48000, 1150, 2000, true));
    cascade.install (recovered::designBandpass (48000, 1, 1.0000001, false));
    for (int i = 0; i < 100; ++i)
        for (const float x : signal)
        {
            direct.process (x);
            cascade.process (x);
        }
    EXPECT_EQ (count.allocations(), 0u);
}

TEST (BandpassTest, RealTimeDesignRunsOnASmallStack)
{
    // An audio thread may have a small stack; the design must fit comfortably (sanitizers inflate frames).
#ifdef ZARNAK_SANITIZED
    constexpr std::size_t stackSize = 1024 * 1024;
#else
    // 64 KiB without sanitizers.
    constexpr std::size_t stackSize = 64 * 1024;
#endif

    pthread_attr_t attributes;
    ASSERT_EQ (pthread_attr_init (&attributes), 0);
    ASSERT_EQ (pthread_attr_setstacksize (&attributes, stackSize), 0);

    pthread_t thread;
    std::size_t forms = 0;
    // A lambda that captures nothing converts to the plain function pointer pthread_create needs,
    // via the unary plus below; the result comes back through the void* argument.
    const auto body = [] (void* result) -> void*
    {
        *static_cast<std::size_t*> (result) = designAllPaths();
        return nullptr;
    };
    ASSERT_EQ (pthread_create (&thread, &attributes, +body, &forms), 0);
    // Joining before forms is read also makes the thread's write visible here.
    EXPECT_EQ (pthread_join (thread, nullptr), 0);
    pthread_attr_destroy (&attributes);
    EXPECT_EQ (forms, allPathsForms);
}

}  // namespace
