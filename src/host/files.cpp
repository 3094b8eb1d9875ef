// Host file operations: exclusive creation, durable replacement and deletion.
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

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
        descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

}  // namespace kestrin
