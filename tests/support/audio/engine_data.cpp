// Data for the audio engine's tests.
#include "support/audio/engine_data.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "data/installation_detector.h"
#include "support/audio/driver_images.h"
#include "support/audio/fm_songs.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"

namespace kestrin::test {
namespace {

// Builds the inputs an audio engine under test consumes, from single VOC samples up to a
// detectable CD installation on disk. The in-memory route runs through AudioEngineBuilder::make,
// which picks a driver image by music device and gives the engine a reader over a copy of the
// resource map. The on-disk route puts the same kinds of driver images into the INTRO.CC archive,
// writes raw image, tracks and sheet, and only then runs detection. Copies of AudioResources share
// one read log, so a test can see what its engine asked for. Resource lookup folds ASCII letters
// to lower case, so map keys must be lower case.
std::string lowerName(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::string textBytes(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// The magic takes 20 bytes and the three words after it 6, which puts the sound block at 26 and
// the PCM at 32. Nothing follows the PCM, not even a terminator block.
std::vector<std::uint8_t> VocFile::bytes() const {
    const std::string magic = "Creative Voice File\x1A";
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    const auto u16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    u16(0x1A);                            // header size
    u16(0x010A);                          // version 1.10
    // The sum is cut to 16 bits: 0xFEF5 + 0x1234 = 0x11129 is stored as 0x1129.
    u16(static_cast<std::uint16_t>(~0x010A + 0x1234));  // version check
    out.push_back(1);                     // sound data block at 26
    // The extra 2 counts the rate and codec bytes at 30 and 31, which belong to the block. An
    // override changes only this field; the PCM is still written whole.
    const std::uint32_t blockLength = length.value_or(static_cast<std::uint32_t>(pcm.size() + 2));
    out.push_back(static_cast<std::uint8_t>(blockLength & 0xFF));  // 27
    out.push_back(static_cast<std::uint8_t>((blockLength >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((blockLength >> 16) & 0xFF));
    out.push_back(rateByte);  // 30
    out.push_back(0);         // 31: 8-bit unsigned PCM
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

std::vector<std::uint8_t> vocFor(unsigned device, const std::vector<std::uint8_t>& pcm) {
    VocFile voc;
    voc.pcm = pcm;
    // The declared length exceeds the PCM by 13 for device 6 and by 9 for the others, rather than
    // by the usual 2. Four samples give 17 or 13. For empty PCM the subtraction wraps and the
    // addition wraps it back, giving 13 or 9.
    voc.length = static_cast<std::uint32_t>(pcm.size() - 1 + (device == 6 ? 14 : 10));
    return voc.bytes();
}

std::string songNameOfLength(const std::string& stem, std::size_t length) {
    // Two characters are reserved for ".m". Without this check the filler count below would wrap
    // to a huge value. Stem "u0" at length 8 gives "u0xxxx.m"; at length 4 it gets no filler.
    if (stem.size() + 2 > length) throw std::length_error("song name stem too long");
    return stem + std::string(length - stem.size() - 2, 'x') + ".m";
}

AudioUiModule::AudioUiModule() {
    const auto fill = [this](const char* field, std::size_t count, const std::string& stem) {
        for (std::size_t i = 0; i < count; ++i) {
            // The name fills its slot up to the last byte, which the - 1 leaves out. The index in
            // the stem keeps the names of one table distinct.
            const auto extent = writer.extent(field, i);
            writer.setText(field, songNameOfLength(stem + std::to_string(i), extent.second - extent.first - 1), i);
        }
    };
    fill("UMBRANE_MUSIC", 42, "u");
    fill("HOLLIN_MUSIC", 5, "h");  // entry 5 is the first Umbrane song
    fill("HOLLIN_LOCATION_MUSIC", 7, "l");
    for (std::size_t n = 0; n < writer.audio.weaponBytes.size(); ++n) {
        // Starting at 1 gives neighbouring entries different values and keeps the first from
        // looking like an unset zero.
        writer.audio.weaponBytes[n] = static_cast<std::uint8_t>(n + 1);
    }
}

VornAudio::Reader AudioResources::reader() const {
    // The map is copied, so files added later are not seen by this reader, while the log pointer
    // is shared and stays valid if the resources object goes away.
    return [files = files, reads = reads](const std::string& name, VornSceneArchive archive) {
        // Logged before the lookup and in the caller's spelling, so failed reads show up too. The
        // archive is only recorded; it plays no part in finding the bytes.
        reads->emplace_back(name, archive);
        const auto found = files.find(lowerName(name));
        if (found == files.end()) throw std::runtime_error("Missing resource in selected archive: " + name);
        return found->second;
    };
}

std::vector<CcMember> audioDriverMembers() {
    MonoImage first;
    first.layout = MonoLayout::First;
    std::vector<CcMember> members = {
        CcMember("verova", VerovaImage{}.bytes()),    CcMember("blastmus", MonoImage{}.bytes()),
        CcMember("admus", first.bytes()),             CcMember("rolmus", RolmusImage{}.bytes()),
        CcMember("specmus", MonoImage{}.bytes()),     CcMember("nullmus", std::string("nullmus")),
        CcMember("nullsnd", std::string("nullsnd")),  CcMember("blastsnd", std::string("blastsnd")),
        CcMember("prosnd", std::string("prosnd")),
    };
    // The drivers of the devices the engine does not play are only looked
    // for: placeholders stand for them.
    for (const char* name : {"canmus", "ibmmus", "wavemus", "tapmus", "ibmsnd", "adsnd", "source", "specsnd",
                             "covxsnd"}) {
        members.emplace_back(name, std::string(name));
    }
    return members;
}

// Words are little-endian: a port of 0x220 becomes 0x20, 0x02. Offsets without a put below stay
// zero.
std::vector<std::uint8_t> audioConfigBytes(const VornAudioConfig& config) {
    std::vector<std::uint8_t> bytes(30, 0);
    const auto put = [&bytes](std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(0, config.digital);
    put(2, config.digitalPort);
    put(4, config.music);
    put(6, config.musicPort);
    put(8, config.irq);
    put(20, config.automaticVolume);
    put(24, config.dma);
    return bytes;
}

VerovaDriver::Bytes audioDriverFor(std::uint32_t musicDevice) {
    MonoImage mono;
    switch (musicDevice) {
        case 3:
            return busyStereoDriver().shared();
        case 1:
            mono.layout = MonoLayout::First;
            return mono.shared();
        case 2:
        case 6:
            return mono.shared();
        case 4:
            return RolmusImage{}.shared();
        default:
            // A device without a playable image gets the placeholder bytes, so the result is a
            // non-null pointer here too.
            return std::make_shared<const std::vector<std::uint8_t>>(bytesOf("nullmus"));
    }
}

std::unique_ptr<VornAudio> AudioEngineBuilder::make() const {
    // Works on a copy because make is const; the builder's own map stays as the test set it,
    // though reads still reach its log.
    AudioResources available = resources;
    if (!available.files.contains("blastmus")) available.files["blastmus"] = *audioDriverFor(2);
    // The argument of value_or is evaluated even when a driver is set, so the default image is
    // built either way and then dropped.
    return std::make_unique<VornAudio>(config, driver.value_or(audioDriverFor(config.music)), available.reader(), ui,
                                       origin, output, writes, fm, decoder, std::filesystem::path());
}

VornCdExtent audioCdExtent(std::uint64_t sectors) {
    VornCdExtent extent;
    extent.disc = 1;
    extent.track = 2;
    extent.audio = true;
    extent.file = "track02.ogg";
    extent.start = 150;
    extent.startKnown = true;
    extent.sectors = sectors;
    // A CD sector holds 588 stereo frames (44100 / 75), so the default 7500 sectors make 4,410,000
    // frames, or 100 seconds.
    extent.frames = sectors * 588;
    return extent;
}

void waitForCdDecode(const VornAudio& audio) {
    // The steady clock keeps the limit immune to changes of the system time. Reaching it raises no
    // error, so a caller that needs the result must check the engine afterwards.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio.cdDecodePending() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

GameInstallation AudioCdInstallation::write(const std::filesystem::path& folder) const {
    // Creating WORLD creates the folder above it as well, which the image written next relies on.
    std::filesystem::create_directories(folder / "WORLD");
    IsoVolume volume;
    volume.game = {IsoVolumeEntry::file("VORN.CC;1", textBytes(ccArchive(vorn))),
                   IsoVolumeEntry::file("UMBR.CC;1", textBytes(ccArchive(umbr))),
                   IsoVolumeEntry::file("INTRO.CC;1", textBytes(ccArchive(intro)))};
    // The track is written as raw sectors to agree with the MODE1/2352 line of the sheet.
    writeBytes(folder / "GAME1.BIN", rawMode1Track(volume.build()));
    std::vector<std::string> sheet = {"FILE \"GAME1.BIN\" BINARY", "  TRACK 01 MODE1/2352", "    INDEX 01 00:00:00"};
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // The data track is number 1, so audio starts at 2, padded to two digits: index 0 gives
        // TRACK02.OGG and index 8 gives TRACK10.OGG. The same number goes into the file name and
        // the TRACK line, which must agree.
        const std::string number = (i + 2 < 10 ? "0" : "") + std::to_string(i + 2);
        const std::string file = "TRACK" + number + ".OGG";
        writeOggVorbis(folder / file, tracks[i]);
        sheet.push_back("FILE \"" + file + "\" WAVE");
        sheet.push_back("  TRACK " + number + " AUDIO");
        sheet.push_back("    INDEX 01 00:00:00");
    }
    writeBytes(folder / "game1.ins", cueText(sheet));
    writeBytes(folder / "WORLD" / "VORN.DAT", textBytes(ui));
    writeBytes(folder / "WORLD" / "VORN.CFG", textBytes(cfg));
    for (const auto& [name, bytes] : loose) writeBytes(folder / "WORLD" / name, textBytes(bytes));
    // Detection reads the folder, so it has to come after the last write. A fixture that is not
    // recognised throws here instead of handing the test an empty result.
    std::optional<GameInstallation> found = VornInstallationDetector{}.detect(folder);
    if (!found) throw std::runtime_error("audio CD installation not detected");
    return *found;
}

}  // namespace kestrin::test
