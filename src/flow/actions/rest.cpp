// The Rest action: the party sleeps eight hours where it stands, may dream,
// and at waking every living member eats one ration and recovers. A small
// state machine in the flow's `rest` slot; every step is a guarded
// publication of the journey.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>

#include "audio/audio.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "flow/services/service_busy.h"
#include "input/presentation_clock.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_rules.h"
#include "rules/consequence_draw.h"
#include "rules/journey_validation.h"
#include "rules/regional_action.h"
#include "rules/rest_recovery.h"
#include "ui/dialog_layouts.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kLastRosterId;

using Rest = VornEncounterFlow::RestContinuation;

// The stages of a rest. The question, the refusal and the finished rest wait for respondRest; the
// others are driven by serviceRest. The dreaming stage is declared with the continuation itself.
constexpr std::uint32_t kQuestion = 0;
constexpr std::uint32_t kRefused = 1;
constexpr std::uint32_t kSleeping = 2;
constexpr std::uint32_t kResting = 3;
constexpr std::uint32_t kWaking = 5;
constexpr std::uint32_t kRested = 6;
// Either flag, on the cell or on its map geometry, refuses an ordinary rest; a sheltered rest
// ignores both.
constexpr std::uint8_t kNoRestCell = 0x40;
constexpr std::uint16_t kNoRestMap = 0x4000;
// The budget belongs to one draw object, and restDraw builds a new one for each service call, so
// long work can spread over several calls.
constexpr std::uint32_t kRestDraws = 64;
constexpr std::uint32_t kDreamFadeFrames = 31;
constexpr std::uint32_t kDreamPauseTicks = 7;
constexpr std::uint32_t kUmbraneSide = 1;
constexpr std::int32_t kUmbraneExemptionFlag = 118;

// Copies the roster characters in lane order, so that lane 0 of the result is the member whose id
// stands in lane 0. The rules change these copies, and storeLanes writes them back under the same
// lanes.
VornPartyLanes<VornCharacter> members(const VornPartyState& party, const VornPartyLanes<std::uint8_t>& lanes) {
    VornPartyLanes<VornCharacter> result;
    result.setCount(lanes.count);
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        result.lanes[lane] = party.roster.at(lanes.lanes[lane]);
    }
    return result;
}

// Each lane must have a combat supplement; a missing one throws instead of leaving a gap that
// would shift or blank a lane.
VornPartyLanes<VornCombatInputs> supplements(const VornPartyState& party, const VornPartyLanes<std::uint8_t>& lanes) {
    VornPartyLanes<VornCombatInputs> result;
    result.setCount(lanes.count);
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        const auto& inputs = party.roster.combatInputs.at(lanes.lanes[lane]);
        if (!inputs.has_value()) {
            throw std::out_of_range("Inactive party lane");
        }
        result.lanes[lane] = *inputs;
    }
    return result;
}

// Returns a reference into the party, so a caller that wants to change the context for a trial
// must take a copy first.
const VornGameplayContext& partyContext(const VornPartyState& party) {
    if (!party.gameplayContext.has_value()) {
        throw std::logic_error("Missing gameplay context");
    }
    return *party.gameplayContext;
}

// The economy is optional: its absence is passed on as an empty value and is no error, unlike a
// missing gameplay context.
std::optional<VornServiceEconomy> partyEconomy(const VornPartyState& party) {
    if (!party.serviceEconomy.has_value()) {
        return std::nullopt;
    }
    return *party.serviceEconomy;
}

void setAsleep(VornPartyState& party, const VornPartyLanes<std::uint8_t>& lanes) {
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        party.roster.at(lanes.lanes[lane]).conditions[static_cast<std::size_t>(VornCondition::Asleep)].set(1);
    }
}

// Every lane's roster character and combat supplement from the copies.
void storeLanes(VornPartyState& party, const VornPartyLanes<std::uint8_t>& lanes,
                const VornPartyLanes<VornCharacter>& characters, const VornPartyLanes<VornCombatInputs>& inputs) {
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        party.roster.at(lanes.lanes[lane]) = characters.at(lane);
        party.roster.combatInputs.at(lanes.lanes[lane]) = inputs.at(lane);
    }
}

