// What the game asks of the audio engine: songs by map, location, inn and
// title with their fades and the title's hand-over; VOC samples, numbered
// effects, weapon, miss and event sounds; CD speech cues. Each operation runs
// on the game thread at its presentation time; what the device thread or the
// CD worker must see is handed over under their mutexes.
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "audio/audio_core.h"
#include "data/game_folder_fault.h"
#include "formats/map_resources.h"
#include "view/service_animation.h"

namespace kestrin {
namespace {

// Every PCM byte of the game's digital drivers lasts 68 µs.
constexpr std::uint64_t kDigitalByteNanoseconds = 68'000;
constexpr std::uint64_t kVocPcm = 0x20;
constexpr std::uint64_t kVocLength = 27;

// Adds two clock values and throws instead of wrapping. The limit is tested by subtraction, which
// cannot overflow itself.
std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) {
        throw std::overflow_error("Presentation clock exhausted");
    }
    return a + b;
}

// The deadline of a sound that ends at `end`, asked at t (position p).
std::optional<std::uint64_t> until(std::uint64_t t, std::uint64_t p, std::uint64_t end) {
    // Only the remaining length is carried over to t: with t = 1000, p = 400 and end = 900 the
    // deadline is 1500. A sound that ends exactly at p is already over.
    if (p >= end) {
        return std::nullopt;
    }
    return sum(t, end - p);
}

}  // namespace

// ---------------------------------------------------------------- songs

std::string VornAudio::mapSong(const VornMapGeometry& geometry) const {
    // Outdoor maps take entry 0 and never consult their wall kind.
    const std::uint32_t index = geometry.outdoor() ? 0 : impl_->wallKindSongs.at(geometry.wallKind);
    return impl_->hollinMusic.at(index);
}

std::string VornAudio::umbraneMapSong(unsigned index) const { return impl_->umbraneMusic.at(index); }

std::string VornAudio::locationSong(unsigned location, VornSide side) const {
    if (side == VornSide::Umbrane) {
        return VornServiceAnimation::umbraneSong(location);
    }
    return impl_->locationMusic.at(location);
}

// Makes a song the current one by name at once, while the song itself waits in pendingSong or
// deferredSong. A repeated request for the same name, compared in lower case, therefore returns
// early and does not issue the fade command again.
void VornAudio::requestSong(std::string name, VornSceneArchive archive, unsigned command, std::uint64_t t) {
    Impl& m = *impl_;
    m.advance(t);
    std::string lower = audioAsciiLower(name);
    if (lower == m.currentName) {
        return;
    }
    m.currentName = std::move(lower);
    Impl::Song song{std::move(name), archive, command};
    // While the title is being left, pendingSong holds the song set by leaveTitle(). A request
    // made meanwhile is parked here without a fade command, and a later one replaces it.
    if (m.leavingTitle) {
        m.deferredSong = std::move(song);
        return;
    }
    // The command concerns the music playing now; the new song is only queued behind it.
    m.command(command, 0);
    m.pendingSong = std::move(song);
}

void VornAudio::requestMap(const VornMapGeometry& geometry, std::uint64_t t) {
    requestSong(mapSong(geometry), VornSceneArchive::VornDirect, 207, t);
}

void VornAudio::requestMap(VornMapIdentity identity, const VornMapGeometry& geometry,
                           std::optional<std::uint8_t> songIndex, std::uint64_t t, unsigned command) {
    const VornMapResourceDescriptor resources = vornMapResources(identity);
    // The second side's maps (music class 1) pick their song by index.
    const bool umbraneClass = resources.randomArrivalMusic == 1;
    // Class 1 must come with a song index and the other classes without one. The check runs before
    // any engine state changes, and it guarantees that the index dereferenced below exists.
    if (umbraneClass != songIndex.has_value()) {
        throw std::logic_error("Map song selection disagrees with music class");
    }
    std::string song = umbraneClass ? umbraneMapSong(*songIndex) : mapSong(geometry);
    requestSong(std::move(song), resources.musicArchive, command, t);
}

