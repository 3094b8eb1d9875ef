// The regional step: admission and the staleness protocol of every call, the
// preparation of a party action or pulse into a candidate, and the servicing
// of its stages (door pause, conditions, monster rounds, arrival,
// classification, outcome) up to the one publication of the whole step.
// Nothing live changes before the final publication except the half-way
// publication of a monster round that must be shown first.
#include "rules/regional_action.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "model/movement.h"
#include "model/world.h"
#include "rules/combat_rules.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_calendar.h"
#include "view/indoor_scene.h"

namespace kestrin {

// Carries one party step through a candidate that can wait in the caller's slot across several
// calls. A call with an empty slot prepares the candidate from the live owners and goes on to
// service it; a call with a filled slot and no action resumes it at its first unfinished stage.
// The stages change the candidate's own camera, context, actors, characters and random state, and
// publish writes these back and empties the slot. In between, check compares the live revision
// with the snapshot taken when the call began, so an outdated candidate is not written.
VornRegionalActionCandidate::VornRegionalActionCandidate() {
    members.count = VornPartyLanes<std::uint8_t>::kLanes;
    characters.count = VornPartyLanes<VornCharacter>::kLanes;
    inputs.count = VornPartyLanes<VornCombatInputs>::kLanes;
}

VornRegionalActionCandidate::~VornRegionalActionCandidate() = default;
VornRegionalActionCandidate::VornRegionalActionCandidate(VornRegionalActionCandidate&&) = default;

namespace {

constexpr std::uint32_t kStepPhase = 3;
constexpr std::uint64_t kLastRevision = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kDrawBudget = 64;
constexpr std::uint32_t kHighestAction = 7;
constexpr std::uint8_t kAutomaticEventFlag = 0x10;
constexpr std::uint32_t kTerrainFlagSide = 1;
constexpr std::int32_t kTerrainFlag = 118;
constexpr std::uint32_t kDoorEffect = 47;
constexpr std::uint32_t kOutdoorBumpEffect = 21;
constexpr std::uint32_t kIndoorBumpEffect = 46;
constexpr std::uint64_t kOutdoorMinutes = 10;
constexpr std::uint64_t kIndoorMinutes = 1;
constexpr std::size_t kContactSlots = 3;

// The owning flow's answer; a throwing callback does not admit.
bool regionalAdmits(const std::function<bool()>& admitted) noexcept {
    try {
        // An empty callback counts as a refusal. Catching here also lets fail, which is noexcept,
        // ask the question again.
        return admitted && admitted();
    } catch (...) {
        return false;
    }
}

// What every refusal returns: kind 6, terrain effect 7, nothing else.
VornEncounterResult regionalRefusal(const char* notice) {
    VornEncounterResult refusal;
    refusal.notice = notice;
    return refusal;
}

// A member acts unless its worst condition is 11 (paralysed) to 15.
bool regionalLaneActs(const VornCharacter& character) {
    const auto worst = static_cast<std::uint32_t>(character.worstCondition());
    return worst <= static_cast<std::uint32_t>(VornCondition::Confused) ||
           worst == static_cast<std::uint32_t>(VornCondition::Good);
}

// Bounded by kLanes as well as by count, so a larger count cannot read past the array. An empty
// party gives false, which service treats as a stop.
bool regionalPartyActs(const VornPartyLanes<VornCharacter>& characters) {
    for (std::uint64_t lane = 0; lane < characters.count && lane < VornPartyLanes<VornCharacter>::kLanes; ++lane) {
        if (regionalLaneActs(characters.lanes[lane])) {
            return true;
        }
    }
    return false;
}

// The first three slots of the view decide; an actor seen in a later slot makes no contact.
bool regionalContact(const VornActorView& view) {
    for (std::size_t slot = 0; slot < kContactSlots; ++slot) {
        if (view.slots[slot].has_value()) {
            return true;
        }
    }
    return false;
}

// An action without a case of its own becomes StrafeRight, so prepare has to deal with Wait and
// Pulse before it calls this.
NavigationAction regionalNavigation(VornEncounterAction action) {
    switch (action) {
    case VornEncounterAction::Forward:
        return {NavigationAction::Forward};
    case VornEncounterAction::Back:
        return {NavigationAction::Back};
    case VornEncounterAction::TurnLeft:
        return {NavigationAction::TurnLeft};
    case VornEncounterAction::TurnRight:
        return {NavigationAction::TurnRight};
    case VornEncounterAction::StrafeLeft:
        return {NavigationAction::StrafeLeft};
    default:
        return {NavigationAction::StrafeRight};
    }
}

// Hands the candidate a plain optional to work on; the changed economy gets back to the party
// through regionalStoreEconomy.
std::optional<VornServiceEconomy> regionalEconomy(const VornMutableOptional<VornServiceEconomy>& economy) {
    return economy.has_value() ? std::optional<VornServiceEconomy>(*economy) : std::nullopt;
}

// An empty economy is written as well: it clears the live one instead of leaving the old value
// there.
void regionalStoreEconomy(VornMutableOptional<VornServiceEconomy>& live,
                          const std::optional<VornServiceEconomy>& economy) {
    if (economy.has_value()) {
        live = *economy;
    } else {
        live = std::nullopt;
    }
}

// Thrown inside the preparation to refuse the step with its notice.
struct RegionalRefusal {
    // Caught in prepare, before storeInSlot has run, so the slot stays empty. Thrown from a later
    // stage it would reach the general catch in regionalTransition and end in fail instead of a
    // refusal.
    const char* notice;
};

// One call of the regional step: the owners, the snapshot taken at admission
// and the stages.
class RegionalStep {
public:
    RegionalStep(VornWorld& world, VornPartyState& party, VornCamera& camera, VornEncounterState& state,
                 VornEventFile& events, std::unique_ptr<VornRegionalActionCandidate>& slot,
                 const VornActorApproach::RegionalEventsLoader& loadEvents,
                 const std::function<void(std::uint32_t)>& playEffect, const std::function<void()>& footstep,
                 const std::function<bool()>& doorPauseOver, VornGameFlags& flags)
        : world_(world),
          party_(party),
          camera_(camera),
          state_(state),
          events_(events),
          slot_(slot),
          loadEvents_(loadEvents),
          playEffect_(playEffect),
          footstep_(footstep),
          doorPauseOver_(doorPauseOver),
          flags_(flags),
          admitted_(world.ownerCheck),
          snapshot_(state) {}

