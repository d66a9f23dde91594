/*
 * Tests findComponentChunk, which locates the component's state inside the bytes of a VST3 preset,
 * against presets built byte by byte. The preset helper lays out a fixed header, one 5-byte chunk
 * and a chunk list whose offset, count and entries each case sets, so that every out-of-range or
 * truncated field can be produced on its own. The first test expects a range back for well-formed
 * data; the second expects none for each malformed input.
 */
#include "PresetChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using zarnak::host::findComponentChunk;

// Writes the low bytes of value, least significant first: 0x0102 with bytes 2 gives 02 01.
void appendLittleEndian (std::vector<unsigned char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<unsigned char> (value >> (8 * i)));
}

void appendText (std::vector<unsigned char>& out, const std::string& text)
{
    out.insert (out.end(), text.begin(), text.end());
}

struct Entry
{
    std::string id;
    std::uint64_t offset, size;
};

// A preset with a 5-byte chunk at 48 and the list at 53 with these entries; the header may point elsewhere.
std::vector<unsigned char> preset (std::vector<Entry> entries, std::uint32_t count, std::uint64_t listOffset = 53)
{
    // Layout: tag at 0, version at 4, 32 class-id characters at 8, the list offset at 40, so the
    // chunk text starts at 48 and the list at 53; each entry is 4 + 8 + 8 = 20 bytes.
    std::vector<unsigned char> out;
    appendText (out, "VST3");
    appendLittleEndian (out, 1, 4);
    appendText (out, std::string (32, 'A'));
    appendLittleEndian (out, listOffset, 8);
    appendText (out, "chunk");
    appendText (out, "List");
    appendLittleEndian (out, count, 4);
    for (const auto& e : entries)
    {
        appendText (out, e.id);
        appendLittleEndian (out, e.offset, 8);
        appendLittleEndian (out, e.size, 8);
    }
    return out;
}

constexpr auto maxU64 = std::numeric_limits<std::uint64_t>::max();

TEST (PresetChunksTest, FindsTheComponentChunkInsideTheData)
{
    // Both entries point at the same chunk; only the one tagged Comp is wanted, even when it is
    // not the first.
    const auto data = preset ({ { "Cont", 48, 5 }, { "Comp", 48, 5 } }, 2);
    const auto chunk = findComponentChunk (data.data(), data.size());
    ASSERT_TRUE (chunk.has_value());
    EXPECT_EQ (chunk->offset, 48u);
    EXPECT_EQ (chunk->size, 5u);

    // An empty chunk at the very end is still inside.
    const auto atEnd = preset ({ { "Comp", 81, 0 } }, 1);
    // 81 is the whole size of a one-entry preset: 53, plus 8 of list header, plus 20 of entry, so
    // offset 81 with size 0 ends exactly at the end.
    ASSERT_TRUE (findComponentChunk (atEnd.data(), atEnd.size()).has_value());
}

TEST (PresetChunksTest, RejectsWhatDoesNotLieWhollyInsideTheData)
{
    const struct
    {
        const char* what;
        std::vector<unsigned char> data;
    } cases[] = {
        { "no data", {} },
        { "header cut short", std::vector<unsigned char> (47, 0) },
        { "not a preset",
          []
          {
              // A valid preset whose first tag byte is changed, so only the tag check can reject
              // it.
              auto d = preset ({ { "Comp", 48, 5 } }, 1);
              d[0] = 'X';
              return d;
          }() },
        { "list beyond the data", preset ({ { "Comp", 48, 5 } }, 1, 1000) },
        { "list offset negative", preset ({ { "Comp", 48, 5 } }, 1, maxU64) },
        { "list header cut short", preset ({}, 0, 57) },
        { "chunk beyond the data", preset ({ { "Comp", 48, 500 } }, 1) },
        { "offset + size overflows", preset ({ { "Comp", 48, maxU64 - 47 } }, 1) },
        { "offset negative", preset ({ { "Comp", maxU64, 5 } }, 1) },
        { "size negative", preset ({ { "Comp", 48, std::uint64_t { 1 } << 63 } }, 1) },
        { "more entries counted than present", preset ({ { "Cont", 48, 5 } }, 0xFFFFFFFFu) },
        { "entry cut short",
          []
          {
              auto d = preset ({ { "Comp", 48, 5 } }, 1);
              d.resize (d.size() - 1);
              return d;
          }() },
        { "no component entry", preset ({ { "Cont", 48, 5 } }, 1) },
    };

    for (const auto& c : cases)
    {
        // Copied into storage of exactly its size, so that a read past the end trips the address sanitizer.
        const std::unique_ptr<unsigned char[]> exact (new unsigned char[c.data.size() + (c.data.empty() ? 1 : 0)]);
        std::copy (c.data.begin(), c.data.end(), exact.get());
        // An empty case gets one byte of storage, but the size passed stays 0.
        EXPECT_FALSE (findComponentChunk (exact.get(), c.data.size()).has_value()) << c.what;
    }
}

}  // namespace
