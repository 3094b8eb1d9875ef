// Casts that change or spend items in a fight, and the refunds of targeted
// spells answered without a target: a learned spell gets back what it paid,
// an item cast the refund value of its spell (saturating), and an item whose
// spell is barred in a fight is still used up.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "model/game_flags.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using Input = VornCombatCastInput;
using ItemFight = fixtures::CasterFight;

// Follows casts past their payment to the point where they settle and the turn moves on. A cast
// begins from a learned spell through the dialogue or from an item through beginItemCast, waits
// for a member or an item if the spell needs one, and reaches stage 4. Then settleCast applies the
// outcome and leads to stage 8, and one more step closes the cast. Declining the member prompt
// skips stage 4 and settles with a refund. The constants mix two number ranges: spell ids for
// learned spells and powers for items.
constexpr std::uint8_t kItemToGold = 39;
constexpr std::uint8_t kRechargePower = 53;  // casts spell 57
constexpr std::uint8_t kBarredPower = 16;    // casts spell 40, barred in a fight

CombatJourney::Caster itemSorcerer(std::uint16_t sp = 100) {
    return {VornCharacterClass::Sorcerer, 5, {kItemToGold}, sp};
}

// Casts from the item in lane 0's miscellaneous slot 0.
VornCombatResult itemCastFrom(ItemFight& fight) {
    // The response is made just before use, since a later step would make it stale. The item is
    // passed as a copy to be matched against the slot, and the empty travel and null world suit
    // spells that go nowhere.
    VornCombat::CastResponse response = fight.response();
    const VornItem item = fight.member(0).miscellaneous[0];
    return fight.combat->beginItemCast(response, 0, item, VornSpellTravel{}, nullptr, VornEventFile{}, fight.flags);
}

TEST(CombatCastItems, escAtTheMemberPromptRefundsALearnedSpellInFull) {
    ItemFight fight(itemSorcerer(), 2, [](ItemFight& f) { f.remember(kItemToGold); });
    fight.open();
    ASSERT_EQ(fight.respond(Input::Cast).status, 1u);
    EXPECT_EQ(fight.view().stage, 3u);
    // The spell costs 20 points and 10 gems: 100 to 80 and 50 to 40. Both are paid before the
    // member is asked for.
    EXPECT_EQ(fight.member(0).currentSp.get(), 80u);
    EXPECT_EQ(fight.gems(), 40u);

    const VornCombatResult settled = fight.respond(Input::Decline);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    const VornCombatCastView view = fight.view();
    EXPECT_EQ(view.stage, 8u);
    EXPECT_TRUE(view.result.refunded);
    EXPECT_EQ(view.result.spBefore, 100);
    // The result is brought up to date by the refund, so it shows 100 before and after instead of
    // the 80 reached in between.
    EXPECT_EQ(view.result.spAfter, 100);
    EXPECT_EQ(fight.member(0).currentSp.get(), 100u);
    EXPECT_EQ(fight.gems(), 50u);
    EXPECT_TRUE(fight.effects.empty());  // a refunded cast plays nothing
    // Enter completes; the caster has acted.
    ASSERT_EQ(fight.respond(Input::Cast).status, 2u);
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_TRUE(fight.combat->impl().acted[0]);
    EXPECT_NE(fight.combat->participant(), 0);
    EXPECT_TRUE(fight.boundary.quiet());
}

struct ItemRefundCase {
    const char* name;
    std::uint16_t spellPoints;
    std::uint32_t gems;
    // The member's points after declining: the starting points plus the spell's refund value,
    // capped at 32767.
    std::uint16_t expectedSp;
    std::uint32_t expectedGems;
};

