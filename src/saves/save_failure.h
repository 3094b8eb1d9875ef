// Why a save could not be written or a slot could not be read, told in a
// player's words. Every save path (the control panel's Save and Save as, a
// new game's first save, the Inn's forced save, the ending's save) and the
// slot choosers turn a failure's message into one short sentence from the
// same table, so the same cause always reads the same way; the message
// itself, with its paths and system error, belongs in the log. The cause is
// read from the system error the message carries (hostSystemError) and from
// the writer's fixed refusals of a folder or file that is not what it was.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace kestrin {

enum class VornSaveRefusal : std::uint8_t {
    OutOfSpace,     // ENOSPC, EDQUOT
    NoPermission,   // EACCES, EPERM: a folder or file of another user, or made read-only
    ReadOnlyDisk,   // EROFS
    FolderGone,     // ENOENT, or no data folder to hold the saves
    DamagedFolder,  // ENOTDIR, ELOOP, EISDIR, or a folder or slot file replaced
    NetworkDisk,    // the saves folder lies on a network file system
    Busy,           // another writer kept the writer lock
    Other,
};

VornSaveRefusal vornSaveRefusal(std::string_view message);

// The sentence for a save that failed with `message`: the game's own text
// `fullDisk` for a full disk; "No permission: not saved.", "Read-only disk:
// not saved.", "Saves folder missing: not saved.", "Saves folder damaged:
// not saved.", "Network disk: not saved." or "Another save running: not
// saved." for the other causes; "<system text>: not saved." for another
// system error (its number when the text is long); and the message itself
// for a fixed refusal of another kind. Every sentence of a cause fits one
// row of the game's error scroll.
std::string vornSaveFailureSentence(std::string_view message, std::string_view fullDisk);

// vornSaveFailureSentence of the failure, after writing "Save failed: " and
// the failure's message as a line on the error stream (the log).
std::string vornSaveFailureNotice(const std::exception& failure, std::string_view fullDisk);

// The sentence a slot chooser shows for a slot that could not be read with
// `message`: "No permission to read this save.", "<cause>: this save cannot
// be read." for the other causes and system errors, and the message itself
// otherwise (a damaged save's own refusal).
std::string vornSlotReadSentence(std::string_view message);

}  // namespace kestrin
