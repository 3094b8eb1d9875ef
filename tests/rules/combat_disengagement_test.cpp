// A fight's movement step and its end by disengagement over the combat
// journey fixture: the monsters' movement prepared from a camera, the check
// that the monsters still fit their map, the rule that makes a fight
// disengage, and the disengagement that moves the party to the map's run
// position, leaves behind who cannot move and retires into the journey.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::SyntheticRegion;

// Index of the Dead entry in a character's conditions. The tests read 1 there for a member left
// behind and 0 for one who is not.
constexpr std::size_t kDead = static_cast<std::size_t>(VornCondition::Dead);

// Where the party runs to: the archer's placement (4, 11), which the fixture
// leaves where it stands while only the walker is in contact.
constexpr std::int32_t kRunX = 4;
constexpr std::int32_t kRunY = 11;

// The run position is carried in the region's arrival fields. Both are single bytes, so a test can
// pass 16, one past the last column of a 16-cell-wide map, to build a region whose run position
// cannot be reached.
SyntheticRegion disengageRegion(std::uint8_t runX = kRunX, std::uint8_t runY = kRunY) {
    SyntheticRegion files;
    files.regionDat.arrivalX = runX;
    files.regionDat.arrivalY = runY;
    return files;
}

// Two members, one monster in contact, lane 0 to act; lane 1 starts with
// `condition` (set before the fight, as the fight's preimage sees it).
struct CombatDisengageFight : CombatJourney {
    // Passing std::nullopt leaves both members healthy, which the movement and terrain tests use.
    // Otherwise lane 1 cannot act, so the fight has nobody able left as soon as lane 0 is out of
    // it.
    explicit CombatDisengageFight(std::optional<VornCondition> condition = VornCondition::Paralyzed,
                                  SyntheticRegion files = disengageRegion())
        : CombatJourney(2, 1, kSeed, std::move(files)) {
        if (condition) {
            journey.party.roster.characters[1].conditions[static_cast<std::size_t>(*condition)] = 1;
        }
        begin();
        // The tests edit the fight on the assumption that it stands in phase 1 with lane 0 acting.
        // This throws instead of asserting because a fatal gtest assertion returns from its
        // function, which a constructor cannot do.
        if (combat->phase() != 1u || combat->participant() != 0) {
            throw std::runtime_error("the fixture expects lane 0 to act first");
        }
    }
    VornCombat::Impl& s() { return combat->impl(); }
    // Lane 0 has run away; only lane 1 is left in the fight.
    void laneZeroRan(std::uint32_t cause = 2) {
        // Bit n of the mask stands for lane n, so 0b10 drops lane 0 and keeps the paralyzed lane
        // 1. disengagementDue() is called for its effect as much as for its answer: it moves the
        // fight to phase 6 with pending 5. A failed assertion here ends only this helper, not the
        // calling test.
        s().participants = 0b10;
        s().exitCause = cause;
        ASSERT_TRUE(s().disengagementDue());
    }
    // Reads the live roster of the journey rather than the fight's own copies, so it shows what
    // was really published.
    const VornCharacter& member(std::size_t identity) const { return journey.party.roster.characters[identity]; }
};

