#pragma once

#include "BandTransition.h"
#include "Bandpass.h"
#include "EngineConstants.h"
#include "LinearRamp.h"
#include "Settings.h"
#include "VectorWidth.h"

#include <array>

namespace brackwen
{

// Four-band distortion for one or two channels: band-pass split, drive, table curve, level, solo, wet/dry.
// Every member is stored inline: the engine owns no heap memory and allocates nothing while it runs.
// Not thread-safe; the owner serialises all calls.
class Processor
{
public:
    explicit Processor (ControlMode mode) noexcept;

    // Applies a record: sanitised, then at once (unconfigured, not yet processed, or Immediate) or ramped.
    // `settings` may be this engine's own `current`.
    void setSettings (const Settings& settings);

    // Renders one block in place; a null channel pointer leaves that channel's buffer alone.
    void process (float* const* channels, int numChannels, int numSamples);

    // Written by the owner. Clearing both flags has the next setSettings call reconfigure the engine.
    double sampleRate = 44100.0;
    bool configured = false;
    bool processedSinceConfigure = false;

    // Read-only views of the engine's state.
    bool isSmoothed() const noexcept { return smoothed; }
    const Settings& currentSettings() const noexcept { return current; }
    const Settings& lastRequestedSettings() const noexcept { return lastRequested; }
    const BandTransition& transition (int band) const noexcept { return transitions[static_cast<size_t> (band)]; }
    const LinearRamp& preRamp (int band) const noexcept { return pre[static_cast<size_t> (band)]; }
    const LinearRamp& postRamp (int band) const noexcept { return post[static_cast<size_t> (band)]; }
    const LinearRamp& soloRamp (int band) const noexcept { return solo[static_cast<size_t> (band)]; }
    const LinearRamp& shapeWeightRamp (int curve) const noexcept { return shapeWeight[static_cast<size_t> (curve)]; }
    const LinearRamp& mixRamp() const noexcept { return mix; }
    const LinearRamp& outputGainRamp() const noexcept { return outputGain; }
    const recovered::Bandpass& activeFilter (int channel, int band) const noexcept
    {
        return active[static_cast<size_t> (channel)][static_cast<size_t> (band)];
    }
    const recovered::Bandpass& incomingFilter (int channel, int band) const noexcept
    {
        return incoming[static_cast<size_t> (channel)][static_cast<size_t> (band)];
    }

    // The block loop in use: the scalar reference loop or a vector width (preferredVectorWidth() at construction).
    // Every choice gives the same output bit for bit. False, and no change, for a width this processor lacks.
    bool setVectorWidth (VectorWidth newWidth) noexcept;
    VectorWidth vectorWidth() const noexcept { return width; }

    static constexpr int numBands = bandCount;
    static constexpr int numCurves = curveCount;
    static constexpr int maxChannels = maxChannelCount;

private:
    friend struct ProcessorTestAccess;  // lets tests run either block loop directly

    using FilterBank = std::array<std::array<recovered::Bandpass, numBands>, maxChannels>;

    bool smoothed;
    VectorWidth width;
    Settings current;
    Settings lastRequested;
    std::array<BandTransition, numBands> transitions;
    std::array<LinearRamp, numBands> pre;
    std::array<LinearRamp, numBands> post;
    std::array<LinearRamp, numBands> solo;
    std::array<LinearRamp, numCurves> shapeWeight;
    LinearRamp mix;
    LinearRamp outputGain;
    FilterBank incoming;
    FilterBank active;

    template <bool Ramping>
    void processFrames (float* const* channels, int numChannels, int numSamples);

    // The same loop with the eight filters of a frame side by side in vector registers (LaneKernels).
    void processLanes (float* const* channels, int numChannels, int numSamples, bool ramping);

    // All 19 ramps, for bookkeeping that treats them alike (`self` is this engine, const or not).
    template <typename Self, typename Function>
    static void forEachRamp (Self& self, Function&& function) noexcept
    {
        for (auto& ramp : self.pre)
            function (ramp);
        for (auto& ramp : self.post)
            function (ramp);
        for (auto& ramp : self.solo)
            function (ramp);
        for (auto& ramp : self.shapeWeight)
            function (ramp);
        function (self.mix);
        function (self.outputGain);
    }

    bool anythingRunning() const noexcept;
    void clearTinyFilterOutputs (int numChannels) noexcept;
};

}  // namespace brackwen
