/*
 * Replaces the C allocation functions with versions that bump per-thread counters and then forward
 * to glibc's own entry points, so tests can count heap use. ScopedAllocationCount takes a snapshot
 * of the calling thread's counters when it is built and reports the growth since then. Threads
 * flagged with markCurrentThreadForCounting also add each allocation to a shared atomic total. In
 * sanitized builds the replacements are compiled out, allocationCountingAvailable returns false,
 * and the counters stay at zero.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so a scope on one thread ignores allocations made by other threads.
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadDeallocations = 0;
thread_local bool threadMarked = false;
// Shared by all threads and bumped with relaxed ordering, since only the total is read, never its
// order against other memory.
std::atomic<std::size_t> markedAllocations { 0 };
}  // namespace

namespace zarnak::test
{
#if defined(ZARNAK_SANITIZED)
bool allocationCountingAvailable() noexcept { return false; }
#else
bool allocationCountingAvailable() noexcept { return true; }
#endif

ScopedAllocationCount::ScopedAllocationCount() noexcept
    : allocationsAtStart (threadAllocations),
      deallocationsAtStart (threadDeallocations)
{
}

ScopedAllocationCount::~ScopedAllocationCount() = default;

// The difference from the snapshot: for example, 10 at construction and 13 now gives 3.
std::size_t ScopedAllocationCount::allocations() const noexcept { return threadAllocations - allocationsAtStart; }
std::size_t ScopedAllocationCount::deallocations() const noexcept { return threadDeallocations - deallocationsAtStart; }

std::size_t totalAllocationsOnMarkedThreads() noexcept { return markedAllocations.load(); }
void markCurrentThreadForCounting (bool marked) noexcept { threadMarked = marked; }
}  // namespace zarnak::test

#if ! defined(ZARNAK_SANITIZED)
namespace
{
void noteAllocation() noexcept
{
    ++threadAllocations;
    if (threadMarked)
        markedAllocations.fetch_add (1, std::memory_order_relaxed);
}

void noteDeallocation() noexcept { ++threadDeallocations; }
}  // namespace

// glibc's own entry points, so that the replacements below can forward to them.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size)
{
    // Counted as one allocation for any arguments, including a null pointer or a size of zero.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // A null result is reported as ENOMEM and leaves *result unchanged.
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}

extern "C" void free (void* pointer)
{
    // Freeing null is not counted, so the count matches actual releases.
    if (pointer != nullptr)
        noteDeallocation();
    __libc_free (pointer);
}

// operator new and delete end in the functions above through libstdc++, so they are counted once, there.
#endif
