#pragma once

#include "Stability.h"

#include <array>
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
    std::array<double, 4> x {};   // past inputs, x[0] one sample ago
    std::array<double, 4> y {};   // past outputs, y[0] one sample ago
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

} // namespace recovered
