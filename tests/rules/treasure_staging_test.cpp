// Treasure staging: the empty-slot rule by category, ordered insertion, full
// categories, the kept frame of an enchanted insert, watched stores, the
// revision check and saturating credit.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "rules/treasure_staging.h"
#include "support/model/watch_probe.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using R = VornRewardCategory;
using test::thrownAs;

// Arguments follow the order material, id, state, frame. The zero defaults for the last two let a
// test name only the bytes it depends on.
VornItem stagingItem(std::uint8_t material, std::uint8_t id, std::uint8_t state = 0, std::uint8_t frame = 0) {
    return VornItem{material, id, state, frame};
}

TEST(VornTreasureStaging, anEmptyStagingHoldsNothing) {
    const VornTreasureStaging staging;
    EXPECT_FALSE(staging.storedItems());
    for (const R category : kCategories) {
        EXPECT_FALSE(staging.full(category));
    }
    EXPECT_EQ(vornRewardCategoryLabel(R::Weapons), "weapon");
    EXPECT_EQ(vornRewardCategoryLabel(R::Armor), "armor");
    EXPECT_EQ(vornRewardCategoryLabel(R::Accessories), "accessory");
    EXPECT_EQ(vornRewardCategoryLabel(R::Miscellaneous), "misc");
    // Compares addresses, since the empty lists would be equal by value. A category outside the
    // enum, here 9, resolves to the miscellaneous list.
    EXPECT_EQ(&staging.items(static_cast<R>(9)), &staging.miscellaneous);
}

TEST(VornTreasureStaging, emptinessLooksAtMaterialForMiscellaneousAndIdElsewhere) {
    // A miscellaneous slot is judged by material alone: material 0 with id 5 is empty, material 3
    // with id 0 is taken.
    EXPECT_TRUE(VornTreasureStaging::emptySlot(stagingItem(0, 5), R::Miscellaneous));
    EXPECT_FALSE(VornTreasureStaging::emptySlot(stagingItem(3, 0), R::Miscellaneous));
    // The same bytes that fill a miscellaneous slot leave a weapon slot empty, because id 0
    // decides there. In the next line id 1 is enough to occupy an armor slot, whatever material 0
    // suggests.
    EXPECT_TRUE(VornTreasureStaging::emptySlot(stagingItem(3, 0), R::Weapons));
    EXPECT_FALSE(VornTreasureStaging::emptySlot(stagingItem(0, 1, 0xFF), R::Armor));

    VornTreasureStaging staging;
    staging.miscellaneous[0] = stagingItem(0, 7, 1, 1);  // counts as empty and is overwritten
    EXPECT_FALSE(staging.storedItems());
    ASSERT_TRUE(staging.insert(R::Miscellaneous, stagingItem(4, 12, 3)));
    // The item lands in slot 0, not slot 1, and replaces all four bytes: neither the old id 7 nor
    // the old frame 1 survives.
    EXPECT_EQ(staging.miscellaneous[0], stagingItem(4, 12, 3, 0));
    EXPECT_TRUE(staging.storedItems());
    // A successful insert also marks the staging ready; no separate step does it here.
    EXPECT_TRUE(staging.ready);
}

TEST(VornTreasureStaging, insertFillsInOrderAndRefusesAFullCategoryUnchanged) {
    VornTreasureStaging staging;
    // A leftover frame does not occupy a slot. If it did, slot 2 would be skipped and the tenth
    // insert below would fail.
    staging.armor[2] = stagingItem(0, 0, 0, 6);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(staging.insert(R::Armor, stagingItem(0, 3))) << i;
    }
    EXPECT_TRUE(staging.full(R::Armor));
    EXPECT_FALSE(staging.full(R::Weapons));
    VornTreasureStaging refused = staging;
    // The ten inserts left ready true. Clearing it makes the comparison below notice a refused
    // insert that still set the flag.
    refused.ready = false;
    const VornTreasureStaging before = refused;
    EXPECT_FALSE(refused.insert(R::Armor, stagingItem(0, 4)));
    EXPECT_FALSE(refused.insertEnchanted(R::Armor, stagingItem(0, 4)));
    EXPECT_EQ(refused, before);
}

