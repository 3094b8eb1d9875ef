// The causes of save and slot failures and their sentences.
#include "saves/save_failure.h"

#include <cerrno>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "host/system.h"

namespace kestrin {

namespace {

bool failureMentions(std::string_view message, std::string_view part) { return message.find(part) != std::string_view::npos; }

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

// The cause of `message`, classified as `refusal`, or nothing for a refusal
// the table does not know.
std::optional<std::string> causeOf(VornSaveRefusal refusal, std::string_view message) {
    const std::string_view cause = refusalCause(refusal);
    if (!cause.empty()) return std::string(cause);
    if (const std::optional<int> code = hostSystemError(message)) return systemCause(*code);
    return std::nullopt;
}

}  // namespace

VornSaveRefusal vornSaveRefusal(std::string_view message) {
    // A full disk is told wherever the message names it, as the game's own
    // text for it always was.
    if (vornIsOutOfSpace(std::runtime_error(std::string(message)))) return VornSaveRefusal::OutOfSpace;
    // Then the writer's fixed refusals: some carry a system error that alone
    // would say less.
    if (failureMentions(message, "Save path must be on a local Windows filesystem")) {
        return failureMentions(message, "(network file system)") ? VornSaveRefusal::NetworkDisk
                                                       : VornSaveRefusal::DamagedFolder;
    }
    if (failureMentions(message, "Save target must be an ordinary local file") ||
        failureMentions(message, "Save parent directory must already exist") ||
        failureMentions(message, "Managed save directory identity changed")) {
        return VornSaveRefusal::DamagedFolder;
    }
    if (failureMentions(message, "Local AppData")) return VornSaveRefusal::FolderGone;
    const std::optional<int> code = hostSystemError(message);
    if (!code) return VornSaveRefusal::Other;
    if (failureMentions(message, "Acquire save writer mutex failed") && *code == EWOULDBLOCK) return VornSaveRefusal::Busy;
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
    const VornSaveRefusal refusal = vornSaveRefusal(message);
    if (refusal == VornSaveRefusal::OutOfSpace) return std::string(fullDisk);
    const std::optional<std::string> cause = causeOf(refusal, message);
    return cause ? *cause + ": not saved." : std::string(message);
}

std::string vornSaveFailureNotice(const std::exception& failure, std::string_view fullDisk) {
    std::cerr << "Save failed: " << failure.what() << '\n';
    return vornSaveFailureSentence(failure.what(), fullDisk);
}

std::string vornSlotReadSentence(std::string_view message) {
    const VornSaveRefusal refusal = vornSaveRefusal(message);
    if (refusal == VornSaveRefusal::NoPermission) return "No permission to read this save.";
    // A full disk does not keep a save from being read: its system error is.
    const std::optional<int> code = hostSystemError(message);
    const std::optional<std::string> cause =
        refusal == VornSaveRefusal::OutOfSpace && code ? systemCause(*code) : causeOf(refusal, message);
    return cause ? *cause + ": this save cannot be read." : std::string(message);
}

}  // namespace kestrin
