// The record of one detected game installation: where the three CC archives,
// the DOS UI module and VORN.CFG come from, the CD audio tracks, the folders
// that hold installation data, the active Russian translation and a text that
// names the source. Made once by detection, admitted once by the run, then
// only copied.
//
// Admission reads whole every file of the installation that play reads (the
// three archives, or their extents in a disc image, through the sector
// checks; the DOS UI module; VORN.CFG; and the UI module's folder with every
// loose file in it, VORN.EXE included) and keeps the bytes with the record, so
// that every later read is served from memory: a folder that is moved,
// unmounted, made unreadable, cut short, rewritten or damaged afterwards
// changes nothing the run reads or shows. The data id and the save
// fingerprint therefore follow the admitted bytes too. CD audio, the saves
// and the player's own files are still read where they are.
//
// This mends lost progress: a source is no longer opened anew for each use,
// so a file replaced behind the program's back is not noticed at the next
// open; the checks an open made are made once, at admission, and a fault is
// met at the start, before anything is played or saved.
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
    // The UI module's folder, where loose program resources and VORN.EXE are
    // found, as admitted; empty until the installation is admitted.
    std::shared_ptr<const VornAdmittedFolder> programFiles;
};

// Whether a role's archive is installed: its source is engaged or (vorn.cc
// and umbr.cc only) its plain path is set.
bool hasArchive(const GameInstallation& installation, VornArchiveRole role);

// The data source of a role's archive: the engaged source, else (vorn.cc and
// umbr.cc only) a plain description of the plain path made now. Throws
// "Requested archive role is absent" when there is neither.
ReadOnlyDataFile archiveDataFile(const GameInstallation& installation, VornArchiveRole role);

// The installation with every file play reads admitted; a failure of any
// read or check propagates unchanged (the opening checks' own messages and
// causes), and nothing is admitted then. An installation admitted already is
// returned as it is.
GameInstallation vornAdmitInstallation(const GameInstallation& installation);

// Whether vornAdmitInstallation has run on the installation (or a copy).
bool vornAdmitted(const GameInstallation& installation);

// The bytes the installation holds in memory: each admitted file once.
std::uint64_t vornAdmittedBytes(const GameInstallation& installation);

// The admitted UI module folder; for an installation not admitted, the folder
// admitted now, for the caller's own use. Null without a UI module.
std::shared_ptr<const VornAdmittedFolder> vornProgramFiles(const GameInstallation& installation);

}  // namespace kestrin
