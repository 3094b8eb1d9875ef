// Fixture writers for the music driver resources, with our own tables and
// programs: "verova" (stereo FM), "admus"/"blastmus" (mono FM, the two
// layouts) and "rolmus" (Rorazi MPU-401). Every field is settable by name and
// the defaults give a valid image of the minimum size. Effect programs follow
// the minimum size in ascending effect order; effects without a program point
// at a single end opcode inside the image. `size` truncates or pads the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "audio/verova_driver.h"

namespace kestrin::test {

// Offsets every image shares the form of.
struct DriverPrograms {
    std::map<unsigned, std::vector<std::uint8_t>> effects;  // effect number → program
    std::map<unsigned, std::uint16_t> effectOffsets;        // overrides of table entries
    std::optional<std::size_t> size;
};

// The conventional OPL operator offsets of channels 0..8.
inline constexpr std::array<std::uint8_t, 9> kModulatorOffsets{0, 1, 2, 8, 9, 10, 16, 17, 18};
inline constexpr std::array<std::uint8_t, 9> kCarrierOffsets{3, 4, 5, 11, 12, 13, 19, 20, 21};
// Our F-number table: twelve notes of an octave, repeated with an offset.
std::array<std::uint16_t, 32> defaultFNumbers();

struct VerovaImage : DriverPrograms {
    static constexpr std::size_t kMinimumSize = 3142;
    static constexpr std::size_t kEffectTable = 2780;
    static constexpr std::size_t kEndProgram = 1000;

    std::uint16_t channel7Mode = 0;
    std::array<std::uint8_t, 9> patchLevels0{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
    std::array<std::uint8_t, 9> patchLevels1{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    std::array<std::uint8_t, 9> attenuations0{10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::array<std::uint8_t, 9> attenuations1{20, 21, 22, 23, 24, 25, 26, 27, 28};
    std::array<std::uint16_t, 9> frequencies{};
    std::uint8_t fadeAccumulator = 0;
    std::array<std::uint8_t, 9> modulators = kModulatorOffsets;
    std::array<std::uint8_t, 9> carriers = kCarrierOffsets;
    std::array<std::uint16_t, 32> fNumbers = defaultFNumbers();

    std::vector<std::uint8_t> bytes() const;
    VerovaDriver::Bytes shared() const;
};

enum class MonoLayout { First, Second };  // "admus" (kind 1), "blastmus" (kinds 2 and 6)

// Handler numbers of the mono program; 16 is the no-op.
inline constexpr unsigned kMonoNoOp = 16;

struct MonoImage : DriverPrograms {
    static constexpr std::size_t kEndProgram = 1000;

    MonoLayout layout = MonoLayout::Second;
    std::uint16_t channel7Mode = 0;
    std::array<std::uint8_t, 9> ksl{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
    std::array<std::uint8_t, 9> attenuations{10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::array<std::uint16_t, 9> frequencies{};
    std::array<std::uint16_t, 16> musicInstruments{};
    std::array<std::uint16_t, 16> effectInstruments{};
    std::uint16_t slideCounter = 0;  // first layout only
    std::uint8_t fadeAccumulator = 0;
    std::uint8_t volume = 127;
    std::array<std::uint8_t, 9> modulators = kModulatorOffsets;
    std::array<std::uint8_t, 9> carriers = kCarrierOffsets;
    std::array<std::uint16_t, 32> fNumbers = defaultFNumbers();
    // Handler of each command nibble; the defaults map nibble c to handler c
    // where the stream has one, else to the no-op.
    std::array<unsigned, 16> musicHandlers{0, 1, 2, kMonoNoOp, 4, 4, 6, kMonoNoOp, 8, 9, 10, 11, 12, 13, 14, 15};
    std::array<unsigned, 16> effectHandlers{0, 1, 2, 3, kMonoNoOp, kMonoNoOp, 6, 7, 8, 9, kMonoNoOp, kMonoNoOp, 12, 13, 14, 15};
    std::map<unsigned, std::uint16_t> musicDispatch;   // raw table overrides
    std::map<unsigned, std::uint16_t> effectDispatch;

    std::uint32_t kind() const { return layout == MonoLayout::First ? 1 : 2; }
    std::size_t minimumSize() const { return layout == MonoLayout::First ? 2783 : 2745; }
    std::size_t effectTable() const { return layout == MonoLayout::First ? 2421 : 2383; }
    // The handler offset the original program has for a handler.
    static std::uint16_t target(MonoLayout layout, bool effect, unsigned handler);

    std::vector<std::uint8_t> bytes() const;
    VerovaDriver::Bytes shared() const;
};

// Handlers of the Rorazi program, named by stream.
enum class RolHandler {
    NoOp, Call, Delay, Define, Expression, PitchBend, SweepOff, SkipTwo, SweepOn, Pan,
    NoteOff, NoteOn, MusicExpression, SysEx, Program, SkipThree, End,
};

struct RolmusImage : DriverPrograms {
    static constexpr std::size_t kMinimumSize = 4693;
    static constexpr std::size_t kEffectTable = 4331;
    static constexpr std::size_t kEndProgram = 1000;
    static constexpr std::array<std::size_t, 13> kSysExOffsets{2694, 2748, 4259, 3009, 4271, 3259, 4283,
                                                               3509, 4295, 3759, 4307, 4009, 4319};

    std::uint16_t sweepCounter = 0;
    std::uint8_t fadeAccumulator = 0;
    std::array<std::uint8_t, 16> effectPrograms{};
    std::array<std::uint8_t, 16> musicPrograms{};
    std::array<std::uint8_t, 16> keys{255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255};
    std::array<std::uint16_t, 16> sweepSteps{};
    std::array<std::uint16_t, 16> sweepValues{};
    std::array<std::uint8_t, 16> expressions{100, 100, 100, 100, 100, 100, 100, 100,
                                             100, 100, 100, 100, 100, 100, 100, 100};
    std::uint8_t volume = 100;
    std::uint8_t rhythmVolume = 90;
    std::uint16_t noNoteOff = 0;
    std::array<std::uint8_t, 32> keyTable = defaultKeyTable();
    // Body of each initialisation SysEx, without its 0xF7 terminator.
    std::array<std::vector<std::uint8_t>, 13> sysEx = defaultSysEx();
    std::map<unsigned, RolHandler> musicHandlers;   // overrides of the default nibble → handler map
    std::map<unsigned, RolHandler> effectHandlers;
    std::map<unsigned, std::uint16_t> musicDispatch;  // raw table overrides
    std::map<unsigned, std::uint16_t> effectDispatch;

    static std::array<std::uint8_t, 32> defaultKeyTable();
    static std::array<std::vector<std::uint8_t>, 13> defaultSysEx();
    static std::uint16_t target(bool effect, RolHandler handler);

    std::vector<std::uint8_t> bytes() const;
    VerovaDriver::Bytes shared() const;
};

}  // namespace kestrin::test
