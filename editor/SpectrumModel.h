#pragma once

#include "SpectrumTransport.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brackwen
{

// Turns the captured input and output samples into two display spectra of 4097 bins in dBFS, which rise at once
// to a louder level and fall by at most 35 dB per second. Message thread only.
class SpectrumModel
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;     // also the window length and the samples per ring
    static constexpr int binCount = fftSize / 2 + 1;  // bins 0 to 4096
    static constexpr float floorDb = -100.0f;         // display floor: the 1e-10 power floor in dB
    static constexpr float fallDbPerSecond = 35.0f;

    SpectrumModel();

    SpectrumModel (const SpectrumModel&) = delete;
    SpectrumModel& operator= (const SpectrumModel&) = delete;

    // Analyses the snapshot's rings and merges the new levels into the display arrays, letting each bin fall by
    // 35 dB per second of `seconds` where the new level is lower; then adopts the snapshot's sample rate.
    // Allocates nothing.
    void analyse (const SpectrumTransport::Snapshot& snapshot, float seconds) noexcept;

    std::array<float, binCount> inputDb;  // entry k stands for k x sampleRate / 8192 Hz
    std::array<float, binCount> outputDb;
    double sampleRate = 48000.0;           // of the last analysed snapshot
    double windowSum = 0.0;                // sum of the window values, for the amplitude scale
    std::array<float, fftSize> window {};  // periodic Hann
    juce::dsp::FFT fft { fftOrder };
    std::array<float, 2 * fftSize> fftData {};  // the transform works in place on twice its size
};

}  // namespace brackwen
