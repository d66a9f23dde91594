#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace brackwen
{

class Parameters;

// Chunks from a host are accepted from 1 byte up to this size.
inline constexpr int maxStateChunkBytes = 1 << 20;

// Writes the saved state of the parameters into the block, replacing its content: the framework's XML chunk
// wrapping ("VC2!", the text length, the XML text on one line, a zero byte).
void writeStateChunk (const Parameters& parameters, juce::MemoryBlock& destination);

// Restores the parameters from a chunk handed over by a host. True when the state was replaced; a chunk that is
// null, out of size, not in the XML wrapping, unsafe for the XML reader or refused by Parameters::restore changes
// nothing.
bool readStateChunk (Parameters& parameters, const void* data, int sizeInBytes);

// The tree held by a chunk, or an invalid tree when the chunk is refused before Parameters::restore.
juce::ValueTree stateTreeFromChunk (const void* data, int sizeInBytes);

// The framework's XML reader walks its text without bounds and has inputs on which it reads past the text, loops
// forever or recurses without limit. This accepts the text (the bytes up to its first zero byte, if any) only when
// none of those can happen; everything the framework's XML writer produces passes.
bool isXmlTextSafeToParse (const char* text, std::size_t length) noexcept;

}  // namespace brackwen
