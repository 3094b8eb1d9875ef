// Host file operations: the bounded reader of the player's small files,
// exclusive creation, durable replacement and deletion.
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/log_once.h"
#include "host/system.h"

namespace kestrin {

namespace {

[[noreturn]] void folderFailure(const std::string& operation, const std::filesystem::path& folder, int code) {
    throw HostSystemFailure(operation + " " + folder.string(), code);
}

bool isFolder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void vornCreateFolders(const std::filesystem::path& folder, const std::string& operation) {
    std::filesystem::path current = folder;
    // "a/b/" names the folder "a/b".
    while (!current.has_filename() && current.has_relative_path()) {
        current = current.parent_path();
    }
    // Walk up to the nearest folder that exists, remembering what is missing.
    std::vector<std::filesystem::path> missing;
    while (!current.empty()) {
        struct stat st {};
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                folderFailure(operation, current, ENOTDIR);
            }
            break;
        }
        // ENOTDIR: something above is not a folder; the walk finds which.
        if (errno != ENOENT && errno != ENOTDIR) {
            folderFailure(operation, current, errno);
        }
        missing.push_back(current);
        const std::filesystem::path parent = current.parent_path();
        if (parent == current) {
            break;
        }
        current = parent;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (::mkdir(level->c_str(), 0700) != 0) {
            const int code = errno;
            // Another process may have made it meanwhile.
            if (code == EEXIST && isFolder(*level)) {
                continue;
            }
            folderFailure(operation, *level, code);
        }
    }
}

int createExclusive(const std::filesystem::path& file) {
    int descriptor;
    do {
        descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool writeAll(int descriptor, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

namespace {

// Makes a completed rename survive a power loss. Some file systems do not
// flush folders (EINVAL); the rename itself has then happened all the same.
int syncFolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    int result = 0;
    if (::fsync(descriptor) != 0 && errno != EINVAL) {
        result = errno;
    }
    ::close(descriptor);
    return result;
}

}  // namespace

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    return syncFolderOf(to);
}

int removeFile(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) {
        return 0;
    }
    return errno;
}

bool vornReplaceSmallFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return replaceFile(from, to) == 0;
}

ReplaceResult replaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    const std::string prefix = target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target.parent_path() / (prefix + std::to_string(attempt));
        descriptor = createExclusive(temporary);
        if (descriptor >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        return ReplaceResult::NoTemporary;
    }
    const bool written = writeAll(descriptor, bytes);
    const bool flushed = ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !flushed || !closed || replaceFile(temporary, target) != 0) {
        removeFile(temporary);
        return ReplaceResult::Failed;
    }
    return ReplaceResult::Replaced;
}

namespace {

SmallFile smallFileFault(SmallFileFault fault, int code = 0, std::uint32_t type = 0) {
    SmallFile file;
    file.fault = fault;
    file.code = code;
    file.type = type;
    return file;
}

// What lstat or stat found: a fault, or None for a regular file that fits.
SmallFile inspected(const struct stat& st, std::size_t limit) {
    if (S_ISLNK(st.st_mode)) return smallFileFault(SmallFileFault::Link);
    if (!S_ISREG(st.st_mode)) {
        return smallFileFault(SmallFileFault::NotRegular, 0, static_cast<std::uint32_t>(st.st_mode & S_IFMT));
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) {
        return smallFileFault(SmallFileFault::Oversized);
    }
    return {};
}

}  // namespace

SmallFile vornReadSmallFile(const std::filesystem::path& file, std::size_t limit, bool followLinks) {
    struct stat st {};
    // The name first: opening a FIFO, even without blocking, or a device
    // can have effects of its own, so only a regular file is opened.
    if ((followLinks ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st)) != 0) {
        const int code = errno;
        return code == ENOENT ? smallFileFault(SmallFileFault::Missing) : smallFileFault(SmallFileFault::Unreadable, code);
    }
    if (SmallFile found = inspected(st, limit); !found.read()) return found;
    int descriptor;
    do {
        descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        const int code = errno;
        // The name was swapped since it was looked at.
        if (code == ELOOP) return smallFileFault(SmallFileFault::Link);
        if (code == ENOENT) return smallFileFault(SmallFileFault::Missing);
        return smallFileFault(SmallFileFault::Unreadable, code);
    }
    SmallFile result;
    if (::fstat(descriptor, &st) != 0) {
        result = smallFileFault(SmallFileFault::Unreadable, errno);
    } else {
        result = inspected(st, limit);
    }
    if (result.read()) {
        // Read to the end, whatever the size fstat gave (the file may grow
        // after it, or tell no size, as files of /proc do), but at most one
        // byte more than the limit, which tells a file that grew past it.
        const std::size_t wanted = limit + 1;
        result.bytes.resize(wanted);
        std::size_t done = 0;
        while (done < wanted) {
            const ssize_t got = ::read(descriptor, result.bytes.data() + done, wanted - done);
            if (got < 0) {
                if (errno == EINTR) continue;
                result = smallFileFault(SmallFileFault::Unreadable, errno);
                break;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (result.read()) {
            if (done > limit) {
                result = smallFileFault(SmallFileFault::Oversized);
            } else {
                result.bytes.resize(done);
            }
        }
    }
    ::close(descriptor);
    return result;
}

std::string vornSmallFileFaultText(const SmallFile& file, std::size_t limit) {
    switch (file.fault) {
        case SmallFileFault::None:
        case SmallFileFault::Missing:
            return {};
        case SmallFileFault::Link:
            return "is a symbolic link";
        case SmallFileFault::NotRegular:
            switch (file.type) {
                case S_IFDIR:
                    return "is a folder, not a file";
                case S_IFIFO:
                    return "is a FIFO, not a file";
                case S_IFCHR:
                case S_IFBLK:
                    return "is a device, not a file";
                case S_IFSOCK:
                    return "is a socket, not a file";
                default:
                    return "is not a regular file";
            }
        case SmallFileFault::Oversized:
            return "is larger than " + std::to_string(limit) + " bytes";
        case SmallFileFault::Unreadable:
            return "cannot be read (system error " + std::to_string(file.code) + ": " + hostErrorText(file.code) + ")";
    }
    return {};
}

void vornReportSmallFileFault(const std::string& what, const std::string& outcome, const std::filesystem::path& path,
                              const SmallFile& file, std::size_t limit) {
    const std::string why = vornSmallFileFaultText(file, limit);
    if (why.empty()) return;
    vornLogOnce(what + " ignored, " + outcome + ": " + path.string() + " " + why);
}

}  // namespace kestrin
