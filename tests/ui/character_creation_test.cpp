// Character creation: which classes the attributes allow, the roll and its
// draws, the class arrow and slot cursor, the free roster slots, the dice
// bouncing in their box and the characters the player creates.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/character_rules.h"
#include "ui/character_creation.h"

namespace kestrin {
namespace {

// The allowed classes as a list, so a failing case reads at a glance.
std::vector<unsigned> creationAllowed(const VornCreateAttributes& attributes) {
    const VornCreateClassFlags flags = vornCreateClasses(attributes);
    std::vector<unsigned> allowed;
    for (unsigned c = 0; c < flags.size(); ++c) {
        // Classes are collected in rising order, so the expected lists must be sorted too: vector
        // equality compares position by position.
        if (flags[c]) allowed.push_back(c);
    }
    return allowed;
}

VornCreateClassFlags creationFlags(const std::vector<unsigned>& allowed) {
    VornCreateClassFlags flags{};
    // The index is not checked here, so a test must name only classes that the flag set holds.
    for (unsigned c : allowed) flags[c] = true;
    return flags;
}

TEST(CharacterCreation, classesEachAttributeThresholdAllows) {
    struct EligibilityCase {
        VornCreateAttributes attributes;  // Mi In Pe En Sp Ac Lu
        std::vector<unsigned> allowed;
    };
    // Rows sit on both sides of a threshold. Might 15 alone allows class 0 and Might 14 nothing;
    // lowering Personality from 13 to 12 in the row for classes 1 and 3 loses both. All attributes
    // at 12 allow class 9, all at 11 none.
    const std::vector<EligibilityCase> cases{
        {{14, 14, 14, 14, 14, 14, 14}, {1, 2, 3, 4, 5, 6, 9}},
        {{12, 12, 12, 12, 12, 12, 12}, {9}},
        {{11, 11, 11, 11, 11, 11, 11}, {}},
        {{15, 3, 3, 3, 3, 3, 3}, {0}},
        {{14, 3, 3, 3, 3, 3, 3}, {}},
        {{13, 3, 13, 13, 3, 3, 3}, {1, 3}},
        {{13, 3, 12, 13, 3, 3, 3}, {}},
        {{3, 13, 3, 3, 3, 13, 3}, {2, 4}},
        {{3, 3, 13, 3, 3, 3, 3}, {3}},
        {{3, 3, 3, 3, 3, 3, 13}, {5}},
        {{3, 3, 3, 3, 13, 13, 3}, {6}},
        {{3, 3, 3, 3, 13, 12, 3}, {}},
        {{3, 3, 3, 15, 3, 3, 3}, {7}},
        {{3, 15, 15, 3, 3, 3, 3}, {3, 4, 8}},
        {{3, 15, 14, 3, 3, 3, 3}, {3, 4}},
        {{3, 12, 12, 12, 11, 3, 3}, {}},
        {{21, 21, 21, 21, 21, 21, 21}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const EligibilityCase& c : cases) {
        // Only the first five attributes are printed, so rows that differ in Accuracy or Luck
        // alone look the same in the message.
        EXPECT_EQ(creationAllowed(c.attributes), c.allowed) << c.attributes[0] << "," << c.attributes[1] << ","
                                                            << c.attributes[2] << "," << c.attributes[3] << ","
                                                            << c.attributes[4];
    }
}

// A tape of one roll: three passes of seven draws of 10 to 79.
std::vector<VornCombatRandom::Draw> creationRollTape(const std::array<std::uint32_t, 21>& values) {
    std::vector<VornCombatRandom::Draw> tape;
    // Each entry holds the range of the draw beside its value, so the tape states which request
    // the value belongs to.
    for (std::uint32_t v : values) tape.push_back({10, 79, v, false});
    return tape;
}

// Each draw is divided before it is added, and the values are picked to show it. Personality draws
// 15, 25 and 60, giving 1 + 2 + 6 = 9, while dividing their sum of 100 would give 10. The cursor
// at 21 shows that one roll takes exactly three passes of seven.
TEST(CharacterCreation, rollAddsThreePassesInAttributeOrder) {
    // Pass by pass over Might .. Luck; each draw divided by 10.
    VornCombatRandom random(creationRollTape({79, 10, 15, 20, 30, 40, 50,  //
                                              79, 19, 25, 29, 39, 49, 59,  //
                                              70, 11, 60, 21, 31, 41, 51}));
    EXPECT_EQ(vornCreateRoll(random), (VornCreateAttributes{21, 3, 9, 6, 9, 12, 15}));
    EXPECT_EQ(random.cursor(), 21u);
}

TEST(CharacterCreation, rollRepeatsFromZeroWhileNoClassIsAllowed) {
    std::array<std::uint32_t, 21> none{};
    none.fill(39);  // 3 + 3 + 3 = 9 everywhere: no class
    std::array<std::uint32_t, 21> luck{};
    luck.fill(10);
    // Luck is the seventh draw of a pass, hence indices 6, 13 and 20. The other attributes get 1 +
    // 1 + 1 = 3.
    luck[6] = luck[13] = luck[20] = 50;  // Luck 15: a Robber
    auto tape = creationRollTape(none);
    const auto second = creationRollTape(luck);
    tape.insert(tape.end(), second.begin(), second.end());
    VornCombatRandom random(tape);
    // Totals start again for the second roll: had the first been carried over, Might would be 9 +
    // 3 = 12 rather than 3. The cursor at 42 counts both rolls.
    EXPECT_EQ(vornCreateRoll(random), (VornCreateAttributes{3, 3, 3, 3, 3, 3, 15}));
    EXPECT_EQ(random.cursor(), 42u);
}

TEST(CharacterCreation, seededRollsArePinned) {
    // A fixed seed gives the same rolls on every run.
    VornCombatRandom random(0x1234u);
    // These values depend on the generator and on the order of the draws, so a change to either
    // shows up here even if the rules for classes stay the same.
    EXPECT_EQ(vornCreateRoll(random), (VornCreateAttributes{19, 13, 8, 17, 13, 13, 16}));
    EXPECT_EQ(vornCreateRoll(random), (VornCreateAttributes{10, 15, 11, 8, 13, 10, 13}));
    // Each roll allowed a class at once: the source stands where 42 draws
    // of 10 to 79 leave it.
    VornCombatRandom twin(0x1234u);
    // The twin must ask for the same range as the roll does. Two rolls of 21 draws make the 42,
    // and comparing the sources afterwards would reveal a draw too many or too few.
    for (int i = 0; i < 42; ++i) (void)twin.range(10, 79);
    EXPECT_EQ(random, twin);
}

TEST(CharacterCreation, arrowStartsAtTheFirstAllowedClass) {
    EXPECT_EQ(vornCreateArrow(creationFlags({4, 9})), 4u);
    EXPECT_EQ(vornCreateArrow(creationFlags({0})), 0u);
    EXPECT_EQ(vornCreateArrow(creationFlags({})), std::nullopt);
}

TEST(CharacterCreation, arrowMovesToTheNextAllowedClass) {
    struct ArrowCase {
        std::vector<unsigned> allowed;
        std::optional<unsigned> current;
        int direction;
        std::optional<unsigned> expected;
    };
    // The arrow looks for the nearest allowed class in the given direction and keeps its place
    // when there is none. From 6 upwards it passes 7 and 8 and lands on 9. The starting class need
    // not be allowed itself, and without an arrow both directions give the first allowed class.
    const std::vector<ArrowCase> cases{
        {{1, 2, 3, 4, 5, 6, 9}, 9u, +1, 9u},       // nothing past the last class
        {{0, 1, 2, 3, 4, 5, 6, 9}, 0u, -1, 0u},    // nothing before the first
        {{1, 2, 3, 4, 5, 6, 9}, 6u, +1, 9u},       // skips 7 and 8
        {{1, 2, 3, 4, 5, 6, 9}, 9u, -1, 6u},
        {{3, 8}, 3u, +1, 8u},
        {{3, 8}, 8u, +1, 8u},
        {{3, 8}, 3u, -1, 3u},
        {{3, 8}, 5u, -1, 3u},                      // from a class that is not allowed
        {{3, 8}, std::nullopt, +1, 3u},            // no arrow yet: the first
        {{3, 8}, std::nullopt, -1, 3u},
        {{}, std::nullopt, +1, std::nullopt},
    };
    for (const ArrowCase& c : cases) {
        EXPECT_EQ(vornMoveCreateArrow(creationFlags(c.allowed), c.current, c.direction), c.expected)
            << c.current.value_or(99) << " by " << c.direction;
    }
}

TEST(CharacterCreation, slotCursorStaysInsideTheList) {
    struct SlotCase {
        std::size_t current, count;
        int direction;
        std::size_t expected;
    };
    // The cursor is held between 0 and count - 1 and does not wrap. With an empty list there is no
    // valid position, and the cursor 2 comes back unchanged in both directions.
    for (const SlotCase& c : std::vector<SlotCase>{
             {0, 5, -1, 0}, {3, 5, -1, 2}, {3, 5, +1, 4}, {4, 5, +1, 4}, {0, 1, +1, 0}, {2, 0, +1, 2}, {2, 0, -1, 2}}) {
        EXPECT_EQ(vornMoveCreateSlot(c.current, c.count, c.direction), c.expected)
            << c.current << "/" << c.count << " by " << c.direction;
    }
}

TEST(CharacterCreation, freeSlotsAreTheUnnamedFacesInOrder) {
    VornRoster roster;
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) roster.characters[slot].name = std::string("Taken");
    // The names are cleared out of order, so the sorted result shows that the slots are listed by
    // number.
    for (std::size_t slot : {23u, 2u, 17u, 0u, 24u, 29u}) roster.characters[slot].name = std::string();
    // Slots 24 to 29 have no face and are never offered.
    EXPECT_EQ(vornCreateSlots(roster), (std::vector<std::uint8_t>{0, 2, 17, 23}));
    EXPECT_EQ(vornCreateSlots(VornRoster()).size(), 24u);
}

TEST(CharacterCreation, diceMoveTurnAndBounceInsideTheirBox) {
    struct DieCase {
        const char* what;
        VornCreateDie before;
        VornCreateDie after;
    };
    // A die is frame, x, y and its two speeds. The step is added first, then a position past an
    // edge is set to the limit and that speed reversed: 140 + 10 = 150 becomes 132 with speed -10.
    // Landing exactly on 132 does not bounce. On the left 12 is already outside, so 22 - 10
    // becomes 13. The right and bottom limits differ between frames, and frame 6 is followed by 0.
    const std::vector<DieCase> cases{
        {"free flight", {0, 50, 40, 5, -3}, {1, 55, 37, 5, -3}},
        {"right edge of the wide frame", {2, 140, 40, 10, 0}, {3, 132, 40, -10, 0}},
        {"right edge exactly reached", {2, 122, 40, 10, 0}, {3, 132, 40, 10, 0}},
        {"left edge at 12", {1, 22, 40, -10, 0}, {2, 13, 40, 10, 0}},
        {"left edge at 13 stays", {1, 23, 40, -10, 0}, {2, 13, 40, -10, 0}},
        {"top edge", {0, 50, 15, 0, -5}, {1, 50, 12, 0, 5}},
        {"bottom edge of the tall frame", {2, 50, 60, 0, 4}, {3, 50, 63, 0, -4}},
        {"bottom edge of a short frame", {0, 50, 70, 0, 4}, {1, 50, 73, 0, -4}},
        {"frame wraps and both bounce", {6, 160, 5, 8, -8}, {0, 136, 12, -8, 8}},
    };
    for (const DieCase& c : cases) {
        // The tested die stands first and last around one in free flight, so a bounce that leaked
        // into a neighbour, or a die left out, would fail.
        std::array<VornCreateDie, 3> dice{c.before, VornCreateDie{4, 60, 30, 1, 1}, c.before};
        vornAdvanceCreateDice(dice);
        EXPECT_EQ(dice[0], c.after) << c.what;
        EXPECT_EQ(dice[2], c.after) << c.what;
        EXPECT_EQ(dice[1], (VornCreateDie{5, 61, 31, 1, 1})) << c.what;
    }
}

VornGameplayContext creationContext(std::uint16_t day, std::uint16_t year) {
    VornGameplayContext context;
    context.day = day;
    context.year = year;
    context.effects[5] = 7;  // the party armour value plays no part in creation
    return context;
}

// All seven values differ, so two attributes stored in each other's place cannot go unnoticed.
const VornCreateAttributes kCreationRolls{15, 14, 16, 13, 12, 11, 17};

TEST(CharacterCreation, createdClericOfTheFirstSide) {
    const auto [c, inputs] = vornCreatedCharacter(5, "Wren", 3, kCreationRolls, {VornSide::Hollin, 3},
                                                  creationContext(300, 620));
    EXPECT_EQ(c.identity, 5);
    EXPECT_EQ(c.name.get(), "Wren");
    EXPECT_EQ(c.sex, 1);
    EXPECT_EQ(c.race, 1);
    EXPECT_EQ(c.characterClass, 3);
    EXPECT_EQ(c.lodgingSide, 0);
    EXPECT_EQ(c.lodgingMap, 3);
    EXPECT_EQ(c.levelPermanent, 1);
    // 300 - 256 = 44. The birth year below is the current year less 18: 620 - 18 = 602.
    EXPECT_EQ(c.birthDay, 44);  // the low byte of day 300
    EXPECT_EQ(c.birthYear, 602);
    EXPECT_EQ(c.intellectPermanent, 14);
    EXPECT_EQ(c.personalityPermanent, 16);
    EXPECT_EQ(c.endurancePermanent, 13);
    EXPECT_EQ(inputs.mightPermanent, 15);
    EXPECT_EQ(inputs.speedPermanent, 12);
    EXPECT_EQ(inputs.accuracyPermanent, 11);
    EXPECT_EQ(inputs.luck->luckPermanent, 17);
    EXPECT_EQ(c.skills, (std::array<std::uint8_t, 18>{}));  // neither a Cleric nor race 1 brings one
    std::array<std::uint8_t, 39> book{};
    // The book has one byte per spell, and comparing it whole also catches a spell that should not
    // be there. Spell 21 is the one selected below.
    book[21] = book[1] = book[14] = 1;
    EXPECT_EQ(*c.learnedSpells, book);
    EXPECT_EQ(c.hasSpells, 1);
    EXPECT_EQ(c.selectedSpell, 21);
    // Fire, cold, electricity, poison, energy, magic.
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(VornCharacterRules::sheetResistance(c, &inputs, i), i < 4 ? 0 : 5) << i;
    }
    const VornCharacterRulesContext rules{620, 0};
    // Checked first so that the comparison of spell points below cannot pass with zero on both
    // sides.
    EXPECT_GT(VornCharacterRules::maxSp(c, rules), 0);
    EXPECT_EQ(c.currentHp, VornCharacterRules::maxHp(c, rules));
    EXPECT_EQ(c.currentSp, VornCharacterRules::maxSp(c, rules));
    EXPECT_EQ(c.conditions, (std::array<std::uint8_t, 16>{}));
}

TEST(CharacterCreation, createdCharactersByFaceClassAndSide) {
    struct CreatedCase {
        std::uint8_t portrait;
        unsigned characterClass;
        VornSide side;
        std::uint8_t sex, race;
        std::int32_t level;
        std::vector<std::size_t> skills;
        std::vector<std::size_t> spells;  // the first is the quick-fight spell
        std::array<int, 6> resistances;
    };
    // Both Umbrane rows start at level 5 and the Hollin rows at 1. The two race 0 rows share skill
    // 14 and the resistances of 7 although their classes differ.
    const std::vector<CreatedCase> cases{
        {23, 8, VornSide::Umbrane, 1, 0, 5, {6, 14}, {20, 1, 11, 23}, {7, 7, 7, 7, 7, 7}},
        {12, 0, VornSide::Hollin, 0, 3, 1, {1, 16}, {}, {5, 5, 5, 20, 5, 0}},
        {9, 4, VornSide::Umbrane, 1, 2, 5, {4, 17}, {22, 0, 25}, {2, 2, 2, 2, 2, 20}},
        {16, 9, VornSide::Hollin, 0, 4, 1, {11}, {20, 1}, {10, 10, 10, 0, 0, 0}},
        {0, 5, VornSide::Hollin, 0, 0, 1, {0, 14}, {}, {7, 7, 7, 7, 7, 7}},
        {6, 1, VornSide::Hollin, 0, 1, 1, {5}, {21}, {0, 0, 0, 0, 5, 5}},
    };
    for (const CreatedCase& e : cases) {
        const auto [c, inputs] = vornCreatedCharacter(e.portrait, "Tester", e.characterClass, kCreationRolls,
                                                      {e.side, 2}, creationContext(12, 700));
        const std::string what = std::to_string(e.portrait) + "/" + std::to_string(e.characterClass);
        EXPECT_EQ(c.identity, e.portrait) << what;
        EXPECT_EQ(c.sex, e.sex) << what;
        EXPECT_EQ(c.race, e.race) << what;
        EXPECT_EQ(c.levelPermanent, e.level) << what;
        EXPECT_EQ(c.lodgingSide, static_cast<std::uint8_t>(e.side)) << what;
        EXPECT_EQ(c.birthYear, 682) << what;
        std::array<std::uint8_t, 18> skills{};
        // The listed indices become full arrays, so an extra skill or spell fails as surely as a
        // missing one.
        for (std::size_t s : e.skills) skills[s] = 1;
        EXPECT_EQ(c.skills, skills) << what;
        std::array<std::uint8_t, 39> book{};
        for (std::size_t s : e.spells) book[s] = 1;
        EXPECT_EQ(*c.learnedSpells, book) << what;
        EXPECT_EQ(c.hasSpells, e.spells.empty() ? 0 : 1) << what;
        // 255 means that no spell is selected. The test for an empty list also keeps front() from
        // being called on it, which would be undefined.
        EXPECT_EQ(c.selectedSpell, e.spells.empty() ? 255 : e.spells.front()) << what;
        for (unsigned i = 0; i < 6; ++i) {
            EXPECT_EQ(VornCharacterRules::sheetResistance(c, &inputs, i), e.resistances[i]) << what << " " << i;
        }
        // The year matches the creation context, so the maxima are worked out for the character's
        // age at creation.
        const VornCharacterRulesContext rules{700, 0};
        EXPECT_EQ(c.currentHp, VornCharacterRules::maxHp(c, rules)) << what;
        EXPECT_EQ(c.currentSp, VornCharacterRules::maxSp(c, rules)) << what;
    }
}

TEST(CharacterCreation, invalidCharactersAreRefused) {
    struct InvalidCase {
        std::uint8_t portrait;
        std::string name;
        unsigned characterClass;
    };
    // Each row breaks one rule: portrait above 23, class above 9, empty name, eleven characters,
    // and a zero byte inside the name. The last needs the explicit length 4, since a string built
    // from the bare literal would end at "Wr".
    const std::vector<InvalidCase> cases{
        {24, "Wren", 0}, {0, "Wren", 10}, {0, "", 0}, {0, "Elevenchars", 0}, {0, std::string("Wr\0n", 4), 0}};
    for (const InvalidCase& c : cases) {
        try {
            (void)vornCreatedCharacter(c.portrait, c.name, c.characterClass, kCreationRolls, {VornSide::Hollin, 1},
                                       creationContext(1, 620));
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "accepted " << int(c.portrait) << " " << c.name.size() << " " << c.characterClass;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid created character");
        }
    }
    // The largest accepted values together: portrait 23, class 9 and a name of ten characters,
    // kept whole.
    EXPECT_EQ(vornCreatedCharacter(23, "Tenletters", 9, kCreationRolls, {VornSide::Hollin, 1}, creationContext(1, 620))
                  .first.name.get(),
              "Tenletters");
}

}  // namespace
}  // namespace kestrin
