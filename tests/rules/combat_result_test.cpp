// The combat result's defaults, its injury lookup across the inline records
// and the shared overflow list, and the item change records.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "rules/combat_rules.h"
#include "support/model/characters.h"
#include "support/model/watch_probe.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;

TEST(VornCombatResult, startsRefusedWithTheDocumentedDefaults) {
    const VornCombatResult result;
    EXPECT_EQ(result.operation, 0u);
    EXPECT_EQ(result.status, static_cast<std::uint32_t>(VornCombatStatus::Refused));
    EXPECT_EQ(result.participant, -1);
    EXPECT_EQ(result.minute, 480);
    // Six low bits are set in both masks, one for each of the six member places.
    EXPECT_EQ(result.participantsBefore, 0x3F);
    EXPECT_EQ(result.participants, 0x3F);
    EXPECT_EQ(result.targetIdentity, (VornMonsterIdentity{VornMapIdentity(VornSide::Hollin, 20), 5}));
    // Index 215 is the last of the 216 records, so the default pack of 1 is shown to reach the end
    // of the array.
    EXPECT_EQ(result.itemChanges[215].pack, 1);
    EXPECT_EQ(result.injuryCount + result.itemChangeCount + result.memberEffectCount, 0u);
    EXPECT_FALSE(result.actingMonster.has_value());
}

TEST(VornCombatResult, injuriesBeyondTwelveLiveInTheSharedList) {
    VornCombatResult result;
    for (int i = 0; i < 12; ++i) {
        result.injuries[i].damage = i;
    }
    // Records 0 to 11 are inline, and a higher index i is read from the list at i - 12. Index 13
    // therefore finds element 1, the one holding 99.
    result.moreInjuries = std::make_shared<std::vector<VornInjuryRecord>>(2);
    (*result.moreInjuries)[1].damage = 99;
    result.injuryCount = 14;
    EXPECT_EQ(result.injury(11).damage, 11);
    EXPECT_EQ(result.injury(13).damage, 99);
    const VornCombatResult copy = result;
    // Comparing the pointers shows that a copy refers to the same list instead of duplicating it.
    EXPECT_EQ(copy.moreInjuries, result.moreInjuries);
    // Index 14 maps to element 2 of a two-element list. The lookup reports this with the vector's
    // own exception, and does so too for index 12 of a result that was given no list.
    EXPECT_EQ(thrownAs<std::out_of_range>([&] { result.injury(14); }).rfind("vector", 0), 0u);
    EXPECT_EQ(thrownAs<std::out_of_range>([] { VornCombatResult().injury(12); }).rfind("vector", 0), 0u);
}

TEST(VornCombatResult, copyingAnnouncesTheWatchedOptionals) {
    VornCombatResult source;
    source.target = VornMonsterIdentity{VornMapIdentity(VornSide::Umbrane, 3), 7};
    VornCombatResult target;
    // The probe is attached before the assignment, because it must observe the optional being
    // overwritten in place.
    test::WatchProbe probe(target.target);
    target = source;
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(target, source);
}

TEST(VornCombatRules, itemChangesKeepTheFirstStateBeforeOfASlot) {
    VornCharacter before = test::plainCharacter();
    before.identity = 4;
    test::putItem(before.armor, 2, 0, 5, 0, 1);
    VornCharacter middle = before;
    middle.armor[2].state = 0x80;
    middle.miscellaneous[8].material = 3;
    VornCharacter after = middle;
    after.armor[2].frame = 0;

    VornCombatResult result;
    vornRecordItemChanges(result, before, middle);
    // The second call meets the armour slot again: its record keeps the oldest state as before and
    // takes the newest as after. The miscellaneous slot did not change this time, so its record
    // stays and the count remains 2.
    vornRecordItemChanges(result, middle, after);
    ASSERT_EQ(result.itemChangeCount, 2u);
    EXPECT_EQ(result.itemChanges[0].identity, 4);
    EXPECT_EQ(result.itemChanges[0].pack, 1);
    EXPECT_EQ(result.itemChanges[0].slot, 2);
    EXPECT_EQ(result.itemChanges[0].before, before.armor[2]);
    EXPECT_EQ(result.itemChanges[0].after, after.armor[2]);
    EXPECT_EQ(result.itemChanges[1].pack, 3);
    EXPECT_EQ(result.itemChanges[1].slot, 8);

    // Full: the 217th record is refused with the standard range text.
    VornCombatResult crowded;
    VornCharacter blank = test::plainCharacter();
    VornCharacter changed = blank;
    for (VornItemPack* pack : {&changed.weapons, &changed.armor, &changed.accessories, &changed.miscellaneous}) {
        for (VornItem& item : *pack) {
            item.state = 1;
        }
    }
    // Six identities with four packs of nine slots each make 6 * 4 * 9 = 216 records, which fills
    // the array exactly. A seventh identity matches none of them and needs a new one.
    for (std::uint8_t identity = 0; identity < 6; ++identity) {
        blank.identity = identity;
        changed.identity = identity;
        vornRecordItemChanges(crowded, blank, changed);
    }
    EXPECT_EQ(crowded.itemChangeCount, 216u);
    blank.identity = 6;
    changed.identity = 6;
    EXPECT_EQ(thrownAs<std::out_of_range>([&] { vornRecordItemChanges(crowded, blank, changed); }).rfind("array::at", 0),
              0u);
}

}  // namespace
}  // namespace kestrin
