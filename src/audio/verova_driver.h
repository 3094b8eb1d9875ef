// The music driver interpreter: plays the game's songs and FM sound effects
// the way its DOS music drivers did, tick by tick, from the drivers' own data.
// One class serves every supported driver; `kind` (the configured music
// device) selects the variant:
//   3     stereo FM driver for an OPL3, two register banks
//   1     mono FM driver, first layout
//   2, 6  mono FM driver, second layout (byte-identical resources)
//   4     Rorazi module behind an MPU-401: MIDI messages instead of registers
// The stereo variant keeps its state in members; the mono and Rorazi variants
// keep it where the original drivers kept it, in a writable copy of the
// driver (the image), and look their opcodes up in the driver's own dispatch
// tables. Pure code over byte vectors: no threads, no output device. `tick`,
// `command`, `effect`, `load` and `restartProgram` run inside the audio
// callback and never allocate: return stacks are reserved at construction and
// a re-initialisation copies the driver into the image's existing storage.
// All multi-byte values in driver and song data are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrin {

class VerovaDriver {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // One chip register write: 0x000-0x0FF first bank, 0x100-0x1FF second.
    struct Write {
        std::uint64_t tick = 0;  // the driver's tick count when it was made
        std::uint32_t reg = 0;
        std::uint8_t value = 0;
        bool inTick = false;  // made inside `tick`

        bool operator==(const Write&) const = default;
    };

    // One MIDI message, stamped in nanoseconds on the MPU-401 timeline. Built on
    // the emitter's stack; only the first `size` bytes are meaningful, the
    // rest is left uninitialised so that a short message costs no clearing.
    struct MidiWrite {
        static constexpr std::uint64_t kCapacity = 4096;

        std::uint64_t tick = 0;
        std::uint64_t time = 0;
        std::array<std::uint8_t, kCapacity> bytes;
        std::uint64_t size = 0;
        bool inTick = false;
    };

    using WriteSink = std::function<void(const Write&)>;
    using MidiSink = std::function<void(const MidiWrite&)>;
    using MpuNotifier = std::function<void(unsigned)>;

    // A bytecode stream: the song (music) or the driver's effect programs.
    struct Stream {
        Bytes data;                  // null when nothing is loaded
        std::uint64_t position = 0;  // next bytecode byte
        std::uint64_t start = 0;     // where a loop goes back to
        bool active = false;
        std::uint32_t wait = 0;  // ticks left before the stream runs again
        std::array<std::uint64_t, 16> instruments{};
        std::vector<std::uint64_t> returns;  // at most 16 subroutine return offsets
    };

    struct Slide {
        std::uint8_t active = 0;
        std::uint8_t step = 0;
        std::uint8_t accumulator = 255;
        std::int16_t delta = 0;
    };

    static constexpr std::uint64_t kReturnDepth = 16;

    // Runs the variant's initialisation; the first writes (or messages) go
    // out from here, not inside a tick. Failures are runtime errors with the
    // variant's message; the sinks may be empty.
    VerovaDriver(Bytes driver, WriteSink writeSink, std::uint32_t kind, MidiSink midiSink = {},
                 MpuNotifier mpuNotifier = {});

    // Replaces the song (the previous one is released); `play` starts it from
    // its beginning, otherwise the music stream carries on at its offset.
    void load(Bytes song, bool play);
    // 0 stop, 1 start the song, 2..255 fade at that speed, 256 mixer/volume.
    void command(std::uint32_t n, std::uint32_t value);
    // Starts effect program n (0..180).
    void effect(std::uint32_t n);
    void tick();
    // The mono and Rorazi variants start their program afresh; stereo: nothing.
    void restartProgram();

    // The drivers tick at 1193182 / 16390 Hz (the PC timer with divisor 16390).
    // First 49716 Hz chip sample at or after tick t.
    static std::uint64_t sampleBoundary(std::uint64_t tick);
    // First sample of a `rate` Hz clock (at most 48 kHz or so) at or after tick t.
    static std::uint64_t rateBoundary(std::uint64_t tick, std::uint64_t rate);
    // Whole ticks elapsed at a time in nanoseconds.
    static std::uint64_t clockTicks(std::uint64_t nanoseconds);
    // Time of tick t in nanoseconds, rounded up.
    static std::uint64_t clockBoundary(std::uint64_t tick);

    std::uint32_t kind() const { return kind_; }
    std::uint64_t ticks() const { return ticks_; }
    std::uint32_t fadeSpeed() const { return fadeSpeed_; }  // a fade runs while non-zero
    std::uint32_t fadeAccumulator() const { return fadeAccumulator_; }
    std::int32_t fadeCounter() const { return fadeCounter_; }
    std::uint8_t mixerByte() const { return mixerByte_; }
    const Stream& music() const { return music_; }
    const Stream& effects() const { return effects_; }
    const std::array<Slide, 9>& slides() const { return slides_; }
    // Stereo state; unused by the other variants.
    const std::array<std::uint16_t, 9>& frequencies() const { return frequencies_; }
    std::uint8_t patchLevel(unsigned bank, unsigned channel) const { return patchLevels_[bank][channel]; }
    std::uint8_t attenuation(unsigned bank, unsigned channel) const { return attenuations_[bank][channel]; }
    // The mono and Rorazi variants' writable driver copy; empty for stereo.
    const std::vector<std::uint8_t>& image() const { return image_; }

    // The Rorazi variant's output time, kept up to date by the owner.
    std::uint64_t now() const { return now_; }
    void setNow(std::uint64_t nanoseconds) { now_ = nanoseconds; }
    // The MPU-401 timeline that stamps the messages.
    std::uint64_t reference() const { return reference_; }

