// Program state construction and progress loading.
#include "flow/program_state.h"

#include <stdexcept>
#include <utility>

#include "host/settings.h"

namespace kestrin {

namespace {

std::uint32_t firstSeconds(const VornWallClock& clock) {
    const VornWallClock::Sample sample = clock();
    if (sample.hundredths >= 100) {
        throw std::invalid_argument("Invalid wall-clock hundredth");
    }
    return sample.dosSeconds;
}

}  // namespace

// The member `clock` is declared before `dosSeconds`, so it already holds the moved callable when
// firstSeconds samples it; with the two declarations swapped, an unconstructed clock would be
// called.
VornProgramState::VornProgramState(VornWallClock wallClock)
    : clock(std::move(wallClock)), dosSeconds(firstSeconds(clock)) {}

void VornProgramState::loadProgress(const std::optional<std::filesystem::path>& settingsFile) {
    if (!settingsFile) {
        return;
    }
    // The settings are read in full before the first flag is assigned, so a read that throws
    // leaves all four flags unchanged.
    const VornSettings settings = vornReadSettings(*settingsFile);
    hollinWon = settings.won;
    umbraneIntroSeen = settings.umbrane_intro_seen;
    umbraneWon = settings.umbrane_won;
    worldWon = settings.world_won;
}

}  // namespace kestrin
