// The data-track reader of a disc's cue sheet: finds the one MODE1/2352 track
// of a "binary" file, verifies the sheet strictly, works out where the track
// lies in its raw image, scans its ISO9660 volume and describes the three
// archives of its "game" folder as extents of that image. Nothing is copied.
// Also resolves a sheet's FILE strings to paths, which the CD audio track
// reader shares.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "data/read_only_data.h"

namespace kestrin {

// Sources of "vorn.cc", "umbr.cc" and "intro.cc", in that order.
using CueArchiveSources = std::array<ReadOnlyDataFile, 3>;

inline constexpr std::uintmax_t kMaxCueSheetBytes = 1024 * 1024;

// Reads the sheet `cue` and returns the three archive sources, or throws
// std::runtime_error with the refusal (and lets the errors of the image, the
// volume scan and the name lookup pass unchanged).
CueArchiveSources cueSource(const std::filesystem::path& cue);

// Public entry: the same as cueSource.
CueArchiveSources readCueCdArchives(const std::filesystem::path& cue);

// Resolves the FILE string `file` against the folder of `cue`: backslashes
// separate folders, names are found without regard to letter case and keep
// their case on disk. With `allowMissing` a name not found is appended as
// written; otherwise "Missing cue data image: <file>". Absolute paths (also
// drive-letter forms such as C:/x) are refused, and text that is not UTF-8
// fails with the file-system conversion error.
std::filesystem::path relativeImage(const std::filesystem::path& cue, const std::string& file,
                                    bool allowMissing);

}  // namespace kestrin
