// Feeds arbitrary bytes as a whole host state (the processor's chunk followed by the VST3 wrapper's trailer) to
// the plug-in's VST3 component through IComponent::setState, as a host restoring a damaged project would. The
// wrapper is compiled into this executable and reached through the factory, so the framework's wrapper, its
// private-data reader and our chunk reader all run as in the bundle. A crash, an over-read or a hang fails under
// the sanitizers and the per-input timeout. A trailer whose private-data size does not fit in the data must leave
// the state exactly as it was.
#include <pluginterfaces/base/ibstream.h>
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

// A host's stream over a byte range that knows its size, as most hosts hand the component (the wrapper then reads
// it in one piece). Read-only for setState; getState appends to `written`.
class HostStream final : public IBStream, public ISizeableStream
{
public:
    HostStream (const std::uint8_t* bytes, std::size_t length) : data (bytes), size (static_cast<int64> (length)) {}

    std::vector<std::uint8_t> written;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives on the caller's stack; the plug-in may hold a reference only during the call.
    uint32 PLUGIN_API addRef() override { return static_cast<uint32> (++references); }
    uint32 PLUGIN_API release() override { return static_cast<uint32> (--references); }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = std::clamp<int64> (numBytes, 0, size - position);
        if (count > 0)
            std::memcpy (buffer, data + position, static_cast<std::size_t> (count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (count);
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* bytes = static_cast<const std::uint8_t*> (buffer);
        written.insert (written.end(), bytes, bytes + std::max<int32> (numBytes, 0));
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : size;
        if (base + pos < 0 || base + pos > size)
            return kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& result) override
    {
        result = size;
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

private:
    const std::uint8_t* data;
    int64 size, position = 0;
    std::atomic<int> references { 1 };
};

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
