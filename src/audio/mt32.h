// MT-32 output: finds and identifies the MT-32 ROM files the player provides,
// builds the ROM set (control and PCM images, merged from split halves where
// needed) and drives a synthesiser with the Rorazi driver's MIDI messages,
// keeping count of how full the synthesiser's MIDI queue is. No MT-32
// emulator is available on this host: the production synthesiser factory
// makes none, so MT-32 music is silent, whatever ROM files the player has,
// with the notice "No MT-32 emulator here: the music stays silent." The
// identification report of the diagnostics command comes from here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

enum class VornMt32RomRole : std::uint8_t {
    Whole,
    EvenBytes,  // first of an interleaved pair: the even bytes of the whole
    OddBytes,   // second of an interleaved pair: the odd bytes
    LowHalf,    // first half of the whole
    HighHalf,   // second half
};

// One known ROM file: its exact size, its SHA-1 (40 lower-case hex digits),
// its short name and its part in a split pair.
struct VornMt32Rom {
    std::string shortName;
    std::uint64_t size = 0;
    std::string sha1;
    VornMt32RomRole role = VornMt32RomRole::Whole;
};

using VornMt32Catalogue = std::vector<VornMt32Rom>;

// The ROMs the program recognises: the MT-32 1.07 control ROM (whole or as
// its even/odd pair) and the MT-32 PCM ROM (whole or as its two halves).
const VornMt32Catalogue& vornMt32Catalogue();

// The catalogue entry whose size and SHA-1 match the bytes, or null.
const VornMt32Rom* vornIdentifyMt32Rom(const std::vector<std::uint8_t>& bytes, const VornMt32Catalogue& catalogue);

struct VornMt32RomSet {
    struct File {
        std::filesystem::path path;
        std::vector<std::uint8_t> bytes;
        std::string shortName;
    };
    struct Image {
        std::vector<std::uint8_t> bytes;
        std::string shortName;  // identification of the (merged) image; empty when unknown
    };

    std::vector<File> files;  // the recognised candidates, in candidate order
    bool hasControl = false;
    bool hasPcm = false;
    Image control;
    Image pcm;
    std::string notice;  // empty when the set is usable

    bool usable() const { return notice.empty(); }
};

// Reads every candidate whose size is one of the catalogue's sizes and keeps
// those it identifies; unreadable files are skipped. The control image is the
// whole 1.07 ROM, else its two halves merged; the PCM image likewise.
VornMt32RomSet vornMt32RomSet(const std::vector<std::filesystem::path>& candidates,
                              const VornMt32Catalogue& catalogue);

// <data folder>/Kestrin/roms ($XDG_DATA_HOME or ~/.local/share); empty when
// that folder cannot be named.
std::filesystem::path vornMt32RomFolder();

// The emulator behind VornMt32. Messages are stamped on its 32000 Hz clock.
// VornMt32 opens it in this order: `setQueueSize`, `configure`, `open`, then
// `queueCapacity`; a synthesiser that is dropped is closed.
class VornMt32Synth {
public:
    // What `configure` sets, each the emulator's setting of that name.
    struct Settings {
        std::uint32_t sysexStorage = 65536;  // one buffer of that many bytes for queued SysEx data
        bool immediateMidiDelay = true;      // MIDI delay mode: immediate
        bool niceDacInput = true;            // DAC input mode: nice
        bool niceAmpRamp = true;
        bool nicePanning = true;
        bool nicePartialMixing = true;
        bool signed16Renderer = true;    // renderer type: 16-bit signed
        bool accurateAnalogOutput = true;  // analog output mode given to `open`
    };

    virtual ~VornMt32Synth() = default;
    // Asks for a MIDI event queue of `entries`; returns the size granted.
    virtual std::uint32_t setQueueSize(std::uint32_t entries) = 0;
    virtual void configure(const Settings& settings) = 0;
    virtual bool open(const std::vector<std::uint8_t>& control, const std::vector<std::uint8_t>& pcm) = 0;
    // Entries of the MIDI event queue once open.
    virtual std::uint32_t queueCapacity() const = 0;
    // False when the message is refused (the queue is full).
    virtual bool playMsg(std::uint32_t packed, std::uint32_t timestamp) = 0;
    virtual bool playSysex(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t timestamp) = 0;
    // Interleaved 16-bit stereo at 48000 Hz.
    virtual void render(std::int16_t* out, std::size_t frames) = 0;
    // Read position of the MIDI event queue: entries consumed, modulo the
    // queue's size.
    virtual std::uint32_t queueReadPosition() const = 0;
};

using VornMt32SynthFactory = std::function<std::unique_ptr<VornMt32Synth>()>;

// This host's synthesiser: none, since there is no MT-32 emulator. A factory
// that makes none leaves VornMt32 unavailable without reading a ROM.
std::unique_ptr<VornMt32Synth> vornMt32Synth();

class VornMt32 {
public:
    struct Identification {
        std::filesystem::path folder;
        std::string control;  // "identified (MT-32 control 1.07)", "missing" or "wrong or incomplete"
        std::string pcm;      // "identified (MT-32 PCM)", "missing" or "wrong or incomplete"
    };

    // Every regular file directly inside the folder (empty: the player ROM
    // folder) is a candidate. The catalogue and the synthesiser are seams for
    // tests; the program uses the defaults.
    explicit VornMt32(const std::filesystem::path& folder, const VornMt32Catalogue& catalogue = vornMt32Catalogue(),
                      const VornMt32SynthFactory& synth = vornMt32Synth);
    explicit VornMt32(const std::vector<std::filesystem::path>& candidates,
                      const VornMt32Catalogue& catalogue = vornMt32Catalogue(),
                      const VornMt32SynthFactory& synth = vornMt32Synth);
    ~VornMt32();
    VornMt32(const VornMt32&) = delete;
    VornMt32& operator=(const VornMt32&) = delete;

    bool available() const;
    // Why MT-32 output is unavailable; empty when it is available.
    const std::string& notice() const;

    // Queues one MIDI message (a record with time in nanoseconds, bytes and
    // size); ignored while unavailable.
    template <class Message>
    void send(const Message& message) {
        sendBytes(message.time, std::data(message.bytes), message.size);
    }
    void sendBytes(std::uint64_t time, const std::uint8_t* bytes, std::uint64_t size);

    // `frames` stereo frames; silence while unavailable.
    void render(std::int16_t* out, std::size_t frames);

    // Whether that many more messages with that many SysEx bytes fit.
    bool hasHeadroom(std::uint64_t messages, std::uint64_t sysexBytes) const;

    // What the folder (empty: the player ROM folder) holds; file-system
    // failures while listing the folder throw.
    static Identification identify(const std::filesystem::path& folder);
    static Identification identify(const std::filesystem::path& folder, const VornMt32Catalogue& catalogue);

    // Timestamp on the synthesiser's 32000 Hz clock of a time in nanoseconds.
    static std::uint32_t timestamp(std::uint64_t nanoseconds);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin
