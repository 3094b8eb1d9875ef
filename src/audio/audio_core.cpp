// The audio core: construction from the UI data and the drivers, the audio
// clock that turns presentation time into the drivers' 49,716 Hz sample clock,
// the service of a pending song, the audio program's mixer writes, the
// reaction to a removed output, teardown and the CD decode worker.
#include "audio/audio_core.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "data/game_folder_fault.h"
#include "formats/dos_text.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kChipRate = 49'716;
// The PC timer's input clock and the drivers' divisor: 814,845,240 =
// 49,716 × 16,390, so the accumulator wraps once per driver tick.
constexpr std::uint64_t kTimerClock = 1'193'182;
// One tick lasts 814,845,240 / 1,193,182, about 682.92 samples, so ticks fall 683 samples apart
// and now and then 682.
constexpr std::uint64_t kTickAccumulator = 814'845'240;

// UI data offsets of the audio tables.
constexpr std::uint64_t kWeaponBytes = 317'024;
constexpr std::uint64_t kWallKindSongs = 323'850;
constexpr std::uint64_t kVoicePointers = 329'932;
constexpr std::uint64_t kDataSegment = 317'584;
constexpr std::uint64_t kVoiceNameLimit = 32;

bool dmaDevice(std::uint32_t digital) { return digital == 6 || digital == 7 || digital == 10; }

// `at` throws on an offset past the end, so UI data that is too short fails the construction
// instead of being read out of bounds.
std::uint8_t imageByte(const std::vector<std::uint8_t>& image, std::uint64_t offset) { return image.at(offset); }

// Follows one four-byte far pointer to a zero-terminated name. The bytes 34 12 1D 48 give offset
// 0x1234 = 4,660, so the name is read from 317,584 + 4,660 = 322,244.
std::string voiceName(const std::vector<std::uint8_t>& image, std::uint64_t pointer) {
    const std::uint16_t offset =
        static_cast<std::uint16_t>(imageByte(image, pointer) | (imageByte(image, pointer + 1) << 8));
    if (imageByte(image, pointer + 2) != 0x1D || imageByte(image, pointer + 3) != 0x48) {
        throw std::runtime_error("Invalid Event voice table segment");
    }
    std::string name;
    for (std::uint64_t at = kDataSegment + offset;; ++at) {
        const std::uint8_t c = imageByte(image, at);
        if (c == 0) {
            return name;
        }
        // Tested after the terminator and before the append: a name of exactly 32 characters
        // passes, a 33rd throws.
        if (name.size() == kVoiceNameLimit) {
            throw std::runtime_error("Invalid Event voice table name");
        }
        name.push_back(static_cast<char>(c));
    }
}

}  // namespace

