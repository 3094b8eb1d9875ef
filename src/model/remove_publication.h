// What the world's Remove needs of the authority under which a live
// journey's event runs: the world checks it before any change, lets it
// prepare the map table its restore guard will expect after the Remove, and
// then hands that table to the guard, so the guard accepts the world's own
// change. The event publication implements it; the world knows nothing else
// of the publication.
#pragma once

#include <optional>

#include "model/world_identity.h"
#include "model/world_state.h"

namespace kestrin {

struct VornEventFile;
class VornRestoreGuard;

class VornRemovePublication {
public:
    virtual ~VornRemovePublication() = default;

    // The publication's check, run before the Remove touches anything: throws
    // (poisoning the guard) when the live owners changed behind the event.
    virtual void check() const = 0;
    // Builds, from the guard's preimage map table, the table as it will be
    // after the Remove (object disabled and its override removed, the cell's
    // events disabled) and keeps it for `preparedRemoval`.
    virtual void prepareRemove(const VornCamera& camera, const std::optional<VornObjectIdentity>& object,
                               const VornEventFile& file) const = 0;
    // The journey's restore guard; not owned by the publication.
    virtual VornRestoreGuard& removeGuard() const = 0;
    // The table `prepareRemove` left; the world exchanges it with the guard's
    // preimage table.
    virtual VornMapTable& preparedRemoval() const = 0;

protected:
    VornRemovePublication() = default;
    VornRemovePublication(const VornRemovePublication&) = default;
    VornRemovePublication& operator=(const VornRemovePublication&) = default;
};

}  // namespace kestrin