// disengagementDue() answers and also changes the fight, so each row gives the expected phase,
// pending work and cause along with the answer. When the answer is false all of them must stay as
// they were.
TEST(CombatDisengagementDue, decidesWhenTheFightDisengages) {
    struct Case {
        const char* name;
        bool contact;
        std::uint8_t participants;
        std::optional<VornCondition> laneZero;  // lane 1 is Paralyzed
        bool movementOwed;
        std::uint32_t causeBefore;
        // True means the fight cannot go on as it is, not that the party gets away: the last row
        // is due as well, yet ends in phase 12 instead of 6.
        bool due;
        std::uint32_t phase;
        std::uint32_t pending;
        std::uint32_t cause;
    };
    // With participants 0b10 only the paralyzed lane 1 remains, so phase 1 becomes 6, pending
    // becomes 5 and cause 0 becomes 2. Owed movement gives pending 3 instead, and a cause of 1 set
    // earlier stays 1. With 0b11 and both lanes unable nobody has run, so the fight goes to phase
    // 12 and the cause stays 0.
    const Case cases[] = {
        {"a participant can still fight", true, 0b11, std::nullopt, false, 0, false, 1, 0, 0},
        {"an asleep participant still counts as able", true, 0b01, VornCondition::Asleep, false, 0, false, 1, 0, 0},
        {"no monster in contact", false, 0b10, std::nullopt, false, 0, false, 1, 0, 0},
        {"the rest cannot fight", true, 0b10, std::nullopt, false, 0, true, 6, 5, 2},
        {"the round's movement comes first", true, 0b10, std::nullopt, true, 0, true, 6, 3, 2},
        {"an earlier cause is kept", true, 0b10, std::nullopt, false, 1, true, 6, 5, 1},
        {"the whole party unable fails", true, 0b11, VornCondition::Unconscious, false, 0, true, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatDisengageFight fight;
        VornCombat::Impl& s = fight.s();
        if (c.laneZero) {
            // The rule reads the characters only; the fight's exactness is
            // no concern of this table.
            fight.journey.party.roster.characters[0].conditions[static_cast<std::size_t>(*c.laneZero)] = 1;
        }
        // The fixture puts its one monster in contact slot 0, so clearing that slot leaves no
        // contact at all. The rule must then answer false even though the remaining member is
        // paralyzed.
        if (!c.contact) {
            s.contacts[0].reset();
        }
        s.participants = c.participants;
        s.roundMovementOwed = c.movementOwed;
        s.exitCause = c.causeBefore;

        EXPECT_EQ(s.disengagementDue(), c.due);
        EXPECT_EQ(s.phase, c.phase);
        EXPECT_EQ(s.pending, c.pending);
        EXPECT_EQ(s.exitCause, c.cause);
        // Disengaging takes the turn away from every lane, hence -1. The failing row keeps lane 0
        // as participant, as do the rows where nothing is due.
        EXPECT_EQ(s.participant, c.due && c.phase == 6 ? -1 : 0);
    }
}

TEST(CombatDisengagement, movesThePartyAndLeavesBehindWhoCannotMove) {
    CombatDisengageFight fight;
    fight.laneZeroRan();
    VornCombat& combat = *fight.combat;
    // Copied by value, because servicing the fight overwrites the journey's camera.
    const VornCamera before = fight.journey.camera;
    const std::uint64_t worldRevision = combat.result().worldRevision;

    // Phase 6 with pending 5 makes this one service call carry out the whole disengagement; no
    // further call is needed to reach phase 7.
    const VornCombatResult result = combat.service(combat.ticket());

    EXPECT_EQ(result.status, 2u);
    EXPECT_EQ(result.operation, 6u);
    EXPECT_EQ(result.phase, 7u);
    EXPECT_EQ(result.pending, 0u);
    EXPECT_EQ(result.exitCause, 2u);
    // The mark holds the lanes left behind, not those that ran: bit 1 is lane 1.
    EXPECT_EQ(result.runMark, 0b10);
    // The move of the party and the death of the member are published as a single world revision.
    EXPECT_EQ(result.worldRevision, worldRevision + 1);
    ASSERT_TRUE(result.cameraBefore.has_value() && result.cameraAfter.has_value());
    EXPECT_EQ(*result.cameraBefore, before);
    EXPECT_EQ(*result.cameraAfter, VornCamera(before.map, kRunX, kRunY, before.facing));
    EXPECT_EQ(fight.journey.camera, VornCamera(before.map, kRunX, kRunY, before.facing));
    // The paralyzed member stayed in the fight and is lost; the one who ran
    // is not.
    EXPECT_EQ(fight.member(1).conditions[kDead], 1);
    EXPECT_EQ(fight.member(0).conditions[kDead], 0);
    // Everything published went into the fight's own copies too.
    EXPECT_TRUE(combat.current(combat.ticket()));
    EXPECT_EQ(combat.result(), result);
}

// The fight is put together by hand here because the staged treasure, like the paralysis, has to
// be in place before begin(). Disengaging then clears 40 gold and 2 gems but leaves the sword in
// the first weapon slot.
TEST(CombatDisengagement, runningAwayAbandonsGoldAndGemsButKeepsItems) {
    CombatJourney setup(2, 1, CombatJourney::kSeed, disengageRegion());
    VornItem sword;
    sword.id = 3;
    {
        VornTreasureStaging& staged = setup.journey.world->activeStaging->staging;
        staged.gold = 40;
        staged.gems = 2;
        ASSERT_TRUE(staged.insert(VornRewardCategory{0}, sword));
    }
    setup.journey.party.roster.characters[1].conditions[static_cast<std::size_t>(VornCondition::Paralyzed)] = 1;
    setup.begin();
    VornCombat& combat = *setup.combat;
    combat.impl().participants = 0b10;
    // A cause that is already set survives disengagementDue(), so this disengagement runs with
    // cause 1, where laneZeroRan() uses 2 by default.
    combat.impl().exitCause = 1;
    ASSERT_TRUE(combat.impl().disengagementDue());
    // Read after all the setup, so that the difference checked below counts the disengagement
    // alone.
    const std::uint64_t stagingRevision = setup.journey.world->activeStaging->revision;

    EXPECT_EQ(combat.service(combat.ticket()).status, 2u);

    const VornTreasureStagingState& live = *setup.journey.world->activeStaging;
    EXPECT_EQ(live.staging.gold.get(), 0u);
    EXPECT_EQ(live.staging.gems.get(), 0u);
    EXPECT_FALSE(live.staging.ready.get());
    EXPECT_EQ(live.staging.weapons[0], sword);
    // Clearing gold, gems and the ready flag together raises the staging revision by one, not once
    // per field.
    EXPECT_EQ(live.revision, stagingRevision + 1);
    EXPECT_TRUE(combat.current(combat.ticket()));
}

// Cause 3 decides the outcome here. Both lanes are still participants and lane 1 is paralyzed, yet
// nobody dies, the mark is 0 and the party keeps its cell although the map has a usable run
// position.
TEST(CombatDisengagement, theEscapeSpellWithTheWholePartyStays) {
    CombatDisengageFight fight;
    VornCombat::Impl& s = fight.s();
    // The escape spell sets its own cause and the disengaging phase.
    s.exitCause = 3;
    // Phase 6, pending 5 and participant -1 are the values disengagementDue() leaves behind; they
    // are set by hand because it is not called here.
    s.phase = 6;
    s.pending = 5;
    s.participant = -1;
    VornCombat& combat = *fight.combat;
    const VornCamera before = fight.journey.camera;

    const VornCombatResult result = combat.finishDisengagement(combat.ticket());

    EXPECT_EQ(result.status, 2u);
    EXPECT_EQ(result.phase, 7u);
    EXPECT_EQ(*result.cameraAfter, before);
    EXPECT_EQ(fight.journey.camera, before);
    EXPECT_EQ(result.runMark, 0);
    EXPECT_EQ(fight.member(1).conditions[kDead], 0);  // nobody is left behind
}

// Each row starts from a fight that is ready to disengage and breaks one condition, so a failure
// can be traced to that condition alone.
TEST(CombatDisengagement, failsThePreparationWhenItsObligationsAreOpen) {
    struct Case {
        const char* name;
        std::uint8_t runX;
        void (*spoil)(VornCombat::Impl&);
    };
    const Case cases[] = {
        {"not disengaging", kRunX, [](VornCombat::Impl& s) { s.phase = 1; }},
        {"the round's minute is owed", kRunX, [](VornCombat::Impl& s) { s.roundMinuteOwed = true; }},
        {"a participant can still fight", kRunX, [](VornCombat::Impl& s) { s.participants = 0b11; }},
        {"no cause", kRunX, [](VornCombat::Impl& s) { s.exitCause = 0; }},
        {"the run position is off the map", 16, [](VornCombat::Impl&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run position has to be chosen at construction, since the region is moved into the
        // fixture before the fight begins. The other rows spoil the fight afterwards.
        CombatDisengageFight fight(VornCondition::Paralyzed, disengageRegion(c.runX));
        fight.laneZeroRan();
        c.spoil(fight.s());
        VornCombat& combat = *fight.combat;
        const VornCamera before = fight.journey.camera;

        const VornCombatResult result = combat.finishDisengagement(combat.ticket());

        // A refused preparation ends the fight in phase 12 but publishes nothing: the camera
        // stays, the paralyzed member lives, and busy is released again.
        EXPECT_EQ(result.status, 5u);
        EXPECT_EQ(result.failure, 2u);
        EXPECT_EQ(combat.phase(), 12u);
        EXPECT_EQ(fight.journey.camera, before);
        EXPECT_EQ(fight.member(1).conditions[kDead], 0);
        EXPECT_FALSE(combat.impl().busy);
    }
}

TEST(CombatDisengagement, retiresIntoContactBesideAMonster) {
    CombatDisengageFight fight;
    fight.laneZeroRan();
    VornCombat& combat = *fight.combat;
    // Retiring follows a finished disengagement, so the test first makes sure that phase 7 is
    // reached.
    ASSERT_EQ(combat.service(combat.ticket()).phase, 7u);

    VornEncounterState state;
    combat.retireDisengagedJourney(combat.ticket(), state);

    EXPECT_EQ(fight.journey.world->session.journeyPhase, 4u);
    EXPECT_EQ(state.engagement, 1u);
    // The encounter state must carry the world's approach revision as it stands after retiring.
    EXPECT_EQ(state.revision, fight.journey.world->session.approachRevision.get());
    fight.combat.reset();  // retired: destruction leaves the journey alone
    EXPECT_EQ(fight.journey.world->session.journeyPhase, 4u);
}

// prepareMovement() returns its plan as a value. The ticket taken beforehand must still be current
// afterwards, and the given camera must turn up in the plan.
TEST(CombatMovementStep, isPreparedFromTheGivenCameraWithoutChangingAnything) {
    CombatDisengageFight fight(std::nullopt);
    VornCombat& combat = *fight.combat;
    VornCombat::Impl& s = fight.s();
    const VornCombat::Ticket ticket = combat.ticket();
    VornCamera turned = fight.journey.camera;
    turned.facing = VornDirection::North;

    const VornCombat::Impl::Consequences step = s.prepareMovement(ticket, turned, VornCombatOperation::Movement);

    EXPECT_EQ(step.pendingResult.operation, 12u);
    // Status 1 marks a step that has started and still needs servicing.
    EXPECT_EQ(step.pendingResult.status, 1u);
    EXPECT_EQ(step.pendingResult.participant, 0);
    EXPECT_EQ(step.pendingResult.revision, combat.result().worldRevision);
    ASSERT_TRUE(step.opportunity.has_value());
    EXPECT_TRUE(step.opportunity->presentsProjectiles);
    EXPECT_EQ(step.opportunity->camera, turned);
    EXPECT_EQ(step.opportunity->participants, 0b11u);
    // A movement step fills only the opportunity; all the other kinds of consequence stay empty.
    EXPECT_FALSE(step.run || step.physical || step.enemyAttack || step.conditionTime || step.drop);
    // The plan carries the same random state as the fight, so preparing it has used up no draws.
    EXPECT_EQ(step.random, s.random);
    EXPECT_TRUE(combat.ticketCurrent(ticket));
    EXPECT_TRUE(combat.current(ticket));
}

TEST(CombatMovementStep, aThrowingProbeOnTheLastBeatFailsThePreparation) {
    CombatDisengageFight fight(std::nullopt);
    VornCombat& combat = *fight.combat;
    // With one beat left, the next draw is the last one and prepares the monsters' movement, which
    // runs the probe.
    combat.countdownForScheduling() = 1;
    combat.setProbe([] { throw std::runtime_error("probe refused"); });

    // The probe's exception does not reach the caller. It comes back as status 5 with failure 2,
    // and the half-made consequences are dropped.
    const VornCombatResult result = combat.drawBeat(combat.ticket(), 500);

    EXPECT_EQ(result.status, 5u);
    EXPECT_EQ(result.failure, 2u);
    EXPECT_EQ(combat.phase(), 12u);
    EXPECT_FALSE(combat.impl().consequences.has_value());
    EXPECT_FALSE(combat.impl().busy);
}

TEST(CombatTerrainAdmission, refusesMonstersOffTheirMapUnlessAShownHitRestoresThem) {
    CombatDisengageFight fight(std::nullopt);
    VornCombat::Impl& s = fight.s();
    EXPECT_NO_THROW(s.terrainAdmission());

    const std::size_t index = CombatJourney::kContactActors[0];
    // Copied before the move below, so it still holds a position on the map.
    const VornActor standing = s.actors.at(index);
    // Column 40 lies outside the map's columns 0 to 15.
    s.actors[index].x = 40;
    EXPECT_THROW(s.terrainAdmission(), std::exception);

    // While a party hit is shown (beat 4) the target counts as it stood
    // before the hit.
    s.consequences.emplace(s.random);
    s.consequences->attackedActor = standing;
    // Beat 3 is tried with the same saved actor in place, which shows that the beat number, not
    // the mere presence of that actor, lets the fight through.
    s.consequences->pendingResult.beat = 3;
    EXPECT_THROW(s.terrainAdmission(), std::exception);
    s.consequences->pendingResult.beat = 4;
    EXPECT_NO_THROW(s.terrainAdmission());
}

}  // namespace
}  // namespace kestrin
