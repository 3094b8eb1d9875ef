// Treasure delivery: receipts from a staging, the choice of recipient, the
// phases of a delivery, discarding and the receipt text.
#include "model/treasure_delivery.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/mutation_watch.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"

namespace kestrin {
namespace {

// A party of `members` (roster identities) of plain characters named by
// identity, all packs empty.
VornPartyState deliveryParty(const std::vector<std::uint8_t>& members) {
    VornPartyState party;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        party.roster.characters[slot] = test::plainCharacter();
        // The identity equals the roster slot, so a test can reach a member with
        // roster.at(identity). The members list holds these identities, not positions in the
        // party.
        party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
        party.roster.characters[slot].name = "Hero" + std::to_string(slot);
    }
    party.party.members = members;
    return party;
}

// Leaves no free slot. Each item has material 1 and an id of 10 plus its slot, so slot 0 holds id
// 10 and slot 8 holds id 18, and a displaced or overwritten item would show.
void deliveryFillPack(VornItemPack& pack) {
    for (std::size_t slot = 0; slot < pack.size(); ++slot) {
        test::putItem(pack, slot, 1, static_cast<std::uint8_t>(10 + slot), 0, 0);
    }
}

// The capacity warning needs every category of every member full. Filling a single category, as
// other tests do with deliveryFillPack, does not bring it up.
void deliveryFillAllPacks(VornCharacter& character) {
    for (const VornRewardCategory category : kCategories) {
        deliveryFillPack(vornRewardItems(character, category));
    }
}

VornItem deliveryItem(std::uint8_t material, std::uint8_t id, std::uint8_t state = 0) {
    VornItem item;
    item.material = material;
    item.id = id;
    item.state = state;
    return item;
}

// Keeps the effect numbers in the order in which they were played. The callback captures this
// object's address, so the object must stay in place and outlive every delivery that uses the cue.
struct DeliveryCues {
    VornRewardCue cue() {
        return [this](std::uint32_t effect) { played.push_back(effect); };
    }
    std::vector<std::uint32_t> played;
};

TEST(TreasureDelivery, receiptListsStagedItemsInCategoryOrder) {
    VornTreasureStaging staging;
    staging.gold = 120;
    staging.gems = 3;
    staging.insert(VornRewardCategory::Miscellaneous, deliveryItem(5, 0));  // counted by its material
    staging.insert(VornRewardCategory::Armor, deliveryItem(0, 40));
    staging.insert(VornRewardCategory::Weapons, deliveryItem(2, 90));
    staging.insert(VornRewardCategory::Weapons, deliveryItem(2, 81));

    // The items were staged as miscellaneous, armor, weapon 90, weapon 81. The receipt groups them
    // by category with weapons first, and within a category it keeps the staging order, so 90
    // stays ahead of 81.
    const VornRewardReceipt receipt = vornPrepareRewardReceipt(staging);
    EXPECT_EQ(receipt.gold, 120u);
    EXPECT_EQ(receipt.gems, 3u);
    // A wrong count stops the test here, before the loop compares entries that were not filled.
    ASSERT_EQ(receipt.entryCount, 4u);
    const std::vector<std::pair<VornRewardCategory, std::uint8_t>> expected{
        {VornRewardCategory::Weapons, 90}, {VornRewardCategory::Weapons, 81},
        {VornRewardCategory::Armor, 40}, {VornRewardCategory::Miscellaneous, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(receipt.entries[i].category, expected[i].first) << i;
        EXPECT_EQ(receipt.entries[i].item.id, expected[i].second) << i;
    }
    // Both weapons have material 2, so the id is what marks 90 as a quest item and 81 as a plain
    // one.
    EXPECT_TRUE(receipt.entries[0].quest);
    EXPECT_FALSE(receipt.entries[1].quest);
    EXPECT_EQ(receipt.entries[4].category, VornRewardCategory::Miscellaneous);  // unused entries
}

TEST(TreasureDelivery, recipientFollowsPreferenceAbilityAndRoom) {
    // All numbers in a case are positions in the party, not roster identities. With the party {4,
    // 5, 6}, recipient 2 is the character with identity 6.
    struct Case {
        const char* name;
        std::optional<std::size_t> preferred;
        std::vector<std::size_t> asleep;
        std::vector<std::size_t> fullArmor;
        std::optional<std::size_t> recipient;
    };
    // The search prefers members who can act and falls back to sleeping ones. In the fourth case
    // positions 0 and 1 are awake but full and position 2 sleeps with room, so position 2 gets the
    // item. In the third, position 1 is preferred but full and position 0 sleeps, which again
    // leaves 2. Without a preference, sleep is ignored.
    const std::vector<Case> cases{
        {"preferred member who can act", 2, {}, {}, 2},
        {"asleep preferred member passed over", 2, {2}, {}, 0},
        {"first able member with room", 1, {0}, {1}, 2},
        {"nobody able has room: first with room", 1, {2}, {0, 1}, 2},
        {"preferred position past the party", 9, {0}, {}, 0},
        {"no preference takes first with room, even asleep", std::nullopt, {0}, {}, 0},
        {"no preference skips a full pack", std::nullopt, {}, {0}, 1},
    };
    for (const Case& c : cases) {
        // A new party for every case keeps conditions and filled packs from carrying over to the
        // next one.
        VornPartyState party = deliveryParty({4, 5, 6});
        for (std::size_t position : c.asleep) {
            party.party.member(party.roster, position).conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
        }
        for (std::size_t position : c.fullArmor) {
            deliveryFillPack(party.party.member(party.roster, position).armor);
        }
        // These point into the party's roster in party order, so the delivery changes the real
        // characters and the party must outlive the list.
        std::vector<VornCharacter*> members;
        for (std::size_t i = 0; i < 3; ++i) {
            members.push_back(&party.party.member(party.roster, i));
        }
        VornItem item = deliveryItem(3, 40);
        DeliveryCues cues;
        EXPECT_EQ(vornDeliverRewardItem(members, item, VornRewardCategory::Armor, c.preferred, false, false, cues.cue()),
                  c.recipient)
            << c.name;
        // One delivered item plays effect 20 exactly once, whichever rule chose the recipient.
        EXPECT_EQ(cues.played, std::vector<std::uint32_t>{20}) << c.name;
        EXPECT_EQ(members[*c.recipient]->armor[8], item) << c.name;  // stored at the tail, not yet compacted
    }
}

// Armor packs full, other packs free: putting the item over the ninth armor
// item would lose that item silently, so a plain item is lost instead.
TEST(TreasureDelivery, fullArmorPacksLoseAPlainItemAndKeepTheirItems) {
    VornPartyState party = deliveryParty({4, 5});
    deliveryFillPack(party.roster.at(4).armor);
    deliveryFillPack(party.roster.at(5).armor);
    // Copied after the packs were filled, so the later comparison shows that neither the full
    // armor pack nor anything else in the character changed.
    const VornCharacter before = party.roster.at(4);
    VornTreasureStaging staging;
    staging.insert(VornRewardCategory::Armor, deliveryItem(2, 40));

    VornTreasureDelivery delivery;
    DeliveryCues cues;
    vornBeginTreasureDelivery(delivery, staging, party, std::nullopt, cues.cue());
    // The delivery is over within the first call. A lost item has no presentation step, and no
    // capacity warning comes up because the other categories still have room.
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::Finished);
    EXPECT_EQ(delivery.receipt.entries[0].loss, VornRewardLoss::NoRoom);
    EXPECT_FALSE(delivery.receipt.entries[0].recipient.has_value());
    EXPECT_EQ(delivery.receipt.lost, 1u);
    EXPECT_EQ(delivery.receipt.delivered, 0u);
    EXPECT_EQ(party.roster.at(4), before);
    EXPECT_TRUE(cues.played.empty());
}

TEST(TreasureDelivery, questItemWithoutRoomInItsPackGoesToTheFirstMember) {
    VornPartyState party = deliveryParty({4, 5});
    deliveryFillPack(party.roster.at(4).weapons);
    deliveryFillPack(party.roster.at(5).weapons);
    const VornCharacter before = party.roster.at(4);
    VornTreasureStaging staging;
    staging.insert(VornRewardCategory::Weapons, deliveryItem(0, 99));

    VornTreasureDelivery delivery;
    // Position 1 is preferred, yet the item goes to identity 4, the first member, since no weapon
    // pack has room. The receipt records the recipient's roster identity, not the position. An
    // empty cue is accepted.
    vornBeginTreasureDelivery(delivery, staging, party, 1, {});
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::ItemDelivered);
    EXPECT_EQ(delivery.receipt.entries[0].recipient, std::optional<std::uint8_t>(4));
    EXPECT_EQ(delivery.receipt.delivered, 1u);
    EXPECT_EQ(party.roster.at(4), before);  // a quest item never enters a pack
}

