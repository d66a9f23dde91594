/*
 * Tests writing the saved-state chunk and restoring a parameter tree, using the ParametersTest
 * fixture instead of a full processor. The chunk for program 0 is compared byte for byte with
 * known text, and chunks from every program and one odd state are read back into a second
 * Parameters. Restore must commit once and notify every parameter. It must never let a concurrent
 * reader see a mix of old and new values, and it must refuse the whole tree, writing nothing, when
 * any part of it is invalid.
 */
#include "FactoryPresets.h"
#include "ParameterFixture.h"
#include "StateChunk.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace brackwen
{
namespace
{
using SavedStateTest = zarnak::test::ParametersTest;

std::string programZeroXml()
{
    // Each value is printed as the stored float, so its single-precision rounding shows in the
    // text, such as edge0 saved as 24.99999809265137 and not 25.
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?> <BrackwenState factoryProgram="0" stateVersion="3">)"
                      R"(<PARAM id="input" value="2.980232238769531e-7"/>)"
                      R"(<PARAM id="output" value="2.980232238769531e-7"/>)"
                      R"(<PARAM id="shape" value="0.0"/><PARAM id="solo" value="0.0"/>)";
    // One pre and one post entry per band, interleaved, in band order. The order matters because
    // the test compares the whole string.
    for (int b = 0; b < bandCount; ++b)
        xml += R"(<PARAM id="pre)" + std::to_string (b) + R"(" value="0.0"/><PARAM id="post)" + std::to_string (b)
               + R"(" value="1.788139343261719e-7"/>)";
    xml += R"(<PARAM id="edge0" value="24.99999809265137"/><PARAM id="edge1" value="136.2407836914062"/>)"
           R"(<PARAM id="edge2" value="742.4620361328125"/><PARAM id="edge3" value="4046.14453125"/>)"
           R"(<PARAM id="edge4" value="22049.998046875"/><PARAM id="mix" value="1.0"/></BrackwenState>)";
    return xml;
}

bool sameBits (const ParameterState& a, const ParameterState& b)
{
    // Compares the values by their bytes, so -0.0 and 0.0 count as different, which == on floats
    // would not catch.
    return a.factoryProgram == b.factoryProgram
           && std::memcmp (a.values.data(), b.values.data(), sizeof (a.values)) == 0;
}

TEST_F (SavedStateTest, ProgramZeroSavesTheKnownChunk)
{
    parameters.apply (factoryPresets[0].settings, false, 0);

    // Starting with non-empty content shows that writing replaces the chunk instead of appending
    // to it.
    juce::MemoryBlock chunk ("stale content", 13);
    writeStateChunk (parameters, chunk);

    const auto xml = programZeroXml();
    // The 824 bytes of text plus the 8-byte header and the closing zero give the 833 checked next.
    ASSERT_EQ (xml.size(), 824u);
    ASSERT_EQ (chunk.getSize(), 833u);

    const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, 0x38, 0x03, 0x00, 0x00 };
    const auto* bytes = static_cast<const char*> (chunk.getData());
    EXPECT_EQ (std::memcmp (bytes, header, sizeof (header)), 0);
    EXPECT_EQ (std::string (bytes + 8, 824), xml);
    EXPECT_EQ (bytes[832], 0);
}

TEST_F (SavedStateTest, ChunkRoundTripRestoresEveryValueBitForBit)
{
    // Every program, and one state of odd values: range ends, a subnormal, a value that needs all nine digits.
    std::vector<std::function<void (Parameters&)>> setups;
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        setups.push_back ([i] (Parameters& p) { p.apply (factoryPresets[i].settings, false, static_cast<int> (i)); });
    setups.push_back (
        [] (Parameters& p)
        {
            p.store->update (
                [&p] (ParameterState& s)
                {
                    for (size_t i = 0; i < parameterCount; ++i)
                        s.values[i] = p.params[i]->range.end;
                    // input goes to the start of its range and every other parameter to the end,
                    // before the single values below override some of them.
                    s.values[Parameters::inputIndex] = p.params[Parameters::inputIndex]->range.start;
                    // 1.0e-45f rounds to the smallest subnormal float.
                    s.values[Parameters::driveIndex (0)] = 1.0e-45f;
                    s.values[Parameters::driveIndex (1)] = -0.0f;
                    s.values[Parameters::levelIndex (2)] = 0.1f;
                    s.values[Parameters::edgeIndex (1)] = 3.4028235e2f;
                    s.values[Parameters::mixIndex] = 1.0f / 3.0f;
                    s.factoryProgram = 40;
                });
        });

    for (size_t k = 0; k < setups.size(); ++k)
    {
        SCOPED_TRACE (k);
        setups[k](parameters);
        juce::MemoryBlock chunk;
        writeStateChunk (parameters, chunk);

        // Read into a separate Parameters on its own processor, so nothing left in the writer can
        // reach the restored state.
        zarnak::test::TestProcessor otherProcessor;
        Parameters other (otherProcessor);
        ASSERT_TRUE (readStateChunk (other, chunk.getData(), static_cast<int> (chunk.getSize())));

        ParameterState restored;
        other.store->readWithRetry (restored);
        EXPECT_TRUE (sameBits (restored, state()));
    }
}

