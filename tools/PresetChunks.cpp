#include "PresetChunks.h"

#include <cstring>

namespace zarnak::host
{
namespace
{
constexpr std::size_t listHeaderSize = 4 + 4;
constexpr std::size_t entrySize = 4 + 8 + 8;

std::uint64_t readLittleEndian (const unsigned char* bytes, std::size_t count) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = count; i > 0; --i)
        value = (value << 8) | bytes[i - 1];
    return value;
}

// A 64-bit field as an offset or size within `limit`; nothing when it is negative (as a signed field) or beyond.
std::optional<std::size_t> positionWithin (const unsigned char* field, std::size_t limit) noexcept
{
    const auto value = readLittleEndian (field, 8);
    if (value > static_cast<std::uint64_t> (limit))  // also every value negative as a signed field
        return std::nullopt;
    return static_cast<std::size_t> (value);
}

// Writes `count` bytes of `value`, least significant first, at `at`; returns the position after them.
std::uint8_t* putLittleEndian (std::uint8_t* at, std::uint64_t value, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i, value >>= 8)
        *at++ = static_cast<std::uint8_t> (value & 0xff);
    return at;
}

std::uint8_t* putBytes (std::uint8_t* at, const void* bytes, std::size_t count) noexcept
{
    if (count > 0)
        std::memcpy (at, bytes, count);
    return at + count;
}
}  // namespace

bool isPresetData (const void* data, std::size_t size) noexcept
{
    return data != nullptr && size >= 4 && std::memcmp (data, "VST3", 4) == 0;
}

std::optional<ChunkRange> findComponentChunk (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (size < presetHeaderSize || ! isPresetData (data, size))
        return std::nullopt;

    // Every test below compares against what remains, so no sum can overflow and no pointer leaves the data.
    const auto listOffset = positionWithin (bytes + presetListOffsetPosition, size);
    if (! listOffset || size - *listOffset < listHeaderSize)
        return std::nullopt;

    const auto* list = bytes + *listOffset;
    if (std::memcmp (list, "List", 4) != 0)
        return std::nullopt;

    const auto count = readLittleEndian (list + 4, 4);
    const auto entriesThatFit = (size - *listOffset - listHeaderSize) / entrySize;
    const auto entries = count < entriesThatFit ? static_cast<std::size_t> (count) : entriesThatFit;

    for (std::size_t entry = 0; entry < entries; ++entry)
    {
        const auto* e = list + listHeaderSize + entry * entrySize;

        if (std::memcmp (e, "Comp", 4) != 0)
            continue;

        const auto offset = positionWithin (e + 4, size);
        const auto length = positionWithin (e + 12, size);

        if (offset && length && *length <= size - *offset)
            return ChunkRange { *offset, *length };
    }

    return std::nullopt;
}

std::vector<std::uint8_t> presetWithComponentChunk (const char* classId, const void* chunk, std::size_t size)
{
    std::vector<std::uint8_t> preset (presetHeaderSize + size + listHeaderSize + entrySize);
    auto* at = putBytes (preset.data(), "VST3", 4);
    at = putLittleEndian (at, 1, 4);
    at = putBytes (at, classId, 32);
    at = putLittleEndian (at, presetHeaderSize + size, 8);
    at = putBytes (at, chunk, size);
    at = putBytes (at, "List", 4);
    at = putLittleEndian (at, 1, 4);
    at = putBytes (at, "Comp", 4);
    at = putLittleEndian (at, presetHeaderSize, 8);
    putLittleEndian (at, size, 8);
    return preset;
}

}  // namespace zarnak::host
