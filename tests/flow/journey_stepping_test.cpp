// The journey's steps and frame preparation over a real journey of the
// synthetic region: the phase each step leaves, the refusals that change
// nothing, the party the step cannot take, a stopped approach, a monster's
// shot that holds the regional action until it was shown, and the frame
// preparation with its exploration, admission and tolerated failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/regional_action.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;

// A built developer journey, at the region's entry (9, 11) facing west
// unless a camera is given.
std::unique_ptr<FlowJourney> steppingJourney(std::optional<VornCamera> camera = std::nullopt) {
    auto journey = std::make_unique<FlowJourney>();
    if (camera.has_value()) {
        // Both places that hold a camera are set, and before build(), so that the journey is built
        // at the wanted cell. Without an argument the region's entry stays in force.
        journey->files.journeyCamera = camera;
        journey->camera = *camera;
    }
    journey->build();
    return journey;
}

VornCamera steppingCamera(int x, int y, VornDirection facing) {
    return VornCamera{SyntheticRegion::kRegion, x, y, facing};
}

// What a party step leaves for the monsters: pulses owed before they act on
// their own.
void steppingOwePulses(FlowJourney& journey, std::uint32_t pulses) {
    // This replaces the count and does not add to it. A Ticket carries the approach state it has
    // seen, so take the Ticket after this call; one taken earlier goes stale when the count
    // differs.
    journey.flow->encounterState.pendingSteps = pulses;
}

// The state a refused step must leave alone.
struct SteppingMarks {
    // Everything is copied, including the notice text, so later changes in the journey cannot
    // alter the marks. A test takes one before the step and compares it with a second one taken
    // afterwards.
    explicit SteppingMarks(const FlowJourney& journey)
        : flowGeneration(journey.flow->flowGeneration),
          worldGeneration(journey.world->session.worldGeneration),
          phase(journey.flow->journeyPhase()),
          camera(journey.camera),
          notice(journey.flow->actionNotice) {}

    // Compares all five fields. A field added to this struct joins the comparison by itself, but
    // the constructor has to be extended by hand.
    bool operator==(const SteppingMarks&) const = default;

    std::uint64_t flowGeneration;
    std::uint64_t worldGeneration;
    std::uint32_t phase;
    VornCamera camera;
    std::string notice;
};

TEST(VornEncounterFlowStepping, pulsesEndInThePhaseOfWhatTheyLeave) {
    struct Case {
        const char* name;
        VornCamera camera;
        // Each pulse pays off one: 3 owed goes to 2, 1 and 0, which gives phases 3, 3 and then 6.
        std::uint32_t owed;
        // The numbers are written out here: 3 is the pending step and 6 the frame hold. The list
        // length also sets how many pulses the case runs.
        std::vector<std::uint32_t> phases;  // after each pulse
        std::vector<std::uint32_t> kinds;
        std::uint32_t engagement;
    };
    const std::vector<Case> cases = {
        {"a quiet pulse holds the frame", SyntheticRegion::entryCamera(), 0, {6}, {3}, 0},
        {"owed pulses keep the step pending", steppingCamera(9, 12, VornDirection::North), 3, {3, 3, 6}, {3, 3, 3},
         0},
        {"a walker reaching the party engages it", steppingCamera(9, 13, VornDirection::North), 3, {3, 3, 4},
         {3, 3, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto journey = steppingJourney(c.camera);
        VornEncounterFlow& flow = *journey->flow;
        steppingOwePulses(*journey, c.owed);
        for (std::size_t i = 0; i < c.phases.size(); ++i) {
            SCOPED_TRACE(i);
            const std::uint64_t worldGeneration = journey->world->session.worldGeneration;
            // A fresh Ticket is needed for every pulse, because the pulse before it published a
            // new generation.
            const VornEncounterResult result = flow.journeyPulse(flow.ticket());
            EXPECT_EQ(result.kind, c.kinds[i]);
            EXPECT_EQ(flow.journeyPhase(), c.phases[i]);
            // A built journey starts at flow generation 1 and each pulse adds one, so the first
            // pulse (i = 0) ends at 2.
            EXPECT_EQ(flow.flowGeneration, i + 2);
            EXPECT_EQ(journey->world->session.worldGeneration, worldGeneration + 1);
            EXPECT_EQ(flow.encounterResult.kind, result.kind);
            EXPECT_FALSE(flow.busy);
            // The world's change hook and owner check are installed only for the duration of a
            // step. One left behind would act on stores made outside a step.
            EXPECT_FALSE(journey->world->changeHook);
            EXPECT_FALSE(journey->world->ownerCheck);
            EXPECT_TRUE(flow.current(flow.ticket()));
        }
        EXPECT_EQ(flow.encounterState.engagement, c.engagement);
    }
}

TEST(VornEncounterFlowStepping, aPulseInFrameHoldWaitsWhileTheFrameIsPrepared) {
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    // Frame hold as such does not refuse a pulse; the last check of this test runs one in the same
    // phase. What holds it back is a prepared frame or a pending retry.
    ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true));
    const SteppingMarks prepared(*journey);
    EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kRefused);
    EXPECT_EQ(SteppingMarks(*journey), prepared);

    // A failed preparation waiting for its retry holds the pulse too.
    flow.framePrepared = false;
    // Both flags are set by hand so that the retry is tested without the prepared frame. Neither
    // is part of the marks, so the comparison with the earlier marks remains valid.
    flow.frameRetryPending = true;
    EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kRefused);
    EXPECT_EQ(SteppingMarks(*journey), prepared);

    flow.frameRetryPending = false;
    EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPulseDone);
}