TEST(TreasureDelivery, itemsArriveAtTheTailAndAreCompactedAfterTheirPresentation) {
    VornPartyState party = deliveryParty({7});
    // With slot 0 taken, compaction has to move the first delivered weapon to slot 1 and the
    // second to slot 2.
    test::putItem(party.roster.at(7).weapons, 0, 1, 12, 0, 0);
    VornTreasureStaging staging;
    staging.gold = 50;
    staging.insert(VornRewardCategory::Weapons, deliveryItem(4, 30));
    staging.insert(VornRewardCategory::Weapons, deliveryItem(5, 31));

    VornTreasureDelivery delivery;
    DeliveryCues cues;
    // This one call plays the money cue and already delivers the first item, so the delivery
    // stands at an item and not at a step for the gold.
    vornBeginTreasureDelivery(delivery, staging, party, std::nullopt, cues.cue());
    VornItemPack& weapons = party.roster.at(7).weapons;
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::ItemDelivered);
    EXPECT_EQ(delivery.cursor, 0u);
    // The item sits in the last slot while slot 1 is still empty. The gap lasts until the next
    // advance.
    EXPECT_EQ(weapons[8].id, 30);
    EXPECT_EQ(weapons[1].id, 0);

    // This step only compacts the pack. It must come before the next delivery, because it frees
    // the tail slot that the following item is written to.
    vornAdvanceTreasureDelivery(delivery, party, std::nullopt, cues.cue());
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::ItemSorted);
    EXPECT_EQ(weapons[1].id, 30);
    EXPECT_EQ(weapons[8].id, 0);

    // With the first item sorted, this step moves the cursor to entry 1 and puts that item in the
    // tail slot.
    vornAdvanceTreasureDelivery(delivery, party, std::nullopt, cues.cue());
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::ItemDelivered);
    EXPECT_EQ(delivery.cursor, 1u);
    EXPECT_EQ(weapons[8].id, 31);

    // Two steps are left: the first sorts item 31 into slot 2, and the second finds no further
    // entry and finishes.
    vornAdvanceTreasureDelivery(delivery, party, std::nullopt, cues.cue());
    vornAdvanceTreasureDelivery(delivery, party, std::nullopt, cues.cue());
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::Finished);
    EXPECT_EQ(weapons[2].id, 31);
    EXPECT_EQ(delivery.receipt.delivered, 2u);
    // Effect 54 is played once for the money and effect 20 once for each item. The sorting steps
    // play nothing.
    EXPECT_EQ(cues.played, (std::vector<std::uint32_t>{54, 20, 20}));
    // Advancing a finished delivery throws and is not quietly ignored, so a caller has to look at
    // the phase first.
    EXPECT_EQ(test::thrownBy([&] { vornAdvanceTreasureDelivery(delivery, party, std::nullopt, {}); }),
              "Treasure delivery has no presentation step to advance");
}

