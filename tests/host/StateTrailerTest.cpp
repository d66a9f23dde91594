#include "HostFixture.h"

#include <algorithm>
#include <functional>
#include <vector>

// Damaged host states through the built bundle: the wrapper's trailer ends with a 64-bit private-data size and the
// mark "JUCEPrivateData", and a size that does not fit in the data once crashed the host. A damaged state either
// loads as the chunk it still holds says or changes nothing; it never takes the host down.
namespace
{
using namespace zarnak;

constexpr size_t freshStateSize = 893;
constexpr size_t freshChunkSize = 833;  // the text's zero byte included
constexpr size_t textEnd = 832;         // a chunk cut here still holds the whole text
constexpr size_t trailerSize = freshStateSize - freshChunkSize;
constexpr size_t markSize = 15;
constexpr juce::uint64 freshPrivateSize = 29;
// The size that fills the fresh state with the two size fields and the private data, leaving no chunk.
constexpr juce::uint64 noChunkSize = freshStateSize - markSize - 8 - 8;

juce::MemoryBlock bytesOf (const juce::MemoryBlock& block, size_t start, size_t length)
{
    return { static_cast<const char*> (block.getData()) + start, length };
}

// The processor's chunk of a state whose trailer carries the wrapper's bypass (all states the bundle writes).
juce::MemoryBlock processorPart (const juce::MemoryBlock& state)
{
    return bytesOf (state, 0, state.getSize() - trailerSize);
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock result;
    for (const auto& part : parts)
        result.append (part.getData(), part.getSize());
    return result;
}

juce::MemoryBlock withSizeField (juce::MemoryBlock state, juce::uint64 value)
{
    auto* field = static_cast<juce::uint8*> (state.getData()) + state.getSize() - markSize - 8;
    for (int i = 0; i < 8; ++i)
        field[i] = static_cast<juce::uint8> (value >> (8 * i));
    return state;
}

const juce::MemoryBlock& mark()
{
    static const juce::MemoryBlock block ("JUCEPrivateData", markSize);
    return block;
}

juce::MemoryBlock zeros (size_t count) { return juce::MemoryBlock (count, true); }

std::vector<float> hostValues (host::HostSession& session)
{
    std::vector<float> values;
    for (auto* parameter : session.plugin().getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// A fresh instance's state (program 0, bypass off) to damage, and an instance set apart from it in every way a
// damaged state could disturb: another program, edited values, bypassed.
struct DamagedStates : ::testing::Test
{
    void SetUp() override
    {
        fresh = test::loadBundle();
        session = test::loadBundle();
        ASSERT_NE (fresh, nullptr);
        ASSERT_NE (session, nullptr);

        freshState = fresh->getComponentState();
        ASSERT_EQ (freshState.getSize(), freshStateSize);
        freshChunk = bytesOf (freshState, 0, freshChunkSize);
        freshProgram = fresh->plugin().getCurrentProgram();

        session->selectProgram (17);
        session->findParameter ("Band 3 drive")->setValueNotifyingHost (0.61f);
        session->findParameter ("Output")->setValueNotifyingHost (0.2f);
        session->bypassParameter()->setValueNotifyingHost (1.0f);
        // Restored once, so that the host's copies of the values are those of the edited state.
        before = session->getComponentState();
        ASSERT_TRUE (session->setComponentState (before));
        host::HostSession::pumpMessages (50);
        ASSERT_NE (session->plugin().getCurrentProgram(), freshProgram);
        beforeValues = hostValues (*session);
        // What loading the fresh chunk alone gives: its values, the bypass left on.
        freshChunkLoaded = joined ({ freshChunk, bytesOf (before, before.getSize() - trailerSize, trailerSize) });
    }

    enum class Outcome
    {
        unchanged,
        chunkUnchanged,
        freshChunkLoaded,
        freshStateLoaded,
        freshChunkAnyBypass
    };

    void expectOutcome (const juce::MemoryBlock& state, Outcome outcome)
    {
        session->setComponentState (state);
        const auto after = session->getComponentState();

        switch (outcome)
        {
            case Outcome::unchanged:
                EXPECT_TRUE (test::sameBytes (after, before));
                EXPECT_EQ (session->plugin().getCurrentProgram(), 17);
                return;
            case Outcome::chunkUnchanged:
                EXPECT_TRUE (test::sameBytes (processorPart (after), processorPart (before)));
                EXPECT_EQ (session->plugin().getCurrentProgram(), 17);
                ASSERT_TRUE (session->setComponentState (before));
                return;
            case Outcome::freshChunkLoaded: EXPECT_TRUE (test::sameBytes (after, freshChunkLoaded)); break;
            case Outcome::freshStateLoaded: EXPECT_TRUE (test::sameBytes (after, freshState)); break;
            case Outcome::freshChunkAnyBypass: EXPECT_TRUE (test::sameBytes (processorPart (after), freshChunk)); break;
        }

        EXPECT_EQ (session->plugin().getCurrentProgram(), freshProgram);
        ASSERT_TRUE (session->setComponentState (before));
        ASSERT_TRUE (test::sameBytes (session->getComponentState(), before));
    }

    std::unique_ptr<host::HostSession> fresh, session;
    juce::MemoryBlock freshState, freshChunk, before, freshChunkLoaded;
    int freshProgram = 0;
    std::vector<float> beforeValues;
};

TEST_F (DamagedStates, PrivateDataSizesThatDoNotFitChangeNothing)
{
    auto reportedByte = freshState;
    static_cast<juce::uint8*> (reportedByte.getData())[freshStateSize - 16] = 0x30;

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "one more than the data holds", withSizeField (freshState, noChunkSize + 1) },
        { "2^32 more than the data holds", withSizeField (freshState, noChunkSize + (1ull << 32)) },
        { "2^63 more than the data holds", withSizeField (freshState, noChunkSize + (1ull << 63)) },
        { "2^32 more than written", withSizeField (freshState, freshPrivateSize + (1ull << 32)) },
        { "all bits set", withSizeField (freshState, ~0ull) },
        { "most significant byte 0x30", reportedByte },
        { "exactly the data, no chunk left", withSizeField (freshState, noChunkSize) },
        { "a trailer with no chunk before it", bytesOf (freshState, freshChunkSize, trailerSize) },
        { "an empty trailer with no chunk before it", joined ({ zeros (16), mark() }) },
        { "a size field and the mark alone", joined ({ zeros (8), mark() }) },
        { "the mark alone", mark() },
    };

    for (const auto& [name, state] : cases)
    {
        SCOPED_TRACE (name);
        expectOutcome (state, Outcome::unchanged);
        host::HostSession::pumpMessages (50);
        EXPECT_EQ (hostValues (*session), beforeValues);
    }
}

TEST_F (DamagedStates, SizesThatFitLoadTheChunkBeforeThem)
{
    // The form the wrapper writes when it has no private data: the chunk loads, the bypass stays as it was.
    expectOutcome (joined ({ freshChunk, zeros (16), mark() }), Outcome::freshChunkLoaded);
    // A zero size over private data hands it to the processor with the chunk, which reads only its text.
    expectOutcome (withSizeField (freshState, 0), Outcome::freshChunkLoaded);
    // The largest size that fits leaves the chunk's first byte alone, which the processor refuses. The wrapper
    // applies its private data (read here from the chunk's text) before the processor sees its chunk, so only the
    // processor's part is sure to stay.
    expectOutcome (withSizeField (freshState, noChunkSize - 1), Outcome::chunkUnchanged);
    // The state as written.
    expectOutcome (freshState, Outcome::freshStateLoaded);
}

// The wrapper reads its private data with the framework's binary tree reader, before the processor's chunk. A
// tree that claims more entries than its bytes could hold, or nests without end, is corrupt: the reader stops
// there instead of reserving memory, looping or recursing for entries that are not in the data. The chunk still
// loads; the bypass is whatever the wrapper makes of the tree it got.
TEST_F (DamagedStates, CorruptPrivateTreesNeitherExhaustNorHang)
{
    const auto withTree = [this] (const std::function<void (juce::OutputStream&)>& writeBody)
    {
        juce::MemoryOutputStream tree;
        tree.writeString ("JUCEPrivateData");
        writeBody (tree);
        juce::MemoryOutputStream state;
        state.write (freshChunk.getData(), freshChunk.getSize());
        state.writeInt64 (0);
        state.write (tree.getData(), tree.getDataSize());
        state.writeInt64 (static_cast<juce::int64> (tree.getDataSize()));
        state.write (mark().getData(), mark().getSize());
        return state.getMemoryBlock();
    };
    const auto bypassProperty = [] (juce::OutputStream& out)
    {
        out.writeCompressedInt (1);
        out.writeString ("Bypass");
    };
    constexpr int most = 0x7fffffff, deep = 200000;
    constexpr int arrayMarker = 7, trueMarker = 2;

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "more properties than bytes", withTree ([] (auto& out) { out.writeCompressedInt (most); }) },
        { "more children than bytes", withTree (
                                          [] (auto& out)
                                          {
                                              out.writeCompressedInt (0);
                                              out.writeCompressedInt (most);
                                          }) },
        { "an array with more elements than bytes", withTree (
                                                        [&] (auto& out)
                                                        {
                                                            bypassProperty (out);
                                                            out.writeCompressedInt (1);
                                                            out.writeByte (arrayMarker);
                                                            out.writeCompressedInt (most);
                                                        }) },
        { "an array whose count reads as the most negative int", withTree (
                                                                     [&] (auto& out)
                                                                     {
                                                                         bypassProperty (out);
                                                                         out.writeCompressedInt (1);
                                                                         out.writeByte (arrayMarker);
                                                                         // Four bytes, sign bit clear: 0x80000000.
                                                                         const char count[] = { 4, 0, 0, 0, '\x80' };
                                                                         out.write (count, sizeof (count));
                                                                     }) },
        { "an array whose count reads as minus the most negative int",
          withTree (
              [&] (auto& out)
              {
                  bypassProperty (out);
                  out.writeCompressedInt (1);
                  out.writeByte (arrayMarker);
                  // Four bytes, sign bit set.
                  const char count[] = { '\x84', 0, 0, 0, '\x80' };
                  out.write (count, sizeof (count));
              }) },
        { "children nested 200000 deep", withTree (
                                             [] (auto& out)
                                             {
                                                 out.writeCompressedInt (0);
                                                 out.writeCompressedInt (1);
                                                 for (int i = 0; i < deep; ++i)
                                                 {
                                                     out.writeString ("a");
                                                     out.writeCompressedInt (0);
                                                     out.writeCompressedInt (i + 1 < deep ? 1 : 0);
                                                 }
                                             }) },
        { "arrays nested 200000 deep", withTree (
                                           [&] (auto& out)
                                           {
                                               bypassProperty (out);
                                               for (int i = 0; i < deep; ++i)
                                               {
                                                   out.writeCompressedInt (1);
                                                   out.writeByte (arrayMarker);
                                                   out.writeCompressedInt (1);
                                               }
                                               out.writeCompressedInt (1);
                                               out.writeByte (trueMarker);
                                               out.writeCompressedInt (0);
                                           }) },
    };

    for (const auto& [name, state] : cases)
    {
        SCOPED_TRACE (name);
        expectOutcome (state, Outcome::freshChunkAnyBypass);
    }
}

