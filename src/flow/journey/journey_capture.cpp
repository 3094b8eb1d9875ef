// Whether a save may capture the live journey here and now: the owning
// flow at rest (or a forced save from an event at a place it allows), the
// guard current, and no monster business left in view. Never throws; a check
// that fails with an exception answers false.
#include <algorithm>
#include <memory>

#include "flow/journey/journey_capture.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/combat.h"
#include "rules/journey_validation.h"
#include "saves/inn_door.h"
#include "view/indoor_scene.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kCaptureJourneyMode;

constexpr std::uint32_t kCaptureIdle = 1;
constexpr std::uint32_t kCaptureEvent = 2;
constexpr std::uint32_t kCaptureFrameHold = 6;

bool captureTokensLive(const VornRestoreGuard& guard) {
    return std::all_of(guard.tokens.begin(), guard.tokens.end(),
                       [](const auto& token) { return token != nullptr && token->alive; });
}

bool captureAnySlot(const VornActorView& view, std::size_t count) {
    return std::any_of(view.slots.begin(), view.slots.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const auto& slot) { return slot.has_value(); });
}

bool capturePendingTreasure(const VornWorld& world) {
    const VornTreasureStaging& staging = world.activeStaging->staging;
    return staging.ready || staging.gold != 0u || staging.gems != 0u;
}

// No monster in view may still be alive, none may stand on the party's
// cell, and treasure still waiting belongs to a monster in view.
bool captureIndoorsClear(VornWorld& world, const VornCamera& camera) {
    const std::vector<VornActor>& actors = world.session.monsters(camera.map);
    const VornActorView view = VornIndoorScene{}.classifyActors(world, camera, actors);
    if (captureAnySlot(view, 3)) {
        return false;
    }
    for (std::size_t index = 0; index < actors.size() && index < view.inView.size(); ++index) {
        if (view.inView[index] && actors[index].life == VornActor::kLive) {
            return false;
        }
    }
    return !capturePendingTreasure(world) || captureAnySlot(view, VornActorView::kSlots);
}

bool captureOutdoorsClear(const VornWorld& world, const VornCamera& camera) {
    if (!capturePendingTreasure(world)) {
        return true;
    }
    const VornActorView view = VornActorApproach::classify(world.session.regionalActors(camera.map), camera);
    return captureAnySlot(view, VornActorView::kSlots);
}

}  // namespace

bool VornJourneyCapture::current(const VornPartyState& liveParty, const VornCamera& liveCamera,
                                 bool frameHold) const {
    if (stale || world == nullptr || encounterState == nullptr || boundary == nullptr || busy == nullptr ||
        newDayNotice == nullptr || &liveParty != party || &liveCamera != camera || guardSlot == nullptr ||
        *guardSlot == nullptr || !captureTokensLive(**guardSlot)) {
        return false;
    }
    try {
        const VornSessionWorldState& session = world->session;
        const VornRestoreGuard& guard = **guardSlot;
        if (saving) {
            // A forced save from an event: at rest or inside the event, at a
            // place a save can be restored to.
            if (*busy || savedBoundaryGeneration != boundary->generation ||
                (session.journeyPhase != kCaptureIdle && session.journeyPhase != kCaptureEvent)) {
                return false;
            }
            guard.check();
            vornValidateJourneyParty(*party);
            if (session.maps.find(camera->map) == nullptr && world->setupMap.has_value() &&
                *world->setupMap == camera->map) {
                return false;
            }
            return party->innSignedIn ? vornAtInnDoor(*camera) : party->party.members.size() != 0;
        }
        if (*busy || *newDayNotice || savedBoundaryGeneration != boundary->generation || !boundary->quiet()) {
            return false;
        }
        const bool phaseAllows = frameHold ? frameHoldSave && session.journeyPhase == kCaptureFrameHold
                                           : session.journeyPhase == kCaptureIdle;
        const VornEncounterState& state = *encounterState;
        if (!phaseAllows || state.pendingSteps != 0 || state.engagement != 0 ||
            state.cause != VornEncounterStop::None ||
            !VornActorApproach::authoritative(*world, *party, *camera, state)) {
            return false;
        }
        guard.check();
        // Only the camera's map must hold its state. A save leaves out maps
        // whose monsters still stand as placed (the journey region among
        // them, until the party changes something there), and a restore
        // builds the monsters of the camera's map alone; the others are
        // staged when the party arrives. Asking for any other map here would
        // leave every such loaded game unable to act or save.
        if (session.journeyMode != kCaptureJourneyMode || session.maps.find(camera->map) == nullptr) {
            return false;
        }
        if (!world->map(camera->map).geometry.outdoor()) {
            return captureIndoorsClear(*world, *camera);
        }
        return captureOutdoorsClear(*world, *camera);
    } catch (...) {
        return false;
    }
}

}  // namespace kestrin
