// The record of a journey restored from a saved game, waiting for its
// journey owner: the saved game's restore leaves it in the world, the
// restoring journey owner takes everything out of it and clears the world's
// reference. Through it the world also reaches the restored journey's guard
// when it starts to use a borrowed pending treasure.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "events/event_script.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "rules/monster_catalog.h"

namespace kestrin {

class VornJourneyCapture;
class VornRestoreGuard;

struct VornJourneyRestoration {
    std::shared_ptr<VornJourneyCapture> capture;  // a new, empty capture
    std::shared_ptr<VornRestoreGuard> guard;      // the restore's publication guard, or none
    std::vector<VornMonsterRecord> monsterRecords;  // of the camera map's side
    VornEventFile eventFile;                        // the camera map's events
    std::function<VornEventFile(VornMapIdentity)> eventFileProvider;
    std::function<VornLearnedSpellNames()> learnedSpellNameProvider;
};

}  // namespace kestrin
