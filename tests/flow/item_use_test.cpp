// Item use over a real journey in a service town: the choice checked against
// the live party, the charge spent at the start, the antidote and its notice,
// the target prompt's frame authority, a cancelled spell's refund (bounded),
// the power cure that waits for its roll, the region's answer to the spent
// turn and the objective of a destination with an automatic event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/item_prices.h"
#include "support/flow/item_use_town.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::ItemUseTown;
using Flow = VornEncounterFlow;

constexpr std::uint8_t kItemUseAntidote = 37;
constexpr std::uint8_t kItemUsePotion = 10;  // the antidote's material
// Index into a member's conditions. The value there is a count and not a flag, so the cure can
// report how much it removed.
constexpr std::size_t kItemUsePoisoned = 3;

// Every call makes a new blank frame. Two results look alike but are different objects, and the
// authority test below depends on that: a second prompt of the same size is refused.
std::shared_ptr<const IndexedFrame> itemUsePrompt() {
    return std::make_shared<const IndexedFrame>(IndexedFrame(320, 200));
}

// Authorises a prompt frame and answers it.
bool itemUseAnswer(ItemUseTown& town, std::uint64_t id, std::optional<std::uint64_t> target) {
    // The same frame object and the same number 7 go to both calls, because an answer is taken
    // only with the pair that was authorised. A false result can come from either call, so a test
    // that expects a refusal must make sure that the authorisation itself would pass.
    const auto frame = itemUsePrompt();
    if (!town.flow.authorizeItemUseTarget(town.flow.ticket(), id, town.key(), 7, frame)) {
        return false;
    }
    return town.flow.finishItemUse(town.flow.ticket(), id, town.key(), target, 7, frame);
}

TEST(ItemUseTest, anAntidoteSpendsItsChargeAtTheStartAndCuresTheChosenMember) {
    ItemUseTown town;
    town.give(0, 0, kItemUseAntidote, 3, kItemUsePotion);
    town.member(1).conditions[kItemUsePoisoned] = 4;
    town.settle();
    // Read after settle, so that the increase of exactly one checked below belongs to the start of
    // the use and to nothing before it.
    const std::uint64_t generation = town.flow.flowGeneration;

    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 2);  // spent before any target is chosen
    EXPECT_EQ(town.flow.journeyPhase(), Flow::kItemUsePhase);
    EXPECT_EQ(town.flow.flowGeneration, generation + 1);
    // Slot 4 of the boundary carries the generation of the open use's work. It goes back to 0 once
    // the use has been serviced to its end, which is checked further down.
    EXPECT_EQ(town.flow.boundary.slots[4], town.flow.itemUse->workGeneration);
    EXPECT_TRUE(town.flow.itemUseNeedsTarget());
    EXPECT_FALSE(town.flow.itemUseNeedsElement());
    EXPECT_FALSE(town.flow.itemUseReady());

    ASSERT_TRUE(itemUseAnswer(town, *id, 1));
    EXPECT_EQ(town.member(1).conditions[kItemUsePoisoned], 0);
    ASSERT_TRUE(town.flow.antidoteOutcome.has_value());
    // The outcome keeps the value that was removed, 4 here, while the member's own condition is
    // already 0.
    EXPECT_EQ(town.flow.antidoteOutcome->poisonCleared, 4);
    EXPECT_TRUE(town.flow.itemUseReady());
    const std::string name = town.member(1).name;
    EXPECT_NE(town.flow.consequenceNotice().find("Antidote: Poison cleared for " + name + "\n"), std::string::npos)
        << town.flow.consequenceNotice();

    // Being ready is not the end. The answered use still holds its phase and its boundary slot
    // until servicing has run to completion.
    ASSERT_TRUE(town.serviceUntilDone());
    EXPECT_EQ(town.flow.boundary.slots[4], 0u);
    EXPECT_TRUE(town.flow.journeyPhase() == Flow::kFrameHoldPhase ||
                town.flow.journeyPhase() == Flow::kEngagedPhase);
    EXPECT_TRUE(town.flow.current(town.flow.ticket()));
}

