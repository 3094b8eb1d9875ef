// Fixture writer for CD audio tracks: Ogg Vorbis files of an exact frame
// count (stereo 44,100 Hz by default, mono or other rates on request),
// chained files of several logical streams, and a reader that decodes frames
// straight through vorbisfile, against which decoded cues are compared
// (Vorbis is lossy, so no test can write the expected samples itself).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

struct OggVorbisStream {
    std::uint64_t frames = 1000;  // exactly what the decoder will report
    int channels = 2;
    long rate = 44100;
    std::uint32_t serial = 1;  // the logical stream's serial number
    double pitch = 440.0;      // of the test tone; 0 gives silence

    // One logical stream, headers to end of stream. Zero frames gives a
    // valid stream without audio.
    std::string bytes() const;
};

// The streams one after the other: a chained file.
std::string oggVorbisChain(const std::vector<OggVorbisStream>& links);

// Writes `stream.bytes()` (creating the folder) and returns the path.
std::filesystem::path writeOggVorbis(const std::filesystem::path& file, const OggVorbisStream& stream = {});

// `count` interleaved stereo frames from `start`, read with vorbisfile; the
// frames past the file's end are zero. Fails the test on a decoder error.
std::vector<std::int16_t> vorbisFrames(const std::filesystem::path& file, std::uint64_t start, std::uint64_t count);

}  // namespace kestrin::test
