// Driver resource writers: explicit little-endian fields at the drivers' offsets.
#include "support/audio/driver_images.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kestrin::test {

namespace {

// The checked at() throws when a field lies outside the image; the put helpers never grow it, so
// the caller must size it first.
void put8(std::vector<std::uint8_t>& image, std::size_t at, std::uint8_t value) { image.at(at) = value; }

// Low byte first: 0x1234 at 15 puts 0x34 at 15 and 0x12 at 16.
void put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value) {
    image.at(at) = static_cast<std::uint8_t>(value);
    image.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

template <std::size_t N>
void putBytes(std::vector<std::uint8_t>& image, std::size_t at, const std::array<std::uint8_t, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        put8(image, at + i, values[i]);
    }
}

template <std::size_t N>
void putWords(std::vector<std::uint8_t>& image, std::size_t at, const std::array<std::uint16_t, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        put16(image, at + 2 * i, values[i]);
    }
}

// The effect table and programs, then the final size. `endProgram` holds one
// end opcode that every effect without a program plays.
std::vector<std::uint8_t> finish(std::vector<std::uint8_t> image, const DriverPrograms& programs,
                                 std::size_t effectTable, std::size_t endProgram) {
    // The image must already cover the end opcode and the 362 bytes of the effect table (181
    // entries of two bytes), since only the programs below are appended.
    put8(image, endProgram, 0xF0);
    for (unsigned n = 0; n < 181; ++n) {
        put16(image, effectTable + 2 * n, static_cast<std::uint16_t>(endProgram));
    }
    // A program starts where the image ends at that moment. With an image of 3000 bytes, a first
    // program of 10 bytes gets offset 3000 and the next one 3010. The offset must be taken before
    // the insert, and it must fit in 16 bits.
    for (const auto& [n, program] : programs.effects) {
        put16(image, effectTable + 2 * n, static_cast<std::uint16_t>(image.size()));
        image.insert(image.end(), program.begin(), program.end());
    }
    // Written after the programs, so a raw offset wins over a program given for the same effect.
    // It is stored as it is, wherever it points.
    for (const auto& [n, offset] : programs.effectOffsets) {
        put16(image, effectTable + 2 * n, offset);
    }
    // Comes last because it may cut as well as pad: a smaller size drops the tail of the appended
    // programs while their table entries still point there, and a larger one adds zeros.
    if (programs.size) {
        image.resize(*programs.size, 0);
    }
    return image;
}

// Moves the bytes into shared ownership without copying them; being const, they cannot be changed
// through the returned pointer.
VerovaDriver::Bytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace

std::array<std::uint16_t, 32> defaultFNumbers() {
    static constexpr std::uint16_t kOctave[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                                  0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};
    std::array<std::uint16_t, 32> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Each further run of twelve entries is raised by 3, so all 32 values differ: entry 0 is
        // 0x157, entry 12 is 0x15A and entry 31 is 0x202 + 6 = 0x208.
        table[i] = static_cast<std::uint16_t>(kOctave[i % 12] + (i / 12) * 3);
    }
    return table;
}

std::vector<std::uint8_t> VerovaImage::bytes() const {
    // Starts from zeros, so bytes that no field covers read as zero.
    std::vector<std::uint8_t> image(kMinimumSize, 0);
    put16(image, 15, channel7Mode);
    putBytes(image, 233, patchLevels0);
    putBytes(image, 242, patchLevels1);
    putBytes(image, 251, attenuations0);
    putBytes(image, 260, attenuations1);
    putWords(image, 269, frequencies);
    put8(image, 403, fadeAccumulator);
    putBytes(image, 420, modulators);
    putBytes(image, 429, carriers);
    putWords(image, 438, fNumbers);
    return finish(std::move(image), *this, kEffectTable, kEndProgram);
}

VerovaDriver::Bytes VerovaImage::shared() const { return share(bytes()); }

