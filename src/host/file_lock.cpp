// The guards' lock calls, their two fallbacks and the one line that tells a
// file system without locks.
#include "host/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "host/player_log.h"

namespace kestrin {

namespace fs = std::filesystem;

// Turns flock's result and errno into one of four outcomes, and opens the files and folders that
// get locked. Guards and the probe in vornLocksGranted reach the system call through vornTryLock,
// and so through this replaceable pointer. Separately, a memory under one mutex carries the
// finding that locks are missing: vornNoteNoLocks records it, a later vornTellNoLocks turns it
// into one log line, and vornForgetNoLocks clears both steps.
int (*hostFlock)(int descriptor, int operation) = ::flock;

namespace {

struct NoLocksMemory {
    std::mutex mutex;
    bool noted = false;
    bool told = false;
    fs::path folder;
};

NoLocksMemory& noLocksMemory() {
    // Built on the first call, which C++ makes safe when several threads arrive at once.
    static NoLocksMemory memory;
    return memory;
}

int openRetried(const char* path, int flags, mode_t mode = 0) {
    int descriptor;
    do {
        descriptor = ::open(path, flags, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

}  // namespace

VornLockResult vornTryLock(int descriptor, int operation, int* error) {
    int result;
    do {
        result = hostFlock(descriptor, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return VornLockResult::Held;
    // Saved at once, because later calls may overwrite errno. On success `error` is left
    // untouched.
    const int code = errno;
    if (error != nullptr) *error = code;
    if (code == EWOULDBLOCK) return VornLockResult::Busy;
    if (vornLocksUnsupported(code)) return VornLockResult::NoLocks;
    return VornLockResult::Failed;
}

bool vornLocksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

int vornOpenLockFile(const fs::path& file) {
    const int descriptor =
        openRetried(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) return -1;
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Chosen before the close and stored after it, since close may change errno. A FIFO that
        // opened, for example, ends as -1 with EINVAL.
        const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(descriptor);
        errno = code;
        return -1;
    }
    return descriptor;
}

int vornOpenLockFolder(const fs::path& folder) {
    return openRetried(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void vornNoteNoLocks(const fs::path& folder) {
    NoLocksMemory& memory = noLocksMemory();
    const std::lock_guard<std::mutex> lock(memory.mutex);
    // Later folders are dropped, so the line names the first one noted.
    if (memory.noted) return;
    memory.noted = true;
    memory.folder = folder;
}

bool vornNoLocksNoted() {
    NoLocksMemory& memory = noLocksMemory();
    const std::lock_guard<std::mutex> lock(memory.mutex);
    return memory.noted;
}

void vornForgetNoLocks() {
    NoLocksMemory& memory = noLocksMemory();
    const std::lock_guard<std::mutex> lock(memory.mutex);
    memory.noted = false;
    memory.told = false;
    memory.folder.clear();
}

bool vornTellNoLocks() {
    std::string text;
    {
        NoLocksMemory& memory = noLocksMemory();
        const std::lock_guard<std::mutex> lock(memory.mutex);
        if (!memory.noted || memory.told) return false;
        // Set under the mutex before anything is written, so of two threads calling together only
        // one writes. The text is built here too, which lets the log call run with the mutex
        // released.
        memory.told = true;
        text = vornNoLocksText(memory.folder);
    }
    // No cause of a failure: the launcher never shows it as one.
    vornLogSideLine(text + "\n");
    return true;
}

std::string vornNoLocksText(const fs::path& folder) {
    return "Locks are not available where the player's files are (" + folder.string() +
           "): Kestrin plays and saves, but cannot keep a second copy from playing at the same time.";
}

bool vornLocksGranted(const fs::path& folder) {
    const fs::path probe = folder / (".Kestrin-lock-test-" + std::to_string(::getpid()));
    const int descriptor =
        openRetried(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) return true;
    ::unlink(probe.c_str());
    // Busy and Failed also count as granted; only the three errors in vornLocksUnsupported give
    // false. The descriptor stays lockable although its name is already unlinked.
    const bool granted = vornTryLock(descriptor, LOCK_EX) != VornLockResult::NoLocks;
    ::close(descriptor);
    return granted;
}

}  // namespace kestrin