TEST(VornEncounterFlowStepping, refusedStepsChangeNothing) {
    using Arrange = std::function<void(FlowJourney&)>;
    struct Case {
        const char* name;
        Arrange arrange;
        // An empty action asks for a pulse, a given one for a party step. The first case needs an
        // action, since a pulse would be accepted in frame hold.
        std::optional<VornEncounterAction> action;
    };
    const std::vector<Case> cases = {
        {"an action in frame hold", [](FlowJourney&) {}, VornEncounterAction::Forward},
        {"a rest under way", [](FlowJourney& j) { j.flow->rest = std::make_unique<VornEncounterFlow::RestContinuation>(); },
         std::nullopt},
        {"busy", [](FlowJourney& j) { j.flow->busy = true; }, std::nullopt},
        {"boundary work held",
         [](FlowJourney& j) { j.flow->boundary.hold(VornCombatBoundary::Work::InventoryScreen); }, std::nullopt},
        {"engaged", [](FlowJourney& j) { fixtures::engageJourney(j); }, std::nullopt},
        {"in combat",
         [](FlowJourney& j) {
             // The journey is engaged before the combat is attached, the same order as in the
             // other tests that use a combat.
             fixtures::engageJourney(j);
             fixtures::attachCombat(j);
         },
         std::nullopt},
        {"no journey", [](FlowJourney& j) { j.flow->journeyMode = false; }, std::nullopt},
        {"closed", [](FlowJourney& j) { j.flow->closeJourney(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto journey = steppingJourney();
        VornEncounterFlow& flow = *journey->flow;
        c.arrange(*journey);
        // Taken after the arrangement, because some arrangements publish or close and so change
        // the marks themselves. The Ticket below is fresh for the same reason, which leaves the
        // arranged state as the cause of the refusal.
        const SteppingMarks before(*journey);
        const VornEncounterResult result = flow.advanceJourney(flow.ticket(), c.action);
        EXPECT_EQ(result.kind, VornEncounterResult::kRefused);
        // These refusals are silent: no stop cause and no notice. The next test has the refusal
        // that does tell the player something.
        EXPECT_EQ(result.stopCause, VornEncounterStop::None);
        EXPECT_EQ(SteppingMarks(*journey), before);
        // The busy case set this flag by hand and no step is running that would clear it.
        flow.busy = false;
    }
    // A Ticket from before the last step is stale.
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    const VornEncounterFlow::Ticket old = flow.ticket();
    // The same Ticket works once. The pulse publishes a new generation, so the second use is
    // refused even though nothing else stands in the way.
    ASSERT_EQ(flow.journeyPulse(old).kind, VornEncounterResult::kPulseDone);
    const SteppingMarks before(*journey);
    EXPECT_EQ(flow.journeyPulse(old).kind, VornEncounterResult::kRefused);
    EXPECT_EQ(SteppingMarks(*journey), before);
}

TEST(VornEncounterFlowStepping, anUnsupportedPartyIsToldOnlyWhileTheMapHoldsAnActiveMonster) {
    for (const bool monstersHeld : {false, true}) {
        SCOPED_TRACE(monstersHeld);
        auto journey = steppingJourney();
        VornEncounterFlow& flow = *journey->flow;
        // A weapon of an unknown material in the leader's hand.
        const std::uint8_t leader = journey->party.party.members[0];
        journey->party.roster.characters[leader].weapons[0] = VornItem{131, 1, 0, 1};
        if (monstersHeld) {
            for (VornActor& actor : journey->world->session.mutableMonsters(SyntheticRegion::kRegion)) {
                // Every actor on the map gets this condition, because a single active monster is
                // enough to bring the refusal back.
                actor.condition = static_cast<VornActorStatus>(2);
            }
        }
        // The party and the actors were edited directly. retainJourney() takes these edits into
        // the journey's state; a watched store the guard has not taken in would close the journey
        // at the next Ticket check.
        flow.retainJourney();
        const SteppingMarks before(*journey);
        const VornEncounterResult result = flow.journeyPulse(flow.ticket());
        if (monstersHeld) {
            EXPECT_EQ(result.kind, VornEncounterResult::kPulseDone);
            EXPECT_EQ(flow.actionNotice, "");
            // With every monster held, the pulse runs in full and publishes, although the leader
            // still carries the same weapon.
            EXPECT_EQ(flow.flowGeneration, before.flowGeneration + 1);
        } else {
            EXPECT_EQ(result.kind, VornEncounterResult::kRefused);
            EXPECT_EQ(result.stopCause, static_cast<VornEncounterStop>(3));
            EXPECT_EQ(flow.actionNotice, "This action is not supported yet for this party.");
            // The notice is the one difference allowed, so it is copied into the expected marks.
            // The generations, the phase and the camera must be as before, which means a notice is
            // shown without publishing a step.
            SteppingMarks expected = before;
            expected.notice = flow.actionNotice;
            EXPECT_EQ(SteppingMarks(*journey), expected);
        }
    }
}

TEST(VornEncounterFlowStepping, aStoppedApproachHoldsTheFrameAndDropsThePendingObjective) {
    // An archer whose damage type the rules do not know stops the approach.
    auto journey = steppingJourney(steppingCamera(7, 11, VornDirection::West));
    VornEncounterFlow& flow = *journey->flow;
    VornActor& archer = journey->world->session.mutableMonsters(SyntheticRegion::kRegion).at(1);
    // The record is copied, changed and assigned back to this one actor, so the other actors keep
    // theirs.
    VornMonsterRecord record = *archer.record;
    record.bytes[VornMonsterRecord::kDamageTypeOffset] = 7;
    archer.record = record;
    flow.retainJourney();
    // Two pulses are owed and the first one stops. An ordinary pulse would leave one owed and end
    // in the pending step, so the frame hold checked below comes from the stop.
    steppingOwePulses(*journey, 2);
    flow.objectivePending = true;
    flow.objectiveAddress = journey->camera;

    const VornEncounterResult result = flow.journeyPulse(flow.ticket());
    // A stop is not a failure: it is published like any other step, moving the generation from 1
    // to 2, and the journey stays open. Later pulses are refused because of engagement 2, not
    // because the Ticket is stale.
    EXPECT_EQ(result.kind, VornEncounterResult::kStopped);
    EXPECT_EQ(flow.encounterState.engagement, 2u);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(flow.flowGeneration, 2u);
    EXPECT_EQ(flow.encounterResult.kind, VornEncounterResult::kStopped);
    EXPECT_FALSE(flow.objectivePending);
    EXPECT_FALSE(flow.objectiveAddress.has_value());
    EXPECT_FALSE(flow.failed);
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kRefused);
}

// Presents the journey's projectiles as the exploration flow does after each
// shown frame, and animates them when their deadline comes.
void steppingShowProjectiles(FlowJourney& journey) {
    VornEncounterFlow& flow = *journey.flow;
    // Presentation comes first and animation last, as in the frame cycle. A shot that lands during
    // the animation has therefore not been shown yet when this function returns; that takes
    // another call.
    flow.projectilesPresented();
    if (flow.regionalAction && flow.regionalActionAwaitsPresentation() && !flow.regionalActionDeadline) {
        // Set once per wait, since a later call must not push the deadline back. counterDeadline()
        // answers in milliseconds and the deadline is kept in nanoseconds: from time 0, two ticks
        // give 110 ms, stored as 110'000'000.
        flow.regionalActionDeadline = flow.counterDeadline(flow.lastFineTime, flow.presentationTime, 2) * 1'000'000;
    }
    // Two timer ticks last at most 110 ms, so 200 ms carries the clock past a deadline set just
    // above.
    journey.milliseconds += 200;
    flow.animateProjectiles();
}

TEST(VornEncounterFlowStepping, aRegionalActionWhoseShotFliesFinishesOnlyAfterTheShotWasShown) {
    // The archer of placement 1 stands three cells west, in line.
    auto journey = steppingJourney(steppingCamera(7, 11, VornDirection::West));
    VornEncounterFlow& flow = *journey->flow;
    steppingOwePulses(*journey, 2);
    ASSERT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPulseDone);

    const VornEncounterResult shot = flow.journeyPulse(flow.ticket());
    // Pending means the pulse has begun but cannot finish. The regional action is kept in the flow
    // and the phase stays where it was, so later pulses resume it and do not start a new round.
    ASSERT_EQ(shot.kind, VornEncounterResult::kPending);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kStepPendingPhase);
    ASSERT_TRUE(flow.regionalAction);
    ASSERT_EQ(flow.projectiles.size(), 1u);
    EXPECT_EQ(flow.projectiles[0].row, 2u);
    EXPECT_EQ(flow.rangedObservation, shot.observation);
    ASSERT_EQ(journey->sounds.size(), 1u);
    EXPECT_EQ(journey->sounds[0].operation, VornJourneySoundOperation::Effect);

    // Until the projectile has landed in a shown frame the step stays where it is.
    int shown = 0;
    while (flow.projectileInFlight()) {
        // Asking again while the shot flies changes nothing here: the pulse answers pending and
        // keeps both the action and the phase.
        EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPending);
        EXPECT_TRUE(flow.regionalAction);
        EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kStepPendingPhase);
        steppingShowProjectiles(*journey);
        // Bounds the loop, so a shot that never lands fails the test and does not hang it.
        ASSERT_LT(++shown, 10);
    }
    EXPECT_EQ(shown, 3);
    ASSERT_TRUE(flow.regionalAction && flow.regionalAction->opportunity.has_value());
    // The loop ended right after the animation that landed the shot, so no frame has shown it
    // landed yet and the opportunity still waits.
    EXPECT_FALSE(flow.regionalAction->opportunity->projectilesPresented);

    // The frame that shows it landed releases the rest of the round.
    VornEncounterResult result;
    // Each turn shows a frame before it pulses, because the action may have to wait for a
    // presentation more than once. The limit of 20 ends the loop if the action never finishes.
    for (int calls = 0; flow.regionalAction && calls < 20; ++calls) {
        steppingShowProjectiles(*journey);
        result = flow.journeyPulse(flow.ticket());
    }
    EXPECT_FALSE(flow.regionalAction);
    // Both endings are accepted: the round may leave the party alone or bring a monster into
    // contact. What matters is that the action and its deadline are gone.
    EXPECT_TRUE(result.kind == VornEncounterResult::kPulseDone || result.kind == VornEncounterResult::kContact);
    EXPECT_FALSE(flow.regionalActionDeadline.has_value());
    EXPECT_FALSE(flow.failed);
}

