#include "SpectrumModel.h"

#include <cmath>

namespace brackwen
{

SpectrumModel::SpectrumModel()
{
    inputDb.fill (floorDb);
    outputDb.fill (floorDb);

    // Periodic Hann in single precision: w[0] = 0, w[4096] = 1; the point n = 8192 belongs to the next period.
    constexpr float twoPi = 6.2831855f;
    constexpr float scale = 1.0f / static_cast<float> (fftSize);

    double sum = 0.0;
    for (int n = 0; n < fftSize; ++n)
    {
        const float phase = (static_cast<float> (n) * twoPi) * scale;
        const float w = 0.5f - 0.5f * std::cos (phase);
        window[static_cast<size_t> (n)] = w;
        sum += static_cast<double> (w);
    }

    windowSum = sum;
}

void SpectrumModel::analyse (const SpectrumTransport::Snapshot& snapshot, float seconds) noexcept
{
    std::array<double, binCount> inputPower {};
    std::array<double, binCount> outputPower {};

    const int channels = snapshot.channels;
    const double divisor = static_cast<double> (channels > 1 ? channels : 1);

    auto accumulate = [this, divisor] (const std::array<float, SpectrumTransport::snapshotSize>& ring,
                                       std::array<double, binCount>& power)
    {
        fftData.fill (0.0f);
        for (size_t n = 0; n < static_cast<size_t> (fftSize); ++n)
            fftData[n] = ring[n] * window[n];

        // With the flag false entries 0 to 4096 hold |X_k| of the unnormalised forward transform.
        fft.performFrequencyOnlyForwardTransform (fftData.data(), false);

        for (size_t k = 0; k < static_cast<size_t> (binCount); ++k)
        {
            // Bins 0 and 4096 have no mirror image; every other bin carries half of its sine's amplitude.
            const double c = (k == 0 || k == static_cast<size_t> (binCount - 1)) ? 1.0 : 2.0;
            const double a = (c * static_cast<double> (fftData[k])) / windowSum;
            power[k] += (a * a) / divisor;
        }
    };

    if (channels >= 1)
    {
        accumulate (snapshot.rings[0], inputPower);
        if (channels >= 2)
            accumulate (snapshot.rings[1], inputPower);

        accumulate (snapshot.rings[2], outputPower);
        if (channels >= 2)
            accumulate (snapshot.rings[3], outputPower);
    }

    // Written so that a NaN time counts as no time.
    const float decay = (seconds > 0.0f ? seconds : 0.0f) * fallDbPerSecond;

    auto merge = [decay] (std::array<float, binCount>& display, const std::array<double, binCount>& power)
    {
        for (size_t k = 0; k < static_cast<size_t> (binCount); ++k)
        {
            const double p = power[k] > 1e-10 ? power[k] : 1e-10;
            const float level = static_cast<float> (10.0 * std::log10 (p));
            const float fallen = display[k] - decay;
            display[k] = fallen > level ? fallen : level;
        }
    };

    merge (inputDb, inputPower);
    merge (outputDb, outputPower);

    sampleRate = snapshot.sampleRate;
}

}  // namespace brackwen
