// The host's channel lists on the main buses against the arrangement the plug-in took, through the built bundle.
// On a strict-I/O mono track Ardour 7.3 asks for a stereo input and a mono output, which the plug-in refuses and
// answers with mono on both buses; it then passes the two channels its bus info gave before, on both buses, the
// first output channel being the first input channel. The plug-in processes the first channels of each bus and
// silences the host's other output channels. Fewer channels than the arrangement, or a null pointer among those it
// uses, leave nothing to process, and the outputs are silent.
#include "AllocationCounter.h"
#include "GeneratedSignals.h"
#include "HostFixture.h"
#include "RawHost.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
using namespace zarnak;
using Steinberg::Vst::SpeakerArrangement;
using test::RawHost;
namespace Arrangement = Steinberg::Vst::SpeakerArr;

constexpr int blockSize = 256;  // the raw host's process setup
#if defined(ZARNAK_SANITIZED)
constexpr int blocks = 6;
#else
constexpr int blocks = 16;
#endif
constexpr int countFromBlock = 2;  // the first block carries the program; the second runs as the steady ones do
constexpr int drumSmasher = 1;
constexpr float garbage = 0.75f;  // what the host's output buffers hold before each call

struct Case
{
    const char* what;
    SpeakerArrangement input, output;     // what the host asks for on the buses
    int inputs, outputs;                  // the channels the host passes on each bus
    int nullInput = -1, nullOutput = -1;  // a channel the host passes as a null pointer
    int shared = 0;                       // leading output channels that are the input's own buffers
    bool processed = true;                // or nothing to process: silent outputs
};

// Every host output channel as it came back, block after block (empty for a null one), and the allocations on
// the host's thread in the process calls after the first ones.
struct Rendered
{
    std::vector<std::vector<float>> outputs;
    std::size_t allocations = 0;
};

// Host input channel c holds signal[c]: a sine in the first, noise in the others.
std::vector<std::vector<float>> signal()
{
    const auto length = static_cast<std::size_t> (blocks * blockSize);
    return { test::sine (length, 0.5f, 2.0f * 3.14159265f * 220.0f / 48000.0f), test::noise (length, 0.5f, 7),
             test::noise (length, 0.5f, 11) };
}

Rendered render (const Case& c)
{
    juce::String error;
    auto host = RawHost::load (test::builtBundle(), error);
    EXPECT_NE (host, nullptr) << error;
    if (host == nullptr)
        return {};
    host->setArrangements (c.input, c.output);
    host->loadPreset (drumSmasher);

    const auto source = signal();
    std::vector<std::vector<float>> inputs (static_cast<std::size_t> (c.inputs), std::vector<float> (blockSize));
    std::vector<std::vector<float>> outputs (static_cast<std::size_t> (c.outputs), std::vector<float> (blockSize));
    std::vector<float*> inputChannels, outputChannels;
    for (int ch = 0; ch < c.inputs; ++ch)
        inputChannels.push_back (ch == c.nullInput ? nullptr : inputs[static_cast<std::size_t> (ch)].data());
    for (int ch = 0; ch < c.outputs; ++ch)
        outputChannels.push_back (ch == c.nullOutput ? nullptr
                                  : ch < c.shared    ? inputChannels[static_cast<std::size_t> (ch)]
                                                     : outputs[static_cast<std::size_t> (ch)].data());

    Rendered rendered;
    rendered.outputs.resize (outputChannels.size());

    for (int block = 0; block < blocks; ++block)
    {
        for (size_t ch = 0; ch < inputs.size(); ++ch)
            std::copy_n (source[ch].begin() + block * blockSize, blockSize, inputs[ch].begin());
        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), garbage);

        {
            const test::ScopedAllocationCount count;
            host->processBlock (inputChannels.data(), c.inputs, outputChannels.data(), c.outputs, blockSize);
            if (block >= countFromBlock)
                rendered.allocations += count.allocations();
        }

        for (size_t ch = 0; ch < outputChannels.size(); ++ch)
            if (const auto* channel = outputChannels[ch])
                rendered.outputs[ch].insert (rendered.outputs[ch].end(), channel, channel + blockSize);
    }

    return rendered;
}

bool silent (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return x == 0.0f; });
}

// Bit for bit, as sameSamples compares buffers.
bool same (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}

TEST (HostBusChannels, ExtraChannelsAreSilencedTheArrangementsChannelsProcessed)
{
    // The arrangement's channels passed exactly: what a host with matching channel counts hears.
    const auto mono = render ({ "mono, exact", Arrangement::kMono, Arrangement::kMono, 1, 1 });
    const auto stereo = render ({ "stereo, exact", Arrangement::kStereo, Arrangement::kStereo, 2, 2 });
    ASSERT_EQ (mono.outputs.size(), 1u);
    ASSERT_EQ (stereo.outputs.size(), 2u);
    const auto source = signal();
    EXPECT_FALSE (silent (mono.outputs[0]));
    EXPECT_FALSE (same (mono.outputs[0], source[0]));  // the program does change the sound
    EXPECT_FALSE (silent (stereo.outputs[1]));

    const Case cases[] = {
        { "Ardour 7.3's strict-I/O mono track", Arrangement::kStereo, Arrangement::kMono, 2, 2, -1, -1, 1 },
        { "mono asked for on both buses", Arrangement::kMono, Arrangement::kMono, 2, 2 },
        { "the same processed in place", Arrangement::kMono, Arrangement::kMono, 2, 2, -1, -1, 2 },
        { "the extra output channel passed as null", Arrangement::kMono, Arrangement::kMono, 2, 2, -1, 1 },
        { "an extra input channel only", Arrangement::kMono, Arrangement::kMono, 2, 1 },
        { "an extra output channel only", Arrangement::kMono, Arrangement::kMono, 1, 2 },
        { "stereo on three-channel buses", Arrangement::kStereo, Arrangement::kStereo, 3, 3 },
        { "fewer channels than the arrangement", Arrangement::kStereo, Arrangement::kStereo, 1, 1, -1, -1, 0, false },
        { "fewer output channels than the arrangement", Arrangement::kStereo, Arrangement::kStereo, 2, 1, -1, -1, 0,
          false },
        { "a null input channel among those used", Arrangement::kMono, Arrangement::kMono, 2, 2, 0, -1, 0, false },
        { "a null output channel among those used", Arrangement::kStereo, Arrangement::kStereo, 2, 2, -1, 1, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto rendered = render (c);
        ASSERT_EQ (rendered.outputs.size(), static_cast<size_t> (c.outputs));
        const auto& reference = c.output == Arrangement::kMono ? mono : stereo;

        for (size_t ch = 0; ch < rendered.outputs.size(); ++ch)
        {
            SCOPED_TRACE (testing::Message() << "output channel " << ch);
            if (static_cast<int> (ch) == c.nullOutput)
                continue;
            if (c.processed && ch < reference.outputs.size())
                EXPECT_TRUE (same (rendered.outputs[ch], reference.outputs[ch]));
            else
                EXPECT_TRUE (silent (rendered.outputs[ch]));
        }

        if (test::allocationCountingAvailable())
        {
            EXPECT_EQ (rendered.allocations, 0u);
        }
    }

    if (test::allocationCountingAvailable())
    {
        EXPECT_EQ (mono.allocations, 0u);
        EXPECT_EQ (stereo.allocations, 0u);
    }
}

}  // namespace
