// The locks of the program's three guards, all built on flock(2): the player
// lock (one copy plays for a player), the log's (a live run's log is never
// moved) and the save writer's (one writer at a time). One rule for the three
// where the system does not cooperate:
// - Where the file system grants no locks at all (ENOLCK on a network home
//   whose lock service cannot be reached, EOPNOTSUPP, ENOSYS), a guard holds
//   nothing and refuses nothing: the game is still played and saved, and the
//   run says once, in the log, that a second copy cannot be kept out there.
// - A lock file that is no regular file (a folder, a FIFO, a link, never
//   followed) is passed over for a lock on a folder, so that a second copy is
//   still kept out; each guard says which folder.
#pragma once

#include <filesystem>
#include <string>

namespace kestrin {

enum class VornLockResult {
    Held,     // the lock is this descriptor's now
    Busy,     // another open file holds it (another copy, another writer)
    NoLocks,  // the file system grants no locks at all
    Failed,   // any other failure of the call
};

// The lock call itself: flock(2). A test replaces it to play a file system
// that grants no locks; main thread only while it does.
extern int (*hostFlock)(int descriptor, int operation);

// Tries LOCK_EX (or `operation`) without waiting, retrying an interrupted
// call. `error` receives the errno value of Busy, NoLocks and Failed.
VornLockResult vornTryLock(int descriptor, int operation, int* error = nullptr);

// True for the errors of a file system that grants no locks.
bool vornLocksUnsupported(int error);

// Opens (and makes, 0600) the lock file `file` for reading and writing; a
// link there is not followed and a FIFO does not block. -1 with errno set
// when it cannot be opened or what is there is no regular file (then errno is
// ELOOP, EISDIR or EINVAL for the other kinds).
int vornOpenLockFile(const std::filesystem::path& file);

// A descriptor of the folder itself, for a folder lock; -1 with errno set.
int vornOpenLockFolder(const std::filesystem::path& folder);

// Remembers that a guard found no locks on the file system of `folder` (the
// first such folder of the run); nothing is written here, since the player
// lock is taken before the log is open.
void vornNoteNoLocks(const std::filesystem::path& folder);

// Whether a guard of this process noted no locks.
bool vornNoLocksNoted();

// A new run in this process starts with nothing noted or told.
void vornForgetNoLocks();

// Writes vornNoLocksText of the first folder noted on the error stream, and
// into the log while one is kept, once a run, as a side line (no cause of a
// failure); true when it wrote it now. Nothing when no guard noted no locks.
bool vornTellNoLocks();

// "Locks are not available where the player's files are (<folder>): Kestrin
// plays and saves, but cannot keep a second copy from playing at the same
// time."
std::string vornNoLocksText(const std::filesystem::path& folder);

// Whether the file system of `folder` grants locks: a private file of this
// process's own is made there, locked and removed. True also when the test
// cannot be made (no folder, a read-only one): a guard that meets that says
// its own failure.
bool vornLocksGranted(const std::filesystem::path& folder);

}  // namespace kestrin
