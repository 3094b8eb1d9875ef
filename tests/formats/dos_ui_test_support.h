// Shared helpers of the DOS UI module tests: the exact refusal text and a
// little-endian word poke for damaging a module.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrin::dos_ui_test {

inline std::string refusal(const std::string& language, const std::string& detail) {
    return "Unsupported or malformed " + language + " DOS UI module: " + detail;
}

inline void putWord(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t(v >> 8);
}

// Runs `action` and expects std::invalid_argument with exactly `message`.
inline void expectInvalid(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), message);
    }
}

}  // namespace kestrin::dos_ui_test
