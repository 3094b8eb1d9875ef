// The player's four sound switches, one byte each (0 or 1), kept by the party
// state and the saves and handed to the audio engine by value.
#pragma once

#include <cstdint>

namespace kestrin {

struct VornSoundOptions {
    std::uint8_t effects = 1;   // sound effects and digital samples on; gates the events' voice and sound cues
    std::uint8_t music = 1;     // music on
    std::uint8_t captions = 0;  // text captions on; also keeps event speech quiet
    std::uint8_t speech = 1;    // CD speech on

    bool operator==(const VornSoundOptions&) const = default;
};
static_assert(sizeof(VornSoundOptions) == 4, "the sound options are one 32-bit value");

}  // namespace kestrin