TEST(TreasureDelivery, moneyOnlyFinishesAtOnceOrWaitsBehindTheCapacityWarning) {
    VornTreasureStaging staging;
    staging.gems = 4;
    {
        VornPartyState party = deliveryParty({1});
        VornTreasureDelivery delivery;
        DeliveryCues cues;
        // Gems without gold are enough for the money cue, and without entries there is nothing to
        // wait for.
        vornBeginTreasureDelivery(delivery, staging, party, std::nullopt, cues.cue());
        EXPECT_EQ(delivery.phase, VornDeliveryPhase::Finished);
        EXPECT_EQ(delivery.receipt.entryCount, 0u);
        EXPECT_EQ(cues.played, std::vector<std::uint32_t>{54});
    }
    VornPartyState party = deliveryParty({1});
    // The only member has no free slot in any category, so the warning appears even though no item
    // is waiting to be placed.
    deliveryFillAllPacks(party.roster.at(1));
    VornTreasureDelivery delivery;
    vornBeginTreasureDelivery(delivery, staging, party, std::nullopt, {});
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::CapacityWarning);
    // One advance leaves the warning. As there are no entries, the delivery then finishes
    // directly.
    vornAdvanceTreasureDelivery(delivery, party, std::nullopt, {});
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::Finished);
}

TEST(TreasureDelivery, fullPartyWarnsFirstThenLosesEveryEntry) {
    VornPartyState party = deliveryParty({1, 2});
    deliveryFillAllPacks(party.roster.at(1));
    deliveryFillAllPacks(party.roster.at(2));
    VornTreasureStaging staging;
    staging.insert(VornRewardCategory::Weapons, deliveryItem(1, 5));
    staging.insert(VornRewardCategory::Accessories, deliveryItem(1, 50));

    VornTreasureDelivery delivery;
    vornBeginTreasureDelivery(delivery, staging, party, std::nullopt, {});
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::CapacityWarning);
    // While the warning stands, the entries are neither delivered nor lost. Their outcome is
    // settled only by the next advance.
    EXPECT_FALSE(delivery.receipt.entries[0].decided());
    // A single advance settles both entries, because lost items do not stop for a presentation of
    // their own.
    vornAdvanceTreasureDelivery(delivery, party, std::nullopt, {});
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::Finished);
    EXPECT_EQ(delivery.receipt.lost, 2u);
    EXPECT_EQ(delivery.receipt.entries[1].loss, VornRewardLoss::NoRoom);
}

