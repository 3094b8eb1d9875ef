// The small piece of the gameplay controller that moves the party one step
// or turn and runs the manual event in front of it or the automatic event of
// the start cell. The automatic event of a cell reached by a step never runs
// here: the controller's exploration pass runs it once the step's frame was
// shown. Main thread only.
#pragma once

#include "events/event_execution.h"
#include "input/input_action.h"
#include "model/movement.h"
#include "model/world_identity.h"

namespace kestrin {

class VornEventSystem;
class VornGameFlags;
class VornPartyState;
class VornWorld;

struct VornNavigationResult {
    VornMovementResult movement = VornMovementResult::Turned;
    VornAutomaticEventResult automatic = VornAutomaticEventNoTrigger{};  // always the no-trigger alternative
    VornCamera camera;
};

class VornNavigationFlow {
public:
    explicit VornNavigationFlow(VornEventSystem& events) : events(events) {}

    // Moves or turns the camera; a turn or step asks the world's scene for a
    // redraw. The movement's failures pass through.
    VornNavigationResult processNavigationAction(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                 VornGameFlags& flags, NavigationAction action);
    VornManualEventResult processInteraction(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                             VornGameFlags& flags);
    VornAutomaticEventResult processInitialEvent(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                 VornGameFlags& flags);

    VornEventSystem& events;
};

}  // namespace kestrin
