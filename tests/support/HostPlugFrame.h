#pragma once

// A host's frame around a plug-in's view (IPlugFrame): it answers for itself and for the host's run loop, which
// views may share, and resizes the view as the view asks. Lives as long as the host's window, so reference counts
// are not kept. Needs the VST3 interface headers that come with the framework.
#include <pluginterfaces/gui/iplugview.h>

namespace zarnak::test
{

class HostPlugFrame final : public Steinberg::IPlugFrame
{
public:
    explicit HostPlugFrame (Steinberg::Linux::IRunLoop& hostLoop) : loop (hostLoop) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;

        if (iidEqual (iid, Steinberg::IPlugFrame_iid) || iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *obj = static_cast<Steinberg::IPlugFrame*> (this);
            return Steinberg::kResultOk;
        }

        if (iidEqual (iid, Steinberg::Linux::IRunLoop_iid))
        {
            *obj = &loop;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* resized, Steinberg::ViewRect* size) override
    {
        return resized != nullptr && size != nullptr ? resized->onSize (size) : Steinberg::kInvalidArgument;
    }

private:
    Steinberg::Linux::IRunLoop& loop;
};

}  // namespace zarnak::test
