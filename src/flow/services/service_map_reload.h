// The reload of the camera's map on a detached candidate world, shared by
// the Inn's return and the departure of a visit on the second half: the
// candidate loads the map again at the party's cell, asks the map's events
// when wanted and classifies the arrival, all under event-time providers
// that check the flow's guard around every load.
#pragma once

#include <memory>
#include <optional>

#include "events/event_script.h"
#include "flow/journey/encounter_flow.h"
#include "model/game_flags.h"
#include "model/world.h"

namespace kestrin {

struct VornEncounterFlow::ServiceMapReload {
    std::unique_ptr<VornWorld> candidate;
    VornCamera camera;
    VornGameFlags flags;
    std::optional<VornEventFile> events;  // engaged when the events were asked
    VornActorView arrival;
};

}  // namespace kestrin
