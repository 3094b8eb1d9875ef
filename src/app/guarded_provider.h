// A provider of the session's copy of the services that brackets every call
// into game data with the session's check slot: the check runs before the
// call and after it, and once more when the call or the second check throws,
// so a save or a load that lends the slot its own check sees every read the
// session makes while it runs. The provider is looked up in the caller's
// bundle at each call, never copied, and an empty one raises the standard
// bad-function-call exception as calling it directly would.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace kestrin {

// The session's check slot: empty, or the check a save, a load or a
// publication lends it for its duration.
using VornCheckSlot = std::function<void()>;

template <class Signature>
class VornGuardedProvider;

template <class Result, class... Args>
class VornGuardedProvider<Result(Args...)> {
public:
    using Provider = std::function<Result(Args...)>;

    VornGuardedProvider(const VornCheckSlot* checkSlot, const Provider* provider)
        : checkSlot_(checkSlot), provider_(provider) {}

    Result operator()(Args... args) const {
        runCheck();
        try {
            if constexpr (std::is_void_v<Result>) {
                (*provider_)(std::forward<Args>(args)...);
                runCheck();
            } else {
                Result result = (*provider_)(std::forward<Args>(args)...);
                runCheck();
                return result;
            }
        } catch (...) {
            // The result, if any, is already gone; the check sees the state
            // the failure left before the exception goes on.
            runCheck();
            throw;
        }
    }

private:
    void runCheck() const {
        if (checkSlot_ != nullptr && *checkSlot_) {
            (*checkSlot_)();
        }
    }

    const VornCheckSlot* checkSlot_;
    const Provider* provider_;
};

}  // namespace kestrin
