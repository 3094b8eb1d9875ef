// The combat hand-off over a real attached fight: inputs turned into combat
// commands or journey actions, idle pulses that service the fight once per
// frame, shown frames and the adoption of published combat results.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/combat_impl.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

using HandoffFight = fixtures::JourneyFight;

// The region's run position lies east of the map: a Run is never available.
fixtures::SyntheticRegion handoffNoEscapeRegion() {
    fixtures::SyntheticRegion region = fixtures::journeyFightRegion();
    region.regionDat.arrivalX = 16;
    return region;
}

TEST(VornEncounterFlowHandoff, quickFightFollowsTheActingMembersChoice) {
    struct Case {
        // The setting is the member's quickFightOption. answer is false only where handle() leaves
        // the input to another dialog, so true does not mean that the fight took a command.
        std::uint8_t setting;
        bool answer;
        std::uint32_t operation;  // of the combat's result afterwards; 0: unchanged
        std::string message;
    };
    const std::vector<Case> cases = {
        {0, true, static_cast<std::uint32_t>(VornCombatOperation::Attack), ""},
        {1, false, 0, ""},  // Cast: the cast dialog answers it
        {2, true, static_cast<std::uint32_t>(VornCombatOperation::Block), ""},
        {3, true, 0, "Run: escape destination not supported yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setting));
        HandoffFight fight(
            [&](FlowJourney& j) {
                // The party's members all get the setting, so the outcome does not depend on which
                // of them acts first.
                for (const std::uint8_t member : j.party.party.members) {
                    j.party.roster.characters[member].quickFightOption = c.setting;
                }
            },
            handoffNoEscapeRegion());
        // The whole result is kept, because the cases with operation 0 must leave every field of
        // it alone and not just the operation.
        const VornCombatResult before = fight.combat().result();
        EXPECT_EQ(fight.input(QuickFightAction{}), c.answer);
        EXPECT_EQ(fight.flow.combatMessage, c.message);
        EXPECT_FALSE(fight.flow.busy);
        if (c.operation == 0) {
            EXPECT_EQ(fight.combat().result(), before);
        } else {
            EXPECT_EQ(fight.combat().result().operation, c.operation);
        }
    }
}

TEST(VornEncounterFlowHandoff, runWithoutAnEscapeOnlyTellsThePlayer) {
    HandoffFight fight({}, handoffNoEscapeRegion());
    // Makes sure of the premise: with a usable escape the message below would not be expected.
    ASSERT_FALSE(fight.combat().runAvailable());
    const VornCombatResult before = fight.combat().result();
    // The input counts as handled although nothing was run. The player gets the message and keeps
    // the turn, since result and phase stay as they were.
    EXPECT_TRUE(fight.input(RunAction{}));
    EXPECT_EQ(fight.flow.combatMessage, "Run: escape destination not supported yet");
    EXPECT_EQ(fight.combat().result(), before);
    EXPECT_EQ(fight.combat().phase(), 1u);
}

TEST(VornEncounterFlowHandoff, onlyTurnsOfTheNavigationReachTheFight) {
    HandoffFight fight;
    const VornCombatResult before = fight.combat().result();
    // Steps, strafes and waiting return false and reach neither the fight nor its result. In a
    // fight only the turns are passed on, as a Rotation.
    EXPECT_FALSE(fight.input(NavigationAction{NavigationAction::Forward}));
    EXPECT_FALSE(fight.input(NavigationAction{NavigationAction::Back}));
    EXPECT_FALSE(fight.input(NavigationAction{NavigationAction::StrafeLeft}));
    EXPECT_FALSE(fight.input(WaitAction{}));
    EXPECT_EQ(fight.combat().result(), before);

    // Copied before the turn. The fight's Rotation must also move the journey's camera, or the
    // picture would not match the fight.
    const VornDirection facing = fight.journey.camera.facing;
    EXPECT_TRUE(fight.input(NavigationAction{NavigationAction::TurnRight}));
    EXPECT_EQ(fight.combat().result().operation, static_cast<std::uint32_t>(VornCombatOperation::Rotation));
    EXPECT_NE(fight.journey.camera.facing, facing);
    EXPECT_TRUE(fight.flow.combatScheduled);
}

TEST(VornEncounterFlowHandoff, aStaleOrMissingFightTicketIsRefused) {
    HandoffFight fight;
    // Taken before the turn below, whose accepted result makes it stale. The same attack without a
    // ticket is refused as well, because a fight is attached.
    const std::optional<VornCombat::Ticket> old = fight.fight();
    ASSERT_TRUE(fight.input(NavigationAction{NavigationAction::TurnLeft}));
    const VornCombatResult before = fight.combat().result();
    EXPECT_FALSE(fight.flow.handle(AttackAction{}, 1, old));
    EXPECT_FALSE(fight.flow.handle(AttackAction{}, 1, std::nullopt));
    EXPECT_EQ(fight.combat().result(), before);
}

TEST(VornEncounterFlowHandoff, anAttackRecordsItsTargetOrNoneWhenTheSelectionIsGone) {
    HandoffFight aimed;
    ASSERT_TRUE(aimed.input(AttackAction{}));
    // The index of the contact aimed at, here the first one.
    EXPECT_EQ(aimed.flow.attackTarget, 0u);
    EXPECT_FALSE(aimed.flow.singleTarget);

    // A selection that no contact holds any longer marks no contact's hit.
    HandoffFight lost;
    // Set to a valid contact beforehand, so that the 3 expected below must have been written by
    // this attack.
    lost.flow.attackTarget = 0;
    // A copy of the first contact with its index moved by 7, so that it matches none of the
    // fight's contacts. It is placed in the fight's internals directly to get a selection that has
    // outlived its contact.
    VornCombat::Contact stray = *lost.combat().contacts()[0];
    stray.identity.index += 7;
    lost.combat().impl().selectedTarget = stray;
    ASSERT_TRUE(lost.input(AttackAction{}));
    // 3 is the record for no target. If 0 stayed here, the hit would be marked on a contact that
    // was not attacked.
    EXPECT_EQ(lost.flow.attackTarget, 3u);
    // The attack has to run until the fight leaves phase 3 before the marks mean anything; earlier
    // they could be empty simply because nothing had been shown yet.
    ASSERT_TRUE(fixtures::runJourneyFight(lost.journey, [&] { return lost.combat().phase() != 3u; }));
    for (const VornScenePresentation::HitSplatLane& mark : lost.journey.world->presentation.hitSplats) {
        EXPECT_EQ(mark, VornScenePresentation::HitSplatLane{});
    }
}

TEST(VornEncounterFlowHandoff, twoIdlePulsesOnOneFrameServiceTheFightOnce) {
    HandoffFight fight;
    ASSERT_TRUE(fight.input(AttackAction{}));
    ASSERT_NE(fight.combat().pending(), 0u);
    // The order matters for each pulse: the frame is reported as shown, then time passes, then the
    // idle pulse finds the deadline reached.
    fight.flow.presented(fight.flow.ticket());
    fight.journey.milliseconds += 1000;
    ASSERT_TRUE(fight.flow.idle(77));
    const VornCombatResult serviced = fight.combat().result();
    fight.flow.presented(fight.flow.ticket());
    fight.journey.milliseconds += 1000;
    // A full second has passed and the frame was reported again, so only the repeated number 77
    // can hold the service back.
    fight.flow.idle(77);
    EXPECT_EQ(fight.combat().result(), serviced);
    // No more time passes before this pulse. The new frame number alone releases the work that was
    // already due.
    fight.flow.idle(78);
    EXPECT_NE(fight.combat().result(), serviced);
}

TEST(VornEncounterFlowHandoff, presentedActsOnlyOnAScheduledFrameUnderACurrentTicket) {
    HandoffFight fight;
    // Without a scheduled frame the call returns quietly and the time stays, even though the clock
    // has moved on by 500 ms.
    fight.flow.combatScheduled = false;
    fight.journey.milliseconds += 500;
    const std::uint64_t time = fight.flow.presentationTime;
    fight.flow.presented(fight.flow.ticket());
    EXPECT_EQ(fight.flow.presentationTime, time);

    fight.flow.combatScheduled = true;
    VornEncounterFlow::Ticket stale = fight.flow.ticket();
    stale.flowGeneration += 1;
    // Under a scheduled frame a stale ticket throws, but it neither marks the flow as failed nor
    // moves the time, so the current ticket still works afterwards.
    EXPECT_EQ(test::thrownBy([&] { fight.flow.presented(stale); }), "Combat frame scheduling failed");
    EXPECT_FALSE(fight.flow.failed);
    EXPECT_EQ(fight.flow.presentationTime, time);

    fight.flow.presented(fight.flow.ticket());
    EXPECT_EQ(fight.flow.presentationTime, fight.journey.milliseconds);
    // Showing the frame uses up the schedule; the next service has to ask for another one.
    EXPECT_FALSE(fight.flow.combatScheduled);
}

TEST(VornEncounterFlowHandoff, combatResultsAreAdoptedOnlyWhenTheyAreTheFightsOwn) {
    HandoffFight fight;
    VornEncounterFlow& flow = fight.flow;
    // A copy, so that each case below can change one field of a result that is otherwise the
    // fight's own.
    VornCombatResult result = fight.combat().result();
    EXPECT_TRUE(flow.acceptCombatResult(result));

    VornCombatResult stale = result;
    stale.status = static_cast<std::uint32_t>(VornCombatStatus::Stale);
    EXPECT_FALSE(flow.acceptCombatResult(stale));
    // A stale result is turned down and remembered in combatStale.
    EXPECT_TRUE(flow.combatStale);

    VornCombatResult refused = result;
    refused.status = static_cast<std::uint32_t>(VornCombatStatus::Refused);
    EXPECT_FALSE(flow.acceptCombatResult(refused));

    VornCombatResult foreign = result;
    foreign.combatRevision += 1;
    // A revision the fight does not have is an error of the caller and not an ordinary refusal, so
    // it throws instead of returning false.
    EXPECT_EQ(test::thrownBy([&] { flow.acceptCombatResult(foreign); }), "Combat operation result was not adopted");

    // A new day in the fight waits for its notice before a save.
    fight.combat().impl().current.effectPending = 1;
    flow.manualStepResult = false;
    // The result is read again, because the copy from the start of the test was taken before
    // effectPending was set.
    EXPECT_TRUE(flow.acceptCombatResult(fight.combat().result()));
    EXPECT_TRUE(flow.manualStepResult);
}

TEST(VornEncounterFlowHandoff, aRunOrDisengagementIsServicedWithoutWaiting) {
    HandoffFight fight;
    VornEncounterFlow& flow = fight.flow;
    VornCombat::Impl& combat = fight.combat().impl();
    // The pending work is the same in all three rounds and only the operation changes, so the
    // deadline can differ only through the operation.
    combat.pending = VornCombat::Impl::Disengagement;
    for (const auto& [operation, immediate] : {std::pair{VornCombatOperation::Run, true},
                                              std::pair{VornCombatOperation::Disengaged, true},
                                              std::pair{VornCombatOperation::Attack, false}}) {
        combat.current.operation = static_cast<std::uint32_t>(operation);
        flow.scheduleCombat(4000);
        EXPECT_TRUE(flow.combatScheduled);
        // Run and Disengaged are due at the given time itself, 4000. An Attack waits for the
        // deadline that counterDeadline() derives from lastFineTime.
        EXPECT_EQ(flow.approachDeadline,
                  immediate ? 4000 : flow.counterDeadline(flow.lastFineTime, 4000, 2));
    }
    combat.pending = VornCombat::Impl::None;
    flow.scheduleCombat(4000);
    // With nothing pending, the deadline of the last round is removed and not kept, so no later
    // pulse would act on it.
    EXPECT_FALSE(flow.approachDeadline.has_value());
}

// The first member a Sorcerer of level 9 with 250 spell points who knows and
// remembers Magic Arrows and acts first.
void handoffMakeCaster(FlowJourney& journey) {
    constexpr std::uint8_t kMagicArrows = 11;
    const std::uint8_t roster = journey.party.party.members.at(0);
    VornCharacter& hero = journey.party.roster.characters[roster];
    hero.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Sorcerer);
    hero.levelPermanent = 9;
    hero.intellectPermanent = 20;
    hero.personalityPermanent = 20;
    hero.hasSpells = 1;
    const auto category = VornLearnedSpellRules::categoryForClass(VornCharacterClass::Sorcerer);
    // Both the book and the remembered spell are indexed by the slot of the class's category, not
    // by the spell id 11. The book is replaced as a whole, so this is the only spell the member
    // knows.
    const std::uint32_t slot = VornLearnedSpellRules::slotForSpell(*category, kMagicArrows).value();
    VornMutableArray<std::uint8_t, 39> book{};
    book[slot] = 1;
    hero.learnedSpells = book;
    hero.selectedSpell = static_cast<std::uint8_t>(slot);
    hero.currentSp = 250;
    // The speed goes into the permanent combat input, so it has to be set by the setup step,
    // before the fight begins, to put the member first.
    journey.party.roster.combatInputs[roster]->speedPermanent = 30;
    journey.party.purse->gems = 50;
}