TEST(VornEncounterFlowStepping, aStepWhoseBoundaryMovedIsDroppedAndTheJourneyStaysOpen) {
    auto journey = steppingJourney(steppingCamera(7, 11, VornDirection::West));
    VornEncounterFlow& flow = *journey->flow;
    steppingOwePulses(*journey, 2);
    ASSERT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPulseDone);
    ASSERT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPending);
    while (flow.projectileInFlight()) {
        steppingShowProjectiles(*journey);
    }
    // The loop stops when the shot has landed but was not yet shown. This call presents the
    // landing, so that the next pulse can continue the action.
    steppingShowProjectiles(*journey);
    // A screen takes modal work while the archer's strike sounds.
    std::optional<std::uint64_t> held;
    // The sink is called from inside the running step, which lets it move the boundary halfway
    // through. The optional makes sure that work is held only once, however many sounds follow.
    flow.soundSink = [&](const VornJourneySoundRequest&) {
        if (!held) {
            held = flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
        }
    };
    VornEncounterResult result;
    std::uint64_t generation = 0;
    for (int calls = 0; flow.regionalAction && calls < 20; ++calls) {
        // Read again before each pulse, so the final check compares with the generation just
        // before the pulse that met the hold.
        generation = flow.flowGeneration;
        result = flow.journeyPulse(flow.ticket());
        if (held) {
            break;
        }
        steppingShowProjectiles(*journey);
    }
    // Without a sound there is no hold, and the checks below would say nothing about a moved
    // boundary.
    ASSERT_TRUE(held.has_value());
    // The step is given up when it finds the boundary moved. The journey does not close, and busy,
    // the change hook and the owner check are released just as after a finished step.
    EXPECT_EQ(result.kind, VornEncounterResult::kRefused);
    EXPECT_FALSE(flow.failed);
    EXPECT_FALSE(flow.busy);
    EXPECT_EQ(flow.flowGeneration, generation);  // nothing of the step was published
    EXPECT_FALSE(journey->world->changeHook);
    EXPECT_FALSE(journey->world->ownerCheck);
}

