// Sets a flag for the life of a scope and clears it on every way out,
// exceptions included; the journey's steps hold `busy` with it.
#pragma once

namespace kestrin {

class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace kestrin
