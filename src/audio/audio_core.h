// The state of the audio engine and who may touch it. The game thread owns the
// clock, the game-side driver and the song, digital, CD and mixer state; the
// device thread owns the streams, the buffers it plays and the active gains;
// the CD worker owns its retired buffers. Hand-overs between them go through
// three mutexes (CD, digital, mixer), never held together and never held
// while calling a driver, a stream or the decoder.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "audio/card_mixer.h"
#include "audio/fm_source.h"

namespace kestrin {

// The game notice of an output device that failed for good; the device's
// own text, with its reason, goes to the log.
inline constexpr const char* kDeviceLost = "Audio output unavailable. Continuing without sound.";
// How every CD speech notice begins, before its reason.
inline constexpr const char* kCdUnavailable = "CD speech unavailable: ";

// Resource names compare in ASCII lower case; other bytes stay as they are.
std::string audioAsciiLower(std::string text);

// Whether a converter stream can hold anything but silence. A converter keeps
// far less than `kSilentFrames` source frames (queued output and filter
// history), so once it has been fed that many silent frames in a row, or was
// just made or cleared, pulling it gives exact zeros for as long as its source
// stays silent: the mix then leaves it alone. Device thread.
struct VornStreamSilence {
    static constexpr std::uint64_t kSilentFrames = 32'768;

    // A block the producer handed to the converter.
    void fed(const std::int16_t* block, std::uint64_t frames);
    // The converter was made or cleared: it holds nothing.
    void emptied() { silentFrames = kSilentFrames; }
    bool quiet() const { return silentFrames >= kSilentFrames; }

    std::uint64_t silentFrames = kSilentFrames;
};

struct VornAudio::Impl {
    struct Song {
        std::string name;
        VornSceneArchive archive = VornSceneArchive::Vorn;
        std::uint32_t command = 0;
    };
    struct CdJob {
        std::uint64_t generation = 0;
        VornCdRequest request;
    };
    using Pcm = std::shared_ptr<const std::vector<std::uint8_t>>;
    using CdBuffer = std::shared_ptr<const std::vector<std::int16_t>>;

    static constexpr std::uint64_t kCdChunk = 128;  // frames per mixing chunk

    Impl(VornAudioConfig config, VerovaDriver::Bytes musicDriver, Reader reader, std::vector<std::uint8_t> uiData,
         std::uint64_t origin, bool output, WriteObserver writeObserver, std::shared_ptr<VornFmSource> fmSource,
         CdDecoder cdDecoder, std::filesystem::path romDirectory);
    ~Impl();

    // The position of a presentation time, with the checks of a stamped
    // action or timed query: "Audio action predates presentation clock
    // origin", "Presentation clock exhausted".
    std::uint64_t position(std::uint64_t t) const;
    // A stamped action's clock handling; returns the position of t.
    std::uint64_t stamp(std::uint64_t t);
    void advanceClock(std::uint64_t t);
    void advance(std::uint64_t t);
    void startProgram();
    bool prepareRender(int rate);
    void render(std::int16_t* out, std::uint64_t frames, int rate);
    VerovaDriver::Bytes read(const Song& song) const;
    void load(const Song& song, bool start, VerovaDriver::Bytes bytes);
    void decodeCd();
    void removed();

    // Game-thread helpers.
    void command(unsigned number, unsigned value);
    void serveSong();
    // Drops a song that cannot be read or played: the music stops, the game
    // goes on with a notice, the failure's text; a fault of the game folder
    // is told in the player's words (vornGameFolderSentence) and the log
    // keeps the text.
    void dropSong(const std::exception& failure);
    // `shown` becomes the game notice, `logged` a line of the log.
    void notice(const std::string& text);
    void notice(const std::string& shown, const std::string& logged);
    void clearCdHandover();
    void publishGains(const Gains& gains);
    bool soundOn() const { return options.effects != 0; }
    bool dmaDigital() const;

    // Fixed after construction.
    VornAudioConfig config;
    std::uint32_t musicId = 0;
    std::array<std::string, 6> voiceNames;
    std::array<std::uint32_t, 35> weaponEffects{};
    std::vector<std::string> hollinMusic;
    std::vector<std::string> umbraneMusic;
    std::vector<std::string> locationMusic;
    std::array<std::uint32_t, 6> wallKindSongs{};
    Reader reader;
    CdDecoder cdDecoder;
    bool outputRequested = false;

    // Game thread.
    VornSoundOptions options{1, 1, 0, 1};
    std::function<void(unsigned)> effectObserver;
    std::function<void(const std::string&, VornSceneArchive)> digitalObserver;
    std::uint64_t last = 0;
    std::uint64_t elapsed = 0;
    std::uint64_t samplePosition = 0;
    std::uint64_t tickAccumulator = 0;
    std::unique_ptr<VerovaDriver> driver;
    std::shared_ptr<VornFmSource> fm;
    bool fmLive = false;
    bool programStarted = false;
    std::string currentName;
    std::string loadedName;
    VerovaDriver::Bytes loadedBytes;
    std::optional<Song> pendingSong;
    std::optional<Song> deferredSong;
    bool leavingTitle = false;
    std::uint64_t digitalEnd = 0;
    bool digitalLatch = false;
    bool digitalUnsupportedReported = false;
    std::uint64_t cdEnd = 0;
    std::uint32_t disc = 1;
    std::optional<VornEventCdSpeech> retainedCue;
    std::vector<VornCdExtent> cdExtents;
    std::string gameNotice;
    // The installation's folder, which a song's fault of the game folder names.
    std::filesystem::path gameFolder;
    VornCardMixer cardMixer;
    bool mixerSwitch = false;
    std::unique_ptr<VornOutputDevice> device;

    // CD mutex.
    mutable std::mutex cdMutex;
    std::condition_variable cdWake;
    std::string cdNotice;
    std::optional<CdJob> cdJob;
    std::uint64_t cdGeneration = 0;
    bool stop = false;
    bool decodePending = false;
    CdBuffer decodedSlot;
    bool fresh = false;

    // Digital mutex.
    std::mutex digitalMutex;
    Pcm pendingDigital;
    bool newDigital = false;

    // Mixer mutex.
    std::mutex mixerMutex;
    Gains pendingGains{};
    bool newGains = false;

    // Device thread.
    VornAudioOutput output;
    std::unique_ptr<VornOutputStream> musicStream;
    std::unique_ptr<VornOutputStream> cdStream;
    int preparedRate = 0;
    CdBuffer cdBuffer;
    std::uint64_t cdPosition = 0;
    Pcm digital;
    std::uint64_t digitalPosition = 0;
    Gains activeGains{};
    SdlAudioStream::Producer musicProducer;
    SdlAudioStream::Producer cdProducer;
    VornStreamSilence musicSilence;
    VornStreamSilence cdSilence;
    std::array<std::int16_t, 2 * kCdChunk> cdScratch{};

    std::thread worker;
};

}  // namespace kestrin
