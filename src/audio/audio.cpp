// The audio engine's facade: building it for an installation, the device and
// option queries, the presentation clock, the reader of program resources and
// the card mixer operations. Songs, samples and CD speech are in
// audio_requests.cpp; the state behind all of it in audio_core.h.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "audio/audio_core.h"
#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "formats/asset_source.h"

namespace kestrin {
namespace {

// Loose resources, VORN.CFG and VORN.DAT are read whole, and never more.
constexpr std::uint64_t kResourceBound = 1'048'576;

// Returns the whole file or throws; a partial result never gets out. The size is checked before
// the buffer is allocated, so an oversized file costs no memory: 1,048,576 bytes pass, one more is
// refused.
std::vector<std::uint8_t> readBounded(const ReadOnlyDataFile& file) {
    const std::unique_ptr<ReadOnlyDataStream> stream = file.open();
    const std::uint64_t size = stream->size();
    if (size > kResourceBound) {
        throw std::runtime_error("Audio resource exceeds its bound");
    }
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t got = 0;
    // A read may deliver less than was asked for, so the loop continues at the offset reached: 300
    // of 1000 bytes leave a request for 700. A read of 0 ends the loop instead of spinning, and
    // the check below turns the shortfall into an error.
    while (got < size) {
        const std::uint64_t n = stream->read(bytes.data() + got, size - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got < size) {
        throw std::runtime_error("Incomplete audio resource read");
    }
    return bytes;
}

// The id is the index into the table, so the order of the names must not change: 3 gives "verova".
// An id of 10 or more falls back to "nullmus".
const char* musicDriverName(std::uint32_t id) {
    static const char* const names[] = {"nullmus", "admus",   "blastmus", "verova", "rolmus",
                                        "canmus",  "specmus", "ibmmus",   "wavemus", "tapmus"};
    return id < std::size(names) ? names[id] : "nullmus";
}

// Indexed by id like the music table, so the repeated names are needed to hold their places: 3 and
// 4 share "nullsnd" with 0, and 7 and 10 share "prosnd". From 11 on the answer is "nullsnd".
const char* digitalDriverName(std::uint32_t id) {
    static const char* const names[] = {"nullsnd", "ibmsnd",  "adsnd",   "nullsnd", "nullsnd", "source",
                                        "blastsnd", "prosnd", "specsnd", "covxsnd", "prosnd"};
    return id < std::size(names) ? names[id] : "nullsnd";
}

// Fixed settings for an engine built from a music device id alone, without a parsed VORN.CFG; only
// the music field depends on the caller.
VornAudioConfig bareConfig(std::uint32_t musicDevice) {
    VornAudioConfig config;
    config.digital = 10;
    config.digitalPort = 0x220;
    config.music = static_cast<std::uint16_t>(musicDevice);
    config.musicPort = 0x220;
    config.irq = 0;
    config.automaticVolume = 1;
    config.dma = 1;
    return config;
}

}  // namespace

// Changes A to Z only and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string audioAsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Checks the required files and reads both drivers before the engine is constructed, so a failure
// there throws without leaving a half-built engine. Archive reads go through an asset source
// created here, not through `assets`.
std::shared_ptr<VornAudio> VornAudio::installed(const GameInstallation& installation,
                                                [[maybe_unused]] VornAssetSource& assets, std::uint64_t origin,
                                                bool output, const std::filesystem::path& romDirectory) {
    if (!installation.vornCfg) {
        throw std::runtime_error("Missing installed WORLD/VORN.CFG");
    }
    const VornAudioConfig config = VornAudioConfig::parse(readBounded(*installation.vornCfg));
    if (!installation.uiModule) {
        throw std::runtime_error("Missing installed WORLD/VORN.DAT");
    }
    const std::shared_ptr<const VornAdmittedFolder> folder = vornProgramFiles(installation);
    auto source = std::make_shared<VornAssetSource>(installation);
    // The closure is stored in the engine and outlives this call, so it shares ownership of the
    // source and the folder. The inner fallback may take `source` by reference because it is used
    // only while readProgramResource runs.
    Reader reader = [source, folder](const std::string& name, VornSceneArchive archive) {
        return readProgramResource(*folder, name, archive, [&source](const std::string& member, VornSceneArchive from) {
            try {
                return source->readArchiveResource(member, from);
            } catch (const std::exception& failure) {
                const std::string message = "Original audio resource " + member + ": " + failure.what();
                // A fault of the game folder keeps its cause.
                if (const VornGameFolderFault* fault = vornGameFolderFault(failure)) {
                    // Adds the resource name to the message but keeps the fault's kind and file,
                    // which a plain runtime_error would lose to callers that tell game folder
                    // faults apart.
                    throw VornGameFolderError(fault->kind(), fault->file(), message);
                }
                throw std::runtime_error(message);
            }
        });
    };
    // Both driver reads have to come before the engine is made, because `reader` is moved into it
    // there.
    auto musicDriver = std::make_shared<const std::vector<std::uint8_t>>(
        reader(musicDriverName(config.music), VornSceneArchive::Intro));
    reader(digitalDriverName(config.digital), VornSceneArchive::Intro);  // proves that the driver exists
    std::vector<std::uint8_t> uiData = readBounded(*installation.uiModule);
    auto audio = std::make_shared<VornAudio>(config, std::move(musicDriver), std::move(reader), std::move(uiData),
                                             origin, output, WriteObserver{}, nullptr, decodeVornCdCue, romDirectory);
    // The CD tracks and the game folder are not constructor arguments, so they are set on the
    // finished engine before anyone else gets hold of it.
    audio->cdTracks(inspectVornCdTracks(installation.cdTracks));
    audio->impl_->gameFolder = installation.root;
    return audio;
}

VornAudio::VornAudio(VornAudioConfig config, VerovaDriver::Bytes musicDriver, Reader reader,
                     std::vector<std::uint8_t> uiData, std::uint64_t origin, bool output,
                     WriteObserver writeObserver, std::shared_ptr<VornFmSource> fmSource, CdDecoder cdDecoder,
                     std::filesystem::path romDirectory)
    : impl_(std::make_unique<Impl>(config, std::move(musicDriver), std::move(reader), std::move(uiData), origin,
                                   output, std::move(writeObserver), std::move(fmSource), std::move(cdDecoder),
                                   std::move(romDirectory))) {}

// Delegates to the constructor above with bareConfig's settings and an empty ROM directory.
VornAudio::VornAudio(std::uint32_t musicDevice, VerovaDriver::Bytes musicDriver, Reader reader,
                     std::vector<std::uint8_t> uiData, std::uint64_t origin, bool output,
                     WriteObserver writeObserver, std::shared_ptr<VornFmSource> fmSource, CdDecoder cdDecoder)
    : VornAudio(bareConfig(musicDevice), std::move(musicDriver), std::move(reader), std::move(uiData), origin,
                output, std::move(writeObserver), std::move(fmSource), std::move(cdDecoder), {}) {}

VornAudio::~VornAudio() = default;

std::uint32_t VornAudio::deviceId() const { return impl_->musicId; }

std::uint16_t VornAudio::digitalDeviceId() const { return impl_->config.digital; }

bool VornAudio::hasDmaDigital() const { return impl_->dmaDigital(); }

// Device 6 reports channel 1 whatever the configuration says: a configured 3 gives 1 for device 6
// and 3 for device 10.
std::uint16_t VornAudio::digitalDma() const { return impl_->config.digital == 6 ? 1 : impl_->config.dma; }

// True whenever speech is off; with speech on, only for digital devices 0 and 1, "nullsnd" and
// "ibmsnd" in the driver table.
bool VornAudio::entranceCaptions(bool speech) const {
    return !speech || impl_->config.digital == 0 || impl_->config.digital == 1;
}

bool VornAudio::unavailableExeDigital() const {
    const std::uint16_t d = impl_->config.digital;
    return d == 3 || d == 4 || d == 9;
}

bool VornAudio::outputActive() const { return impl_->device->active(); }

void VornAudio::observeOptions(VornSoundOptions options) { impl_->options = options; }

VornSoundOptions VornAudio::soundOptions() const { return impl_->options; }

void VornAudio::advance(std::uint64_t t) { impl_->advance(t); }

// Moves only the reference time. Unlike advance(), it runs nothing for the gap, so elapsed time
// and driver ticks stay put and deadline() counts on from `t`.
void VornAudio::rebaseClock(std::uint64_t t) { impl_->last = t; }

// Gives the caller's clock time of the driver's next tick, or nothing while no song is pending.
// The tick boundary is in the engine's elapsed time and is carried over by its distance from
// `elapsed`: with last 1000, elapsed 400 and boundary 450 the result is 1050.
std::optional<std::uint64_t> VornAudio::deadline() const {
    const Impl& m = *impl_;
    if (!m.pendingSong) {
        return std::nullopt;
    }
    std::uint64_t candidate = m.last;
    if (m.driver) {
        const std::uint64_t boundary = VerovaDriver::clockBoundary(m.driver->ticks() + 1);
        if (boundary >= m.elapsed) {
            // Compares by subtraction because the sum itself could wrap around; the test has to
            // stay ahead of the addition.
            if (boundary - m.elapsed > std::numeric_limits<std::uint64_t>::max() - m.last) {
                throw std::overflow_error("Presentation clock exhausted");
            }
            candidate = m.last + (boundary - m.elapsed);
        } else {
            // The boundary has already passed, so the deadline lies before `last`: 50 behind at
            // last 1000 gives 950. The min stops at 0 where the unsigned subtraction would wrap.
            candidate = m.last - std::min(m.last, m.elapsed - boundary);
        }
    }
    // The later time wins, so a CD deadline can postpone the result but never bring it forward:
    // against 1050, a CD deadline of 1200 gives 1200 and one of 1000 leaves 1050.
    const std::optional<std::uint64_t> cd = cdDeadline(m.last);
    return cd && *cd > candidate ? *cd : candidate;
}

// Without a driver the count is derived from the elapsed time by VerovaDriver's own conversion.
std::uint64_t VornAudio::ticks() const {
    return impl_->driver ? impl_->driver->ticks() : VerovaDriver::clockTicks(impl_->elapsed);
}

std::uint64_t VornAudio::samples() const { return impl_->samplePosition; }

bool VornAudio::pending() const { return impl_->pendingSong.has_value(); }

const std::string& VornAudio::currentName() const { return impl_->currentName; }

const std::string& VornAudio::loadedName() const { return impl_->loadedName; }

bool VornAudio::prepareRender(int rate) { return impl_->prepareRender(rate); }

void VornAudio::render(std::int16_t* out, std::uint64_t frames, int rate) { impl_->render(out, frames, rate); }

void VornAudio::effectSink(std::function<void(unsigned)> sink) { impl_->effectObserver = std::move(sink); }

void VornAudio::digitalSink(std::function<void(const std::string&, VornSceneArchive)> sink) {
    impl_->digitalObserver = std::move(sink);
}

// A loose file in the folder takes precedence over the archive; `fallback` is asked only when no
// entry matches the name.
std::vector<std::uint8_t> VornAudio::readProgramResource(const VornAdmittedFolder& folder, const std::string& name,
                                                         VornSceneArchive archive, const Reader& fallback) {
    const VornAdmittedFolder::Entry* match = nullptr;
    for (const VornAdmittedFolder::Entry* entry : folder.matching(name)) {
        // Refuses a second match rather than picking one, and also a single match that is not a
        // regular file, such as a directory of that name.
        if (match != nullptr || entry->type != std::filesystem::file_type::regular) {
            throw std::runtime_error("Ambiguous loose audio resource: " + name);
        }
        match = entry;
    }
    if (match == nullptr) {
        return fallback(name, archive);
    }
    // A failure recorded with the entry is thrown on unchanged. The archive copy is not used
    // instead, so a loose file that failed does not go unnoticed.
    if (match->failure) {
        std::rethrow_exception(match->failure);
    }
    if (match->file.size > kResourceBound) {
        throw std::runtime_error("Audio resource exceeds its bound");
    }
    return match->bytes();
}

// Accepts levels 0 to 255. The engine is advanced to `t` before the command, so the time up to `t`
// still runs at the old level.
void VornAudio::mixer(unsigned level, std::uint64_t t) {
    if (level >= 256) {
        throw std::invalid_argument("Invalid EXE music mixer level");
    }
    Impl& m = *impl_;
    m.advance(t);
    m.command(256, level);
    // The card mixer follows the level only with a driver present and music device 3, "verova" in
    // the driver table; otherwise the command above is the whole effect.
    if (!m.driver || m.musicId != 3) {
        return;
    }
    // The register write comes before the gains are read, so that the published gains include the
    // driver's new mixer byte.
    if (m.cardMixer.kind > 1) {
        m.cardMixer.registerWrite(m.config.musicPort, 0x26, m.driver->mixerByte());
    }
    m.publishGains(m.cardMixer.gains());
}

// Rebuilds the card mixer from the configuration, which drops what earlier register writes had
// set. startProgram() comes last so that it finds the new switch and the reset mixer in place.
void VornAudio::processMixer(bool on) {
    Impl& m = *impl_;
    m.mixerSwitch = on;
    m.cardMixer = VornCardMixer::reset(m.config);
    m.startProgram();
}

VornAudio::Gains VornAudio::mixerGains() const { return impl_->cardMixer.gains(); }

}  // namespace kestrin
