// Counting global allocation functions, for the programs that prove a path
// allocates nothing (the audio callback, the samplers a frame calls). Only a
// program whose sources include this header links the replacements; they
// replace the plain and nothrow operator new and delete, which the array
// forms call too.
#pragma once

#include <cstdint>

namespace kestrin::test {

// Heap allocations made through operator new so far, on any thread.
std::uint64_t allocationCount();
// The same made by the calling thread alone, so that a count around one call
// is not disturbed by other threads.
std::uint64_t threadAllocationCount();

}  // namespace kestrin::test
