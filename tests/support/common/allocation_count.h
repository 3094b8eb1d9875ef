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

}  // namespace kestrin::test
