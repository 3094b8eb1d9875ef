// Character record: level, worst condition and whether it can act, portrait
// names, the English tables, pack compaction, the blank records and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/character.h"

namespace kestrin {
namespace {

// Starts from a default character and stores strength 1 in the slot of each listed condition. The
// enumerator's numeric value is used directly as the index into `conditions`, so enum order and
// array layout must stay in step. An empty list leaves the character as constructed, which the
// first row of the table below expects to read as Good.
VornCharacter withConditions(const std::vector<VornCondition>& present) {
    VornCharacter character;
    for (const VornCondition condition : present) {
        character.conditions[static_cast<std::size_t>(condition)] = 1;
    }
    return character;
}

// The pairs show that a worse condition hides a lesser one completely. Asleep alone stops the
// character, but Asleep with Confused reports Confused and the character can act again, so
// `canAct` must look at the worst condition and not at each one present.
TEST(VornCharacter, onlyTheWorstConditionDecidesWhetherItCanAct) {
    using C = VornCondition;
    struct Case {
        std::vector<VornCondition> present;
        VornCondition worst;
        bool canAct;
    };
    const std::vector<Case> cases = {
        {{}, C::Good, true},
        {{C::Asleep}, C::Asleep, false},
        {{C::Asleep, C::Confused}, C::Confused, true},
        {{C::Depressed}, C::Depressed, true},
        {{C::Cursed, C::Drunk}, C::Drunk, true},
        {{C::Paralyzed}, C::Paralyzed, false},
        {{C::Unconscious}, C::Unconscious, false},
        {{C::Dead}, C::Dead, false},
        {{C::Stone, C::Cursed}, C::Stone, false},
        {{C::Eradicated}, C::Eradicated, false},
    };
    for (const Case& c : cases) {
        const VornCharacter character = withConditions(c.present);
        // The rows carry no name of their own, so the expected worst condition labels a failing
        // row.
        SCOPED_TRACE(std::string(vornConditionName(c.worst)));
        EXPECT_EQ(character.worstCondition(), c.worst);
        EXPECT_EQ(character.canAct(), c.canAct);
    }
    // Any nonzero strength counts as present.
    VornCharacter weak;
    // Slot 2 is written by number here, which also ties Weak to index 2 of the array.
    weak.conditions[2] = 200;
    EXPECT_EQ(weak.worstCondition(), VornCondition::Weak);
}

// The level is permanent plus temporary, held within bounds: 3 - 5 = -2 becomes 0, and 3 + 2 gives
// 5.
TEST(VornCharacter, currentLevelAddsTheModifierAndStopsAtZero) {
    VornCharacter character;
    character.levelPermanent = 3;
    character.levelTemporary = -5;
    EXPECT_EQ(character.currentLevel(), 0);
    character.levelTemporary = 2;
    EXPECT_EQ(character.currentLevel(), 5);
    // The temporary part is still 2 from the step above, so the true sum lies past the 32-bit
    // range. The result must stay at the maximum; a plain 32-bit signed addition would overflow,
    // which is undefined behaviour.
    character.levelPermanent = INT32_MAX;
    EXPECT_EQ(character.currentLevel(), INT32_MAX);
}

// The number in the file name is the identity plus one, padded to two digits: 0 gives char01 and
// 23 gives char24. From 24 on there is no name, and callers must handle the empty optional.
TEST(VornCharacter, portraitNamesExistForTheFirstTwentyFourIdentities) {
    VornCharacter character;
    character.identity = 0;
    EXPECT_EQ(character.portraitResourceName(), "char01.fac");
    character.identity = 23;
    EXPECT_EQ(character.portraitResourceName(), "char24.fac");
    character.identity = 24;
    EXPECT_EQ(character.portraitResourceName(), std::nullopt);
    character.identity = 29;
    EXPECT_EQ(character.portraitResourceName(), std::nullopt);
}

TEST(VornCharacter, namesClassesAndConditionsInEnglish) {
    EXPECT_EQ(vornClassName(VornCharacterClass::Knight), "Knight");
    EXPECT_EQ(vornClassName(VornCharacterClass::Ranger), "Ranger");
    // The cast makes a value the name table has no entry for. The lookup must answer "Unknown"
    // rather than index past its end; the condition 17 below checks the same rule.
    EXPECT_EQ(vornClassName(static_cast<VornCharacterClass>(10)), "Unknown");
    EXPECT_EQ(vornConditionName(VornCondition::HeartBroken), "Heart Broken");
    EXPECT_EQ(vornConditionName(VornCondition::InLove), "In Love");
    EXPECT_EQ(vornConditionName(VornCondition::Good), "Good");
    EXPECT_EQ(vornConditionName(static_cast<VornCondition>(17)), "Unknown");
}

TEST(VornCharacter, aDefaultCharacterHasNoSpellBookAndNoQuickFightSpell) {
    const VornCharacter character;
    EXPECT_EQ(character.selectedSpell, 255);
    // An absent book is a different state from a present book without spells, which the blank
    // character in the next test has.
    EXPECT_FALSE(character.learnedSpells.has_value());
    EXPECT_EQ(character.name.get(), "");
    EXPECT_EQ(character.worstCondition(), VornCondition::Good);
}

TEST(VornCharacter, theBlankCharacterHasAnEmptyPresentSpellBook) {
    const VornCharacter blank = vornDeletedCharacter(7);
    EXPECT_EQ(blank.identity, 7);
    EXPECT_EQ(blank.selectedSpell, 0);
    // This has to be an ASSERT, because the next line dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(blank.learnedSpells.has_value());
    EXPECT_EQ(blank.learnedSpells->plain(), (std::array<std::uint8_t, 39>{}));
    EXPECT_EQ(blank.worstCondition(), VornCondition::Good);
    // Comparing against a default character changed in just three places shows that the blank one
    // differs from it in identity, selected spell and the present but empty book, and in nothing
    // else that equality covers.
    VornCharacter expected;
    expected.identity = 7;
    expected.selectedSpell = 0;
    expected.learnedSpells.emplace();
    EXPECT_EQ(blank, expected);

    const VornCombatInputs inputs = vornDeletedCombatInputs();
    ASSERT_TRUE(inputs.luck && inputs.resistances && inputs.poisonResistance);
    EXPECT_EQ(*inputs.resistances, VornCombatInputs::Resistances{});
    EXPECT_EQ(inputs.experience, 0u);
    // Default inputs have no luck value at all, so blank inputs remain distinguishable from inputs
    // that were never supplied.
    EXPECT_FALSE(VornCombatInputs{}.luck.has_value());
}

TEST(VornCharacter, copiesEveryFieldAndMovesTheName) {
    VornCharacter source = vornDeletedCharacter(3);
    source.name = std::string("A name long enough to need the heap");
    source.weapons[2] = VornItem{1, 2, 3, 4};
    // Index 38 is the last of the 39 entries, so a copy that stopped short would fail the
    // comparison.
    source.learnedSpells.value()[38] = 1;
    VornCharacter copy = source;
    EXPECT_EQ(copy, source);

    VornCharacter target;
    // `copy` is moved from here and not read again. `source` still serves as the reference because
    // the earlier copy was independent of it.
    target = std::move(copy);
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.name.get(), "A name long enough to need the heap");

