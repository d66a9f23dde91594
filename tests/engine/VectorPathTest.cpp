// The vector block loop against the scalar one: every width this processor has must give the same output samples
// and leave the same filter and ramp state, bit for bit, whatever runs (ramps, curve and solo weighting, edge
// crossfades ending inside blocks), for mono, stereo and a missing channel, through non-finite and overflowing
// input, for every factory program and sample rates from 44.1 to 384 kHz.

#include "ProcessorTestSupport.h"

#include "AllocationCounter.h"
#include "FactoryPresets.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace
{
using brackwen::ControlMode;
using brackwen::Processor;
using brackwen::Settings;
using brackwen::VectorWidth;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

#if defined(ZARNAK_SANITIZED)
constexpr int samplesPerStep = 300;
#else
constexpr int samplesPerStep = 1100;
#endif

// One step of a script: the record applied before the step's blocks, and how the blocks look.
struct Step
{
    Settings settings;
    int blockSize = 256;
    int numChannels = 2;
    bool rightMissing = false;  // a null pointer for channel 1 of a two-channel block
};

struct Script
{
    std::string name;
    double sampleRate = 48000.0;
    ControlMode mode = ControlMode::Smoothed;
    std::vector<Step> steps;
};

// Noise with bursts the engine must survive: NaN, infinities, values that overflow the filters, tiny values.
std::vector<float> input (std::size_t length, std::uint32_t seed)
{
    auto samples = zarnak::test::noise (length, 0.9f, seed);
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto phase = i % 997;
        if (phase == 101)
            samples[i] = nan;
        else if (phase == 202)
            samples[i] = inf;
        else if (phase == 303)
            samples[i] = -inf;
        else if (phase >= 404 && phase < 408)
            samples[i] = (phase % 2 == 0 ? 3.0e38f : -3.0e38f);
        else if (phase >= 600 && phase < 650)
            samples[i] = samples[i] * 1.0e-36f;
    }
    return samples;
}

struct Render
{
    std::vector<float> left, right;
    std::vector<unsigned char> state;  // the bytes of every filter state and ramp after each step
};

void appendBytes (std::vector<unsigned char>& out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    out.insert (out.end(), bytes, bytes + size);
}

void appendState (const Processor& engine, std::vector<unsigned char>& out)
{
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 4; ++b)
            for (const auto* filter : { &engine.activeFilter (c, b), &engine.incomingFilter (c, b) })
            {
                const auto kind = filter->design.index();
                appendBytes (out, &kind, sizeof (kind));
                appendBytes (out, filter->directState.data(), sizeof (filter->directState));
                appendBytes (out, filter->biquadState.data(), sizeof (filter->biquadState));
            }

    for (int b = 0; b < 4; ++b)
    {
        for (const auto* ramp : { &engine.preRamp (b), &engine.postRamp (b), &engine.soloRamp (b) })
            appendBytes (out, ramp, sizeof (*ramp));
        const auto& transition = engine.transition (b);
        appendBytes (out, &transition.remaining, sizeof (transition.remaining));
        appendBytes (out, &transition.active, sizeof (transition.active));
    }
    for (int k = 0; k < 5; ++k)
        appendBytes (out, &engine.shapeWeightRamp (k), sizeof (brackwen::LinearRamp));
    appendBytes (out, &engine.mixRamp(), sizeof (brackwen::LinearRamp));
    appendBytes (out, &engine.outputGainRamp(), sizeof (brackwen::LinearRamp));
}

Render render (const Script& script, VectorWidth width)
{
    Processor engine (script.mode);
    EXPECT_TRUE (engine.setVectorWidth (width));
    engine.sampleRate = script.sampleRate;
    engine.setSettings (script.steps.front().settings);

    const auto total = script.steps.size() * samplesPerStep;
    Render out;
    out.left = input (total, 7u);
    out.right = input (total, 8u);

    std::size_t position = 0;
    for (const auto& step : script.steps)
    {
        engine.setSettings (step.settings);
        for (int done = 0; done < samplesPerStep;)
        {
            const int length = std::min (step.blockSize, samplesPerStep - done);
            float* channels[2] = { out.left.data() + position,
                                   step.rightMissing ? nullptr : out.right.data() + position };
            engine.process (channels, step.numChannels, length);
            position += static_cast<std::size_t> (length);
            done += length;
        }
        appendState (engine, out.state);
    }
    return out;
}

void expectSameRender (const Script& script)
{
    SCOPED_TRACE (script.name);
    const Render reference = render (script, VectorWidth::scalar);

    for (const auto width : { VectorWidth::sse2, VectorWidth::avx2, VectorWidth::avx512 })
    {
        if (! brackwen::isSupported (width))
            continue;
        SCOPED_TRACE (brackwen::nameOf (width));

        const Render vector = render (script, width);
        ASSERT_EQ (vector.left.size(), reference.left.size());
        for (std::size_t i = 0; i < reference.left.size(); ++i)
        {
            ASSERT_EQ (std::memcmp (&vector.left[i], &reference.left[i], sizeof (float)), 0)
                << "left sample " << i << ": " << vector.left[i] << " vs " << reference.left[i];
            ASSERT_EQ (std::memcmp (&vector.right[i], &reference.right[i], sizeof (float)), 0)
                << "right sample " << i << ": " << vector.right[i] << " vs " << reference.right[i];
        }
        EXPECT_TRUE (vector.state == reference.state) << "filter or ramp state differs";
    }
}

Settings programSettings (std::size_t index) { return brackwen::factoryPresets[index].settings; }