TEST(CombatCastItems, anItemCastAnsweredWithoutATargetAddsTheRefundValue) {
    constexpr std::uint32_t kMostGems = std::numeric_limits<std::uint32_t>::max();
    // Recharge at level 5 costs 15 spell points and 10 gems.
    const ItemRefundCase cases[] = {
        {"plain", 40, 50, 55, 60},
        {"spell points saturate", 32760, 50, 32767, 60},
        {"gems saturate", 40, kMostGems - 3, 55, kMostGems},
    };
    for (const ItemRefundCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFight fight(itemSorcerer(c.spellPoints), 2, [&](ItemFight& f) {
            f.setGems(c.gems);
            // Lane 0, slot 0, with 5 charges; the state drops to 4 when the cast is paid.
            f.giveSpellItem(0, 0, kRechargePower, 5);
        });
        ASSERT_EQ(itemCastFrom(fight).status, 1u);
        const VornCombatCastView paid = fight.view();
        EXPECT_EQ(paid.stage, 3u);
        EXPECT_TRUE(paid.quick);
        // The item cast costs nothing but a charge.
        EXPECT_EQ(fight.member(0).currentSp.get(), c.spellPoints);
        EXPECT_EQ(fight.gems(), c.gems);
        EXPECT_EQ(fight.member(0).miscellaneous[0].state.get(), 4u);

        ASSERT_EQ(fight.respond(Input::Decline).status, 2u);
        EXPECT_TRUE(fight.view().result.refunded);
        // The caster gains here, because the refund value is added although the item cast took no
        // points.
        EXPECT_EQ(fight.member(0).currentSp.get(), c.expectedSp);
        EXPECT_EQ(fight.gems(), c.expectedGems);
    }
}

TEST(CombatCastItems, aBarredItemSpellSpendsItsChargeAndSettlesEngaged) {
    // One charge is the edge case: spending it empties the slot, which shows as item id 0.
    ItemFight fight(itemSorcerer(), 2, [](ItemFight& f) { f.giveSpellItem(0, 0, kBarredPower, 1); });
    const VornCombatResult paid = itemCastFrom(fight);
    ASSERT_EQ(paid.status, 1u) << paid.failure;
    // No member is asked for; the barred spell goes straight to service and is turned down on
    // settling, after the charge is gone.
    EXPECT_EQ(fight.view().stage, 4u);
    EXPECT_EQ(fight.combat->pending(), 6u);
    // Its last charge: the item is gone.
    EXPECT_EQ(fight.member(0).miscellaneous[0].id.get(), 0u);

    const VornCombatResult settled = fight.combat->settleCast(fight.combat->ticket(), std::nullopt);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    const VornCombatCastView view = fight.view();
    EXPECT_EQ(view.stage, 8u);
    EXPECT_EQ(view.message, "engaged");
    // The cast counts as failed and without effect, and records effect 21, the same one a refusal
    // in the dialogue gives.
    EXPECT_TRUE(view.result.failed);
    EXPECT_TRUE(view.result.noEffect);
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{21});
    // After an item cast the monsters out of contact move first.
    EXPECT_EQ(view.returnPhase, 5u);
    EXPECT_EQ(view.returnPending, 7u);
    ASSERT_EQ(fight.combat->finishCast(fight.combat->ticket()).status, 2u);
    EXPECT_EQ(fight.combat->phase(), 5u);
    EXPECT_EQ(fight.combat->pending(), 7u);
    // No member is acting in this phase, hence -1, and the caster is marked as having acted.
    EXPECT_EQ(fight.combat->participant(), -1);
    EXPECT_TRUE(fight.combat->impl().acted[0]);
    EXPECT_TRUE(fight.boundary.quiet());
}

TEST(CombatCastItems, refusesItemsThatAreNotTheMembersOrHaveNoSpell) {
    ItemFight fight(itemSorcerer(), 2, [](ItemFight& f) { f.giveSpellItem(0, 0, kRechargePower, 5); });
    VornItem other = fight.member(0).miscellaneous[0];
    // The copy differs from the carried item only in its state, 3 instead of 5. That is enough for
    // a refusal, so the charges are part of the match.
    other.state = 3;
    VornCombat::CastResponse response = fight.response();
    EXPECT_EQ(fight.combat
                  ->beginItemCast(response, 0, other, VornSpellTravel{}, nullptr, VornEventFile{}, fight.flags)
                  .status,
              3u);
    VornCombat::CastResponse past = fight.response();
    // Here the item is the right one but the slot is not. Slot 9 is refused with status 3 instead
    // of being read.
    EXPECT_EQ(fight.combat
                  ->beginItemCast(past, 9, fight.member(0).miscellaneous[0], VornSpellTravel{}, nullptr,
                                  VornEventFile{}, fight.flags)
                  .status,
              3u);
    // Neither refusal leaves a cast open, and the member turn is still in phase 1.
    EXPECT_FALSE(fight.combat->cast().has_value());
    EXPECT_EQ(fight.combat->phase(), 1u);
}

