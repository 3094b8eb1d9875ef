// The CD speech cue of an event (opcode 0x3C): a span of a CD audio track
// that plays while the event is presented. Times are decimal-coded as
// minutes × 10,000 + seconds × 100 + sectors (1/75 s); the audio engine maps
// `span` as the cue's end time. All three 0 means no cue.
#pragma once

#include <cstdint>

namespace kestrin {

struct VornEventCdSpeech {
    std::uint8_t track = 0;  // 0 to 60 as decoded
    std::uint16_t start = 0;
    std::uint16_t span = 0;

    bool operator==(const VornEventCdSpeech&) const = default;
};

}  // namespace kestrin
