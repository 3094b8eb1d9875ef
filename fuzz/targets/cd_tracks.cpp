// A disc's cue sheet as the CD audio track reader meets it during detection,
// beside a data track file and a short Ogg Vorbis audio track: the track list
// of disc 1 (the first byte's low bit picks disc 2), then the tracks placed
// on their disc by the audio engine as it does when it is built. Only tracks
// whose files lie in the sheet's folder are placed: a sheet may name any
// file of the machine, and decoding such files is no test of the readers.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "audio/cd_audio.h"
#include "data/cd_tracks.h"
#include "fuzz_target.h"
#include "support/audio/ogg_vorbis.h"
#include "support/data/installation_files.h"

namespace kestrin::fuzz {
namespace {

namespace fs = std::filesystem;

const std::initializer_list<std::string_view> kRefusals = {
    "Invalid CD cue sheet", "CD track missing INDEX 01", "Incomplete CD track", "Invalid CD track order",
    "Invalid CD track index", "CD audio requires separate-file cue tracks", "Unsupported CD cue metadata: ",
    "Incomplete CD cue sheet",
    // The name lookup of the track files, shared with the data cue sheet.
    "Cue image must be relative to its cue", "Missing cue data image: ", "Ambiguous case-insensitive source name: ",
    "Source entry has wrong file type: "};

void writeTrackFiles() {
    static const bool written = [] {
        scratchFile("GAME1.BIN", bytesOf(std::string(2352 * 2, '\0')));
        test::OggVorbisStream tone;
        tone.frames = 600;
        scratchFile("Track02.ogg", bytesOf(tone.bytes()));
        return true;
    }();
    (void)written;
}

bool insideFolder(const fs::path& file) {
    const fs::path relative = file.lexically_normal().lexically_relative(scratchFolder());
    return !relative.empty() && *relative.begin() != "..";
}

void run(Input input) {
    if (input.empty()) return;
    writeTrackFiles();
    const unsigned disc = (input[0] & 1) ? 2 : 1;
    const fs::path sheet = scratchFile(disc == 1 ? "game1.ins" : "game2.ins", input.subspan(1));
    std::vector<VornCdTrack> tracks;
    try {
        tracks = readVornCdTracks(sheet, disc);
    } catch (const fs::filesystem_error&) {
        // A name that is no UTF-8, or one the file system cannot take.
        return;
    } catch (const std::runtime_error& e) {
        expectMessage(e, kRefusals);
        return;
    }
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [](const VornCdTrack& track) { return !insideFolder(track.file); }),
                 tracks.end());
    (void)inspectVornCdTracks(tracks);
}

std::vector<Bytes> seeds() {
    return {tagged(0, bytesOf(test::cueText({"REM disc one", "FILE \"GAME1.BIN\" BINARY", "  TRACK 01 MODE1/2352",
                                              "    INDEX 01 00:00:00", "FILE \"track02.ogg\" WAVE",
                                              "  TRACK 02 AUDIO", "    INDEX 01 00:00:00"}))),
            tagged(1, bytesOf(test::cueText({"FILE \"game1.bin\" BINARY", "TRACK 01 MODE1/2352",
                                              "INDEX 01 00:00:01", "", "FILE \"sub\\Track03.ogg\" OGG",
                                              "track 3 audio", "index 01 00:02:00", "FILE \"TRACK02.OGG\" WAVE",
                                              "TRACK 04 AUDIO", "INDEX 01 999:59:74"}))),
            tagged(0, bytesOf(test::dataCueSheet("GAME1.BIN"))),
            // Numbers one past their fields, or past any unsigned long, refused as
            // unsupported lines.
            tagged(0, bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 4294967296 MODE1/2352",
                                              "INDEX 01 00:00:00"}))),
            tagged(0, bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 18446744073709551616 MODE1/2352",
                                              "INDEX 01 00:00:00"}))),
            tagged(0, bytesOf(test::cueText({"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352",
                                              "INDEX 01 18446744073709551616:00:00"})))};
}

const Registration registered({"cd_tracks", run, seeds, 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
