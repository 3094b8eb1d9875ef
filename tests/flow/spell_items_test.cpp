// The item step of the spells on a member's item, reached through an item
// use in a service town: Item to Gold compacts the pack and raises the gold
// in one publication (never past the purse's width), an item moved since the
// prompt is refused, an empty answer changes nothing; and the items used in a
// fight, admitted only for the acting member's current party order.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "flow/actions/spell_item_stage.h"
#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/item_prices.h"
#include "support/flow/item_use_town.h"
#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::ItemUseTown;
using Flow = VornEncounterFlow;

constexpr VornLearnedSpell kSpellItemsToGold = 39;

// The sorcerer (position 2) casts Item to Gold on the knight (position 0);
// the item prompt is authorised and waits for the answer.
struct SpellItemsGold {
    SpellItemsGold() {
        fixtures::makeCasterCharacter(town.member(2), {VornCharacterClass::Sorcerer, 5, {kSpellItemsToGold}, 100});
        const std::uint64_t slot =
            VornLearnedSpellRules::slotForSpell(VornSpellCategory::Arcane, kSpellItemsToGold).value();
        town.settle();
        frame = std::make_shared<const IndexedFrame>(IndexedFrame(320, 200));
        VornEncounterFlow& flow = town.flow;
        if (!flow.beginCasting(flow.ticket())) {
            throw std::runtime_error("the cast did not open");
        }
        flow.authorizeCastingFrame(flow.ticket(), 1, frame);
        if (!flow.confirmCasting(flow.ticket(), 2, slot, 1, frame, 0)) {
            throw std::runtime_error("the cast was not confirmed");
        }
        flow.authorizeCastingFrame(flow.ticket(), 2, frame);
        if (!flow.respondCastingTarget(flow.ticket(), 0, 2, frame) || !flow.casting->spellItemPending) {
            throw std::runtime_error("the item prompt did not open");
        }
        authorize();
    }

    void authorize() { town.flow.authorizeCastingFrame(town.flow.ticket(), ++generation, frame); }
    bool answer(std::optional<VornSpellItemSelection> selection) {
        return town.flow.respondSpellItem(town.flow.ticket(), selection, generation, frame);
    }
    VornSpellItemSelection weapon(std::uint64_t slot) {
        return {VornInventoryCategory::Weapons, slot, town.member(0).weapons.at(slot)};
    }

    ItemUseTown town;
    std::uint64_t generation = 2;
    std::shared_ptr<const IndexedFrame> frame;
};

TEST(SpellItemsTest, itemToGoldCompactsThePackAndRaisesTheGoldInOnePublication) {
    SpellItemsGold gold;
    const VornItem sold = gold.town.member(0).weapons[0];
    const VornItem next = gold.town.member(0).weapons[1];
    const std::uint32_t price = vornItemPrice(VornInventoryCategory::Weapons, sold, VornItemService::buy, 0).value();
    ASSERT_GT(price, 0u);
    const std::uint32_t before = gold.town.gold();
    const std::uint64_t generation = gold.town.flow.flowGeneration;

    ASSERT_TRUE(gold.answer(gold.weapon(0)));
    EXPECT_EQ(gold.town.gold(), before + price);
    EXPECT_EQ(gold.town.member(0).weapons[0], next);  // the pack closed up
    EXPECT_EQ(gold.town.member(0).weapons[8].id.get(), 0);
    EXPECT_EQ(gold.town.flow.flowGeneration, generation + 1);
    EXPECT_TRUE(gold.town.flow.casting->effectPublished);
    EXPECT_FALSE(gold.town.flow.casting->spellFailed);
    EXPECT_TRUE(gold.town.flow.castingReady());  // the casting time ends the cast
    EXPECT_TRUE(gold.town.flow.current(gold.town.flow.ticket()));
}

TEST(SpellItemsTest, itemToGoldNeverRaisesTheGoldPastThePurse) {
    SpellItemsGold gold;
    gold.town.journey.party.purse->gold = std::numeric_limits<std::uint32_t>::max() - 1;
    gold.town.settle();
    gold.authorize();
    ASSERT_TRUE(gold.answer(gold.weapon(0)));
    EXPECT_EQ(gold.town.gold(), std::numeric_limits<std::uint32_t>::max());
}

