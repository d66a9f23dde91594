#pragma once

#include "ParameterTable.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace brackwen
{

// All parameter values in physical units (dB, Hz, choice number, 0..1), by parameter index (parameterTable).
struct ParameterState
{
    std::array<float, parameterCount> values {};
    std::int32_t factoryProgram = 0;
};

// Lock-free multi-version store of one ParameterState. Readers pin the slot they copy with a reference count,
// so a slot is never rewritten while it is being copied; writers publish a modified copy into a free slot and
// swing `head` to it. Nothing here locks, waits or allocates, so every operation may run on the audio thread.
class ParameterStateStore
{
public:
    static constexpr std::size_t slotCount = 64;
    static constexpr std::uint64_t slotMask = slotCount - 1;
    static constexpr std::uint64_t publicationStep = slotCount;  // head grows by this per publication
    static constexpr std::uint32_t claimedCount = 0x80000000u;   // a writer is filling the slot
    static constexpr std::uint32_t maxPinnableCount = 0x7FFFFFFEu;
    static constexpr int maxReadAttempts = 8;

    ParameterStateStore() noexcept;
    ParameterStateStore (const ParameterStateStore&) = delete;
    ParameterStateStore& operator= (const ParameterStateStore&) = delete;

    // The store needs 64-byte-aligned storage; this allocates it so and shares it.
    static std::shared_ptr<ParameterStateStore> create();

    // Bounded read: at most maxReadAttempts attempts. On false, `out` and `version` are left untouched.
    bool readVersion (ParameterState& out, std::uint64_t& version) const noexcept;

    // Reads until a read succeeds; for every reader except the audio block. Returns the version read.
    std::uint64_t readWithRetry (ParameterState& out) const noexcept;

    // Publishes `modification` applied to a copy of the current state; retries (re-reading and re-applying the
    // modification to the newer state) until its publication lands, so no concurrent write is lost. The
    // modification may therefore run more than once and must depend only on the copy and on fixed inputs.
    template <typename Modification>
    void update (Modification&& modification) noexcept;

private:
    friend struct ParameterStateStoreTestAccess;

    struct alignas (64) Slot
    {
        // 0 free, 1..0x7FFFFFFF references (publication, writer's hold, reader pins), 0x80000000 claimed.
        mutable std::atomic<std::uint32_t> count { 0 };
        ParameterState state {};
    };

    // Tries to claim a free slot other than the current one, starting after the slot of `version`.
    // Returns slotCount when every candidate is held.
    std::size_t claimSlot (std::uint64_t version) noexcept;

    std::array<Slot, slotCount> slots;
    alignas (64) std::atomic<std::uint64_t> head { 0 };  // low 6 bits: current slot; above: publications
};

template <typename Modification>
void ParameterStateStore::update (Modification&& modification) noexcept
{
    for (;;)
    {
        ParameterState copy {};
        std::uint64_t version = 0;
        while (! readVersion (copy, version))
        {
        }

        modification (copy);

        const auto slotIndex = claimSlot (version);
        if (slotIndex == slotCount)
            continue;  // all candidates held at once: start again from a fresh read

        auto& slot = slots[slotIndex];
        slot.state = copy;
        slot.count.store (2, std::memory_order_release);  // the publication's reference and this writer's hold

        auto expected = version;
        const auto published = ((version & ~slotMask) | static_cast<std::uint64_t> (slotIndex)) + publicationStep;

        if (! head.compare_exchange_strong (expected, published, std::memory_order_acq_rel))
        {
            // Another writer published since our read: give the slot back and redo on top of its state.
            slot.count.fetch_sub (2, std::memory_order_release);
            continue;
        }

        slots[static_cast<std::size_t> (version & slotMask)].count.fetch_sub (1, std::memory_order_release);
        slot.count.fetch_sub (1, std::memory_order_release);
        return;
    }
}

}  // namespace brackwen
