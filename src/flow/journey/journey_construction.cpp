// Building the journey owner, fresh from a setup or from a restored save's
// binding, and the guard renewal that ends every publication.
#include "flow/actions/shoot_candidate.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/regional_action.h"

namespace kestrin {

VornEncounterFlow::~VornEncounterFlow() {
    if (journeyMode) {
        closeJourney();
    }
}

void VornEncounterFlow::recordJourneyStep() {
    checkGuard();
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    guard->renew();
}

}  // namespace kestrin
