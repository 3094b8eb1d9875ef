// Turns the folder the player chose into a GameInstallation: which complete
// CD data source (cue sheets ".ins" with disc images, or a plain GAME folder)
// supplies vorn.cc, umbr.cc and intro.cc, which WORLD/VORN.DAT and VORN.CFG
// belong to it, and the CD audio tracks of discs 1 and 2. Sources are never
// mixed, and several complete sources must hold identical data. The chosen
// source's three archive indexes are checked as the game will admit them;
// reading the files whole is the run's admission (installation_admission.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "data/game_installation.h"
#include "data/read_only_data.h"

namespace kestrin {

struct VornInstallationDetector {
    std::filesystem::path uiData;   // the UI module chosen by the user; empty: search WORLD/VORN.DAT
    std::filesystem::path vornCfg;  // VORN.CFG chosen for the player; empty: the one beside the UI module
    std::shared_ptr<const VornRussianTranslation> translation;  // handed on to the record

    // No record when `folder` is not a folder; otherwise a record or a
    // std::runtime_error naming what is missing or wrong (VornDamagedArchive
    // for an archive that admission refuses).
    std::optional<GameInstallation> detect(const std::filesystem::path& folder) const;
    // The detection itself; the record's translation stays empty.
    std::optional<GameInstallation> detectCd(const std::filesystem::path& folder) const;
};

// True when both sources hold the same logical bytes (sizes first, then
// 65536-byte chunks); errors of opening or reading propagate.
bool same(const ReadOnlyDataFile& first, const ReadOnlyDataFile& second);

}  // namespace kestrin
