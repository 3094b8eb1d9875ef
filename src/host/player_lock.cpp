// The player directory's run lock.
#include "host/player_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/files.h"
#include "host/player_paths.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// The holder's process id as it wrote it: decimal digits and a line feed.
long writtenProcess(int descriptor) {
    char text[24] = {};
    const ssize_t got = ::pread(descriptor, text, sizeof text - 1, 0);
    long process = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9' && process < 100000000; ++i) {
        process = process * 10 + (text[i] - '0');
    }
    return process;
}

}  // namespace

fs::path vornPlayerLockFile() { return vornPlayerDirectory() / "Kestrin.lock"; }

VornPlayerLock::VornPlayerLock() {
    fs::path file;
    try {
        file = vornPlayerLockFile();
        vornCreateFolders(file.parent_path());
    } catch (const std::exception&) {
        return;
    }
    int descriptor;
    do {
        descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return;
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(descriptor);
        return;
    }
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) otherCopy_ = writtenProcess(descriptor);
        ::close(descriptor);
        return;
    }
    const std::string process = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, process.data(), process.size(), 0);
    }
    descriptor_ = descriptor;
}

VornPlayerLock::~VornPlayerLock() {
    if (descriptor_ < 0) return;
    // The file stays: removed, a copy that had just opened it would lock a
    // file no longer at that name while the next one locks a new file.
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

std::string vornAnotherCopyText(long process) {
    const std::string who = process > 0 ? " (process " + std::to_string(process) + ")" : std::string();
    return "Another copy of Kestrin plays for this player" + who + "; close it, then start again.";
}

}  // namespace kestrin