TEST(CombatCastItems, anItemSpellWaitsForAnItemOfTheChosenMember) {
    ItemFight fight(itemSorcerer(), 2, [](ItemFight& f) { f.remember(kItemToGold); });
    fight.open();
    fight.respond(Input::Cast);
    const VornCombatResult waiting = fight.respond(Input::ChooseMember, 1);
    ASSERT_EQ(waiting.status, 1u) << waiting.failure;
    // Choosing the member does not finish the question for this spell: stage 10 waits for one of
    // that member's items.
    EXPECT_EQ(fight.view().stage, 10u);
    EXPECT_EQ(fight.view().itemSpellMember, std::optional<std::uint32_t>(1));
    // Member 1 carries nothing: every slot is refused, as is a slot past 35.
    EXPECT_EQ(fight.respond(Input::ChooseItem, 0).status, 3u);
    EXPECT_EQ(fight.respond(Input::ChooseItem, 36).status, 3u);
    // The member has been settled by now, so a second choice of member is refused.
    EXPECT_EQ(fight.respond(Input::ChooseMember, 0).status, 3u);
    // Declining here differs from declining the member prompt: the cast is not refunded on the
    // spot but goes on to stage 4 without an item.
    const VornCombatResult none = fight.respond(Input::Decline);
    EXPECT_EQ(none.status, 1u);
    EXPECT_EQ(fight.view().stage, 4u);
    EXPECT_EQ(fight.combat->pending(), 6u);
}

TEST(CombatCastItems, itemToGoldSaturatesThePartysGold) {
    constexpr std::uint32_t kMostGold = std::numeric_limits<std::uint32_t>::max();
    ItemFight fight(itemSorcerer(), 2, [&](ItemFight& f) {
        f.remember(kItemToGold);
        // Leaves room for 2 gold, so an item worth more than that would wrap the 32-bit purse if
        // the sum were not capped.
        f.journey.party.purse->gold = kMostGold - 2;
        VornItem& sword = f.member(1).weapons[0];
        sword.id = 1;
    });
    fight.open();
    fight.respond(Input::Cast);
    fight.respond(Input::ChooseMember, 1);
    // Item slot 0 is the member's first weapon, the sword placed in the setup.
    ASSERT_EQ(fight.respond(Input::ChooseItem, 0).status, 1u);
    EXPECT_EQ(fight.view().stage, 4u);
    VornCombatResult settled = fight.combat->settleCast(fight.combat->ticket(), 1u);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    const VornCombatCastView view = fight.view();
    EXPECT_FALSE(view.result.failed);
    EXPECT_FALSE(view.result.noEffect);
    EXPECT_EQ(fight.journey.party.purse->gold.get(), kMostGold);
    // The item is taken even though the purse could not hold its full worth.
    EXPECT_EQ(fight.member(1).weapons[0].id.get(), 0u);
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{20});
}

struct ItemPortalCase {
    const char* name;
    bool refused;
    // The effects expected after settling: none for a refused journey, 51 for one that moves the
    // party.
    std::vector<std::uint32_t> effects;
};

