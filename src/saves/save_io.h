// The lowest layer of saved games: the file services through which every save
// file is located, checked, read and written. Paths are resolved to final
// local paths outside a protected folder; a save file of at most 4 MiB is
// read whole; new contents are published crash-safely under the cross-process
// writer lock (a unique temporary beside the target, flushed, renamed over the
// target, the folder flushed). Nothing here knows the file contents. Every
// failure is a std::runtime_error with a fixed text or the text of
// hostErrorMessage ("<step> failed (system error N: <text>)"); a failure
// about a folder or file names it, after a fixed text as ": <path> (<cause>)"
// and inside a step as "<step> <path> failed (...)". A failure a player can
// be told of is a VornSaveError carrying its cause as a value (save_error.h):
// a failed system call with its error, the writer lock kept by another
// writer, a network or unreachable folder, something else where a folder or
// file should be, a path inside a protected folder, a file too large or cut
// short while read, no data folder.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "saves/save_error.h"
#include "saves/save_file.h"

namespace kestrin::saveio {

using StepHook = VornSaveFile::StepHook;

// A hung writer in another process must not freeze the game: the writer lock
// is polled, never awaited without end, and given up after this long.
inline constexpr std::chrono::seconds kWriterLockPatience{10};

// The failure of a system call: what, then the errno text of `code` (by
// default the current errno, read before anything else can change it); its
// cause is System with `code`.
VornSaveError error(const std::string& what, int code = errno);

// The validated, fully resolved form of a save path: the final path of its
// (existing, local) parent folder joined with its file name. Refuses empty
// paths, device names, names without the .kvsave extension or with a colon,
// network file systems, and any folder that is the protected folder or lies
// inside it (compared by device and inode, so links and bind mounts cannot
// hide it). An existing target must be an ordinary file.
std::filesystem::path resolve(const std::filesystem::path& target, const std::filesystem::path& protectedFolder);

// True when an ordinary file exists at `path`; false when nothing is there
// and allowMissing is set. Links, folders, devices, FIFOs and sockets are
// "Save target must be an ordinary local file"; a missing parent folder is an
// "Inspect save file" failure even with allowMissing.
bool ordinary(const std::filesystem::path& path, bool allowMissing);

// The whole file; above 4,194,304 bytes is "Save file is oversized". Never
// follows a final link and never blocks on a FIFO.
std::vector<std::uint8_t> read(const std::filesystem::path& path);

// Publishes `bytes` at `target` (a path from resolve): under the writer lock,
// revalidate() runs, then a temporary "<target>.tmp-<pid>-<n>" is written in
// chunks of 64 KiB, flushed and closed; revalidate() runs again and the
// temporary is renamed over the target through the same folder descriptor,
// and the folder is flushed. Until the rename the target keeps its old
// contents. Temporaries left by writers that died are deleted first. On a
// failure the temporary is removed and a VornSaveError is thrown with the
// failure's cause (Unknown for a failure without one) and its text plus any
// clean-up notes; an exception of the first revalidate() passes unchanged.
// The lock is awaited for at most 10 s, and no longer than the hook lets it:
// asked AwaitLock at every poll while another writer holds the lock, true
// ends the wait. A wait that ends is WriterBusy. Where the lock file is a
// folder, a FIFO or a link, the target's folder is locked instead; where the
// file system grants no locks, the save is written without one and the run
// says once that a second copy cannot be kept out (file_lock.h).
void write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
           const std::function<void()>& revalidate, const StepHook& hook);

// True unless another writer holds the writer lock now; a lock file that
// cannot be opened counts as free (the writer then says why). Never throws.
bool writerLockFree();

// Creates (or re-opens) root/"Kestrin"/"Saves"/dataId(), passing every level
// through resolveDirectory; new folders are made 0700. The root defaults to
// the per-user data folder (the parent of the user folder).
std::filesystem::path createSlotDirectory(const std::function<std::filesystem::path(const std::filesystem::path&)>&
                                              resolveDirectory,
                                          const std::function<std::string()>& dataId,
                                          const std::optional<std::filesystem::path>& root);

// True for the statfs types of network file systems (NFS, SMB/CIFS, 9P, AFS,
// Ceph), on which saves are refused.
bool remoteFileSystem(std::int64_t type);

}  // namespace kestrin::saveio
