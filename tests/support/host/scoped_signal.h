// Keeps a signal's disposition for the life of a scope, so a test that makes
// the program's own choice for a signal (hostFailBrokenPipeWrites) leaves the
// test process as it found it; the saved disposition comes back on
// destruction.
#pragma once

#include <signal.h>

namespace kestrin::test {

// What the process does on `signal` now.
inline struct sigaction signalDisposition(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current;
}

// Whether two dispositions act alike: the same handler and the same choices
// of how it runs. Flags the C library adds by itself (the kernel's return
// path) are not compared.
inline bool sameDisposition(const struct sigaction& a, const struct sigaction& b) {
    constexpr int chosen = SA_SIGINFO | SA_RESTART | SA_RESETHAND | SA_NODEFER | SA_ONSTACK | SA_NOCLDSTOP;
    return a.sa_handler == b.sa_handler && (a.sa_flags & chosen) == (b.sa_flags & chosen);
}

class ScopedSignalDisposition {
public:
    explicit ScopedSignalDisposition(int signal) : signal_(signal), saved_(signalDisposition(signal)) {}
    ~ScopedSignalDisposition() { sigaction(signal_, &saved_, nullptr); }
    ScopedSignalDisposition(const ScopedSignalDisposition&) = delete;
    ScopedSignalDisposition& operator=(const ScopedSignalDisposition&) = delete;

private:
    int signal_;
    struct sigaction saved_;
};

}  // namespace kestrin::test
