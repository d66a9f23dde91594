// Saving and restoring the state chunk on the message thread, and the cost of the XML screen on the largest
// chunks a host may hand over.
#include "FactoryPresets.h"
#include "Parameters.h"
#include "StateChunk.h"
#include "TestProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

struct Fixture
{
    zarnak::test::TestProcessor processor;
    brackwen::Parameters parameters { processor };
    Fixture() { parameters.apply (brackwen::factoryPresets[12].settings, false, 12); }
};

void writeChunk (benchmark::State& state)
{
    Fixture f;
    juce::MemoryBlock chunk;
    for (auto _ : state)
    {
        brackwen::writeStateChunk (f.parameters, chunk);
        benchmark::DoNotOptimize (chunk.getData());
    }
}
BENCHMARK (writeChunk);

void readChunk (benchmark::State& state)
{
    Fixture f;
    juce::MemoryBlock chunk;
    brackwen::writeStateChunk (f.parameters, chunk);
    for (auto _ : state)
        benchmark::DoNotOptimize (
            brackwen::readStateChunk (f.parameters, chunk.getData(), static_cast<int> (chunk.getSize())));
}
BENCHMARK (readChunk);

// A chunk of the largest accepted size that passes the screen and makes the reader work hardest: nested
// elements up to the bound, then a close tag the reader searches the rest of the text for at every level.
void readLargestSlowChunk (benchmark::State& state)
{
    Fixture f;
    std::string text;
    for (int i = 0; i < 127; ++i)
        text += "<a>";
    text += "</";
    text.resize (static_cast<size_t> (brackwen::maxStateChunkBytes) - 9, 'x');

    juce::MemoryBlock chunk;
    {
        juce::MemoryOutputStream out (chunk, false);
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (
            brackwen::readStateChunk (f.parameters, chunk.getData(), static_cast<int> (chunk.getSize())));
}
BENCHMARK (readLargestSlowChunk)->Unit (benchmark::kMillisecond);

void screenLargestText (benchmark::State& state)
{
    std::string text = "<r a=\"";
    text.resize (static_cast<size_t> (brackwen::maxStateChunkBytes) - 12, 'x');
    text += "\"/>";
    for (auto _ : state)
        benchmark::DoNotOptimize (brackwen::isXmlTextSafeToParse (text.data(), text.size()));
}
BENCHMARK (screenLargestText)->Unit (benchmark::kMillisecond);
}  // namespace
