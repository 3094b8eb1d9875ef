// Odd things in place of a player's small file, and a scoped umask.
#include "support/host/odd_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace kestrin::test {

namespace fs = std::filesystem;

// Tests loop over this list and put the name in their messages; the kind goes to makeOddFile() and
// oddFileFault().
std::vector<OddFileKind> oddFileKinds() {
    return {{"a FIFO", OddFile::Fifo},
            {"a link to /dev/zero", OddFile::LinkToZero},
            {"a sparse file of 1 GiB", OddFile::Sparse},
            {"a folder", OddFile::Folder},
            {"a dangling link", OddFile::DanglingLink}};
}

void makeOddFile(const fs::path& path, OddFile kind) {
    std::error_code error;
    // Links are not followed, so an earlier link to /dev/zero loses only itself; the error_code
    // overload keeps a failed removal from throwing here.
    fs::remove_all(path, error);
    fs::create_directories(path.parent_path());
    switch (kind) {
        case OddFile::Fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
            break;
        case OddFile::LinkToZero:
            fs::create_symlink("/dev/zero", path);
            break;
        case OddFile::Sparse: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // The shift gives 1,073,741,824 bytes; off_t{1} makes it in the type ftruncate takes.
            // Growing the file this way writes no data, and the holes read as zeros.
            if (fd < 0 || ::ftruncate(fd, off_t{1} << 30) != 0) throw std::runtime_error("sparse file failed");
            ::close(fd);
            break;
        }
        case OddFile::Folder:
            fs::create_directories(path);
            break;
        case OddFile::DanglingLink:
            // The target is a sibling name that is not made here; create_symlink does not ask
            // whether it exists.
            fs::create_symlink(path.parent_path() / "nothing-here", path);
            break;
    }
}

std::string oddFileFault(OddFile kind, std::size_t limit) {
    switch (kind) {
        case OddFile::Fifo:
            return "is a FIFO, not a file";
        case OddFile::Sparse:
            return "is larger than " + std::to_string(limit) + " bytes";
        case OddFile::Folder:
            return "is a folder, not a file";
        // LinkToZero and DanglingLink share this text, as the link itself is refused whatever it
        // points to.
        default:
            return "is a symbolic link";
    }
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    // A path that cannot be examined gives 0, the same answer as a file with no permission bits.
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

// umask() returns the old mask as it sets the new one. The mask belongs to the whole process, so
// nested scopes must end in reverse order.
ScopedUmask::ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(saved_); }

}  // namespace kestrin::test
