// The approach of a journey: its authority test, the stop, the compact step
// that ends an approach it cannot carry on, and the checks of the approach's
// domain (context, party) and environment (the region's actors and events).
// Every world member touched here is the world's; the state is the caller's.
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "events/event_script.h"
#include "formats/map_resources.h"
#include "model/character.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/gameplay_calendar.h"
#include "rules/journey_validation.h"
#include "rules/regional_content.h"
#include "rules/regional_events.h"

namespace kestrin {
namespace {

constexpr std::uint32_t kJourneyMode = 3;
constexpr std::uint32_t kStepPhase = 3;
constexpr std::uint32_t kMaxPendingSteps = 3;
constexpr std::uint64_t kLastRevision = std::numeric_limits<std::uint64_t>::max();

bool encounterOwned(const VornWorld& world) {
    return world.session.journeyMode == kJourneyMode;
}

// The owning flow still holds the world; a throwing check counts as not.
bool encounterAdmitted(const std::function<bool()>& admitted) noexcept {
    try {
        // An empty check counts as not admitted. An exception has to be caught here, since leaving
        // a noexcept function with one would end the program.
        return admitted && admitted();
    } catch (...) {
        return false;
    }
}

// The world is owned by a journey whose flow still holds it and names this
// state; a world outside a journey passes.
bool encounterOwnerHolds(const VornWorld& world, const VornEncounterState& state) noexcept {
    if (!encounterOwned(world)) {
        return true;
    }
    // The state is compared by address, so an equal copy of the journey's state does not pass.
    return world.changeHook && encounterAdmitted(world.ownerCheck) && world.session.approachState.get() == &state;
}

// The compact step's ending when its checks are over: the stop, unless the
// world or the state changed under the step (then a stale report).
VornEncounterResult encounterStopOrReport(VornWorld& world, VornEncounterState& state,
                                          const VornEncounterState& snapshot, bool owned,
                                          const std::function<bool()>& admitted, VornEncounterStop cause) noexcept {
    // Asks the check that was copied before the validation ran, so a replacement installed in the
    // world meanwhile cannot answer for the flow that began the step.
    const bool stillAdmitted = !owned || encounterAdmitted(admitted);
    const bool engaged = world.session.approachEngaged != 0;
    // The whole state is compared with the snapshot as well as the revision, so a change that left
    // the revision alone is noticed too, and a cause found for the old state is not applied to a
    // new one.
    if (stillAdmitted && !engaged && world.session.approachRevision == snapshot.revision && state == snapshot) {
        return VornActorApproach::stop(world, state, cause);
    }
    VornEncounterResult report;
    report.kind = VornEncounterResult::kStale;
    // A flow that has lost the world gets the bare stale kind, without the revision or cause that
    // now belong to someone else.
    if (stillAdmitted) {
        // Depends on the numeric order of the kinds: an engaged world is reported as the value
        // directly after kStale.
        report.kind += engaged ? 1 : 0;
        report.revision = world.session.approachRevision;
        report.stopCause = state.cause;
    }
    return report;
}

}  // namespace

// The starting result for stop() and transition(). Returned with its kind untouched, it means a
// refusal that changed nothing.
VornEncounterResult VornActorApproach::defaultResult(const VornWorld& world) {
    VornEncounterResult result;
    result.revision = world.session.approachRevision;
    return result;
}

// World, party and camera are compared by address. Engagement is compared only as zero or nonzero,
// because stop() writes 2 into the state and 1 into the world.
bool VornActorApproach::authoritative(const VornWorld& world, const VornPartyState& party, const VornCamera& camera,
                                      const VornEncounterState& state) {
    return world.session.approachReady[0] && world.session.approachReady[1] && state.world.get() == &world &&
           state.party.get() == &party && state.camera.get() == &camera &&
           state.revision == world.session.approachRevision &&
           (state.engagement != 0) == (world.session.approachEngaged != 0);
}

// Closes the approach in the state and the world together. The checks run from ownership through
// staleness to engagement, and each returns before anything is written, so a refused stop leaves
// both sides as they were and a second stop reports kEngaged.
VornEncounterResult VornActorApproach::stop(VornWorld& world, VornEncounterState& state,
                                            VornEncounterStop cause) noexcept {
    VornEncounterResult result = defaultResult(world);
    if (!encounterOwnerHolds(world, state)) {
        return result;
    }
    if (state.world.get() != &world || state.revision != world.session.approachRevision) {
        result.kind = VornEncounterResult::kStale;
        return result;
    }
    if (world.session.approachEngaged != 0) {
        result.kind = VornEncounterResult::kEngaged;
        return result;
    }
    state.pendingSteps = 0;
    state.engagement = 2;
    state.cause = cause;
    world.session.approachEngaged = 1;
    // The revision never wraps: an exhausted approach stays at the last value.
    if (world.session.approachRevision != kLastRevision) {
        // From 7 the world goes to 8, so any state or snapshot still holding 7 is stale from here
        // on.
        world.session.approachRevision = world.session.approachRevision + 1;
    }
    // Copied after the increase, so the state just stopped still matches the world and
    // authoritative() can hold for it.
    state.revision = world.session.approachRevision.get();
    result.revision = world.session.approachRevision;
    result.stopCause = cause;
    result.kind = VornEncounterResult::kStopped;
    return result;
}

// Whatever the action, this moves neither party nor monsters: past the early refusals it ends in a
// stop or in a stale report. Problems come back as result kinds or stop causes, since a noexcept
// function cannot let exceptions out.
VornEncounterResult VornActorApproach::transition(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                  VornEncounterState& state, VornEncounterAction action,
                                                  const VornEventFile& events, bool fromPulse) noexcept {
    VornEncounterResult result = defaultResult(world);
    const bool owned = encounterOwned(world);
    // In a journey the step is accepted only in kStepPhase and only from the journey's own state.
    // A world outside a journey skips both conditions.
    if (owned && (!encounterOwnerHolds(world, state) || world.session.journeyPhase != kStepPhase)) {
        return result;
    }
    if (state.world.get() != &world || state.party.get() != &party || state.camera.get() != &camera ||
        state.revision != world.session.approachRevision) {
        result.kind = VornEncounterResult::kStale;
        return result;
    }
    if (world.session.approachEngaged != 0) {
        result.kind = VornEncounterResult::kEngaged;
        return result;
    }
    // Actions ordered after Wait are accepted only through pulse(); action() gets the default
    // result for them.
    if (!fromPulse && action > VornEncounterAction::Wait) {
        return result;
    }
    // At the last value the revision can no longer rise to show a change, so the approach is
    // stopped before any validation.
    if (state.revision == kLastRevision) {
        return stop(world, state, VornEncounterStop::Exhausted);
    }

    // Taken before the validation, so encounterStopOrReport() can tell whether anything changed
    // while it ran.
    const VornEncounterState snapshot = state;
    // A copy, because the world's own check may be replaced or cleared before it is asked again.
    const std::function<bool()> admitted = world.ownerCheck;
    VornEncounterStop cause = VornEncounterStop::Ended;
    try {
        if (!world.session.approachReady[1] || !party.gameplayContext.has_value() ||
            state.pendingSteps > kMaxPendingSteps) {
            throw std::invalid_argument("incomplete encounter owners");
        }
        // The list is held by value, so the validation works on one fixed set of actors even if
        // the session's list changes.
        const std::vector<VornActor> actors = world.session.monsters(camera.map);
        validateDomain(world, party, *party.gameplayContext, actors, events);
    } catch (const std::invalid_argument&) {
        cause = VornEncounterStop::Ended;
    } catch (...) {
        cause = VornEncounterStop::Failed;
    }
    return encounterStopOrReport(world, state, snapshot, owned, admitted, cause);
}

VornEncounterResult VornActorApproach::action(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                              VornEncounterState& state, VornEncounterAction action,
                                              const VornEventFile& events) noexcept {
    return transition(world, party, camera, state, action, events, false);
}

VornEncounterResult VornActorApproach::pulse(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                             VornEncounterState& state, const VornEventFile& events) noexcept {
    return transition(world, party, camera, state, VornEncounterAction::Pulse, events, true);
}

void VornActorApproach::validateDomain(VornWorld& world, const VornPartyState& party,
                                       const VornGameplayContext& context, const std::vector<VornActor>& actors,
                                       const VornEventFile& events) {
    if (!vornRegionalContext(context)) {
        throw std::invalid_argument("Unsupported regional context");
    }
    vornValidateJourneyParty(party);
    // A null catalogue makes validateEnvironment() use the world's own monster records.
    validateEnvironment(world, actors, events, nullptr);
}

void VornActorApproach::validateEnvironment(VornWorld& world, const std::vector<VornActor>& actors,
                                            const VornEventFile& events,
                                            const std::vector<VornMonsterRecord>* catalogue) {
    // A map with its own staged actors is not the region: it is a town.
    const VornMapState* staged = world.session.maps.find(events.identity);
    if (staged != nullptr && staged->actors.has_value()) {
        // An absent event file is accepted for a town as long as it brings no records.
        if (!events.present && !events.records.empty()) {
            throw std::invalid_argument("Absent Event resource has records");
        }
        vornValidateIndoorActors(world, events.identity, actors);
        // The town path ends here, so the region's event, geometry and defeated-monster checks
        // below do not apply to it.
        return;
    }
    const VornMapIdentity region = VornRegionalContent::kMap;
    bounded(actors, VornRegionalContent::camera());
    // The region is stricter than a town: its event file must carry the region's identity, be
    // present and hold at least one record.
    if (events.identity != region || !events.present || events.records.empty()) {
        throw std::invalid_argument("Regional event topology changed");
    }
    const VornMap& map = world.map(region);
    if (!map.geometry.outdoor() || map.geometry.flags != 0) {
        throw std::invalid_argument("Regional geometry flags changed");
    }
    // Only identities from this region are gathered; monsters accounted for on other maps have no
    // bearing on its actors.
    std::set<VornMonsterIdentity> defeated;
    for (const VornMonsterIdentity& identity : world.session.accountedMonsters) {
        if (identity.map == region) {
            defeated.insert(identity);
        }
    }
    // A catalogue given by the caller takes precedence over the world's records. An index outside
    // the world's table makes at() throw std::out_of_range, which is not an invalid_argument, so
    // transition() would report it as Failed.
    const std::vector<VornMonsterRecord>& records =
        catalogue != nullptr
            ? *catalogue
            : world.monsterRecords.at(static_cast<std::size_t>(vornMapResources(region).monsterSide));
    vornValidateRegionalActors(map, world.objectFile(region), actors, defeated, records);
}

// Copies hit points, spell points, temporary age, conditions and the four item groups. Any other
// difference in the prepared character is dropped, and the live one keeps its own value, so a rule
// that changes a further field must add it here.
void VornActorApproach::publishInjured(VornCharacter& live, const VornCharacter& prepared) {
    live.currentHp = prepared.currentHp;
    live.currentSp = prepared.currentSp;
    live.ageTemporary = prepared.ageTemporary;
    live.conditions = prepared.conditions;
    live.weapons = prepared.weapons;
    live.armor = prepared.armor;
    live.accessories = prepared.accessories;
    live.miscellaneous = prepared.miscellaneous;
}

}  // namespace kestrin
