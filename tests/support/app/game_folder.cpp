// Synthetic game folders for the command-line tests.
#include "support/app/game_folder.h"

#include "support/audio/vorn_cfg.h"
#include "support/front/cutscene_exe.h"

namespace kestrin::test {

PlainInstallation GameFolder::defaultPlain() {
    PlainInstallation plain;
    plain.vorn = std::string(70000, 'h');  // more than one read chunk
    plain.umbr = "umbrane archive";
    plain.intro = "intro archive";
    return plain;
}

std::vector<std::uint8_t> GameFolder::defaultCfg() {
    return VornCfgFixture{}.bytes();
}

void GameFolder::write(const std::filesystem::path& folder) const {
    PlainInstallation installation = plain;
    installation.cfg.assign(cfg.begin(), cfg.end());
    if (newGame) {
        installation.vorn = textOf(newGame->vornArchive());
        installation.umbr = textOf(newGame->umbrArchive());
        // A readable intro.cc: lookups fall through to it.
        installation.intro = textOf(ccArchive({CcMember("filler.bin", "-")}));
        installation.ui = textOf(fixtures::NewGameData::uiModule());
    }
    installation.write(folder);
    if (writeExe && !installation.worldFolder.empty()) {
        writeFileBytes(folder / installation.worldFolder / "VORN.EXE", CutsceneExe().build());
    }
}

}  // namespace kestrin::test