// The side picks both the song name and the archive, so the two must stay in step.
void VornAudio::requestLocation(unsigned location, std::uint64_t t, VornSide side) {
    const VornSceneArchive archive =
        side == VornSide::Umbrane ? VornSceneArchive::UmbrOnly : VornSceneArchive::VornDirect;
    requestSong(locationSong(location, side), archive, 223, t);
}

void VornAudio::requestInn(std::uint64_t t, VornSide side) {
    if (side == VornSide::Umbrane) {
        requestSong("newbrigh.m", VornSceneArchive::UmbrOnly, 128, t);
    } else {
        requestSong("inn.m", VornSceneArchive::VornDirect, 128, t);
    }
}

// Drops any waiting song and loads the title directly, with no fade and no pass through
// pendingSong. It also ends an unfinished leaveTitle(), so later requests are queued normally
// again.
void VornAudio::enterTitle(std::uint64_t t) {
    Impl& m = *impl_;
    m.advance(t);
    m.pendingSong.reset();
    m.deferredSong.reset();
    m.leavingTitle = false;
    const Impl::Song title{"newbrigh.m", VornSceneArchive::UmbrOnly, 0};
    try {
        // The title is read and loaded even when music is switched off; the flag passes the
        // setting on to load().
        m.load(title, m.options.music != 0, m.read(title));
    } catch (const std::exception& failure) {
        // A game folder gone or changed since the start leaves the title
        // silent, with the player's sentence; the log keeps the cause.
        if (vornGameFolderFault(failure) == nullptr) throw;
        m.dropSong(failure);
    }
}

void VornAudio::leaveTitle(std::uint64_t t) {
    Impl& m = *impl_;
    m.advance(t);
    // With music off there is nothing to fade, but the closing song is still queued below.
    if (m.options.music != 0) {
        m.command(207, 0);
    }
    // From here requestSong() parks its songs in deferredSong. Within these operations
    // enterTitle(), fadeSong() and toggleMusic(true) take the flag back.
    m.leavingTitle = true;
    m.pendingSong = Impl::Song{"twnnitea.m", VornSceneArchive::UmbrOnly, 207};
}

bool VornAudio::titleTeardownReady(std::uint64_t t) {
    Impl& m = *impl_;
    m.advance(t);
    // Without sound or a DMA digital device there is no sample to wait for.
    if (!m.soundOn() || !m.dmaDigital()) {
        return true;
    }
    // On device 6 a set latch counts as the end of the sample. Asking consumes it, and the zeroed
    // end keeps later calls answering true until another sample starts.
    if (m.config.digital == 6 && m.digitalLatch) {
        m.digitalLatch = false;
        m.digitalEnd = 0;
        return true;
    }
    return m.position(t) >= m.digitalEnd;
}

void VornAudio::toggleMusic(bool on, std::uint64_t t) {
    Impl& m = *impl_;
    m.advance(t);
    m.options.music = on ? 1 : 0;
    // Switching off only sends command 0 and keeps the waiting songs. Switching on discards them
    // and starts again from the song last loaded.
    if (!on) {
        m.command(0, 0);
        return;
    }
    m.pendingSong.reset();
    m.deferredSong.reset();
    m.leavingTitle = false;
    // Uses the bytes kept in memory instead of calling read() as enterTitle() does. With nothing
    // loaded yet, only the setting changes.
    if (m.loadedBytes) {
        m.load(Impl::Song{m.loadedName, VornSceneArchive::Vorn, 0}, true, m.loadedBytes);
    }
}

void VornAudio::fadeSong(unsigned command, std::uint64_t t) {
    // Accepts 0 and 2 to 255. Other values throw before the clock or the waiting songs are
    // touched.
    if (command == 1 || command > 255) {
        throw std::invalid_argument("Invalid song fade command");
    }
    Impl& m = *impl_;
    m.advance(t);
    m.pendingSong.reset();
    m.deferredSong.reset();
    m.leavingTitle = false;
    m.command(command, 0);
    // Command 0 forgets the name, so the same song can be requested again. After any other command
    // requestSong() still treats that name as current and returns early.
    if (command == 0) {
        m.currentName.clear();
    }
}

