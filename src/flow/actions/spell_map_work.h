// The map change a travel spell prepared: a detached world loaded at the
// destination, that map's events and the game flags after the entry. It
// lives only inside the step that prepared it; the publication hands the
// world to the live world and the events to the journey.
#pragma once

#include <memory>

#include "events/event_script.h"
#include "flow/journey/encounter_flow.h"
#include "model/game_flags.h"
#include "model/world.h"

namespace kestrin {

struct VornEncounterFlow::SpellMapWork {
    std::unique_ptr<VornWorld> world;  // empty when only the camera moves
    VornEventFile events;
    VornGameFlags flags;
};

}  // namespace kestrin
