// The game folder's check and the notices of its faults.
#include "app/game_folder_notice.h"

#include <iostream>
#include <memory>
#include <set>

#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "formats/asset_source.h"

namespace kestrin {

void vornCheckGameFolder(VornAssetSource& assets, const GameInstallation& installation) {
    static_cast<void>(assets.readArchiveResource("fnt", VornSceneArchive::VornDirect));
    if (hasArchive(installation, VornArchiveRole::Umbr)) {
        static_cast<void>(assets.readArchiveResource("fnt", VornSceneArchive::UmbrOnly));
    }
}

std::function<std::string(const std::exception&)> vornGameFolderNotices(std::filesystem::path gameFolder) {
    auto logged = std::make_shared<std::set<std::string>>();
    return [gameFolder = std::move(gameFolder), logged](const std::exception& failure) {
        if (logged->insert(failure.what()).second) std::cerr << "Game folder fault: " << failure.what() << '\n';
        const VornGameFolderFault* fault = vornGameFolderFault(failure);
        return fault != nullptr ? vornGameFolderSentence(*fault, gameFolder) : std::string(failure.what());
    };
}

}  // namespace kestrin