// Every program in turn, each step changing everything at once (gains, curve, solo, mix and edges), with block
// sizes that let ramps and crossfades end inside blocks.
Script everyProgram (double sampleRate, int numChannels, bool rightMissing)
{
    Script script { "every program at " + std::to_string (static_cast<int> (sampleRate)) + " Hz, "
                        + std::to_string (numChannels) + (rightMissing ? " channels, right missing" : " channels"),
                    sampleRate,
                    ControlMode::Smoothed,
                    {} };
    const int blockSizes[] = { 256, 1, 97, 512, 33 };
    for (std::size_t p = 0; p < brackwen::numFactoryPresets; ++p)
        script.steps.push_back ({ programSettings (p), blockSizes[p % 5], numChannels, rightMissing });
    return script;
}

class VectorPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! brackwen::isSupported (VectorWidth::sse2))
            GTEST_SKIP() << "no vector width on this processor";
    }
};

TEST_F (VectorPath, EveryProgramAtEveryRateMatchesTheScalarLoop)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        expectSameRender (everyProgram (rate, 2, false));
}

TEST_F (VectorPath, MonoAndAMissingChannelMatchTheScalarLoop)
{
    expectSameRender (everyProgram (44100.0, 1, false));
    expectSameRender (everyProgram (96000.0, 2, true));
}

TEST_F (VectorPath, CurveAndSoloChangesMidRampMatchTheScalarLoop)
{
    Settings base = programSettings (3);
    Script script { "curve and solo mid-ramp", 48000.0, ControlMode::Smoothed, {} };
    const int curves[] = { 0, 1, 2, 4, 3, 0 };
    const int solos[] = { -1, 2, 0, -1, 3, 1 };
    const float mixes[] = { 1.0f, 0.0f, 0.5f, 1.0f, 0.25f, 0.0f };
    script.steps.push_back ({ base, 64 });
    for (int i = 0; i < 6; ++i)
    {
        Settings next = base;
        next.shape = curves[i];
        next.soloBand = solos[i];
        next.mix = mixes[i];
        next.drive = { 3.0f * static_cast<float> (i), 24.0f, -6.0f, 12.0f };
        next.level[static_cast<std::size_t> (i % 4)] = -12.0f;
        // Each step's samples end in the middle of the previous step's 10 ms ramps.
        script.steps.push_back ({ next, 100 });
    }
    expectSameRender (script);
}

TEST_F (VectorPath, OverlappingEdgeCrossfadesAndEveryDesignKindMatchTheScalarLoop)
{
    // At 384 kHz a narrow lowest band needs the biquad cascade; an empty band (upper edge at 1.15 times the
    // lower) is silent.
    Script script { "edge crossfades", 384000.0, ControlMode::Smoothed, {} };
    Settings a;
    a.drive = { 18.0f, 6.0f, 12.0f, 24.0f };
    Settings b = a;
    b.edges = { 25.0, 30.45, 400.0, 460.0, 90000.0 };
    Settings c = a;
    c.edges = { 32.5, 39.585, 200.0, 230.0, 150000.0 };
    for (int i = 0; i < 8; ++i)
        script.steps.push_back ({ i % 3 == 0 ? a : (i % 3 == 1 ? b : c), 1000 + 37 * i });
    script.steps.push_back ({ b, 7 });
    expectSameRender (script);

    Processor engine (ControlMode::Smoothed);
    engine.sampleRate = 384000.0;
    engine.setSettings (b);
    bool direct = false, biquad = false, silent = false;
    for (int band = 0; band < 4; ++band)
    {
        const auto& design = engine.activeFilter (0, band).design;
        direct = direct || std::holds_alternative<recovered::DirectSections> (design);
        biquad = biquad || std::holds_alternative<recovered::BiquadCascade> (design);
        silent = silent || std::holds_alternative<recovered::SilentDesign> (design);
    }
    EXPECT_TRUE (direct && biquad && silent) << "the script must cover every design kind";
}

TEST_F (VectorPath, ImmediateModeMatchesTheScalarLoop)
{
    Script script = everyProgram (48000.0, 2, false);
    script.mode = ControlMode::Immediate;
    script.steps.resize (12);
    expectSameRender (script);
}

TEST_F (VectorPath, FlushedDenormalsMatchTheScalarLoop)
{
    // The audio callback flushes denormals for the whole block (flush to zero, denormals as zero): both loops
    // run under the same control word and must still agree.
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved | 0x8040u);
    Script script = everyProgram (44100.0, 2, false);
    script.steps.resize (12);
    expectSameRender (script);
    _mm_setcsr (saved);
}

TEST_F (VectorPath, EveryWidthAllocatesNothing)
{
    ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING();
    for (const auto width : { VectorWidth::sse2, VectorWidth::avx2, VectorWidth::avx512 })
    {
        if (! brackwen::isSupported (width))
            continue;
        Processor engine (ControlMode::Smoothed);
        engine.setVectorWidth (width);
        engine.sampleRate = 48000.0;
        engine.setSettings (programSettings (0));
        zarnak::test::StereoBlock block (512, 3u);
        engine.process (block.pointers, 2, block.size());

        const zarnak::test::ScopedAllocationCount count;
        for (std::size_t p = 1; p < 6; ++p)
        {
            engine.setSettings (programSettings (p));
            engine.process (block.pointers, 2, block.size());
        }
        EXPECT_EQ (count.allocations(), 0u) << brackwen::nameOf (width);
    }
}

}  // namespace
