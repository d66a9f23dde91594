#include "StateChunk.h"

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>

namespace brackwen
{
namespace
{
// "VC2!" read as a little-endian 32-bit word: the framework's mark for an XML chunk.
constexpr std::uint32_t xmlChunkMagic = 0x21324356;

// The framework's XML reader (and the destructor of what it builds) recurses once per level of nesting, and it
// enters every level on a '>' that does not follow a '/'. Our documents have three such characters.
constexpr std::size_t maxUnclosedTagEnds = 256;

// Every element name and attribute name goes into the framework's global string pool, whose sorted insertion
// costs time in proportion to its size, and turning an element's attributes into tree properties costs time in
// proportion to the square of their number: both are bounded through the number of '<' and '=' characters.
// Our documents have 21 and 40.
constexpr std::size_t maxNamesAndAttributes = 8192;

bool isAsciiWhitespace (unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isHexDigit (unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes are read through this so that no look-ahead passes the end of the text.
struct Text
{
    const unsigned char* bytes;
    std::size_t size;

    unsigned char operator[] (std::size_t i) const noexcept { return i < size ? bytes[i] : 0; }

    bool startsWithAt (std::size_t i, const char* prefix) const noexcept
    {
        for (auto k = std::size_t { 0 }; prefix[k] != 0; ++k)
            if ((*this)[i + k] != static_cast<unsigned char> (prefix[k]))
                return false;
        return true;
    }
};

// Length of the well-formed UTF-8 sequence at i (no overlong form, no surrogate, nothing above U+10FFFF), else 0.
std::size_t utf8SequenceLength (const Text& text, std::size_t i) noexcept
{
    const auto lead = text[i];

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;

    auto codePoint = static_cast<std::uint32_t> (lead & (0x7F >> length));

    for (auto k = std::size_t { 1 }; k < length; ++k)
    {
        const auto next = text[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }

    if (length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
        return 0;
    if (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF))
        return 0;

    return length;
}

// The reference that starts with the '&' at i must be "&name;", "&#digits;" or "&#xhex;", with no more digits
// than the reader takes. Otherwise the reader steps past the end of its text (an unterminated hexadecimal
// reference), searches the rest of the text for a ';' once per '&' (quadratic time) or re-reads the text of an
// unknown entity as markup. Any code is allowed: the framework's writer escapes control characters as "&#1;".
bool isWellFormedReference (const Text& text, std::size_t i) noexcept
{
    auto j = i + 1;

    if (text[j] == '#')
    {
        ++j;
        const bool hexadecimal = text[j] == 'x' || text[j] == 'X';
        if (hexadecimal)
            ++j;

        // The reader takes at most 8 hexadecimal or 12 decimal digits.
        const std::size_t maxDigits = hexadecimal ? 8 : 12;
        std::size_t digits = 0;

        for (;; ++j, ++digits)
        {
            const auto c = text[j];
            if (hexadecimal ? ! isHexDigit (c) : ! (c >= '0' && c <= '9'))
                break;
            if (digits == maxDigits)
                return false;
        }

        return digits > 0 && text[j] == ';';
    }

    for (;; ++j)
    {
        const auto c = text[j];
        if (c == 0 || c == ';' || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || isAsciiWhitespace (c))
            break;
    }

    return j > i + 1 && text[j] == ';';
}
}  // namespace

bool isXmlTextSafeToParse (const char* data, std::size_t length) noexcept
{
    if (data == nullptr)
        return false;

    // The reader stops at the first zero byte.
    const auto* zero = static_cast<const char*> (std::memchr (data, 0, length));
    const Text text { reinterpret_cast<const unsigned char*> (data),
                      zero != nullptr ? static_cast<std::size_t> (zero - data) : length };

    // A leading declaration "<?...?>" is skipped whole by the reader. A processing instruction anywhere after it
    // can make the reader go round its element-content loop forever.
    std::size_t declarationEnd = 0;
    while (isAsciiWhitespace (text[declarationEnd]))
        ++declarationEnd;

    if (text.startsWithAt (declarationEnd, "<?"))
    {
        auto k = declarationEnd + 2;
        while (k < text.size && ! text.startsWithAt (k, "?>"))
            ++k;
        if (k >= text.size)
            return false;
        declarationEnd = k + 2;
    }

    std::size_t unclosedTagEnds = 0, namesAndAttributes = 0;

    for (std::size_t i = 0; i < text.size;)
    {
        const auto c = text[i];

        if (c >= 0x80)
        {
            // An ill-formed sequence lets the reader's character stepping skip the terminating zero.
            const auto sequence = utf8SequenceLength (text, i);
            if (sequence == 0)
                return false;
            i += sequence;
            continue;
        }

        switch (c)
        {
            case '&':
                if (! isWellFormedReference (text, i))
                    return false;
                break;

            case '<':
                if (i >= declarationEnd && text[i + 1] == '?')
                    return false;
                // Entity declarations make the reader expand entities recursively, without bound.
                if (text.startsWithAt (i, "<!DOCTYPE"))
                    return false;
                if (++namesAndAttributes > maxNamesAndAttributes)
                    return false;
                break;

            case '=':
                if (++namesAndAttributes > maxNamesAndAttributes)
                    return false;
                break;

            case '>':
                if ((i == 0 || text[i - 1] != '/') && ++unclosedTagEnds > maxUnclosedTagEnds)
                    return false;
                break;

            default: break;
        }

        ++i;
    }

    return true;
}

juce::ValueTree stateTreeFromChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maxStateChunkBytes)
        return {};

    // The same framing test as the framework's reader, to find the text it would parse: after the magic, a
    // length of at least 1, the text being the first min (length, size - 8) bytes after the header.
    constexpr int headerBytes = 8;
    if (sizeInBytes <= headerBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlChunkMagic)
        return {};

    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declaredLength < 1)
        return {};

    const auto textLength = juce::jmin (sizeInBytes - headerBytes, declaredLength);
    if (! isXmlTextSafeToParse (bytes + headerBytes, static_cast<std::size_t> (textLength)))
        return {};

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

bool readStateChunk (Parameters& parameters, const void* data, int sizeInBytes)
{
    const auto tree = stateTreeFromChunk (data, sizeInBytes);
    return tree.isValid() && parameters.restore (tree);
}

void writeStateChunk (const Parameters& parameters, juce::MemoryBlock& destination)
{
    if (auto xml = parameters.save().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

}  // namespace brackwen
