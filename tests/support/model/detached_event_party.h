// A world detached for an Event with a retained journey random state, and a
// party of plain knights (20 hit points, combat inputs present) with a
// gameplay context in the sheet year: what the event steps that hurt the
// party, let time pass or give need. Each test changes only what it is
// about.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/model/world_loaders.h"

namespace kestrin::fixtures {

struct DetachedEventParty {
    // Members with the given roster identities in this order; the world's
    // random state starts from `seed`.
    explicit DetachedEventParty(const std::vector<std::uint8_t>& identities = {2, 5, 7}, std::uint32_t seed = 77);

    VornCharacter& member(std::size_t position);
    VornCombatInputs& inputs(std::size_t position);
    VornGameplayContext& context() { return *party.gameplayContext; }
    // The world's retained random state as a generator.
    VornCombatRandom random() const;

    CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornGameFlags flags;
};

}  // namespace kestrin::fixtures
