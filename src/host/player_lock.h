// One player run at a time for each player directory. A run holds an
// advisory lock on "Kestrin.lock" there and one on the player directory
// itself while it lasts (the system releases both with the process, however
// that ends); a second copy started meanwhile on the same player's files is
// told that another copy plays for this player and ends before it touches
// them: no log moved, no window settings, slots or settings written by two
// copies at once. The folder's lock keeps a second copy out where
// "Kestrin.lock" is a folder, a FIFO or a link (never followed), and where
// the file is swapped while a run holds it. Where the file system grants no
// locks, nothing is held and nothing refused (file_lock.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

class VornPlayerLock {
public:
    // Tries to take the lock. Where it cannot be made at all (no player
    // directory, a read-only folder, no locks on the file system) nothing is
    // held and nothing refused: the run then reports its own failure, if any.
    VornPlayerLock();
    ~VornPlayerLock();
    VornPlayerLock(const VornPlayerLock&) = delete;
    VornPlayerLock& operator=(const VornPlayerLock&) = delete;

    bool held() const { return file_ >= 0 || folder_ >= 0; }
    // Another live copy holds the lock: the process id it wrote in the file
    // (0 when it has written none, or holds the folder's lock alone).
    std::optional<long> otherCopy() const { return otherCopy_; }
    // The file system granted no lock (noted for vornTellNoLocks).
    bool noLocks() const { return noLocks_; }

private:
    int file_ = -1;
    int folder_ = -1;
    std::optional<long> otherCopy_;
    bool noLocks_ = false;
};

// The lock file of the player directory.
std::filesystem::path vornPlayerLockFile();

// "Another copy of Kestrin plays for this player (process N); close it, then
// start again." (without the process when it is 0).
std::string vornAnotherCopyText(long process);

}  // namespace kestrin
