// CD audio track reader: a strict pass over a disc's cue sheet with its own
// rules, stricter than the data-track reader's (every track in its own file,
// only INDEX 01, no other metadata).
#include "data/cd_tracks.h"

#include <fstream>
#include <set>
#include <stdexcept>

#include "data/cue_lines.h"
#include "data/cue_sheet.h"
#include "data/read_only_data.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Turns a cue sheet into a track list in one forward pass, trying each line as FILE, TRACK and
// INDEX, then as a blank or remark, and refusing anything else. A track takes shape over three
// lines: FILE gives the name, TRACK the number and mode, and INDEX 01 resolves the name and
// appends the entry. The flags haveFile, haveTrack and indexRead carry that state between lines
// and enforce the order. A refusal throws, so a partial list is never returned.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// What the reader says of a line it cannot read.
constexpr std::string_view kUnsupportedLine = "Unsupported CD cue metadata: ";

}  // namespace

std::vector<VornCdTrack> readVornCdTracks(const fs::path& cue, unsigned disc) {
    if (disc != 1 && disc != 2) {
        fail("Invalid CD cue sheet");
    }
    if (fs::file_size(cue) > kMaxCueSheetBytes) {
        fail("Invalid CD cue sheet");
    }
    std::ifstream in(cue, std::ios::in | std::ios::binary);

    bool haveFile = false;
    std::string fileName;
    bool haveTrack = false;
    std::uint32_t trackNumber = 0;
    std::uint32_t lastTrack = 0;
    // True while no track is waiting for its INDEX 01, so the first FILE or TRACK passes.
    bool indexRead = true;
    bool audio = false;
    std::set<fs::path> usedFiles;
    std::vector<VornCdTrack> tracks;

    std::string line;
    while (in.is_open() && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (std::optional<cue::FileLine> file = cue::matchFile(line)) {
            if (!indexRead) {
                fail("CD track missing INDEX 01");
            }
            haveFile = true;
            fileName = std::move(file->name);
            haveTrack = false;
            continue;
        }
        if (std::optional<cue::TrackLine> track = cue::matchTrack(line, false)) {
            if (!haveFile || !indexRead) {
                fail("Incomplete CD track");
            }
            const std::uint32_t number = cue::numberOrRefuseLine(cue::toU32(track->number), kUnsupportedLine, line);
            // Numbers must rise but may skip: 2 then 5 passes, 5 then 5 fails. Since lastTrack
            // starts at 0, track 0 fails too.
            if (number <= lastTrack || number > 99) {
                fail("Invalid CD track order");
            }
            haveTrack = true;
            trackNumber = number;
            lastTrack = number;
            audio = lower(track->mode) == "audio";
            indexRead = false;
            continue;
        }
        std::optional<cue::IndexLine> index = cue::matchIndex(line);
        // Compared as text: "1" or "00" does not count and ends in the refusal below.
        if (index && index->number == "01") {
            const std::uint64_t minutes = cue::numberOrRefuseLine(cue::toU64(index->minutes), kUnsupportedLine, line);
            const std::uint64_t seconds = cue::numberOrRefuseLine(cue::toU64(index->seconds), kUnsupportedLine, line);
            const std::uint64_t frames = cue::numberOrRefuseLine(cue::toU64(index->frames), kUnsupportedLine, line);
            // indexRead still being set here means a second INDEX 01 for the same track.
            if (!haveTrack || indexRead || seconds > 59 || frames > 74 || minutes > 999) {
                fail("Invalid CD track index");
            }
            // A missing audio file still yields a path, while a missing data image is refused.
            fs::path resolved = relativeImage(cue, fileName, audio);
            if (!usedFiles.insert(resolved).second) {
                fail("CD audio requires separate-file cue tracks");
            }
            // A minute is 60 × 75 = 4500 frames, so 02:10:05 becomes 9000 + 750 + 5 = 9755.
            tracks.push_back(VornCdTrack{static_cast<std::uint32_t>(disc), trackNumber, audio,
                                         std::move(resolved), minutes * 4500 + seconds * 75 + frames,
                                         {}});
            indexRead = true;
            continue;
        }
        if (cue::isBlankOrRemark(line)) {
            continue;
        }
        fail(std::string(kUnsupportedLine) + line);
    }
    // A sheet that could not be opened skips the loop and is refused here, as is a last TRACK
    // without INDEX 01.
    if (!in.is_open() || in.bad() || !in.eof() || !indexRead || tracks.empty()) {
        fail("Incomplete CD cue sheet");
    }
    return tracks;
}

}  // namespace kestrin
