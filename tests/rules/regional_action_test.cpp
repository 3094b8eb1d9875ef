// The regional step over the synthetic region: admission and refusals, the
// conversion of failures into a stop, the preparation of steps, turns, waits
// and pulses, the monster round shown half-way, the bounded draws and the
// final publication; and the world's retention of an event's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "model/game_flags.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/regional_action.h"
#include "support/host/thrown_message.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::RegionJourney;
using fixtures::SyntheticRegion;

// A started journey with the flow's continuation slot and callbacks, as the
// journey flow calls the step.
struct RegionalStepRig {
    // Without a fixture the journey keeps its own camera, from which a step forward ends at (8,
    // 11) facing west. The start result is stored, not asserted here, because the fatal gtest
    // assertions cannot be used in a constructor; tests that depend on the start check it
    // themselves.
    explicit RegionalStepRig(std::uint32_t seed = 1, std::optional<VornCamera> fixture = std::nullopt) {
        if (fixture.has_value()) {
            journey.camera = *fixture;
        }
        started = journey.start(seed, fixture);
    }

    // One call, noting the draws it took from the step's random source
    // (the slot's between calls, the world's continuation before and after).
    VornEncounterResult call(std::optional<VornEncounterAction> action) {
        const std::uint64_t before = cursor();
        // Party, camera, state and slot are passed as the rig's own objects, so tests can read the
        // effects of a call directly from the rig. The slot carries an unfinished step from one
        // call to the next.
        const VornEncounterResult result = VornActorApproach::regionalTransition(
            *journey.world, journey.party, journey.camera, journey.state, journey.events, action, slot,
            [this](VornMapIdentity identity) { return journey.region.events(identity); },
            [this](std::uint32_t effect) { effects.push_back(effect); }, [this] { ++footsteps; },
            [this] { return doorOver; }, flags);
        const std::uint64_t after = cursor();
        // The cursors are unsigned, so a cursor that moved back would otherwise wrap to a huge
        // difference; it counts as 0 instead. The maximum is per call, not a total over the step.
        maxDraws = std::max(maxDraws, after >= before ? after - before : 0);
        return result;
    }

    std::uint64_t cursor() const {
        // A held candidate has its own random source, which takes precedence over the world's. A
        // call can start on one source and end on the other, so the difference taken in call() is
        // a draw count only while both cursors count on the same scale.
        if (slot) {
            return slot->random.cursor();
        }
        const auto& random = journey.world->session.gameplayRandom;
        return random.has_value() ? random->draws.get() : 0;
    }

    // Calls again until the step completes, acting as the presenter between
    // calls.
    VornEncounterResult finish(VornEncounterResult result) {
        // The limit turns a step that never completes into a failed expectation instead of a
        // hanging test, because the pending result is then returned as it is. A result that is not
        // pending passes straight through without another call.
        for (int calls = 0; result.kind == VornEncounterResult::kPending && calls < 100; ++calls) {
            if (slot && slot->opportunity.has_value()) {
                VornRegionalOpportunityCandidate& round = *slot->opportunity;
                // Reports projectiles as shown once the round waits for them and keeps that report
                // afterwards. The strike flag is assigned anew each time, so it drops back to
                // false when no member is struck.
                round.projectilesPresented = round.projectilesPresented || round.awaitingProjectiles;
                round.strikePresented = round.struckMember.has_value();
            }
            // Continuing takes an empty action; passing a real one while a step is held is
            // refused.
            result = call(std::nullopt);
        }
        return result;
    }

    std::uint32_t minutes() const { return journey.party.gameplayContext->minutes; }

    RegionJourney journey;
    VornEncounterResult started;
    std::unique_ptr<VornRegionalActionCandidate> slot;
    VornGameFlags flags;
    std::vector<std::uint32_t> effects;
    int footsteps = 0;
    bool doorOver = true;
    std::uint64_t maxDraws = 0;
};

