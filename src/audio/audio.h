// The audio engine: the one object through which the game plays music, sound
// effects, VOC samples and CD speech. Every call runs on the main thread and
// every call that changes what is heard carries its presentation time in
// nanoseconds; the engine turns that time into the music drivers' 49,716 Hz
// clock. Mixing runs on the output device's thread and CD decoding on a
// worker thread of the engine. The program state and the screens hold the one
// engine of a run by shared pointer; `installed` builds it for an
// installation.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/cd_audio.h"
#include "audio/sound_config.h"
#include "audio/verova_driver.h"
#include "data/game_installation.h"
#include "data/scene_archive.h"
#include "events/event_cd_speech.h"
#include "formats/map_format.h"
#include "model/sound_options.h"
#include "model/world_identity.h"

namespace kestrin {

class VornAssetSource;
class VornFmSource;

// The two audio programs the game starts: music (0) and digital samples (1).
enum class VornAudioProgram : std::uint32_t { Music = 0, Digital = 1 };

class VornAudio {
public:
    using Reader = std::function<std::vector<std::uint8_t>(const std::string& name, VornSceneArchive archive)>;
    using CdDecoder = std::function<std::vector<std::int16_t>(const VornCdRequest&)>;
    using WriteObserver = std::function<void(const VerovaDriver::Write&)>;
    // Music left, music right, digital left, digital right, CD left, CD right.
    using Gains = std::array<float, 6>;

    // A VOC sample made ready to play: 8-bit unsigned mono PCM, shared by
    // copies; empty when the digital device plays no samples.
    struct RetainedDigital {
        std::string name;
        VornSceneArchive archive = VornSceneArchive::Vorn;
        std::shared_ptr<const std::vector<std::uint8_t>> pcm;
    };

    // Builds the engine for an installation: sound configuration, drivers from
    // INTRO.CC (or loose files beside VORN.DAT), UI tables, CD tracks.
    static std::shared_ptr<VornAudio> installed(const GameInstallation& installation, VornAssetSource& assets,
                                                std::uint64_t origin, bool output,
                                                const std::filesystem::path& romDirectory);

    VornAudio(VornAudioConfig config, VerovaDriver::Bytes musicDriver, Reader reader, std::vector<std::uint8_t> uiData,
              std::uint64_t origin, bool output, WriteObserver writeObserver, std::shared_ptr<VornFmSource> fmSource,
              CdDecoder cdDecoder, std::filesystem::path romDirectory);
    VornAudio(std::uint32_t musicDevice, VerovaDriver::Bytes musicDriver, Reader reader,
              std::vector<std::uint8_t> uiData, std::uint64_t origin, bool output, WriteObserver writeObserver,
              std::shared_ptr<VornFmSource> fmSource, CdDecoder cdDecoder);
    ~VornAudio();
    VornAudio(const VornAudio&) = delete;
    VornAudio& operator=(const VornAudio&) = delete;

    // Devices and options.
    std::uint32_t deviceId() const;
    std::uint16_t digitalDeviceId() const;
    bool hasDmaDigital() const;
    std::uint16_t digitalDma() const;
    bool entranceCaptions(bool speech) const;
    bool unavailableExeDigital() const;
    bool outputActive() const;
    void observeOptions(VornSoundOptions options);
    VornSoundOptions soundOptions() const;

    // The presentation clock.
    void advance(std::uint64_t t);
    void rebaseClock(std::uint64_t t);
    std::optional<std::uint64_t> deadline() const;
    std::uint64_t ticks() const;
    std::uint64_t samples() const;
    bool pending() const;
    const std::string& currentName() const;
    const std::string& loadedName() const;

    // What the output device calls; public so that a caller can render itself.
    bool prepareRender(int rate);
    void render(std::int16_t* out, std::uint64_t frames, int rate);

    void effectSink(std::function<void(unsigned)> sink);
    void digitalSink(std::function<void(const std::string&, VornSceneArchive)> sink);

    // Songs and music requests.
    std::string mapSong(const VornMapGeometry& geometry) const;
    std::string umbraneMapSong(unsigned index) const;
    std::string locationSong(unsigned location, VornSide side) const;
    void requestSong(std::string name, VornSceneArchive archive, unsigned command, std::uint64_t t);
    void requestMap(const VornMapGeometry& geometry, std::uint64_t t);
    void requestMap(VornMapIdentity identity, const VornMapGeometry& geometry, std::optional<std::uint8_t> songIndex,
                    std::uint64_t t, unsigned command);
    void requestLocation(unsigned location, std::uint64_t t, VornSide side);
    void requestInn(std::uint64_t t, VornSide side);
    void enterTitle(std::uint64_t t);
    void leaveTitle(std::uint64_t t);
    bool titleTeardownReady(std::uint64_t t);
    void toggleMusic(bool on, std::uint64_t t);
    void fadeSong(unsigned command, std::uint64_t t);
    bool songFading(std::uint64_t t);
    void startProgram(std::uint64_t t);
    bool startProgram(std::uint64_t t, VornAudioProgram program);
    void constructionStartedProgram();
    // A loose file of the admitted program folder replaces the archive member
    // of that name; the folder itself is not read again.
    static std::vector<std::uint8_t> readProgramResource(const VornAdmittedFolder& folder, const std::string& name,
                                                         VornSceneArchive archive, const Reader& fallback);

    // Digital samples and sound effects.
    RetainedDigital retainDigital(const std::string& name, VornSceneArchive archive) const;
    std::uint64_t digitalDuration(const std::string& name, VornSceneArchive archive) const;
    void startDigital(const RetainedDigital& retained, std::uint64_t t);
    void startDigital(const std::string& name, VornSceneArchive archive, std::uint64_t t);
    void stopDigital(std::uint64_t t);
    bool digitalBusy(std::uint64_t t);
    std::optional<std::uint64_t> digitalDeadline(std::uint64_t t);
    void latchDigitalFailureForTest();
    void effect(unsigned effect, std::uint64_t t);
    void weaponEffect(unsigned weapon, std::uint64_t t);
    void missEffect(std::uint64_t t);
    void eventVoice(unsigned voice, std::uint64_t t);

    // CD speech.
    void cdTracks(std::vector<VornCdExtent> extents);
    void retainCdCue(VornEventCdSpeech cue);
    std::optional<VornEventCdSpeech> retainedCdCue() const;
    void selectCdDisc(unsigned disc, std::uint64_t t);
    bool startCd(std::uint64_t t);
    void stopCd(std::uint64_t t);
    bool cdBusy(std::uint64_t t) const;
    std::optional<std::uint64_t> cdDeadline(std::uint64_t t) const;
    bool cdDecodePending() const;
    std::string takeCdNotice();

    // The card mixer.
    void mixer(unsigned level, std::uint64_t t);
    void processMixer(bool on);
    Gains mixerGains() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin
