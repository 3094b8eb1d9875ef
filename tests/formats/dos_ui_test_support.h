// Shared checks of the DOS UI module tests: the exact refusal text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace kestrin::dos_ui_test {

inline std::string refusal(const std::string& language, const std::string& detail) {
    return "Unsupported or malformed " + language + " DOS UI module: " + detail;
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