// Shows one exploration frame as the exploration flow does between steps:
// prepares it (with the exploration update) and presents it once drawn.
bool steppingShowFrame(FlowJourney& journey) {
    VornEncounterFlow& flow = *journey.flow;
    // The second Ticket is taken only after the preparation, which may have put a new guard in
    // place. If the preparation fails, nothing is presented.
    return flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true) && flow.presentJourney(flow.ticket());
}

TEST(VornEncounterFlowStepping, forwardStepsThroughTheFrameCycleEndInThePhaseOfWhatTheyLeave) {
    struct Case {
        const char* name;
        VornCamera camera;
        // Not the count after the step: the second case starts with none owed and still ends in
        // the pending step, because the time that passes adds pulses of its own.
        std::uint32_t owed;  // pulses owed when the party steps
        std::uint32_t kind;
        std::uint32_t phase;
        std::uint32_t engagement;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"a bump into the mountain holds the frame", steppingCamera(10, 11, VornDirection::East), 0,
         VornEncounterResult::kBlocked, VornEncounterFlow::kFrameHoldPhase, 0, false},
        {"a step that passes time owes the monsters pulses", SyntheticRegion::entryCamera(), 0,
         VornEncounterResult::kActionDone, VornEncounterFlow::kStepPendingPhase, 0, true},
        {"a step with pulses owed gives the monsters their round", steppingCamera(9, 12, VornDirection::North), 2,
         VornEncounterResult::kActionDone, VornEncounterFlow::kStepPendingPhase, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto journey = steppingJourney(c.camera);
        VornEncounterFlow& flow = *journey->flow;
        // The constructor holds the frame: a step waits until it was shown.
        EXPECT_EQ(flow.journeyAction(flow.ticket(), VornEncounterAction::Forward).kind, VornEncounterResult::kRefused);
        ASSERT_TRUE(steppingShowFrame(*journey));
        ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kIdlePhase);
        // Set only after the frame was shown and the idle phase reached, so that the step itself
        // meets the owed pulses and the frame cycle does not.
        steppingOwePulses(*journey, c.owed);
        const std::uint64_t generation = flow.flowGeneration;

        const VornEncounterResult result = flow.journeyAction(flow.ticket(), VornEncounterAction::Forward);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(flow.journeyPhase(), c.phase);
        EXPECT_EQ(flow.encounterState.engagement, c.engagement);
        // A bump publishes too: the party stays where it is, but the generation goes up by one and
        // the frame is held again.
        EXPECT_EQ(flow.flowGeneration, generation + 1);
        EXPECT_EQ(flow.encounterResult.kind, c.kind);
        EXPECT_EQ(journey->camera != c.camera, c.moves);
        EXPECT_FALSE(flow.framePrepared);
        EXPECT_FALSE(flow.busy);
        EXPECT_TRUE(flow.current(flow.ticket()));
    }
}

