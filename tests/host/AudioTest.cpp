#include "HostFixture.h"

#include <cmath>

namespace
{
using namespace zarnak;

TEST (AudioTest, BypassPassesAudioThroughUnchanged)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    session->selectProgram (1);
    session->prepare (48000.0, 256);

    const auto input = host::makeTestSignal (host::TestSignal::drums, 48000.0, 2, test::shortSignalSamples);

    // The host's bypassed call, and the wrapper's bypass parameter switched on under normal calls.
    auto bypassedCall = input;
    session->processInBlocks (bypassedCall, 256, true);
    EXPECT_TRUE (test::sameSamples (bypassedCall, input));

    auto processed = input;
    session->processInBlocks (processed, 256);
    EXPECT_FALSE (test::sameSamples (processed, input));  // the program does change the sound

    session->bypassParameter()->setValueNotifyingHost (1.0f);
    auto bypassParameter = input;
    session->processInBlocks (bypassParameter, 256);
    EXPECT_TRUE (test::sameSamples (bypassParameter, input));
}

// (A disabled input is a bus activation in VST3 rather than a layout; the processor's own tests cover it.)
TEST (AudioTest, MonoAndStereoWorkOtherLayoutsAreRefused)
{
    struct Case
    {
        int inputs, outputs;
        bool supported;
    };
    const Case cases[] = {
        { 1, 1, true }, { 2, 2, true }, { 1, 2, false }, { 2, 1, false }, { 4, 4, false }, { 6, 6, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " -> " + juce::String (c.outputs));
        auto session = test::loadBundle();
        ASSERT_NE (session, nullptr);
        ASSERT_EQ (session->setChannels (c.inputs, c.outputs), c.supported);

        if (! c.supported)
            continue;

        EXPECT_EQ (session->plugin().getTotalNumInputChannels(), c.inputs);
        session->selectProgram (14);
        session->prepare (44100.0, 512);
        auto audio = host::makeTestSignal (host::TestSignal::sineSweep, 44100.0, c.inputs, test::shortSignalSamples);
        const auto input = audio;
        session->processInBlocks (audio, 512);

        const auto levels = host::measureLevels (audio);
        EXPECT_TRUE (levels.finite);
        EXPECT_GT (levels.rms, 0.0f);
        EXPECT_FALSE (test::sameSamples (audio, input));
    }
}

// Every factory program on white noise and on a sine sweep, in blocks of 1, 64 and 4096 samples: finite output,
// and with the settings held steady the block size changes nothing beyond the per-block clean-up of tiny filter
// states.
class AudioTestEveryProgram : public ::testing::TestWithParam<double>
{
};

TEST_P (AudioTestEveryProgram, FiniteAndIndependentOfTheBlockSize)
{
    const auto rate = GetParam();
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);

    const host::TestSignal signals[] = { host::TestSignal::whiteNoise, host::TestSignal::sineSweep };
    const int blockSizes[] = { 1, 64, 4096 };

    for (int program = 0; program < session->plugin().getNumPrograms(); ++program)
    {
        SCOPED_TRACE (session->plugin().getProgramName (program));
        session->selectProgram (program);

        for (const auto signal : signals)
        {
            const auto input = host::makeTestSignal (signal, rate, 2, test::shortSignalSamples);
            juce::AudioBuffer<float> reference;

            for (const auto blockSize : blockSizes)
            {
                SCOPED_TRACE (blockSize);
                // Each rendering starts from a fresh activation: cleared filters, settings applied at once.
                session->release();
                session->prepare (rate, 4096);

                auto audio = input;
                session->processInBlocks (audio, blockSize);
                ASSERT_TRUE (host::measureLevels (audio).finite);

                if (reference.getNumSamples() == 0)
                {
                    EXPECT_FALSE (test::sameSamples (audio, input));  // it did process
                    reference = audio;
                    continue;
                }

                float largest = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        largest = std::max (largest, std::abs (audio.getSample (c, i) - reference.getSample (c, i)));

                EXPECT_LE (largest, 1e-6f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, AudioTestEveryProgram, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return juce::String ((int) info.param).toStdString() + "Hz"; });

}  // namespace