TEST_F (SavedStateTest, RestoreCommitsOnceAndNotifiesAllEighteen)
{
    parameters.apply (factoryPresets[7].settings, false, 7);
    // The tree is saved at program 7, then the live state moves to program 0, so the restore has
    // something to change.
    const auto tree = parameters.save();
    parameters.apply (factoryPresets[0].settings, false, 0);

    auto& events = listenToAll();
    const auto before = publications();
    ASSERT_TRUE (parameters.restore (tree));

    // One publication for the whole tree, not one for each parameter.
    EXPECT_EQ (publications(), before + 1);
    EXPECT_EQ (state().factoryProgram, 7);
    // One value event per parameter, in index order, each carrying that parameter's new normalised
    // value.
    ASSERT_EQ (events.events.size(), parameterCount);
    for (size_t i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ (events.events[i].kind, zarnak::test::ParameterEvents::Kind::value);
        EXPECT_EQ (events.events[i].index, static_cast<int> (i));
        EXPECT_EQ (events.events[i].value, parameters.params[i]->getValue());
    }
}

TEST_F (SavedStateTest, ReadersSeeEitherTheWholeOldOrTheWholeRestoredState)
{
    parameters.apply (factoryPresets[1].settings, false, 1);
    const auto treeA = parameters.save();
    const auto stateA = state();
    parameters.apply (factoryPresets[2].settings, false, 2);
    const auto treeB = parameters.save();
    const auto stateB = state();

    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, reads { 0 };
    std::thread reader (
        [&]
        {
            while (! done.load())
            {
                ParameterState s;
                std::uint64_t version = 0;
                // A refused read is skipped, not counted.
                if (! parameters.store->readVersion (s, version))
                    continue;
                reads.fetch_add (1);
                // A state matching neither saved tree bit for bit would be a mix of the two.
                if (! sameBits (s, stateA) && ! sameBits (s, stateB))
                    mixed.fetch_add (1);
            }
        });

    // At least 200 restores, and more until the reader has made 200 successful reads, so the check
    // cannot pass with a reader that never got to run.
    for (int i = 0; i < 200 || reads.load() < 200; ++i)
        if (! parameters.restore (i % 2 == 0 ? treeA : treeB))
        {
            ADD_FAILURE() << "restore refused a saved tree";
            break;
        }

    done.store (true);
    reader.join();
    EXPECT_EQ (mixed.load(), 0);
}

// A saved tree, changed by one edit, must restore as the table says or change nothing at all.
struct RestoreCase
{
    const char* what;
    std::function<void (juce::ValueTree&)> edit;
    bool accepted;
    // Left null for cases that change no single value; those check only the program and the event
    // count.
    const char* checkedId = nullptr;  // for an accepted case: this parameter ...
    float checkedValue = 0.0f;        // ... holds this value afterwards
};

juce::ValueTree param (juce::ValueTree& root, const char* id) { return root.getChildWithProperty ("id", id); }

auto setRoot (const char* property, const char* text)
{
    return [=] (juce::ValueTree& t) { t.setProperty (property, text, nullptr); };
}

auto setValue (const char* id, const char* text)
{
    return [=] (juce::ValueTree& t) { param (t, id).setProperty ("value", text, nullptr); };
}

auto removeMix (const char* version)
{
    // Removes the mix entry, then sets stateVersion, or removes it when the argument is nullptr,
    // to test which versions allow mix to be missing.
    return [=] (juce::ValueTree& t)
    {
        t.removeChild (param (t, "mix"), nullptr);
        if (version == nullptr)
            t.removeProperty ("stateVersion", nullptr);
        else
            t.setProperty ("stateVersion", version, nullptr);
    };
}