TEST(VornEncounterFlowStepping, refusedActionsInTheFrameCycleLeaveTheJourneyIdle) {
    using Arrange = std::function<void(FlowJourney&)>;
    struct Case {
        const char* name;
        Arrange arrange;
        VornEncounterAction action;
        std::string notice;
        // False for the unsupported party, because it is refused for a turn as well as for a step.
        // The unknown action code is a fault of that one call, so the next action runs.
        bool nextRuns;  // a turn right after it is taken
    };
    const std::vector<Case> cases = {
        {"an action code the approach does not know", [](FlowJourney&) {}, static_cast<VornEncounterAction>(9), "",
         true},
        {"a party the rules cannot fight with",
         [](FlowJourney& j) {
             const std::uint8_t leader = j.party.party.members[0];
             j.party.roster.characters[leader].weapons[0] = VornItem{131, 1, 0, 1};
             // The weapon was stored directly into the party, so it has to be taken into the
             // journey's state before the frame is prepared.
             j.flow->retainJourney();
         },
         VornEncounterAction::Forward, "This action is not supported yet for this party.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto journey = steppingJourney();
        VornEncounterFlow& flow = *journey->flow;
        c.arrange(*journey);
        ASSERT_TRUE(steppingShowFrame(*journey));
        ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kIdlePhase);
        // Taken after the frame was shown, since reaching the idle phase is part of that cycle.
        // From here on the refused step must not publish.
        const std::uint64_t generation = flow.flowGeneration;
        // Clears what the setup and the frame may have logged, so that the log checked below
        // belongs to the refused action alone.
        journey->sounds.clear();

        const VornEncounterResult result = flow.journeyAction(flow.ticket(), c.action);
        EXPECT_EQ(result.kind, VornEncounterResult::kRefused);
        EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kIdlePhase);
        EXPECT_EQ(flow.flowGeneration, generation);
        EXPECT_EQ(journey->camera, SyntheticRegion::entryCamera());
        EXPECT_EQ(flow.actionNotice, c.notice);
        EXPECT_TRUE(journey->sounds.empty());
        EXPECT_FALSE(flow.busy);
        EXPECT_FALSE(flow.failed);
        // The refusal must release what the step installed in the world, just as a completed step
        // does.
        EXPECT_FALSE(journey->world->changeHook);
        EXPECT_FALSE(journey->world->ownerCheck);
        // Nothing of the refused step is held.
        EXPECT_EQ(flow.journeyAction(flow.ticket(), VornEncounterAction::TurnLeft).kind != VornEncounterResult::kRefused,
                  c.nextRuns);
    }
}

