// Feeds arbitrary bytes to the state-chunk reader, as a host handing back a corrupt project would. A crash, an
// over-read or a hang fails under the sanitizers and the per-input timeout; an accepted chunk must leave every
// parameter finite, inside its range and, for the choices, on a whole number.
#include "FactoryPresets.h"
#include "Parameters.h"
#include "StateChunk.h"
#include "TestProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
struct Target
{
    zarnak::test::TestProcessor processor;
    brackwen::Parameters parameters { processor };
};

Target& target()
{
    static auto* instance = new Target();  // kept for the whole run, reachable to the leak checker
    return *instance;
}

void checkRanges (const brackwen::Parameters& parameters)
{
    brackwen::ParameterState state;
    parameters.store->readWithRetry (state);

    for (std::size_t i = 0; i < brackwen::parameterCount; ++i)
    {
        const auto& range = parameters.params[i]->range;
        const auto v = state.values[i];
        const bool whole = range.interval <= 0.0f || v == std::floor (v);

        if (! std::isfinite (v) || v < range.start || v > range.end || ! whole)
        {
            std::fprintf (stderr, "accepted chunk stored %.9g for parameter %zu\n", static_cast<double> (v), i);
            std::abort();
        }
    }

    if (state.factoryProgram < 0 || state.factoryProgram >= static_cast<int> (brackwen::numFactoryPresets))
    {
        std::fprintf (stderr, "accepted chunk stored factory program %d\n", state.factoryProgram);
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& parameters = target().parameters;
    const auto clampedSize = static_cast<int> (std::min<std::size_t> (size, std::numeric_limits<int>::max()));

    if (brackwen::readStateChunk (parameters, data, clampedSize))
        checkRanges (parameters);

    return 0;
}
