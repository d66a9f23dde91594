#pragma once

#include "ParameterStateStore.h"
#include "ParameterTable.h"
#include "PhysicalParameter.h"
#include "Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace brackwen
{

// The processor's 18 parameters over one shared store, and the operations on the whole set.
class Parameters
{
public:
    // Creates the store, then the 18 parameters in index order, each registered with `processor` (which owns
    // them from then on) and each publishing its default.
    explicit Parameters (juce::AudioProcessor& processor);
    ~Parameters();

    Parameters (const Parameters&) = delete;
    Parameters& operator= (const Parameters&) = delete;

    // Audio thread, once per block: one bounded read. On false `out` is untouched.
    bool trySnapshot (Settings& out) const noexcept;

    // Stores a whole record (non-finite values skipped, the rest snapped into range) and notifies all 18
    // parameters. A program of 0 or more becomes `factoryProgram`; a negative one leaves it.
    void apply (const Settings& settings, bool withGestures, int program);

    // The parameter with this identifier (exact match); "input" when none matches.
    PhysicalParameter& get (const juce::String& id) const;

    // The editor's edge edit: keeps the edge at least half an octave from its neighbours, at or above 25 Hz and
    // at or below both 22050 Hz and half of `sampleRate`; refuses an edit without room. Always notifies.
    void editEdgeFromEditor (size_t edge, float hz);

    juce::ValueTree save() const;
    bool restore (const juce::ValueTree& tree);

    // Host rate last given to prepareToPlay; read only by editEdgeFromEditor, on another thread.
    std::atomic<float> sampleRate { 44100.0f };
    std::shared_ptr<ParameterStateStore> store;
    std::array<PhysicalParameter*, parameterCount> params {};

    // Parameter indices, as parameterTable orders them.
    static constexpr size_t inputIndex = parameterIndex (SettingsField::input);
    static constexpr size_t outputIndex = parameterIndex (SettingsField::output);
    static constexpr size_t shapeIndex = parameterIndex (SettingsField::shape);
    static constexpr size_t soloIndex = parameterIndex (SettingsField::soloBand);
    static constexpr size_t driveIndex (size_t band) noexcept { return parameterIndex (SettingsField::drive, band); }
    static constexpr size_t levelIndex (size_t band) noexcept { return parameterIndex (SettingsField::level, band); }
    static constexpr size_t edgeIndex (size_t edge) noexcept { return parameterIndex (SettingsField::edges, edge); }
    static constexpr size_t mixIndex = parameterIndex (SettingsField::mix);

private:
    void notifyFromStore (PhysicalParameter& parameter) const;
};

}  // namespace brackwen
