// The message of whatever std::exception an action throws, for tests of the
// player's files and folders that check exact refusal texts; "<no exception>"
// when the action returns normally.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kestrin::test {

inline std::string thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace kestrin::test