TEST(ItemUseTest, theLastChargeLeavesThePackEvenWhenThePromptIsCancelled) {
    ItemUseTown town;
    town.give(0, 0, kItemUseAntidote, 1, kItemUsePotion);
    // Both items have the same id, so their charges tell them apart: 1 for the one being used up,
    // 5 for the one behind it. After the move slot 0 must read 5 and slot 1 must be empty, with id
    // 0.
    town.give(0, 1, kItemUseAntidote, 5, kItemUsePotion);
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(town.flow.itemUse->lastCharge);
    // The exhausted antidote is gone and the next item moved up.
    EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 5);
    EXPECT_EQ(town.member(0).miscellaneous[1].id.get(), 0);

    ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
    ASSERT_TRUE(town.flow.antidoteOutcome.has_value());
    // An outcome without a target is how a cancelled antidote is told from one that cured
    // somebody. The outcome itself is still recorded, because the notice is built even for a
    // cancelled use.
    EXPECT_FALSE(town.flow.antidoteOutcome->target.has_value());
    EXPECT_NE(town.flow.consequenceNotice().find("Antidote: target cancelled after charge spent; item exhausted\n"),
              std::string::npos);
    EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 5);  // nothing given back
}

struct ItemUseRefusal {
    const char* name;
    // Gets both the town and the choice, since a case may spoil either one. Closing the inventory
    // changes the town and leaves the choice as it was.
    std::function<void(ItemUseTown&, Flow::ItemUseSelection&)> spoil;
};

TEST(ItemUseTest, aChoiceThatNoLongerMatchesThePartyIsRefusedWithNothingChanged) {
    // Each case breaks one thing in a choice that is otherwise valid. The moved item, for example,
    // has its state raised from 3 to 4, so the copy in the choice no longer equals the item in the
    // pack.
    const ItemUseRefusal cases[] = {
        {"another party order", [](ItemUseTown&, Flow::ItemUseSelection& s) { std::swap(s.order[0], s.order[1]); }},
        {"slot 9", [](ItemUseTown&, Flow::ItemUseSelection& s) { s.slot = 9; }},
        {"the weapons", [](ItemUseTown&, Flow::ItemUseSelection& s) { s.category = 0; }},
        {"a moved item",
         [](ItemUseTown&, Flow::ItemUseSelection& s) { s.item.state = static_cast<std::uint8_t>(s.item.state + 1); }},
        {"a lane beyond the order", [](ItemUseTown&, Flow::ItemUseSelection& s) { s.lane = 6; }},
        {"another member", [](ItemUseTown&, Flow::ItemUseSelection& s) { s.member = 3; }},
        {"the inventory closed", [](ItemUseTown& t, Flow::ItemUseSelection&) { t.closeInventory(); }},
    };
    for (const ItemUseRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        // A new town for every case keeps one spoiled state from causing the refusal of the next.
        ItemUseTown town;
        town.give(0, 0, kItemUseAntidote, 3, kItemUsePotion);
        town.openInventory();
        Flow::ItemUseSelection chosen = town.selection(0, 0);
        c.spoil(town, chosen);
        const std::uint64_t generation = town.flow.flowGeneration;
        // Calls the flow directly with the spoiled choice, passing the two pieces of inventory
        // work that the open screen holds.
        EXPECT_FALSE(town.flow.beginItemUse(town.flow.ticket(), chosen, town.screenWork, town.selectionWork, 0));
        EXPECT_FALSE(town.flow.itemUse);
        // Generation, charge and phase must all be as before, so the choice has to be checked in
        // full before the first write.
        EXPECT_EQ(town.flow.flowGeneration, generation);
        EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 3);
        EXPECT_EQ(town.flow.journeyPhase(), Flow::kIdlePhase);
    }
}

TEST(ItemUseTest, aMemberWhoCannotActMayNotUseAnItem) {
    ItemUseTown town;  // the archer at position 5 is asleep
    town.give(5, 0, kItemUseAntidote, 3, kItemUsePotion);
    EXPECT_FALSE(town.begin(5, 0).has_value());
    // The refusal comes before the charge is taken, so the state is still 3.
    EXPECT_EQ(town.member(5).miscellaneous[0].state.get(), 3);
}

