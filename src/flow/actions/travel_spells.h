// What a travel spell leaves for the journey to publish: the map change
// prepared at its destination (a detached world, the destination's events
// and the game flags after the arrival), and the sounds of travel and of a
// spell's result. The casting, item-use and combat-item steps publish the
// work; it lives only inside the step that prepared it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "events/event_script.h"
#include "flow/journey/encounter_flow.h"
#include "model/game_flags.h"
#include "model/spell_rules.h"
#include "model/world.h"

namespace kestrin {

struct VornEncounterFlow::SpellMapWork {
    // Empty when the travel needs no map work: only the camera moves.
    std::unique_ptr<VornWorld> world;
    VornEventFile events;
    VornGameFlags flags;
};

// The FM effect of a travel spell, or none. `choice` is the Beacon's answer
// (1 set, 2 return).
std::optional<std::uint32_t> vornTravelFmEffect(VornLearnedSpell spell, bool failed, bool hasDestination,
                                                std::uint32_t choice);
// The FM effect of a spell's result, or none.
std::optional<std::uint32_t> vornSpellResultFmEffect(VornLearnedSpell spell, bool failed, bool cancelled);

}  // namespace kestrin
