// One player run at a time for each player directory. A run holds an
// advisory lock on "Kestrin.lock" there while it lasts (the system releases
// it with the process, however that ends); a second copy started meanwhile
// on the same player's files is told that another copy plays for this player
// and ends before it touches them: no log moved, no window settings, slots
// or settings written by two copies at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

class VornPlayerLock {
public:
    // Tries to take the lock. Where it cannot be made at all (no player
    // directory, a read-only folder) nothing is held and nothing refused:
    // the run then reports its own failure, if any.
    VornPlayerLock();
    ~VornPlayerLock();
    VornPlayerLock(const VornPlayerLock&) = delete;
    VornPlayerLock& operator=(const VornPlayerLock&) = delete;

    bool held() const { return descriptor_ >= 0; }
    // Another live copy holds the lock: the process id it wrote there (0
    // when it has written none yet).
    std::optional<long> otherCopy() const { return otherCopy_; }

private:
    int descriptor_ = -1;
    std::optional<long> otherCopy_;
};

// The lock file of the player directory.
std::filesystem::path vornPlayerLockFile();

// "Another copy of Kestrin plays for this player (process N); close it, then
// start again." (without the process when it is 0).
std::string vornAnotherCopyText(long process);

}  // namespace kestrin
