// Feeds arbitrary bytes as a whole host state (the processor's chunk followed by the VST3 wrapper's trailer) to
// the plug-in's VST3 component through IComponent::setState, as a host restoring a damaged project would. The
// wrapper is compiled into this executable and reached through the factory, so the framework's wrapper, its
// private-data reader and our chunk reader all run as in the bundle. A crash, an over-read or a hang fails under
// the sanitizers and the per-input timeout. A trailer whose private-data size does not fit in the data must leave
// the state exactly as it was.
#include "HostStream.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using namespace Steinberg;
using zarnak::test::HostStream;

Vst::IComponent* createComponent()
{
    auto* factory = GetPluginFactory();

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;
        if (factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk && object != nullptr)
        {
            auto* component = static_cast<Vst::IComponent*> (object);
            if (component->initialize (nullptr) == kResultOk)
                return component;
        }
    }

    return nullptr;
}

Vst::IComponent& component()
{
    // Kept for the whole run, as a host keeps an open instance.
    static auto* instance = []
    {
        auto* created = createComponent();
        if (created == nullptr)
        {
            std::fprintf (stderr, "the plug-in's VST3 component could not be created\n");
            std::abort();
        }
        return created;
    }();
    return *instance;
}

std::vector<std::uint8_t> stateOf (Vst::IComponent& target)
{
    HostStream out (nullptr, 0);
    target.getState (&out);
    return std::move (out.written);
}

constexpr char trailerMark[] = "JUCEPrivateData";
constexpr std::size_t markSize = sizeof (trailerMark) - 1;

// True when the data ends with the wrapper's trailer but its private-data size cannot fit: the data must hold the
// size field, the private data, the zero field before it and at least one byte of the processor's chunk.
bool hasImpossibleTrailer (const std::uint8_t* data, std::size_t size)
{
    if (size < markSize + 8 || std::memcmp (data + size - markSize, trailerMark, markSize) != 0)
        return false;

    std::uint64_t privateSize = 0;
    for (int i = 7; i >= 0; --i)
        privateSize = (privateSize << 8) | data[size - markSize - 8 + static_cast<std::size_t> (i)];

    return privateSize > size || privateSize + 8 >= size - markSize - 8;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    component();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& target = component();
    HostStream in (data, size);

    // Reading the state back costs as much as restoring it: only where the outcome is fixed.
    if (! hasImpossibleTrailer (data, size))
    {
        target.setState (&in);
        return 0;
    }

    const auto before = stateOf (target);
    target.setState (&in);

    if (stateOf (target) != before)
    {
        std::fprintf (stderr, "a state whose private-data size does not fit changed the plug-in's state\n");
        std::abort();
    }

    return 0;
}
