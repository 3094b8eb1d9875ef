// The game folder's faults and the sentence each is told in.
#include "data/game_folder_fault.h"

#include <ostream>

#include "host/log_once.h"

namespace kestrin {

namespace fs = std::filesystem;

// Turns a caught exception into the text a player reads. The cause is recovered from the
// exception's runtime type, its kind picks the sentence, and its path is shortened against the
// game folder. The technical message goes to the log in one telling function and to the given
// stream in the other.
VornGameFolderFault::~VornGameFolderFault() = default;
VornGameFolderError::~VornGameFolderError() = default;

const VornGameFolderFault* vornGameFolderFault(const std::exception& failure) {
    // A cross-cast: the fault is a second base beside the exception, unrelated to it by
    // inheritance. The pointer leads into `failure` itself and lives no longer than it.
    return dynamic_cast<const VornGameFolderFault*>(&failure);
}

namespace {

// The file as the player knows it: from the game folder when it lies in it.
std::string faultFileText(const fs::path& file, const fs::path& gameFolder) {
    if (!gameFolder.empty()) {
        // Compares path text only and never touches the disk, so it works for an unreadable
        // folder. Against /g, /g/GAME/VORN.CC gives GAME/VORN.CC, while /h/a gives ../h/a and is
        // shown in full.
        const fs::path relative = file.lexically_normal().lexically_relative(gameFolder.lexically_normal());
        if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return file.string();
}

}  // namespace

std::string vornGameFolderSentence(const VornGameFolderFault& fault, const fs::path& gameFolder) {
    switch (fault.kind()) {
        case VornGameFolderFault::Kind::Unreadable:
            return "The game folder cannot be read: " +
                   (gameFolder.empty() ? fault.file().parent_path() : gameFolder).string();
        case VornGameFolderFault::Kind::Changed:
            return "A game file has changed since the game started: " + faultFileText(fault.file(), gameFolder);
        case VornGameFolderFault::Kind::Damaged:
            break;
    }
    return "A game file is damaged: " + faultFileText(fault.file(), gameFolder);
}

std::string vornTellGameFolderFault(const std::exception& failure, const fs::path& gameFolder) {
    vornLogOnce("Game folder fault: " + std::string(failure.what()));
    const VornGameFolderFault* fault = vornGameFolderFault(failure);
    return fault != nullptr ? vornGameFolderSentence(*fault, gameFolder) : std::string(failure.what());
}

void vornTellStartFailure(std::ostream& errors, const std::string& what, const std::exception& failure,
                          const fs::path& gameFolder) {
    if (const VornGameFolderFault* fault = vornGameFolderFault(failure)) {
        errors << vornGameFolderSentence(*fault, gameFolder) << '\n';
    }
    errors << what << ": " << failure.what() << '\n';
}

}  // namespace kestrin