TEST(VornEncounterFlowStepping, forwardStepsAlternateTheStepSound) {
    // Southward, away from the archer's line.
    auto journey = steppingJourney(steppingCamera(9, 11, VornDirection::South));
    VornEncounterFlow& flow = *journey->flow;
    ASSERT_TRUE(steppingShowFrame(*journey));
    // The first step leaves pulses owed (phase 3), which admits the next.
    std::vector<std::uint64_t> footsteps;
    // No frame is shown between the steps. The pending step phase accepts the next action, as long
    // as the previous one was carried out and left pulses owed.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        journey->sounds.clear();
        ASSERT_EQ(flow.journeyAction(flow.ticket(), VornEncounterAction::Forward).kind,
                  VornEncounterResult::kActionDone);
        int stepSounds = 0;
        for (const VornJourneySoundRequest& sound : journey->sounds) {
            EXPECT_EQ(sound.time, flow.lastFineTime);
            // Numbers 7 and 8 are the two alternating step sounds. Other effects may occur during
            // a step and are left out of the count.
            if (sound.operation == VornJourneySoundOperation::Effect && (sound.number == 7 || sound.number == 8)) {
                footsteps.push_back(sound.number);
                ++stepSounds;
            }
        }
        EXPECT_EQ(stepSounds, 1);
    }
    // The sequence and the final value fit a flag that flips before each sound, from 0 to 1, 0 and
    // 1, with 7 plus the flag as the number: 8, 7, 8.
    EXPECT_EQ(footsteps, (std::vector<std::uint64_t>{8, 7, 8}));
    EXPECT_EQ(journey->program.effectAlternation, 1u);
}

TEST(VornEncounterFlowStepping, aPulseAfterAStepWaitsUntilItsFrameWasPresented) {
    // Facing the mountain: the bump leaves nothing owed and holds the frame.
    auto journey = steppingJourney(steppingCamera(10, 11, VornDirection::East));
    VornEncounterFlow& flow = *journey->flow;
    ASSERT_TRUE(steppingShowFrame(*journey));
    ASSERT_EQ(flow.journeyAction(flow.ticket(), VornEncounterAction::Forward).kind, VornEncounterResult::kBlocked);
    ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);

    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true));
    const SteppingMarks prepared(*journey);
    // A prepared frame shows the state after the bump. A pulse now would change that state before
    // the player has seen it, so it is refused and leaves the marks alone.
    EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kRefused);
    EXPECT_EQ(SteppingMarks(*journey), prepared);

    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_FALSE(flow.framePrepared);
    // Read after presenting, so the difference of one below is the pulse's own publication.
    const std::uint64_t generation = flow.flowGeneration;
    EXPECT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPulseDone);
    EXPECT_EQ(flow.flowGeneration, generation + 1);
}

// Counts the compositions; `refreshing` is what the scene showed meanwhile.
struct SteppingCompose {
    // The returned function keeps a pointer to this object and a reference to the journey, so both
    // must outlive it. It counts the call before it may throw, so failed compositions are counted
    // too.
    std::function<void()> callback(FlowJourney& journey) {
        return [this, &journey] {
            ++calls;
            // Sampled during the composition, because the flag is cleared again by the time the
            // preparation returns.
            refreshing = journey.world->presentation.refreshing.get();
            if (fail) {
                throw std::runtime_error("compose failed");
            }
        };
    }

    int calls = 0;
    bool refreshing = false;
    bool fail = false;
};