bool VornAudio::songFading(std::uint64_t t) {
    impl_->advance(t);
    return impl_->driver && impl_->driver->fadeSpeed() != 0;
}

void VornAudio::startProgram(std::uint64_t t) {
    Impl& m = *impl_;
    m.advance(t);
    m.startProgram();
    // A set flag means the program has just been started, so it is consumed here and the restart
    // below is skipped.
    if (m.programStarted) {
        m.programStarted = false;
        return;
    }
    // The stereo driver has no program to restart.
    if (m.driver && m.musicId != 3) {
        m.driver->restartProgram();
        // The FM side is restarted together with the driver, so both begin the program at the same
        // point.
        if (m.fmLive) {
            m.fm->restartProgram();
        }
    }
}

bool VornAudio::startProgram(std::uint64_t t, VornAudioProgram program) {
    Impl& m = *impl_;
    m.advance(t);
    const std::uint16_t d = m.config.digital;
    // Only the digital program is refused on these devices. The message is logged once per engine,
    // while each such call returns false without restarting anything.
    if (program == VornAudioProgram::Digital && (d == 3 || d == 4 || d == 9)) {
        if (!m.digitalUnsupportedReported) {
            std::cerr << "Digital device " << d << ": not supported yet" << std::endl;
            m.digitalUnsupportedReported = true;
        }
        return false;
    }
    startProgram(t);
    return true;
}

// Clears the flag without a restart, so a start made during construction does not use up the
// restart of a later startProgram().
void VornAudio::constructionStartedProgram() { impl_->programStarted = false; }

// ---------------------------------------------------------------- digital samples

VornAudio::RetainedDigital VornAudio::retainDigital(const std::string& name, VornSceneArchive archive) const {
    const Impl& m = *impl_;
    // Without a DMA device the file is not read and the sample stays null. startDigital() returns
    // before looking at it in that case, and digitalDuration() tests for it first.
    if (!m.dmaDigital()) {
        return RetainedDigital{name, archive, nullptr};
    }
    const std::vector<std::uint8_t> bytes = m.reader(name, archive);
    // The drivers read the VOC as a fixed layout: the low 16 bits of the first
    // block's length at 27 give their transfer count, the PCM starts at 0x20.
    const bool blast = m.config.digital == 6;
    const std::string layout = blast ? "blastsnd" : "prosnd";
    // This also guarantees that the two length bytes at 27 and 28 exist and that the subtraction
    // in the next size check cannot wrap.
    if (bytes.size() < kVocPcm) {
        throw std::invalid_argument("VOC too short for " + layout + " fixed layout (PCM at +0x20)");
    }
    const std::uint16_t length = static_cast<std::uint16_t>(bytes[kVocLength] | (bytes[kVocLength + 1] << 8));
    // The subtraction wraps at 16 bits before one is added. A length of 1000 gives 987 bytes for
    // blastsnd and 991 for prosnd, while a length of 10 under blastsnd gives 65,533, which a short
    // file then fails.
    const std::uint64_t count = static_cast<std::uint16_t>(length - (blast ? 14 : 10)) + std::uint64_t{1};
    if (bytes.size() - kVocPcm < count) {
        throw std::invalid_argument("VOC too short for " + layout + " transfer count plus one");
    }
    auto pcm = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin() + kVocPcm,
                                                                 bytes.begin() + kVocPcm + count);
    return RetainedDigital{name, archive, std::move(pcm)};
}

std::uint64_t VornAudio::digitalDuration(const std::string& name, VornSceneArchive archive) const {
    if (!impl_->dmaDigital()) {
        return 0;
    }
    // Retains the sample just to measure it, so each call reads the file. 1000 bytes last
    // 68,000,000 ns, or 68 ms.
    return retainDigital(name, archive).pcm->size() * kDigitalByteNanoseconds;
}

