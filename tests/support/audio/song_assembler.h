// Song assembler for the music driver interpreter: one call per opcode, so that
// a test reads like the bytecode it plays. The same calls assemble effect
// programs (the effect-only forms are named so). Also the 26-byte instrument
// block that every variant reads its own part of.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "audio/verova_driver.h"

namespace kestrin::test {

// An instrument block as a song defines it: the stereo driver reads bytes
// 0..21 (both banks), the mono driver bytes 0..10 (bank 0), the Rorazi driver
// byte 24 (its program number). Operator bytes are in the order of the
// registers 0x20, 0x40, 0x60, 0x80, 0xE0.
struct Instrument {
    std::array<std::uint8_t, 5> modulator0{0x21, 0x11, 0xF2, 0x54, 0x01};
    std::array<std::uint8_t, 5> carrier0{0x31, 0x47, 0xE3, 0x65, 0x02};
    std::uint8_t feedback0 = 0x0A;
    std::array<std::uint8_t, 5> modulator1{0x22, 0x12, 0xD4, 0x43, 0x00};
    std::array<std::uint8_t, 5> carrier1{0x32, 0x88, 0xC5, 0x76, 0x03};
    std::uint8_t feedback1 = 0x06;
    std::uint8_t program = 17;

    std::vector<std::uint8_t> bytes() const;        // 26 bytes
    std::vector<std::uint8_t> stereoPart() const;   // the first 22
    std::vector<std::uint8_t> monoPart() const;     // the first 11
};

class SongAssembler {
public:
    SongAssembler& call(std::uint16_t target);                           // 00 target
    SongAssembler& delay(std::uint8_t ticks);                            // 1n, or 10 w beyond 1..15
    SongAssembler& instrument(std::uint8_t n, const Instrument& block);  // 2n + 26 bytes
    SongAssembler& instrument(std::uint8_t n, const std::vector<std::uint8_t>& record);  // 2n + record
    SongAssembler& patch(std::uint8_t channel, std::uint8_t instrument);  // Cn i (Rorazi: program)
    SongAssembler& noteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t second = 0);  // 9n d x
    SongAssembler& noteOff(std::uint8_t channel, std::uint8_t note = 0);  // 8n d
    SongAssembler& level(std::uint8_t channel, std::uint8_t which, std::uint8_t value);  // An which a
    SongAssembler& pitch(std::uint8_t channel, std::uint8_t note);       // 6n d
    SongAssembler& pan(std::uint8_t channel, std::uint8_t value);        // 6n a (Rorazi)
    SongAssembler& pitchBend(std::uint8_t channel, std::uint16_t value);  // 4n w
    SongAssembler& slideOn(std::uint8_t channel, std::uint8_t step, std::int16_t delta);  // En s hi lo
    SongAssembler& slideOff(std::uint8_t channel);                        // Dn
    SongAssembler& sysEx(const std::vector<std::uint8_t>& body, std::uint8_t n = 0);  // Bn body F7
    SongAssembler& end(std::uint8_t n = 0);                                // Fn
    SongAssembler& ret();                                                  // FF

    // Effect-stream forms.
    SongAssembler& effectNoteOn(std::uint8_t channel, std::uint8_t note);  // 9n d
    SongAssembler& effectLevel(std::uint8_t channel, std::uint8_t which, std::uint8_t value);  // 3n which a
    SongAssembler& keyOff(std::uint8_t channel);                           // 7n
    SongAssembler& expression(std::uint8_t channel, std::uint8_t value);   // 3n a (Rorazi; mono effect level)
    SongAssembler& sweepOn(std::uint8_t channel, std::uint16_t step, std::uint16_t value);  // 5n step value
    SongAssembler& sweepOff(std::uint8_t channel);                         // 4n

    // Any opcode with its operand bytes.
    SongAssembler& op(std::uint8_t opcode, std::initializer_list<std::uint8_t> operands = {});

    std::size_t here() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    VerovaDriver::Bytes shared() const;

private:
    SongAssembler& u16(std::uint16_t value);
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kestrin::test
