/*
 * Checks the component state a host stores for the loaded bundle: the processor's chunk followed
 * by the wrapper's fixed trailer. A fresh state is matched byte for byte, a saved state must
 * restore every value and the program in another instance, and altered chunks must each leave the
 * state and program as they were. The two helpers split a state at the trailer and put one back,
 * so a chunk can be edited on its own and handed back the way a host would hand it.
 */
#include "HostFixture.h"

namespace
{
using namespace zarnak;

// Both helpers assume every state ends in exactly this many trailer bytes.
constexpr size_t trailerSize = 60;

// The processor's own chunk inside the state a host stores (the wrapper's trailer removed).
juce::MemoryBlock processorChunkOf (const juce::MemoryBlock& state)
{
    // Keeps all but the last trailerSize bytes: 893 bytes give an 833-byte chunk.
    return { state.getData(), state.getSize() - trailerSize };
}

// A processor chunk with the wrapper's trailer, bypass off, as a host would hand it back.
juce::MemoryBlock withTrailer (const juce::MemoryBlock& chunk, const juce::MemoryBlock& reference)
{
    juce::MemoryBlock state (chunk);
    // The trailer is copied from the end of the reference state, so the result carries the
    // reference's bypass setting whatever the chunk is.
    state.append (static_cast<const char*> (reference.getData()) + reference.getSize() - trailerSize, trailerSize);
    return state;
}

TEST (StateTest, FreshInstanceGivesTheChunkAndTheWrapperTrailer)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    const auto state = session->getComponentState();
    // 833 bytes of chunk plus the 60-byte trailer.
    ASSERT_EQ (state.getSize(), 893u);

    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, 0x38, 0x03, 0x00, 0x00 };
    EXPECT_EQ (std::memcmp (bytes, header, 8), 0);
    // The last byte of the processor chunk is zero.
    EXPECT_EQ (bytes[832], 0);

    const unsigned char trailer[] = {
        0,   0,   0,   0, 0, 0,   0,   0,   'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D',
        'a', 't', 'a', 0, 1, 1,   'B', 'y', 'p', 'a', 's', 's', 0,   1,   1,   3,   0,   29,  0,   0,
        0,   0,   0,   0, 0, 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a',
    };
    static_assert (sizeof (trailer) == trailerSize);
    EXPECT_EQ (std::memcmp (bytes + 833, trailer, trailerSize), 0);

    // With the wrapper's bypass on, its private tree says so.
    session->bypassParameter()->setValueNotifyingHost (1.0f);
    const auto bypassed = session->getComponentState();
    ASSERT_EQ (bypassed.getSize(), 893u);
    // The size stays 893, so turning bypass on changes only this one byte inside the trailer.
    EXPECT_EQ (static_cast<const unsigned char*> (bypassed.getData())[833 + 8 + 27], 2);
}

TEST (StateTest, RoundTripRestoresEveryValueAndTheProgram)
{
    auto source = test::loadBundle();
    ASSERT_NE (source, nullptr);
    source->selectProgram (23);
    source->findParameter ("Band 2 drive")->setValueNotifyingHost (0.8f);
    source->findParameter ("Filter edge 3")->setValueNotifyingHost (0.37f);
    source->findParameter ("Distortion curve")->setValueNotifyingHost (1.0f);
    const auto saved = source->getComponentState();

    auto target = test::loadBundle();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->setComponentState (saved));
    EXPECT_TRUE (test::sameBytes (target->getComponentState(), saved));

    // The host learns the restored values from the controller once its messages have run.
    host::HostSession::pumpMessages (50);
    EXPECT_NEAR (target->findParameter ("Band 2 drive")->getValue(), 0.8f, 1e-6f);
    EXPECT_NEAR (target->findParameter ("Filter edge 3")->getValue(), 0.37f, 1e-6f);
    EXPECT_EQ (target->findParameter ("Distortion curve")->getValue(), 1.0f);
    EXPECT_EQ (target->plugin().getCurrentProgram(), 23);
}

TEST (StateTest, CorruptOrOversizedChunksChangeNothing)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    session->selectProgram (9);
    session->findParameter ("Output")->setValueNotifyingHost (0.3f);
    const auto before = session->getComponentState();

    // Another instance's valid chunk, changed in ways that must each be refused whole.
    auto other = test::loadBundle();
    ASSERT_NE (other, nullptr);
    other->selectProgram (31);
    const auto otherChunk = processorChunkOf (other->getComponentState());

    auto renamedRoot = otherChunk;
    auto* text = static_cast<char*> (renamedRoot.getData());
    // The chunk's text starts 8 bytes in; the +1 skips the '<', so the first letter of the root's
    // name becomes 'X'.
    text[8 + juce::String (juce::CharPointer_UTF8 (text + 8)).indexOf ("<BrackwenState") + 1] = 'X';

    const auto outOfRange =
        test::chunkText (otherChunk).replace ("id=\"mix\" value=\"1.0\"", "id=\"mix\" value=\"2.0\"");
    ASSERT_TRUE (outOfRange.contains ("value=\"2.0\""));
    juce::MemoryBlock outOfRangeChunk (otherChunk);
    // "1.0" and "2.0" are the same length, so the edited text overwrites the chunk in place from
    // byte 8 and the size does not change.
    outOfRangeChunk.copyFrom (outOfRange.toRawUTF8(), 8, (size_t) outOfRange.getNumBytesAsUTF8());

    auto oversized = otherChunk;
    // One byte over 1 MiB (1048576 + 1), with the added bytes zeroed.
    oversized.setSize (1048577, true);

    juce::Random random (3);
    // A fixed seed makes the random bytes the same on every run.
    juce::MemoryBlock garbage (700);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "renamed root", withTrailer (renamedRoot, before) },
        { "value out of range", withTrailer (outOfRangeChunk, before) },
        { "one byte over 1 MiB", withTrailer (oversized, before) },
        { "cut short", withTrailer (juce::MemoryBlock (otherChunk.getData(), 400), before) },
        { "random bytes", garbage },
        { "random bytes with the trailer", withTrailer (garbage, before) },
    };

    for (const auto& [name, state] : cases)
    {
        SCOPED_TRACE (name);
        session->setComponentState (state);
        // Each refused case must leave the whole state, trailer included, unchanged, and keep
        // program 9.
        EXPECT_TRUE (test::sameBytes (session->getComponentState(), before));
        EXPECT_EQ (session->plugin().getCurrentProgram(), 9);
    }

    // The limit itself is accepted (the wrapping ignores the zeros after the text).
    auto limit = otherChunk;
    limit.setSize (1048576, true);
    ASSERT_TRUE (session->setComponentState (withTrailer (limit, before)));
    // The state read back holds otherChunk without the padding zeros, so the chunks match exactly.
    EXPECT_TRUE (test::sameBytes (processorChunkOf (session->getComponentState()), otherChunk));
}

}  // namespace
