#pragma once

#include "SpectrumComponent.h"

#include "../plugin/ParameterFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zarnak::test
{

// A spectrum view over a parameter set registered with a processor, and a capture transport with one consumer.
class SpectrumViewTest : public ParametersTest
{
protected:
    std::unique_ptr<brackwen::SpectrumTransport> transport = makeTransport();
    std::unique_ptr<brackwen::ui::SpectrumComponent> view;

    static std::unique_ptr<brackwen::SpectrumTransport> makeTransport()
    {
        auto t = std::make_unique<brackwen::SpectrumTransport>();
        t->consumerCount.store (1);
        return t;
    }

    void makeView (int width = 952, int height = 326)
    {
        view = std::make_unique<brackwen::ui::SpectrumComponent> (parameters, *transport);
        view->setBounds (0, 0, width, height);
        view->setVisible (true);  // so that hit tests reach it
    }

    void TearDown() override
    {
        view.reset();
        ParametersTest::TearDown();
    }

    // Captures `samples` frames of a full-scale sine at the centre of `bin` (of 8192) on both channels, in and out,
    // continuing the phase from the previous call.
    void capture (int samples, int bin = 1000, float amplitude = 1.0f)
    {
        std::vector<float> left (static_cast<size_t> (samples)), right (static_cast<size_t> (samples));
        for (int i = 0; i < samples; ++i)
        {
            const auto n = static_cast<double> ((phase + static_cast<std::uint64_t> (i)) % 8192u);
            left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] =
                amplitude * static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * bin * n / 8192.0));
        }
        phase += static_cast<std::uint64_t> (samples);

        const float* channels[] { left.data(), right.data() };
        transport->beginInput (channels, 2, samples, 0.0f, false);
        transport->endOutput (channels, 2, samples);
    }

    // Writes the five edges straight into the store (programs and automation can leave them in any order).
    void setEdges (std::array<float, 5> hz)
    {
        parameters.store->update (
            [hz] (brackwen::ParameterState& s) noexcept
            {
                for (size_t j = 0; j < 5; ++j)
                    s.values[brackwen::Parameters::edgeIndex (j)] = hz[j];
            });
    }

    void setValue (size_t index, float value)
    {
        parameters.store->update ([index, value] (brackwen::ParameterState& s) noexcept { s.values[index] = value; });
    }

    brackwen::ui::SpectrumComponent::Handle& handle (size_t i) { return *view->handles[i]; }

    juce::Point<int> centre (size_t i) { return handle (i).getBounds().getCentre(); }

    std::uint64_t phase = 0;
};

// Renders `component`'s own paint (children excluded) into a fresh opaque software image.
inline juce::Image renderOwnPaint (juce::Component& component, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paint (g);
    return image;
}

inline void saveForInspection (const juce::Image& image, const juce::String& name)
{
    auto file = juce::File (ZARNAK_TEST_OUTPUT_DIR).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Within one step of 255 in every channel.
inline ::testing::AssertionResult closeColour (juce::Colour actual, juce::Colour expected, int tolerance = 1)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

}  // namespace zarnak::test
