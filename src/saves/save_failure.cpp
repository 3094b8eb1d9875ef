// The causes of save and slot failures and their sentences.
#include "saves/save_failure.h"

#include <cerrno>
#include <iostream>

#include "host/system.h"
#include "saves/save_snapshot.h"

namespace kestrin {

namespace {

// The cause as the sentences name it. Every save sentence, "<cause>: not
// saved.", fits one row of the game's error scroll (200 pixels of its
// 6-pixel font), so a screen can add its question below it, as the game's
// own full-disk text does.
std::string_view refusalCause(VornSaveRefusal refusal) {
    switch (refusal) {
        case VornSaveRefusal::OutOfSpace:
            return "Disk full";
        case VornSaveRefusal::NoPermission:
            return "No permission";
        case VornSaveRefusal::ReadOnlyDisk:
            return "Read-only disk";
        case VornSaveRefusal::FolderGone:
            return "Saves folder missing";
        case VornSaveRefusal::DamagedFolder:
            return "Saves folder damaged";
        case VornSaveRefusal::NetworkDisk:
            return "Network disk";
        case VornSaveRefusal::Busy:
            return "Another save running";
        case VornSaveRefusal::SlotChanged:
            return "Saved by another copy";
        case VornSaveRefusal::InsideGame:
            return "In the game folder";
        case VornSaveRefusal::ForeignSave:
            return "Foreign save in slot";
        case VornSaveRefusal::UnnamedSave:
            return "Unnamed save in slot";
        case VornSaveRefusal::DamagedSave:
            return "Damaged save in slot";
        case VornSaveRefusal::NewerSave:
            return "Newer save in slot";
        case VornSaveRefusal::OlderSave:
        case VornSaveRefusal::SystemError:
        case VornSaveRefusal::Other:
            break;
    }
    return {};
}

// The cause of an unclassified system error: the system's own words while
// they are short enough for one row, else its number.
std::string systemCause(int code) {
    constexpr std::size_t kLongest = 20;
    const std::string text = hostErrorText(code);
    return text.size() <= kLongest ? text : "System error " + std::to_string(code);
}

VornSaveRefusal systemRefusal(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT:
            return VornSaveRefusal::OutOfSpace;
        case EACCES:
        case EPERM:
            return VornSaveRefusal::NoPermission;
        case EROFS:
            return VornSaveRefusal::ReadOnlyDisk;
        case ENOENT:
            return VornSaveRefusal::FolderGone;
        case ENOTDIR:
        case EISDIR:
        case ELOOP:
            return VornSaveRefusal::DamagedFolder;
        case 0:
            return VornSaveRefusal::Other;
        default:
            return VornSaveRefusal::SystemError;
    }
}

}  // namespace

VornSaveRefusal vornSaveRefusal(const VornSaveCause& cause) {
    switch (cause.fault) {
        case VornSaveFault::System:
            return systemRefusal(cause.system);
        case VornSaveFault::WriterBusy:
            return VornSaveRefusal::Busy;
        case VornSaveFault::NoDataFolder:
            return VornSaveRefusal::FolderGone;
        case VornSaveFault::FolderDamaged:
            return VornSaveRefusal::DamagedFolder;
        case VornSaveFault::NetworkDisk:
            return VornSaveRefusal::NetworkDisk;
        case VornSaveFault::InsideGame:
            return VornSaveRefusal::InsideGame;
        case VornSaveFault::ForeignSave:
            return VornSaveRefusal::ForeignSave;
        case VornSaveFault::UnnamedSave:
            return VornSaveRefusal::UnnamedSave;
        case VornSaveFault::DamagedSave:
            return VornSaveRefusal::DamagedSave;
        case VornSaveFault::OlderSave:
            return VornSaveRefusal::OlderSave;
        case VornSaveFault::NewerSave:
            return VornSaveRefusal::NewerSave;
        case VornSaveFault::SlotChanged:
            return VornSaveRefusal::SlotChanged;
        case VornSaveFault::Unknown:
            break;
    }
    return VornSaveRefusal::Other;
}

std::string vornSaveFailureSentence(const VornSaveCause& cause, std::string_view fullDisk) {
    const VornSaveRefusal refusal = vornSaveRefusal(cause);
    if (refusal == VornSaveRefusal::OutOfSpace) return std::string(fullDisk);
    if (refusal == VornSaveRefusal::SystemError) return systemCause(cause.system) + ": not saved.";
    const std::string_view named = refusalCause(refusal);
    // An older save is written over, so it refuses nothing: a refusal said
    // to be one is no known cause.
    return named.empty() ? std::string(kVornUnknownSaveCause) : std::string(named) + ": not saved.";
}

std::string vornSaveFailureNotice(const std::exception& failure, std::string_view fullDisk) {
    std::cerr << "Save failed: " << failure.what() << '\n';
    std::string sentence = vornSaveFailureSentence(vornSaveCause(failure), fullDisk);
    // The game's own full-disk text may run over several lines.
    std::string line = sentence;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    std::cerr << "Game not saved: " << line << '\n';
    return sentence;
}

void vornLogSlotSaved(std::uint32_t slot, const VornSaveSnapshot& snapshot) {
    std::cerr << "Game saved in slot " << slot + 1 << ": " << snapshot.name.value_or("") << '\n';
}

std::string vornSlotReadSentence(const VornSaveCause& cause) {
    const VornSaveRefusal refusal = vornSaveRefusal(cause);
    switch (refusal) {
        case VornSaveRefusal::NoPermission:
            return "No permission to read this save.";
        case VornSaveRefusal::OutOfSpace:
        case VornSaveRefusal::SystemError:
            // A full disk does not keep a save from being read: its system error is.
            return systemCause(cause.system) + ": this save cannot be read.";
        case VornSaveRefusal::ForeignSave:
            return "This save is of other game data.";
        case VornSaveRefusal::UnnamedSave:
            return "This save has no name.";
        case VornSaveRefusal::DamagedSave:
            return "This save is damaged.";
        case VornSaveRefusal::OlderSave:
            return VornUnsupportedSave::kOlderText;
        case VornSaveRefusal::NewerSave:
            return VornUnsupportedSave::kNewerText;
        case VornSaveRefusal::Other:
            return std::string(kVornUnknownReadCause);
        default:
            return std::string(refusalCause(refusal)) + ": this save cannot be read.";
    }
}

}  // namespace kestrin
