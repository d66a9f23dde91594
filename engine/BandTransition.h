#pragma once

#include <cstdint>

namespace brackwen
{

// The edge crossfade of one band: from the active filters to the incoming ones over `length` samples.
struct BandTransition
{
    bool active = false;
    std::int32_t remaining = 0;
    std::int32_t length = 1;
    double low = 0.0;  // edges of the filter designed last for this band (the incoming one while a crossfade runs)
    double high = 0.0;
};

}  // namespace brackwen
