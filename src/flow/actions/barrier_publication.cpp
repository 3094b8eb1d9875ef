// Stores the results of a barrier attempt into the live journey under the
// flow's guarded-publication rule. The trap injury is published as soon as
// the trap has hurt the unlocking member: only what a trap may change (hit
// points, conditions, the armour pack) and the random continuation. The
// outcome is published once from the barrier work's detached copies, after
// proving that they changed nothing a barrier does not own.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "flow/actions/barrier_rules.h"
#include "flow/journey/encounter_flow.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"
#include "model/state_comparison.h"
#include "model/world.h"
#include "rules/bank.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"
#include "rules/merchant_wares.h"
#include "rules/regional_action.h"
#include "rules/typed_damage.h"
#include "view/indoor_scene.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kBarrierIndoorMinutes;
using flow_numbers::kBarrierOutdoorMinutes;

// What a trap may change in a member.
void copyTrapInjury(VornCharacter& into, const VornCharacter& hurt) {
    into.currentHp = hurt.currentHp.get();
    into.conditions = hurt.conditions;
    into.armor = hurt.armor;
}

constexpr std::uint8_t kBarrierAutomaticEvent = 0x10;
// The settings of the monsters' turn after a bash (the regional step's
// stage code 2, one turn to count down).
constexpr std::uint32_t kBashStage = 2;
constexpr std::uint32_t kBashCountdown = 1;

[[noreturn]] void barrierRefuse(const char* message) {
    throw std::logic_error(message);
}

// The gameplay context a barrier attempt must end with: the live one
// advanced by the attempt's minutes, with the day's reset where the calendar
// asks for it, and whether a restocking day (one ending in 1) began.
struct BarrierExpectedTime {
    VornGameplayContext context;
    bool dayReset = false;
    bool restocking = false;

    void advance(std::uint64_t minutes) {
        VornTimePreparation step = vornPrepareTime(context, minutes);
        if (step.morningDue != 0) {
            vornResetPartyTemps(step.context);
            step.context.rested = false;
            step.context.newDay = false;
            dayReset = true;
        }
        if (step.context.day.get() != context.day.get() && step.context.day.get() % 10 == 1) {
            restocking = true;
        }
        context = step.context;
    }
};

// What a barrier may have changed of one member, applied to the live member:
// the candidate must equal it exactly.
void barrierRequireOwned(const VornCharacter& live, const VornCombatInputs& liveInputs, const VornCharacter& mine,
                         const VornCombatInputs& mineInputs, bool dayReset) {
    VornCharacter expected = live;
    copyTrapInjury(expected, mine);
    VornCombatInputs expectedInputs = liveInputs;
    expectedInputs.experience = mineInputs.experience.get();
    if (dayReset) {
        vornResetCharacterTemps(expected, expectedInputs);
    }
    if (!vorn_state::sameCharacter(mine, expected) || !(mineInputs == expectedInputs)) {
        barrierRefuse("Barrier candidate changed an unowned character field");
    }
}

}  // namespace

void VornEncounterFlow::publishBarrierInjury(const Ticket& t, const VornTypedDamageCandidate& trap,
                                             const VornJourneyRandomState& random) {
    if (!current(t) || !journeyMode || journeyPhase() != kEventPhase || busy) {
        throw std::logic_error("Barrier injury authority is absent or stale");
    }
    checkGuard();
    for (std::size_t lane = 0; lane < trap.memberCount; ++lane) {
        party.roster.at(trap.members[lane].identity);  // the roster's range check before any change
    }
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags, false);
    next->retainResources(*guard);
    for (std::size_t lane = 0; lane < trap.memberCount; ++lane) {
        const VornCharacter& hurt = trap.members[lane];
        copyTrapInjury(next->partyPreimage.characters.at(hurt.identity), hurt);
    }
    next->session.gameplayRandom = random;
    next->reserveResourceRanges();

    checkGuard();
    world.session.gameplayRandom = random;
    for (std::size_t lane = 0; lane < trap.memberCount; ++lane) {
        const VornCharacter& hurt = trap.members[lane];
        copyTrapInjury(party.roster.at(hurt.identity), hurt);
    }
    guard = std::move(next);
    guard->renew();
}

