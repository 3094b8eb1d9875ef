// Data for the audio engine's tests: VOC samples laid out the way the game's
// digital drivers read them, a UI module whose song tables hold names that
// fill their fixed places exactly, an in-memory resource reader, and a CD
// installation on disk (raw data image with the three archives, Ogg Vorbis
// audio tracks, VORN.DAT and VORN.CFG) as detection finds it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "data/game_installation.h"
#include "support/audio/ogg_vorbis.h"
#include "support/data/cc_archive_file.h"
#include "support/formats/dos_module_writer.h"

namespace kestrin::test {

// A VOC file: 26-byte header, a sound block whose 24-bit length sits at 27,
// PCM from 32. `length` overrides the block length the PCM gives.
struct VocFile {
    std::vector<std::uint8_t> pcm = {0x80};
    std::optional<std::uint32_t> length;
    std::uint8_t rateByte = 0xBC;

    std::vector<std::uint8_t> bytes() const;
};

// A VOC whose block length makes digital device `device` (6: blastsnd, 7 and
// 10: prosnd) play exactly `pcm`.
std::vector<std::uint8_t> vocFor(unsigned device, const std::vector<std::uint8_t>& pcm);

// `stem` followed by 'x' filler and ".m": exactly `length` characters.
std::string songNameOfLength(const std::string& stem, std::size_t length);

// The English module with song names of their slots' lengths ("h0...m" for
// HOLLIN_MUSIC, "u0...m", "l0...m"), weapon bytes 1..35 and the default voice
// names.
struct AudioUiModule {
    AudioUiModule();

    fixtures::EnglishDosModuleWriter writer;
    std::vector<std::uint8_t> build() const { return writer.build(); }
    std::string hollin(std::size_t i) const { return writer.text("HOLLIN_MUSIC", i); }
    std::string umbrane(std::size_t i) const { return writer.text("UMBRANE_MUSIC", i); }
    std::string location(std::size_t i) const { return writer.text("HOLLIN_LOCATION_MUSIC", i); }
};

// Resources by lower-case name, whatever the archive; every read is recorded.
struct AudioResources {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::shared_ptr<std::vector<std::pair<std::string, VornSceneArchive>>> reads =
        std::make_shared<std::vector<std::pair<std::string, VornSceneArchive>>>();

    // Throws std::runtime_error "Missing resource in selected archive: " + name.
    VornAudio::Reader reader() const;
};

// Driver images of the music devices, by driver name: "verova" (stereo),
// "admus" and "blastmus" (mono layouts, "specmus" the same as "blastmus"),
// "rolmus" (Rorazi), and small placeholders for the digital drivers,
// "nullmus" and the music drivers of the devices no engine plays, so that
// every device of the sound setup finds its drivers.
std::vector<CcMember> audioDriverMembers();

// A VORN.CFG image of 30 bytes.
std::vector<std::uint8_t> audioConfigBytes(const VornAudioConfig& config);

// The driver image a music device plays: "verova" with the busy effect for 3,
// the mono layouts for 1, 2 and 6, "rolmus" for 4; none for the others.
VerovaDriver::Bytes audioDriverFor(std::uint32_t musicDevice);

// An engine over in-memory resources. Device 6 finds its "blastmus" alias
// among the resources unless a test puts another there.
struct AudioEngineBuilder {
    VornAudioConfig config{7, 0x220, 3, 0x220, 5, 1, 1};
    AudioResources resources;
    std::vector<std::uint8_t> ui = AudioUiModule().build();
    std::uint64_t origin = 1'000'000;
    bool output = true;
    VornAudio::WriteObserver writes;
    std::shared_ptr<VornFmSource> fm;
    VornAudio::CdDecoder decoder = decodeVornCdCue;
    std::optional<VerovaDriver::Bytes> driver;  // default: audioDriverFor(config.music)

    std::unique_ptr<VornAudio> make() const;
};

// Track 2 of disc 1, an audio file of `sectors` placed after the lead-in at
// absolute sector 150: the cue {2, 200, 300} maps into it and lasts 100
// sectors. The file itself is never opened unless the real decoder runs.
VornCdExtent audioCdExtent(std::uint64_t sectors = 7500);

// Polls until the engine's CD decode is no longer pending (at most 10 s).
void waitForCdDecode(const VornAudio& audio);

struct AudioCdInstallation {
    std::vector<CcMember> vorn = {CcMember("filler.bin", std::string("vorn"))};
    std::vector<CcMember> umbr = {CcMember("filler.bin", std::string("umbr"))};
    std::vector<CcMember> intro = audioDriverMembers();
    std::vector<std::uint8_t> ui = AudioUiModule().build();
    std::vector<std::uint8_t> cfg = audioConfigBytes(VornAudioConfig{7, 0x220, 3, 0x220, 5, 1, 1});
    std::vector<OggVorbisStream> tracks = {OggVorbisStream{}};  // disc 1 audio tracks 2, 3, ...
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> loose;  // files beside VORN.DAT

    // Writes everything into `folder` and returns what detection makes of it.
    // The disc holds only disc 1.
    GameInstallation write(const std::filesystem::path& folder) const;
};

}  // namespace kestrin::test
