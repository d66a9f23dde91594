#pragma once

// The byte stream a VST3 host hands a plug-in's component and controller: IComponent::setState reads it,
// getState appends to `written`. Needs the VST3 interface headers that come with the framework.
#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zarnak::test
{

// A host's stream over a byte range that knows its size, as most hosts hand the component (the wrapper then reads
// it in one piece). Read-only for setState; getState appends to `written`.
class HostStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    HostStream (const std::uint8_t* bytes, std::size_t length)
        : data (bytes),
          size (static_cast<Steinberg::int64> (length))
    {
    }

    std::vector<std::uint8_t> written;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }

        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the caller's stack; the plug-in may hold a reference only during the call.
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32> (++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32> (--references); }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override
    {
        const auto count = std::clamp<Steinberg::int64> (numBytes, 0, size - position);
        if (count > 0)
            std::memcpy (buffer, data + position, static_cast<std::size_t> (count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<Steinberg::int32> (count);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override
    {
        const auto* bytes = static_cast<const std::uint8_t*> (buffer);
        written.insert (written.end(), bytes, bytes + std::max<Steinberg::int32> (numBytes, 0));
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == Steinberg::IBStream::kIBSeekSet   ? 0
                          : mode == Steinberg::IBStream::kIBSeekCur ? position
                                                                    : size;
        if (base + pos < 0 || base + pos > size)
            return Steinberg::kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& result) override
    {
        result = size;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    const std::uint8_t* data;
    Steinberg::int64 size, position = 0;
    std::atomic<int> references { 1 };
};

}  // namespace zarnak::test
