#include "LaneKernels.h"

#include "ShapeTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

// The same loop compiled for three widths. Only the functions inside each target region use its instructions;
// the library as a whole stays built for baseline x86-64, and runLanes picks a width the processor supports.
// Contraction into fused multiply-add stays off in every region (-ffp-contract=off), and the wider targets do not
// enable FMA instructions at all.

namespace brackwen
{
namespace lanesSse2
{
#define ZARNAK_LANE_WIDTH 2
#include "LaneKernel.inc"
#undef ZARNAK_LANE_WIDTH
}  // namespace lanesSse2
}  // namespace brackwen

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace brackwen
{
namespace lanesAvx2
{
#define ZARNAK_LANE_WIDTH 4
#include "LaneKernel.inc"
#undef ZARNAK_LANE_WIDTH
}  // namespace lanesAvx2
}  // namespace brackwen

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512dq,avx512vl,avx512bw"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl,avx512bw")
#endif

namespace brackwen
{
namespace lanesAvx512
{
#define ZARNAK_LANE_WIDTH 8
#include "LaneKernel.inc"
#undef ZARNAK_LANE_WIDTH
}  // namespace lanesAvx512
}  // namespace brackwen

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace brackwen
{

void runLanes (VectorWidth width, LaneBlock& block, bool ramping) noexcept
{
    switch (width)
    {
        case VectorWidth::avx512: lanesAvx512::run (block, ramping); return;
        case VectorWidth::avx2: lanesAvx2::run (block, ramping); return;
        case VectorWidth::sse2: lanesSse2::run (block, ramping); return;
        case VectorWidth::scalar: break;
    }
}

}  // namespace brackwen