TEST(SpellItemsTest, anItemMovedSinceThePromptIsRefusedAndTheStepWaits) {
    SpellItemsGold gold;
    VornSpellItemSelection moved = gold.weapon(0);
    moved.index = 1;  // the screen's item is no longer in that slot
    const std::uint32_t before = gold.town.gold();
    EXPECT_FALSE(gold.answer(moved));
    EXPECT_FALSE(gold.town.flow.casting->spellItem.answered);
    EXPECT_FALSE(gold.answer(VornSpellItemSelection{VornInventoryCategory::Weapons, 9, gold.weapon(0).item}));
    EXPECT_EQ(gold.town.gold(), before);
    EXPECT_TRUE(gold.answer(gold.weapon(0)));  // the right answer still counts
}

// An answered item step whose roll ran out of draws (set up as the answer
// leaves it, with the roll not yet made) is carried on by idle through the
// item step: the item is published first, then the casting time ends the cast.
TEST(SpellItemsTest, idleCarriesAnUnfinishedItemRollOnToTheEndOfTheCast) {
    SpellItemsGold gold;
    VornEncounterFlow& flow = gold.town.flow;
    const VornItem sold = gold.town.member(0).weapons[0];
    const std::uint32_t before = gold.town.gold();
    Flow::SpellItemStage& stage = flow.casting->spellItem;
    stage.selection = gold.weapon(0);
    stage.preparation.emplace(kSpellItemsToGold,
                              static_cast<std::uint32_t>(gold.town.member(2).currentLevel()),
                              VornInventoryCategory::Weapons, sold);
    EXPECT_FALSE(flow.castingReady());  // an unanswered prompt waits for the player
    EXPECT_FALSE(flow.serviceCasting());
    stage.answered = true;
    ASSERT_TRUE(flow.castingReady());

    ASSERT_TRUE(flow.idle(std::nullopt));
    ASSERT_TRUE(flow.casting);
    EXPECT_TRUE(flow.casting->effectPublished);
    EXPECT_FALSE(flow.casting->spellFailed);
    EXPECT_GT(gold.town.gold(), before);
    EXPECT_NE(gold.town.member(0).weapons[0], sold);
    EXPECT_EQ(flow.journeyPhase(), Flow::kCastingPhase);
    const std::uint32_t paid = gold.town.gold();

    for (int pulse = 0; pulse < 20 && flow.casting; ++pulse) {
        gold.town.journey.milliseconds += 110;
        flow.idle(std::nullopt);
    }
    EXPECT_FALSE(flow.casting);
    EXPECT_EQ(flow.journeyPhase(), Flow::kStepPendingPhase);
    EXPECT_EQ(gold.town.gold(), paid);  // published once
    EXPECT_EQ(flow.boundary.slots[5], 0u);
}

// The cast's costs stay spent: they were paid at the confirmation.
TEST(SpellItemsTest, anEmptyAnswerChangesNoItemAndKeepsTheCostsSpent) {
    SpellItemsGold gold;
    const VornItemPack before = gold.town.member(0).weapons;
    const std::uint32_t gems = gold.town.gems();
    const std::uint16_t sp = gold.town.member(2).currentSp.get();
    ASSERT_LT(sp, 100);
    ASSERT_TRUE(gold.answer(std::nullopt));
    EXPECT_EQ(gold.town.member(0).weapons, before);
    EXPECT_EQ(gold.town.gems(), gems);
    EXPECT_EQ(gold.town.member(2).currentSp.get(), sp);
    EXPECT_FALSE(gold.town.flow.casting->spellFailed);
    EXPECT_TRUE(gold.town.flow.casting->effectPublished);
}

// An item use whose power acts on an item: the member is the target, the
// item prompt answers through the use's own frame.
TEST(SpellItemsTest, anItemUseRechargesTheChosenItem) {
    constexpr VornLearnedSpell kSpellItemsRecharge = 57;
    ItemUseTown town;
    town.give(0, 0, ItemUseTown::powerFor(kSpellItemsRecharge), 3);
    town.give(0, 1, ItemUseTown::powerFor(1), 2);
    const std::uint64_t id = town.begin(0, 0).value();
    const auto frame = std::make_shared<const IndexedFrame>(IndexedFrame(320, 200));
    ASSERT_TRUE(town.flow.authorizeItemUseTarget(town.flow.ticket(), id, town.key(), 1, frame));
    ASSERT_TRUE(town.flow.finishItemUse(town.flow.ticket(), id, town.key(), 0, 1, frame));
    ASSERT_TRUE(town.flow.itemUse->spellItemPending);
    EXPECT_FALSE(town.flow.itemUse->settled);
    // The answer needs the prompt authorised again.
    const VornSpellItemSelection charged{VornInventoryCategory::Miscellaneous, 1, town.member(0).miscellaneous[1]};
    EXPECT_FALSE(town.flow.respondSpellItem(town.flow.ticket(), charged, 1, frame));
    ASSERT_TRUE(town.flow.authorizeItemUseTarget(town.flow.ticket(), id, town.key(), 2, frame));
    ASSERT_TRUE(town.flow.respondSpellItem(town.flow.ticket(), charged, 2, frame));
    EXPECT_GT(town.member(0).miscellaneous[1].state.get(), 2);
    EXPECT_TRUE(town.flow.itemUse->settled);
    EXPECT_FALSE(town.flow.itemUse->powerFailed);
    ASSERT_TRUE(town.serviceUntilDone());
    EXPECT_EQ(town.flow.boundary.slots[4], 0u);
}

