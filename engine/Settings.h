#pragma once

#include "EngineConstants.h"

#include <array>
#include <cstdint>

namespace brackwen
{

// The engine's input record, in physical units. Copied whole; the engine sanitises whatever it holds.
struct Settings
{
    std::array<float, bandCount> drive { 0.0f, 0.0f, 0.0f, 0.0f };                                    // dB per band
    std::array<float, bandCount> level { 0.0f, 0.0f, 0.0f, 0.0f };                                    // dB per band
    std::array<double, edgeCount> edges { 25.0, 136.240784, 742.462036, 4046.144531, 22049.998047 };  // Hz
    float input = 0.0f;          // dB, band path only
    float output = 0.0f;         // dB, band and dry paths
    std::int32_t shape = 0;      // curve 0..curveCount - 1
    std::int32_t soloBand = -1;  // -1 = all bands, 0..3 = that band alone
    float mix = 1.0f;            // 0 = dry only, 1 = band signal only

    // Floating-point equality field by field: a NaN never matches, -0.0 matches 0.0.
    bool operator== (const Settings&) const = default;
};

enum class ControlMode
{
    Immediate = 0,
    Smoothed = 1,
};

}  // namespace brackwen
