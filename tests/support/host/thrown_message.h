// The message of whatever std::exception an action throws, for tests of the
// player's files and folders that check exact refusal texts; "<no exception>"
// when the action returns normally.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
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

// The same, prefixed with the standard kind: "invalid argument: ", "logic
// error: " (any other logic error), "runtime error: " or "other: ".
inline std::string thrownWithKind(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::invalid_argument& e) {
        return std::string("invalid argument: ") + e.what();
    } catch (const std::logic_error& e) {
        return std::string("logic error: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime error: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "<no exception>";
}

}  // namespace kestrin::test