// The order matters: tables, driver, music source, gains and producers are ready before the device
// can call render. The worker starts last, because an exception leaving the constructor with a
// joinable std::thread member would end the process.
VornAudio::Impl::Impl(VornAudioConfig configuration, VerovaDriver::Bytes musicDriver, Reader resourceReader,
                      std::vector<std::uint8_t> uiData, std::uint64_t origin, bool openOutput,
                      WriteObserver writeObserver, std::shared_ptr<VornFmSource> fmSource, CdDecoder decoder,
                      std::filesystem::path romDirectory)
    : config(configuration),
      musicId(configuration.music),
      reader(std::move(resourceReader)),
      cdDecoder(std::move(decoder)),
      outputRequested(openOutput),
      last(origin),
      output(VornAudioOutput::current()) {
    // Read before the next statement moves the pointer away. A supplied source gets songs and
    // commands even without an output; the one built here gets them only if the device turns out
    // to be active.
    fmLive = fmSource != nullptr;
    fm = fmSource ? std::move(fmSource) : std::make_shared<VornFmSource>(WriteObserver{}, romDirectory);

    cardMixer = VornCardMixer::reset(config);
    mixerSwitch = config.automaticVolume != 0;
    // Start values only: startProgram below publishes the gains of the configured card, and render
    // takes them over with its first chunk.
    VornCardMixer reference;
    reference.kind = 3;
    reference.port = 0x220;
    pendingGains = reference.gains();
    activeGains = pendingGains;

    const VornDosText text(uiData);
    hollinMusic = text.table("HOLLIN_MUSIC");
    umbraneMusic = text.table("UMBRANE_MUSIC");
    locationMusic = text.table("HOLLIN_LOCATION_MUSIC");
    for (std::uint64_t n = 0; n < weaponEffects.size(); ++n) {
        weaponEffects[n] = imageByte(uiData, kWeaponBytes + n) + 60u;
    }
    for (std::uint64_t i = 0; i < voiceNames.size(); ++i) {
        voiceNames[i] = voiceName(uiData, kVoicePointers + 4 * i);
    }
    for (std::uint64_t k = 0; k < wallKindSongs.size(); ++k) {
        wallKindSongs[k] = imageByte(uiData, kWallKindSongs + k);
        // Checked here so that a stored entry is a valid index into hollinMusic: with 20 songs, 19
        // passes and 20 throws.
        if (wallKindSongs[k] >= hollinMusic.size()) {
            throw std::runtime_error("Invalid Hollin music wall-kind table");
        }
    }

    if (musicId == 6 && (!musicDriver || reader("blastmus", VornSceneArchive::Intro) != *musicDriver)) {
        throw std::runtime_error("INTRO specmus is not the authenticated blastmus alias");
    }
    // For other ids the driver stays null, which the code below tests before using it. An id in
    // neither list, such as 0, leaves no log line either.
    if ((musicId >= 1 && musicId <= 4) || musicId == 6) {
        driver = std::make_unique<VerovaDriver>(musicDriver, writeObserver, musicId);
    } else if (musicId == 5 || (musicId >= 7 && musicId <= 9)) {
        std::cerr << "Music device " << musicId << ": not supported yet" << std::endl;
    }
    const std::uint32_t digitalId = config.digital;
    if (digitalId == 1 || digitalId == 2 || digitalId == 5 || digitalId == 8 || digitalId == 9) {
        std::cerr << "Digital device " << digitalId << ": not supported yet" << std::endl;
        digitalUnsupportedReported = true;
    }
    fm->initialize(driver ? musicDriver : VerovaDriver::Bytes{}, musicId);
    if (!fm->notice().empty()) {
        notice(fm->notice());
    }
    startProgram();
    programStarted = true;

    // The silence count has to see the blocks that enter the converter; otherwise render could
    // skip a converter that still holds sound.
    musicProducer = [this](short* block, std::size_t frames) {
        fm->pull(block, frames);
        musicSilence.fed(block, frames);
    };
    // Zeroing first pads the end of a cue: with 100 samples left and 128 frames wanted, 100
    // samples are copied and 156 zeros follow. Feeding goes on after the buffer is gone, until the
    // converter's tail has played out and cdSilence is quiet.
    cdProducer = [this](short* block, std::size_t frames) {
        std::fill(block, block + 2 * frames, short{0});
        if (!cdBuffer) {
            cdSilence.fed(block, frames);
            return;
        }
        const std::uint64_t left = cdBuffer->size() - cdPosition;
        const std::uint64_t count = std::min<std::uint64_t>(2 * frames, left);
        std::copy_n(cdBuffer->data() + cdPosition, count, block);
        cdPosition += count;
        if (cdPosition >= cdBuffer->size()) {
            cdBuffer.reset();  // the worker's retired list frees it
        }
        cdSilence.fed(block, frames);
    };
    device = output.device([this](short* out, std::size_t frames, int rate) { render(out, frames, rate); },
                           openOutput,
                           [this](int rate) { return prepareRender(rate); }, [this] { removed(); });
    fmLive = fmLive || device->active();
    // No output at all (no sound card, or none SDL can open): the game goes
    // on in silence and says so once, as for a device lost during play.
    if (openOutput && !device->active()) {
        notice(kDeviceLost, SdlAudioDevice::failureText("no sound device could be opened"));
    }
    worker = std::thread([this] { decodeCd(); });
}

// The device goes first, while the members its callbacks use still exist. Setting `stop` under the
// mutex keeps the worker from missing the wake-up between its test and its sleep.
VornAudio::Impl::~Impl() {
    device.reset();
    {
        std::lock_guard lock(cdMutex);
        stop = true;
    }
    cdWake.notify_one();
    if (worker.joinable()) {
        worker.join();
    }
}

void VornAudio::Impl::notice(const std::string& text) { notice(text, text); }

void VornAudio::Impl::notice(const std::string& shown, const std::string& logged) {
    gameNotice = shown;
    std::cerr << logged << std::endl;
}

bool VornAudio::Impl::dmaDigital() const { return dmaDevice(config.digital); }

// Measures t from the clock's origin without moving the clock. With last = 1,000 and elapsed = 400
// the origin is 600: t = 1,250 gives 650, t = 900 gives 300, and t = 500 throws.
std::uint64_t VornAudio::Impl::position(std::uint64_t t) const {
    if (t >= last) {
        if (t - last > std::numeric_limits<std::uint64_t>::max() - elapsed) {
            throw std::overflow_error("Presentation clock exhausted");
        }
        return elapsed + (t - last);
    }
    if (last - t > elapsed) {
        throw std::underflow_error("Audio action predates presentation clock origin");
    }
    return elapsed - (last - t);
}

