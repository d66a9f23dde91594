#pragma once

#include "LevelMeters.h"

#include <array>
#include <atomic>
#include <cstdint>

// The latest meter values, handed from the audio thread to the editor without locks. One writer at a time; any number
// of readers. The writer stores the values relaxed and the sequence last with release ordering; a reader loads the
// sequence with acquire ordering and then the values, so it sees values at least as new as the sequence it got
// (possibly newer, or a mix of two neighbouring publications, which a display tolerates).
struct MeterSnapshot
{
    // The reader's plain copy.
    struct Values
    {
        std::array<float, brackwen::maxChannelCount> inPeak { 0.0f, 0.0f };
        std::array<float, brackwen::maxChannelCount> outPeak { 0.0f, 0.0f };
        std::array<float, brackwen::maxChannelCount> inRms { 0.0f, 0.0f };
        std::array<float, brackwen::maxChannelCount> outRms { 0.0f, 0.0f };
        int channels = 2;
        std::uint32_t sequence = 0;
    };

    std::array<std::atomic<float>, brackwen::maxChannelCount> inPeak { 0.0f, 0.0f };
    std::array<std::atomic<float>, brackwen::maxChannelCount> outPeak { 0.0f, 0.0f };
    std::array<std::atomic<float>, brackwen::maxChannelCount> inRms { 0.0f, 0.0f };
    std::array<std::atomic<float>, brackwen::maxChannelCount> outRms { 0.0f, 0.0f };
    std::atomic<std::int32_t> channels { 2 };   // meaningful channels, 0..2
    std::atomic<std::uint32_t> sequence { 0 };  // number of the latest publication
    std::uint32_t publishCount = 0;             // the writer's own count, so that it never reads `sequence`

    // Writer side, after a measured block: both channels of both meters, `channels` clamped to 0..2.
    void publish (const brackwen::LevelMeters& meters, int numChannels) noexcept;

    // Writer side, after the meters were reset: zero levels, two channels.
    void publishReset() noexcept;

    // Reader side: one acquire load of the sequence, then relaxed loads of the values; never retries.
    Values read() const noexcept;

    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<std::int32_t>::is_always_lock_free);
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
};