    VornCharacter bookless;
    target = bookless;  // an absent book makes the target's absent
    EXPECT_FALSE(target.learnedSpells.has_value());
}

// The items in slots 2, 5 and 8 end up in 0, 1 and 2 in the same order. Slot 4 is dropped because
// the second value of an item is its id, and id 0 marks a free slot.
TEST(VornItemPack, compactingKeepsOrderAndClearsTheTail) {
    VornItemPack pack{};
    pack[2] = VornItem{5, 12, 1, 0};
    pack[5] = VornItem{6, 13, 2, 3};
    pack[8] = VornItem{7, 14, 3, 0};
    pack[4] = VornItem{9, 0, 9, 9};  // id 0: empty whatever else it holds
    // Most slots are free, yet there is no tail capacity while slot 8 is taken: gaps ahead of an
    // item do not count until compaction has closed them.
    EXPECT_FALSE(vornItemHasTailCapacity(pack));

    vornCompactItems(pack);
    EXPECT_EQ(pack[0], (VornItem{5, 12, 1, 0}));
    EXPECT_EQ(pack[1], (VornItem{6, 13, 2, 3}));
    EXPECT_EQ(pack[2], (VornItem{7, 14, 3, 0}));
    // The slots behind the kept items must be fully reset, or the moved items would remain there
    // as duplicates.
    for (std::size_t slot = 3; slot < pack.size(); ++slot) {
        EXPECT_EQ(pack[slot], VornItem{}) << slot;
    }
    EXPECT_TRUE(vornItemHasTailCapacity(pack));

    VornItemPack empty{};
    // A free slot may still hold leftover values in its other fields. Compaction wipes those too,
    // so the result equals a pack that was never used.
    empty[0] = VornItem{3, 0, 3, 3};
    vornCompactItems(empty);
    EXPECT_EQ(empty, VornItemPack{});
}

}  // namespace
}  // namespace kestrin