VornCamera regionalStepCamera(int x, int y, VornDirection facing) {
    return VornCamera{SyntheticRegion::kRegion, x, y, facing};
}

TEST(RegionalAction, newCandidateIsEmptyWithSixDefaultLanes) {
    const VornRegionalActionCandidate candidate;
    EXPECT_EQ(candidate.members.count, 6u);
    EXPECT_EQ(candidate.characters.count, 6u);
    EXPECT_EQ(candidate.inputs.count, 6u);
    // A fresh candidate's result already reads as a refusal, with kRefused and terrain effect 7.
    // Code that builds a candidate by hand has to set the kind, as the door test does.
    EXPECT_EQ(candidate.result.kind, VornEncounterResult::kRefused);
    EXPECT_EQ(candidate.result.terrainEffect, 7u);
    EXPECT_EQ(candidate.random.state(), 1u);
    EXPECT_EQ(candidate.shots.size(), 108u);
    EXPECT_FALSE(candidate.conditions || candidate.terrain || candidate.arrival || candidate.opportunity);
    EXPECT_EQ(candidate.revision, 0u);
}

TEST(RegionalAction, refusalsChangeNothing) {
    struct Case {
        const char* name;
        // Runs on a rig that has already started, so each case spoils one condition of an
        // otherwise admissible call.
        std::function<void(RegionalStepRig&)> arrange;
        std::optional<VornEncounterAction> action;
    };
    const std::vector<Case> cases = {
        {"an action above 7", [](RegionalStepRig&) {}, static_cast<VornEncounterAction>(8)},
        {"the pulse value as an action", [](RegionalStepRig&) {}, VornEncounterAction::Pulse},
        {"a flow that no longer admits", [](RegionalStepRig& r) { r.journey.flow.admitted = false; },
         VornEncounterAction::Forward},
        {"no preimage callback", [](RegionalStepRig& r) { r.journey.world->changeHook = nullptr; }, std::nullopt},
        {"another owner", [](RegionalStepRig& r) { r.journey.world->session.approachState = nullptr; },
         VornEncounterAction::Wait},
        {"no step phase", [](RegionalStepRig& r) { r.journey.world->session.journeyPhase = 4; }, std::nullopt},
        {"an engaged approach",
         [](RegionalStepRig& r) {
             // World and state are both marked as engaged so that they agree with each other; the
             // case is about the engagement and not about a mismatch between the two.
             r.journey.world->session.approachEngaged = 1;
             r.journey.state.engagement = 1;
         },
         std::nullopt},
        {"a lagging state", [](RegionalStepRig& r) { r.journey.state.revision = 0; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionalStepRig rig;
        c.arrange(rig);
        // Snapshots come after the arrangement, which may itself have changed the journey. Taken
        // earlier, they would blame the step for what the case did.
        const VornCamera camera = rig.journey.camera;
        const std::uint64_t revision = rig.journey.world->session.approachRevision;
        const VornEncounterResult result = rig.call(c.action);
        EXPECT_EQ(result.kind, VornEncounterResult::kRefused);
        EXPECT_EQ(result.terrainEffect, 7u);
        // A refusal reports revision 0 and not the journey's current one, so a caller must not
        // copy this value into its state.
        EXPECT_EQ(result.revision, 0u);
        EXPECT_EQ(result.notice, nullptr);
        EXPECT_FALSE(rig.slot);
        EXPECT_EQ(rig.journey.camera, camera);
        EXPECT_EQ(rig.journey.world->session.approachRevision.get(), revision);
        EXPECT_EQ(rig.minutes(), 480u);
    }
}

TEST(RegionalAction, exhaustedRevisionStopsTheApproachWithAFailure) {
    RegionalStepRig rig;
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    // Both revisions are raised together, since a state that lags behind the world is refused
    // before it gets this far. No further revision exists after the largest value: adding one
    // would wrap to 0.
    rig.journey.world->session.approachRevision = last;
    rig.journey.state.revision = last;
    const VornEncounterResult result = rig.call(VornEncounterAction::Forward);
    EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
    EXPECT_EQ(result.stopCause, VornEncounterStop::Failed);
    EXPECT_EQ(result.revision, last);
    EXPECT_FALSE(rig.slot);
    // Unlike a refusal, a failure leaves a trace: the state's engagement becomes 2 and the world
    // is marked engaged, while the revision stays at its last value.
    EXPECT_EQ(rig.journey.state.engagement, 2u);
    EXPECT_EQ(rig.journey.world->session.approachEngaged, 1);
}

TEST(RegionalAction, forwardStepCostsTenMinutesAndPublishesOnce) {
    RegionalStepRig rig;
    ASSERT_EQ(rig.started.kind, VornEncounterResult::kStarted);
    const VornEncounterResult result = rig.finish(rig.call(VornEncounterAction::Forward));
    EXPECT_EQ(result.kind, VornEncounterResult::kActionDone);
    EXPECT_EQ(result.revision, 2u);
    EXPECT_EQ(result.opportunityRounds, 0u);  // no pending steps after the start
    EXPECT_EQ(rig.journey.camera, regionalStepCamera(8, 11, VornDirection::West));
    EXPECT_EQ(rig.minutes(), 490u);
    EXPECT_EQ(rig.journey.party.gameplayContext->ctr24, 1u);
    EXPECT_EQ(rig.journey.state.revision, 2u);
    EXPECT_EQ(rig.journey.world->session.approachRevision, 2u);
    // A completed step leaves three pending steps for later calls to work off. That is why this
    // first step runs no monster round, while a second one in the archer tests does.
    EXPECT_EQ(rig.journey.state.pendingSteps, 3u);
    EXPECT_EQ(rig.footsteps, 1);
    EXPECT_TRUE(rig.journey.world->presentation.refreshRequested);
    ASSERT_TRUE(result.observation);
    EXPECT_EQ(result.observation->kind, 0u);
    EXPECT_EQ(result.observation->characters.count, 6u);
    EXPECT_FALSE(rig.slot);
}

TEST(RegionalAction, stepsTurnsWaitsAndPulsesPrepareTheirStages) {
    struct Case {
        const char* name;
        std::optional<VornEncounterAction> action;
        std::uint32_t pendingBefore;
        std::uint32_t kind;
        std::uint32_t minutes;
        std::uint32_t pendingAfter;
        int footsteps;
    };
    // Turns cost no time and leave the pending steps alone but still sound a footstep. Movement
    // costs ten minutes and sets the pending steps to 3. A pulse takes one pending step, 2
    // becoming 1, and stays at 0 when there is none.
    const std::vector<Case> cases = {
        {"turn left", VornEncounterAction::TurnLeft, 2, VornEncounterResult::kActionDone, 480, 2, 1},
        {"turn right", VornEncounterAction::TurnRight, 0, VornEncounterResult::kActionDone, 480, 0, 1},
        {"step back", VornEncounterAction::Back, 0, VornEncounterResult::kActionDone, 490, 3, 1},
        {"strafe right", VornEncounterAction::StrafeRight, 0, VornEncounterResult::kActionDone, 490, 3, 1},
        {"wait", VornEncounterAction::Wait, 0, VornEncounterResult::kActionDone, 490, 0, 0},
        {"pulse", std::nullopt, 2, VornEncounterResult::kPulseDone, 480, 1, 0},
        {"quiet pulse", std::nullopt, 0, VornEncounterResult::kPulseDone, 480, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionalStepRig rig;
        // Set directly after the start, so a row can begin with pending steps without having to
        // walk for them first.
        rig.journey.state.pendingSteps = c.pendingBefore;
        const VornEncounterResult result = rig.finish(rig.call(c.action));
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(rig.minutes(), c.minutes);
        EXPECT_EQ(rig.journey.state.pendingSteps, c.pendingAfter);
        EXPECT_EQ(rig.footsteps, c.footsteps);
        // The start published revision 1, and each row publishes exactly one more, even the quiet
        // pulse that has nothing to work off.
        EXPECT_EQ(result.revision, 2u);
    }
}

TEST(RegionalAction, waitWithPendingStepsRunsTwoRoundsAndClassifies) {
    RegionalStepRig rig;
    rig.journey.state.pendingSteps = 2;
    const VornEncounterResult result = rig.finish(rig.call(VornEncounterAction::Wait));
    // Either kind is accepted, because the rounds may bring a monster into contact. The number of
    // rounds, the cleared pending steps and the time are fixed in both cases.
    EXPECT_TRUE(result.kind == VornEncounterResult::kActionDone || result.kind == VornEncounterResult::kContact);
    EXPECT_EQ(result.opportunityRounds, 2u);
    EXPECT_EQ(rig.journey.state.pendingSteps, 0u);
    EXPECT_EQ(rig.minutes(), 490u);
    // The bound holds for each single call, as measured by the rig, and not for the two rounds
    // together.
    EXPECT_LE(rig.maxDraws, 64u);
}

TEST(RegionalAction, blockedStepBumpsWithoutTimeOrArrival) {
    // Facing the mountain at (11, 11) from the cell before it.
    RegionalStepRig rig(1, regionalStepCamera(10, 11, VornDirection::East));
    ASSERT_EQ(rig.started.kind, VornEncounterResult::kStarted);
    const VornEncounterResult result = rig.finish(rig.call(VornEncounterAction::Forward));
    EXPECT_EQ(result.kind, VornEncounterResult::kBlocked);
    // Comparing the whole vector demands that effect 21 is reported once and nothing else with it.
    EXPECT_EQ(rig.effects, std::vector<std::uint32_t>{21});
    EXPECT_EQ(rig.minutes(), 480u);
    EXPECT_EQ(rig.journey.party.gameplayContext->ctr24, 0u);
    EXPECT_EQ(rig.footsteps, 0);
    EXPECT_EQ(rig.journey.camera, regionalStepCamera(10, 11, VornDirection::East));
    // A blocked step is a completed result with its own revision, in contrast to a refusal, which
    // reports 0 and publishes nothing.
    EXPECT_EQ(result.revision, 2u);
}

TEST(RegionalAction, stepOffTheWorldIsBlockedSilently) {
    // The region has no neighbour to the west: no destination cell.
    RegionalStepRig rig(1, regionalStepCamera(0, 11, VornDirection::West));
    ASSERT_EQ(rig.started.kind, VornEncounterResult::kStarted);
    const VornEncounterResult result = rig.finish(rig.call(VornEncounterAction::Forward));
    // The same result kind as for the mountain; only the absence of an effect tells the two apart.
    // Stepping west from x = 0 would lead to x = -1.
    EXPECT_EQ(result.kind, VornEncounterResult::kBlocked);
    EXPECT_EQ(rig.journey.camera, regionalStepCamera(0, 11, VornDirection::West));
    EXPECT_TRUE(rig.effects.empty());  // a missing cell makes no sound
}

// The archer of placement 1 stands at (4, 11); the party starts at (7, 11)
// facing it, so the start alerts it. The first step leaves three pending
// steps, the second owes the monsters a round.
struct RegionalArcherStep {
    explicit RegionalArcherStep(std::uint32_t seed) : rig(seed, regionalStepCamera(7, 11, VornDirection::West)) {
        first = rig.finish(rig.call(VornEncounterAction::Forward));
        // A single call without finish(), so that the step can be caught at its half-way pause.
        shown = rig.call(VornEncounterAction::Forward);
        // The state has to be read here: finish() below drives the step to its end, after which
        // the revision has moved on and the slot is empty. If the step did not pause, the defaults
        // stay and finish() returns shown unchanged.
        if (shown.kind == VornEncounterResult::kPending) {
            revisionAfterShown = rig.journey.state.revision;
            slotHeld = static_cast<bool>(rig.slot);
        }
        last = rig.finish(shown);
    }

    RegionalStepRig rig;
    VornEncounterResult first;
    VornEncounterResult shown;
    VornEncounterResult last;
    std::uint64_t revisionAfterShown = 0;
    bool slotHeld = false;
};

TEST(RegionalAction, rangedMonsterInLineShootsAndIsShownHalfWay) {
    RegionalArcherStep step(7);
    ASSERT_EQ(step.rig.started.kind, VornEncounterResult::kStarted);
    EXPECT_EQ(step.first.kind, VornEncounterResult::kActionDone);
    EXPECT_EQ(step.first.revision, 2u);

    ASSERT_EQ(step.shown.kind, VornEncounterResult::kPending);
    ASSERT_TRUE(step.shown.observation);
    EXPECT_EQ(step.shown.observation->kind, VornRegionalObservation::kShots);
    // Fatal on purpose, since shots[0] is read next and means nothing without a recorded shot.
    ASSERT_GE(step.shown.observation->shotCount, 1u);
    EXPECT_EQ(step.shown.observation->shots[0].shooter.index, 1u);
    EXPECT_EQ(step.shown.observation->shots[0].direction, 3u);  // west of the party
    // The half-way publication moved the state on and kept the candidate.
    EXPECT_EQ(step.shown.revision, 3u);
    // The revisions count up one publication at a time: 1 after the start, 2 after the first step,
    // 3 at the half-way pause. The end of the step adds at least one more, hence the lower bound
    // of 4 below.
    EXPECT_EQ(step.revisionAfterShown, 3u);
    EXPECT_TRUE(step.slotHeld);

    EXPECT_TRUE(step.last.kind == VornEncounterResult::kActionDone ||
                step.last.kind == VornEncounterResult::kContact);
    EXPECT_EQ(step.last.opportunityRounds, 1u);
    // Each strike that changed the party was published half-way too.
    EXPECT_GE(step.last.revision, 4u);
    EXPECT_EQ(step.rig.journey.state.revision, step.last.revision);
    EXPECT_EQ(step.rig.journey.world->session.approachRevision, step.last.revision);
    ASSERT_TRUE(step.last.observation);
    EXPECT_EQ(step.last.observation->kind, 0u);
    EXPECT_GE(step.last.observation->shotCount, 1u);
    // Two steps west lead from x = 7 to x = 5, and twice ten minutes lead from 480 to 500. The
    // monster round in between adds no time of its own.
    EXPECT_EQ(step.rig.journey.camera, regionalStepCamera(5, 11, VornDirection::West));
    EXPECT_EQ(step.rig.minutes(), 500u);
    EXPECT_FALSE(step.rig.slot);
    EXPECT_LE(step.rig.maxDraws, 64u);
}

TEST(RegionalAction, sameSeedGivesTheSameStep) {
    // Two separate rigs share nothing but the seed and the starting camera. Any draw from a source
    // outside the journey would show up as a difference in the random state, the monsters, the
    // shots or the characters compared below.
    RegionalArcherStep one(11);
    RegionalArcherStep two(11);
    ASSERT_EQ(one.last.kind, two.last.kind);
    EXPECT_EQ(one.last.revision, two.last.revision);
    EXPECT_EQ(one.rig.journey.world->session.gameplayRandom.value(),
              two.rig.journey.world->session.gameplayRandom.value());
    EXPECT_EQ(one.rig.journey.world->session.monsters(SyntheticRegion::kRegion),
              two.rig.journey.world->session.monsters(SyntheticRegion::kRegion));
    // Checked before the observations are dereferenced; two missing ones would otherwise have to
    // be caught by a crash.
    ASSERT_TRUE(one.last.observation && two.last.observation);
    EXPECT_EQ(one.last.observation->shotCount, two.last.observation->shotCount);
    EXPECT_EQ(one.last.observation->shots, two.last.observation->shots);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(one.rig.journey.party.roster.at(i), two.rig.journey.party.roster.at(i));
    }
}

TEST(RegionalAction, actionWhileAStepIsUnfinishedIsRefusedAndTheStepGoesOn) {
    RegionalStepRig rig(5, regionalStepCamera(7, 11, VornDirection::West));
    rig.finish(rig.call(VornEncounterAction::Forward));
    ASSERT_EQ(rig.call(VornEncounterAction::Forward).kind, VornEncounterResult::kPending);
    // The address is kept to prove that the refused action neither drops the held candidate nor
    // swaps it for another one.
    const VornRegionalActionCandidate* held = rig.slot.get();
    EXPECT_EQ(rig.call(VornEncounterAction::Wait).kind, VornEncounterResult::kRefused);
    EXPECT_EQ(rig.slot.get(), held);
    // The refused result is not pending, so finish() would return it at once. A hand-made pending
    // result makes it continue the held step instead.
    VornEncounterResult unfinished;
    unfinished.kind = VornEncounterResult::kPending;
    const VornEncounterResult result = rig.finish(unfinished);
    EXPECT_NE(result.kind, VornEncounterResult::kRefused);
    EXPECT_FALSE(rig.slot);
}

TEST(RegionalAction, failuresStopWhileAdmittedAndReportStaleOtherwise) {
    // A candidate one revision behind the state: a stale continuation, stopped.
    {
        RegionalStepRig rig(5, regionalStepCamera(7, 11, VornDirection::West));
        rig.finish(rig.call(VornEncounterAction::Forward));
        ASSERT_EQ(rig.call(VornEncounterAction::Forward).kind, VornEncounterResult::kPending);
        // The candidate must carry the revision the state had when it was last published. One less
        // makes the continuation stale; the flow still admits, so the failure becomes a stop and
        // the slot is released.
        rig.slot->revision -= 1;
        const VornEncounterResult result = rig.call(std::nullopt);
        EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
        EXPECT_EQ(result.stopCause, VornEncounterStop::Failed);
        EXPECT_FALSE(rig.slot);
    }
    // The flow's preimage fails during the step and it stops admitting.
    {
        RegionalStepRig rig(5, regionalStepCamera(7, 11, VornDirection::West));
        rig.finish(rig.call(VornEncounterAction::Forward));
        ASSERT_EQ(rig.call(VornEncounterAction::Forward).kind, VornEncounterResult::kPending);
        const VornRegionalActionCandidate* held = rig.slot.get();
        const std::uint64_t revision = rig.journey.state.revision;
        int checks = 0;
        // The hook passes on its first run and fails on the second, so the failure arises inside
        // the step and not at its entry. It also withdraws the admission, which turns the result
        // into kStale: slot, revision and engagement stay untouched, where an admitted failure
        // would have stopped the approach.
        rig.journey.world->changeHook = [&] {
            if (++checks == 2) {
                rig.journey.flow.admitted = false;
                throw std::logic_error("flow preimage changed");
            }
        };
        const VornEncounterResult result = rig.call(std::nullopt);
        EXPECT_EQ(result.kind, VornEncounterResult::kStale);
        EXPECT_EQ(result.revision, 0u);
        EXPECT_EQ(result.terrainEffect, 7u);
        EXPECT_EQ(rig.slot.get(), held);
        EXPECT_EQ(rig.journey.state.revision, revision);
        EXPECT_EQ(rig.journey.state.engagement, 0u);
    }
    // Seven active members fail at the lanes and stop the approach.
    {
        RegionalStepRig rig;
        // One member more than the six lanes can hold. The step throws while the lanes are filled,
        // and because the flow still admits, the caller sees a stop and no exception.
        rig.journey.party.party.members.push_back(6);
        const VornEncounterResult result = rig.call(VornEncounterAction::Wait);
        EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
        EXPECT_EQ(result.stopCause, VornEncounterStop::Failed);
    }
}

TEST(RegionalAction, doorPauseWaitsForTheFlow) {
    RegionalStepRig rig;
    rig.finish(rig.call(VornEncounterAction::Forward));
    // A prepared candidate that passed a door, as the slot holds it.
    rig.journey.state.pendingSteps = 0;
    // Built by hand with the parts a prepared step carries, so the pause can be tested without a
    // door in the region. The pending steps are cleared first, so no monster round gets in the
    // way.
    auto candidate = std::make_unique<VornRegionalActionCandidate>();
    candidate->doorPause = 1;
    candidate->members = rig.journey.party.party.activeOrder();
    // The three lane sets must have the same count, because lane i of each describes the same
    // character. The loop translates a lane into a roster identity through members.
    candidate->characters.setCount(candidate->members.count);
    candidate->inputs.setCount(candidate->members.count);
    for (std::size_t lane = 0; lane < candidate->members.count; ++lane) {
        candidate->characters.lanes[lane] = rig.journey.party.roster.at(candidate->members.lanes[lane]);
        candidate->inputs.lanes[lane] = *rig.journey.party.roster.combatInputs[candidate->members.lanes[lane]];
    }
    candidate->camera = rig.journey.camera;
    candidate->context = *rig.journey.party.gameplayContext;
    candidate->actors = rig.journey.world->session.monsters(SyntheticRegion::kRegion);
    // Must equal the state's revision; otherwise the next call treats the candidate as stale and
    // stops the approach.
    candidate->revision = rig.journey.state.revision;
    candidate->result.kind = VornEncounterResult::kActionDone;
    // Arrival and footstep are still owed and must wait for the door. While the flow says the door
    // is not over, the footsteps stay at 1; the call after it raises both the footsteps and ctr24
    // from 1 to 2.
    candidate->arrivalPending = 1;
    candidate->footstepDue = 1;
    rig.slot = std::move(candidate);
    rig.doorOver = false;
    EXPECT_EQ(rig.call(std::nullopt).kind, VornEncounterResult::kPending);
    EXPECT_EQ(rig.footsteps, 1);  // only the first step's
    ASSERT_TRUE(rig.slot);
    EXPECT_EQ(rig.slot->doorPause, 1);
    rig.doorOver = true;
    const VornEncounterResult result = rig.call(std::nullopt);
    EXPECT_EQ(result.kind, VornEncounterResult::kActionDone);
    EXPECT_EQ(rig.footsteps, 2);
    EXPECT_EQ(rig.journey.party.gameplayContext->ctr24, 2u);
}

TEST(RegionalAction, partyUnableToActStopsWithoutMonsterRounds) {
    RegionalStepRig rig;
    rig.journey.state.pendingSteps = 2;
    for (std::uint8_t member : rig.journey.party.party.members) {
        // Applied to each active member, so nobody is left who could act.
        rig.journey.party.roster.at(member).conditions[12] = 1;  // unconscious
    }
    const VornEncounterResult result = rig.finish(rig.call(VornEncounterAction::Wait));
    EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
    EXPECT_EQ(result.stopCause, VornEncounterStop::NobodyActs);
    // Two steps were pending, which gives two rounds for a party that can act. Here they are
    // cleared without a round, yet the ten minutes of the wait are still charged.
    EXPECT_EQ(result.opportunityRounds, 0u);
    EXPECT_EQ(rig.journey.state.engagement, 2u);
    EXPECT_EQ(rig.journey.state.pendingSteps, 0u);
    EXPECT_EQ(rig.journey.world->session.approachEngaged, 1);
    EXPECT_EQ(rig.minutes(), 490u);
}

// retainEventStep

struct RegionalRetainRig {
    // The region is declared before the world and the party and so exists when they are made from
    // it. The body then meets the conditions retainEventStep checks: a detached world, staged
    // monsters for the town, and equally long lane sets.
    RegionalRetainRig() : world(region.world()), party(region.partyState()) {
        world->detached = true;
        world->stageMapMonsters(world->objectFile(SyntheticRegion::kTown), region.catalogue());
        world->session.gameplayRandom = VornJourneyRandomState{};
        world->session.gameplayRandom->valid = true;
        world->session.gameplayRandom->state = 5;
        candidate.camera = SyntheticRegion::townCamera();
        candidate.members.count = 2;
        // The lanes deliberately do not match the identities: lane 0 is character 4 and lane 1 is
        // character 1. Writing by lane number instead of identity would put the 17 and 23 hit
        // points on the wrong characters.
        candidate.members.lanes[0] = 4;
        candidate.members.lanes[1] = 1;
        candidate.characters.setCount(2);
        candidate.inputs.setCount(2);
        candidate.characters.lanes[0].currentHp = 17;
        candidate.characters.lanes[1].currentHp = 23;
        candidate.inputs.lanes[1].mightPermanent = 9;
        candidate.context.minutes = 77;
        candidate.random = VornCombatRandom(99u);
        // A copy of the world's monsters, changed in one place, so that it differs from what the
        // world holds. Without the change, the test could not tell a replaced collection from an
        // untouched one.
        actors = world->session.monsters(SyntheticRegion::kTown);
        actors.at(3).x = 5;
    }

    SyntheticRegion region;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornRegionalActionCandidate candidate;
    std::vector<VornActor> actors;
};

TEST(RegionalRetain, writesActorsLanesContextAndRandom) {
    RegionalRetainRig rig;
    rig.world->retainEventStep(rig.party, rig.candidate, rig.actors);
    EXPECT_EQ(rig.world->session.monsters(SyntheticRegion::kTown), rig.actors);
    EXPECT_EQ(rig.party.roster.at(4).currentHp, 17);
    EXPECT_EQ(rig.party.roster.at(1).currentHp, 23);
    EXPECT_EQ(rig.party.roster.combatInputs[1]->mightPermanent, 9);
    EXPECT_EQ(rig.party.gameplayContext->minutes, 77u);
    // The world began with state 5; afterwards it must continue from the candidate's source, so
    // later draws follow on from the event's step.
    EXPECT_EQ(rig.world->session.gameplayRandom->state, rig.candidate.random.continuation().state);
}

TEST(RegionalRetain, refusalsLeaveEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void(RegionalRetainRig&)> arrange;
        const char* message;
    };
    // Each row breaks one condition of the prepared rig. In the last one members has two lanes but
    // inputs only one, so lane 1 lacks its inputs while lane 0 is complete.
    const std::vector<Case> cases = {
        {"a live world", [](RegionalRetainRig& r) { r.world->detached = false; },
         "logic error: Event step requires detached preparation"},
        {"a journey", [](RegionalRetainRig& r) { r.world->session.journeyMode = 3; },
         "logic error: Event step requires detached preparation"},
        {"a map without actors", [](RegionalRetainRig& r) { r.candidate.camera = SyntheticRegion::entryCamera(); },
         "logic error: Regional actor collection is absent"},
        {"a lane without inputs", [](RegionalRetainRig& r) { r.candidate.inputs.count = 1; },
         "logic error: Inactive party lane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionalRetainRig rig;
        c.arrange(rig);
        const std::vector<VornActor> before = rig.world->session.monsters(SyntheticRegion::kTown);
        EXPECT_EQ(test::thrownWithKind([&] { rig.world->retainEventStep(rig.party, rig.candidate, rig.actors); }),
                  c.message);
        EXPECT_EQ(rig.world->session.monsters(SyntheticRegion::kTown), before);
        // Lane 0 belongs to character 4 and is valid even in the case of the missing inputs. Its
        // hit points must still not be written, so the lanes have to be checked before the first
        // write.
        EXPECT_NE(rig.party.roster.at(4).currentHp, 17);
        EXPECT_FALSE(rig.party.gameplayContext.has_value());
    }
}

}  // namespace
}  // namespace kestrin
