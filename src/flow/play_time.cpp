// The play-time rule shared by the ending score and the saves.
#include "flow/play_time.h"

#include <stdexcept>

namespace kestrin {

namespace {

// Half the 32-bit range: a forward step of this many seconds or more is a
// clock that was set back (68 years of forward play are not plausible).
constexpr std::uint32_t kPlayTimeBackwards = std::uint32_t{1} << 31;

}  // namespace

std::uint32_t vornPlayTime(std::uint32_t stored, std::uint32_t lastDosSeconds, std::uint32_t nowDosSeconds) noexcept {
    const std::uint32_t elapsed = nowDosSeconds - lastDosSeconds;
    return elapsed >= kPlayTimeBackwards ? stored : stored + elapsed;
}

VornPlayTimeSample vornSamplePlayTime(const VornProgramState& program, const VornPartyState& party) {
    const VornWallClock::Sample sample = program.clock();
    if (sample.hundredths >= 100) throw std::invalid_argument("Invalid wall-clock hundredth");
    const auto stored = static_cast<std::uint32_t>(party.playTimeSeconds.get());
    return {vornPlayTime(stored, program.dosSeconds, sample.dosSeconds), sample.dosSeconds};
}

}  // namespace kestrin
