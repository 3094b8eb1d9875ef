// Host file operations for the small files the program writes: exclusive
// creation, full writes, flushing to disk, the replacing rename (made durable
// by flushing the folder too) and deletion that tolerates a missing file.
// Every writer of a whole file goes through replaceFileContents, so that a
// reader never sees a half-written or mixed file.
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

// Creates `file` for writing only if nothing exists there. Returns the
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

}  // namespace kestrin
