// What the save codec and its validator share: the one way a save check
// fails ("Kestrin save: " and the check's message).
#pragma once

namespace kestrin::save_detail {

[[noreturn]] void fail(const char* message);

inline void require(bool condition, const char* message) {
    if (!condition) {
        fail(message);
    }
}

}  // namespace kestrin::save_detail
