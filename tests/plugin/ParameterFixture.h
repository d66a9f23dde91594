#pragma once

#include "Parameters.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zarnak::test
{

// Records what parameters tell their listeners, in order.
struct ParameterEvents final : juce::AudioProcessorParameter::Listener
{
    enum class Kind
    {
        value,
        gestureBegin,
        gestureEnd
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
        std::uint64_t publications;  // of `store` when the event came, if one is watched
    };

    std::vector<Event> events;
    const brackwen::ParameterStateStore* store = nullptr;

    void parameterValueChanged (int index, float value) override { record (Kind::value, index, value); }
    void parameterGestureChanged (int index, bool starting) override
    {
        record (starting ? Kind::gestureBegin : Kind::gestureEnd, index, 0.0f);
    }

private:
    void record (Kind kind, int index, float value)
    {
        std::uint64_t publications = 0;
        if (store != nullptr)
        {
            brackwen::ParameterState s;
            publications = store->readWithRetry (s) / 64;
        }
        events.push_back ({ kind, index, value, publications });
    }
};

// A processor with the parameter set registered, as in the plug-in. The processor outlives the set.
class ParametersTest : public ::testing::Test
{
protected:
    TestProcessor processor;
    brackwen::Parameters parameters { processor };

    float stored (const char* id) const { return parameters.get (id).getPhysicalValue(); }

    brackwen::ParameterState state() const
    {
        brackwen::ParameterState s;
        parameters.store->readWithRetry (s);
        return s;
    }

    // Publications so far (the version word without its slot bits).
    std::uint64_t publications() const
    {
        brackwen::ParameterState s;
        return parameters.store->readWithRetry (s) / 64;
    }

    // Listens to every parameter until the test ends.
    ParameterEvents& listenToAll()
    {
        for (auto* p : parameters.params)
            p->addListener (&events);
        return events;
    }

    void TearDown() override
    {
        for (auto* p : parameters.params)
            p->removeListener (&events);
    }

    ParameterEvents events;
};

}  // namespace zarnak::test
