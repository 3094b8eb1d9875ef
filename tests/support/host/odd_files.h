// What a player's small file (window.ini, settings.ini, game-folder.txt,
// the owned VORN.CFG) may turn out to be instead of a file to read: a FIFO
// that no writer opens, a link to an endless device, a huge sparse file, a
// folder, a link to nothing. Each is made at a path, in place of whatever
// stood there, for tests that check a reader takes it as damaged at once;
// and a umask held for a scope, for tests of the modes the writers give.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

enum class OddFile { Fifo, LinkToZero, Sparse, Folder, DanglingLink };

struct OddFileKind {
    const char* name;
    OddFile kind;
};

// The five kinds, in a fixed order.
std::vector<OddFileKind> oddFileKinds();

// Makes `kind` at `path`, replacing anything there; the sparse file has
// 1 GiB of holes and takes no room on the disk.
void makeOddFile(const std::filesystem::path& path, OddFile kind);

// Why the readers refuse it, as they say after the path: "is a FIFO, not a
// file", "is a symbolic link", "is larger than <limit> bytes", "is a folder,
// not a file".
std::string oddFileFault(OddFile kind, std::size_t limit);

// The permission bits of a path itself (not following a link).
unsigned modeOf(const std::filesystem::path& path);

// Sets the process's umask for the life of a scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

}  // namespace kestrin::test
