// Feeds arbitrary bytes to the command-line host's preset reader, as a malformed preset file would. A crash or an
// over-read fails under the sanitizers; a chunk that it finds must lie wholly inside the data.
#include "PresetChunks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto chunk = zarnak::host::findComponentChunk (data, size);

    if (chunk)
    {
        if (chunk->offset > size || chunk->size > size - chunk->offset)
        {
            std::fprintf (stderr, "chunk at %zu of %zu bytes outside %zu bytes\n", chunk->offset, chunk->size, size);
            std::abort();
        }

        // Touch every byte of it, so that the address sanitizer checks the range.
        unsigned sum = 0;
        for (std::size_t i = 0; i < chunk->size; ++i)
            sum += data[chunk->offset + i];
        volatile unsigned sink = sum;
        (void) sink;
    }

    return 0;
}