TEST(VornEncounterFlowHandoff, aPaidCastIsServicedByIdlePulsesAndShownFramesToItsEnd) {
    HandoffFight fight(handoffMakeCaster);
    VornCombat& combat = fight.combat();
    ASSERT_EQ(combat.participant(), 0);
    // Each step answers under the ticket of its own moment, because opening the cast moves the
    // fight on. Opening gives status 2 and the paid cast status 1.
    VornCombat::CastResponse opened{combat.ticket(), false};
    ASSERT_EQ(combat.beginCast(opened, {}, false).status, 2u);
    VornCombat::CastResponse paid{combat.ticket(), false};
    ASSERT_EQ(combat.respondCast(paid, VornCombatCastInput::Cast, 0, {}).status, 1u)
        << combat.cast()->stage << ' ' << combat.cast()->message;
    // The cast was made on the fight directly, so the flow has not seen it. It must adopt the
    // result before its pulses can service the cast.
    ASSERT_TRUE(fight.flow.acceptCombatResult(combat.result()));
    ASSERT_TRUE(combat.cast().has_value());

    const VornActor& target = fight.journey.world->session.regionalActors(fight.journey.camera.map).at(0);
    // The hit points are copied while target stays a reference, so the check at the end compares
    // the live actor with its state before the hit.
    const std::uint32_t hp = target.hp;
    bool projectileDue = false;
    // 400 pulses of 55 ms give the cast 22 seconds of journey time; a cast still open after that
    // fails the assertion below.
    for (int pulse = 0; pulse < 400 && combat.cast().has_value(); ++pulse) {
        fight.journey.milliseconds += 55;
        if (fight.flow.combatScheduled) {
            // Remembers the state before the frame is shown, so that only the change from not due
            // to due is checked for its 100 ms.
            const bool wasDue = fight.flow.castProjectileDue;
            fight.flow.presented(fight.flow.ticket());
            if (!wasDue && fight.flow.castProjectileDue) {
                // The projectile's next frame follows the shown one 100 ms later.
                projectileDue = true;
                EXPECT_EQ(fight.flow.castProjectileTime, fight.flow.presentationTime + 100);
            }
        }
        // The clock serves as the frame number. It grows with each pulse, so no pulse is taken for
        // a repeat of the last frame.
        fight.flow.idle(fight.journey.milliseconds);
    }
    const bool ended = !combat.cast().has_value();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(projectileDue);
    EXPECT_FALSE(fight.flow.castProjectile.has_value());
    EXPECT_LT(target.hp.get(), hp);
    EXPECT_FALSE(fight.flow.failed);
}

