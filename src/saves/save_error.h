// Why a save could not be written or a save file read, as a value. The save
// writer, its file services and the slot layer throw VornSaveError for every
// refusal whose cause a player can be told: the kind of refusal and, for a
// failed system call, the system's error number. The message, paths and
// all, is for the log; the player's sentence (save_failure.h) is chosen from
// the kind and the number alone. A failure of any other type carries no
// known cause.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "host/system.h"

namespace kestrin {

enum class VornSaveFault : std::uint8_t {
    Unknown,        // no cause a player can act on (a program fault, an injected step failure)
    System,         // a system call failed: the error number says why
    WriterBusy,     // another writer kept the writer lock for the whole wait
    NoDataFolder,   // no absolute per-user data folder to hold the saves
    FolderDamaged,  // a file, link or device where the saves folder or a slot file should be, the
                    // folder swapped while saving, or a folder out of this process's reach
    NetworkDisk,    // the folder lies on a network file system
    InsideGame,     // the path lies inside a folder of the installation
    ForeignSave,    // the file holds a save of other game data
    UnnamedSave,    // the file holds a save without a name
    DamagedSave,    // the file is no save that can be read: damaged, cut short or too large
    OlderSave,      // a save of an older format
    NewerSave,      // a save of a newer or unknown format
    SlotChanged,    // another copy saved into the slot since this one last listed or wrote it
};

struct VornSaveCause {
    VornSaveFault fault = VornSaveFault::Unknown;
    int system = 0;  // the errno value; 0 for none

    bool operator==(const VornSaveCause&) const = default;
};

class VornSaveError : public HostSystemFailure {
public:
    VornSaveError(VornSaveFault fault, const std::string& message, int system = 0);
    ~VornSaveError() override;

    VornSaveFault fault() const noexcept { return fault_; }
    VornSaveCause cause() const noexcept { return {fault_, error()}; }

private:
    VornSaveFault fault_;
};

// The cause a failure carries: a VornSaveError's own; System with the error
// of any other HostSystemFailure; OlderSave or NewerSave for a
// VornUnsupportedSave; Unknown for every other exception. The message is
// never read.
VornSaveCause vornSaveCause(const std::exception& failure);

}  // namespace kestrin