TEST(ItemUseTest, theTargetPromptAnswersOnlyThroughItsAuthorisedFrame) {
    ItemUseTown town;
    town.give(0, 0, kItemUseAntidote, 3, kItemUsePotion);
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    const auto frame = itemUsePrompt();
    // The frame and the number are the right ones here, but no authorisation came first, so the
    // order of the two calls is what fails.
    EXPECT_FALSE(town.flow.finishItemUse(town.flow.ticket(), *id, town.key(), 1, 7, frame));  // not authorised
    EXPECT_FALSE(town.flow.authorizeItemUseTarget(town.flow.ticket(), *id + 1, town.key(), 7, frame));
    EXPECT_FALSE(town.flow.authorizeItemUseTarget(town.flow.ticket(), *id, town.key() + 1, 7, frame));
    ASSERT_TRUE(town.flow.authorizeItemUseTarget(town.flow.ticket(), *id, town.key(), 7, frame));
    // From here each answer differs from the authorised one in a single point: first the number, 8
    // instead of 7, then the frame object, then the target.
    EXPECT_FALSE(town.flow.finishItemUse(town.flow.ticket(), *id, town.key(), 1, 8, frame));
    EXPECT_FALSE(town.flow.finishItemUse(town.flow.ticket(), *id, town.key(), 1, 7, itemUsePrompt()));
    // A target beyond the party is no answer.
    EXPECT_FALSE(town.flow.finishItemUse(town.flow.ticket(), *id, town.key(), 6, 7, frame));

    // A newly prepared journey frame takes the prompt's authority away.
    ASSERT_TRUE(town.flow.prepareJourneyFrame(town.flow.ticket(), [] {}, false, false));
    // The ticket stored in the use is the prompt's authority. Preparing a frame clears the ticket
    // but leaves the use open.
    EXPECT_FALSE(town.flow.itemUse->ticket.has_value());
    EXPECT_FALSE(town.flow.finishItemUse(town.flow.ticket(), *id, town.key(), 1, 7, frame));
    ASSERT_TRUE(town.flow.presentJourney(town.flow.ticket()));
    EXPECT_EQ(town.flow.journeyPhase(), Flow::kItemUsePhase);  // the use keeps its phase
    // The helper authorises a new frame first. Its success shows that neither the refused answers
    // nor the lost authority ended the use.
    EXPECT_TRUE(itemUseAnswer(town, *id, 1));
}

struct ItemUseRefund {
    const char* name;
    // The balances the party holds before the use begins. They are written straight into the
    // party, and the expected refund is counted from them.
    std::uint16_t spBefore;
    std::uint32_t gemsBefore;
};

