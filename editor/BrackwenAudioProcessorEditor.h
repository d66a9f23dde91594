#pragma once

#include "ChoiceButton.h"
#include "EdgeField.h"
#include "Meter.h"
#include "PluginProcessor.h"
#include "SpectrumComponent.h"
#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>

// The window the host embeds: one panel that fills it, resizable within fixed limits.
class BrackwenAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BrackwenAudioProcessorEditor (BrackwenAudioProcessor& processor);
    ~BrackwenAudioProcessorEditor() override;

    void resized() override;

    // Every control of the editor, bound to its parameter, and the 30 Hz poll of what the audio thread
    // publishes. Message thread only.
    class Content : public juce::Component, private juce::Timer
    {
    public:
        explicit Content (BrackwenAudioProcessor& processor);
        ~Content() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        // Replaces every edge field's text, focused or not, by its stored value: typed text is discarded.
        void cancelDrafts();
        void updateMix();

        // One tick with the millisecond counter reading given; the timer passes the real clock.
        void tick (double nowMs);

        BrackwenAudioProcessor& audioProcessor;
        brackwen::ui::Theme theme;
        juce::TooltipWindow tooltipWindow { this, 600 };
        juce::Slider inputGainSlider;
        juce::Slider outputGainSlider;
        juce::Slider mixSlider;
        std::array<juce::Slider, 4> driveSliders;
        std::array<juce::Slider, 4> levelSliders;
        juce::Label mixValueLabel { juce::String(), juce::String() };
        brackwen::ui::Meter inputMeter;
        brackwen::ui::Meter outputMeter;
        juce::ComboBox presetBox { juce::String() };
        std::array<std::unique_ptr<brackwen::ui::ChoiceButton>, 5> shapeButtons;
        std::array<std::unique_ptr<brackwen::ui::ChoiceButton>, 5> soloButtons;
        std::array<std::unique_ptr<brackwen::ui::EdgeField>, 5> edgeFields;
        brackwen::ui::SpectrumComponent spectrum;
        juce::TextButton inputTraceButton;
        juce::TextButton outputTraceButton;
        juce::OwnedArray<juce::SliderParameterAttachment> attachments;
        double lastTickMs = 0.0;
        std::uint32_t lastMeterSequence = 0;
        std::uint64_t lastStateGeneration = 0;
        // The preset box's item as the panel itself last set it: the stored program, or the user's pick once
        // applied. While the box shows another item, a pick awaits its change notification and the poll leaves it.
        int followedPresetId = 0;

    private:
        void timerCallback() override;

        void configure (juce::Slider& slider, const juce::String& parameterID, bool rotary, juce::Colour colour);
        void setupTrace (juce::TextButton& button, const juce::String& name, juce::Colour colour);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    std::unique_ptr<Content> content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrackwenAudioProcessorEditor)
};