TEST(VornTreasureStaging, insertEnchantedKeepsTheFrameThatInsertOverwrites) {
    VornTreasureStaging staging;
    // Id 0 keeps both slots empty although they carry frame 9, so each insert below meets an old
    // frame.
    staging.weapons[0] = stagingItem(0, 0, 0, 9);
    staging.weapons[1] = stagingItem(0, 0, 0, 9);
    ASSERT_TRUE(staging.insertEnchanted(R::Weapons, stagingItem(20, 5, 2, 1)));
    // Material, id and state come from the new item, while the slot's frame 9 wins over the item's
    // 1.
    EXPECT_EQ(staging.weapons[0], stagingItem(20, 5, 2, 9));
    ASSERT_TRUE(staging.insert(R::Weapons, stagingItem(20, 5, 2, 1)));
    // Slot 0 now has id 5, so the plain insert moves on to slot 1 and there replaces frame 9 with
    // 1.
    EXPECT_EQ(staging.weapons[1], stagingItem(20, 5, 2, 1));
}

TEST(VornTreasureStaging, equalityComparesEveryByteAndStoresAreWatched) {
    VornTreasureStaging a;
    a.gold = 120;
    a.miscellaneous[3] = stagingItem(4, 9, 2, 0);
    VornTreasureStaging b = a;
    EXPECT_EQ(a, b);
    // Each field alone tells two stagings apart, every byte of every item.
    const std::pair<const char*, void (*)(VornTreasureStaging&)> changes[] = {
        {"gold", [](VornTreasureStaging& s) { s.gold = 121; }},
        {"gems", [](VornTreasureStaging& s) { s.gems = 1; }},
        {"ready", [](VornTreasureStaging& s) { s.ready = true; }},
        {"recipient", [](VornTreasureStaging& s) { s.recipient = 2; }},
        {"weapon material", [](VornTreasureStaging& s) { s.weapons[0].material = 1; }},
        {"armor id", [](VornTreasureStaging& s) { s.armor[4].id = 1; }},
        {"item state", [](VornTreasureStaging& s) { s.miscellaneous[3].state = 3; }},
        {"accessory frame", [](VornTreasureStaging& s) { s.accessories[9].frame = 1; }},
    };
    for (const auto& [name, change] : changes) {
        // Starting again from a leaves exactly one difference per round; otherwise the gold change
        // would hide whether later fields are compared.
        b = a;
        change(b);
        EXPECT_NE(a, b) << name;
    }

    const std::function<std::unique_ptr<VornTreasureStaging>()> make = [] {
        return std::make_unique<VornTreasureStaging>();
    };
    // Covers three ways to store: through a method, directly into a field, and by assigning a
    // whole staging.
    test::expectEveryStoreAnnounced<VornTreasureStaging>(
        make, {
                  {"insert", [](VornTreasureStaging& s) { s.insert(R::Accessories, stagingItem(0, 1)); }},
                  {"gold", [](VornTreasureStaging& s) { s.gold = 5; }},
                  {"assignment", [](VornTreasureStaging& s) { s = VornTreasureStaging(); }},
              });
}

TEST(VornTreasureStagingState, checkRefusesAnyOtherRevision) {
    VornTreasureStagingState state;
    state.revision = 41;
    EXPECT_NO_THROW(state.check(41));
    // The neighbours 40 and 42 show that the check is equality, not an ordering: a newer revision
    // is as stale as an older one.
    for (const std::uint64_t stale : {std::uint64_t{40}, std::uint64_t{42}, std::uint64_t{0}}) {
        EXPECT_EQ(thrownAs<std::logic_error>([&] { state.check(stale); }), "Stale pending treasure");
    }
}

TEST(VornTreasureStaging, creditAddsGoldAndGemsAndSaturates) {
    VornPurse purse;
    purse.gold = 100;
    purse.gems = 4294967290u;
    VornTreasureStaging staging;
    // An empty staging credits nothing, so the purse comes back equal.
    EXPECT_EQ(vornCreditTreasure(purse, staging), purse);
    staging.gold = 50;
    staging.gems = 10;
    const VornPurse credited = vornCreditTreasure(purse, staging);
    EXPECT_EQ(credited.gold, 150u);
    // 4294967290 + 10 would wrap to 4 in 32 bits; the credit stops at the maximum instead.
    EXPECT_EQ(credited.gems, 4294967295u);
    // The credit is returned in a new purse and the argument keeps its 100 gold.
    EXPECT_EQ(purse.gold, 100u);
    EXPECT_EQ(vornSaturatingAdd(4294967295u, 4294967295u), 4294967295u);
    // Lands exactly on the limit without overflowing, the last sum that needs no clamping.
    EXPECT_EQ(vornSaturatingAdd(4294967294u, 1), 4294967295u);
}

}  // namespace
}  // namespace kestrin
