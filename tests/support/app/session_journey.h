// A running play session's owners for the tests of the session's own pieces
// (the encounter hand-off, the committed save mark, saving): a real
// controller with a real journey (`JourneyPlay`) over the saved-journey
// files, and a services bundle whose program state, restore resources, map
// and object-file providers read those same files, so that a capture of the
// live journey restores through the bundle. The program state's wall clock
// answers `now` and `hundredths`, which a test moves.
#pragma once

#include <cstdint>
#include <memory>

#include "app/gameplay_services.h"
#include "support/flow/journey_play.h"
#include "support/saves/saved_journey.h"

namespace kestrin::test {

struct SessionJourney {
    // The wall clock's DOS seconds when the session starts: the program
    // state's last DOS seconds.
    static constexpr std::uint32_t kStartSeconds = 50'000;

    // A developer journey at the region's entry, its first frame shown.
    SessionJourney();

    VornEventFlow& flow() { return *play.flow; }
    VornWorld& world() { return *play.journey.world; }
    VornPartyState& party() { return play.journey.party; }
    VornCamera& camera() { return play.journey.camera; }
    VornGameFlags& flags() { return play.journey.flags; }
    VornProgramState& program() { return play.journey.program; }
    // The journey's restore guard.
    VornRestoreGuard& guard();

    // Stores `seconds` as the party's play time, as a loaded game brings it
    // (the journey's guard follows).
    void storePlayTime(std::int32_t seconds);
    // Asks the controller for its frame and shows it.
    void showFrame();

    std::shared_ptr<const fixtures::SavedJourneyFiles> files;
    JourneyPlay play;
    VornGameplayServices services;
    std::uint32_t now = kStartSeconds;
    std::uint32_t hundredths = 0;
};

}  // namespace kestrin::test
