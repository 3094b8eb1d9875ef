// The CD audio track list of one game disc, read from its cue sheet, in which
// every track (the data track too) has a file of its own. Only the sheet is
// read and the names resolved; no track file is opened here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {

struct VornCdTrack {
    std::uint32_t disc = 0;   // 1 or 2
    std::uint32_t track = 0;  // cue track number, 1 to 99
    bool audio = false;       // false for the MODE1/2352 data track
    std::filesystem::path file;  // resolved against the sheet's folder; may not exist for audio
    std::uint64_t start = 0;     // INDEX 01 inside the file, in 1/75 s frames
    std::string problem;         // set only on the entry standing for a failed sheet

    friend bool operator==(const VornCdTrack&, const VornCdTrack&) = default;
};

// The tracks of the sheet `cue`, in sheet order, each carrying `disc`; throws
// std::runtime_error with the refusal on any failure.
std::vector<VornCdTrack> readVornCdTracks(const std::filesystem::path& cue, unsigned disc);

}  // namespace kestrin