// A journey whose first frame was shown: phase 1, ready for the party.
struct HandoffJourney {
    // build() returns the flow that this reference is bound to, so journey must stay declared
    // before flow: members are initialised in the order of their declaration.
    HandoffJourney() : flow(journey.build()) {
        // The frame is prepared first and presented second, each under the ticket valid at that
        // moment. Only then does the journey reach the idle phase in which it takes input.
        const bool shown = flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true) &&
                           flow.presentJourney(flow.ticket());
        if (!shown || flow.journeyPhase() != VornEncounterFlow::kIdlePhase) {
            throw std::runtime_error("the first frame was not shown");
        }
    }

    FlowJourney journey;
    VornEncounterFlow& flow;
};

TEST(VornEncounterFlowHandoff, outsideAFightMovementAndWaitingBecomeJourneyActions) {
    struct Case {
        InputAction input;
        VornEncounterAction action;
    };
    const std::vector<Case> cases = {
        {WaitAction{}, VornEncounterAction::Wait},
        {NavigationAction{NavigationAction::StrafeLeft}, VornEncounterAction::StrafeLeft},
        {NavigationAction{NavigationAction::StrafeRight}, VornEncounterAction::StrafeRight},
        {NavigationAction{NavigationAction::TurnLeft}, VornEncounterAction::TurnLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Two equal journeys at the same time: one gets the player's input, the other the expected
        // action directly. Equal kinds and cameras show that the input was turned into that
        // action.
        HandoffJourney handled;
        HandoffJourney direct;
        handled.journey.milliseconds = direct.journey.milliseconds = 2000;
        ASSERT_TRUE(handled.flow.handle(c.input, 5, std::nullopt));
        const VornEncounterResult taken = direct.flow.journeyAction(direct.flow.ticket(), c.action);
        EXPECT_EQ(handled.flow.journeyEventResult.kind, taken.kind);
        EXPECT_EQ(handled.journey.camera, direct.journey.camera);
        // The handled input also records its frame number and the current time.
        EXPECT_EQ(handled.flow.lastPulseFrame, 5u);
        EXPECT_EQ(handled.flow.presentationTime, 2000u);
    }
    // The two strafes go different ways.
    HandoffJourney left;
    HandoffJourney right;
    // Comparing with the direct action would not notice if both strafes went the same way, so the
    // two are set against each other here.
    left.flow.handle(NavigationAction{NavigationAction::StrafeLeft}, 1, std::nullopt);
    right.flow.handle(NavigationAction{NavigationAction::StrafeRight}, 1, std::nullopt);
    EXPECT_NE(left.journey.camera, right.journey.camera);
}

TEST(VornEncounterFlowHandoff, inputsTheJourneyCannotTakeAreRefused) {
    HandoffJourney idle;
    const std::uint64_t generation = idle.flow.flowGeneration;
    EXPECT_FALSE(idle.flow.handle(AttackAction{}, 1, std::nullopt));
    // Each hold is tried alone, with the other one off. Waiting is otherwise accepted in this
    // state, so the refusal comes from the hold, and the unchanged generation shows that nothing
    // was started.
    idle.flow.noticeHeld = true;
    EXPECT_FALSE(idle.flow.handle(WaitAction{}, 1, std::nullopt));
    idle.flow.noticeHeld = false;
    idle.flow.transitionHeld = true;
    EXPECT_FALSE(idle.flow.handle(WaitAction{}, 1, std::nullopt));
    EXPECT_EQ(idle.flow.flowGeneration, generation);
}

TEST(VornEncounterFlowHandoff, aStepRefusedAtTheRegionsEdgeTellsTheBoundary) {
    HandoffJourney idle;
    VornEncounterResult edge;
    // The stop is written by hand, so the text can be checked without walking the party to the
    // edge.
    edge.stopCause = static_cast<VornEncounterStop>(1);
    idle.flow.settleHandledStep(edge);
    // The ranges give the inclusive cells of the region: two columns by two rows, hence four
    // cells.
    EXPECT_EQ(idle.flow.actionNotice, "Four-cell boundary: x=13..14, y=1..2");

    // Another refusal keeps what the step told.
    idle.flow.actionNotice = "This action is not supported yet for this party.";
    // A default result carries no edge stop, so the notice must stay; clearing it here would hide
    // from the player why the step was refused.
    idle.flow.settleHandledStep(VornEncounterResult{});
    EXPECT_EQ(idle.flow.actionNotice, "This action is not supported yet for this party.");
}

}  // namespace
}  // namespace kestrin
