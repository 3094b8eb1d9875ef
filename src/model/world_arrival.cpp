// The arrival of a detached candidate world: the monsters around the arrival
// cell are classified as they would be seen and become alerted, so that they
// approach the party from the first step on.
#include <stdexcept>

#include "model/world.h"
#include "view/indoor_scene.h"

namespace kestrin {

VornActorView VornWorld::prepareTransitionArrival(const VornCamera& camera) {
    if (!detached) {
        throw std::logic_error("Arrival requires a detached transition");
    }
    const VornMapState* state = session.maps.find(camera.map);
    if (state == nullptr || !state->actors) {
        throw std::out_of_range("Regional actor collection is absent");
    }
    const VornActorView view = state->outdoorMonsters
                                   ? VornActorApproach::classify(*state->actors, camera)
                                   : VornIndoorScene{}.classifyActors(*this, camera, *state->actors);
    // Sampling the walls may load maps: look the actors up again.
    std::vector<VornActor>& actors = session.mutableMonsters(camera.map);
    for (std::size_t i = 0; i < actors.size() && i < view.inView.size(); ++i) {
        if (view.inView[i]) {
            actors[i].alerted = 1;
        }
    }
    return view;
}

}  // namespace kestrin
