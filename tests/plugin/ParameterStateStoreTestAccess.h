/*
 * Exposes a ParameterStateStore's head counter, each slot's count and state, and the addresses of
 * slots and head, and lets a test overwrite a slot's count. A test that overwrites a count must
 * save the old value and write it back, as the failed-snapshot test does, or later reads keep
 * failing.
 */
#pragma once

#include "ParameterStateStore.h"

namespace brackwen
{

// Lets tests look at and set the store's words directly, to stage interleavings deterministically.
struct ParameterStateStoreTestAccess
{
    static std::uint64_t head (const ParameterStateStore& store) { return store.head.load(); }
    static std::uint32_t count (const ParameterStateStore& store, std::size_t slot)
    {
        return store.slots[slot].count.load();
    }
    // Writes the count with none of the store's own steps around it, so a slot can be made to look
    // claimed.
    static void setCount (ParameterStateStore& store, std::size_t slot, std::uint32_t value)
    {
        store.slots[slot].count.store (value);
    }
    static const ParameterState& slotState (const ParameterStateStore& store, std::size_t slot)
    {
        return store.slots[slot].state;
    }
    static const void* slotAddress (const ParameterStateStore& store, std::size_t slot) { return &store.slots[slot]; }
    static const void* headAddress (const ParameterStateStore& store) { return &store.head; }
};

}  // namespace brackwen
