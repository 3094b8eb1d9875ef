// The message of whatever an action throws, for tests that check exact
// refusal texts; "(no exception)" when it returns normally.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kestrin::test {

inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace kestrin::test