// Cancelling the target prompt of a spell that refunds credits its cost at
// the user's level, never past what the spell points and gems can hold; the
// charge stays spent.
TEST(ItemUseTest, aCancelledSpellCreditsItsCostsAtTheUsersLevelWithoutWrapping) {
    constexpr VornLearnedSpell kRefunded = 7;
    // The two sevens are unrelated: the first is the spell, the second the level of the member who
    // uses the item. The cost must be asked for at that level, or the expected credit would not
    // match.
    const VornSpellCost cost = VornLearnedSpellRules::cost(kRefunded, 7);  // the knight's level
    // A spell that cost no points would let the spell point check pass without any refund at all.
    ASSERT_GT(cost.spellPoints, 0u);
    // The last two cases sit at the limits. At 32,767 the points cannot rise; at 32,766 there is
    // room for exactly one, so any cost above zero ends at 32,767 and the rest is lost.
    const ItemUseRefund cases[] = {
        {"room for it", 10, 40},
        {"at the edge", 32'767, std::numeric_limits<std::uint32_t>::max()},
        {"one below the edge", 32'766, std::numeric_limits<std::uint32_t>::max() - 1},
    };
    for (const ItemUseRefund& c : cases) {
        SCOPED_TRACE(c.name);
        ItemUseTown town;
        town.give(0, 0, ItemUseTown::powerFor(kRefunded), 3);
        town.member(0).currentSp = c.spBefore;
        town.journey.party.purse->gems = c.gemsBefore;
        town.settle();
        const std::optional<std::uint64_t> id = town.begin(0, 0);
        ASSERT_TRUE(id.has_value());
        ASSERT_TRUE(town.flow.itemUseNeedsTarget());
        ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
        // The sums are made in 64 bits before the limit is applied. In 32 bits the largest gem
        // count plus 1 would wrap to 0, and the expected value would be wrong in the same way as
        // the fault it looks for.
        const std::uint64_t sp = std::min<std::uint64_t>(std::uint64_t{c.spBefore} + cost.spellPoints, 32'767);
        const std::uint64_t gems = std::min<std::uint64_t>(std::uint64_t{c.gemsBefore} + cost.gems,
                                                           std::numeric_limits<std::uint32_t>::max());
        EXPECT_EQ(town.member(0).currentSp.get(), sp);
        EXPECT_EQ(town.gems(), gems);
        EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 2);
        EXPECT_TRUE(town.flow.itemUseReady());
    }
}

TEST(ItemUseTest, aCancelledInformationSpellCreditsNothing) {
    constexpr VornLearnedSpell kDetect = 15;
    ItemUseTown town;
    town.give(0, 0, ItemUseTown::powerFor(kDetect), 3);
    const std::uint16_t sp = town.member(0).currentSp.get();
    const std::uint32_t gems = town.gems();
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    // The start already puts the spell's information into the use. Cancelling has to take it out
    // again, as checked below.
    ASSERT_TRUE(town.flow.itemUse->information.has_value());
    // The sound is only noted as pending at this point.
    EXPECT_EQ(town.flow.pendingFmEffect, std::optional<std::uint32_t>(20));
    EXPECT_TRUE(town.flow.itemUseNeedsTarget());
    ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
    EXPECT_FALSE(town.flow.itemUse->information.has_value());
    // Unlike the refunding spell above, both balances stay where they were, and the charge that
    // was spent is still not returned.
    EXPECT_EQ(town.member(0).currentSp.get(), sp);
    EXPECT_EQ(town.gems(), gems);
    EXPECT_EQ(town.member(0).miscellaneous[0].state.get(), 2);
}

// A power cure whose draws all come back rejected waits with its target;
// its roll sound plays once however often it is settled again.
TEST(ItemUseTest, aPowerCureThatRanOutOfDrawsSoundsOnceAndIsSettledAgainLater) {
    constexpr VornLearnedSpell kPowerCure = 52;
    ItemUseTown town;
    town.give(0, 0, ItemUseTown::powerFor(kPowerCure), 3);
    // With only 1 hit point left, any healing shows as a value above 1, and a cure that did not
    // happen leaves exactly 1.
    town.member(1).currentHp = 1;
    town.settle();
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    // All 64 draws are marked as rejected, so the roll finds no usable value however many of them
    // it tries.
    const std::vector<VornCombatRandom::Draw> rejected(64, VornCombatRandom::Draw{2, 12, 0, true});
    // The source can be replaced only now: the regional action comes into being with the use, and
    // the answer below is what draws from it.
    town.flow.itemUse->regionalAction->random = VornCombatRandom(rejected);
    town.journey.sounds.clear();

    ASSERT_TRUE(itemUseAnswer(town, *id, 1));
    // The chosen target is remembered while the cure waits. That is why the use no longer asks for
    // one although it is not settled.
    ASSERT_TRUE(town.flow.itemUse->cureTargetPending);
    EXPECT_FALSE(town.flow.itemUse->settled);
    EXPECT_FALSE(town.flow.itemUseNeedsTarget());
    EXPECT_EQ(town.member(1).currentHp.get(), 1);
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{30});

    // The idle pulse settles it again with a source that rolls.
    town.flow.itemUse->regionalAction->random = VornCombatRandom(5u);
    town.closeInventory();
    ASSERT_TRUE(town.flow.idle(std::nullopt));
    EXPECT_TRUE(town.flow.itemUse->settled);
    EXPECT_GT(town.member(1).currentHp.get(), 1);
    // The sounds were cleared once, before the first attempt, so this list covers both attempts
    // and a repeated roll sound would make the count 2.
    const std::vector<std::uint64_t> played = town.effects();
    EXPECT_EQ(std::count(played.begin(), played.end(), 30u), 1);
}

TEST(ItemUseTest, awakenKeepsItsResultSoundForLater) {
    constexpr VornLearnedSpell kAwaken = 1;
    ItemUseTown town;  // the archer sleeps
    town.give(0, 0, ItemUseTown::powerFor(kAwaken), 3);
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    ASSERT_FALSE(town.flow.itemUseNeedsTarget());
    town.journey.sounds.clear();
    // This use has no target to cancel, so abandoning it is the ordinary way forward: the spell is
    // settled and the sleeper wakes.
    ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
    EXPECT_EQ(town.member(5).conditions[8], 0);
    EXPECT_EQ(town.flow.pendingFmEffect, std::optional<std::uint32_t>(30));
    // Nothing may be played yet. The result sound waits in the pending effect, and the list was
    // cleared just before the settlement.
    EXPECT_TRUE(town.effects().empty());
}

// A stepping item onto a cell with an automatic event leaves an objective
// there once the region has answered the turn.
TEST(ItemUseTest, aStepOntoAnAutomaticEventCellLeavesAnObjectiveThere) {
    constexpr VornLearnedSpell kOneStep = 21;
    const VornCamera start = fixtures::ServiceTownRegion::hollinTownCamera();
    // One step north raises y by one, so this is the cell the item should reach, with map and
    // facing unchanged.
    const VornCamera ahead{start.map, start.x, start.y + 1, start.facing};  // facing north
    fixtures::SyntheticRegion region = fixtures::ServiceTownRegion::region();
    // Cells are stored row by row, 16 to a row, so x 3, y 2 would be index 35. The bit is added
    // with an or to keep the cell's other flags, and it must be set before the town is built from
    // this region.
    region.extraMaps.at(start.map).dat.cellFlags.at(static_cast<std::size_t>(ahead.y * 16 + ahead.x)) |= 0x10;
    ItemUseTown town(start, region);
    town.give(0, 0, ItemUseTown::powerFor(kOneStep), 3);
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(town.flow.itemUse->destination.has_value());
    EXPECT_EQ(town.journey.camera, start);  // the step waits for the settlement
    town.journey.sounds.clear();
    // As there is no target to choose, this settles the step. The camera moves here, not at the
    // start.
    ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
    EXPECT_EQ(town.journey.camera, ahead);
    EXPECT_TRUE(town.flow.itemUse->destinationObjective);
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{51});
    ASSERT_TRUE(town.serviceUntilDone());
    // The objective is checked only for a journey whose engagement is not 2 after the region's
    // answer. With 2 the test stops here.
    ASSERT_NE(town.flow.encounterState.engagement.get(), 2u);
    // The use only marked that an objective is due. The flow's own pending flag and address are
    // looked at after the servicing has finished.
    EXPECT_TRUE(town.flow.objectivePending);
    ASSERT_TRUE(town.flow.objectiveAddress.has_value());
    EXPECT_EQ(*town.flow.objectiveAddress, ahead);
}

