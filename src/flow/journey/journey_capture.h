// The save binding of a journey: the record through which a save decides
// whether the live journey may be captured at the current place. The flow
// owns it; the world reaches it through a weak reference, and a restored
// save hands an empty one over in its restoration binding. Its references
// point at the owning flow's members, so a flow that takes a capture over
// re-points them at itself.
#pragma once

#include <cstdint>
#include <memory>

namespace kestrin {

class VornCombatBoundary;
class VornEncounterState;
class VornPartyState;
class VornRestoreGuard;
class VornWorld;
struct VornCamera;

class VornJourneyCapture {
public:
    // Whether a save may use the capture now, for this party and camera; with
    // `frameHold` also in journey phase 6 when the capture permits it. Never
    // throws: a failing check answers false.
    bool current(const VornPartyState& party, const VornCamera& camera, bool frameHold) const;

    // The owners the capture belongs to.
    VornWorld* world = nullptr;
    const VornPartyState* party = nullptr;
    const VornCamera* camera = nullptr;
    // The owning flow's members.
    const VornEncounterState* encounterState = nullptr;
    const VornCombatBoundary* boundary = nullptr;
    const std::shared_ptr<VornRestoreGuard>* guardSlot = nullptr;
    const bool* busy = nullptr;
    const bool* newDayNotice = nullptr;  // the flow's manualStepResult

    // The boundary generation when the journey last reached a rest point.
    std::uint64_t savedBoundaryGeneration = 0;
    bool stale = false;               // set when the journey closes; never cleared
    bool frameHoldSave = false;       // a save may also happen in phase 6 (not in developer sessions)
    bool afterCombat = false;         // a combat retired; cleared by the Inn screens
    bool saving = false;              // a forced save from an event runs
};

}  // namespace kestrin
