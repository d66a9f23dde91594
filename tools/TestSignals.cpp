/*
 * Builds reproducible test audio and measures rendered results. parseTestSignal turns a name into
 * a TestSignal, and makeTestSignal allocates a silent buffer and hands it to one private fill
 * routine. The sweep and drum routines write the same value to every channel, while the noise
 * routine draws each channel in turn from one generator. measureLevels and toDecibels report peak,
 * RMS and finiteness of any buffer. Fixed seeds and closed-form formulas make every run yield the
 * same samples.
 */
#include "TestSignals.h"

#include <cmath>

namespace zarnak::host
{

// Matching is exact; on failure `signal` keeps whatever value it had.
bool parseTestSignal (const juce::String& name, TestSignal& signal)
{
    if (name == "sweep")
        signal = TestSignal::sineSweep;
    else if (name == "drums")
        signal = TestSignal::drums;
    else if (name == "noise")
        signal = TestSignal::whiteNoise;
    else
        return false;

    return true;
}

namespace
{
void fillSweep (juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto samples = audio.getNumSamples();
    const double low = 20.0;
    // The cap keeps the sweep below Nyquist: at 44100 Hz the top is 19845 Hz, and at 48000 Hz it
    // stays at 20000 Hz.
    const double high = std::min (20000.0, 0.45 * sampleRate);
    const double duration = samples / sampleRate;
    // Frequency is low·exp(t/duration·growth), so it starts at 20 Hz and reaches `high` at the
    // buffer's end; for 20 to 20000 Hz, growth is ln 1000 ≈ 6.91.
    const double growth = std::log (high / low);

    for (int i = 0; i < samples; ++i)
    {
        // Phase of an exponential sweep, integrated in closed form so that it has no drift.
        const double t = i / sampleRate;
        const double phase =
            2.0 * juce::MathConstants<double>::pi * low * duration / growth * (std::exp (t / duration * growth) - 1.0);
        const auto value = static_cast<float> (0.5 * std::sin (phase));

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.setSample (channel, i, value);
    }
}

void fillDrums (juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::Random random (20261213);
    // A beat is half a second (120 bpm), and a bar of two beats spans 2·beat samples, e.g. 48000
    // at 48 kHz.
    const auto beat = static_cast<int> (sampleRate * 0.5);

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto inBar = i % (2 * beat);
        const double tKick = (inBar % beat) / sampleRate;
        // Kick on every beat: a sine falling from 150 Hz to 50 Hz under a fast decay.
        const double kickFrequency = 50.0 + 100.0 * std::exp (-tKick * 30.0);
        const double kick =
            0.55 * std::exp (-tKick * 8.0) * std::sin (2.0 * juce::MathConstants<double>::pi * kickFrequency * tKick);
        // Snare on the off-beat: a noise burst with a short tone.
        double snare = 0.0;

        // Only the second beat of each bar draws noise, so the random sequence follows sample
        // position.
        if (inBar >= beat)
        {
            const double tSnare = (inBar - beat) / sampleRate;
            snare = std::exp (-tSnare * 20.0)
                    * (0.25 * (2.0 * random.nextDouble() - 1.0)
                       + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * tSnare));
        }

        const auto value = static_cast<float> (kick + snare);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.setSample (channel, i, value);
    }
}

void fillNoise (juce::AudioBuffer<float>& audio)
{
    // A single generator runs across channels in order, so channels differ yet repeat exactly
    // between runs.
    juce::Random random (42);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
}
}  // namespace

juce::AudioBuffer<float> makeTestSignal (TestSignal signal, double sampleRate, int channels, int samples)
{
    // This guarantees at least one channel and no negative length; clear() leaves silence for any
    // unmatched signal.
    juce::AudioBuffer<float> audio (juce::jmax (1, channels), juce::jmax (0, samples));
    audio.clear();

    switch (signal)
    {
        case TestSignal::sineSweep: fillSweep (audio, sampleRate); break;
        case TestSignal::drums: fillDrums (audio, sampleRate); break;
        case TestSignal::whiteNoise: fillNoise (audio); break;
    }

    return audio;
}

Levels measureLevels (const juce::AudioBuffer<float>& audio)
{
    Levels levels;
    double sumOfSquares = 0.0;
    const auto count = static_cast<double> (audio.getNumChannels()) * audio.getNumSamples();

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // Non-finite samples are left out of peak and sum but still counted, so RMS treats
            // them as zero.
            if (! std::isfinite (samples[i]))
            {
                levels.finite = false;
                continue;
            }

            levels.peak = std::max (levels.peak, std::abs (samples[i]));
            sumOfSquares += static_cast<double> (samples[i]) * samples[i];
        }
    }

    levels.rms = count > 0.0 ? static_cast<float> (std::sqrt (sumOfSquares / count)) : 0.0f;
    return levels;
}

double toDecibels (float level)
{
    // For example, 0.5 gives about −6.02 dB, and zero or negative levels give −inf.
    return level > 0.0f ? 20.0 * std::log10 (static_cast<double> (level)) : -std::numeric_limits<double>::infinity();
}

}  // namespace zarnak::host
