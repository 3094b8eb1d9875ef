// A journey that a fight can be attached to: the synthetic region's regional
// start with a fixed combat seed, a party of one to six members and one to
// three of the region's monsters standing on the party's cell, engaged by the
// approach. Only what the approach's contact and the encounter flow set is
// set by hand (the monsters' cell, the engagement, journey phase 4); the
// rest comes from the real start. The combat is then built and begun as the
// encounter flow does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/game_flags.h"
#include "rules/combat.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::fixtures {

struct CombatJourney {
    static constexpr std::uint32_t kSeed = 0x2F6E;
    // The permanent Speed given to members whose record has none.
    static constexpr std::uint8_t kMemberSpeed = 12;
    // The monsters are the region's placements 0, 2 and 1 (walker, walker,
    // archer), moved onto the entry cell in that order.
    static constexpr std::array<std::size_t, 3> kContactActors{0, 2, 1};

    // std::invalid_argument for a party outside 1..6 or monsters outside 1..3.
    CombatJourney(std::size_t members = 1, std::size_t monsters = 1, std::uint32_t seed = kSeed,
                  SyntheticRegion files = SyntheticRegion{});

    // The live actors of the region.
    std::vector<VornActor>& actors();
    // Builds the combat over the journey (once), as the encounter flow does.
    VornCombat& attach();
    // Attaches when needed and begins the fight with the current ticket.
    VornCombatResult begin();

    RegionJourney journey;
    VornGameFlags flags;
    VornCombatBoundary boundary;
    std::unique_ptr<VornCombat> combat;
};

}  // namespace kestrin::fixtures
