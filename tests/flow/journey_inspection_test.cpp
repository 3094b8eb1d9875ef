// The journey's developer text: a small journey with a combat result, a
// ranged hit, pending treasure and flags against checked-in texts (with and
// without the journey random state), and the sections that come and go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "flow/journey/encounter_flow.h"
#include "model/game_flags.h"
#include "model/world.h"
#include "rules/ranged_shot.h"
#include "support/flow/expected_text.h"
#include "support/flow/journey_setup.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;

// Builds journeys by hand and checks the text that journeyInspection() returns for them.
// InspectionJourney builds a FlowJourney, then writes sample values straight into its flow, world,
// party and flags, taking its combat result from the two helper functions. Two tests compare the
// whole text with a stored file, so changing a sample value changes what those files must hold.
// The last test starts from a bare FlowJourney and looks for fragments instead, asking for the
// text again after each change of state.
VornInjuryRecord inspectionInjury() {
    VornInjuryRecord injury;
    injury.identity = 2;
    injury.damage = 9;
    // The numbers agree with each other: 20 hit points less 9 damage leaves 11.
    injury.hpBefore = 20;
    injury.hpAfter = 11;
    injury.armorClassBefore = 5;
    injury.armorClassAfter = 4;
    injury.conditionsAfter[3] = 1;
    return injury;
}

// A run that failed, with a drop, one injury and one broken shield.
VornCombatResult inspectionRun() {
    VornCombatResult result;
    result.operation = static_cast<std::uint32_t>(VornCombatOperation::Run);
    result.actingMember = 1;
    result.runValue = 77;
    // 0x07 has bits 0, 1 and 2 set and 0x05 only bits 0 and 2, so the bit that goes is bit 1, the
    // number of the acting member.
    result.participantsBefore = 0x07;
    result.participants = 0x05;
    result.dropPresent = 1;
    result.dropOutcome = 2;
    result.dropCategory = 1;
    result.dropItem = VornItem{3, 41, 0, 0};
    result.injuries[0] = inspectionInjury();
    // Filling slot 0 does not raise the count, so each count is set beside its array.
    result.injuryCount = 1;
    result.itemChanges[0] = VornItemChange{2, 4, 1, VornItem{1, 12, 0, 2}, VornItem{1, 12, 0x80, 0}};
    result.itemChangeCount = 1;
    return result;
}

// A developer journey with something in every optional section.
struct InspectionJourney {
    InspectionJourney() : flow(journey.build()) {
        VornWorld& world = *journey.world;
        flow.presentedResult = inspectionRun();

        auto observation = std::make_shared<VornRegionalObservation>();
        observation->kind = VornRegionalObservation::kShots;
        VornRegionalRangedShot& shot = observation->shots[0];
        shot.shooter = VornMonsterIdentity{fixtures::SyntheticRegion::kRegion, 1};
        shot.x = 4;
        shot.y = 11;
        shot.direction = 3;
        shot.distance = 2;
        // The shot carries a combat result of its own, with a different operation from the Run in
        // presentedResult.
        shot.result.operation = static_cast<std::uint32_t>(VornCombatOperation::Disengaged);
        shot.result.exitCause = 2;
        shot.result.casualties = 1;
        shot.result.forfeitedGold = 30;
        shot.result.forfeitedGems = 4;
        observation->shotCount = 1;
        flow.rangedObservation = observation;

        // The staging is reached through activeStaging, so build() must already have provided one.
        VornTreasureStaging& staging = world.activeStaging->staging;
        staging.gold = 25;
        staging.gems = 3;
        staging.ready = true;
        staging.weapons[1] = VornItem{2, 7, 1, 0};
        staging.miscellaneous[0] = VornItem{5, 0, 0, 0};  // a material alone still lists

        journey.flags.set(0, 5);
        journey.party.questFlags.set(1, 2);
        journey.party.questItems.counts[84] = 6;
        // Monster 2, not the shooter, which is monster 1 of the same region.
        world.session.accountedMonsters.insert(VornMonsterIdentity{fixtures::SyntheticRegion::kRegion, 2});
        VornMapState& region = world.session.maps.state(fixtures::SyntheticRegion::kRegion);
        region.disabledObjects.insert(VornObjectIdentity{fixtures::SyntheticRegion::kRegion, 3});
        region.disabledEvents.insert(VornEventIdentity{fixtures::SyntheticRegion::kRegion, 1});
    }

    // Must stay declared before flow: members are initialised in declaration order, and flow is
    // bound to what journey.build() returns.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

TEST(VornEncounterFlowInspection, smallJourneyMatchesItsText) {
    InspectionJourney inspected;
    const std::string text = inspected.flow.journeyInspection();
    EXPECT_EQ(text, fixtures::flowExpectedText("journey_inspection.txt", text));
}

TEST(VornEncounterFlowInspection, withoutTheRandomStateTheSeedIsWritten) {
    InspectionJourney inspected;
    VornSessionWorldState& session = inspected.journey.world->session;
    session.gameplayRandom = std::nullopt;
    session.journeySeed = 0x1234;
    const std::string text = inspected.flow.journeyInspection();
    EXPECT_EQ(text, fixtures::flowExpectedText("journey_inspection_seed.txt", text));
    // 0x1234 is 4096 + 512 + 48 + 4 = 4660. Combat reads 0 although a combat result is presented,
    // because no combat was attached.
    EXPECT_NE(text.find(" combat=0 seed=4660\n"), std::string::npos);
}

TEST(VornEncounterFlowInspection, optionalSectionsComeAndGo) {
    FlowJourney journey;
    VornEncounterFlow& flow = journey.build();
    std::string text = flow.journeyInspection();
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("Journey ", 0), 0u);
    EXPECT_EQ(text.find("Participants="), std::string::npos);
    EXPECT_EQ(text.find("Ranged actor="), std::string::npos);
    // An empty combat result writes nothing between the treasure and the flags.
    EXPECT_NE(text.find("\nGame flags="), std::string::npos);
    EXPECT_EQ(text.find("Run owner="), std::string::npos);
    EXPECT_NE(text.find("\nPurse gold="), std::string::npos);

    fixtures::engageJourney(journey);
    fixtures::attachCombat(journey);
    text = flow.journeyInspection();
    // With the random state present, RNG= follows the combat field where the seed stood in the
    // test above.
    EXPECT_NE(text.find(" combat=1 RNG="), std::string::npos);
    EXPECT_NE(text.find("\nParticipants="), std::string::npos);

    journey.party.purse = std::nullopt;
    text = flow.journeyInspection();
    EXPECT_EQ(text.find("Purse gold="), std::string::npos);
    // The pending line is written even when all its values are zero, and it outlasts the purse
    // line.
    EXPECT_NE(text.find("\nPending gold=0 gems=0 ready=0\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrin
