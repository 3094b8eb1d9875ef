// Host file operations for the small files of the player's own: the bounded
// reader that takes only a regular file, exclusive creation, full writes,
// flushing to disk, the replacing rename (made durable by flushing the folder
// too) and deletion that tolerates a missing file. Every writer of a whole
// file goes through replaceFileContents, so that a reader never sees a
// half-written or mixed file; what the program creates is private to the
// user (files 0600, folders 0700) whatever the umask.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrin {

// Creates `folder` and every missing folder above it, each new one private
// to the user (0700); folders that exist are left as they are. A fresh account
// may lack the whole data folder chain, so no writer may assume its parent.
// Throws HostSystemFailure "<operation> <folder> failed (system error N:
// <text>)" naming the folder that could not be made or inspected, with the
// cause found there (a file in the way reports "Not a directory").
void vornCreateFolders(const std::filesystem::path& folder, const std::string& operation = "Create folder");

// Creates `file` for writing, private to the user (0600), only if nothing
// exists there; a link in its place counts as something. Returns the
// descriptor, or -1 with errno set.
int createExclusive(const std::filesystem::path& file);

// Writes every byte, retrying short writes and interrupted calls.
bool writeAll(int descriptor, std::string_view bytes);

// rename(2) of `from` over `to`, then fsync of the target's folder. Returns 0
// or the errno value of the failing step.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// unlink(2); a missing file or folder (ENOENT, ENOTDIR) counts as success.
// Returns 0 or the errno value. A folder of that name is never removed.
int removeFile(const std::filesystem::path& file);

// True when `from` has been moved over `to` (see replaceFile).
bool vornReplaceSmallFile(const std::filesystem::path& from, const std::filesystem::path& to);

enum class ReplaceResult : std::uint8_t {
    Replaced,
    NoTemporary,  // no temporary name could be created beside the target
    Failed,       // writing, flushing, closing or renaming failed
};

// Writes `bytes` to "<target name>.tmp-<process id>-<attempt>" beside the
// target (attempts 0 to 99, each created exclusively, so concurrent writers
// never share a temporary file), flushes it to disk and renames it over the
// target. On failure the temporary file is deleted and the target is left as
// it was. The parent folder must exist.
ReplaceResult replaceFileContents(const std::filesystem::path& target, std::string_view bytes);

// Why a small file was not read. Missing is no fault of the file: there is
// simply none yet.
enum class SmallFileFault : std::uint8_t {
    None,
    Missing,
    Link,        // a symbolic link stands at the path (never followed)
    NotRegular,  // a folder, FIFO, device or socket
    Oversized,   // more than the reader's limit
    Unreadable,  // opening, inspecting or reading failed (code)
};

struct SmallFile {
    std::string bytes;
    SmallFileFault fault = SmallFileFault::None;
    int code = 0;  // the errno value of Unreadable
    std::uint32_t type = 0;  // the file type bits (S_IFMT) of NotRegular

    bool read() const { return fault == SmallFileFault::None; }
};

// Reads a small file of the player's own the way saves are read: a link at
// the path is not followed (with followLinks, as for a file of the installed
// game, it is), opening never blocks (a FIFO), and only a regular file of at
// most `limit` bytes is read, never more than that however the file grows.
// A file with no bytes reads as empty. Never throws for a file-system cause.
SmallFile vornReadSmallFile(const std::filesystem::path& file, std::size_t limit, bool followLinks = false);

// Why the file was not read, after its path: "is a symbolic link", "is a
// FIFO, not a file", "is larger than 65536 bytes", "cannot be read (system
// error N: text)". Empty for a file that was read or is missing.
std::string vornSmallFileFaultText(const SmallFile& file, std::size_t limit);

// Writes "<what> ignored, <outcome>: <path> <why>" on the error stream (the
// log, while one is kept) once per process for each file and cause, so that
// reading the file again does not repeat it. Nothing for a file that was read
// or is missing.
void vornReportSmallFileFault(const std::string& what, const std::string& outcome, const std::filesystem::path& path,
                              const SmallFile& file, std::size_t limit);

}  // namespace kestrin
