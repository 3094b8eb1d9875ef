// The spells' effects in a fight: the spell list of a caster, party and
// member spells settled and completed, refunds, failures, information,
// Moon Ray's healing and Time Distortion, over the caster fight fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "model/character_rules.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using Input = VornCombatCastInput;
using SettleFight = fixtures::CasterFight;

// Level 5 is fixed here, and the expected costs and amounts in the tests below follow from it: a
// cost of 2 per level takes 10 of the 100 spell points, and 2 x level + 5 gives 15.
CombatJourney::Caster settleCleric(std::vector<std::uint8_t> spells, std::uint16_t sp = 100) {
    return {VornCharacterClass::Cleric, 5, std::move(spells), sp};
}

// Walks a cast that needs no target through its three steps. Cast takes the cost and answers 1,
// settleCast applies the effect and answers 2, and finishCast clears the cast and passes the turn
// on.
TEST(CombatCastSettlement, aPartySpellGoesToTheServiceAndSettles) {
    SettleFight fight(settleCleric({3}), 2, [](SettleFight& f) { f.remember(3); });
    fight.open();
    ASSERT_EQ(fight.respond(Input::Cast).status, 1u);
    EXPECT_EQ(fight.view().stage, 4u);
    EXPECT_EQ(fight.combat->pending(), 6u);
    // The cost is taken before the effect is settled: 100 - 2 x 5 = 90 spell points, and one of
    // the 50 gems.
    EXPECT_EQ(fight.member(0).currentSp.get(), 90u);  // 2 per level
    EXPECT_EQ(fight.gems(), 49u);

    const VornCombatResult settled = fight.combat->settleCast(fight.combat->ticket(), std::nullopt);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    // The view is kept in a local because finishCast empties cast(), while its return phase and
    // participant are still needed for the checks at the end.
    const VornCombatCastView view = fight.view();
    EXPECT_EQ(view.stage, 8u);
    EXPECT_FALSE(view.result.noEffect);
    EXPECT_FALSE(view.result.failed);
    EXPECT_EQ(fight.journey.party.gameplayContext->effects[5].get(), 5u);  // bless = level
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{30});
    EXPECT_EQ(fight.combat->phase(), 2u);
    EXPECT_EQ(fight.combat->participant(), 0);  // until the cast completes

    const VornCombatResult finished = fight.combat->finishCast(fight.combat->ticket());
    ASSERT_EQ(finished.status, 2u);
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_TRUE(fight.boundary.quiet());
    EXPECT_TRUE(fight.combat->impl().acted[0]);
    EXPECT_EQ(fight.combat->phase(), view.returnPhase);
    EXPECT_EQ(fight.combat->participant(), view.returnParticipant);
    // Lane 0 has used its turn by now, so the turn must come back to some other participant.
    EXPECT_NE(fight.combat->participant(), 0);
}


// Lowers a member's hit points below its maximum before the fight.
void settleWound(SettleFight& f, std::size_t position, std::uint16_t hp) { f.member(position).currentHp = hp; }

// Sets both the hit points and the Dead condition, so the member is dead by either measure when
// the fight begins.
void settleKill(SettleFight& f, std::size_t position) {
    f.member(position).currentHp = 0;
    f.member(position).conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
}

// Pays the remembered spell and settles it as the service would.
VornCombatResult settleServiced(SettleFight& fight) {
    // Opens the fight itself, so a test using this helper must not call open first. If the payment
    // does not answer 1, its result is handed back unchanged and the caller can print that
    // failure.
    fight.open();
    const VornCombatResult paid = fight.respond(Input::Cast);
    if (paid.status != 1u) {
        return paid;
    }
    return fight.combat->settleCast(fight.combat->ticket(), std::nullopt);
}

