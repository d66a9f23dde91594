#pragma once

#include "Stability.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <variant>

// Eighth-order Butterworth band-pass: the designer and the per-sample filter. The design runs on the audio thread
// when band edges move, so it allocates nothing and its work is bounded; every accepted design has passed the exact
// stability tests.

namespace recovered
{

// Two fourth-order sections b(z) / a(z); entry k is the coefficient of z^-k, a[0] is 1 and b[1], b[3] are zero.
struct DirectSections
{
    std::array<double, 5> b1 {};
    std::array<double, 5> a1 {};
    std::array<double, 5> b2 {};
    std::array<double, 5> a2 {};
};

// Four biquads in processing order.
struct BiquadCascade
{
    std::array<BiquadCoefficients, 4> biquads {};
};

// Outputs zero.
struct SilentDesign
{
};

using BandpassDesign = std::variant<DirectSections, BiquadCascade, SilentDesign>;

struct DirectSectionState
{
    std::array<double, 4> x {};  // past inputs, x[0] one sample ago
    std::array<double, 4> y {};  // past outputs, y[0] one sample ago
};

struct BiquadState
{
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
};

// One channel's filter for one band. A plain value: the engine copies whole filters and writes the state directly.
struct Bandpass
{
    BandpassDesign design { SilentDesign {} };
    std::array<DirectSectionState, 2> directState {};
    std::array<BiquadState, 4> biquadState {};

    // Replaces the design and starts from rest.
    void install (const BandpassDesign& newDesign) noexcept
    {
        design = newDesign;
        clearState();
    }

    void clearState() noexcept
    {
        directState = {};
        biquadState = {};
    }

    // One sample through the filter. A non-finite input, or a stage output that is not finite or beyond the float
    // range, clears both state blocks and yields 0; the next sample starts from rest with the same design.
    float process (float x) noexcept;
};

// Throws std::invalid_argument unless sampleRate is positive and finite and both edges are finite; otherwise always
// returns a design (the direct sections, else the biquad cascade, else widened direct sections, else silence).
// With guard set, the lower corner sits at 1.15 times the lower edge and both edges stay below Nyquist.
BandpassDesign designBandpass (double sampleRate, double low, double high, bool guard);

// The direct design with corners exactly at low and high, untested.
DirectSections rawBandpassCoefficients (double sampleRate, double low, double high) noexcept;

// The biquad cascade with corners exactly at low and high, untested; the designer's fallback for direct sections
// that fail the exact test.
BiquadCascade rawBiquadCascade (double sampleRate, double low, double high) noexcept;

// The per-sample step, in the header so that the block loop inlines it.
inline float Bandpass::process (float x) noexcept
{
    constexpr double largestFloat = 3.4028234663852886e38;

    if (! std::isfinite (x))
    {
        clearState();
        return 0.0f;
    }

    if (const auto* direct = std::get_if<DirectSections> (&design))
    {
        // Returns false (and leaves the state alone) when the section's output is unusable.
        const auto section = [] (const std::array<double, 5>& b, const std::array<double, 5>& a, DirectSectionState& st,
                                 double u, double& out) noexcept
        {
            out = (((b[4] * st.x[3] + b[0] * u) + b[2] * st.x[1]) - a[4] * st.y[3] - a[3] * st.y[2]) - a[2] * st.y[1]
                  - a[1] * st.y[0];

            if (! std::isfinite (out) || std::fabs (out) > largestFloat)
                return false;

            st.x[3] = st.x[2];
            st.x[2] = st.x[1];
            st.x[1] = st.x[0];
            st.x[0] = u;
            st.y[3] = st.y[2];
            st.y[2] = st.y[1];
            st.y[1] = st.y[0];
            st.y[0] = out;
            return true;
        };

        double first = 0.0;
        double second = 0.0;
        if (! section (direct->b1, direct->a1, directState[0], static_cast<double> (x), first)
            || ! section (direct->b2, direct->a2, directState[1], static_cast<double> (static_cast<float> (first)),
                          second))
        {
            clearState();
            return 0.0f;
        }
        return static_cast<float> (second);
    }

    if (const auto* cascade = std::get_if<BiquadCascade> (&design))
    {
        double v = static_cast<double> (x);

        for (std::size_t i = 0; i < 4; ++i)
        {
            const BiquadCoefficients& c = cascade->biquads[i];
            BiquadState& st = biquadState[i];

            const double out = ((c.b0 * v - c.b0 * st.x2) - c.a1 * st.y1) - c.a2 * st.y2;

            // The second and fourth outputs leave the double domain (rounded to float), so they must fit a float.
            const bool leavesDouble = (i == 1 || i == 3);
            if (! std::isfinite (out) || (leavesDouble && std::fabs (out) > largestFloat))
            {
                clearState();
                return 0.0f;
            }

            st.x2 = st.x1;
            st.x1 = v;
            st.y2 = st.y1;
            st.y1 = out;

            v = (i == 1) ? static_cast<double> (static_cast<float> (out)) : out;
        }
        return static_cast<float> (v);
    }

    return 0.0f;
}

}  // namespace recovered