    // The MPU-401 interface model of the Rorazi variant. Every interaction
    // advances `reference` by what the original driver's port accesses cost.
    void rolMpuCommand(unsigned command);
    void rolMpuPoll(unsigned mask);  // 0x40 ready to receive, 0x80 data available
    void rolMpuReply(std::uint8_t reply);
    void rolMpuUpdate();
    void rolMpuData();

private:
    enum class Outcome { Next, Yield, End };
    using Step = Outcome (VerovaDriver::*)(Stream&, bool isEffect);

    // Shared by the variants.
    static std::uint16_t word(const std::vector<std::uint8_t>& bytes, std::uint64_t offset);
    static std::uint8_t byte(Stream& stream);
    static bool due(Stream& stream);
    static void skipThrough(Stream& stream, std::uint8_t terminator);
    static std::uint16_t slid(std::uint16_t frequency, std::int16_t delta);
    static bool slideCarry(Slide& slide);
    static void returnFrom(Stream& stream);
    static Outcome endOrReturn(Stream& stream, unsigned n, bool loop);
    std::uint16_t dispatch(std::uint64_t table, std::uint8_t opcode) const;
    bool run(Stream& stream, bool isEffect, Step step, const char* noYield);
    void call(Stream& stream);
    void delay(Stream& stream, unsigned n);
    void startSong();
    bool effectAccepted(std::uint32_t n) const;
    void startEffect(std::uint64_t offset);
    bool fadeStep();
    void clearStreams();
    void write(std::uint32_t reg, std::uint8_t value);
    std::uint8_t imageByte(std::uint64_t offset) const;
    void setImageByte(std::uint64_t offset, std::uint8_t value);
    std::uint16_t imageWord(std::uint64_t offset) const;
    void rolWord(std::uint64_t offset, std::uint16_t value);

    // Stereo.
    void stereoInit();
    bool enabled(unsigned channel) const;
    std::uint16_t note(std::uint8_t d) const;
    void tone(unsigned channel, std::uint16_t frequency);
    void level(unsigned bank, unsigned channel, std::uint8_t attenuation);
    void levelOpcode(unsigned channel, std::uint8_t which, std::uint8_t attenuation);
    void pitch(unsigned channel, std::uint8_t d);
    void noteOn(unsigned channel, std::uint8_t d);
    void patch(Stream& stream, unsigned channel, std::uint8_t instrument);
    void stopMusic();
    void resetEffects();
    bool execute(Stream& stream, bool isEffect);
    Outcome stereoStep(Stream& stream, bool isEffect);
    void postprocess();
    void stereoCommand(std::uint32_t n, std::uint32_t value);
    void stereoEffect(std::uint32_t n);

    // Mono FM.
    struct MonoLayout;
    const MonoLayout& mono() const;
    void monoInit();
    bool monoGate(unsigned handler, unsigned channel) const;
    std::uint16_t monoFreq(unsigned channel) const;
    void monoCache(unsigned channel, std::uint16_t frequency);
    std::uint16_t monoNote(std::uint8_t d) const;
    void monoTone(unsigned channel, std::uint16_t frequency);
    void monoLevel(unsigned channel, std::uint8_t attenuation);
    void monoPatch(Stream& stream, unsigned channel, std::uint8_t instrument);
    void monoStop();
    void monoResetEffects();
    bool monoExecute(Stream& stream, bool isEffect);
    Outcome monoStep(Stream& stream, bool isEffect);
    void monoPostprocess();
    void monoSlideTimeout();
    void monoCommand(std::uint32_t n, std::uint32_t value);
    void monoEffect(std::uint32_t n);

    // Rorazi MPU-401.
    void rolInit();
    void rolShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, unsigned count);
    void rolSysEx(const std::vector<std::uint8_t>& bytes, std::uint64_t& position, bool paced);
    void rolEach(std::uint8_t base, std::uint8_t data1, std::uint8_t data2);
    void rolVolumes(std::uint8_t volume);
    void rolExpression(unsigned channel, std::uint8_t value);
    std::uint8_t rolNote(std::uint8_t d) const;
    void rolNoteOff(unsigned channel, std::uint8_t key);
    void rolStop();
    void rolCommand(std::uint32_t n, std::uint32_t value);
    bool rolExecute(Stream& stream, bool isEffect);
    Outcome rolStep(Stream& stream, bool isEffect);
    void rolPostprocess();
    void rolEffect(std::uint32_t n);
    void rolEmit(MidiWrite& message);

    Bytes driver_;
    WriteSink writeSink_;
    MidiSink midiSink_;
    MpuNotifier mpuNotifier_;
    Stream music_;
    Stream effects_;
    std::uint32_t kind_ = 0;
    std::vector<std::uint8_t> image_;
    std::array<std::uint16_t, 9> frequencies_{};
    std::array<std::array<std::uint8_t, 9>, 2> patchLevels_{};
    std::array<std::array<std::uint8_t, 9>, 2> attenuations_{};
    std::array<Slide, 9> slides_{};
    std::uint32_t fadeSpeed_ = 0;
    std::uint32_t fadeAccumulator_ = 0;
    std::int32_t fadeCounter_ = 0;
    std::uint8_t mixerByte_ = 255;
    std::uint64_t ticks_ = 0;
    std::uint64_t now_ = 0;
    std::uint64_t reference_ = 0;
    std::array<std::uint8_t, 32> replies_{};
    std::uint32_t replyHead_ = 0;
    std::uint32_t replyCount_ = 0;
    std::int32_t pending_ = -1;
    std::uint64_t resetDeadline_ = 0;
    bool resetting_ = false;
    bool inTick_ = false;
};

}  // namespace kestrin
