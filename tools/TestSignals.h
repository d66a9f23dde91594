#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarnak::host
{

// Reproducible test material for rendering through a plug-in (the same samples on every run).
enum class TestSignal
{
    sineSweep,  // exponential sweep 20 Hz .. 20 kHz (or 0.45 x the rate), amplitude 0.5
    drums,      // kick and snare pattern at 120 bpm, peaks near 0.8
    whiteNoise  // uniform white noise, amplitude 0.5
};

// Parses "sweep", "drums" or "noise"; false for anything else.
bool parseTestSignal (const juce::String& name, TestSignal& signal);

juce::AudioBuffer<float> makeTestSignal (TestSignal signal, double sampleRate, int channels, int samples);

struct Levels
{
    float peak = 0.0f;   // largest magnitude over all channels
    float rms = 0.0f;    // root mean square over all channels and samples
    bool finite = true;  // false when any sample is NaN or infinite
};

Levels measureLevels (const juce::AudioBuffer<float>& audio);

// Level in dB full scale, -inf for silence.
double toDecibels (float level);

}  // namespace zarnak::host
