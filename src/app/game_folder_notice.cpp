// The notices of the game folder's faults.
#include "app/game_folder_notice.h"

#include <utility>

#include "data/game_folder_fault.h"
#include "host/log_once.h"

namespace kestrin {

// Turns a failed read of the game folder into the sentence the player sees. Both functions look
// for a fault in the exception and word it with the folder's path; the first returns a callable
// for later use, the second writes to a stream at once.
std::function<std::string(const std::exception&)> vornGameFolderNotices(std::filesystem::path gameFolder) {
    // The callable owns the path, so it can outlive the caller's argument.
    return [gameFolder = std::move(gameFolder)](const std::exception& failure) {
        vornLogOnce("Game folder fault: " + std::string(failure.what()));
        const VornGameFolderFault* fault = vornGameFolderFault(failure);
        return fault != nullptr ? vornGameFolderSentence(*fault, gameFolder) : std::string(failure.what());
    };
}

void vornTellStartFailure(std::ostream& errors, const std::string& what, const std::exception& failure,
                          const std::filesystem::path& gameFolder) {
    if (const VornGameFolderFault* fault = vornGameFolderFault(failure)) {
        errors << vornGameFolderSentence(*fault, gameFolder) << '\n';
    }
    errors << what << ": " << failure.what() << '\n';
}

}  // namespace kestrin