void VornEncounterFlow::publishBarrier(const Ticket& t, VornWorld& work, const VornRestoreGuard& workGuard,
                                       const VornBarrierCandidate& candidate, const VornGameplayContext& context,
                                       std::uint64_t time, bool dayReset) {
    // Authority.
    if (!current(t) || !journeyMode || journeyPhase() != kEventPhase || busy || !candidate.finished ||
        !candidate.applicable || !workGuard.watches(work) || !work.detached || work.session.journeyMode.get() != 0 ||
        time < presentationTime) {
        barrierRefuse("Barrier publication authority is absent or stale");
    }
    checkGuard();
    workGuard.check();
    const bool outdoor = world.map(camera.map).geometry.outdoor();

    // Time and food: exactly the attempt's minutes passed.
    if (!party.gameplayContext.has_value()) {
        barrierRefuse("Barrier time/food capability mismatch");
    }
    BarrierExpectedTime expected{*party.gameplayContext};
    if (candidate.bash) {
        expected.advance(outdoor ? kBarrierOutdoorMinutes : kBarrierIndoorMinutes);
        if (candidate.moved) {
            expected.advance(1);
        }
    }
    const std::optional<VornServiceEconomy>& workEconomy = workGuard.partyPreimage.economy;
    if (!(context == expected.context) || dayReset != expected.dayReset || !workEconomy.has_value() ||
        workGuard.partyPreimage.food != party.food.get()) {
        barrierRefuse("Barrier time/food capability mismatch");
    }

    // Economy: only a restocking day may change it, and then only as the
    // restock and the bank's interest do.
    if (!expected.restocking) {
        if (!party.serviceEconomy.has_value() || !(*workEconomy == *party.serviceEconomy)) {
            barrierRefuse("Barrier changed economy without restocking time");
        }
    } else {
        bool waresValid = true;
        try {
            vornValidateMerchantWares(workEconomy->wares);
        } catch (const std::exception&) {
            waresValid = false;
        }
        if (!waresValid || !party.serviceEconomy.has_value() ||
            !(workEconomy->bank == vornPrepareBankInterest(party.serviceEconomy->bank))) {
            barrierRefuse("Barrier restocking interest mismatch");
        }
    }

    // Members: hit points, conditions, the armour pack and experience only.
    const VornPartyLanes<std::uint8_t> order = party.party.activeOrder();
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        const std::uint8_t identity = order.lanes[lane];
        const VornCharacter& mine = candidate.lanes.at(lane);
        const VornCombatInputs& mineInputs = candidate.inputs.at(lane);
        const auto& liveInputs = party.roster.combatInputs.at(identity);
        if (!liveInputs.has_value()) {
            barrierRefuse("Barrier candidate changed an unowned character field");
        }
        barrierRequireOwned(party.roster.at(identity), *liveInputs, mine, mineInputs, dayReset);
    }

    // A bash gives the monsters their turn.
    std::unique_ptr<VornRegionalActionCandidate> reaction;
    if (candidate.bash) {
        reaction = std::make_unique<VornRegionalActionCandidate>();
        VornRegionalActionCandidate& c = *reaction;
        c.camera = candidate.camera;
        c.context = context;
        c.actors = world.session.regionalActors(camera.map);
        c.members = order;
        c.characters = candidate.lanes;
        c.inputs = candidate.inputs;
        c.random = candidate.random;
        c.revision = encounterState.revision;
        c.result.kind = kBashStage;
        c.pendingSteps = kBashCountdown;
        c.classifyAfter = 1;
        c.opportunityRounds = candidate.moved ? 1 : 0;
        if (candidate.moved) {
            // After the monsters' turn the party arrives on its new cell.
            c.arrivalPending = 1;
            const std::optional<VornCellSample> ahead =
                work.sampleCell(candidate.camera.map, candidate.camera.x, candidate.camera.y);
            c.result.automaticEvent =
                ahead.has_value() && ahead->cell != nullptr && (ahead->cell->rawFlags & kBarrierAutomaticEvent) != 0
                    ? 1
                    : 0;
        }
    }

    // World state: overrides, exploration and the map states they need.
    const std::vector<VornBarrierOverride> barriers = work.session.barriers();
    const std::vector<VornExploredTile> tiles = work.session.exploredTiles();
    std::vector<VornMapIdentity> newStates;
    for (const auto& [identity, state] : work.session.maps) {
        if (world.session.maps.find(identity) == nullptr) {
            if (static_cast<std::uint8_t>(identity.side) > 1 || identity.number == 0) {
                throw std::invalid_argument("Map state requires a map identity");
            }
            newStates.push_back(identity);
        }
    }
    if (world.session.maps.size() + newStates.size() > VornMapTable::kMaxStates) {
        throw std::length_error("Too many map states");
    }

    // Actors: only their activation may change, and only from clear to set.
    const std::vector<VornActor>& liveActors = world.session.regionalActors(camera.map);
    std::vector<VornActor> actors = work.session.monsters(camera.map);
    if (actors.size() != liveActors.size()) {
        barrierRefuse("Barrier actor collection changed");
    }
    for (std::size_t i = 0; i < actors.size(); ++i) {
        VornActor probe = actors[i];
        probe.alerted = liveActors[i].alerted.get();
        if (!(probe == liveActors[i]) || (liveActors[i].alerted.get() != 0 && actors[i].alerted.get() == 0)) {
            barrierRefuse("Barrier changed an unowned actor field");
        }
    }
    const VornActorView view = outdoor ? VornActorApproach::classify(actors, candidate.camera)
                                       : VornIndoorScene{}.classifyActors(work, candidate.camera, actors);

    // Resources: the work's admitted maps and objects join the flow's.
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags, false);
    next->retainResources(*guard);
    next->mergeResources(workGuard, "Barrier map resource changed at publication",
                         "Barrier object resource changed at publication");

    // The chosen unlocker receives the pending treasure, when there is a
    // choice to make.
    std::optional<VornTreasureStaging> staged;
    if (candidate.actorChosen && order.count > 1) {
        world.activeStaging->check(work.stagingSourceRevision);
        staged = world.activeStaging->staging;
        staged->recipient = static_cast<std::uint8_t>(candidate.actor + 1);
    }

    const VornJourneyRandomState continuation = candidate.random.continuation();
    const auto storeWorld = [&](VornSessionWorldState& session) {
        for (const VornMapIdentity& identity : newStates) {
            session.maps.state(identity);
        }
        session.reserveTiles(tiles);
        session.assignCells(barriers);
        session.publishExploration(tiles);
        std::vector<VornActor>& list = session.mutableMonsters(camera.map);
        std::copy(actors.begin(), actors.end(), list.begin());
        session.gameplayRandom = continuation;
    };

    // The preimage first.
    storeWorld(next->session);
    if (staged.has_value()) {
        next->staging = *staged;
        next->stagingRevision = world.activeStaging->revision + 1;
    }
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        const std::uint8_t identity = order.lanes[lane];
        next->partyPreimage.characters.at(identity) = candidate.lanes.lanes[lane];
        next->partyPreimage.inputs.at(identity) = candidate.inputs.lanes[lane];
    }
    next->cameraPreimage = candidate.camera;
    next->partyPreimage.context = context;
    next->partyPreimage.economy = workEconomy;
    next->reserveResourceRanges();

    // Then live.
    checkGuard();
    workGuard.check();
    VornMutationWatch::write(&world);
    storeWorld(world.session);
    if (staged.has_value()) {
        world.activeStaging->staging = *staged;
        world.activeStaging->revision += 1;
    }
    presentationTime = time;
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        const std::uint8_t identity = order.lanes[lane];
        party.roster.combatInputs.at(identity) = candidate.inputs.lanes[lane];
        party.roster.at(identity) = candidate.lanes.lanes[lane];
        if ((candidate.actorMask & (1u << lane)) != 0 && !candidate.trapShown) {
            VornScenePresentation::CharacterFeedback& marker = world.presentation.characterFeedback.at(identity);
            marker.hitMarkFrame = candidate.markerCode;
            marker.hitMarkFlag = 1;
            marker.hitMarkEnd = candidate.bash ? PresentationClock::afterMilliseconds(presentationTime, 2) : 0;
        }
    }
    camera = candidate.camera;
    party.gameplayContext = context;
    party.serviceEconomy = *workEconomy;
    if (reaction) {
        regionalAction = std::move(reaction);
        noticeHeld = true;
        schedule(presentationTime);
    }
    guard = std::move(next);
    guard->renew();
    if (!candidate.bash) {
        publishArrival(view);
    }
}

}  // namespace kestrin
