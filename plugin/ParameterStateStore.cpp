#include "ParameterStateStore.h"

#include <new>

namespace brackwen
{

static_assert (alignof (ParameterStateStore) == 64, "slots and head each need their own cache line");
static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
               "the store must stay lock-free");

ParameterStateStore::ParameterStateStore() noexcept
{
    // Slot 0 holds the initial (all-zero) state and its published reference; head 0 names it.
    slots[0].count.store (1, std::memory_order_relaxed);
    head.store (0, std::memory_order_release);
}

std::shared_ptr<ParameterStateStore> ParameterStateStore::create()
{
    // new on an over-aligned type goes through the aligned operator new, so the slots keep their cache lines.
    return std::shared_ptr<ParameterStateStore> (new ParameterStateStore());
}

bool ParameterStateStore::readVersion (ParameterState& out, std::uint64_t& version) const noexcept
{
    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        const auto h = head.load (std::memory_order_acquire);
        const auto& slot = slots[static_cast<std::size_t> (h & slotMask)];
        auto c = slot.count.load (std::memory_order_relaxed);

        if (c > maxPinnableCount)
            continue;  // claimed by a writer, or pins saturated

        if (! slot.count.compare_exchange_strong (c, c + 1, std::memory_order_acquire, std::memory_order_relaxed))
            continue;

        if (head.load (std::memory_order_acquire) != h)
        {
            // A publication came in between: the pin may sit on a slot that was freed or reused meanwhile.
            slot.count.fetch_sub (1, std::memory_order_release);
            continue;
        }

        out = slot.state;
        version = h;
        slot.count.fetch_sub (1, std::memory_order_release);
        return true;
    }

    return false;
}

std::uint64_t ParameterStateStore::readWithRetry (ParameterState& out) const noexcept
{
    std::uint64_t version = 0;
    while (! readVersion (out, version))
    {
    }
    return version;
}

std::size_t ParameterStateStore::claimSlot (std::uint64_t version) noexcept
{
    // The slot of the version read (k = 64) is never a candidate.
    for (std::uint64_t k = 1; k < slotCount; ++k)
    {
        const auto candidate = static_cast<std::size_t> ((version + k) & slotMask);

        if (candidate == static_cast<std::size_t> (head.load (std::memory_order_acquire) & slotMask))
            continue;

        std::uint32_t expected = 0;
        if (slots[candidate].count.compare_exchange_strong (expected, claimedCount, std::memory_order_acquire,
                                                            std::memory_order_relaxed))
            return candidate;
    }

    return slotCount;
}

}  // namespace brackwen