TEST(VornEncounterFlowStepping, anExploredFramePublishesTheExplorationUnderANewGuard) {
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    // The leader holds the exploration skill.
    const std::uint8_t leader = journey->party.party.members[0];
    journey->party.roster.characters[leader].skills[4] = 1;
    flow.retainJourney();
    ASSERT_TRUE(journey->world->session.exploredTiles().empty());
    // Kept to compare identity: an exploration update replaces the guard, and a frame without one
    // leaves the same guard in place.
    const auto guardBefore = flow.guard;
    const std::uint64_t generation = flow.flowGeneration;

    SteppingCompose compose;
    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), compose.callback(*journey), false, true));
    EXPECT_EQ(compose.calls, 1);
    // The scene is composed while the refresh is marked as running. Afterwards both refresh flags
    // must be down again, as checked below.
    EXPECT_TRUE(compose.refreshing);
    const std::vector<VornExploredTile> tiles = journey->world->session.exploredTiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].map, SyntheticRegion::kRegion);
    // The map is stored row by row, 16 cells to a row and one bit per cell. Cell (9, 11) is bit 11
    // * 16 + 9 = 185, which is bit 1 of byte 23.
    const std::size_t bit = 11 * 16 + 9;  // the entry cell (9, 11)
    EXPECT_NE(tiles[0].bits[bit / 8] & (1u << (bit % 8)), 0u);
    EXPECT_NE(flow.guard, guardBefore);
    EXPECT_TRUE(flow.guard->current());
    EXPECT_TRUE(flow.current(flow.ticket()));
    // Exploration is written without publishing a step, so the flow generation does not move
    // although the guard is new.
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_TRUE(flow.framePrepared);
    EXPECT_FALSE(flow.busy);
    EXPECT_FALSE(journey->world->presentation.refreshing.get());
    EXPECT_FALSE(journey->world->presentation.refreshRequested.get());
    EXPECT_FALSE(flow.frontActorEngaged);
}

TEST(VornEncounterFlowStepping, framesWithoutExplorationOrAtTheInnRecordNothing) {
    for (const bool atInn : {false, true}) {
        SCOPED_TRACE(atInn);
        auto journey = steppingJourney();
        VornEncounterFlow& flow = *journey->flow;
        const std::uint8_t leader = journey->party.party.members[0];
        journey->party.roster.characters[leader].skills[4] = 1;
        journey->party.innSignedIn = atInn;
        flow.retainJourney();
        const auto guardBefore = flow.guard;
        SteppingCompose compose;
        // The last argument asks for the exploration update. In the first round it is not asked
        // for; in the second it is, but the party is signed in at the inn. Either reason is enough
        // to record nothing.
        ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), compose.callback(*journey), false, atInn));
        EXPECT_EQ(compose.calls, 1);
        EXPECT_FALSE(compose.refreshing);
        EXPECT_TRUE(journey->world->session.exploredTiles().empty());
        // With nothing written to the world there is nothing to take in, so the guard stays the
        // same object.
        EXPECT_EQ(flow.guard, guardBefore);
        EXPECT_TRUE(flow.framePrepared);
    }
}

