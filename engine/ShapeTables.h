#pragma once

#include "EngineConstants.h"

#include <array>
#include <cstddef>

namespace brackwen
{

inline constexpr int shapeCurveCount = curveCount;
inline constexpr int shapeTableSize = 256;

using ShapeTable = std::array<float, shapeTableSize>;

// The five transfer curves from input magnitude 0..1 to output magnitude 0..1, curve-major and contiguous; the
// lookup reads entry i at magnitude i / 254. Entry 0 is 0 and entry 255 is 1 in every curve; entry 255 only
// serves as the far end of the segment that starts at entry 254. The curves are odd: callers apply the sign.
extern const std::array<ShapeTable, shapeCurveCount> shapeTables;

// Output compensation of each curve in dB; the engine multiplies its band path by the factor of the negated value.
inline constexpr std::array<float, shapeCurveCount> shapeCompensationDb { 2.0f, 6.1f, 7.4f, 6.9f, 10.2f };

// The shaped magnitude of `magnitude` under curve `curve`.
// Requires 0 <= curve < shapeCurveCount and a finite magnitude >= 0 (callers pass |x| of a sanitised sample).
// The position is rounded to float (so a float magnitude gives the float product with 254, as the editor draws it)
// and then to the nearest entry, ties to even; the segment from that entry to the next is extended backwards when
// the position lies below the entry. Every difference, product and sum is rounded on its own.
inline double lookupShape (int curve, double magnitude) noexcept
{
    if (magnitude > 1.0)
        return 1.0;

    const double pos = static_cast<double> (static_cast<float> (magnitude * 254.0));
    int i = static_cast<int> (pos);
    const double fraction = pos - static_cast<double> (i);

    if (fraction > 0.5 || (fraction == 0.5 && (i & 1) != 0))
        ++i;

    const ShapeTable& table = shapeTables[static_cast<std::size_t> (curve)];
    const double low = table[static_cast<std::size_t> (i)];
    const double high = table[static_cast<std::size_t> (i) + 1];
    const double offset = pos - static_cast<double> (i);
    const double rise = high - low;
    const double scaled = offset * rise;
    return scaled + low;
}

}  // namespace brackwen
