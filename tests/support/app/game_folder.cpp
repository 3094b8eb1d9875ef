// Synthetic game folders for the command-line tests.
#include "support/app/game_folder.h"

#include "support/audio/vorn_cfg.h"
#include "support/data/cc_archive_file.h"
#include "support/front/cutscene_exe.h"

namespace kestrin::test {

PlainInstallation GameFolder::defaultPlain() {
    // Valid archives of 70000 (more than one read chunk), 15 and 13 bytes; a
    // member holds at most 65535 bytes, so vorn.cc has two.
    const auto filler = [](const char* name, std::size_t size, char fill) {
        return CcMember(name, std::string(size, fill));
    };
    PlainInstallation plain;
    plain.vorn = textOf(
        ccArchive({filler("filler.bin", 40000, 'h'), filler("filler2.bin", 70000 - 40000 - ccIndexBytes(2), 'h')}));
    plain.umbr = textOf(ccArchive({filler("filler.bin", 15 - ccIndexBytes(1), 'u')}));
    plain.intro = textOf(ccArchive({filler("filler.bin", 13 - ccIndexBytes(1), 'i')}));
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
