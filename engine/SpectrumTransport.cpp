#include "SpectrumTransport.h"

#include "EngineConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brackwen
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr double sampleBound = 1e6;

float linearGain (float gainDb, bool unity) noexcept
{
    if (unity)
        return 1.0f;

    return gainFromDecibels (std::isfinite (gainDb) ? gainDb : 0.0f);
}

// Ramp length at the capture rate, at least one sample. In single precision, with the rate as stored: unlike
// samplesFor, it must also handle a rate whose ramp exceeds the 32-bit range.
std::int32_t rampLength (float rate) noexcept
{
    const float samples = rate * static_cast<float> (rampSeconds);

    // A rate beyond the 32-bit range must not reach the truncating conversion.
    if (! (samples < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::max();

    return std::max (static_cast<std::int32_t> (samples), std::int32_t { 1 });
}

float boundedInput (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;

    return static_cast<float> (std::clamp (value, -sampleBound, sampleBound));
}

float boundedOutput (float value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;

    return std::clamp (value, -1e6f, 1e6f);
}

// Opens a write window. The fence keeps the stores that follow from becoming visible before the odd sequence on
// weakly ordered processors: the increment by itself orders only what precedes it. A reader that sees any of them
// then also sees the window open and discards its copy.
void openWindow (std::atomic<std::uint64_t>& sequence) noexcept
{
    sequence.fetch_add (1, std::memory_order_seq_cst);
    std::atomic_thread_fence (std::memory_order_release);
}

void closeWindow (std::atomic<std::uint64_t>& sequence) noexcept { sequence.fetch_add (1, std::memory_order_seq_cst); }
}  // namespace

SpectrumTransport::SpectrumTransport() noexcept
{
    for (auto& ring : rings)
        for (auto& cell : ring)
            cell.store (0.0f, relaxed);
}

void SpectrumTransport::beginInput (const float* const* data, int numChannels, int numSamples, float gainDb,
                                    bool unity) noexcept
{
    const float gain = linearGain (gainDb, unity);

    // The first block after a reset starts at its own gain instead of ramping from an old one.
    if (numSamples >= 1 && resetPending)
    {
        inputGain.snap (gain);
        resetPending = false;
    }

    if (unity)
        inputGain.snap (1.0f);
    else
        inputGain.setTarget (gain, rampLength (sampleRate.load (relaxed)));

    capturing = numSamples > 0 && consumerCount.load (relaxed) > 0;

    if (! capturing)
    {
        // Idle blocks still move the ramp, so the gain is right when a consumer appears.
        for (int i = 0; i < numSamples && inputGain.isRamping(); ++i)
            inputGain.advance();

        return;
    }

    openWindow (sequence);
    channels.store (std::clamp (numChannels, 0, maxChannelCount), relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto p = static_cast<std::size_t> ((writePosition + static_cast<std::uint64_t> (i)) & ringMask);
        const double g = static_cast<double> (inputGain.current);
        const double a = numChannels >= 1 ? static_cast<double> (data[0][i]) * g : 0.0;
        const double b = numChannels >= 2 ? static_cast<double> (data[1][i]) * g : 0.0;
        rings[0][p].store (boundedInput (a), relaxed);
        rings[1][p].store (boundedInput (b), relaxed);
        inputGain.advance();
    }
}

void SpectrumTransport::endOutput (const float* const* data, int numChannels, int numSamples) noexcept
{
    if (! capturing)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto p = static_cast<std::size_t> ((writePosition + static_cast<std::uint64_t> (i)) & ringMask);
        const float left = numChannels >= 1 ? boundedOutput (data[0][i]) : 0.0f;
        const float right = numChannels >= 2 ? boundedOutput (data[1][i]) : 0.0f;
        rings[2][p].store (left, relaxed);
        rings[3][p].store (right, relaxed);
    }

    writePosition += static_cast<std::uint64_t> (std::max (numSamples, 0));
    writeCount.store (writePosition, relaxed);
    closeWindow (sequence);
    capturing = false;
}

void SpectrumTransport::reset() noexcept
{
    openWindow (sequence);
    writePosition = 0;
    writeCount.store (0, relaxed);
    generation.fetch_add (1, relaxed);
    resetPending = true;
    closeWindow (sequence);
}

void SpectrumTransport::prepare (double newSampleRate, float inputGainDb) noexcept
{
    openWindow (sequence);

    // The rate is kept in single precision: a double that does not survive that rounding counts as unusable.
    const float rate = static_cast<float> (newSampleRate);
    const bool usable = std::isfinite (newSampleRate) && newSampleRate > 0.0 && std::isfinite (rate) && rate > 0.0f;
    sampleRate.store (usable ? rate : 48000.0f, relaxed);

    inputGain.snap (linearGain (inputGainDb, false));
    writePosition = 0;
    writeCount.store (0, relaxed);
    generation.fetch_add (1, relaxed);
    resetPending = true;
    closeWindow (sequence);
}

bool SpectrumTransport::readLatest (Snapshot& out) const noexcept
{
    const auto before = sequence.load (std::memory_order_seq_cst);
    if ((before & 1u) != 0)
        return false;

    const auto count = writeCount.load (relaxed);
    if (count < static_cast<std::uint64_t> (snapshotSize))
        return false;

    out.writeCount = count;
    out.generation = generation.load (relaxed);
    out.sampleRate = static_cast<double> (sampleRate.load (relaxed));
    out.channels = channels.load (relaxed);

    const auto start = (count - static_cast<std::uint64_t> (snapshotSize)) & ringMask;

    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t k = 0; k < static_cast<std::size_t> (snapshotSize); ++k)
            out.rings[r][k] = rings[r][static_cast<std::size_t> ((start + k) & ringMask)].load (relaxed);

    // The copy above must be complete before the sequence is looked at again.
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_seq_cst) == before;
}

}  // namespace brackwen
