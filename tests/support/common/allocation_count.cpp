// Counting replacements of the global allocation functions.
#include "support/common/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counts calls of the plain and nothrow `operator new` in a process-wide total and a per-thread
// one, then serves them with `malloc`. Failed attempts count too. Relaxed order is enough, since
// no other data depends on the total.
std::atomic<std::uint64_t> allocations{0};
thread_local std::uint64_t threadAllocations = 0;

void countAllocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}
}  // namespace

void* operator new(std::size_t size) {
    countAllocation();
    // `malloc(0)` may return null, which would look like exhaustion, so one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    countAllocation();
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kestrin::test {

std::uint64_t allocationCount() { return allocations.load(std::memory_order_relaxed); }

std::uint64_t threadAllocationCount() { return threadAllocations; }

}  // namespace kestrin::test
