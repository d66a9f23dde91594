/*
 * Picks the vector width for the block loop by asking the x86-64 processor which instruction sets
 * it has (scalar on other targets), optionally narrowed by a build flag or environment variable,
 * and caches each answer in a function-local static so detection runs once per process.
 */
#include "VectorWidth.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace brackwen
{
namespace
{
VectorWidth detectWidest() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    // AVX-512 is chosen only when all four subsets and AVX2 are present.
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl")
        && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx2"))
        return VectorWidth::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return VectorWidth::avx2;
    return VectorWidth::sse2;
#else
    return VectorWidth::scalar;
#endif
}

VectorWidth chooseWidth() noexcept
{
#if defined(ZARNAK_FORCE_SCALAR)
    return VectorWidth::scalar;
#else
    const VectorWidth widest = detectWidest();

    if (const char* requested = std::getenv ("ZARNAK_VECTOR_WIDTH"))
        for (const auto width : { VectorWidth::scalar, VectorWidth::sse2, VectorWidth::avx2, VectorWidth::avx512 })
            if (std::strcmp (requested, nameOf (width)) == 0 && width <= widest)
                return width;

    return widest;
#endif
}
}  // namespace

bool isSupported (VectorWidth width) noexcept
{
    static const VectorWidth widest = detectWidest();
    return width <= widest;
}

VectorWidth preferredVectorWidth() noexcept
{
    static const VectorWidth chosen = chooseWidth();
    return chosen;
}

const char* nameOf (VectorWidth width) noexcept
{
    switch (width)
    {
        case VectorWidth::sse2: return "sse2";
        case VectorWidth::avx2: return "avx2";
        case VectorWidth::avx512: return "avx512";
        // Breaking out lets any value outside the enum also read "scalar".
        case VectorWidth::scalar: break;
    }
    return "scalar";
}

}  // namespace brackwen
