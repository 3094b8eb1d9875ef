// A CD audio track file as the CD worker meets it: inspected as an audio
// track (an Ogg Vorbis file) and as a data track, then its first second
// decoded as a cue's window.
#include <algorithm>
#include <stdexcept>

#include "audio/cd_audio.h"
#include "fuzz_target.h"
#include "support/audio/ogg_vorbis.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    const std::filesystem::path file = scratchFile("track02.ogg", input);
    for (const bool audio : {true, false}) {
        VornCdTrack track;
        track.disc = 1;
        track.track = 2;
        track.audio = audio;
        track.file = file;
        const std::vector<VornCdExtent> extents = inspectVornCdTracks({track});
        if (!audio || extents.empty() || !extents[0].failure.empty() || !extents[0].text.empty()) continue;
        VornCdRequest request;
        request.windows.push_back({file, 0, std::min<std::uint64_t>(extents[0].frames, 44100)});
        try {
            decodeVornCdCue(request);
        } catch (const std::runtime_error& e) {
            expectMessage(e, {"Missing CD audio: ", "Undecodable CD audio: ", "CD audio must be stereo 44100 Hz: ", "CD cue ", "Truncated or corrupt CD cue: ",
                              "Empty CD audio: "});
        }
    }
}

std::vector<Bytes> seeds() {
    test::OggVorbisStream shortTone;
    shortTone.frames = 600;
    test::OggVorbisStream second = shortTone;
    second.serial = 2;
    second.pitch = 0;
    const std::string one = shortTone.bytes();
    const std::string chained = test::oggVorbisChain({shortTone, second});
    return {Bytes(one.begin(), one.end()), Bytes(chained.begin(), chained.end())};
}

const Registration registered({"cd_audio", run, seeds, 256 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
