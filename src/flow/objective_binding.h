// Binding a publication to the objective in front of the party: the object
// the camera selects and the map's script, each step checked by the
// publication's own check. Shared by the regional resource check of a
// journey frame and the objective rebuilt under an event window.
#pragma once

#include <functional>

#include "events/event_publication.h"
#include "events/event_system.h"
#include "model/restore_guard.h"
#include "model/world.h"

namespace kestrin {

// Checks, selects the object before `guard`'s camera into the publication
// (watched), checks, then binds `map`'s script under the guard's providers
// and runs `withinProviders` there (the map's texts).
inline void vornBindObjective(VornEventPublication& publication, VornRestoreGuard& guard, VornWorld& world,
                              VornEventSystem& events, VornMapIdentity map,
                              const std::function<void()>& withinProviders) {
    publication.check();
    const std::optional<VornObjectIdentity> selected = world.selectObject(guard.cameraPreimage);
    if (publication.selectedObject != selected) {
        VornMutationWatch::write(&publication.selectedObject);
        publication.selectedObject = selected;
    }
    publication.check();
    VornRestoreGuard::Providers scope(guard, world, [&publication] { publication.check(); });
    publication.script(events.scriptForMap(map));
    withinProviders();
}

}  // namespace kestrin