TEST_F (DamagedStates, EveryTruncationOfAFreshStateLoadsOrChangesNothing)
{
    // Cut short, the trailer's mark is gone and the processor gets all the bytes: the chunk loads when its text
    // still parses (the framework's reader forgives a root's end tag cut off) and changes nothing otherwise.
    const auto text = test::chunkText (freshState);
    const auto allElements = static_cast<size_t> (8 + text.lastIndexOf ("/>") + 2);
    size_t shortestLoaded = freshStateSize;

    for (size_t length = 0; length <= freshStateSize; ++length)
    {
        SCOPED_TRACE (length);
        const auto state = bytesOf (freshState, 0, length);

        if (length == freshStateSize)
        {
            expectOutcome (state, Outcome::freshStateLoaded);
            break;
        }

        session->setComponentState (state);
        const auto after = session->getComponentState();

        if (test::sameBytes (after, before))
        {
            EXPECT_EQ (session->plugin().getCurrentProgram(), 17);
            EXPECT_LT (length, shortestLoaded) << "a longer cut loaded";
            continue;
        }

        shortestLoaded = std::min (shortestLoaded, length);
        EXPECT_TRUE (test::sameBytes (after, freshChunkLoaded));
        EXPECT_EQ (session->plugin().getCurrentProgram(), freshProgram);
        ASSERT_TRUE (session->setComponentState (before));

        if (HasFailure())
            break;
    }

    // Nothing loads before every parameter's element is whole; the whole text always loads.
    EXPECT_GE (shortestLoaded, allElements);
    EXPECT_LE (shortestLoaded, textEnd);
}

}  // namespace