    VornEncounterResult run(std::optional<VornEncounterAction> action);
    // The conversion of a failure after the common preparation began.
    VornEncounterResult fail() noexcept;

private:
    void check();
    VornEncounterResult prepare(std::optional<VornEncounterAction> action);
    void crossing(VornRegionalActionCandidate& candidate);
    void afterMove(VornRegionalActionCandidate& candidate, VornMovementResult moved, bool wait);
    void timeAndArrival(VornRegionalActionCandidate& candidate, std::uint64_t minutes, bool timePasses, bool wait);
    void storeInSlot(std::unique_ptr<VornRegionalActionCandidate> candidate, std::optional<VornEncounterAction> action);

    VornEncounterResult service();
    VornEncounterResult pending(VornRegionalActionCandidate& candidate);
    VornEncounterResult suspendRound(VornRegionalActionCandidate& candidate);
    void publishRound(VornRegionalActionCandidate& candidate);
    void serviceArrival(VornRegionalActionCandidate& candidate, VornWorld& working, VornConsequenceDraw& draw,
                        bool& finished);
    VornEncounterResult publish(VornRegionalActionCandidate& candidate, VornWorld& working, bool stopped,
                                bool contact);
    void publishLanes(const VornPartyLanes<VornCharacter>& characters, bool resetTemps);
    void publishInputs(const VornRegionalActionCandidate& candidate);
    bool terrainFlag(const VornRegionalActionCandidate& candidate) const;