TEST(CombatCastItems, anItemTownPortalFollowsItsTravel) {
    constexpr std::uint8_t kPortalPower = 55;  // Town Portal, castable from an item in a fight
    const ItemPortalCase cases[] = {{"refused", true, {}}, {"moves", false, {51}}};
    for (const ItemPortalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFight fight(itemSorcerer(), 2, [](ItemFight& f) { f.giveSpellItem(0, 0, kPortalPower, 3); });
        const VornCamera before = fight.journey.camera;
        VornSpellTravel travel;
        // The outcome of the journey is handed in with the cast, so it is known before settling
        // and does not have to be worked out during it.
        travel.refused = c.refused;
        if (!c.refused) {
            VornCamera there = before;
            there.x = before.x - 2;
            travel.destination = there;
        }
        VornCombat::CastResponse response = fight.response();
        const VornItem item = fight.member(0).miscellaneous[0];
        // Both cases begin with status 1 and reach stage 4. A refused journey shows as a failed
        // result only once the cast is settled.
        ASSERT_EQ(fight.combat->beginItemCast(response, 0, item, travel, nullptr, VornEventFile{}, fight.flags).status,
                  1u);
        EXPECT_EQ(fight.view().stage, 4u);
        ASSERT_EQ(fight.combat->settleCast(fight.combat->ticket(), std::nullopt).status, 2u);
        EXPECT_EQ(fight.view().result.failed, c.refused);
        EXPECT_EQ(fight.effects, c.effects);
        // The moving case goes two cells down in x; the refused one leaves the camera alone and
        // does not count as a step.
        EXPECT_EQ(fight.journey.camera.x, c.refused ? before.x : before.x - 2);
        EXPECT_EQ(fight.combat->stepped(), !c.refused);
        EXPECT_EQ(fight.respond(Input::Cast).status, 2u);
        EXPECT_EQ(fight.combat->phase(), 5u);
    }
}

// An item's Town Portal whose destination lies in a detached world (as the
// other side does): settling publishes that world, with its actors, flags
// and events, and moves the party there.
TEST(CombatCastItems, anItemTownPortalPublishesItsDetachedWorld) {
    constexpr std::uint8_t kPortalPower = 55;
    ItemFight fight(itemSorcerer(), 2, [](ItemFight& f) { f.giveSpellItem(0, 0, kPortalPower, 3); });
    const VornMapIdentity town = fixtures::SyntheticRegion::kTown;
    // A separate world to load the town into, so the fight's own world stays as it is until the
    // cast settles.
    std::unique_ptr<VornWorld> detached = fight.journey.world->transitionCandidate();
    VornGameFlags flags = detached->loadEventDestination(fixtures::SyntheticRegion::kRegion, town, false, fight.flags);
    // Checks that the flag is clear in the live set first; it is then set only in the copy, so
    // finding it live at the end proves that the copy was published.
    ASSERT_FALSE(fight.flags.flags[7].get());
    flags.flags[7] = true;
    VornSpellTravel travel;
    travel.changesMap = true;
    travel.destination = fixtures::SyntheticRegion::townCamera();
    const VornEventFile events = fight.journey.region.events(town);
    VornCombat::CastResponse response = fight.response();
    const VornItem item = fight.member(0).miscellaneous[0];
    // Ownership of the detached world passes to the cast here, and the local pointer is empty
    // afterwards. The events and flags given belong to the destination, not to the map being left.
    ASSERT_EQ(fight.combat->beginItemCast(response, 0, item, travel, std::move(detached), events, flags).status, 1u);
    const VornCombatResult settled = fight.combat->settleCast(fight.combat->ticket(), std::nullopt);
    ASSERT_EQ(settled.status, 2u) << settled.failure;
    EXPECT_FALSE(fight.view().result.failed);
    EXPECT_EQ(fight.effects, std::vector<std::uint32_t>{51});
    // The camera, events and actors must change together; a mixture would leave the party in the
    // town with the region's events or actors.
    EXPECT_EQ(fight.journey.camera.map, town);
    EXPECT_EQ(fight.journey.camera.x, fixtures::SyntheticRegion::kTownX);
    EXPECT_TRUE(fight.flags.flags[7].get());  // the cast's flags are the live ones
    EXPECT_EQ(fight.combat->impl().events.identity, town);
    EXPECT_EQ(fight.combat->impl().actors.size(), fixtures::SyntheticRegion::kTownPlacements);
    // The actors of the region left behind are kept under its identity instead of being dropped.
    EXPECT_TRUE(fight.combat->impl().otherActors.contains(fixtures::SyntheticRegion::kRegion));
    EXPECT_TRUE(fight.combat->stepped());
    // The closing step still works after the change of map and leads to phase 5, as after the
    // other item casts.
    EXPECT_EQ(fight.respond(Input::Cast).status, 2u);
    EXPECT_EQ(fight.combat->phase(), 5u);
}

}  // namespace
}  // namespace kestrin
