#pragma once

namespace brackwen
{

// How many filter lanes the engine's block loop runs side by side: none (the scalar reference loop), two doubles
// (SSE2, every x86-64), four (AVX2) or eight (AVX-512). Every width gives bit for bit the same output.
enum class VectorWidth
{
    scalar,
    sse2,
    avx2,
    avx512
};

// Whether this processor (and this build) can run the width.
bool isSupported (VectorWidth width) noexcept;

// The widest supported width, decided once per process. The build option ZARNAK_FORCE_SCALAR, or the
// environment variable ZARNAK_VECTOR_WIDTH set to "scalar", "sse2", "avx2" or "avx512" (never above what the
// processor supports), chooses another for comparisons.
VectorWidth preferredVectorWidth() noexcept;

const char* nameOf (VectorWidth width) noexcept;

}  // namespace brackwen