// A spell on one member settles as soon as the member is chosen. The ChooseMember answer is
// already 2, with no settleCast call in between.
TEST(CombatCastSettlement, aHealOnALivingMemberHealsAndSparkles) {
    SettleFight fight(settleCleric({10}), 2, [](SettleFight& f) {
        f.remember(10);
        // Three hit points leave room for the heal to show: 3 + 15 = 18, unless the member's
        // maximum is lower.
        settleWound(f, 1, 3);
    });
    fight.open();
    fight.respond(Input::Cast);
    const VornCombatResult healed = fight.respond(Input::ChooseMember, 1);
    ASSERT_EQ(healed.status, 2u) << healed.failure;
    const VornCombatCastView view = fight.view();
    EXPECT_FALSE(view.result.failed);
    EXPECT_FALSE(view.result.noEffect);
    ASSERT_EQ(view.result.effectCount, 1u);
    EXPECT_EQ(view.result.effects[0].roster, fight.journey.party.party.members[1]);
    EXPECT_EQ(view.result.effects[0].hpBefore, 3);
    // The maximum is worked out from the member and the party's current year instead of being
    // written as a number. The expected value is then min(18, maximum), which holds whether or not
    // the heal is cut off at the maximum.
    const std::int32_t most = VornCharacterRules::maxHp(fight.member(1), {fight.journey.party.gameplayContext->year.get(), 0});
    EXPECT_EQ(view.result.effects[0].hpAfter, std::min(18, most));
    EXPECT_TRUE(view.result.effects[0].sparkle);
    EXPECT_EQ(fight.member(1).currentHp.get(), static_cast<std::uint16_t>(std::min(18, most)));
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{30});
    // Still exact after the publication: Esc completes.
    EXPECT_EQ(fight.respond(Input::Decline).status, 2u);
    EXPECT_FALSE(fight.combat->cast().has_value());
}

// Choosing a dead member is accepted as a choice, but the spell then fails. Failing differs from
// declining: the 3 spell points stay spent, 100 to 97, and refunded stays false.
TEST(CombatCastSettlement, aHealOnADeadMemberFailsWithItsCostSpent) {
    SettleFight fight(settleCleric({10}), 2, [](SettleFight& f) {
        f.remember(10);
        settleKill(f, 1);
    });
    fight.open();
    fight.respond(Input::Cast);
    ASSERT_EQ(fight.respond(Input::ChooseMember, 1).status, 2u);
    const VornCombatCastView view = fight.view();
    EXPECT_TRUE(view.result.failed);
    EXPECT_FALSE(view.result.refunded);
    EXPECT_TRUE(view.result.noEffect);
    // The failed heal still records an entry for its target, with the same hit points and
    // conditions before and after. A reader of the result must therefore not take an entry as
    // proof of a change.
    ASSERT_EQ(view.result.effectCount, 1u);
    EXPECT_EQ(view.result.effects[0].hpBefore, 0);
    EXPECT_EQ(view.result.effects[0].hpAfter, 0);
    EXPECT_EQ(view.result.effects[0].conditionsAfter, view.result.effects[0].conditionsBefore);
    EXPECT_EQ(fight.member(0).currentSp.get(), 97u);
    EXPECT_TRUE(fight.effects.empty());
}

// The cost is already gone when the member prompt appears, so declining there has to give it back.
// Spell points go from 100 to 90 and return to 100, and the gems are back at 50.
TEST(CombatCastSettlement, escAtTheMemberPromptRefundsACure) {
    SettleFight fight(settleCleric({7}), 2, [](SettleFight& f) { f.remember(7); });
    fight.open();
    fight.respond(Input::Cast);
    EXPECT_EQ(fight.member(0).currentSp.get(), 90u);
    ASSERT_EQ(fight.respond(Input::Decline).status, 2u);
    EXPECT_TRUE(fight.view().result.refunded);
    EXPECT_EQ(fight.member(0).currentSp.get(), 100u);
    EXPECT_EQ(fight.gems(), 50u);
}

// After the payment the cast waits at stage 9 for an element before anything is applied.
TEST(CombatCastSettlement, protectionTakesTheChosenElement) {
    SettleFight fight(settleCleric({55}), 2, [](SettleFight& f) { f.remember(55); });
    fight.open();
    fight.respond(Input::Cast);
    EXPECT_EQ(fight.view().stage, 9u);
    // A refused element answers 3 and leaves the prompt open, which is why the next line can still
    // choose without casting again.
    EXPECT_EQ(fight.respond(Input::ChooseElement, 4).status, 3u);
    ASSERT_EQ(fight.respond(Input::ChooseElement, 2).status, 2u);
    // Cold: counter 4 becomes 2 x level + 5.
    EXPECT_EQ(fight.journey.party.gameplayContext->lightResistances[4].get(), 15u);
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{20});
}

// The spell adds 4 with this party of four. Starting at 65534 the sum is 65538, and the
// sixteen-bit counter keeps 65538 - 65536 = 2.
TEST(CombatCastSettlement, theFoodSpellWrapsAtSixteenBits) {
    SettleFight fight(settleCleric({6}), 4, [](SettleFight& f) {
        f.remember(6);
        f.journey.party.food = 65534;
    });
    const VornCombatResult settled = settleServiced(fight);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    EXPECT_EQ(fight.journey.party.food.get(), 2u);
    // The wrapped total is smaller than the one before the cast, yet the spell still counts as
    // having had an effect.
    EXPECT_FALSE(fight.view().result.noEffect);
}