// Looks up the code offset of a handler, which depends on the stream as well as the layout:
// handler 8 is 0x5D1 for music in the first layout but 0x5EB for effects in the second. Handlers
// 4, 10 and 11 exist only for music, 3 and 7 only for effects.
std::uint16_t MonoImage::target(MonoLayout layout, bool effect, unsigned handler) {
    struct Row {
        unsigned handler;
        std::uint16_t first;
        std::uint16_t second;
    };
    static constexpr Row kMusic[] = {
        {0, 0x789, 0x77E},  {1, 0x7F2, 0x7E7},  {2, 0x804, 0x7F9},  {kMonoNoOp, 0x56E, 0x56C},
        {4, 0x56C, 0x56A},  {6, 0x56D, 0x56B},  {8, 0x5D1, 0x5CF},  {9, 0x613, 0x611},
        {10, 0x67C, 0x67A}, {11, 0x562, 0x560}, {12, 0x713, 0x70B}, {13, 0x705, 0x6FD},
        {14, 0x6C5, 0x6C3}, {15, 0x815, 0x80A},
    };
    static constexpr Row kEffect[] = {
        {0, 0x7CF, 0x7C4},  {1, 0x7AC, 0x7A1},  {2, 0x7BE, 0x7B3},  {3, 0x69F, 0x69D},
        {kMonoNoOp, 0x56E, 0x56C}, {6, 0x58A, 0x588}, {7, 0x5B1, 0x5AF}, {8, 0x5ED, 0x5EB},
        {9, 0x645, 0x643},  {12, 0x734, 0x72C}, {13, 0x705, 0x6FD}, {14, 0x6C5, 0x6C3},
        {15, 0x83A, 0x82F},
    };
    // The two tables differ in length and so in type; copying the chosen one into a vector gives
    // both branches of the conditional one type.
    for (const Row& row : effect ? std::vector<Row>(std::begin(kEffect), std::end(kEffect))
                                 : std::vector<Row>(std::begin(kMusic), std::end(kMusic))) {
        if (row.handler == handler) {
            return layout == MonoLayout::First ? row.first : row.second;
        }
    }
    // A handler that the stream lacks stops the build of the image instead of leaving a wrong
    // dispatch entry.
    throw std::invalid_argument("no such mono handler for the stream");
}

std::vector<std::uint8_t> MonoImage::bytes() const {
    const bool first = layout == MonoLayout::First;
    std::vector<std::uint8_t> image(minimumSize(), 0);
    put16(image, 15, channel7Mode);
    // Up to the instrument tables the second layout places its fields two bytes later; from 389 on
    // both layouts share their offsets.
    putBytes(image, first ? 235 : 237, ksl);
    putBytes(image, first ? 244 : 246, attenuations);
    putWords(image, first ? 253 : 255, frequencies);
    putWords(image, first ? 284 : 286, musicInstruments);
    putWords(image, first ? 316 : 318, effectInstruments);
    // Only the first layout gets this field written.
    if (first) {
        put16(image, 350, slideCounter);
    }
    put8(image, 389, fadeAccumulator);
    put8(image, 391, volume);
    putBytes(image, 392, modulators);
    putBytes(image, 401, carriers);
    putWords(image, 410, fNumbers);
    // Two tables of 16 words lie back to back: music at 458 to 489, effects at 490 to 521.
    for (unsigned c = 0; c < 16; ++c) {
        put16(image, 458 + 2 * c, target(layout, false, musicHandlers[c]));
        put16(image, 490 + 2 * c, target(layout, true, effectHandlers[c]));
    }
    // Raw offsets replace entries already written, so the handler listed for that command must
    // still be valid for its stream, or target() has thrown before this point.
    for (const auto& [c, offset] : musicDispatch) {
        put16(image, 458 + 2 * c, offset);
    }
    for (const auto& [c, offset] : effectDispatch) {
        put16(image, 490 + 2 * c, offset);
    }
    return finish(std::move(image), *this, effectTable(), kEndProgram);
}

VerovaDriver::Bytes MonoImage::shared() const { return share(bytes()); }

std::array<std::uint8_t, 32> RolmusImage::defaultKeyTable() {
    std::array<std::uint8_t, 32> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Runs from 24 for the first entry to 55 for the last.
        table[i] = static_cast<std::uint8_t>(24 + i);
    }
    return table;
}

std::array<std::vector<std::uint8_t>, 13> RolmusImage::defaultSysEx() {
    std::array<std::vector<std::uint8_t>, 13> bodies;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Only the last two bytes tell the bodies apart: body 3 is 10 00 03 23 in hex. The values
        // stay below 0x80, as MIDI requires of SysEx data, and the closing 0xF7 is left to
        // bytes().
        bodies[i] = {0x10, 0x00, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0x20 + i)};
    }
    return bodies;
}