// One member is enough: the worst condition must be Good or numbered no higher than Confused. An
// empty party gives false.
bool activeCanGoOn(const VornPartyState& party) {
    constexpr auto kConfused = static_cast<std::uint32_t>(VornCondition::Confused);
    constexpr auto kNone = static_cast<std::uint32_t>(VornCondition::Good);
    for (std::uint8_t id : party.party.members) {
        const auto worst = static_cast<std::uint32_t>(party.roster.at(id).worstCondition());
        if (worst <= kConfused || worst == kNone) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Needs a live rest. Clearing the presented flag makes serviceRest and respondRest wait until the
// new state has been shown, and the generations are raised before the journey is retained so that
// it is retained with the new numbers.
void VornEncounterFlow::restPublication() {
    world.session.worldGeneration += 1;
    ++flowGeneration;
    framePrepared = false;
    rest->presented = false;
    retainJourney();
}

// The draw points at the rest's own random state and captures this flow, so it must be used up
// before the rest is dropped. The guard is checked on every draw.
VornConsequenceDraw VornEncounterFlow::restDraw() {
    VornConsequenceDraw draw;
    draw.random = &rest->random;
    draw.budget = kRestDraws;
    draw.onDraw = [this] { checkGuard(); };
    draw.fmEffect = [this](std::uint32_t effect) { fmEffect(effect); };
    draw.weaponEffect = [this](std::uint32_t effect) { programState.weaponEffect = effect; };
    draw.weaponQuery = [this] { return programState.weaponEffect; };
    draw.missEffect = [] {};
    return draw;
}

// Refusals up to the busy hold return false without touching anything. After that the whole rest
// is prepared in a local continuation, and party, boundary and flow change only once all checks
// have passed; an exception closes the journey. A rest that is refused by the place still returns
// true, since its message has to be shown.
bool VornEncounterFlow::beginRest(const std::function<IndexedFrame()>& dreamImage,
                                  const std::function<std::array<std::uint64_t, 2>()>& sampleDurations,
                                  bool shelter) {
    if (!journeyMode || rest || busy || combat || failed || regionalAction || objectivePending || shoot ||
        transitionHeld || projectileInFlight() || rewardActive) {
        return false;
    }
    // A sheltered rest is started from a cast or an item, so their activity cannot count against
    // it here; the slots are examined one by one below.
    if (!shelter && (casting || noticeHeld || !boundary.quiet())) {
        return false;
    }
    if (!current(ticket()) || encounterState.pendingSteps > 3 || encounterState.engagement != 0 ||
        !journeyCapacity()) {
        return false;
    }
    const auto castSlot = static_cast<std::size_t>(VornCombatBoundary::Work::Casting);
    const auto itemSlot = static_cast<std::size_t>(VornCombatBoundary::Work::ItemUse);
    // The cast is looked at first, and the item counts only when no cast asked for the shelter.
    const bool fromCast = shelter && casting && casting->shelterRest;
    const bool fromItem = shelter && !fromCast && itemUse && itemUse->travelHeld;
    if (shelter) {
        if (!fromCast && !fromItem) {
            return false;
        }
        const std::size_t slot = fromCast ? castSlot : itemSlot;
        const std::uint64_t work = fromCast ? casting->workId : itemUse->workGeneration;
        // The boundary must hold the starter's work and nothing else: its slot has to carry
        // exactly its work id, and every other slot has to be 0.
        for (std::size_t other = 0; other < boundary.slots.size(); ++other) {
            if (other == slot ? boundary.slots[other] != work : boundary.slots[other] != 0) {
                return false;
            }
        }
    }
    const VornServiceBusy held(busy);
    try {
        // The publication renews the guard; the providers stay on the one they opened.
        const std::shared_ptr<VornRestoreGuard> opened = guard;
        const VornRestoreGuard::Providers providers(*opened, world, {});
        vornValidateJourneyMelee(party);
        const auto cell = world.sampleCell(camera.map, camera.x, camera.y);
        if (!cell.has_value() || cell->cell == nullptr || cell->geometry == nullptr) {
            throw std::invalid_argument("Rest cell is absent");
        }
        // A copy for the trial: the temporary values are reset in it for the checks below, while
        // the party's own context stays as it is.
        VornGameplayContext context = partyContext(party);
        vornResetPartyTemps(context);
        const bool exemption = gameFlags.isSet(kUmbraneSide, kUmbraneExemptionFlag);
        auto next = std::make_unique<Rest>();
        next->lanes = party.party.activeOrder();
        next->shelter = shelter;
        const auto characters = members(party, next->lanes);
        // The arrival at waking is tried out before anyone sleeps, so a cell whose transition is
        // not supported refuses the rest now. serviceRestWaking prepares it again and treats a
        // changed answer as an error.
        const VornTerrainArrival arrival = world.prepareTerrainArrival(camera, characters, context, exemption);
        if (!shelter && ((cell->cell->rawFlags & kNoRestCell) != 0 || (cell->geometry->flags & kNoRestMap) != 0)) {
            next->stage = kRefused;
        } else if (arrival.transition.status != VornTransitionTarget::kSupported) {
            next->stage = kRefused;
            // Only this refusal carries a reason; one caused by the no-rest flags leaves it at its
            // default.
            next->refusal = arrival.transition.reason;
        } else if (vornRestDanger(characters, supplements(party, next->lanes), context.year)) {
            // Danger does not forbid the rest, it asks first. Nobody falls asleep until
            // respondRest receives a yes.
            next->stage = kQuestion;
        } else {
            // A shelter skips the sleeping pulses, and with them the monsters' turns.
            next->stage = shelter ? kResting : kSleeping;
        }
        // With a seed of 0 a dream is possible, so its picture and sounds are fetched now,
        // although the roll that decides falls only after the sleep. A missing provider thus fails
        // before the party has changed.
        if (next->stage != kRefused && context.seed == 0) {
            if (!dreamImage || !sampleDurations) {
                throw std::invalid_argument("Original Rest dream providers are absent");
            }
            const bool effects = party.soundOptions.get().effects != 0;
            // Sample lengths are needed only with effects switched on, and, if there is an audio
            // device, only when it can play digital samples.
            if (effects && (!programState.audio || programState.audio->hasDmaDigital())) {
                next->sampleDurations = sampleDurations();
                if (next->sampleDurations[0] == 0 || next->sampleDurations[1] == 0) {
                    throw std::invalid_argument("Invalid original Rest sample duration");
                }
            }
            next->dreamImage = dreamImage();
            // One byte per pixel: 320 times 200 makes the 64,000 expected here.
            if (next->dreamImage.width != 320 || next->dreamImage.height != 200 ||
                next->dreamImage.pixels.size() != 64'000) {
                throw std::invalid_argument("Invalid original Rest dream image");
            }
        }
        if (!world.session.gameplayRandom.has_value()) {
            throw std::logic_error("Rest requires gameplay RNG");
        }
        // The rest draws from its own copy of the gameplay random state; the world's state is
        // replaced when a stage commits its results.
        next->random = VornCombatRandom(*world.session.gameplayRandom);
        checkGuard();
        // The starter's hold is given up even for a question or a refusal. respondRest takes a new
        // one when the rest ends, so the old id is cleared.
        if (fromCast) {
            boundary.release(VornCombatBoundary::Work::Casting, casting->workId);
            casting->workId = 0;
        } else if (fromItem) {
            boundary.release(VornCombatBoundary::Work::ItemUse, itemUse->workGeneration);
            itemUse->workGeneration = 0;
        }
        if (next->stage == kSleeping || next->stage == kResting) {
            setAsleep(party, next->lanes);
        }
        // The continuation must be in its slot before the publication, which writes to it.
        rest = std::move(next);
        world.session.journeyPhase = kFrameHoldPhase;
        actionNotice.clear();
        restPublication();
    } catch (...) {
        closeJourney();
        throw;
    }
    return true;
}

// Moves the rest on by one piece of work, and only after the last published state was presented
// and its deadline has passed. False means that nothing was done; an exception from a stage closes
// the journey.
bool VornEncounterFlow::serviceRest() {
    if (!rest || busy || combat || failed || !rest->presented || !current(ticket()) || !journeyCapacity()) {
        return false;
    }
    const std::uint32_t stage = rest->stage;
    if (stage == kQuestion || stage == kRefused || stage == kRested) {
        return false;
    }
    std::uint64_t now = 0;
    if (!prepareTime(ticket(), now)) {
        return false;
    }
    // The dream is timed on the fine clock because its deadlines are built from lastFineTime; the
    // other stages use the presentation time.
    if (stage == Rest::kDreaming ? lastFineTime < rest->dreamDeadline : now < rest->pulseDeadline) {
        return false;
    }
    presentationTime = now;
    const VornServiceBusy held(busy);
    try {
        // The publication renews the guard; the providers stay on the one they opened.
        const std::shared_ptr<VornRestoreGuard> opened = guard;
        const VornRestoreGuard::Providers providers(*opened, world, {});
        checkGuard();
        if (stage == kSleeping) {
            serviceRestPulse(now);
        } else if (stage == kResting) {
            serviceRestSleep();
        } else if (stage == Rest::kDreaming) {
            // When the last fade ends, waking starts in the same call, without another publication
            // in between.
            if (serviceRestDream()) {
                serviceRestWaking();
            }
        } else {
            serviceRestWaking();
        }
    } catch (...) {
        closeJourney();
        throw;
    }
    return true;
}

// Runs one turn of the monsters against the sleepers. A turn may stay pending over several calls,
// and only a finished one counts towards the ten pulses; an engagement or a waking hit ends the
// rest at once.
void VornEncounterFlow::serviceRestPulse(std::uint64_t now) {
    Rest& r = *rest;
    const bool outdoor = world.sampleCell(camera.map, camera.x, camera.y).value().geometry->outdoor();
    // A candidate still in its slot belongs to a pending turn and is continued rather than
    // rebuilt.
    if (!regionalAction) {
        // A waiting turn of the sleeping party: the monsters' opportunities
        // run against sleepers, and contact is classified afterwards.
        auto turn = std::make_unique<VornRegionalActionCandidate>();
        VornRegionalActionCandidate& c = *turn;
        c.members = r.lanes;
        c.camera = camera;
        c.context = partyContext(party);
        c.actors = world.session.mutableMonsters(camera.map);
        c.characters = members(party, r.lanes);
        c.inputs = supplements(party, r.lanes);
        c.random = r.random;
        c.revision = encounterState.revision;
        c.result.kind = VornEncounterResult::kPulseDone;
        c.pendingSteps = 3;
        // With steps already pending the turn starts with its opportunity round counted as one,
        // otherwise at zero.
        c.opportunityRounds = encounterState.pendingSteps != 0u ? 1 : 0;
        c.classifyAfter = 1;
        c.resting = 1;
        // A pulse lasts 10 minutes outdoors and 1 indoors. Ten pulses make 100 or 10 minutes, and
        // serviceRestSleep adds the remaining 380 or 470, so both come to 480, the full eight
        // hours.
        c.conditions.emplace(c.context, outdoor ? 10 : 1, c.characters, c.inputs, partyEconomy(party),
                             VornTimeMode::Resting, VornTimeCall::Everything);
        checkGuard();
        regionalAction = std::move(turn);
    }
    // Taken before the transition so that a boundary that moved during it can be noticed
    // afterwards.
    const std::uint64_t pulseBoundary = boundary.generation;
    const std::uint64_t pulseGeneration = flowGeneration;
    world.session.worldGeneration += 1;
    world.session.journeyPhase = kStepPendingPhase;
    VornEncounterResult result;
    {
        const StepCallbacks callbacks(*this, pulseBoundary, pulseGeneration, "Stale sleeping opportunity boundary");
        guard->adoptJourneyCoordination();
        const auto soundEffect = [this](std::uint32_t effect) { fmEffect(effect); };
        result = VornActorApproach::regionalTransition(world, party, camera, encounterState, *currentEvents,
                                                       std::nullopt, regionalAction, eventFileProvider, soundEffect,
                                                       {}, {}, gameFlags);
        // A result from a lost boundary or guard, or one that is stale or refused, must not be
        // published; the throw makes serviceRest close the journey.
        if (!guardResourcesLive() || boundary.generation != pulseBoundary ||
            result.kind == VornEncounterResult::kStale || result.kind == VornEncounterResult::kRefused) {
            throw std::logic_error("Sleeping opportunity lost publication authority");
        }
    }
    if (result.observation) {
        observeRanged(result.observation, nullptr, nullptr);
    }
    encounterResult = result;
    const bool pending = result.kind == VornEncounterResult::kPending;
    // A hit wakes the party only when the turn is finished, a member was struck, and the wake rule
    // agrees for the members as they are now.
    const bool wakes = !pending && result.observation && result.observation->struckMember.has_value() &&
                       vornRestRangedWake(members(party, r.lanes));
    if (encounterState.engagement != 0u || wakes) {
        const bool engaged = encounterState.engagement == 1u;
        // This destroys the continuation that r refers to, so the branch must return without using
        // r again.
        rest.reset();
        world.session.worldGeneration += 1;
        // Only engagement 1 enters the engaged phase; any other way out of the sleep holds the
        // frame.
        world.session.journeyPhase = engaged ? kEngagedPhase : kFrameHoldPhase;
        ++flowGeneration;
        retainJourney();
        schedule(now);
        return;
    }
    world.session.journeyPhase = kFrameHoldPhase;
    if (!pending) {
        // The finished turn has moved the world's random state on, so the rest takes it over
        // again; its older copy would repeat draws.
        r.random = VornCombatRandom(world.session.gameplayRandom.value());
        // The tenth finished turn ends the pulses and leaves the remaining hours to
        // serviceRestSleep.
        if (++r.pulses == 10) {
            r.stage = kResting;
        }
    }
    r.pulseDeadline = PresentationClock::afterMilliseconds(now, 2);
    restPublication();
}

// Lets the rest of the night pass in one condition-time candidate that is kept between calls.
// Until it is done nothing is published, so the presented flag stays set and the next call can go
// on.
void VornEncounterFlow::serviceRestSleep() {
    Rest& r = *rest;
    if (!r.conditionTime.has_value()) {
        const bool outdoor = world.sampleCell(camera.map, camera.x, camera.y).value().geometry->outdoor();
        // Sheltered sleepers had no pulses, so they spend all 480 minutes here.
        const std::uint64_t minutes = r.shelter ? 480 : (outdoor ? 380 : 470);
        r.conditionTime.emplace(partyContext(party), minutes, members(party, r.lanes), supplements(party, r.lanes),
                                partyEconomy(party), VornTimeMode::Resting, VornTimeCall::Everything);
    }
    VornConsequenceDraw draw = restDraw();
    if (!r.conditionTime->service(draw)) {
        return;
    }
    // If the draw yields nothing, the finished candidate stays in place and the next call tries
    // again with a new budget.
    const std::optional<std::uint32_t> roll = draw.draw(1, 20);
    if (!roll.has_value()) {
        return;
    }
    // A dream takes a 1 on a twenty-sided roll and a seed of 0, the same condition under which
    // beginRest fetched the picture.
    r.stage = (*roll == 1 && partyContext(party).seed == 0) ? Rest::kDreaming : kWaking;
    checkGuard();
    const VornConditionTimeCandidate& time = *r.conditionTime;
    VornPartyLanes<VornCharacter> characters;
    VornPartyLanes<VornCombatInputs> inputs;
    characters.setCount(time.memberCount);
    inputs.setCount(time.inputCount);
    // The results are copied out and stored in the party before the candidate they come from is
    // reset below.
    std::copy_n(time.members.begin(), time.memberCount, characters.lanes.begin());
    std::copy_n(time.inputs.begin(), time.inputCount, inputs.lanes.begin());
    storeLanes(party, r.lanes, characters, inputs);
    party.gameplayContext = time.contextAfter;
    if (time.economy.has_value()) {
        party.serviceEconomy = *time.economy;
    }
    world.session.gameplayRandom = r.random.continuation();
    r.conditionTime.reset();
    restPublication();
}

// Takes one small step per call and publishes it, so each step waits for a presented frame. Steps
// 0, 1, 6 and the last are fades, 2 and 3 start the two samples, 4 and 5 pause. True is returned
// only when the last fade is over.
bool VornEncounterFlow::serviceRestDream() {
    Rest& r = *rest;
    const auto fade = [&r] {
        // The counter climbs from 0 to 32 in 32 calls that return false; the 33rd resets it for
        // the next fade and returns true.
        if (r.dreamFrames <= kDreamFadeFrames) {
            ++r.dreamFrames;
            return false;
        }
        r.dreamFrames = 0;
        return true;
    };
    switch (r.dreamStep) {
    case 0:
    case 1:
    case 6:
        if (fade()) {
            // The second fade is followed by a pause before the first sample.
            if (r.dreamStep == 1) {
                r.dreamDeadline = PresentationClock::after(lastFineTime, kDreamPauseTicks);
            }
            ++r.dreamStep;
        }
        break;
    case 2:
        // The deadline is the sample's own length, which keeps the next step from starting the
        // second sound over the first.
        r.dreamDeadline = PresentationClock::checkedAdd(lastFineTime, r.sampleDurations[0]);
        digitalSample("dreams2.voc", VornSceneArchive::Umbr, lastFineTime);
        r.dreamStep = 3;
        break;
    case 3:
        r.dreamDeadline = PresentationClock::checkedAdd(lastFineTime, r.sampleDurations[1]);
        digitalSample("laff1.voc", VornSceneArchive::Umbr, lastFineTime);
        r.dreamStep = 4;
        break;
    case 4:
        r.dreamDeadline = PresentationClock::after(lastFineTime, kDreamPauseTicks);
        r.dreamStep = 5;
        break;
    case 5:
        r.dreamStep = 6;
        break;
    default:
        if (fade()) {
            r.stage = kWaking;
            // Nothing is published here, because serviceRest goes straight on to the waking.
            return true;
        }
        break;
    }
    restPublication();
    return false;
}

// Recovery and arrival are each built once and kept, so a call that runs out of work to do for now
// neither feeds the party twice nor restarts the arrival. The party itself is written only after
// the arrival is complete.
void VornEncounterFlow::serviceRestWaking() {
    Rest& r = *rest;
    if (!r.recovery.has_value()) {
        r.recovery.emplace(members(party, r.lanes), supplements(party, r.lanes), partyContext(party), party.food.get());
    }
    VornRestRecovery& recovery = *r.recovery;
    if (!r.arrival.has_value()) {
        const bool exemption = gameFlags.isSet(kUmbraneSide, kUmbraneExemptionFlag);
        // The arrival is judged with the recovered members and context, which the party does not
        // hold yet.
        VornTerrainArrival arrival =
            world.prepareTerrainArrival(camera, recovery.members, recovery.context, exemption);
        if (arrival.transition.status != VornTransitionTarget::kSupported) {
            throw std::logic_error("Rest arrival admission changed");
        }
        if (arrival.falls) {
            // A fall to another place: beginTerrainTransition carries it out.
            terrainArrival = arrival;
        }
        const std::optional<VornServiceEconomy> economy = partyEconomy(party);
        r.arrival.emplace(arrival, recovery.members, recovery.inputs, recovery.context,
                          economy.has_value() ? &*economy : nullptr);
    }
    VornConsequenceDraw draw = restDraw();
    if (!r.arrival->service(draw)) {
        return;
    }
    const VornTerrainArrivalCandidate& arrival = *r.arrival;
    // The arrival worked on the recovered values, so its results replace them and a single store
    // covers both.
    recovery.context = arrival.context;
    recovery.members = arrival.members;
    recovery.inputs = arrival.inputs;
    checkGuard();
    storeLanes(party, r.lanes, recovery.members, recovery.inputs);
    party.food = recovery.foodLeft;
    party.gameplayContext = recovery.context;
    if (arrival.economy.has_value()) {
        party.serviceEconomy = *arrival.economy;
    }
    world.session.gameplayRandom = r.random.continuation();
    manualStepResult = arrival.partyNeedsRest;
    // Nobody able to act after the arrival counts as stopped, and respondRest turns that into an
    // engagement when the rest is acknowledged.
    bool anyoneActs = false;
    for (std::size_t lane = 0; lane < arrival.members.count; ++lane) {
        anyoneActs = anyoneActs || arrival.members.lanes[lane].canAct();
    }
    arrivalStopped = !anyoneActs;
    // Arrival damage marks each member's portrait, with kind 1 for damage type 2 and kind 0 for
    // the others; ids beyond the roster's last are passed over.
    if (arrival.arrival.damage != 0) {
        for (std::size_t lane = 0; lane < r.lanes.count; ++lane) {
            if (r.lanes.lanes[lane] <= kLastRosterId) {
                markPortrait(r.lanes.lanes[lane], arrival.arrival.damageType == VornDamageType{2} ? 1 : 0);
            }
        }
    }
    r.stage = kRested;
    r.fedMembers = recovery.foodEaten;
    r.starving = recovery.foodRanOut;
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    restPublication();
}

// Answers the question or acknowledges a refusal or a finished rest. Any action acknowledges, but
// the question accepts only a clear yes or no and otherwise stays open.
bool VornEncounterFlow::respondRest(const InputAction& action) {
    if (!rest || busy || !rest->presented || !journeyCapacity()) {
        return false;
    }
    // During combat the ticket has to carry the combat's own part, or it would not match the
    // current state.
    const Ticket now = combat ? Ticket{encounterState, flowGeneration, combat->ticket(), boundary.generation}
                              : ticket();
    if (!current(now)) {
        return false;
    }
    std::optional<bool> answer;
    if (rest->stage == kQuestion) {
        if (std::holds_alternative<YesAction>(action)) {
            answer = true;
        } else if (std::holds_alternative<NoAction>(action) ||
                   std::holds_alternative<CancelInteractionAction>(action)) {
            answer = false;
        } else if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
            answer = vornConfirmAnswer(key->key);
        }
        if (!answer.has_value()) {
            return false;
        }
    } else if (rest->stage != kRefused && rest->stage != kRested) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    if (answer.value_or(false)) {
        // The members fall asleep only now; beginRest left them awake while the question was open.
        setAsleep(party, rest->lanes);
        rest->stage = rest->shelter ? kResting : kSleeping;
        restPublication();
        return true;
    }
    // Both values are needed after the continuation is gone, so they are copied first.
    const bool rested = rest->stage == kRested;
    const bool shelter = rest->shelter;
    rest.reset();
    // Every way out of a sheltered rest, a no or a refusal included, gives the cast its hold back
    // under a new id. Its random state is renewed too, as the rest may have moved the world's on.
    if (shelter && casting) {
        casting->workId = boundary.hold(VornCombatBoundary::Work::Casting);
        casting->shelterRest = false;
        casting->random = VornCombatRandom(world.session.gameplayRandom.value());
    }
    if (shelter && itemUse) {
        itemUse->workGeneration = boundary.hold(VornCombatBoundary::Work::ItemUse);
        itemUse->travelHeld = false;
    }
    // Only a completed rest can end the party's journey this way: with no members, none fit to go
    // on, or nobody able to act on arrival, it is recorded as an engagement because nobody acts.
    if (rested && (party.party.members.empty() || !activeCanGoOn(party) || arrivalStopped)) {
        encounterState.engagement = 2;
        encounterState.cause = VornEncounterStop::NobodyActs;
        world.session.approachEngaged = 1;
    }
    // A cast or item that started the shelter gets its own phase back, the cast first.
    world.session.journeyPhase = casting ? kCastingPhase : (itemUse ? kItemUsePhase : kFrameHoldPhase);
    world.session.worldGeneration += 1;
    ++flowGeneration;
    retainJourney();
    schedule(presentationTime);
    return true;
}

}  // namespace kestrin
