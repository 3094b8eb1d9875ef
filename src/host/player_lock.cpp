// The player directory's run lock.
#include "host/player_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "host/file_lock.h"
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

void closeIfOpen(int& descriptor) {
    if (descriptor < 0) return;
    ::close(descriptor);
    descriptor = -1;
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
    // Both locks, each where it can be made: the file's works on every file
    // system that grants locks; the folder's needs no file that anyone can
    // swap (a network file system may refuse it, EBADF, which counts as
    // none).
    file_ = vornOpenLockFile(file);
    folder_ = vornOpenLockFolder(file.parent_path());
    bool busy = false;
    bool fileBusy = false;
    for (int* descriptor : {&file_, &folder_}) {
        if (*descriptor < 0) continue;
        switch (vornTryLock(*descriptor, LOCK_EX)) {
            case VornLockResult::Held:
                continue;
            case VornLockResult::Busy:
                busy = true;
                fileBusy = fileBusy || descriptor == &file_;
                break;
            case VornLockResult::NoLocks:
                noLocks_ = true;
                break;
            case VornLockResult::Failed:
                break;
        }
        if (!busy) closeIfOpen(*descriptor);
    }
    if (busy) {
        otherCopy_ = fileBusy ? writtenProcess(file_) : 0;
        closeIfOpen(file_);
        closeIfOpen(folder_);
        return;
    }
    if (noLocks_) vornNoteNoLocks(file.parent_path());
    if (file_ >= 0) {
        const std::string process = std::to_string(::getpid()) + "\n";
        if (::ftruncate(file_, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(file_, process.data(), process.size(), 0);
        }
    }
}

VornPlayerLock::~VornPlayerLock() {
    // The file stays: removed, a copy that had just opened it would lock a
    // file no longer at that name while the next one locks a new file.
    for (int* descriptor : {&file_, &folder_}) {
        if (*descriptor < 0) continue;
        hostFlock(*descriptor, LOCK_UN);
        closeIfOpen(*descriptor);
    }
}

std::string vornAnotherCopyText(long process) {
    const std::string who = process > 0 ? " (process " + std::to_string(process) + ")" : std::string();
    return "Another copy of Kestrin plays for this player" + who + "; close it, then start again.";
}

}  // namespace kestrin
