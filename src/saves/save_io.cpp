// The save file services over POSIX: path rules, the whole-file reader and
// the crash-safe writer. The writer's order of steps is what makes a save
// survive a crash or a power loss: the temporary's data reaches the disk
// (fsync) before the rename, and the folder is flushed after it, so at every
// moment the target holds either the complete old or the complete new file.
#include "saves/save_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "host/file_lock.h"
#include "host/files.h"
#include "host/player_paths.h"
#include "host/system.h"

namespace kestrin::saveio {

namespace fs = std::filesystem;
using Operation = VornSaveFile::Operation;

namespace {

constexpr std::size_t kMaxSaveBytes = 0x400000;
constexpr std::size_t kWriteChunk = 65536;
constexpr int kTemporaryAttempts = 100;
constexpr std::size_t kFinalPathBuffer = 32768;
constexpr std::chrono::milliseconds kLockPoll{20};
constexpr const char* kLockName = "Kestrin-VornSaveWriter.lock";

constexpr const char* kNotLocal = "Save path must be on a local Windows filesystem";
constexpr const char* kNotOrdinary = "Save target must be an ordinary local file";

// Closes a descriptor on every exit that does not close it on purpose.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int release() { return std::exchange(fd_, -1); }
    // Closes and reports the result; the descriptor is gone either way.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

template <typename Call>
int retryInterrupted(Call call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// A folder by its final path and its identity on disk.
struct Folder {
    fs::path final;
    dev_t device = 0;
    ino_t inode = 0;

    bool same(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
};

// The fixed refusals of a folder name it and give the cause, so that the
// log says which folder to fix and how.
VornSaveError notLocal(const fs::path& folder, bool network = true) {
    return VornSaveError(network ? VornSaveFault::NetworkDisk : VornSaveFault::FolderDamaged,
                         std::string(kNotLocal) + ": " + folder.string() + " (" +
                             (network ? "network file system" : "unreachable from this process") + ")");
}

VornSaveError notOrdinary() { return VornSaveError(VornSaveFault::FolderDamaged, kNotOrdinary); }

// The per-user data folder's refusal (no HOME, a relative XDG_DATA_HOME) is
// the host's; here it means there is no folder to hold the saves.
fs::path dataFolderFor(const std::function<fs::path()>& folder) {
    try {
        return folder();
    } catch (const std::exception& failure) {
        throw VornSaveError(VornSaveFault::NoDataFolder, failure.what());
    }
}

Folder resolvedDirectory(const fs::path& path) {
    const std::string named = " " + path.string();
    Descriptor fd(retryInterrupted([&] { return ::open(path.c_str(), O_PATH | O_CLOEXEC); }));
    if (!fd.open()) {
        throw error("Open save directory" + named, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw error("Inspect save directory" + named, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        throw VornSaveError(VornSaveFault::FolderDamaged,
                            hostFolderRefusal("Save parent directory must already exist", path.string(), ENOTDIR),
                            ENOTDIR);
    }
    std::vector<char> buffer(kFinalPathBuffer);
    const std::string link = "/proc/self/fd/" + std::to_string(fd.get());
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
        throw error("Resolve save directory" + named, errno);
    }
    if (static_cast<std::size_t>(length) >= buffer.size()) {
        throw VornSaveError(VornSaveFault::System,
                            hostFolderRefusal("Resolved save directory path is too long", path.string(), ENAMETOOLONG),
                            ENAMETOOLONG);
    }
    struct statfs type {};
    const bool remote = ::fstatfs(fd.get(), &type) == 0 && remoteFileSystem(static_cast<std::int64_t>(type.f_type));
    if (fd.close() != 0) {
        throw error("Close save file", errno);
    }
    fs::path final(std::string(buffer.data(), static_cast<std::size_t>(length)));
    if (remote) {
        throw notLocal(path);
    }
    // The system marks a folder outside this process's root that way.
    if (!final.is_absolute()) {
        throw notLocal(path, false);
    }
    return Folder{final, st.st_dev, st.st_ino};
}

// Whether `folder` is `outer` or lies inside it: compares `outer` with the
// folder and each of its ancestors on disk.
bool within(const Folder& folder, const Folder& outer) {
    fs::path level = folder.final;
    for (;;) {
        struct stat st {};
        if (::stat(level.c_str(), &st) == 0 && outer.same(st)) {
            return true;
        }
        const fs::path parent = level.parent_path();
        if (parent == level || parent.empty()) {
            return false;
        }
        level = parent;
    }
}

// A protected folder that is the per-user data folder or one of its
// ancestors (a game kept in the home folder) would otherwise refuse every
// level of the managed save tree, so no save could ever be written. Such a
// folder spares the data folder itself and its real "Kestrin" subtree.
bool sparedManagedTree(const Folder& directory, const Folder& protectedFolder) {
    fs::path appData;
    try {
        appData = vornWindowsAppData(false);
    } catch (const std::exception&) {
        return false;
    }
    struct stat st {};
    if (!appData.is_absolute() || ::stat(appData.c_str(), &st) != 0) {
        return false;
    }
    Folder local;
    try {
        local = resolvedDirectory(appData);
    } catch (const std::exception&) {
        return false;
    }
    if (!within(local, protectedFolder)) {
        return false;
    }
    if (local.device == directory.device && local.inode == directory.inode) {
        return true;
    }
    // Only a real folder: a link named "Kestrin" could point anywhere.
    const fs::path kestrin = local.final / "Kestrin";
    if (::lstat(kestrin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return within(directory, Folder{kestrin, st.st_dev, st.st_ino});
}

std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool deviceName(const std::string& fileName) {
    const std::string lower = asciiLower(fileName);
    const std::string stem = lower.substr(0, lower.find('.'));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// The writer lock's file, opened (and made) in the user folder. None, with
// `odd` set, where a folder, a FIFO or a link stands at its path (a link is
// never followed).
Descriptor lockFile(bool& odd) {
    const fs::path folder = dataFolderFor([] { return vornUserFolder(false); });
    vornCreateFolders(folder);
    const fs::path file = folder / kLockName;
    Descriptor fd(vornOpenLockFile(file));
    if (!fd.open()) {
        const int code = errno;
        if (code == ELOOP || code == EISDIR || code == EINVAL) {
            odd = true;
            return fd;
        }
        throw error("Create save writer mutex " + file.string(), code);
    }
    return fd;
}

// The writer lock: an advisory lock on a file in the user folder. A holder
// that dies releases it with its descriptors. While another holds it, the
// hook is asked at every poll whether to stop waiting (AwaitLock); the wait
// ends by itself after kWriterLockPatience. Where no file can be the lock,
// the folder the save goes into is locked instead, which still keeps two
// writers of one slot apart; where the file system grants no locks, the
// save is written without one, and the run says once that nothing keeps a
// second copy out there.
class WriterLock {
public:
    WriterLock(const StepHook& hook, int targetFolder) {
        bool odd = false;
        Descriptor fd = lockFile(odd);
        if (odd) fd = Descriptor(::openat(targetFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.open()) throw error("Create save writer mutex", errno);
        const auto deadline = std::chrono::steady_clock::now() + kWriterLockPatience;
        for (;;) {
            int code = 0;
            const VornLockResult result = vornTryLock(fd.get(), LOCK_EX, &code);
            if (result == VornLockResult::Held) break;
            if (result == VornLockResult::NoLocks) {
                try {
                    vornNoteNoLocks(vornUserFolder(false));
                } catch (const std::exception&) {
                    vornNoteNoLocks(fs::path());
                }
                vornTellNoLocks();
                return;
            }
            if (result == VornLockResult::Failed) {
                throw error("Acquire save writer mutex", code);
            }
            if ((hook && hook(Operation::AwaitLock)) || std::chrono::steady_clock::now() >= deadline) {
                throw VornSaveError(VornSaveFault::WriterBusy, hostErrorMessage("Acquire save writer mutex", code),
                                    code);
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        fd_ = fd.release();
    }
    ~WriterLock() {
        if (fd_ < 0) return;
        hostFlock(fd_, LOCK_UN);
        ::close(fd_);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    int fd_ = -1;
};

bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The process id of a temporary "<target>.tmp-<pid>-<n>", or 0.
pid_t temporaryOwner(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix)) {
        return 0;
    }
    entry.remove_prefix(prefix.size());
    const std::size_t dash = entry.find('-');
    if (dash == std::string_view::npos || !allDigits(entry.substr(0, dash)) || !allDigits(entry.substr(dash + 1))) {
        return 0;
    }
    const long long pid = std::stoll(std::string(entry.substr(0, dash)));
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// Deletes the temporaries of this target whose writer died before it could
// rename or delete them. Runs under the lock, so no live writer is working on
// a temporary of another process; errors leave a file for the next write.
void removeOrphans(int folder, const std::string& targetName) {
    const int copy = ::dup(folder);
    if (copy < 0) {
        return;
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return;
    }
    const std::string prefix = targetName + ".tmp-";
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporaryOwner(entry->d_name, prefix);
        if (owner == 0 || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Writes up to `length` bytes, retrying interruptions and short counts;
// returns what was written (less only when the file takes no more).
std::size_t writeFully(int fd, const std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(fd, data + done, length - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw error("Write save file", errno);
        }
        if (written == 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

void injected(bool failing, const char* message) {
    if (failing) {
        throw std::runtime_error(message);
    }
}

}  // namespace

VornSaveError error(const std::string& what, int code) {
    return VornSaveError(VornSaveFault::System, hostErrorMessage(what, code), code);
}

bool writerLockFree() {
    try {
        bool odd = false;
        const Descriptor fd = lockFile(odd);
        // The lock of a folder a save goes into is the writer's own to take.
        if (odd) return true;
        const VornLockResult result = vornTryLock(fd.get(), LOCK_EX);
        if (result == VornLockResult::Held) hostFlock(fd.get(), LOCK_UN);
        return result != VornLockResult::Busy;
    } catch (const std::exception&) {
        // The writer meets the same failure and tells it.
        return true;
    }
}

bool remoteFileSystem(std::int64_t type) {
    constexpr std::int64_t kRemote[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x01021997,  // 9P
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x00C36400,  // Ceph
    };
    return std::find(std::begin(kRemote), std::end(kRemote), type) != std::end(kRemote);
}

bool ordinary(const fs::path& path, bool allowMissing) {
    const std::string inspect = "Inspect save file " + path.string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int code = errno;
        if (!allowMissing || code != ENOENT) {
            throw error(inspect, code);
        }
        // Only the file itself may be missing, not its folder.
        const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
        if (::stat(parent.c_str(), &st) != 0) {
            throw error(inspect, errno);
        }
        if (!S_ISDIR(st.st_mode)) {
            throw error(inspect, ENOTDIR);
        }
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        throw notOrdinary();
    }
    return true;
}

fs::path resolve(const fs::path& target, const fs::path& protectedFolder) {
    if (target.empty()) {
        throw std::runtime_error("Save path is empty");
    }
    const fs::path working = fs::absolute(target).lexically_normal();
    const std::string name = working.filename().string();
    if (deviceName(name)) {
        throw std::runtime_error("Save target cannot be a Windows device name");
    }
    // A colon is an ordinary character of a path here: no file system of
    // this host reads it as the start of an alternate stream.
    if (asciiLower(working.filename().extension().string()) != ".kvsave") {
        throw std::runtime_error("Save path requires a .kvsave extension");
    }
    struct statfs type {};
    if (::statfs(working.parent_path().c_str(), &type) == 0 &&
        remoteFileSystem(static_cast<std::int64_t>(type.f_type))) {
        throw notLocal(working.parent_path());
    }
    const Folder directory = resolvedDirectory(working.parent_path());
    struct stat st {};
    if (::stat(protectedFolder.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        const Folder guarded = resolvedDirectory(protectedFolder);
        if (within(directory, guarded) && !sparedManagedTree(directory, guarded)) {
            throw VornSaveError(VornSaveFault::InsideGame, "Cannot save inside the commercial game installation");
        }
    }
    const fs::path result = directory.final / name;
    ordinary(result, true);
    return result;
}

std::vector<std::uint8_t> read(const fs::path& path) {
    ordinary(path, false);
    Descriptor fd(retryInterrupted(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.open()) {
        throw error("Open save file", errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw error("Read save size", errno);
    }
    // The name may have been swapped since ordinary() looked at it.
    if (!S_ISREG(st.st_mode)) {
        throw notOrdinary();
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSaveBytes) {
        throw VornSaveError(VornSaveFault::DamagedSave, "Save file is oversized");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw error("Read save file", errno);
        }
        if (got == 0) {
            throw VornSaveError(VornSaveFault::DamagedSave, "Save file was truncated while reading");
        }
        done += static_cast<std::size_t>(got);
    }
    if (fd.close() != 0) {
        throw error("Close save file", errno);
    }
    return bytes;
}

void write(const fs::path& target, std::span<const std::uint8_t> bytes, const std::function<void()>& revalidate,
           const StepHook& hook) {
    // Never reset: a name is never used twice by one process.
    static std::atomic<std::uint64_t> sequence{0};
    const auto ask = [&](Operation step) { return hook && hook(step); };
    const std::string targetName = target.filename().string();
    const fs::path folderPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // One descriptor of the resolved folder carries every later step, so
    // the file lands in the folder that was resolved even if its name is
    // swapped meanwhile.
    Descriptor folder(retryInterrupted(
        [&] { return ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!folder.open()) {
        throw error("Open save directory " + folderPath.string(), errno);
    }
    const WriterLock lock(hook, folder.get());
    if (revalidate) {
        revalidate();
    }
    Descriptor temporary;
    std::string temporaryName;
    bool created = false;
    bool renamed = false;
    try {
        removeOrphans(folder.get(), targetName);
        injected(ask(Operation::OpenTemporary), "Injected temporary open failure");
        for (int attempt = 0; attempt < kTemporaryAttempts && !created; ++attempt) {
            temporaryName = targetName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
            temporary = Descriptor(retryInterrupted([&] {
                return ::openat(folder.get(), temporaryName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            }));
            if (temporary.open()) {
                created = true;
            } else if (errno != EEXIST) {
                throw error("Create temporary save", errno);
            }
        }
        if (!created) {
            throw std::runtime_error("Cannot create a unique temporary save");
        }
        for (std::size_t done = 0; done < bytes.size();) {
            injected(ask(Operation::Write), "Injected write failure");
            const std::size_t chunk = std::min(kWriteChunk, bytes.size() - done);
            const std::size_t request = ask(Operation::ShortWrite) ? chunk / 2 : chunk;
            if (writeFully(temporary.get(), bytes.data() + done, request) != chunk) {
                throw std::runtime_error("Short save write");
            }
            done += chunk;
        }
        injected(ask(Operation::Flush), "Injected flush failure");
        if (::fsync(temporary.get()) != 0) {
            throw error("Flush save file", errno);
        }
        if (temporary.close() != 0) {
            throw error("Close save file", errno);
        }
        injected(ask(Operation::Close), "Injected close failure");
        injected(ask(Operation::Replace), "Injected replacement failure");
        injected(ask(Operation::Revalidate), "Injected re-validation failure");
        if (revalidate) {
            revalidate();
        }
        if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), targetName.c_str()) != 0) {
            throw error("Publish save file", errno);
        }
        renamed = true;
        // Asked the moment the new file is in place, before the folder flush
        // that may still fail; its injected failure stands for that one.
        injected(ask(Operation::Published), "Publish save file: injected failure");
        // The rename survives a power loss only once the folder is on disk.
        // Some file systems cannot flush a folder (EINVAL).
        if (::fsync(folder.get()) != 0 && errno != EINVAL) {
            throw error("Publish save file", errno);
        }
    } catch (const std::exception& failure) {
        // The cause goes on with the notes added to its message.
        const VornSaveCause cause = vornSaveCause(failure);
        std::string message = failure.what();
        if (temporary.open() && temporary.close() != 0) {
            message += "; " + hostErrorMessage("Close save file", errno);
        }
        if (created && !renamed) {
            bool skip = false;
            try {
                skip = ask(Operation::CleanUpTemporary);
            } catch (const std::exception&) {
                // A hook that fails here cannot keep the temporary alive.
            }
            if (skip || (::unlinkat(folder.get(), temporaryName.c_str(), 0) != 0 && errno != ENOENT)) {
                message += "; temporary cleanup failed: " + (folderPath / temporaryName).string();
            }
        }
        throw VornSaveError(cause.fault, message, cause.system);
    }
}

fs::path createSlotDirectory(const std::function<fs::path(const fs::path&)>& resolveDirectory,
                             const std::function<std::string()>& dataId, const std::optional<fs::path>& root) {
    fs::path current = root ? *root : dataFolderFor([] { return vornUserFolder(false); }).parent_path();
    if (current.empty() || !current.is_absolute()) {
        throw VornSaveError(VornSaveFault::NoDataFolder, vornRelativeDataFolder(current));
    }
    if (!root) {
        // A fresh account may have no data folder yet.
        vornCreateFolders(current);
    }
    current = resolveDirectory(current);
    // Every level of the saves root, then the copy's own folder.
    const fs::path savesRoot = vornSavesRoot({});
    std::vector<fs::path> names(savesRoot.begin(), savesRoot.end());
    names.emplace_back(dataId());
    for (const fs::path& name : names) {
        const fs::path level = current / name;
        struct stat st {};
        if (::lstat(level.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                throw error("Inspect managed save directory " + level.string(), errno);
            }
            if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
                throw error("Create managed save directory " + level.string(), errno);
            }
        }
        current = resolveDirectory(level);
    }
    return current;
}

}  // namespace kestrin::saveio
