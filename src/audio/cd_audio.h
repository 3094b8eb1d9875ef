// CD speech from the installation's CD audio files: which disc holds a map's
// speech, where every track file lies on its disc's absolute sector axis, how
// an event's cue maps onto the files, and decoding those windows into 16-bit
// stereo at 44,100 Hz. Audio tracks are Ogg Vorbis files (stereo, 44,100 Hz
// in every logical stream); data tracks are raw images of 2,352-byte sectors.
// A sector is 1/75 s: 588 PCM frames of audio. No state is kept between
// calls; mapping runs on the game thread, decoding on the CD worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/cd_tracks.h"
#include "events/event_cd_speech.h"
#include "model/world_identity.h"

namespace kestrin {

// One track placed on its disc. `start` is the absolute sector of the file's
// first sector (after the track's pregap `index`); it is unknown once an
// earlier track of the disc failed inspection.
struct VornCdExtent {
    std::uint32_t disc = 0;
    std::uint32_t track = 0;
    bool audio = false;
    std::filesystem::path file;
    std::uint64_t index = 0;  // INDEX 01 in sectors
    std::string text;         // the track's own reason it cannot be used
    std::uint64_t start = 0;
    bool startKnown = false;
    std::uint64_t sectors = 0;  // audio: rounded up
    std::uint64_t frames = 0;   // audio only
    std::string failure;        // why inspecting this track failed

    bool operator==(const VornCdExtent&) const = default;
};

// A span of one file to decode, in PCM frames.
struct VornCdWindow {
    std::filesystem::path file;
    std::uint64_t start = 0;
    std::uint64_t frames = 0;

    bool operator==(const VornCdWindow&) const = default;
};

struct VornCdRequest {
    bool skip = false;           // treat as silence: no duration, nothing to decode
    std::uint64_t duration = 0;  // nanoseconds, whether or not audio is found
    std::optional<std::uint64_t> start;  // absolute sector of the cue's beginning
    std::vector<VornCdWindow> windows;   // in playing order
    std::string failure;                 // why the cue cannot be played

    bool operator==(const VornCdRequest&) const = default;
};

// The disc (1 or 2) that holds the speech of a map.
int vornCdDisc(VornMapIdentity map);

// Places every track on its disc, in order. Failures of single tracks are
// recorded in their extents, never thrown.
std::vector<VornCdExtent> inspectVornCdTracks(const std::vector<VornCdTrack>& tracks);

// Maps a cue onto the extents of one disc. Throws std::invalid_argument
// "Unsupported CD speech span" for a track above 99 or an end before start.
VornCdRequest mapVornCdCue(const std::vector<VornCdExtent>& extents, unsigned disc, const VornEventCdSpeech& cue);

// A failure as the player reads it: one that ends in a file's path ("Missing
// CD audio: <path>") names the file alone, which fits on a notice; any other
// comes back unchanged. The log keeps the whole text.
std::string vornCdFailureShown(const std::string& failure);

// Interleaved stereo 16-bit samples at 44,100 Hz, exactly the windows' total
// frames long (at most 420 s); frames past a file's real end stay silent.
// Throws std::runtime_error with the request's failure or the decoder's.
std::vector<std::int16_t> decodeVornCdCue(const VornCdRequest& request);

}  // namespace kestrin
