// The play session's notices of game folder faults.
#include "app/game_folder_notice.h"

#include <iostream>
#include <memory>
#include <set>

#include "data/game_folder_fault.h"

namespace kestrin {

std::function<std::string(const std::exception&)> vornGameFolderNotices(std::filesystem::path gameFolder) {
    auto logged = std::make_shared<std::set<std::string>>();
    return [gameFolder = std::move(gameFolder), logged](const std::exception& failure) {
        if (logged->insert(failure.what()).second) std::cerr << "Game folder fault: " << failure.what() << '\n';
        const VornGameFolderFault* fault = vornGameFolderFault(failure);
        return fault != nullptr ? vornGameFolderSentence(*fault, gameFolder) : std::string(failure.what());
    };
}

}  // namespace kestrin