TEST(TreasureDelivery, emptyPartyLosesEveryEntryAsEmptyParty) {
    VornPartyState party = deliveryParty({});
    VornTreasureStaging staging;
    staging.insert(VornRewardCategory::Weapons, deliveryItem(1, 5));
    staging.insert(VornRewardCategory::Weapons, deliveryItem(1, 6));
    VornTreasureDelivery delivery;
    vornBeginTreasureDelivery(delivery, staging, party, std::nullopt, {});
    // An empty party has nowhere to put an item either, but it finishes at once and does not stop
    // at the capacity warning.
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::Finished);
    EXPECT_EQ(delivery.receipt.lost, 2u);
    // This loss reason is kept apart from NoRoom, and the receipt text words the two differently.
    EXPECT_EQ(delivery.receipt.entries[0].loss, VornRewardLoss::EmptyParty);
}

TEST(TreasureDelivery, refusalsChangeNothing) {
    VornPartyState party = deliveryParty({1});
    VornTreasureDelivery delivery;
    // A marker value: if the start reset the delivery before checking the staging, the cursor
    // would no longer be 3 after the refusal.
    delivery.cursor = 3;
    // A staging with neither money nor items is refused.
    EXPECT_EQ(test::thrownBy([&] { vornBeginTreasureDelivery(delivery, VornTreasureStaging{}, party, {}, {}); }),
              "Treasure is not ready for delivery");
    EXPECT_EQ(delivery.cursor, 3u);
    // The delivery was never started, so its initial phase has no step to advance from, just like
    // a finished one.
    EXPECT_EQ(test::thrownBy([&] { vornAdvanceTreasureDelivery(delivery, party, {}, {}); }),
              "Treasure delivery has no presentation step to advance");

    VornTreasureStaging staging;
    staging.insert(VornRewardCategory::Weapons, deliveryItem(1, 5));
    VornRewardReceipt receipt = vornPrepareRewardReceipt(staging);
    // The receipt has one entry, so index 1 is the first one out of range.
    EXPECT_EQ(test::thrownBy([&] { vornDeliverRewardEntry(receipt, 1, party, {}, {}); }), "Reward receipt index");
    vornDeliverRewardEntry(receipt, 0, party, {}, {});
    // Taken after the successful delivery, so the last comparison shows that the refused second
    // attempt changed neither the entry nor the counters.
    const VornRewardReceipt decided = receipt;
    EXPECT_EQ(test::thrownBy([&] { vornDeliverRewardEntry(receipt, 0, party, {}, {}); }),
              "Reward entry already published");
    EXPECT_EQ(receipt, decided);
}

TEST(TreasureDelivery, deliveredItemIsAWatchedStore) {
    VornPartyState party = deliveryParty({1});
    VornTreasureStaging staging;
    staging.insert(VornRewardCategory::Accessories, deliveryItem(1, 50));
    VornMutationWatch watch;
    // The watch covers only the accessories pack, so a store elsewhere in the character would not
    // satisfy the test.
    watch.add(&party.roster.at(1).accessories, sizeof(VornItemPack));
    VornTreasureDelivery delivery;
    vornBeginTreasureDelivery(delivery, staging, party, {}, {});
    EXPECT_TRUE(watch.isDirty());
}

TEST(TreasureDelivery, throwingCueIsSwallowed) {
    VornPartyState party = deliveryParty({1});
    VornTreasureStaging staging;
    staging.gold = 1;
    staging.insert(VornRewardCategory::Weapons, deliveryItem(1, 5));
    VornTreasureDelivery delivery;
    // The gold makes the cue throw before the item is placed. The item must still reach the tail
    // slot, so a failing sound cannot cost the party its reward.
    vornBeginTreasureDelivery(delivery, staging, party, {}, [](std::uint32_t) { throw std::runtime_error("no sound"); });
    EXPECT_EQ(delivery.phase, VornDeliveryPhase::ItemDelivered);
    EXPECT_EQ(party.roster.at(1).weapons[8].id, 5);
}