void VornAudio::startDigital(const RetainedDigital& retained, std::uint64_t t) {
    Impl& m = *impl_;
    // Tested before the sample is validated, so a null sample retained without a DMA device is
    // ignored rather than reported as an error.
    if (!m.soundOn() || !m.dmaDigital()) {
        return;
    }
    if (!retained.pcm || retained.pcm->empty()) {
        throw std::invalid_argument("Empty retained digital sample");
    }
    // Computed before anything is changed, so an overflow leaves the previous sample and its end
    // as they were.
    const std::uint64_t end = sum(m.position(t), retained.pcm->size() * kDigitalByteNanoseconds);
    m.stamp(t);
    m.digitalEnd = end;
    // Declared outside the lock so that the replaced buffer, if this was its last owner, is freed
    // after the mutex is released and does not hold up the device thread.
    Impl::Pcm released;
    {
        std::lock_guard lock(m.digitalMutex);
        released = std::move(m.pendingDigital);
        m.pendingDigital = retained.pcm;
        m.newDigital = true;
    }
    if (m.digitalObserver) {
        try {
            m.digitalObserver(retained.name, retained.archive);
        } catch (...) {
            // An observer never changes what is heard.
        }
    }
}

void VornAudio::startDigital(const std::string& name, VornSceneArchive archive, std::uint64_t t) {
    // Repeats the test of the other overload so that no file is read when nothing would be played.
    if (!impl_->soundOn() || !impl_->dmaDigital()) {
        return;
    }
    startDigital(retainDigital(name, archive), t);
}

void VornAudio::stopDigital(std::uint64_t t) {
    Impl& m = *impl_;
    if (!m.soundOn() || !m.dmaDigital()) {
        return;
    }
    m.stamp(t);
    m.digitalEnd = 0;
    Impl::Pcm released;
    {
        std::lock_guard lock(m.digitalMutex);
        released = std::move(m.pendingDigital);
        // An empty slot with newDigital set hands over a stop; a start sets the same flag with a
        // sample in the slot.
        m.pendingDigital.reset();
        m.newDigital = true;
    }
}

// Not a pure query: through digitalDeadline() it may consume the latch and end the sample's
// timing.
bool VornAudio::digitalBusy(std::uint64_t t) { return digitalDeadline(t).has_value(); }

std::optional<std::uint64_t> VornAudio::digitalDeadline(std::uint64_t t) {
    Impl& m = *impl_;
    if (!m.soundOn() || !m.dmaDigital()) {
        return std::nullopt;
    }
    // Consumes the latch just as titleTeardownReady() does, so whichever is called first clears it
    // for both.
    if (m.config.digital == 6 && m.digitalLatch) {
        m.digitalLatch = false;
        m.digitalEnd = 0;
        return std::nullopt;
    }
    return until(t, m.position(t), m.digitalEnd);
}

void VornAudio::latchDigitalFailureForTest() { impl_->digitalLatch = true; }

void VornAudio::effect(unsigned effect, std::uint64_t t) {
    Impl& m = *impl_;
    // A time earlier than the last one is raised to it, so the clock is never asked to run
    // backwards here.
    m.advance(std::max(t, m.last));
    if (!m.soundOn()) {
        return;
    }
    if (m.effectObserver) {
        try {
            m.effectObserver(effect);
        } catch (...) {
            // An observer never changes what is heard.
        }
    }
    if (m.driver) {
        m.driver->effect(effect);
    }
    if (m.fmLive) {
        m.fm->effect(effect);
    }
}

void VornAudio::weaponEffect(unsigned weapon, std::uint64_t t) {
    // Looked up first, so an unknown weapon throws before the current sample is stopped.
    const std::uint32_t number = impl_->weaponEffects.at(weapon);
    stopDigital(t);
    effect(number, t);
    // The sample's number is the effect number less 60: effect 63 plays pow3.voc.
    startDigital("pow" + std::to_string(number - 60) + ".voc", VornSceneArchive::VornDirect, t);
}

void VornAudio::missEffect(std::uint64_t t) {
    startDigital("miss.voc", VornSceneArchive::VornDirect, t);
    effect(6, t);
}

void VornAudio::eventVoice(unsigned voice, std::uint64_t t) {
    const std::string& name = impl_->voiceNames.at(voice);
    startDigital(name, voice == 5 ? VornSceneArchive::Umbr : VornSceneArchive::VornDirect, t);
}