TEST_F (SavedStateTest, RestoreValidatesTheWholeTreeBeforeWriting)
{
    // A refused case must leave the state, the publications and the listeners untouched.
    // stateVersion must be written as plain digits and must be 3 or 1, or absent. A missing mix is
    // allowed only below version 3 or without a version, and it then becomes 1.0. A value must
    // parse as one number within its range; surrounding spaces are allowed. shape 2.5 rounds to 3
    // and 2.4 to 2. Unknown ids, other child types and extra attributes are ignored.
    const RestoreCase cases[] = {
        { "unchanged", [] (juce::ValueTree&) {}, true },
        { "stateVersion 4", setRoot ("stateVersion", "4"), false },
        { "stateVersion 0", setRoot ("stateVersion", "0"), false },
        { "stateVersion 3.0", setRoot ("stateVersion", "3.0"), false },
        { "stateVersion ' 3'", setRoot ("stateVersion", " 3"), false },
        { "stateVersion '3 '", setRoot ("stateVersion", "3 "), false },
        { "stateVersion +3", setRoot ("stateVersion", "+3"), false },
        { "stateVersion empty", setRoot ("stateVersion", ""), false },
        { "stateVersion beyond 32 bits", setRoot ("stateVersion", "4294967299"), false },
        { "stateVersion 1", setRoot ("stateVersion", "1"), true },
        { "no stateVersion", [] (juce::ValueTree& t) { t.removeProperty ("stateVersion", nullptr); }, true },
        { "factoryProgram 41", setRoot ("factoryProgram", "41"), false },
        { "factoryProgram -1", setRoot ("factoryProgram", "-1"), false },
        { "wrong root type",
          [] (juce::ValueTree& t)
          {
              juce::ValueTree other ("brackwenState");
              other.copyPropertiesAndChildrenFrom (t, nullptr);
              t = other;
          },
          false },
        { "mix missing in version 3", removeMix ("3"), false },
        { "mix missing in version 2", removeMix ("2"), true, "mix", 1.0f },
        { "mix missing in version 1", removeMix ("1"), true, "mix", 1.0f },
        { "mix missing without a version", removeMix (nullptr), true, "mix", 1.0f },
        { "edge3 missing", [] (juce::ValueTree& t) { t.removeChild (param (t, "edge3"), nullptr); }, false },
        { "pre2 twice with the same value",
          [] (juce::ValueTree& t) { t.appendChild (param (t, "pre2").createCopy(), nullptr); }, false },
        { "value missing", [] (juce::ValueTree& t) { param (t, "solo").removeProperty ("value", nullptr); }, false },
        { "input ' -6.5 '", setValue ("input", " -6.5 "), true, "input", -6.5f },
        { "input -6.5dB", setValue ("input", "-6.5dB"), false },
        { "input empty", setValue ("input", ""), false },
        { "input 1e39", setValue ("input", "1e39"), false },
        { "input nan", setValue ("input", "nan"), false },
        { "input inf", setValue ("input", "inf"), false },
        { "input 20.5", setValue ("input", "20.5"), false },
        { "input at its range end", setValue ("input", "20.000003814697265625"), true, "input", 20.000004f },
        { "input two numbers", setValue ("input", "1 2"), false },
        { "input decimal comma", setValue ("input", "1,5"), false },
        { "shape 2.5", setValue ("shape", "2.5"), true, "shape", 3.0f },
        { "shape 2.4", setValue ("shape", "2.4"), true, "shape", 2.0f },
        { "shape 4.6", setValue ("shape", "4.6"), false },
        { "solo -0.5", setValue ("solo", "-0.5"), false },
        { "edge0 below its range", setValue ("edge0", "24.99998"), false },
        { "unknown id",
          [] (juce::ValueTree& t)
          {
              juce::ValueTree extra ("PARAM");
              extra.setProperty ("id", "pre4", nullptr);
              extra.setProperty ("value", "nonsense", nullptr);
              t.appendChild (extra, nullptr);
          },
          true },
        { "PARAM without id", [] (juce::ValueTree& t) { t.appendChild (juce::ValueTree ("PARAM"), nullptr); }, true },
        { "id in other case",
          [] (juce::ValueTree& t)
          {
              juce::ValueTree extra ("PARAM");
              extra.setProperty ("id", "INPUT", nullptr);
              t.appendChild (extra, nullptr);
          },
          true },
        { "other child type",
          [] (juce::ValueTree& t)
          {
              juce::ValueTree extra ("param");
              extra.setProperty ("id", "input", nullptr);
              t.appendChild (extra, nullptr);
          },
          true },
        { "extra root attribute", setRoot ("author", "someone"), true },
        { "extra PARAM attribute", [] (juce::ValueTree& t) { param (t, "mix").setProperty ("unit", "%", nullptr); },
          true },
    };

    // The saved tree holds program 12 with a mix of 0.5; before each restore the parameters hold program 5.
    parameters.apply (factoryPresets[12].settings, false, 12);
    // Setting mix to 0.5 after program 12 makes the saved tree differ from the program's own
    // values.
    parameters.get ("mix").setPhysicalValueNotifyingHost (0.5f);
    const auto saved = parameters.save();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Program 5 is applied before each case, so an accepted restore shows as program 12 and a
        // refused one leaves program 5 as it was.
        parameters.apply (factoryPresets[5].settings, false, 5);
        const auto before = state();
        const auto publishedBefore = publications();

        auto tree = saved.createCopy();
        c.edit (tree);

        auto& events = listenToAll();
        events.events.clear();
        const auto restored = parameters.restore (tree);
        TearDown();

        EXPECT_EQ (restored, c.accepted);
        // Refused: validation must finish before any write, so there is no publication and no
        // event.
        if (! c.accepted)
        {
            EXPECT_TRUE (sameBits (state(), before));
            EXPECT_EQ (publications(), publishedBefore);
            EXPECT_TRUE (events.events.empty());
            continue;
        }

        EXPECT_EQ (publications(), publishedBefore + 1);
        EXPECT_EQ (events.events.size(), parameterCount);
        EXPECT_EQ (state().factoryProgram, 12);
        // Only cases that name a parameter check a value, after the program and the event count.
        if (c.checkedId != nullptr)
        {
            EXPECT_EQ (stored (c.checkedId), c.checkedValue);
        }
    }
}

}  // namespace
}  // namespace brackwen
