// Shared helpers of the DOS UI module tests: the exact refusal text, little-endian
// word reads and pokes for damaging a module, and button-table pokes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/dos_text.h"

namespace kestrin::dos_ui_test {

inline std::string refusal(const std::string& language, const std::string& detail) {
    return "Unsupported or malformed " + language + " DOS UI module: " + detail;
}

inline void putWord(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t(v >> 8);
}

inline std::uint16_t getWord(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return std::uint16_t(b[at] | (b[at + 1] << 8));
}

// Byte-array offsets of one button table: x (words), y, width, height, key, paint.
struct ButtonArrays {
    std::uint64_t x, y, width, height, key, paint;
};

// Writes button `i` straight into the arrays at `at`.
inline void putButton(std::vector<std::uint8_t>& b, const ButtonArrays& at, std::size_t i,
                      const VornDosText::Button& button) {
    putWord(b, at.x + 2 * i, std::uint16_t(button.x));
    b[at.y + i] = std::uint8_t(button.y);
    b[at.width + i] = std::uint8_t(button.width);
    b[at.height + i] = std::uint8_t(button.height);
    b[at.key + i] = std::uint8_t(button.key);
    b[at.paint + i] = button.paint ? 1 : 0;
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
