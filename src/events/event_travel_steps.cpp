// Travel, audio and world kinds, the teleport step and the two shared step
// operations that move the party: continuing at its new place and finishing
// with a change of map. Every change of map goes the same way: the world
// checks the destination, loads it into this detached world, and the event
// takes the destination's game flags and counts the transition.
#include "events/event_travel_steps.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "events/event_arena.h"
#include "events/event_preflight.h"
#include "events/event_publication.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/consequence_draw.h"
#include "rules/town_services.h"
#include "rules/typed_damage.h"
#include "view/entrance_sites.h"

namespace kestrin {

namespace {

using Kind = VornEventExecutionErrorKind;

// Transition values that travel into the completed result.
constexpr std::uint32_t kTravelTeleportValue = 160018;
constexpr std::uint32_t kTravelMapLoadValue = 62864;

constexpr std::uint32_t kTravelLastLine = 255;
// Pending step numbers given to suspend. Both phases of a fall use 10, and the request's landed
// mark tells them apart.
constexpr std::uint32_t kTravelFallStep = 10;
constexpr std::uint32_t kTravelServiceStep = 1;
constexpr std::uint32_t kTravelAudioStep = 0;
constexpr std::uint32_t kTravelDrawBudget = 64;

constexpr unsigned kTravelMirrorEffect = 51;
constexpr std::int32_t kTravelKeepFacing = -1;
// Objects whose leaving plays a sound of its own when the party changes map.
constexpr std::int32_t kTravelSoundObjectA = 47;
constexpr std::int32_t kTravelSoundObjectB = 48;
constexpr unsigned kTravelSoundEffectA = 45;
constexpr unsigned kTravelSoundEffectB = 44;

constexpr std::int32_t kTravelFallFlag = 118;  // Umbrane side: nothing falls
constexpr std::uint8_t kTravelLastTableService = 5;
constexpr std::uint8_t kTravelArenaService = 6;
constexpr std::uint8_t kTravelPyramidService = 12;
constexpr VornMapIdentity kTravelArenaMap{VornSide::Hollin, 85};
// Indexed by service number 0 to 5, so the order is fixed and the size must stay
// kTravelLastTableService + 1. Service 2, for example, shows kind 18.
constexpr std::array<VornPresentationKind, 6> kTravelServiceKinds{
    VornPresentationKind{17}, VornPresentationKind{13}, VornPresentationKind{18},
    VornPresentationKind{16}, VornPresentationKind{15}, VornPresentationKind{14}};

constexpr const char* kTravelNotAdmitted = "Town service is outside the admitted service Event";
constexpr const char* kTravelAudioOverflow = "audio sequential event line overflow";

bool travelDetached(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

// Loads the destination into the detached world and takes its flags; counts
// the transition.
void travelEnter(VornEventStep& step, VornMapIdentity leaving, VornMapIdentity destination, bool countInput) {
    VornEventExecutionState& state = step.state;
    // The load is given the event's current flags and what it returns replaces them, so flags set
    // earlier in the event must be in the state before this call.
    state.flags.flags = step.world.loadEventDestination(leaving, destination, countInput, state.flags).flags.plain();
    ++state.inputClearCount;
    state.inputClearCode = kTravelMapLoadValue;
}

// The party stands on the accepted destination, with no object in hand.
void travelPlace(VornEventStep& step, const VornCamera& destination) {
    step.state.camera = destination;
    step.state.selectedObject.reset();
}

void travelSceneHook(VornEventStep& step) {
    if (step.interpreter.sceneHook) step.interpreter.sceneHook(step.world, step.state.camera, false);
}

VornEventExecutionError travelRefusal(VornEventStep& step, const VornTransitionTarget& target) {
    VornEventExecutionError error = step.failure(Kind::UnsupportedTeleportDestination, target.reason);
    error.folderFault = target.folderFault;  // a destination the game folder could not give
    return error;
}

// A request of the frame's usual shape: the kind, what answers it, the map
// it names and the instruction it came from.
VornPresentationRequest travelRequest(VornEventStep& step, VornPresentationKind kind,
                                      VornPresentationResponseRequirement requirement, VornMapIdentity map) {
    VornPresentationRequest request;
    request.kind = kind;
    request.requirement = requirement;
    request.map = map;
    if (step.source != nullptr) request.source = *step.source;
    return request;
}

std::optional<VornEventExecutionError> travelAudioLine(VornEventStep& step) {
    if (step.state.address.line == kTravelLastLine) return step.failure(Kind::LineOverflow, kTravelAudioOverflow);
    return std::nullopt;
}

VornEventStepOutcome travelOutcome(std::optional<VornEventExecutionError> error) {
    if (error) return VornEventStepOutcome(std::move(*error));
    return std::nullopt;
}

// Moves a fall's landing into the neighbouring outdoor maps: bit 4 of y
// leaves to the north (y not negative) or south, then bit 4 of x to the east
// or west of the map so reached.
VornCamera travelFallNeighbours(VornWorld& world, VornCamera landing) {
    struct Axis {
        std::int32_t VornCamera::*coordinate;
        std::size_t forward;
        std::size_t backward;
        const char* missing;
    };
    // The forward and backward numbers index the map's neighbours: 0 north, 1 east, 2 south, 3
    // west. y comes first, so the x neighbour is taken from the map already reached by the y move,
    // not from the starting map.
    static constexpr std::array<Axis, 2> kAxes{{
        {&VornCamera::y, 0, 2, "Fall outdoor Y neighbour is not supported yet"},
        {&VornCamera::x, 1, 3, "Fall outdoor X neighbour is not supported yet"},
    }};
    for (const Axis& axis : kAxes) {
        std::int32_t& value = landing.*axis.coordinate;
        // Bit 4 is clear for 0..15 and set for 16..31 and, in two's complement, for -16..-1. A
        // landing at y 18 moves to neighbour 0 with y 2; x -3 moves to neighbour 3 with x 13. Each
        // axis crosses at most one map edge.
        if ((static_cast<std::uint32_t>(value) & 16u) == 0) continue;
        const bool forward = value >= 0;
        const std::uint16_t next = world.map(landing.map).geometry.neighbours[forward ? axis.forward : axis.backward];
        // Neighbour number 0 means there is no map on that edge. The exception is caught in
        // vornEventResumeFall and becomes a MapLoadFailed error.
        if (next == 0) throw std::runtime_error(axis.missing);
        landing.map.number = next;
        value += forward ? -16 : 16;
    }
    return landing;
}

// The first phase of a fall: the party reaches the landing place.
std::optional<VornEventExecutionError> travelFall(VornEventStep& step, const VornPresentationFall& fall) {
    VornEventExecutionState& state = step.state;
    VornWorld& world = step.world;
    const auto operand = [&fall](std::size_t i) { return static_cast<std::int32_t>(fall.operands[i]); };
    // Operand 0 is the map, 1 and 2 are x and y, and 3 is the damage used in the second phase. Map
    // 0 lets the world work out the landing from the party's camera; any other number is taken on
    // the pending side, with the facing kept.
    VornCamera destination = operand(0) != 0
                                 ? VornCamera({world.pendingSide.get(), static_cast<std::uint16_t>(operand(0))},
                                                operand(1), operand(2), state.camera.facing)
                                 : world.terrainFallDestination(state.camera);
    // The landing may lie past the map's edge, in a neighbour that is only
    // known once the map is loaded: the map is checked on its own cell of
    // the same position first, the landing itself after the move.
    VornCamera probe = destination;
    // ORing the coordinates tests bit 4 of both at once. With x 18 and y 5 the result is 23, so
    // the probe becomes (2, 5); x -3 would become 13.
    if (((static_cast<std::uint32_t>(destination.x) | static_cast<std::uint32_t>(destination.y)) & 16u) != 0) {
        probe.x &= 15;
        probe.y &= 15;
    }
    const VornTransitionTarget first = world.prepareEventTransition(probe, false);
    if (first.status != VornTransitionTarget::kSupported) return travelRefusal(step, first);
    travelEnter(step, state.camera.map, destination.map, true);
    VornCamera landing = destination;
    if (world.map(destination.map).geometry.outdoor()) {
        landing = travelFallNeighbours(world, destination);
        if (landing.map != destination.map) {
            // This second load does not go through travelEnter, so a fall across a map edge still
            // counts as one transition. It starts from the flags the first load returned.
            state.flags.flags =
                world.loadEventDestination(destination.map, landing.map, true, state.flags).flags.plain();
        }
    }
    // The first check covered only the probe cell, so the real landing needs its own. A refusal
    // here comes after the loads, when the flags are already replaced but the camera still stands
    // at the old place.
    const VornTransitionTarget accepted = world.prepareEventTransition(landing, false);
    if (accepted.status != VornTransitionTarget::kSupported) return travelRefusal(step, accepted);
    travelPlace(step, accepted.destination);
    step.refreshScene(true);
    travelSceneHook(step);
    return std::nullopt;
}

// The second phase: every active member takes the fall's damage in one
// servicing each, from the retained journey random state.
void travelFallDamage(VornEventStep& step, std::int32_t damage) {
    VornWorld& world = step.world;
    const std::size_t members = step.party.party.members.size();
    for (std::size_t position = 0; position < members; ++position) {
        VornTypedDamageCandidate candidate =
            world.prepareEventDamage(step.party, damage, VornDamageType::Physical, position, false);
        // The generator is built anew from the session's state for each member, and its
        // continuation is handed over with that member's damage before the next one is prepared.
        VornCombatRandom random(*world.session.gameplayRandom);
        VornConsequenceDraw draw;
        draw.random = &random;
        draw.budget = kTravelDrawBudget;
        // This throw is outside the try of vornEventResumeFall, so it leaves the step as an
        // exception and is not turned into an event error; the members before this one have
        // already been published.
        if (!candidate.service(draw)) throw std::logic_error("Physical fall requested random continuation");
        world.publishEventDamagePrefix(step.party, candidate, random.continuation(), true);
    }
}

// Where the pyramid leads from the party's side and map.
VornCamera travelPyramid(const VornCamera& camera) {
    // Hollin 49 and Umbrane 52 lead to each other; from any other map the trip goes to Umbrane 29
    // or Hollin 23. From Hollin 23, for example, the party lands on Umbrane 29 at (25, 21) facing
    // north.
    if (camera.map.side == VornSide::Hollin) {
        return camera.map.number == 49 ? VornCamera({VornSide::Umbrane, 52}, 2, 2, VornDirection::North)
                                       : VornCamera({VornSide::Umbrane, 29}, 25, 21, VornDirection::North);
    }
    return camera.map.number == 52 ? VornCamera({VornSide::Hollin, 49}, 7, 14, VornDirection::South)
                                   : VornCamera({VornSide::Hollin, 23}, 8, 10, VornDirection::North);
}

VornEventStepOutcome travelPyramidStep(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    if (!travelDetached(step.world)) {
        return step.failure(Kind::UnsupportedExecutionContext, "Pyramid requires a travel candidate");
    }
    try {
        const VornTransitionTarget target = step.world.prepareEventTransition(travelPyramid(state.camera), false);
        if (target.status != VornTransitionTarget::kSupported) return travelRefusal(step, target);
        travelEnter(step, state.camera.map, target.destination.map, false);
        travelPlace(step, target.destination);
    } catch (const std::runtime_error& e) {
        return vornEventFailureCause(
            step.failure(Kind::MapLoadFailed, std::string("Failed Pyramid destination: ") + e.what()), e);
    }
    state.relocated = true;
    return step.complete();
}

}  // namespace

std::optional<VornEventExecutionError> VornEventStep::continueOnDestination(bool refresh) {
    state.allMembers = false;
    state.damageStarted = false;  // the once-only scene refresh may run again
    state.lockPicked = false;
    if (!party.party.members.empty()) state.selectedMember = 0;
    state.arrivalPrepared = true;
    state.direction = static_cast<std::uint8_t>(state.camera.facing);
    if (refresh) {
        if (interpreter.sceneHook) interpreter.sceneHook(world, state.camera, false);
        prepareSceneLight();
    }
    state.selectedObject = world.selectObject(state.camera);
    state.address = {state.camera.map, state.camera.x, state.camera.y, 0};
    const auto destinationFailure = [this](Kind kind, std::string message) {
        VornEventExecutionError error = failure(kind, std::move(message));
        error.target = state.address;
        return error;
    };
    try {
        state.script = scripts(state.camera.map);
    } catch (const std::exception& e) {
        const std::string message = std::string("failed to load destination event script: ") + e.what();
        return vornEventFailureCause(destinationFailure(Kind::ScriptLoadFailed, message), e);
    }
    if (state.script->identity != state.address.map) {
        return destinationFailure(Kind::ScriptMapMismatch, "destination event script map ID differs from requested map");
    }
    // In journey mode 3 or a detached world the new script must pass the preflight before any of
    // it runs. A refusal returns at once, so jumped and source keep their old values.
    if (world.session.journeyMode == 3u || world.detached) {
        if (auto refusal = preflightEvent(world, *state.script, state.camera, 0, state.dispatchCount)) return refusal;
    }
    state.jumped = 0;
    state.source.reset();
    return std::nullopt;
}

VornEventExecutionResult VornEventStep::finishWithTransition(std::uint16_t map, bool toRunDestination) {
    // The destination is on the Hollin side whichever side the party stands on. The camera built
    // here is only a request: the party is placed at target.destination, as the world returns it.
    const VornMapIdentity identity{VornSide::Hollin, map};
    const VornCamera destination = toRunDestination ? VornCamera(identity, 0, 0, VornDirection::East)
                                                    : VornCamera(identity, 12, 4, VornDirection::West);
    const VornTransitionTarget target = world.prepareEventTransition(destination, toRunDestination);
    if (target.status != VornTransitionTarget::kSupported) throw std::invalid_argument(target.reason);
    // Staying on the same map skips the load, so the flags and the transition count are left as
    // they are.
    if (target.destination.map != state.camera.map) travelEnter(*this, state.camera.map, target.destination.map, false);
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    travelPlace(*this, target.destination);
    state.pending.reset();
    return complete();
}

// Moves the camera for both teleport kinds; the callers then complete the event or continue it at
// the new place. Map 0 takes the mirror destination chosen earlier at a word prompt, and x -1 asks
// for the map's run destination.
std::optional<VornEventExecutionError> vornEventTeleport(VornEventStep& step, std::uint8_t map, std::int32_t x,
                                                         std::int32_t y, bool continuing) {
    VornEventExecutionState& state = step.state;
    VornWorld& world = step.world;
    // After a picked lock just one form is let through: a continuing teleport with a nonzero map
    // number equal to the current one. On map 12, a continuing teleport to 12 passes, while one to
    // 13, or to map 0, is refused.
    if (state.lockPicked && !(continuing && map != 0 && map == state.camera.map.number)) {
        return step.failure(Kind::UnsupportedExecutionContext, "Teleport after a picked lock is not supported yet");
    }
    // The teleport itself counts once. A change of map in a detached world goes on to travelEnter,
    // which counts again and replaces the code, leaving a count two higher and
    // kTravelMapLoadValue; a move within the map ends one higher with kTravelTeleportValue.
    ++state.inputClearCount;
    state.inputClearCode = kTravelTeleportValue;
    VornCamera destination = VornCamera({state.camera.map.side, map}, x, y, state.camera.facing);
    if (map == 0) {
        if (!state.mirrorChoice) {
            return step.failure(Kind::UnsupportedOperand, "Mirror teleport requires a ConfirmWord selection");
        }
        const VornMirrorDestination& mirror = *state.mirrorChoice;
        destination.map.number = mirror.map;
        destination.x = mirror.x;
        destination.y = mirror.y;
        if (mirror.direction != kTravelKeepFacing) destination.facing = static_cast<VornDirection>(mirror.direction);
        // (0, 0) names no cell: the map's run destination instead.
        if (destination.x == 0 && destination.y == 0) destination.x = -1;
        step.interpreter.emitFmEffect(step.publication, kTravelMirrorEffect);
    }
    // The pending side applies just when the map number changes. A teleport to the same number
    // stays on the present side, even if the pending side differs.
    if (destination.map.number != state.camera.map.number) destination.map.side = world.pendingSide.get();
    try {
        const VornTransitionTarget target = world.prepareEventTransition(destination, destination.x == -1);
        if (target.status != VornTransitionTarget::kSupported) {
            VornEventExecutionError error = travelRefusal(step, target);
            error.target = VornEventExecutionAddress{destination.map, destination.x, destination.y, 0};
            return error;
        }
        destination = target.destination;
        if (destination.map != state.camera.map) {
            // The object must be read before the map is loaded and the selection reset, since it
            // belongs to the place being left.
            if (state.selectedObject) {
                const std::int32_t id = world.effectiveObject(*state.selectedObject).spriteId;
                if (id == kTravelSoundObjectA) step.interpreter.emitFmEffect(step.publication, kTravelSoundEffectA);
                if (id == kTravelSoundObjectB) step.interpreter.emitFmEffect(step.publication, kTravelSoundEffectB);
            }
            // Outside a detached world no map is loaded and no flags are taken here; just the
            // camera, the refresh request and the selection change.
            if (travelDetached(world)) travelEnter(step, state.camera.map, destination.map, false);
        }
        state.camera = destination;
        world.presentation.refreshRequested = true;
        world.presentation.refreshing = false;
        state.selectedObject.reset();
        if (continuing) state.selectedObject = world.selectObject(state.camera);
    } catch (const std::exception& e) {
        return vornEventFailureCause(
            step.failure(Kind::MapLoadFailed, std::string("Failed teleport destination: ") + e.what()), e);
    }
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTeleportAndExit& kind) {
    if (auto error = vornEventTeleport(step, kind.map, kind.x, kind.y, false)) return std::move(*error);
    return step.complete();
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTeleportAndContinue& kind) {
    if (auto error = vornEventTeleport(step, kind.map, kind.x, kind.y, true)) return std::move(*error);
    return travelOutcome(step.continueOnDestination(true));
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventFallToMap& kind) {
    VornEventExecutionState& state = step.state;
    const VornWorld& world = step.world;
    // The second phase dereferences gameplayRandom without a check of its own, so the fall must
    // not start when it is empty.
    if (!travelDetached(world) || !step.party.gameplayContext.has_value() || !world.session.gameplayRandom.has_value()) {
        return step.failure(Kind::UnsupportedExecutionContext, "FallToMap requires a detached Event and party context");
    }
    if (state.camera.map.side == VornSide::Umbrane && state.flags.isSet(1, kTravelFallFlag)) {
        state.lineAdvanced = true;
        return travelOutcome(step.continueOnDestination(false));
    }
    step.refreshScene(true);
    travelSceneHook(step);
    VornPresentationRequest request =
        travelRequest(step, VornPresentationKind::fall, VornPresentationResponseRequirement::none, state.camera.map);
    VornPresentationFall fall;
    for (std::size_t i = 0; i < fall.operands.size(); ++i) fall.operands[i] = static_cast<std::uint32_t>(kind.values[i]);
    request.fall = fall;
    return step.suspend(std::move(request), kTravelFallStep);
}

// Runs twice for one fall. The first resumption moves the party, marks the request as landed and
// suspends again under the same step; the second finds the mark, clears the request, applies the
// damage and continues the event. Working on a copy of the request lets it be handed back to
// suspend after the move.
VornEventStepOutcome vornEventResumeFall(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    VornPresentationRequest request = state.pending->request;
    const VornPresentationFall fall = request.fall.value_or(VornPresentationFall{});
    if (!fall.landed) {
        try {
            if (auto error = travelFall(step, fall)) return std::move(*error);
        } catch (const std::exception& e) {
            return vornEventFailureCause(
                step.failure(Kind::MapLoadFailed, std::string("Failed fall destination: ") + e.what()), e);
        }
        request.fall->landed = true;
        return step.suspend(std::move(request), kTravelFallStep);
    }
    state.pending.reset();
    travelFallDamage(step, static_cast<std::int32_t>(fall.operands[3]));
    state.lineAdvanced = true;
    // The first phase already refreshed the scene at the landing place, so no refresh is asked for
    // here.
    return travelOutcome(step.continueOnDestination(false));
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTownService& kind) {
    VornEventExecutionState& state = step.state;
    const std::uint8_t service = kind.service;
    if (state.lockPicked) {
        return step.failure(Kind::UnsupportedExecutionContext, "Town service after a picked lock is not supported yet");
    }
    const VornEntranceSite* site = vornEntranceSite(service, state.camera);
    const bool arena = service == kTravelArenaService && state.camera.map == kTravelArenaMap;
    // Services 0 to 5 and 12 pass on their number alone, 6 also passes on the arena map, and any
    // other needs an entrance site at the party's camera. Service 6 on Hollin 84 without a site is
    // refused; on Hollin 85 it passes.
    if (service > kTravelLastTableService && service != kTravelPyramidService && !arena && site == nullptr) {
        return step.failure(Kind::UnsupportedOperand, kTravelNotAdmitted);
    }
    if (!vornTownServiceKnown(state.address.map, service) || state.camera.map != state.address.map ||
        state.treasureChanged()) {
        return step.failure(Kind::UnsupportedOperand, kTravelNotAdmitted);
    }
    if (service == kTravelPyramidService) return travelPyramidStep(step);
    if (arena) {
        return vornEventArenaStart(step, travelRequest(step, VornPresentationKind::npc,
                                                       VornPresentationResponseRequirement::yesNo, state.address.map));
    }
    // A site takes precedence over the table. Without one the service is 0 to 5 by now, because 12
    // and the arena have returned above and the rest were refused, so the table index stays within
    // its six entries.
    VornPresentationRequest request =
        site != nullptr
            ? travelRequest(step, VornPresentationKind::entrance, VornPresentationResponseRequirement::none,
                            state.address.map)
            : travelRequest(step, kTravelServiceKinds[service], VornPresentationResponseRequirement::acknowledge,
                            state.address.map);
    request.entranceService = service;
    request.entranceSite = site != nullptr;
    return step.suspend(std::move(request), kTravelServiceStep);
}

VornEventStepOutcome vornEventResumeEntrance(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    VornWorld& world = step.world;
    const std::uint8_t service = state.pending->request.entranceService.value_or(0);
    state.pending.reset();
    const VornEntranceSite* site = vornEntranceSite(service, state.camera);
    if (site == nullptr || !travelDetached(world)) {
        return step.failure(Kind::UnsupportedOperand, "Entrance scene requires a detached travel candidate");
    }
    try {
        // The destination is worked out from the camera and the party's quest items on resuming;
        // the request carries just the service number.
        const VornCamera destination = vornEntranceDestination(*site, state.camera, step.party.questItems);
        const VornTransitionTarget target = world.prepareEventTransition(destination, false);
        if (target.status != VornTransitionTarget::kSupported) return travelRefusal(step, target);
        travelEnter(step, state.camera.map, target.destination.map, false);
        travelPlace(step, target.destination);
        step.prepareSceneLight();
        // The new place's scene step is due and not prepared.
        world.presentation.refreshRequested = true;
    } catch (const std::exception& e) {
        return vornEventFailureCause(step.failure(Kind::MapLoadFailed, e.what()), e);
    }
    return step.complete();
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventFlipWorld& kind) {
    if (!travelDetached(step.world)) {
        return step.failure(Kind::UnsupportedExecutionContext, "FlipWorld requires a detached world");
    }
    step.world.stageLoadSide(static_cast<VornSide>(kind.side));
    step.advanceUnchecked();
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventVoiceCue& kind) {
    if (auto error = travelAudioLine(step)) return std::move(*error);
    // With effects switched off the cue is skipped, even one above 5, and the event goes to the
    // next line without a pause.
    if (step.party.soundOptions.get().effects != 0) {
        if (kind.voice > 5) {
            if (step.publication != nullptr) step.publication->deferredAudio();
            VornPresentationRequest request = travelRequest(step, VornPresentationKind::audioCue,
                                                            VornPresentationResponseRequirement::none,
                                                            step.state.address.map);
            request.text = "Voice audio not supported yet";
            // Advancing before the suspension lets the event resume on the line after the cue and
            // not play it again.
            step.advanceUnchecked();
            return step.suspend(std::move(request), kTravelAudioStep);
        }
        // A publication takes precedence over the hook and is not told the voice number; with
        // neither, nothing is called and the event moves on.
        if (step.publication != nullptr) {
            step.publication->playEventVoice();
        } else if (step.interpreter.voiceHook) {
            step.interpreter.voiceHook(kind.voice);
        }
    }
    step.advanceUnchecked();
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSoundCue& kind) {
    if (auto error = travelAudioLine(step)) return std::move(*error);
    if (step.party.soundOptions.get().effects != 0) {
        // As with voices, the publication goes first and gets no number; the hook, through
        // vornEmitFmEffect, gets the sound number.
        if (step.publication != nullptr) {
            step.publication->playFx();
        } else {
            vornEmitFmEffect(step.interpreter.fmEffectHook, kind.sound);
        }
    }
    step.advanceUnchecked();
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventCdSpeech& kind) {
    if (auto error = travelAudioLine(step)) return std::move(*error);
    if (step.publication != nullptr) step.publication->deferredAudio();
    // Speech is kept in the state and pauses the event whatever the effects option says, unlike
    // the two cues above, which look at it first.
    step.state.speech = kind;
    VornPresentationRequest request = travelRequest(step, VornPresentationKind::audioCue,
                                                    VornPresentationResponseRequirement::none, step.state.address.map);
    step.advanceUnchecked();
    return step.suspend(std::move(request), kTravelAudioStep);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventEndHollin&) {
    // complete takes no argument, so the ending has to be in the state before the call; the next
    // two kinds use 1 and 2 in the same way.
    step.state.ending = 0;
    return step.complete();
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventEndUmbrane&) {
    step.state.ending = 1;
    return step.complete();
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventEndWorld&) {
    step.state.ending = 2;
    return step.complete();
}

}  // namespace kestrin
