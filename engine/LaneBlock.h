#pragma once

#include <cstdint>

namespace brackwen
{

// The engine's work for a run of samples, laid out for the vector block loop: lane l holds channel l / 4, band
// l % 4. The engine copies its filters and ramps in before the run and back after it; the loop itself sees only
// this record, so every vector width works on the same plain arrays.
struct alignas (64) FilterLanes
{
    static constexpr int lanes = 8;

    // Direct sections: per section the coefficients b0, b2, b4, a1, a2, a3, a4, then the state x0..x3, y0..y3.
    // Lanes of another design hold zero coefficients and zero state.
    double direct[2][7][lanes];
    double directState[2][8][lanes];

    // Biquad cascade: per biquad b0, a1, a2, then x1, x2, y1, y2; zero in lanes of another design.
    double biquad[4][3][lanes];
    double biquadState[4][4][lanes];

    // All bits set in lanes of that design; silent lanes have neither.
    std::int64_t isDirect[lanes];
    std::int64_t isBiquad[lanes];
    bool anyBiquad;

    // Out: all bits set in lanes that cleared their state on an unusable stage output during the run.
    std::int64_t wasReset[lanes];
};

struct alignas (64) LaneBlock
{
    static constexpr int lanes = FilterLanes::lanes;

    // Ramp slots: pre 0..3, post 4..7, solo 8..11, curve weights 12..16, mix 17, output gain 18; 19..23 unused.
    static constexpr int rampSlots = 24;
    static constexpr int preSlot = 0, postSlot = 4, soloSlot = 8, curveSlot = 12, mixSlot = 17, outputSlot = 18;

    FilterLanes active;
    FilterLanes incoming;

    // Ramp values as doubles that hold floats; remaining and length as whole numbers.
    double rampCurrent[rampSlots];
    double rampTarget[rampSlots];
    double rampStart[rampSlots];
    double rampDifference[rampSlots];  // target - start in double, as the ramp computes it
    double rampRemaining[rampSlots];
    double rampLength[rampSlots];

    // Edge crossfades per lane (a band's value repeated for both channels); inactive lanes have remaining 0.
    double fadeRemaining[lanes];
    double fadeLength[lanes];
    std::int64_t fadeActive[lanes];

    int shape = 0;
    int soloBand = -1;
    int curveRampSamples = 0;  // the samples for which some curve weight still ramps (the longest remaining)
    int soloRampSamples = 0;
    int rampSamples = 0;  // the samples for which any ramp still runs; advancing beyond them changes nothing

    float* channels[2] {};  // null for a channel the loop leaves alone
    int numSamples = 0;
};

}  // namespace brackwen
