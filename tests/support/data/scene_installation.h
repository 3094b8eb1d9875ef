// Fixture writer for the installations the resource bridge reads: the three
// CC archives holding chosen members (sprites, palettes, RAW pictures,
// tables), loose program files beside WORLD/VORN.DAT, and the New Game
// container image cut into the members "2a0c", "2a1c", "2a2c", "2a3c",
// "284c" and "2a5c", any of which can be left out. The record is made the way
// detection makes it for a plain GAME folder, so archives may be left out too.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/game_installation.h"
#include "support/data/cc_archive_file.h"

namespace kestrin::test {

struct SceneInstallation {
    // An empty list writes an archive holding only "filler.bin".
    std::vector<CcMember> vorn;   // members of GAME/VORN.CC (always written)
    std::vector<CcMember> umbr;   // members of GAME/UMBR.CC
    std::vector<CcMember> intro;  // members of GAME/INTRO.CC
    bool writeUmbr = true;
    bool writeIntro = true;
    bool writeUi = true;  // WORLD/VORN.DAT, whose folder holds the loose files
    Bytes ui;             // its bytes; empty: a placeholder no module check accepts
    std::vector<std::pair<std::string, Bytes>> loose;  // files written into WORLD/

    // Writes GAME/ and WORLD/ into `folder`, replacing any earlier ones, and
    // returns the record.
    GameInstallation write(const std::filesystem::path& folder) const;

    static std::filesystem::path archivePath(const std::filesystem::path& folder, const std::string& name);
    static std::filesystem::path worldFolder(const std::filesystem::path& folder);
};

// The six member names of a New Game container, in joining order.
const std::vector<std::string>& newGameMemberNames();

// A New Game container image: a CC image whose payloads are stored plain.
Bytes newGameImage(const std::vector<CcMember>& members);

// The image cut, in order, into the members that are not left out, so that
// joining the present ones in order gives the image back; each present piece
// gets at least one byte while the image has bytes enough.
std::vector<CcMember> newGamePieces(const Bytes& image, const std::set<std::string>& leftOut = {});

}  // namespace kestrin::test
