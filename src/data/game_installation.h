// The record of one detected game installation: where the three CC archives,
// the DOS UI module and VORN.CFG come from, the CD audio tracks, the folders
// that hold installation data, the active Russian translation and a text that
// names the source. Made once by detection, then only copied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/cd_tracks.h"
#include "data/read_only_data.h"

namespace kestrin {

class VornRussianTranslation;

enum class VornArchiveRole : std::uint32_t {
    Vorn = 0,   // vorn.cc, the first world half (Hollin)
    Umbr = 1,   // umbr.cc, the second world half (Umbrane)
    Intro = 2,  // intro.cc, the intros and the music driver data
};

struct GameInstallation {
    std::filesystem::path root;      // weakly canonical folder detection started from
    std::filesystem::path vornPath;  // plain path of vorn.cc (the image file for a disc); may be empty
    std::filesystem::path umbrPath;  // plain path of umbr.cc; may be empty
    std::uint32_t sourceKind = 0;    // detection stores 2, a CD data source
    std::optional<ReadOnlyDataFile> vorn;
    std::optional<ReadOnlyDataFile> umbr;
    std::optional<ReadOnlyDataFile> intro;
    std::optional<ReadOnlyDataFile> uiModule;
    std::optional<ReadOnlyDataFile> vornCfg;
    std::string source;  // "<candidate label>; UI <UI module path>"
    std::vector<std::filesystem::path> dataDirectories;  // duplicates kept
    std::vector<VornCdTrack> cdTracks;
    std::shared_ptr<const VornRussianTranslation> translation;  // shared by every copy
};

// Whether a role's archive is installed: its source is engaged or (vorn.cc
// and umbr.cc only) its plain path is set.
bool hasArchive(const GameInstallation& installation, VornArchiveRole role);

// The data source of a role's archive: the engaged source, else (vorn.cc and
// umbr.cc only) a plain description of the plain path made now. Throws
// "Requested archive role is absent" when there is neither.
ReadOnlyDataFile archiveDataFile(const GameInstallation& installation, VornArchiveRole role);

}  // namespace kestrin
