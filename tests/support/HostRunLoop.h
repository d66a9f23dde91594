#pragma once

// The host's run loop that a VST3 plug-in on Linux registers its file descriptors and timers with
// (Linux::IRunLoop, reached through the view's IPlugFrame): run() calls each handler whose descriptor becomes
// readable and each timer when it is due, from the calling thread, as a GTK host's main loop does. Lives as long as
// the host's frame, so reference counts are not kept. Needs the VST3 interface headers that come with the framework.
#include <pluginterfaces/gui/iplugview.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace zarnak::test
{

class HostRunLoop : public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::IRunLoop_iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *obj = static_cast<Steinberg::Linux::IRunLoop*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (fd, handler);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        std::erase_if (handlers, [handler] (const auto& entry) { return entry.second == handler; });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() });
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        std::erase_if (timers, [handler] (const Timer& timer) { return timer.handler == handler; });
        return Steinberg::kResultTrue;
    }

    // Runs the plug-in's handlers for a while: each file descriptor that becomes readable, each timer when due.
    void run (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        while (Clock::now() < end)
            runReadyHandlers (5);
    }

    // Waits up to `milliseconds` for a file descriptor to become readable and runs the handlers of those that
    // are, then the timers that are due; true if any descriptor was readable.
    bool runReadyHandlers (int milliseconds)
    {
        // A handler may unregister itself, or the others, while it runs.
        const auto waiting = handlers;
        std::vector<pollfd> fds;
        for (const auto& entry : waiting)
            fds.push_back ({ entry.first, POLLIN, 0 });

        const auto ready = poll (fds.data(), fds.size(), milliseconds) > 0;
        if (ready)
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && stillRegistered (waiting[i]))
                    waiting[i].second->onFDIsSet (waiting[i].first);

        for (auto& timer : std::vector<Timer> (timers))
        {
            if (Clock::now() - timer.last >= timer.interval)
            {
                timer.handler->onTimer();
                for (auto& registered : timers)
                    if (registered.handler == timer.handler)
                        registered.last = Clock::now();
            }
        }

        return ready;
    }

    // Runs the handlers until no file descriptor has anything left to read: all the plug-in's pending messages.
    void runPending()
    {
        for (int round = 0; round < 1000 && runReadyHandlers (0); ++round)
        {
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    using Handler = std::pair<Steinberg::Linux::FileDescriptor, Steinberg::Linux::IEventHandler*>;

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point last;
    };

    bool stillRegistered (const Handler& handler) const
    {
        return std::find (handlers.begin(), handlers.end(), handler) != handlers.end();
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

}  // namespace zarnak::test