TEST(VornEncounterFlowStepping, framePreparationIsAdmittedOnlyWhereAFrameIsDue) {
    using Arrange = std::function<void(FlowJourney&)>;
    struct Case {
        const char* name;
        Arrange arrange;
        // Asks for the current frame to be drawn again. This admits a frame in a phase where none
        // is due, but it does not override busy, a closed journey or a combat.
        bool continuing;
        bool prepared;
    };
    // Each starts in phase 3: a pulse that left owed pulses.
    const std::vector<Case> cases = {
        {"nothing due", [](FlowJourney&) {}, false, false},
        {"a re-rendered frame", [](FlowJourney&) {}, true, true},
        {"at the inn",
         [](FlowJourney& j) {
             j.party.innSignedIn = true;
             j.flow->retainJourney();
         },
         false, true},
        {"a shot", [](FlowJourney& j) { j.flow->shoot = std::make_unique<VornShootCandidate>(); }, false, true},
        {"a reward", [](FlowJourney& j) { j.flow->rewardActive = true; }, false, true},
        {"a cast", [](FlowJourney& j) { j.flow->casting = std::make_unique<VornEncounterFlow::CastingContinuation>(); },
         false, true},
        {"busy", [](FlowJourney& j) { j.flow->busy = true; }, true, false},
        {"stale", [](FlowJourney& j) { j.flow->closeJourney(); }, true, false},
        {"in combat",
         [](FlowJourney& j) {
             fixtures::engageJourney(j);
             fixtures::attachCombat(j);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto journey = steppingJourney(steppingCamera(9, 12, VornDirection::North));
        VornEncounterFlow& flow = *journey->flow;
        steppingOwePulses(*journey, 2);
        // Two pulses are owed and this one pays off the first, so the journey ends in the pending
        // step and not in a frame hold, where a frame would be due anyway.
        ASSERT_EQ(flow.journeyPulse(flow.ticket()).kind, VornEncounterResult::kPulseDone);
        ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kStepPendingPhase);
        c.arrange(*journey);
        SteppingCompose compose;
        EXPECT_EQ(flow.prepareJourneyFrame(flow.ticket(), compose.callback(*journey), c.continuing, false),
                  c.prepared);
        // A refused preparation must not reach the composition at all.
        EXPECT_EQ(compose.calls, c.prepared ? 1 : 0);
        // A frame that is drawn again does not set framePrepared, so it cannot hold back a pulse
        // the way a new frame does.
        EXPECT_EQ(flow.framePrepared, c.prepared && !c.continuing);
    }
    auto journey = steppingJourney();
    // This journey is in frame hold, where a frame is due, so the empty composition callback is
    // what gets refused.
    EXPECT_FALSE(journey->flow->prepareJourneyFrame(journey->flow->ticket(), nullptr, false, true));
}

TEST(VornEncounterFlowStepping, anAdmittedFrameReleasesTheItemUsePrompt) {
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    flow.itemUse = std::make_unique<VornEncounterFlow::ItemUseContinuation>();
    flow.itemUse->ticket = flow.ticket();
    flow.itemUse->frame = std::make_shared<const IndexedFrame>();
    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, false, false));
    // The continuation itself stays. Only its Ticket and its frame are dropped once the new frame
    // is admitted.
    EXPECT_FALSE(flow.itemUse->ticket.has_value());
    EXPECT_EQ(flow.itemUse->frame, nullptr);
}

TEST(VornEncounterFlowStepping, oneFailedPreparationIsToleratedAndTheSecondClosesTheJourney) {
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    SteppingCompose compose;
    compose.fail = true;
    // The exception from the composition does not reach the caller. It becomes a false result and
    // a pending retry, and the journey stays open with busy released.
    EXPECT_FALSE(flow.prepareJourneyFrame(flow.ticket(), compose.callback(*journey), false, true));
    EXPECT_TRUE(flow.frameRetryPending);
    EXPECT_FALSE(flow.framePrepared);
    EXPECT_FALSE(flow.busy);
    EXPECT_TRUE(flow.current(flow.ticket()));

    // The retry flag from the first failure is still set, so this second one closes the journey.
    // The Ticket is fresh and the call is a continuing one, so neither explains the result.
    EXPECT_FALSE(flow.prepareJourneyFrame(flow.ticket(), compose.callback(*journey), true, true));
    EXPECT_TRUE(flow.failed);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kClosedPhase);
    EXPECT_FALSE(flow.busy);
}

TEST(VornEncounterFlowStepping, aContinuingPreparationAfterAFailureClearsTheRetry) {
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    // The composition itself moves the boundary: the Ticket is stale at the end.
    bool moveBoundary = true;
    const auto compose = [&] {
        if (moveBoundary) {
            // The hold makes the Ticket passed to the preparation stale while the frame is being
            // composed. No exception is thrown, yet the outcome is the same tolerated failure with
            // a retry pending.
            flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
        }
    };
    EXPECT_FALSE(flow.prepareJourneyFrame(flow.ticket(), compose, false, true));
    EXPECT_TRUE(flow.frameRetryPending);
    EXPECT_FALSE(flow.failed);

    moveBoundary = false;
    // The work held by the first attempt is still there, but the new Ticket already includes it.
    // Held work alone does not refuse a frame; a boundary that moves during the preparation does.
    EXPECT_TRUE(flow.prepareJourneyFrame(flow.ticket(), compose, true, true));
    EXPECT_FALSE(flow.frameRetryPending);
    // Still false after a success, because a continuing preparation does not mark a new frame.
    EXPECT_FALSE(flow.framePrepared);
    EXPECT_FALSE(flow.failed);
}

TEST(VornEncounterFlowStepping, aFrameOfAnEngagedJourneyMarksTheFrontActor) {
    auto journey = steppingJourney();
    VornEncounterFlow& flow = *journey->flow;
    fixtures::engageJourney(*journey);
    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, true, true));
    EXPECT_TRUE(flow.frontActorEngaged);
    // While combat's aftermath is pending the mark is left as it is.
    flow.frontActorEngaged = false;
    flow.transitionPending = true;
    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, true, true));
    EXPECT_FALSE(flow.frontActorEngaged);
}

}  // namespace
}  // namespace kestrin