    VornWorld& world_;
    VornPartyState& party_;
    VornCamera& camera_;
    VornEncounterState& state_;
    VornEventFile& events_;
    std::unique_ptr<VornRegionalActionCandidate>& slot_;
    const VornActorApproach::RegionalEventsLoader& loadEvents_;
    const std::function<void(std::uint32_t)>& playEffect_;
    const std::function<void()>& footstep_;
    const std::function<bool()>& doorPauseOver_;
    VornGameFlags& flags_;
    // A copy, so the question asked throughout the call stays the one taken at its start, even if
    // the world's ownerCheck is replaced meanwhile.
    const std::function<bool()> admitted_;
    // The state as the call found it. publishRound and publish move the live revision past it, so
    // after either of them the call has to return without another check.
    const VornEncounterState snapshot_;
    // The map the call began on. The camera of the candidate may already be on the destination, so
    // writes to the live actors use this one.
    VornMapIdentity startMap_;
    // Taken from the starting map and kept during a crossing: a step over the border costs the
    // minutes of the map it leaves.
    bool outdoor_ = false;
};

// The world and the state are still those the call was admitted with; then
// the owning flow's own preimage check.
void RegionalStep::check() {
    // Run after calls into the world or a callback, which may have changed the owners, and again
    // right before live writes. The throw unwinds to regionalTransition, where fail decides what
    // the caller is told.
    if (!regionalAdmits(admitted_) || state_.revision != snapshot_.revision ||
        state_.pendingSteps != snapshot_.pendingSteps || state_.engagement != snapshot_.engagement ||
        world_.session.approachRevision != snapshot_.revision) {
        throw std::invalid_argument("Stale regional publication");
    }
    world_.changeHook();
}

// With the owner still admitting and the revision unmoved, the failure belongs to this step: the
// candidate is dropped and the encounter stops as Failed. Otherwise somebody else has moved the
// state on, or this call has already published, so neither state nor slot is touched and the
// caller gets kStale.
VornEncounterResult RegionalStep::fail() noexcept {
    if (regionalAdmits(admitted_) && state_.revision == snapshot_.revision) {
        slot_.reset();
        return VornActorApproach::stop(world_, state_, VornEncounterStop::Failed);
    }
    VornEncounterResult stale;
    stale.kind = VornEncounterResult::kStale;
    return stale;
}

VornEncounterResult RegionalStep::run(std::optional<VornEncounterAction> action) {
    startMap_ = camera_.map;
    const VornMapState* entry = world_.session.maps.find(startMap_);
    if (entry == nullptr || !entry->actors.has_value()) {
        throw std::invalid_argument("Regional actors are absent");
    }
    outdoor_ = entry->outdoorMonsters;
    const std::vector<VornActor>& live = world_.session.mutableMonsters(startMap_);
    check();
    if (slot_) {
        // The party is passed to validation when a new step starts; a resumed one validates the
        // world, its actors and the Events.
        VornActorApproach::validateEnvironment(world_, live, events_, nullptr);
    } else {
        VornActorApproach::validateDomain(world_, party_, party_.gameplayContext.value(), live, events_);
    }
    // A call raises the revision by at most one. From the largest 64-bit value that would wrap to
    // 0, so the step fails here, before any work is done.
    if (state_.revision == kLastRevision) {
        throw std::invalid_argument("Regional revision exhausted");
    }
    (void)world_.map(startMap_);
    check();
    if (!slot_) {
        return prepare(action);
    }
    return service();
}

// Preparation: a new candidate from the party, then the pulse or the action.
VornEncounterResult RegionalStep::prepare(std::optional<VornEncounterAction> action) {
    // Stays local until storeInSlot, so a refusal or a throw on the way leaves nothing in the
    // slot.
    auto candidate = std::make_unique<VornRegionalActionCandidate>();
    VornRegionalActionCandidate& c = *candidate;
    c.members = party_.party.activeOrder();
    c.camera = camera_;
    c.context = party_.gameplayContext.value();
    c.actors = world_.session.mutableMonsters(startMap_);
    // Continues the session's sequence apart from it. The live value is written at publication, so
    // a step dropped before one has used up no draws.
    c.random = VornCombatRandom(world_.session.gameplayRandom.value());
    c.revision = state_.revision;
    c.pendingSteps = state_.pendingSteps;
    c.characters.setCount(c.members.count);
    c.inputs.setCount(c.members.count);
    // Lane i of characters and inputs belongs to roster member members.lanes[i]; publishInputs
    // relies on this pairing to write back. A member without combat inputs makes value() throw.
    for (std::size_t lane = 0; lane < c.members.count; ++lane) {
        const std::uint8_t member = c.members.lanes[lane];
        c.characters.lanes[lane] = party_.roster.at(member);
        c.inputs.lanes[lane] = party_.roster.combatInputs[member].value();
    }

    try {
        if (!action.has_value()) {
            // A pulse moves nobody and lets no time pass: with no conditions and no arrival
            // prepared, service has at most a monster round to run.
            c.arrivalPending = 0;
            c.footstepDue = 0;
            c.result.kind = VornEncounterResult::kPulseDone;
            // The monsters take a round after three quiet pulses.
            if (c.pendingSteps != 0 && --c.pendingSteps == 0) {
                // A timed action sets the count to 3, so pulses leave 2, 1 and 0, and the third
                // one lands here. At 0 the first half of the test fails, so later pulses neither
                // wrap the count nor add rounds.
                ++c.opportunityRounds;
            }
        } else {
            c.result.kind = VornEncounterResult::kActionDone;
            if (*action == VornEncounterAction::Pulse) {
                // A pulse is asked for by passing no action at all; the enumerator itself is
                // turned away.
                return regionalRefusal(nullptr);
            }
            if (*action == VornEncounterAction::Wait) {
                // Waiting costs the same tick as a move: 10 minutes outdoors, 1 indoors.
                timeAndArrival(c, outdoor_ ? kOutdoorMinutes : kIndoorMinutes, true, true);
            } else {
                // Asked before apply, which moves the candidate's camera; afterwards the cell
                // ahead would be a different one.
                const bool door = *action == VornEncounterAction::Forward && VornMovement::doorAhead(world_, c.camera);
                const bool turn =
                    *action == VornEncounterAction::TurnLeft || *action == VornEncounterAction::TurnRight;
                const VornMovement::Capabilities capabilities =
                    turn ? VornMovement::Capabilities{} : VornMovement::capabilities(party_);
                const VornMovementResult moved =
                    VornMovement{}.apply(world_, c.camera, regionalNavigation(*action), capabilities);
                if (moved == VornMovementResult::Moved && door) {
                    vornEmitFmEffect(playEffect_, kDoorEffect);
                    // The effect is emitted during preparation, but service holds back the later
                    // stages until doorPauseOver answers true.
                    c.doorPause = 1;
                }
                // Has to come before afterMove, which samples the new cell in the destination
                // world once there is one.
                if (c.camera.map != camera_.map) {
                    crossing(c);
                }
                afterMove(c, moved, false);
            }
        }
    } catch (const RegionalRefusal& refusal) {
        return regionalRefusal(refusal.notice);
    }
    storeInSlot(std::move(candidate), action);
    return service();
}

// Readies the neighbouring map as a world of its own beside the live one and takes flags, random
// state, Events and actors from it into the candidate. The live world stays current until publish
// adopts the destination, so a refusal in here needs no undoing. The move supplies the map number,
// and the side comes from pendingSide.
void RegionalStep::crossing(VornRegionalActionCandidate& c) {
    c.camera.map = VornMapIdentity(world_.pendingSide, c.camera.map.number);
    const VornTransitionTarget target = world_.prepareEventTransition(c.camera, false);
    check();
    if (target.status != VornTransitionTarget::kSupported) {
        throw RegionalRefusal{"Destination is not supported yet"};
    }
    c.destination = std::shared_ptr<VornWorld>(world_.transitionCandidate());
    c.destinationFlags.emplace(c.destination->loadEventDestination(camera_.map, c.camera.map, true, flags_));
    check();
    // Replaces the value prepare took from the live session and is read after the load, so later
    // draws continue from the destination's state.
    c.random = VornCombatRandom(c.destination->session.gameplayRandom.value());
    // Calling an empty std::function would throw and end in fail; this test makes it a refusal
    // with a notice.
    if (!loadEvents_) {
        throw RegionalRefusal{"Destination Events are not supported yet"};
    }
    c.destinationEvents = loadEvents_(c.camera.map);
    check();
    // publish swaps these Events into the live ones, so a file for another map must not get
    // through.
    if (c.destinationEvents->identity != c.camera.map) {
        throw std::invalid_argument("Border Event identity changed");
    }
    c.actors = c.destination->session.regionalActors(c.camera.map);
}

void RegionalStep::afterMove(VornRegionalActionCandidate& c, VornMovementResult moved, bool wait) {
    // Relies on the order of the enumerators: MapBoundary and those after it count as blocked. The
    // map boundary makes no bump sound.
    const bool blocked = moved >= VornMovementResult::MapBoundary;
    if (blocked) {
        c.result.kind = VornEncounterResult::kBlocked;
        if (moved != VornMovementResult::MapBoundary) {
            vornEmitFmEffect(playEffect_, outdoor_ ? kOutdoorBumpEffect : kIndoorBumpEffect);
        }
    }
    VornWorld& working = c.destination ? *c.destination : world_;
    // The target itself is not kept. Its status is needed here so that an unsupported cell refuses
    // the step before time is spent on it.
    const VornTransitionTarget target = working.prepareEventTransition(c.camera, false);
    check();
    if (target.status != VornTransitionTarget::kSupported) {
        throw RegionalRefusal{"Destination is not supported yet"};
    }
    const std::optional<VornCellSample> sample = working.sampleCell(c.camera.map, c.camera.x, c.camera.y);
    // Read before the blocked return, so a blocked move reports the flag of the camera's cell too.
    if (sample.has_value() && (sample->cell->rawFlags & kAutomaticEventFlag) != 0) {
        c.result.automaticEvent = 1;
    }
    // A blocked move costs no time, brings no round and leaves the pulse countdown as it was, but
    // it still goes through service and is published.
    if (blocked) {
        c.arrivalPending = 0;
        c.footstepDue = 0;
        return;
    }
    // A result that is neither blocked nor Moved passes 0 minutes, yet its arrival stage and
    // footstep still follow.
    const bool movedOn = moved == VornMovementResult::Moved;
    timeAndArrival(c, movedOn ? (outdoor_ ? kOutdoorMinutes : kIndoorMinutes) : 0, movedOn, wait);
}

// During a crossing the flags loaded for the destination answer; the live ones stay those of the
// old map until publish copies over them.
bool RegionalStep::terrainFlag(const VornRegionalActionCandidate& c) const {
    return c.destinationFlags.has_value() ? c.destinationFlags->isSet(kTerrainFlagSide, kTerrainFlag)
                                          : flags_.isSet(kTerrainFlagSide, kTerrainFlag);
}

// Tries the arrival out under the time it would have, so an unsupported one is refused before
// anything is stored. The outcome here serves as admission: service lets the time pass through the
// conditions stage and prepares the arrival again from what the rounds have left.
void RegionalStep::timeAndArrival(VornRegionalActionCandidate& c, std::uint64_t minutes, bool timePasses, bool wait) {
    VornTimePreparation time = vornPrepareTime(c.context, minutes);
    if (time.morningDue != 0) {
        vornResetPartyTemps(time.context);
    }
    c.arrival = world_.prepareTerrainArrival(c.camera, c.characters, time.context, terrainFlag(c));
    check();
    if (c.arrival->transition.status != VornTransitionTarget::kSupported) {
        throw RegionalRefusal{"Terrain destination is not supported yet"};
    }
    // Without time there are no conditions and no round, and the countdown keeps its value.
    if (!timePasses) {
        c.arrivalPending = 1;
        c.footstepDue = wait ? 0 : 1;
        return;
    }
    const std::uint64_t tick = outdoor_ ? kOutdoorMinutes : kIndoorMinutes;
    (void)vornPrepareTime(c.context, tick);
    c.conditions.reset();
    c.conditions.emplace(c.context, tick, c.characters, c.inputs, regionalEconomy(party_.serviceEconomy),
                         VornTimeMode::Ordinary, VornTimeCall::Everything);
    // Acting while the countdown runs brings the round at once. With 2 left, a move adds one round
    // and restarts at 3; from 0 it adds none. A wait adds one more and clears the countdown, so it
    // brings two rounds with 2 left and one from 0.
    if (c.pendingSteps != 0) {
        ++c.opportunityRounds;
    }
    c.pendingSteps = 3;
    if (wait) {
        ++c.opportunityRounds;
        c.pendingSteps = 0;
    }
    c.arrivalPending = 1;
    c.footstepDue = wait ? 0 : 1;
}

void RegionalStep::storeInSlot(std::unique_ptr<VornRegionalActionCandidate> candidate,
                               std::optional<VornEncounterAction> action) {
    // A crossing, a pulse or a wait ends with a look at which monsters are in view; another step
    // on the same map does not, so it cannot report contact.
    candidate->classifyAfter =
        (candidate->destination || !action.has_value() || *action == VornEncounterAction::Wait) ? 1 : 0;
    check();
    slot_ = std::move(candidate);
}

// The result of a call that leaves the step unfinished; a set unrested day is
// reported once.
VornEncounterResult RegionalStep::pending(VornRegionalActionCandidate& c) {
    VornEncounterResult result = c.result;
    result.kind = VornEncounterResult::kPending;
    // The live value, which publishRound may have raised in this very call; the snapshot would be
    // out of date.
    result.revision = state_.revision;
    // Cleared after the copy was made, so this result carries the flag and the next one does not.
    c.result.unrestedDay = 0;
    return result;
}

// Runs the stages in a fixed order. Each has its own mark in the candidate (doorPause,
// conditionsDone, opportunityRounds, arrivalPending), so a resumed call passes over the finished
// ones and enters the one that was waiting. A pending return leaves the candidate in the slot.
VornEncounterResult RegionalStep::service() {
    VornRegionalActionCandidate& c = *slot_;
    // publishRound raises this revision together with the live one, so a half-way publication does
    // not make its own continuation stale, while a change from elsewhere does.
    if (c.revision != snapshot_.revision) {
        throw std::invalid_argument("Stale regional continuation");
    }
    VornWorld& working = c.destination ? *c.destination : world_;
    const VornMap map = working.map(c.camera.map);
    check();
    VornConsequenceDraw draw;
    // Points into the candidate, so the sequence goes on across calls while the draw object and
    // its budget are made anew in each.
    draw.random = &c.random;
    draw.budget = kDrawBudget;
    draw.onDraw = [this] { check(); };
    draw.fmEffect = playEffect_;

    if (c.doorPause != 0) {
        // Without a callback there is nothing to wait for, and the step goes straight on.
        if (doorPauseOver_ && !doorPauseOver_()) {
            return pending(c);
        }
        c.doorPause = 0;
    }

    if (c.conditions.has_value() && c.conditionsDone == 0) {
        if (!c.conditions->service(draw)) {
            return pending(c);
        }
        VornConditionTimeCandidate& conditions = *c.conditions;
        // The finished conditions replace the candidate's lanes, so the monster rounds below meet
        // the party as the passed time left it.
        c.inputs.setCount(conditions.inputCount);
        c.inputs.lanes = conditions.inputs;
        c.characters.setCount(conditions.memberCount);
        c.characters.lanes = conditions.members;
        // The step counter belongs to the arrival stage.
        const std::uint16_t steps = c.context.ctr24;
        c.context = conditions.context;
        c.context.ctr24 = steps;
        c.conditionsDone = 1;
        // If the passed time leaves nobody able to act, the rounds still due are cancelled. A rest
        // keeps them.
        if (c.resting == 0 && !regionalPartyActs(c.characters)) {
            c.opportunityRounds = 0;
        }
    }

    while (c.opportunityRounds > 0) {
        if (!c.opportunity.has_value()) {
            // One bit per lane: four members give (1 << 4) - 1 = 15, bits 0 to 3.
            const std::uint32_t participants = (1u << c.members.count) - 1u;
            const VornActorOpportunityContext movement{c.resting != 0, true, false};
            if (outdoor_) {
                c.opportunity.emplace(map, c.actors, c.camera, c.characters, c.inputs, c.context.year.get(),
                                      participants, std::array<bool, 6>{}, movement, c.context);
            } else {
                c.opportunity.emplace(working, c.actors, c.camera, c.characters, c.inputs, c.context.year.get(),
                                      participants, std::array<bool, 6>{}, movement, c.context);
            }
            // Until a crossing is published the live world is still the old map, so a round on the
            // destination is not presented.
            c.opportunity->presentsProjectiles = !c.destination;
        }
        if (!c.opportunity->service(draw)) {
            return suspendRound(c);
        }
        VornRegionalOpportunityCandidate& round = *c.opportunity;
        for (std::uint32_t shot = 0; shot < round.shotCount; ++shot) {
            // at() throws when the rounds of one step leave more shots than the record holds, and
            // the step then ends in fail.
            c.shots.at(c.shotCount) = round.shots[shot];
            ++c.shotCount;
        }
        if (c.untargetedStrike == 0 && round.untargetedStrike) {
            c.untargetedStrike = 1;
        }
        if (round.danger.has_value()) {
            c.dangerSense = *round.danger ? 1 : 0;
        }
        // The next round and the arrival start from what this round left. The old values swapped
        // into the round go away with the reset below.
        std::swap(c.actors, round.actors);
        std::swap(c.characters, round.characters);
        c.opportunity.reset();
        ++c.result.opportunityRounds;
        // Counted down after the round is finished, so a suspended round is still due when the
        // step is resumed.
        --c.opportunityRounds;
    }

    if (c.arrivalPending != 0) {
        bool finished = false;
        serviceArrival(c, working, draw, finished);
        if (!finished) {
            return pending(c);
        }
    }

    // result.arrival is set for a fall, which takes the party away from here, so no view is
    // classified for this place.
    if (c.classifyAfter != 0 && !c.result.arrival) {
        const VornActorView view = outdoor_ ? VornActorApproach::classify(c.actors, c.camera)
                                            : VornIndoorScene{}.classifyActors(working, c.camera, c.actors);
        c.result.view = view;
        VornActorApproach::activate(c.actors, view);
    }

    // Three things stop the step: no characters, nobody able to act, or an arrival in space.
    const bool stopped = c.characters.count == 0 || !regionalPartyActs(c.characters) ||
                         (c.terrain.has_value() && c.terrain->arrival.inSpace);
    const bool contact = regionalContact(c.result.view);
    bool markStopped = false;
    bool markContact = false;
    if (stopped) {
        // A rest that ends without contact reports its own result.
        if (!(c.resting != 0 && !contact && c.untargetedStrike == 0)) {
            c.result.kind = VornEncounterResult::kStopped;
            c.result.stopCause = VornEncounterStop::NobodyActs;
            c.pendingSteps = 0;
            markStopped = true;
        }
    } else if (c.classifyAfter != 0 && contact) {
        // Reached when the party can still act; a party that cannot reports kStopped even with a
        // monster in contact.
        c.result.kind = VornEncounterResult::kContact;
        markContact = true;
    }
    return publish(c, working, markStopped, markContact);
}

// The first entry builds the terrain candidate, and later entries find it and go on with it.
// finished stays false while its service has more to do, which service turns into a pending
// result.
void RegionalStep::serviceArrival(VornRegionalActionCandidate& c, VornWorld& working, VornConsequenceDraw& draw,
                                  bool& finished) {
    if (!c.terrain.has_value()) {
        VornTerrainArrival arrival = working.prepareTerrainArrival(c.camera, c.characters, c.context, terrainFlag(c));
        // Too late for a refusal, since rounds of this step may already be live, so a changed
        // answer counts as a failure.
        if (arrival.transition.status != VornTransitionTarget::kSupported) {
            throw std::logic_error("Arrival admission changed during action");
        }
        if (arrival.falls) {
            // The flow carries the fall out; its damage is the landing's.
            c.result.arrival = std::make_shared<const VornTerrainArrival>(arrival);
            // Cleared after the copy into result.arrival, so the flow still finds the damage there
            // while the terrain stage gets an arrival without it.
            arrival.damage = 0;
        }
        const VornServiceEconomy* economy = nullptr;
        // The conditions may have changed the economy in this step without the party having it
        // yet, so theirs goes first.
        if (c.conditions.has_value() && c.conditions->economy.has_value()) {
            economy = &*c.conditions->economy;
        } else if (party_.serviceEconomy.has_value()) {
            economy = &*party_.serviceEconomy;
        }
        c.terrain.emplace(arrival, c.characters, c.inputs, c.context, economy);
    }
    if (!c.terrain->service(draw)) {
        return;
    }
    VornTerrainArrivalCandidate& terrain = *c.terrain;
    c.characters = terrain.members;
    c.inputs = terrain.inputs;
    c.context = terrain.context;
    // Without damage the effect keeps the value it had.
    if (terrain.arrival.damage != 0) {
        c.result.terrainEffect = terrain.arrival.damageType == VornDamageType::Fire ? 1 : 0;
    }
    // publish stores the economy and inputs of the terrain stage first and the conditions' economy
    // after it. Without this hand-over, that second store would bring back the economy from before
    // the arrival.
    if (c.conditions.has_value()) {
        c.conditions->economy = terrain.economy;
    }
    // Stays within 0 to 23: after 23 comes 0.
    c.context.ctr24 = static_cast<std::uint16_t>((c.context.ctr24 + 1) % 24);
    if (c.footstepDue != 0 && footstep_) {
        footstep_();
    }
    c.arrivalRefresh = 1;
    // Cleared last, so a resumed call does not count or sound the same arrival twice.
    c.arrivalPending = 0;
    finished = true;
}

// A round that is not finished: on the live world its shots or strike go to
// the presenter and what the party already suffered is published half-way.
VornEncounterResult RegionalStep::suspendRound(VornRegionalActionCandidate& c) {
    if (c.destination) {
        return pending(c);
    }
    VornRegionalOpportunityCandidate& round = *c.opportunity;
    // The observation of an earlier suspension may still be here, and it must not go out a second
    // time.
    c.result.observation.reset();
    const bool firstSuspension = !round.observationShown && !round.projectilesPresented;
    if (firstSuspension || (round.struckMember.has_value() && !round.strikeShown)) {
        c.result.observation = round.presentation();
    }
    // The first suspension publishes even with unchanged characters, so the live state matches
    // what is shown. Later ones do so when the round has changed a lane.
    if (firstSuspension || round.lanesChanged) {
        publishRound(c);
        if (!round.projectilesPresented) {
            round.observationShown = true;
        }
    }
    // Marked when an observation goes out with this result, so the next suspension does not send
    // the same strike again.
    if (round.struckMember.has_value() && c.result.observation) {
        round.strikeShown = true;
    }
    return pending(c);
}

// Makes the state reached so far live without ending the step. The actors are copied because the
// round goes on with its own, and the copy is made before the check, so a failed allocation leaves
// the live state alone.
void RegionalStep::publishRound(VornRegionalActionCandidate& c) {
    VornRegionalOpportunityCandidate& round = *c.opportunity;
    std::vector<VornActor> actors = round.actors;
    // Until the round has changed a lane, the candidate's characters are the current ones; they
    // already hold what the conditions did.
    const VornPartyLanes<VornCharacter>& lanes = round.lanesChanged ? round.characters : c.characters;
    const bool conditionsDone = c.conditions.has_value() && c.conditionsDone != 0;
    check();
    world_.session.mutableMonsters(startMap_) = std::move(actors);
    camera_ = c.camera;
    party_.gameplayContext = c.context;
    if (round.danger.has_value()) {
        world_.presentation.dangerSensed = *round.danger;
    }
    if (c.arrivalRefresh != 0) {
        world_.presentation.refreshRequested = true;
        world_.presentation.refreshing = false;
        c.arrivalRefresh = 0;
    }
    if (conditionsDone) {
        regionalStoreEconomy(party_.serviceEconomy, c.conditions->economy);
        publishInputs(c);
    }
    // Follows publishInputs because the reset of the temporaries reads the inputs stored in the
    // roster.
    publishLanes(lanes, conditionsDone && c.conditions->temporariesReset);
    world_.session.gameplayRandom = c.random.continuation();
    // interimPublished is still 0 at the first half-way publication, so a round suspended several
    // times reports the day once.
    c.result.unrestedDay =
        (conditionsDone && c.interimPublished == 0 && c.conditions->partyNeedsRest) ? 1 : 0;
    c.interimPublished = 1;
    // The three revisions move together: service compares the candidate's with the state's, and
    // check compares the state's with the session's. One left behind would make the next call
    // stale.
    ++c.revision;
    world_.session.approachRevision = c.revision;
    state_.revision = c.revision;
}

void RegionalStep::publishInputs(const VornRegionalActionCandidate& c) {
    for (std::size_t lane = 0; lane < c.members.count; ++lane) {
        party_.roster.combatInputs.at(c.members.lanes[lane]) = c.inputs.lanes[lane];
    }
}

void RegionalStep::publishLanes(const VornPartyLanes<VornCharacter>& characters, bool resetTemps) {
    for (std::size_t lane = 0; lane < characters.count; ++lane) {
        const VornCharacter& prepared = characters.lanes[lane];
        // Found by the character's own identity, whereas publishInputs goes by the member list.
        VornCharacter& live = party_.roster.at(prepared.identity);
        VornActorApproach::publishInjured(live, prepared);
        if (resetTemps) {
            vornResetCharacterTemps(live, party_.roster.combatInputs.at(prepared.identity).value());
        }
    }
}

// Validation, the observation and the spawn presentation come first, then a last check, then the
// live writes. Those are not undone on a throw, so a new step that may refuse or fail belongs
// above the check.
VornEncounterResult RegionalStep::publish(VornRegionalActionCandidate& c, VornWorld& working, bool stopped,
                                          bool contact) {
    VornActorApproach::validateEnvironment(working, c.actors, c.destinationEvents ? *c.destinationEvents : events_,
                                           nullptr);
    // Takes the place of a half-way observation and holds the shots of all finished rounds
    // together with the final characters.
    auto observation = std::make_shared<VornRegionalObservation>();
    observation->shots = c.shots;
    observation->shotCount = c.shotCount;
    observation->characters = c.characters;
    c.result.observation = observation;
    std::optional<VornScenePresentation> spawn;
    if (c.destination) {
        spawn = world_.prepareSpawnPresentation(*c.destination);
        if (!c.destinationFlags.has_value()) {
            throw std::invalid_argument("Map load flags are absent");
        }
        world_.activeStaging->check(c.destination->stagingSourceRevision);
    }
    check();

    // From here on the live state is written.
    c.result.revision = snapshot_.revision + 1;
    if (!c.destination) {
        world_.session.mutableMonsters(startMap_) = c.actors;
    } else {
        // The actors go into the destination's session first, so that they are in place when
        // publishTransition takes that world over.
        c.destination->session.mutableMonsters(c.camera.map) = c.actors;
        for (std::size_t i = 0; i < flags_.flags.size(); ++i) {
            // Copied value by value, so the caller's flags object stays the one the rest of the
            // program refers to.
            flags_.flags[i] = c.destinationFlags->flags[i].get();
        }
        world_.publishTransition(*c.destination);
        // Replaces the whole presentation, so the danger and refresh marks below have to be set
        // after it or they would be lost.
        world_.presentation = std::move(*spawn);
        std::swap(events_, *c.destinationEvents);
    }
    world_.session.gameplayRandom = c.random.continuation();
    camera_ = c.camera;
    party_.gameplayContext = c.context;
    if (c.dangerSense.has_value()) {
        world_.presentation.dangerSensed = *c.dangerSense != 0;
    }
    if (c.terrain.has_value()) {
        regionalStoreEconomy(party_.serviceEconomy, c.terrain->economy);
        publishInputs(c);
        // A fall drops the countdown, so pulses after it do not bring a monster round.
        if (c.result.arrival) {
            c.pendingSteps = 0;
        }
    }
    if (c.arrivalRefresh != 0) {
        world_.presentation.refreshRequested = true;
        world_.presentation.refreshing = false;
    }
    // Stored after the terrain's economy and therefore the one that stays; serviceArrival has
    // already put the terrain's result into it.
    const bool conditionsDone = c.conditions.has_value() && c.conditionsDone != 0;
    if (conditionsDone) {
        regionalStoreEconomy(party_.serviceEconomy, c.conditions->economy);
        publishInputs(c);
    }
    publishLanes(c.characters,
                 (conditionsDone && c.conditions->temporariesReset) || (c.terrain && c.terrain->temporariesReset));
    state_.pendingSteps = c.pendingSteps;
    world_.session.approachRevision = c.result.revision;
    state_.revision = c.result.revision;
    // A stop sets 2, a contact 1. approachEngaged then makes regionalTransition refuse further
    // steps for as long as it stays set.
    if (stopped || contact) {
        state_.engagement = stopped ? 2 : 1;
        state_.cause = c.result.stopCause;
        world_.session.approachEngaged = 1;
    }
    // The day found by the conditions is reported here unless a half-way publication has already
    // done so. Failing that, the terrain stage decides if there was one, and without it the flag
    // is 0.
    if (conditionsDone && c.interimPublished == 0 && c.conditions->partyNeedsRest) {
        c.result.unrestedDay = 1;
    } else if (c.terrain.has_value()) {
        c.result.unrestedDay = c.terrain->partyNeedsRest ? 1 : 0;
    } else {
        c.result.unrestedDay = 0;
    }
    // Copied out before the reset, which destroys the candidate that c refers to.
    VornEncounterResult result = c.result;
    slot_.reset();
    return result;
}

}  // namespace

// Entry for a new action, a pulse and the continuation of a waiting step. The tests stand before
// the step is built, so a refusal leaves the slot and the live state alone. A throw while the step
// runs goes to fail, and one from building it to the outer catch, so the caller gets a result in
// either case.
VornEncounterResult VornActorApproach::regionalTransition(
    VornWorld& world, VornPartyState& party, VornCamera& camera, VornEncounterState& state, VornEventFile& events,
    std::optional<VornEncounterAction> action, std::unique_ptr<VornRegionalActionCandidate>& continuation,
    const RegionalEventsLoader& loadEvents, const std::function<void(std::uint32_t)>& playEffect,
    const std::function<void()>& footstep, const std::function<bool()>& doorPauseOver,
    VornGameFlags& flags) noexcept {
    // Admission: a refused call changes nothing.
    if (action.has_value() && static_cast<std::uint32_t>(*action) > kHighestAction) {
        return regionalRefusal(nullptr);
    }
    // The hook has to exist because check calls it without testing it.
    if (!world.changeHook || !regionalAdmits(world.ownerCheck)) {
        return regionalRefusal(nullptr);
    }
    // The state must be the very object the world's session holds; another one would take
    // revisions the session does not share.
    if (world.session.approachState.get() != &state || world.session.journeyPhase != kStepPhase) {
        return regionalRefusal(nullptr);
    }
    if (!authoritative(world, party, camera, state) || world.session.approachEngaged != 0) {
        return regionalRefusal(nullptr);
    }
    // A waiting step is finished by calls without an action, so a second action cannot start on
    // top of it.
    if (continuation && action.has_value()) {
        return regionalRefusal(nullptr);
    }
    try {
        RegionalStep step(world, party, camera, state, events, continuation, loadEvents, playEffect, footstep,
                          doorPauseOver, flags);
        try {
            return step.run(action);
        } catch (...) {
            return step.fail();
        }
    } catch (...) {
        // Only the step's own copies can fail here, before anything was read.
        VornEncounterResult stale;
        stale.kind = VornEncounterResult::kStale;
        return stale;
    }
}

}  // namespace kestrin