// Drives settleCast again and again, because one call does not finish this spell. Each call either
// heals a member, does nothing while a sparkle runs, or moves on without recording a heal.
TEST(CombatCastSettlement, moonRayHealsMemberByMemberPacedBySparkles) {
    SettleFight fight(settleCleric({48}), 4, [](SettleFight& f) {
        f.remember(48);
        // Members 0, 1 and 3 are left with one hit point so that a heal is bound to show, and the
        // dead member 2 sits between them to prove that the spell passes over the dead and goes
        // on.
        settleWound(f, 0, 1);
        settleWound(f, 1, 1);
        settleWound(f, 3, 1);
        settleKill(f, 2);
    });
    VornWorld& world = *fight.journey.world;
    fight.open();
    ASSERT_EQ(fight.respond(Input::Cast).status, 1u);
    std::size_t heals = 0;
    std::size_t waits = 0;
    // The limit of 200 keeps a cast that never reaches stage 8 from hanging the test. The loop
    // then ends and the stage check after it fails.
    for (int step = 0; step < 200 && fight.view().stage != 8u; ++step) {
        // The effect count and the waiting state are read before the call, since settleCast can
        // change both. Read afterwards, a fresh heal would look like a wait.
        const std::uint32_t recorded = fight.view().result.effectCount;
        const bool waiting = world.presentation.feedbackActive();
        const VornCombatResult r = fight.combat->settleCast(fight.combat->ticket(), std::nullopt);
        ASSERT_NE(r.status, 5u) << r.failure;
        if (waiting) {
            ++waits;
            EXPECT_EQ(fight.view().result.effectCount, recorded);  // nothing while a sparkle runs
            // The sparkle's animation ends.
            for (auto& feedback : world.presentation.characterFeedback) {
                // The loop has to end the sparkles by hand. With one left running, every later
                // call would be another wait and the next member would never be healed.
                feedback.sparkleFrame = VornScenePresentation::CharacterFeedback::kNoSparkle;
            }
        } else if (fight.view().result.effectCount > recorded) {
            // A step that neither waited nor recorded an effect is allowed and counted as neither.
            ++heals;
            EXPECT_TRUE(world.presentation.feedbackActive());
        }
    }
    ASSERT_EQ(fight.view().stage, 8u);
    EXPECT_EQ(fight.combat->impl().casting->moonRay.memberIndex, 4u);  // four rolls
    EXPECT_EQ(heals, 3u);                                              // the dead member gets none
    // Three heals have two gaps between them, so two waits are certain. The check is a lower bound
    // because it leaves open whether the cast also waits after the last sparkle.
    EXPECT_GE(waits, 2u);
    const VornCombatCastResult& result = fight.view().result;
    ASSERT_EQ(result.effectCount, 3u);
    for (std::uint32_t i = 0; i < result.effectCount; ++i) {
        EXPECT_NE(result.effects[i].roster, fight.journey.party.party.members[2]);
        // Each healed member began at 1, so anything above that shows a real gain.
        EXPECT_GT(result.effects[i].hpAfter, 1);
    }
    EXPECT_EQ(fight.member(2).currentHp.get(), 0u);
}

// Runs the same cast with and without monsters in contact. The failure must show in the result,
// leave the information empty and play no cue, while the call itself still answers 2.
TEST(CombatCastSettlement, identifyMonsterNeedsAContact) {
    for (const bool contact : {true, false}) {
        SCOPED_TRACE(contact);
        SettleFight fight({VornCharacterClass::Sorcerer, 5, {34}, 100}, 2, [](SettleFight& f) { f.remember(34); });
        fight.open();
        ASSERT_EQ(fight.respond(Input::Cast).status, 1u);
        if (!contact) {
            // The contacts are removed after the payment and before the settlement, so the cast
            // starts normally and it is settleCast that finds nobody to identify.
            fight.combat->impl().contacts = {};
        }
        ASSERT_EQ(fight.combat->settleCast(fight.combat->ticket(), std::nullopt).status, 2u);
        const VornCombatCastView view = fight.view();
        EXPECT_EQ(view.result.failed, !contact);
        EXPECT_EQ(view.information.has_value(), contact);
        if (contact) {
            ASSERT_TRUE(view.information.has_value());
            EXPECT_TRUE(view.information->monsters[0].has_value());
            EXPECT_EQ(fight.cues, std::vector<std::uint32_t>{20});
        } else {
            EXPECT_TRUE(fight.cues.empty());
        }
    }
}

