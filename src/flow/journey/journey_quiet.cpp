// Whether the journey is quiet enough to be saved: nothing in flight and the
// world's journey capture still current. Apart from the other readiness
// queries because it is the one that asks the capture.
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_capture.h"
#include "model/world.h"

namespace kestrin {

bool VornEncounterFlow::journeyQuiet() const {
    const std::shared_ptr<VornJourneyCapture> capture = world.journeyCapture.lock();
    if (!journeyMode || transitionPending || attachHeld || terrainArrival.has_value() || rest != nullptr ||
        noticeHeld || objectivePending || transitionHeld || projectileInFlight() || busy || combat != nullptr ||
        failed || !boundary.quiet() || !current(ticket())) {
        return false;
    }
    return capture != nullptr && capture->current(party, camera, false);
}

}  // namespace kestrin
