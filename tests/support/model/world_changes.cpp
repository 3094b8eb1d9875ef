// The world's recorded map changes, gathered for comparison.
#include "support/model/world_changes.h"

namespace kestrin::fixtures {

// Copies the session's overrides and disabled sets into its own members, so that a snapshot taken
// before an edit can be compared with a later one.
WorldChanges::WorldChanges(const VornWorld& world)
    : objects(world.session.objectOverrides()),
      barriers(world.session.barriers()),
      disabledObjects(world.session.disabledObjects()),
      disabledEvents(world.session.disabledEvents()),
      heads(world.session.heads.has_value()) {
    for (const auto& [identity, state] : world.session.maps) {
        // Lists of all maps are joined in visiting order, and equality compares that order too.
        wallItems.insert(wallItems.end(), state.wallItemOverrides.begin(), state.wallItemOverrides.end());
        events.insert(events.end(), state.eventOverrides.begin(), state.eventOverrides.end());
    }
}

}  // namespace kestrin::fixtures