// A fight whose acting member carries an item of `power`.
struct SpellItemsFight {
    explicit SpellItemsFight(std::uint8_t power)
        : fight([power](fixtures::FlowJourney& journey) {
              VornItem& item = journey.party.roster.at(journey.party.party.members.at(0)).miscellaneous[0];
              item.material = 1;
              item.id = power;
              item.state = 3;
          }) {}

    Flow::ItemUseSelection selection() {
        VornEncounterFlow& flow = fight.flow;
        Flow::ItemUseSelection chosen;
        const VornPartyLanes<std::uint8_t> order = fight.journey.party.party.activeOrder();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            chosen.order.at(lane) = order.lanes[lane];
        }
        chosen.orderCount = order.count;
        chosen.lane = static_cast<std::uint64_t>(flow.combat->participant());
        chosen.member = order.lanes.at(chosen.lane);
        chosen.item = fight.journey.party.roster.at(chosen.member).miscellaneous[0];
        return chosen;
    }

    fixtures::JourneyFight fight;
};

TEST(SpellItemsTest, aCombatItemNeedsTheActingMemberAndTheCurrentPartyOrder) {
    constexpr VornLearnedSpell kSpellItemsAwaken = 1;
    SpellItemsFight items(ItemUseTown::powerFor(kSpellItemsAwaken));
    ASSERT_EQ(items.fight.flow.combat->participant(), 0);
    const Flow::ItemUseSelection chosen = items.selection();
    EXPECT_TRUE(items.fight.flow.prepareCombatItem(chosen, 0));

    Flow::ItemUseSelection reordered = chosen;
    std::swap(reordered.order[0], reordered.order[1]);
    EXPECT_FALSE(items.fight.flow.prepareCombatItem(reordered, 0));
    Flow::ItemUseSelection otherSlot = chosen;
    otherSlot.slot = 1;
    EXPECT_FALSE(items.fight.flow.prepareCombatItem(otherSlot, 0));
    Flow::ItemUseSelection weapons = chosen;
    weapons.category = 0;
    EXPECT_FALSE(items.fight.flow.prepareCombatItem(weapons, 0));
}

TEST(SpellItemsTest, aTownPortalItemToATownTheRuleCannotReachIsRefused) {
    constexpr std::uint8_t kSpellItemsPortal = 55;
    SpellItemsFight items(kSpellItemsPortal);
    const Flow::ItemUseSelection chosen = items.selection();
    EXPECT_FALSE(items.fight.flow.prepareCombatItem(chosen, 6));  // there are five towns
    EXPECT_FALSE(items.fight.flow.useCombatItem(items.fight.flow.ticket(), chosen, 6));
    EXPECT_EQ(items.fight.journey.party.roster.at(chosen.member).miscellaneous[0].state.get(), 3);
}

TEST(SpellItemsTest, aCombatItemIsHandedToTheFight) {
    constexpr VornLearnedSpell kSpellItemsAwaken = 1;
    SpellItemsFight items(ItemUseTown::powerFor(kSpellItemsAwaken));
    const Flow::ItemUseSelection chosen = items.selection();
    ASSERT_TRUE(items.fight.flow.useCombatItem(items.fight.flow.ticket(), chosen, 0));
    EXPECT_TRUE(items.fight.flow.combat->cast().has_value());
    EXPECT_FALSE(items.fight.flow.useCombatItem(items.fight.flow.ticket(), chosen, 0));  // the turn is taken
}

}  // namespace
}  // namespace kestrin
