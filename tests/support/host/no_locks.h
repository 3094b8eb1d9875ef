// A file system that grants no locks, for the life of a scope: every lock
// call of the program's guards fails with ENOLCK, as on a network home whose
// lock service cannot be reached. The guards' memory of what they found is
// cleared on the way in and out, so each test starts as a new run does.
#pragma once

#include <cerrno>

#include "host/file_lock.h"

namespace kestrin::test {

class NoLocks {
public:
    NoLocks() : saved_(hostFlock) {
        vornForgetNoLocks();
        hostFlock = [](int, int) {
            errno = ENOLCK;
            return -1;
        };
    }
    ~NoLocks() {
        hostFlock = saved_;
        vornForgetNoLocks();
    }
    NoLocks(const NoLocks&) = delete;
    NoLocks& operator=(const NoLocks&) = delete;

private:
    int (*saved_)(int, int);
};

}  // namespace kestrin::test
