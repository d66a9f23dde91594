#pragma once

#include "EngineConstants.h"
#include "LinearRamp.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace brackwen
{

// Carries the newest input and output samples from the audio thread to the spectrum view without locks or waiting.
// The writer fills four rings inside a sequence-lock window (odd `sequence` while a block or a reset is written);
// a reader copies the newest 8192 samples of each ring and keeps the copy only if `sequence` was even and unchanged
// around it. Ring cells and the fields readers copy are relaxed atomics: the sequence protocol orders them, and the
// atomics keep the overlapping accesses well defined.
struct SpectrumTransport
{
    static constexpr int ringSize = 16384;
    static constexpr std::uint64_t ringMask = 0x3FFF;
    static constexpr int snapshotSize = 8192;
    static constexpr int ringCount = 2 * maxChannelCount;  // input and output of each channel

    // The reader's consistent copy: ring r at k holds position writeCount - 8192 + k.
    struct Snapshot
    {
        std::array<std::array<float, snapshotSize>, ringCount> rings {};
        double sampleRate = 48000.0;
        int channels = 2;
        std::uint64_t writeCount = 0;
        std::uint64_t generation = 0;
    };

    SpectrumTransport() noexcept;
    SpectrumTransport (const SpectrumTransport&) = delete;
    SpectrumTransport& operator= (const SpectrumTransport&) = delete;

    // Audio thread, before the engine processes a block: follows the input gain and, while a consumer is open and
    // the block holds samples, opens the window and writes the input rings (scaled by the input gain).
    // `unity` (a bypassed block) captures at gain 1 whatever gainDb says.
    void beginInput (const float* const* data, int numChannels, int numSamples, float gainDb, bool unity) noexcept;

    // Audio thread, after processing: writes the output rings, publishes the write count and closes the window.
    // Does nothing unless the matching beginInput opened one.
    void endOutput (const float* const* data, int numChannels, int numSamples) noexcept;

    // Restarts the capture at position 0 and counts a new generation; ring contents, rate and channels stay.
    void reset() noexcept;

    // As reset, also setting the rate (48000 if not usable) and snapping the input gain.
    void prepare (double newSampleRate, float inputGainDb) noexcept;

    // Any reader thread: true when `out` now holds a consistent copy of the newest 8192 samples with their
    // description. False (try again later) while a block or reset is being written or before 8192 samples exist.
    bool readLatest (Snapshot& out) const noexcept;

    // 0 input left, 1 input right, 2 output left, 3 output right; position p lives at index p mod 16384.
    std::array<std::array<std::atomic<float>, ringSize>, ringCount> rings;
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<std::uint64_t> writeCount { 0 };  // samples per ring since the last reset, after the last block
    std::atomic<std::uint64_t> generation { 0 };  // number of resets
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<std::int32_t> consumerCount { 0 };  // open editor panels; capture runs only while above 0
    std::atomic<std::int32_t> channels { 2 };       // channels of the last captured block, 0..2

    // Writer-private state.
    std::uint64_t writePosition = 0;  // where the current block starts
    bool capturing = false;           // between a capturing beginInput and its endOutput
    bool resetPending = true;         // the next block with samples snaps the input gain
    LinearRamp inputGain;             // linear gain applied to the captured input

    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert (std::atomic<std::int32_t>::is_always_lock_free);
};

}  // namespace brackwen
