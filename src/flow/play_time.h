// The play time of a journey: the seconds kept in the party state plus the
// seconds the wall clock moved since the program state's last DOS seconds.
// One rule for the ending score and for every saved play time, so that a
// clock set back (the end of summer time, a corrected host clock) never
// turns into a century of play.
#pragma once

#include <cstdint>

#include "flow/program_state.h"
#include "model/party_state.h"

namespace kestrin {

// `stored` plus the seconds from `lastDosSeconds` to `nowDosSeconds`, both
// modulo 2^32. An elapsed count of 2^31 or more is a clock that went back
// and counts as 0. Stored 10, last 4,294,967,290, now 5 gives 21.
std::uint32_t vornPlayTime(std::uint32_t stored, std::uint32_t lastDosSeconds, std::uint32_t nowDosSeconds) noexcept;

// One reading of the play time: the total and the wall clock's DOS seconds
// it was taken at (what a committed save moves the program state's last
// DOS seconds to).
struct VornPlayTimeSample {
    std::uint32_t playTime = 0;
    std::uint32_t dosSeconds = 0;

    bool operator==(const VornPlayTimeSample&) const = default;
};

// Samples the program's wall clock once. The party's play time is kept as a
// signed field; its bits are the unsigned count. std::invalid_argument
// "Invalid wall-clock hundredth" for a sample with 100 hundredths or more.
VornPlayTimeSample vornSamplePlayTime(const VornProgramState& program, const VornPartyState& party);

}  // namespace kestrin
