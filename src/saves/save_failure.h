// Why a save could not be written or a slot could not be read, told in a
// player's words. Every save path (the control panel's Save and Save as, a
// new game's first save, the Inn's forced save, the ending's save) and the
// slot choosers turn a failure's cause (save_error.h: the kind of refusal the
// writer and the file services name, and the system's error number) into one
// short sentence from the same table, so the same cause always reads the
// same way; the failure's message, with its paths, belongs in the log and is
// never read here. A failure of no known cause reads the same everywhere:
// kVornUnknownSaveCause, or kVornUnknownReadCause for a slot.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "saves/save_error.h"

namespace kestrin {

struct VornSaveSnapshot;

enum class VornSaveRefusal : std::uint8_t {
    OutOfSpace,     // ENOSPC, EDQUOT
    NoPermission,   // EACCES, EPERM: a folder or file of another user, or made read-only
    ReadOnlyDisk,   // EROFS
    FolderGone,     // ENOENT, or no data folder to hold the saves
    DamagedFolder,  // ENOTDIR, ELOOP, EISDIR, or a folder or slot file replaced
    NetworkDisk,    // the saves folder lies on a network file system
    Busy,           // another writer kept the writer lock
    SlotChanged,    // another copy saved into the slot since this one listed it
    InsideGame,     // the path lies in a folder of the installation
    ForeignSave,    // the slot holds a save of other game data
    UnnamedSave,    // the slot holds a save without a name
    DamagedSave,    // the slot holds no save that can be read
    OlderSave,      // the slot holds a save of an older format
    NewerSave,      // the slot holds a save of a newer format
    SystemError,    // another system error, named in the system's words
    Other,          // no known cause
};

VornSaveRefusal vornSaveRefusal(const VornSaveCause& cause);

inline constexpr std::string_view kVornUnknownSaveCause = "Save failed: see the log.";
// What a screen shows while its save waits for the writer lock another copy
// of the program holds.
inline constexpr std::string_view kVornSaveWaitText = "Another copy is saving: waiting.\nEscape: stop waiting.";
inline constexpr std::string_view kVornUnknownReadCause = "This save cannot be read: see the log.";

// The sentence for a save that failed with `cause`: the game's own text
// `fullDisk` for a full disk; "No permission: not saved.", "Read-only disk:
// not saved.", "Saves folder missing: not saved.", "Saves folder damaged:
// not saved.", "Network disk: not saved.", "Another save running: not
// saved.", "Saved by another copy: not saved." and the like for the other
// causes; "<system text>: not saved." for another system error (its number
// when the text is long); kVornUnknownSaveCause for no known cause. Every
// sentence of a cause fits one row of the game's error scroll.
std::string vornSaveFailureSentence(const VornSaveCause& cause, std::string_view fullDisk);

// vornSaveFailureSentence of the failure's cause, after writing "Save
// failed: " and the failure's message as a line on the error stream (the
// log), then "Game not saved: " and the sentence, in the player's words.
std::string vornSaveFailureNotice(const std::exception& failure, std::string_view fullDisk);

// Writes "Game saved in slot <N>: <name>" on the error stream (the log),
// the slot numbered from 1 as the choosers show it.
void vornLogSlotSaved(std::uint32_t slot, const VornSaveSnapshot& snapshot);

// The sentence a slot chooser shows for a slot that could not be read with
// `cause`: "No permission to read this save.", "<cause>: this save cannot be
// read." for the folder's causes and system errors, a sentence of its own
// for each refusal of the save's bytes (damaged, other game data, no name,
// an older or newer format), kVornUnknownReadCause for no known cause.
std::string vornSlotReadSentence(const VornSaveCause& cause);

}  // namespace kestrin
