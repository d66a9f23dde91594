#pragma once

#include <cstddef>
#include <gtest/gtest.h>

namespace zarnak::test
{

// Counts heap allocations (operator new and malloc family) made by the calling thread while a scope is open.
// Sanitizer builds install their own allocators, so counting is unavailable there.
bool allocationCountingAvailable() noexcept;

class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();
    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    std::size_t allocations() const noexcept;    // allocations on this thread since construction
    std::size_t deallocations() const noexcept;  // deallocations on this thread since construction

private:
    std::size_t allocationsAtStart, deallocationsAtStart;
};

// Counts across all threads, for code driven by threads the test does not own (a host's audio thread).
std::size_t totalAllocationsOnMarkedThreads() noexcept;
void markCurrentThreadForCounting (bool marked) noexcept;

}  // namespace zarnak::test

#define ZARNAK_SKIP_WITHOUT_ALLOCATION_COUNTING()                                     \
    do                                                                                \
    {                                                                                 \
        if (! ::zarnak::test::allocationCountingAvailable())                          \
            GTEST_SKIP() << "allocation counting is unavailable in sanitizer builds"; \
    } while (false)