// The element of the party's protection is one of four whatever the party's
// size; a member spell takes only a position of the party.
TEST(ItemUseTest, theProtectionItemTakesFourElementsWhateverThePartySize) {
    constexpr VornLearnedSpell kProtection = 55;
    constexpr VornLearnedSpell kMemberSpell = 7;
    ItemUseTown town;
    // Dismissing position 2 moves the later members up, so doing it four times removes positions 2
    // to 5 of the original six and leaves the first two.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(town.flow.journeyDismiss(town.flow.ticket(), 2));
    }
    ASSERT_EQ(town.journey.party.party.members.size(), 2u);
    town.give(0, 0, ItemUseTown::powerFor(kProtection), 3);
    // The first item keeps 2 of its 3 charges after its use, so it stays in slot 0 and this one is
    // still in slot 1 when its turn comes.
    town.give(0, 1, ItemUseTown::powerFor(kMemberSpell), 3);

    const std::uint64_t element = town.begin(0, 0).value();
    EXPECT_TRUE(town.flow.itemUseNeedsElement());
    // Elements are 0 to 3, so 4 is the first refused. The 3 accepted next would be beyond this
    // party, whose last position is 1, so the party's size plays no part.
    EXPECT_FALSE(itemUseAnswer(town, element, 4));
    town.journey.sounds.clear();
    ASSERT_TRUE(itemUseAnswer(town, element, 3));
    EXPECT_EQ(town.effects(), std::vector<std::uint64_t>{20});
    ASSERT_TRUE(town.serviceUntilDone());

    // The finished use does not leave the journey idle, so the test publishes the idle phase by
    // hand before it begins the second one.
    town.flow.publishPhase(Flow::kIdlePhase);
    const std::uint64_t member = town.begin(0, 1).value();
    EXPECT_FALSE(town.flow.itemUseNeedsElement());
    // For a member spell the same kind of answer is a party position: 2 is refused with two
    // members, 1 is accepted.
    EXPECT_FALSE(itemUseAnswer(town, member, 2));
    EXPECT_TRUE(itemUseAnswer(town, member, 1));
}