// NoOp, Pan, SysEx and Program have the same offset in both streams; the other handlers found in
// both differ, so `effect` must match the table being filled.
std::uint16_t RolmusImage::target(bool effect, RolHandler handler) {
    using H = RolHandler;
    struct Row {
        H handler;
        std::uint16_t offset;
    };
    static constexpr Row kMusic[] = {
        {H::Call, 0x8D3}, {H::Delay, 0x901},   {H::Define, 0x913},          {H::NoOp, 0x69A},
        {H::PitchBend, 0x484}, {H::SkipTwo, 0x698}, {H::Pan, 0x880},        {H::NoteOff, 0x6B6},
        {H::NoteOn, 0x701}, {H::MusicExpression, 0x788}, {H::SysEx, 0x7EE}, {H::Program, 0x8A0},
        {H::SkipThree, 0x697}, {H::End, 0x927},
    };
    static constexpr Row kEffect[] = {
        {H::NoOp, 0x69A},   {H::Delay, 0x950},  {H::Define, 0x962},  {H::Expression, 0x7BF},
        {H::SweepOff, 0x870}, {H::SweepOn, 0x84E}, {H::Pan, 0x880},  {H::NoteOff, 0x6F0},
        {H::NoteOn, 0x74C}, {H::SysEx, 0x7EE},  {H::Program, 0x8A0}, {H::End, 0x972},
    };
    for (const Row& row : effect ? std::vector<Row>(std::begin(kEffect), std::end(kEffect))
                                 : std::vector<Row>(std::begin(kMusic), std::end(kMusic))) {
        if (row.handler == handler) {
            return row.offset;
        }
    }
    throw std::invalid_argument("no such rolmus handler for the stream");
}

std::vector<std::uint8_t> RolmusImage::bytes() const {
    using H = RolHandler;
    // Default handlers, indexed by command number; the handler maps need to name only the commands
    // that depart from them.
    static constexpr H kMusic[16] = {H::Call,   H::Delay,  H::Define,          H::NoOp,  H::PitchBend, H::SkipTwo,
                                     H::Pan,    H::NoOp,   H::NoteOff,         H::NoteOn, H::MusicExpression,
                                     H::SysEx,  H::Program, H::NoOp,           H::SkipThree, H::End};
    static constexpr H kEffect[16] = {H::NoOp,  H::Delay,   H::Define, H::Expression, H::SweepOff, H::SweepOn,
                                      H::Pan,   H::NoOp,    H::NoteOff, H::NoteOn,    H::NoOp,     H::SysEx,
                                      H::Program, H::NoOp,  H::NoOp,   H::End};
    std::vector<std::uint8_t> image(kMinimumSize, 0);
    put16(image, 32, sweepCounter);
    put8(image, 39, fadeAccumulator);
    putBytes(image, 82, effectPrograms);
    putBytes(image, 99, musicPrograms);
    putBytes(image, 252, keys);
    putWords(image, 268, sweepSteps);
    putWords(image, 300, sweepValues);
    putBytes(image, 333, expressions);
    put8(image, 349, volume);
    put8(image, 350, rhythmVolume);
    put16(image, 357, noNoteOff);
    putBytes(image, 360, keyTable);
    for (unsigned c = 0; c < 16; ++c) {
        const auto music = musicHandlers.find(c);
        const auto effect = effectHandlers.find(c);
        // By default command 9 is NoteOn, so the word at 384 + 18 = 402 holds 0x701 for music and
        // the one at 434 holds 0x74C for effects.
        put16(image, 384 + 2 * c, target(false, music != musicHandlers.end() ? music->second : kMusic[c]));
        put16(image, 416 + 2 * c, target(true, effect != effectHandlers.end() ? effect->second : kEffect[c]));
    }
    // Applied after the handlers, so a raw offset has the last word for its command.
    for (const auto& [c, offset] : musicDispatch) {
        put16(image, 384 + 2 * c, offset);
    }
    for (const auto& [c, offset] : effectDispatch) {
        put16(image, 416 + 2 * c, offset);
    }
    // Each body must end before the next body or the effect table begins.
    for (std::size_t i = 0; i < kSysExOffsets.size(); ++i) {
        // Room is the distance to the nearest start above this body, found by trying every offset,
        // so their order does not matter. The offsets must lie below the effect table, as the
        // subtraction is unsigned.
        std::size_t room = kEffectTable - kSysExOffsets[i];
        for (std::size_t other : kSysExOffsets) {
            if (other > kSysExOffsets[i]) {
                room = std::min(room, other - kSysExOffsets[i]);
            }
        }
        // The extra byte is for the terminator: a body of 4 bytes needs room for 5.
        if (sysEx[i].size() + 1 > room) {
            throw std::length_error("rolmus SysEx body does not fit");
        }
        std::copy(sysEx[i].begin(), sysEx[i].end(), image.begin() + static_cast<std::ptrdiff_t>(kSysExOffsets[i]));
        // 0xF7 is MIDI's end of exclusive; it goes right behind the body, whatever its length.
        put8(image, kSysExOffsets[i] + sysEx[i].size(), 0xF7);
    }
    return finish(std::move(image), *this, kEffectTable, kEndProgram);
}

VerovaDriver::Bytes RolmusImage::shared() const { return share(bytes()); }

}  // namespace kestrin::test
