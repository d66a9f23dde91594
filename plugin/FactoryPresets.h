#pragma once

#include "Settings.h"

#include <array>
#include <cstddef>

namespace brackwen
{

// One factory program: a fixed name and the complete settings record it applies.
struct FactoryPreset
{
    const char* name;
    Settings settings;
};

inline constexpr std::size_t numFactoryPresets = 41;

// The factory programs, indexed by program number. Every value is an exact float (edges are floats widened to
// double) lying inside its parameter's range, so applying a program snaps nothing.
extern const std::array<FactoryPreset, numFactoryPresets> factoryPresets;

}  // namespace brackwen