TEST(CombatCastSettlement, timeDistortionTakesThePartyToTheArrivalCell) {
    fixtures::SyntheticRegion files = SettleFight::slowWalkerRegion();
    // The arrival cell belongs to the map's data, so it must be set before the fight is built from
    // these files.
    files.regionDat.arrivalX = 4;
    files.regionDat.arrivalY = 6;
    SettleFight fight({VornCharacterClass::Sorcerer, 5, {70}, 100}, 2, [](SettleFight& f) { f.remember(70); },
                      files);
    const VornCombatResult settled = settleServiced(fight);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    EXPECT_FALSE(fight.view().result.failed);
    EXPECT_FALSE(fight.view().result.noEffect);
    // The camera stands on the arrival cell as soon as the spell is settled, before the cast is
    // completed below.
    EXPECT_EQ(fight.journey.camera.x, 4);
    EXPECT_EQ(fight.journey.camera.y, 6);
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{51});
    EXPECT_TRUE(fight.combat->stepped());
    // Completing returns the fight to its turn order, still exact.
    EXPECT_EQ(fight.respond(Input::Cast).status, 2u);
    EXPECT_NE(fight.combat->phase(), 12u);
}

// A fight in the town, moved there as a map event moves the party, with one
// of the town's monsters on its cell (the region itself must keep its flags
// clear). Time Distortion fails where the map's flag 0x0400 forbids it, its
// cost spent, and otherwise takes the party to the town's arrival cell.
TEST(CombatCastSettlement, timeDistortionFailsOnAMapThatForbidsIt) {
    using fixtures::SyntheticRegion;
    for (const bool forbidden : {true, false}) {
        SCOPED_TRACE(forbidden);
        SyntheticRegion files = SettleFight::slowWalkerRegion();
        // The helper casts on the fight's first turn, so the town's monster is made slow enough
        // for the caster to act before it.
        files.monsters[SyntheticRegion::kPlain].speed = 1;
        files.townDat.flags = forbidden ? 0x0400 : 0;
        files.townDat.arrivalX = 7;
        files.townDat.arrivalY = 2;
        // The setup lambda holds this by reference, so it is declared before the fight and
        // outlives it. The checks at the end also use it as the cell the party must not have left.
        const VornCamera inTown = SyntheticRegion::townCamera();
        SettleFight fight({VornCharacterClass::Sorcerer, 5, {70}, 100}, 2,
                          [&inTown](SettleFight& f) {
                              f.remember(70);
                              VornWorld& world = *f.journey.world;
                              // The town is loaded into a candidate world and only then published.
                              // The flags that the load returns replace the fight's own, so both
                              // describe the same map.
                              std::unique_ptr<VornWorld> town = world.transitionCandidate();
                              f.flags = town->loadEventDestination(SyntheticRegion::kRegion, SyntheticRegion::kTown,
                                                                   false, f.flags);
                              world.publishTransition(*town);
                              // Camera and events are moved together with the world. If one were
                              // left behind, the party would stand in the town with the region's
                              // position or events.
                              f.journey.camera = inTown;
                              f.journey.events = f.journey.region.events(SyntheticRegion::kTown);
                              // The monster is looked up after the publication, so the changes
                              // land in the world as it now stands. It is put on the party's own
                              // cell and alerted so that there is a fight to begin.
                              VornActor& monster = world.session.mutableMonsters(SyntheticRegion::kTown).at(0);
                              monster.x = inTown.x;
                              monster.y = inTown.y;
                              monster.alerted = 1;
                          },
                          files);
        // Proves that the setup really reached the town. Otherwise the flag and arrival cell set
        // above would belong to a map that the fight does not use.
        ASSERT_TRUE(fight.combat->impl().indoor());
        const VornCombatResult settled = settleServiced(fight);
        ASSERT_EQ(settled.status, 2u) << settled.failure;
        EXPECT_EQ(fight.view().result.failed, forbidden);
        EXPECT_EQ(fight.journey.camera.map, inTown.map);
        // The map stays the same in both runs, so only the cell tells them apart: the starting
        // cell when forbidden, (7, 2) when allowed.
        EXPECT_EQ(fight.journey.camera.x, forbidden ? inTown.x : 7);
        EXPECT_EQ(fight.journey.camera.y, forbidden ? inTown.y : 2);
        EXPECT_EQ(fight.effects, forbidden ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{51});
        EXPECT_EQ(fight.combat->stepped(), !forbidden);
        // One expectation serves both runs, because a forbidden spell costs as much as one that
        // works. The cost is asked of the rules for spell 70 at level 5.
        EXPECT_EQ(fight.member(0).currentSp.get(), 100u - VornLearnedSpellRules::cost(70, 5).spellPoints);
        EXPECT_EQ(fight.respond(Input::Cast).status, 2u);
        EXPECT_NE(fight.combat->phase(), 12u);
    }
}

}  // namespace
}  // namespace kestrin
