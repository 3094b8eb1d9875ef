// Process-wide numbering of objects that must never be confused with one
// another (worlds, party owners): each call hands out the counter's value and
// advances it atomically; the largest value is never handed out.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kestrin {

// std::overflow_error with `exhausted` once the counter reached its end.
inline std::uint64_t vornTakeNumber(std::atomic<std::uint64_t>& counter, const char* exhausted) {
    std::uint64_t value = counter.load();
    do {
        if (value == std::numeric_limits<std::uint64_t>::max()) {
            throw std::overflow_error(exhausted);
        }
    } while (!counter.compare_exchange_weak(value, value + 1));
    return value;
}

}  // namespace kestrin