TEST(TreasureDelivery, discardCountsUndecidedEntriesOrNewlyStagedItems) {
    VornRewardReceipt receipt;
    receipt.entryCount = 5;
    receipt.delivered = 1;
    receipt.lost = 1;
    // Of 5 entries, 1 was delivered and 1 lost, so 5 - 1 - 1 = 3 are still undecided and count as
    // discarded.
    vornDiscardRewards(receipt, {}, {}, VornRewardDiscard::Abandoned);
    EXPECT_EQ(receipt.discarded, 3u);
    EXPECT_EQ(receipt.discardKind, VornRewardDiscard::Abandoned);

    VornTreasureStaging base;
    base.insert(VornRewardCategory::Weapons, deliveryItem(1, 5));
    VornRewardReceipt empty;
    // The receipt has no entries and the staging equals its base, so nothing is discarded. The
    // receipt then stays at its defaults, and even the kind of discard is not recorded.
    vornDiscardRewards(empty, base, base, VornRewardDiscard::Failed);
    EXPECT_EQ(empty, VornRewardReceipt{});

    VornTreasureStaging current = base;
    current.insert(VornRewardCategory::Weapons, deliveryItem(1, 6));
    current.insert(VornRewardCategory::Miscellaneous, deliveryItem(3, 0));
    // For a receipt without entries the count comes from the staging: 3 items now against 1 in the
    // base gives 2. The miscellaneous item counts although its id is 0.
    vornDiscardRewards(empty, current, base, VornRewardDiscard::ExecutionError);
    EXPECT_EQ(empty.discarded, 2u);
    EXPECT_EQ(empty.discardKind, VornRewardDiscard::ExecutionError);
}

TEST(TreasureDelivery, receiptTextNamesOwnersAndLosses) {
    VornPartyState party = deliveryParty({2});
    // The hex escape ends before the y, which is not a hex digit, so the name holds the single
    // control byte 1. The text shows it as a question mark.
    party.roster.at(2).name = std::string("Ka\x01y");
    VornRewardReceipt receipt;
    receipt.entryCount = 2;
    receipt.delivered = 1;
    receipt.lost = 1;
    receipt.entries[0].recipient = std::uint8_t{2};
    receipt.entries[0].category = VornRewardCategory::Weapons;
    // The state 0xC5 is 197, or 128 + 64 + 5. The text prints the 5 as the counter and the two
    // high bits as the cursed and broken marks.
    receipt.entries[0].item = deliveryItem(3, 17, 0xC5);
    receipt.entries[1].item = deliveryItem(4, 0, 2);  // lost without a reason: all packs full
    EXPECT_EQ(vornRewardReceiptText(receipt, party.roster),
              "Reward receipt\nDelivered=1 Lost=1\nM=material S=state F=frame\n"
              "1. Owner 2 Ka?y\nWeapons M=3 ID=17 S=197 F=0 counter=5 cursed=1 broken=1\n"
              "2. Lost: all packs full\nMiscellaneous M=4 ID=0 S=2 F=0 charges=2 cursed=0 broken=0\n"
              "Space / Enter / Escape: next or done");
    // The money line was absent above because both amounts were 0. One non-zero amount brings it
    // in, and it then shows both, so Gems=0 is printed too.
    receipt.gold = 9;
    receipt.entries[1].loss = VornRewardLoss::EmptyParty;
    const std::string text = vornRewardReceiptText(receipt, party.roster);
    EXPECT_NE(text.find("frame\nGold=9 Gems=0\n1. "), std::string::npos);
    EXPECT_NE(text.find("2. Lost: empty party\n"), std::string::npos);
}

TEST(TreasureDelivery, inventoryInspectionMarksAliasesAndTails) {
    // The same identity stands at both positions, which makes two references to one owner. The
    // inspection marks the second one as an alias.
    VornPartyState party = deliveryParty({3, 3});
    party.questItems.counts[17] = 2;
    party.questFlags.set(2);
    deliveryFillPack(party.roster.at(3).armor);
    const std::string text = vornInventoryInspection(party);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // Whatever follows "worst=" is left open.
    EXPECT_EQ(text.rfind("Inventory: 2 active references, 30 owners; Root=2 Q2=1\nActive order: [0->3] [1->3 alias]\n"
                         "Raw decimal M=material ID=id S=state F=frame; tails: 1=capacity\n"
                         "Owner 0 Hero0 inactive eligible=1 worst=",
                         0),
              0u);
    EXPECT_NE(text.find("Owner 3 Hero3 active eligible=1"), std::string::npos);
    // According to the legend a tail of 1 means capacity, so this full pack shows 0. Its first
    // line is the item that deliveryFillPack puts in slot 0.
    EXPECT_NE(text.find("Armor tail=0\n 0: M=1 ID=10 S=0 F=0 counter=0 cursed=0 broken=0\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrin
