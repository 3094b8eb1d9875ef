// Fixture writer for a whole synthetic game folder as a player points the
// program at: the plain installation (GAME archives, WORLD/VORN.DAT and
// WORLD/VORN.CFG) plus the DOS executable the intros read. Defaults give a
// folder every check of the installation report accepts. With `newGame` the
// archives hold that new game's data and WORLD/VORN.DAT is a valid English
// DOS UI module, so the folder can start and inspect a new game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "support/data/installation_files.h"
#include "support/formats/new_game_data.h"

namespace kestrin::test {

struct GameFolder {
    PlainInstallation plain = defaultPlain();
    std::vector<std::uint8_t> cfg = defaultCfg();  // WORLD/VORN.CFG
    bool writeExe = true;                          // WORLD/VORN.EXE
    std::optional<fixtures::NewGameData> newGame;  // replaces vorn.cc, umbr.cc and the UI module

    static PlainInstallation defaultPlain();
    static std::vector<std::uint8_t> defaultCfg();

    void write(const std::filesystem::path& folder) const;
};

}  // namespace kestrin::test