// ---------------------------------------------------------------- CD speech

void VornAudio::cdTracks(std::vector<VornCdExtent> extents) { impl_->cdExtents = std::move(extents); }

void VornAudio::retainCdCue(VornEventCdSpeech cue) { impl_->retainedCue = cue; }

std::optional<VornEventCdSpeech> VornAudio::retainedCdCue() const { return impl_->retainedCue; }

void VornAudio::selectCdDisc(unsigned disc, std::uint64_t t) {
    Impl& m = *impl_;
    // With speech off the choice is not recorded, so m.disc keeps its old value.
    if (m.options.speech == 0 || disc == m.disc) {
        return;
    }
    m.stamp(t);
    m.cdEnd = 0;
    m.clearCdHandover();
    m.disc = disc;
    // The cue's track and times refer to the disc it was retained for, so it must not survive a
    // change of disc.
    m.retainedCue.reset();
}

bool VornAudio::startCd(std::uint64_t t) {
    Impl& m = *impl_;
    // An all-zero cue stands for no speech and starts no timing.
    if (m.options.speech == 0 || !m.retainedCue || *m.retainedCue == VornEventCdSpeech{}) {
        return false;
    }
    const std::uint64_t p = m.stamp(t);
    // An unsupported span throws here, before cdEnd or the earlier hand-over is changed.
    VornCdRequest plan = mapVornCdCue(m.cdExtents, m.disc, *m.retainedCue);
    // The event keeps the speech's timing whether or not it is heard.
    m.cdEnd = sum(p, plan.duration);
    m.clearCdHandover();
    if (plan.skip || (m.outputRequested && !m.device->active())) {
        return false;
    }
    {
        std::lock_guard lock(m.cdMutex);
        // A cue that cannot be mapped leaves a notice for takeCdNotice() instead of throwing, and
        // cdEnd set above still runs its course.
        if (!plan.failure.empty()) {
            m.cdNotice = kCdUnavailable + plan.failure;
            return false;
        }
        // Raised under the lock that publishes the job, so cdDecodePending() is already true when
        // a worker can first take it.
        m.decodePending = true;
        m.cdJob = Impl::CdJob{m.cdGeneration, std::move(plan)};
    }
    // Notified after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    m.cdWake.notify_one();
    return true;
}

void VornAudio::stopCd(std::uint64_t t) {
    Impl& m = *impl_;
    m.stamp(t);
    m.cdEnd = 0;
    m.clearCdHandover();
}

bool VornAudio::cdBusy(std::uint64_t t) const { return cdDeadline(t).has_value(); }

std::optional<std::uint64_t> VornAudio::cdDeadline(std::uint64_t t) const {
    // Unlike digitalDeadline() this changes nothing. After stopCd() the end is 0, so there is no
    // deadline.
    return until(t, impl_->position(t), impl_->cdEnd);
}

bool VornAudio::cdDecodePending() const {
    std::lock_guard lock(impl_->cdMutex);
    return impl_->decodePending;
}

std::string VornAudio::takeCdNotice() {
    Impl& m = *impl_;
    // The game notice goes first, and a waiting CD notice stays in place for a later call.
    if (!m.gameNotice.empty()) {
        return std::exchange(m.gameNotice, std::string());
    }
    std::string text;
    {
        // The text is taken under the lock but logged after it, so the CD worker never waits for
        // the log.
        std::lock_guard lock(m.cdMutex);
        text = std::exchange(m.cdNotice, std::string());
    }
    if (text.empty()) return text;
    // The log keeps the whole reason, a file's full path included; the
    // notice names the file alone, so that it can be read whole.
    std::cerr << text << std::endl;
    const std::string_view prefix = kCdUnavailable;
    if (!text.starts_with(prefix)) return text;
    // Only the reason after the prefix is shortened: "Missing CD audio: /a/b/two.ogg" becomes
    // "Missing CD audio: two.ogg".
    return std::string(prefix) + vornCdFailureShown(text.substr(prefix.size()));
}

}  // namespace kestrin
