// A program chosen in the editor's own preset menu is the user's edit: the host hears every parameter as an edit
// within a gesture and records it, unlike a program the host selects itself (tests/host/HostAppliedChangesTest).
#include "BrackwenAudioProcessorEditor.h"
#include "RawHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using zarnak::test::RawHost;
using Kind = RawHost::Report::Kind;

constexpr int ownParameterCount = 18;
constexpr int tightDrums = 37;
constexpr int quaker = 38;

BrackwenAudioProcessorEditor::Content* findContent (juce::Component& component)
{
    if (auto* content = dynamic_cast<BrackwenAudioProcessorEditor::Content*> (&component))
        return content;

    for (auto* child : component.getChildren())
        if (auto* content = findContent (*child))
            return content;

    return nullptr;
}

// The editor of the view the host opened: the only window on the desktop that holds one.
BrackwenAudioProcessorEditor::Content* openEditor()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* content = findContent (*desktop.getComponent (i)))
            return content;
    return nullptr;
}

// A host with the plug-in's view open, its editor found.
class EditorPresetEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        host = RawHost::inProcess (GetPluginFactory, error);
        ASSERT_NE (host, nullptr) << error;
        if (! host->openView (error))
            GTEST_SKIP() << error;

        content = openEditor();
        ASSERT_NE (content, nullptr);
    }

    // The user picks `program` in the editor's menu; the host then runs the plug-in's messages. Only what the host
    // hears from then on is reported.
    void pick (int program)
    {
        host->clearReports();
        content->presetBox.setSelectedId (program + 1, juce::sendNotificationSync);
        host->drainMessages();
    }

    std::unique_ptr<RawHost> host;
    BrackwenAudioProcessorEditor::Content* content = nullptr;
};

TEST_F (EditorPresetEditsTest, AProgramChosenInTheEditorReachesTheHostAsEditsWithinGestures)
{
    pick (tightDrums);

    // All 18 gestures open before the first edit and close after the last one (the program itself is reported on
    // its own, below).
    std::vector<Kind> kinds;
    std::set<RawHost::ParamID> begun, edited, ended;
    for (const auto& report : host->reports())
    {
        if (report.kind == Kind::restartComponent || report.id == host->programParameter())
            continue;
        kinds.push_back (report.kind);
        (report.kind == Kind::beginEdit ? begun : report.kind == Kind::performEdit ? edited : ended).insert (report.id);
    }

    ASSERT_EQ (kinds.size(), 3u * ownParameterCount);
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ (kinds[i], i < ownParameterCount       ? Kind::beginEdit
                             : i < 2 * ownParameterCount ? Kind::performEdit
                                                         : Kind::endEdit);
    EXPECT_EQ (begun.size(), size_t { ownParameterCount });
    EXPECT_EQ (edited, begun);
    EXPECT_EQ (ended, begun);

    // The host delivers the recorded edits with the next block: they agree with what the program set.
    const auto before = host->getState();
    host->processBlock();
    EXPECT_EQ (host->getState(), before);
    EXPECT_EQ (host->hostValue (host->idOf ("Distortion curve")), 0.0);
}

// The host learns the program too, as hosts show it from their program-change parameter: that parameter's edit within
// a gesture, after the values, and no restart (the edits carry every value). Choosing that program from the host
// afterwards changes nothing; another one applies.
TEST_F (EditorPresetEditsTest, AProgramChosenInTheEditorBecomesTheHostsProgram)
{
    auto& processor = content->audioProcessor;
    const auto program = host->programParameter();
    const auto normalised = [] (int index) { return index / 40.0; };
    pick (tightDrums);

    const auto reports = host->reports();
    std::vector<RawHost::Report> ofProgram;
    for (const auto& report : reports)
    {
        EXPECT_NE (report.kind, Kind::restartComponent);
        if (report.id == program)
            ofProgram.push_back (report);
    }
    ASSERT_EQ (ofProgram.size(), 3u);
    EXPECT_EQ (ofProgram[0].kind, Kind::beginEdit);
    EXPECT_EQ (ofProgram[1].kind, Kind::performEdit);
    EXPECT_DOUBLE_EQ (ofProgram[1].value, normalised (tightDrums));
    EXPECT_EQ (ofProgram[2].kind, Kind::endEdit);
    EXPECT_EQ (reports.front().id, host->idOf ("Input"));  // the values' gestures opened first
    EXPECT_EQ (reports.back().id, program);
    EXPECT_DOUBLE_EQ (host->hostValue (program), normalised (tightDrums));

    // The host delivers the edits, the program's included, with the next block.
    host->processBlock();
    const auto generation = processor.stateGeneration.load();
    const auto state = host->getState();

    host->clearReports();
    host->loadPreset (tightDrums);
    host->drainMessages();
    host->processBlock();
    EXPECT_EQ (processor.stateGeneration.load(), generation);
    EXPECT_EQ (host->getState(), state);
    for (const auto& report : host->reports())
        EXPECT_EQ (report.kind, Kind::outputChange);

    host->loadPreset (quaker);
    host->drainMessages();
    host->processBlock();
    EXPECT_EQ (processor.getCurrentProgram(), quaker);
    EXPECT_EQ (processor.stateGeneration.load(), generation + 1);
    EXPECT_DOUBLE_EQ (host->hostValue (program), normalised (quaker));
}

}  // namespace
