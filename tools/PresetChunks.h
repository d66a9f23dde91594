#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zarnak::host
{

// Where a chunk lies inside a preset file's data.
struct ChunkRange
{
    std::size_t offset = 0;
    std::size_t size = 0;
};

// A .vstpreset file: "VST3", version, 32-character class id, the offset of the chunk list (64-bit); the chunks;
// then the list: "List", an entry count (32-bit) and entries of id (4 characters), offset and size (64-bit each).
// Integers are little-endian.
inline constexpr std::size_t presetHeaderSize = 4 + 4 + 32 + 8;
inline constexpr std::size_t presetClassIdPosition = 8;
inline constexpr std::size_t presetListOffsetPosition = 40;

// Whether `size` bytes of data begin as a preset file does, with "VST3".
bool isPresetData (const void* data, std::size_t size) noexcept;

// The first component chunk ("Comp") of `size` bytes of preset data; nothing when the data are not a preset, the
// list or the chunk does not lie wholly inside them. Reads only the bytes inside [data, data + size).
std::optional<ChunkRange> findComponentChunk (const void* data, std::size_t size) noexcept;

// A preset file of format version 1 for the class `classId` (its 32 characters) that holds one chunk: the
// component's, `size` bytes from `chunk`.
std::vector<std::uint8_t> presetWithComponentChunk (const char* classId, const void* chunk, std::size_t size);

}  // namespace zarnak::host
