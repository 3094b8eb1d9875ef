// Counting global allocation functions for the audio test program: code that
// runs in the audio callback must allocate nothing. Linking this replaces
// every form of operator new and delete of the program.
#pragma once

#include <cstdint>

namespace kestrin::test {

// Heap allocations made through operator new so far, on any thread.
std::uint64_t allocationCount();

}  // namespace kestrin::test
