// The causes of save and slot failures and their sentences.
#include "saves/save_failure.h"

#include <cerrno>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "host/system.h"

namespace kestrin {

namespace {

bool holds(std::string_view message, std::string_view part) { return message.find(part) != std::string_view::npos; }

// What the sentence says of each cause; the end ("the game was not saved.")
// depends on whether a save was written or a slot read.
std::string_view refusalCause(VornSaveRefusal refusal, bool reading) {
    switch (refusal) {
        case VornSaveRefusal::NoPermission:
            return reading ? "No permission to read this save" : "No permission to save";
        case VornSaveRefusal::ReadOnlyDisk:
            return "Read-only disk";
        case VornSaveRefusal::FolderGone:
            return "Saves folder not found";
        case VornSaveRefusal::DamagedFolder:
            return "Saves folder damaged";
        case VornSaveRefusal::NetworkDisk:
            return "Saves folder on a network disk";
        case VornSaveRefusal::Busy:
            return "Another save is running";
        case VornSaveRefusal::OutOfSpace:
        case VornSaveRefusal::Other:
            break;
    }
    return {};
}

std::string sentence(std::string_view message, bool reading) {
    const std::string_view end = reading ? ": this save cannot be read." : ": the game was not saved.";
    const VornSaveRefusal refusal = vornSaveRefusal(message);
    if (refusal == VornSaveRefusal::NoPermission && reading) return std::string(refusalCause(refusal, true)) + ".";
    const std::string_view cause = refusalCause(refusal, reading);
    if (!cause.empty()) return std::string(cause) + std::string(end);
    if (const std::optional<int> code = hostSystemError(message)) return hostErrorText(*code) + std::string(end);
    return std::string(message);
}

}  // namespace

VornSaveRefusal vornSaveRefusal(std::string_view message) {
    // A full disk is told wherever the message names it, as the game's own
    // text for it always was.
    if (vornIsOutOfSpace(std::runtime_error(std::string(message)))) return VornSaveRefusal::OutOfSpace;
    // Then the writer's fixed refusals: some carry a system error that alone
    // would say less.
    if (holds(message, "Save path must be on a local Windows filesystem")) {
        return holds(message, "(network file system)") ? VornSaveRefusal::NetworkDisk
                                                       : VornSaveRefusal::DamagedFolder;
    }
    if (holds(message, "Save target must be an ordinary local file") ||
        holds(message, "Save parent directory must already exist") ||
        holds(message, "Managed save directory identity changed")) {
        return VornSaveRefusal::DamagedFolder;
    }
    if (holds(message, "Local AppData")) return VornSaveRefusal::FolderGone;
    const std::optional<int> code = hostSystemError(message);
    if (!code) return VornSaveRefusal::Other;
    if (holds(message, "Acquire save writer mutex failed") && *code == EWOULDBLOCK) return VornSaveRefusal::Busy;
    switch (*code) {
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
        default:
            return VornSaveRefusal::Other;
    }
}

std::string vornSaveFailureSentence(std::string_view message, std::string_view fullDisk) {
    if (vornSaveRefusal(message) == VornSaveRefusal::OutOfSpace) return std::string(fullDisk);
    return sentence(message, false);
}

std::string vornSaveFailureNotice(const std::exception& failure, std::string_view fullDisk) {
    std::cerr << "Save failed: " << failure.what() << '\n';
    return vornSaveFailureSentence(failure.what(), fullDisk);
}

std::string vornSlotReadSentence(std::string_view message) { return sentence(message, true); }

}  // namespace kestrin