// An archer two cells ahead answers the spent turn with a shot that must be
// shown first: the use stays open in phase 10 with its work held.
TEST(ItemUseTest, aPendingRegionalAnswerKeepsTheUseOpen) {
    fixtures::SyntheticRegion region;
    region.regionMob.monsters.at(1).x = 7;  // the archer, two cells west of the entry
    fixtures::FlowJourney journey(fixtures::JourneyStart::DeveloperJourney, region);
    Flow& flow = journey.build();
    flow.publishPhase(Flow::kIdlePhase);
    const std::uint8_t user = journey.party.party.members.at(0);
    VornItem& item = journey.party.roster.at(user).miscellaneous[0];
    item.material = 1;
    item.id = ItemUseTown::powerFor(1);
    item.state = 3;
    // The item was written straight into the roster. The journey is retained and the guard rebased
    // before the first ticket is taken.
    flow.retainJourney();
    flow.rebaseGuard();
    // The use is begun from an open inventory, so both pieces of work are held here. The numbers
    // returned are needed twice: to begin the use and to release the work later.
    const std::uint64_t screen = flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
    const std::uint64_t picked = flow.boundary.hold(VornCombatBoundary::Work::InventorySelection);
    Flow::ItemUseSelection chosen;
    chosen.id = 1;
    const VornPartyLanes<std::uint8_t> order = journey.party.party.activeOrder();
    // Copies only the lanes in use. The count set afterwards tells how many entries of the fixed
    // array are valid.
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        chosen.order.at(lane) = order.lanes[lane];
    }
    chosen.orderCount = order.count;
    chosen.member = user;
    chosen.item = item;
    const std::uint64_t id = flow.beginItemUse(flow.ticket(), chosen, screen, picked, 0).value();
    // The key of a use is the id of its choice plus one, so choice 1 is answered with key 2.
    ASSERT_TRUE(flow.abandonItemUse(flow.ticket(), id, chosen.id + 1));
    flow.boundary.release(VornCombatBoundary::Work::InventorySelection, picked);
    flow.boundary.release(VornCombatBoundary::Work::InventoryScreen, screen);
    // True does not mean that the use is over. The checks below find the result still pending and
    // the boundary slot still held.
    ASSERT_TRUE(flow.serviceItemUse());
    EXPECT_EQ(flow.encounterResult.kind, VornEncounterResult::kPending);
    EXPECT_EQ(flow.journeyPhase(), Flow::kItemUsePhase);
    ASSERT_TRUE(flow.itemUse);
    EXPECT_NE(flow.regionalAction, nullptr);  // serviced again by the next call
    EXPECT_EQ(flow.boundary.slots[4], flow.itemUse->workGeneration);
    EXPECT_TRUE(flow.current(flow.ticket()));
}

// The lowest power whose spell shoots at the monsters in front.
std::uint8_t itemUseShotPower() {
    // Searches upward, so the first match is the lowest power.
    for (std::uint8_t power = 1; power <= 73; ++power) {
        const std::optional<std::uint8_t> spell = vornItemUseSpell(power, false);
        // Some powers have no spell. They must be skipped before the target rule is asked, because
        // it needs a spell.
        if (spell.has_value() && VornLearnedSpellRules::target(*spell) == 3) {
            return power;
        }
    }
    // Throwing stops the test at once, where a made-up power would let it go on with an item that
    // does not shoot.
    throw std::invalid_argument("no item power shoots");
}

TEST(ItemUseTest, aShootingItemHandsItsShotToShootAndWaitsForIt) {
    ItemUseTown town;
    const std::uint8_t power = itemUseShotPower();
    town.give(0, 0, power, 3);
    const std::optional<std::uint64_t> id = town.begin(0, 0);
    ASSERT_TRUE(id.has_value());
    // The shot is prepared inside the use at the start and passes to the flow's own shoot only
    // when the use goes on.
    ASSERT_NE(town.flow.itemUse->shot, nullptr);
    EXPECT_EQ(town.flow.itemUse->shot->releasingItem, power);
    EXPECT_FALSE(town.flow.itemUseNeedsTarget());
    ASSERT_TRUE(town.flow.abandonItemUse(town.flow.ticket(), *id, town.key()));
    ASSERT_NE(town.flow.shoot, nullptr);
    EXPECT_TRUE(town.flow.shoot->spellShot);
    // Settled and ready differ here: the spell has been handed over, but the use may not finish
    // while its shot is under way.
    EXPECT_TRUE(town.flow.itemUse->settled);
    EXPECT_FALSE(town.flow.itemUseReady());
    town.closeInventory();
    EXPECT_FALSE(town.flow.serviceItemUse());
}

}  // namespace
}  // namespace kestrin