// The position is taken first, so a time it rejects leaves the clock untouched. A time before
// `last` is accepted but does not turn the clock back.
std::uint64_t VornAudio::Impl::stamp(std::uint64_t t) {
    const std::uint64_t p = position(t);
    if (t > last) {
        advanceClock(t);
    }
    return p;
}

void VornAudio::Impl::advanceClock(std::uint64_t t) {
    if (t < last) {
        throw std::logic_error("Audio presentation clock moved backwards");
    }
    if (t - last > std::numeric_limits<std::uint64_t>::max() - elapsed) {
        throw std::overflow_error("Presentation clock exhausted");
    }
    elapsed += t - last;
    last = t;
    // The sample target, rounded up. Whole seconds are multiplied apart from the rest because
    // elapsed × 49,716 would overflow 64 bits after about four days. 1,500,000,001 ns gives 49,716
    // + 24,859 = 74,575.
    const std::uint64_t target = (elapsed / kNanosecondsPerSecond) * kChipRate +
                                 ((elapsed % kNanosecondsPerSecond) * kChipRate + kNanosecondsPerSecond - 1) /
                                     kNanosecondsPerSecond;
    // The accumulator stays below one tick between passes, so a step is at least 1 and the loop
    // ends.
    while (samplePosition < target) {
        // Whole steps up to the next tick: the samples until the accumulator
        // reaches a tick, rounded up.
        const std::uint64_t step =
            std::min(target - samplePosition, (kTickAccumulator + kTimerClock - 1 - tickAccumulator) / kTimerClock);
        samplePosition += step;
        tickAccumulator += step * kTimerClock;
        if (tickAccumulator >= kTickAccumulator) {
            // A step overshoots by less than kTimerClock, so one subtraction is enough. The
            // remainder carries over and prevents drift: the first tick comes at sample 683 and
            // leaves 98,066.
            tickAccumulator -= kTickAccumulator;
            if (driver) {
                try {
                    driver->tick();
                } catch (const std::exception& failure) {
                    dropSong(failure);
                }
            }
        }
    }
}

// The clock runs first so that serveSong sees the fade speed and the end of CD speech as they
// stand at t.
void VornAudio::Impl::advance(std::uint64_t t) {
    advanceClock(t);
    const std::string text = device->check();
    if (!text.empty()) {
        fmLive = false;
        // The device's reason goes to the log; the player reads what it
        // means for the game, which fits any notice whole.
        notice(kDeviceLost, text);
    }
    serveSong();
}

// The game-side driver and the audible source get the same commands, which keeps the two in step.
void VornAudio::Impl::command(unsigned number, unsigned value) {
    if (driver) {
        driver->command(number, value);
    }
    if (fmLive) {
        fm->command(number, value);
    }
}

void VornAudio::Impl::dropSong(const std::exception& failure) {
    if (const VornGameFolderFault* fault = vornGameFolderFault(failure)) {
        notice(vornGameFolderSentence(*fault, gameFolder), failure.what());
    } else {
        notice(failure.what());
    }
    command(0, 0);
}

// Runs on each advance, so a song held back by a fade or by CD speech is simply tried again later.
void VornAudio::Impl::serveSong() {
    if (!pendingSong || (driver && driver->fadeSpeed() != 0) || elapsed < cdEnd) {
        return;
    }
    // Taken out before it is read, so a song that fails is not tried again on the next advance.
    Song song = std::move(*pendingSong);
    pendingSong.reset();
    try {
        VerovaDriver::Bytes bytes = read(song);
        if (fmLive) {
            fm->fadeBarrier();
        }
        if (!leavingTitle) {
            load(song, options.music != 0, std::move(bytes));
            return;
        }
        if (options.music != 0) {
            command(0, 0);
        }
        load(song, false, std::move(bytes));
    } catch (const std::exception& failure) {
        // One damaged song must not end the session: it is dropped, the
        // music stops and the game carries on.
        dropSong(failure);
        // While the title is being left, a failed song must still fall through, or the deferred
        // song would never become pending.
        if (!leavingTitle) {
            return;
        }
    }
    leavingTitle = false;
    if (deferredSong) {
        Song deferred = std::move(*deferredSong);
        deferredSong.reset();
        // The deferred song's command goes out now, but the song itself waits for a later call,
        // after any fade the command starts.
        command(deferred.command, 0);
        pendingSong = std::move(deferred);
    }
}

VerovaDriver::Bytes VornAudio::Impl::read(const Song& song) const {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(reader(song.name, song.archive));
    if (bytes->empty()) {
        throw std::runtime_error("Missing or empty original song: " + song.name);
    }
    return bytes;
}

// Null bytes mean that the song is read here. Driver and music source share the one buffer.
void VornAudio::Impl::load(const Song& song, bool start, VerovaDriver::Bytes bytes) {
    if (!bytes) {
        bytes = read(song);
    }
    loadedBytes = bytes;
    loadedName = song.name;
    if (driver) {
        driver->load(bytes, start);
    }
    if (fmLive) {
        fm->load(bytes, start);
    }
}

