// For tests that look for a line the process writes once a run
// (host/log_once.h): the memory of written lines starts over, so the line
// the test's run writes is written there, whatever earlier tests of the
// process wrote. Past its bound the memory forgets all it held; lines of our
// own, never seen before and written nowhere, take it past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/log_once.h"

namespace kestrin::test {

inline void forgetLinesLoggedOnce() {
    static std::uint64_t round = 0;
    ++round;
    for (std::size_t k = 0; k <= kVornLogOnceLimit; ++k) {
        vornLogOnce("forgotten " + std::to_string(round) + " " + std::to_string(k), [](const std::string&) {});
    }
}

}  // namespace kestrin::test
