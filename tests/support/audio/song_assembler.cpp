// Song assembler and instrument blocks.
#include "support/audio/song_assembler.h"

#include <memory>

namespace kestrin::test {

// Lays out instrument blocks and assembles driver bytecode by appending to one growing byte
// vector. Opcode calls end up in `op` and return the assembler, so that they chain in stream
// order. The channel or number is OR-ed into the opcode's low nibble without a check, so it must
// be 0 to 15 or it alters the opcode. Words go low byte first through `u16`, while `slideOn`
// writes its delta high byte first. Song and effect forms share opcodes with different operand
// counts, so a stream has to use the forms its reader expects.
std::vector<std::uint8_t> Instrument::bytes() const {
    std::vector<std::uint8_t> out;
    out.insert(out.end(), modulator0.begin(), modulator0.end());
    out.insert(out.end(), carrier0.begin(), carrier0.end());
    out.push_back(feedback0);
    out.insert(out.end(), modulator1.begin(), modulator1.end());
    out.insert(out.end(), carrier1.begin(), carrier1.end());
    out.push_back(feedback1);
    // The two banks take 11 bytes each (5 + 5 + 1), so the spares are bytes 22, 23 and 25, and
    // `program` lands at 24.
    out.push_back(0xAA);  // spare
    out.push_back(0xBB);  // spare
    out.push_back(program);
    out.push_back(0xCC);  // spare
    return out;
}

std::vector<std::uint8_t> Instrument::stereoPart() const {
    const std::vector<std::uint8_t> all = bytes();
    return {all.begin(), all.begin() + 22};
}

std::vector<std::uint8_t> Instrument::monoPart() const {
    const std::vector<std::uint8_t> all = bytes();
    return {all.begin(), all.begin() + 11};
}

SongAssembler& SongAssembler::op(std::uint8_t opcode, std::initializer_list<std::uint8_t> operands) {
    bytes_.push_back(opcode);
    bytes_.insert(bytes_.end(), operands.begin(), operands.end());
    return *this;
}

// Low byte first: 0x1234 becomes 34 12.
SongAssembler& SongAssembler::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

SongAssembler& SongAssembler::call(std::uint16_t target) { return op(0x00).u16(target); }

// The short form has no room for 0, because 0x10 with an empty nibble is the long form's opcode.
// So 5 gives 15, 20 gives 10 14 and 0 gives 10 00 (bytes in hex).
SongAssembler& SongAssembler::delay(std::uint8_t ticks) {
    return ticks >= 1 && ticks <= 15 ? op(static_cast<std::uint8_t>(0x10 | ticks)) : op(0x10, {ticks});
}

SongAssembler& SongAssembler::instrument(std::uint8_t n, const Instrument& block) { return instrument(n, block.bytes()); }

// The record is appended as given, whatever its length, so a test can supply just the part a
// variant reads, such as `monoPart()`.
SongAssembler& SongAssembler::instrument(std::uint8_t n, const std::vector<std::uint8_t>& record) {
    op(static_cast<std::uint8_t>(0x20 | n));
    bytes_.insert(bytes_.end(), record.begin(), record.end());
    return *this;
}

SongAssembler& SongAssembler::patch(std::uint8_t channel, std::uint8_t instrument) {
    return op(static_cast<std::uint8_t>(0xC0 | channel), {instrument});
}

SongAssembler& SongAssembler::noteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t second) {
    return op(static_cast<std::uint8_t>(0x90 | channel), {note, second});
}

SongAssembler& SongAssembler::noteOff(std::uint8_t channel, std::uint8_t note) {
    return op(static_cast<std::uint8_t>(0x80 | channel), {note});
}

SongAssembler& SongAssembler::level(std::uint8_t channel, std::uint8_t which, std::uint8_t value) {
    return op(static_cast<std::uint8_t>(0xA0 | channel), {which, value});
}

SongAssembler& SongAssembler::pitch(std::uint8_t channel, std::uint8_t note) {
    return op(static_cast<std::uint8_t>(0x60 | channel), {note});
}

// Same bytes as `pitch`; only the driver reading them makes the operand a pan value.
SongAssembler& SongAssembler::pan(std::uint8_t channel, std::uint8_t value) { return pitch(channel, value); }

// Shares 0x40 with `sweepOff`, which has no operands; here a word follows.
SongAssembler& SongAssembler::pitchBend(std::uint8_t channel, std::uint16_t value) {
    return op(static_cast<std::uint8_t>(0x40 | channel)).u16(value);
}

// The cast keeps the two's complement bits, so channel 1, step 3, delta -2 gives E1 03 FF FE.
SongAssembler& SongAssembler::slideOn(std::uint8_t channel, std::uint8_t step, std::int16_t delta) {
    const auto raw = static_cast<std::uint16_t>(delta);
    return op(static_cast<std::uint8_t>(0xE0 | channel),
              {step, static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw)});
}

SongAssembler& SongAssembler::slideOff(std::uint8_t channel) { return op(static_cast<std::uint8_t>(0xD0 | channel)); }

// The terminator F7 is added here, so `body` comes without it.
SongAssembler& SongAssembler::sysEx(const std::vector<std::uint8_t>& body, std::uint8_t n) {
    op(static_cast<std::uint8_t>(0xB0 | n));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    bytes_.push_back(0xF7);
    return *this;
}

// Useful for `n` up to 14: 15 would give FF, the same byte as `ret`.
SongAssembler& SongAssembler::end(std::uint8_t n) { return op(static_cast<std::uint8_t>(0xF0 | n)); }

SongAssembler& SongAssembler::ret() { return op(0xFF); }

// One operand, where the song's `noteOn` has two after the same opcode. Using the wrong form
// shifts every byte that follows.
SongAssembler& SongAssembler::effectNoteOn(std::uint8_t channel, std::uint8_t note) {
    return op(static_cast<std::uint8_t>(0x90 | channel), {note});
}

// Two operands after 0x30, against the single one of `expression`.
SongAssembler& SongAssembler::effectLevel(std::uint8_t channel, std::uint8_t which, std::uint8_t value) {
    return op(static_cast<std::uint8_t>(0x30 | channel), {which, value});
}

SongAssembler& SongAssembler::keyOff(std::uint8_t channel) { return op(static_cast<std::uint8_t>(0x70 | channel)); }

SongAssembler& SongAssembler::expression(std::uint8_t channel, std::uint8_t value) {
    return op(static_cast<std::uint8_t>(0x30 | channel), {value});
}

// Both words are low byte first: channel 2, step 0x0102, value 0x0304 gives 52 02 01 04 03.
SongAssembler& SongAssembler::sweepOn(std::uint8_t channel, std::uint16_t step, std::uint16_t value) {
    return op(static_cast<std::uint8_t>(0x50 | channel)).u16(step).u16(value);
}

SongAssembler& SongAssembler::sweepOff(std::uint8_t channel) { return op(static_cast<std::uint8_t>(0x40 | channel)); }

// Hands out a copy, so opcodes added later do not reach a driver already holding it.
VerovaDriver::Bytes SongAssembler::shared() const { return std::make_shared<const std::vector<std::uint8_t>>(bytes_); }

}  // namespace kestrin::test