// Gains published twice between two chunks are not queued: render sees only the latest.
void VornAudio::Impl::publishGains(const Gains& gains) {
    std::lock_guard lock(mixerMutex);
    pendingGains = gains;
    newGains = true;
}

void VornAudio::Impl::startProgram() {
    const bool digitalPort = musicId == 1 || musicId == 2 || musicId == 4 || musicId == 6;
    const std::uint32_t port = digitalPort ? config.digitalPort : config.musicPort;
    if (mixerSwitch && cardMixer.kind > 1) {
        cardMixer.registerWrite(port, 0x2E, 0xFF);
        cardMixer.registerWrite(port, 0x22, 0xFF);
        cardMixer.registerWrite(port, 0x26, 0xFF);
        cardMixer.registerWrite(port, 0x04, 0x99);
    }
    Gains gains = cardMixer.gains();
    // Device 4 bypasses the card's music gains; digital and CD gains still come from the card
    // mixer.
    if (musicId == 4) {
        gains[0] = 1.0f;
        gains[1] = 1.0f;
    }
    publishGains(gains);
}

// The new generation makes a decode still running stale, and `fresh` with an empty slot makes
// render drop the buffer it is playing. `released` is declared outside the block so that it lets
// go after the unlock.
void VornAudio::Impl::clearCdHandover() {
    CdBuffer released;
    {
        std::lock_guard lock(cdMutex);
        ++cdGeneration;
        cdJob.reset();
        decodePending = false;
        cdNotice.clear();
        released = std::move(decodedSlot);
        decodedSlot.reset();
        fresh = true;
    }
}

// Drops waiting and playing samples and CD speech. cdEnd stays as it is, so serveSong still holds
// a pending song until that time. The stream is null if no render was ever prepared.
void VornAudio::Impl::removed() {
    Pcm pendingSample;
    Pcm currentSample;
    {
        std::lock_guard lock(digitalMutex);
        pendingSample = std::move(pendingDigital);
        pendingDigital.reset();
        newDigital = false;
    }
    currentSample = std::move(digital);
    digital.reset();
    clearCdHandover();
    cdBuffer.reset();
    if (cdStream) {
        cdStream->clear();
        cdSilence.emptied();
    }
    if (elapsed < cdEnd) {
        gameNotice = "CD speech interrupted by output removal; text restored.";
    }
}

// `retired` keeps a reference to each buffer handed over, so the device thread never drops the
// last one and never frees memory while mixing.
void VornAudio::Impl::decodeCd() {
    std::vector<CdBuffer> retired;
    for (;;) {
        std::optional<CdJob> job;
        {
            std::unique_lock lock(cdMutex);
            // A steady deadline: a system clock set back must not stall the
            // worker and the buffers it holds. With no buffer left to free the
            // worker sleeps until a job or the stop is posted, each of which
            // notifies it: an idle engine wakes nobody.
            const auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (!stop && !cdJob) {
                if (retired.empty()) {
                    cdWake.wait(lock);
                } else if (cdWake.wait_until(lock, wake) == std::cv_status::timeout) {
                    break;
                }
            }
            if (stop) {
                return;
            }
            if (cdJob) {
                job = std::move(cdJob);
                cdJob.reset();
            }
        }
        // A count of 1 means that only this list still holds the buffer. A pass without a job,
        // after the 20 ms timeout, exists for this clean-up.
        std::erase_if(retired, [](const CdBuffer& buffer) { return buffer.use_count() == 1; });
        if (!job) {
            continue;
        }
        CdBuffer buffer;
        std::string text;
        try {
            std::vector<std::int16_t> samples = cdDecoder(job->request);
            if (samples.empty()) {
                throw std::runtime_error("Empty CD cue");
            }
            buffer = std::make_shared<const std::vector<std::int16_t>>(std::move(samples));
        } catch (const std::exception& failure) {
            text = kCdUnavailable + std::string(failure.what());
        }
        // Declared before the lock, so it is destroyed after the lock and no buffer is released
        // under the mutex.
        CdBuffer dropped;
        std::unique_lock lock(cdMutex);
        if (stop || job->generation != cdGeneration) {
            continue;  // stale: a later start, stop or disc change overtook it
        }
        decodePending = false;
        cdNotice = text;
        if (buffer) {
            // Listed before the slot is filled, so the count cannot fall to 1 while the slot or
            // the device holds it.
            retired.push_back(buffer);
            dropped = std::move(decodedSlot);
            decodedSlot = std::move(buffer);
            fresh = true;
        }
        lock.unlock();
    }
}

}  // namespace kestrin
