// The sound card's mixer chip as the game's drivers program it: the register
// bytes they write to its ports, and the six mixing gains those registers
// give. A driver configured for a port that does not match the card reaches
// the registers the way the real card would take it: partly or not at all.
#pragma once

#include <array>
#include <cstdint>

#include "audio/sound_config.h"

namespace kestrin {

struct VornCardMixer {
    // Music left, music right, digital left, digital right, CD left, CD right.
    using Gains = std::array<float, 6>;

    // 0 and 1: no mixer; 2 and 3: the two mixer curves (above 3: the curve of 3).
    std::uint32_t kind = 0;
    std::uint16_t port = 0;   // the card's base port C
    std::uint8_t index = 0;   // the register selected at C + 4
    // Volume registers: high nibble left, low nibble right.
    std::uint8_t line = 0xFF;  // 0x2E, kept but never mixed
    std::uint8_t master = 0xFF;  // 0x22
    std::uint8_t fm = 0xFF;      // 0x26
    std::uint8_t voice = 0xFF;   // 0x04
    std::uint8_t cd = 0xFF;      // 0x28

    bool operator==(const VornCardMixer&) const = default;

    // The model as the configuration resets it: music device 3 has its mixer
    // at the music port; otherwise the digital device names the card.
    static VornCardMixer reset(const VornAudioConfig& config);

    // One byte written to a port: C + 4 selects a register, C + 5 writes the
    // selected one (index 0 resets all five volumes). Only kinds above 1 have
    // registers to change.
    void portWrite(std::uint32_t port, std::uint8_t value);
    // A driver's register write: the register byte to P + 4, then the value to
    // P + 5, with P the port the driver was configured for.
    void registerWrite(std::uint32_t driverPort, std::uint8_t reg, std::uint8_t value);

    Gains gains() const;
};

}  // namespace kestrin
