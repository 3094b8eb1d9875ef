// Spell tables and checks: categories and slots, costs and prices, targets and
// ranges, the cast check in its order, eligibility, owners, the spell-name
// parser over a synthetic spells.vrn, and the healing step of First Aid.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/party_state.h"
#include "model/spell_rules.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"
#include "support/rules/spells_file.h"

namespace kestrin {
namespace {

using Rules = VornLearnedSpellRules;
using Status = VornSpellCheckStatus;
using test::thrownAs;

// A caster of the class at the level with the slot learned and the points.
VornCharacter spellCaster(VornCharacterClass characterClass, std::int32_t level, std::uint64_t slot,
                          std::uint16_t sp) {
    // Starts from the plain test character, so any field not set here keeps that character's
    // value. `hasSpells` and the book are set separately because the cast check asks for both, and
    // some tests later take one of them away.
    VornCharacter character = test::plainCharacter();
    character.characterClass = static_cast<std::uint8_t>(characterClass);
    character.levelPermanent = level;
    character.hasSpells = 1;
    character.learnedSpells.emplace();
    (*character.learnedSpells)[slot] = 1;
    // Points are stored as unsigned 16 bits. A test that wants -1 passes 65535 and relies on the
    // check reading the value back as signed.
    character.currentSp = sp;
    return character;
}

VornPartyState spellParty(const std::vector<VornCharacter>& members) {
    VornPartyState state;
    std::vector<std::uint8_t> ids;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Identities start at 3, so a party position never equals the roster identity behind it:
        // position 0 is owner 3 and position 1 is owner 4. Code that mixed the two up would fail
        // the owner expectations.
        const auto identity = static_cast<std::uint8_t>(i + 3);
        state.roster.characters[identity] = members[i];
        // The copy brings along whatever identity the member was built with, so it is overwritten
        // to agree with its roster place.
        state.roster.characters[identity].identity = identity;
        ids.push_back(identity);
    }
    state.party = VornParty::fromRosterIds(ids);
    return state;
}

TEST(VornLearnedSpellRules, categoriesAndSlots) {
    using C = VornCharacterClass;
    using S = VornSpellCategory;
    EXPECT_EQ(Rules::categoryForClass(C::Paladin), S::Clerical);
    EXPECT_EQ(Rules::categoryForClass(C::Cleric), S::Clerical);
    EXPECT_EQ(Rules::categoryForClass(C::Archer), S::Arcane);
    EXPECT_EQ(Rules::categoryForClass(C::Sorcerer), S::Arcane);
    EXPECT_EQ(Rules::categoryForClass(C::Druid), S::Druidic);
    EXPECT_EQ(Rules::categoryForClass(C::Ranger), S::Druidic);
    // The cast value 10 stands beside the four classes without spells: a class number with no
    // enumerator named here must also give no category instead of falling into one.
    for (const C none : {C::Knight, C::Robber, C::Ninja, C::Barbarian, static_cast<C>(10)}) {
        EXPECT_EQ(Rules::categoryForClass(none), std::nullopt);
    }
    // Slots run from 0 to 38 within a category. Slot 39 and a fourth category value both give
    // nullopt, so callers can pass unchecked numbers.
    EXPECT_EQ(Rules::spellForSlot(S::Arcane, 2), 11);
    EXPECT_EQ(Rules::spellForSlot(S::Clerical, 38), 74);
    EXPECT_EQ(Rules::spellForSlot(S::Druidic, 39), std::nullopt);
    EXPECT_EQ(Rules::spellForSlot(static_cast<S>(3), 0), std::nullopt);
    // The same spell sits in different slots by category, 42 being slot 21 for Clerical and 22 for
    // Arcane. A slot number therefore means nothing without its category.
    EXPECT_EQ(Rules::slotForSpell(S::Clerical, 42), 21u);
    EXPECT_EQ(Rules::slotForSpell(S::Arcane, 42), 22u);
    EXPECT_EQ(Rules::slotForSpell(S::Clerical, 4), std::nullopt);
    // Every category lists 39 distinct spells and holds Awaken and spell 42.
    for (const S category : {S::Clerical, S::Arcane, S::Druidic}) {
        // One entry for each id from 0 to 75. The ASSERT below must stay ahead of the indexing,
        // since a larger id would read past the end.
        std::vector<bool> seen(76, false);
        for (std::uint64_t slot = 0; slot < 39; ++slot) {
            const auto spell = Rules::spellForSlot(category, slot);
            ASSERT_TRUE(spell && *spell <= 75);
            EXPECT_FALSE(seen[*spell]);
            seen[*spell] = true;
            // The lookup has to be the exact inverse of `spellForSlot`. That works only because no
            // id occurs twice in a category.
            EXPECT_EQ(Rules::slotForSpell(category, *spell), slot);
        }
        EXPECT_TRUE(seen[1] && seen[42]);
    }
}

TEST(VornLearnedSpellRules, costsPricesTargetsAndRanges) {
    using C = VornCharacterClass;
    // Spell 11 costs 3 points per level, so level 5 gives 3 * 5 = 15. Its 10 gems do not grow with
    // the level; the cast check below asks for the same 10 at level 3.
    EXPECT_EQ(Rules::cost(11, 5), (VornSpellCost{15, 10}));
    EXPECT_EQ(Rules::cost(16, 5), (VornSpellCost{200, 20}));
    EXPECT_EQ(Rules::cost(60, 0), (VornSpellCost{0, 0}));
    // A fixed price: 5 points at level 9 is no multiple of the level, unlike spell 11.
    EXPECT_EQ(Rules::cost(75, 9), (VornSpellCost{5, 2}));
    // The tables end at 75: id 76 costs nothing.
    EXPECT_EQ(Rules::cost(76, 9), (VornSpellCost{0, 0}));
    // The overload without a level returns the bare table figure, which for spell 11 is the 3
    // points per level used above.
    EXPECT_EQ(Rules::cost(static_cast<VornLearnedSpell>(11)), 3u);
    EXPECT_EQ(Rules::cost(static_cast<VornLearnedSpell>(76)), 0u);
    // The product 3 * 4294967295 does not fit in 32 bits; wrapped, it would come out as
    // 4294967293.
    EXPECT_EQ(Rules::cost(11, 4294967295u).spellPoints, 4294967295u);  // saturates, never wraps

    // The price depends on the class as well as the spell: a Paladin pays 2000 for spell 3 where a
    // Cleric pays 1000, though both learn from the Clerical category.
    EXPECT_EQ(Rules::purchasePrice(3, C::Paladin), 2000u);
    EXPECT_EQ(Rules::purchasePrice(3, C::Cleric), 1000u);
    EXPECT_EQ(Rules::purchasePrice(16, C::Cleric), 20000u);
    EXPECT_EQ(Rules::purchasePrice(1, C::Archer), 200u);
    EXPECT_EQ(Rules::purchasePrice(60, C::Ranger), 1000u);
    EXPECT_EQ(Rules::purchasePrice(76, C::Cleric), 0u);

    // Ids past the table give kind 5, which none of the listed ids up to 75 returns.
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> targets = {
        {0, 3}, {1, 0}, {7, 1}, {19, 6}, {21, 4}, {55, 2}, {70, 4}, {75, 0}, {76, 5}, {255, 5}};
    for (const auto& [id, kind] : targets) {
        // The id is widened to int for the failure message, because a `std::uint8_t` would be
        // streamed as a character.
        EXPECT_EQ(Rules::target(id), kind) << int(id);
    }
    // Unlike the target kinds, the range of an id past the table is 0, the same value that spells
    // 3 and 74 have. A range of 0 thus does not tell an unknown id from a known one.
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> ranges = {
        {0, 2}, {2, 1}, {3, 0}, {65, 2}, {73, 1}, {74, 0}, {76, 0}};
    for (const auto& [id, reach] : ranges) {
        EXPECT_EQ(Rules::range(id), reach) << int(id);
    }
    // Spell 44 is usable, but not in a fight. A usable id is handed back as itself and anything
    // else becomes nullopt.
    EXPECT_EQ(Rules::supportedIn(44, true), std::nullopt);
    EXPECT_EQ(Rules::supportedIn(44, false), 44);
    EXPECT_EQ(Rules::supportedIn(76, false), std::nullopt);
    EXPECT_EQ(Rules::supported(75), 75);
}

TEST(VornLearnedSpellRules, castCheckTestsInItsOrder) {
    using C = VornCharacterClass;
    struct Case {
        const char* name;
        VornCharacter caster;
        std::uint64_t slot;
        std::uint32_t gems;
        bool fight;
        Status expected;
    };
    // These two split the conditions for casting: `bookless` keeps the caster flag but loses the
    // book, while `silent` keeps the book but loses the flag. Each must be NotCastable.
    VornCharacter bookless = spellCaster(C::Sorcerer, 3, 2, 10);
    bookless.learnedSpells.reset();
    VornCharacter silent = spellCaster(C::Sorcerer, 3, 2, 10);
    silent.hasSpells = 0;
    VornCharacter negative = spellCaster(C::Cleric, 1, 1, static_cast<std::uint16_t>(-1));
    // Slot 2 of a Sorcerer is spell 11, at 3 points per level and 10 gems. With 10 points, level 5
    // needs 15 and fails, while level 3 needs 9 and passes. Slot 255 means no choice and is tested
    // before the class, so even a Knight gets NoSpell for it. Points are tested before gems, so a
    // caster short of both hears about the points.
    const std::vector<Case> cases = {
        {"short of points at level 5", spellCaster(C::Sorcerer, 5, 2, 10), 2, 10, false, Status::NotEnoughSpellPoints},
        {"castable at level 3", spellCaster(C::Sorcerer, 3, 2, 10), 2, 10, false, Status::Castable},
        {"one gem short", spellCaster(C::Sorcerer, 3, 2, 10), 2, 9, false, Status::NotEnoughGems},
        {"points before gems", spellCaster(C::Sorcerer, 5, 2, 10), 2, 0, false, Status::NotEnoughSpellPoints},
        {"beacon in a fight", spellCaster(C::Sorcerer, 3, 24, 10), 24, 5, true, Status::NotInFight},
        {"beacon outside", spellCaster(C::Sorcerer, 3, 24, 10), 24, 5, false, Status::Castable},
        {"no slot chosen", spellCaster(C::Sorcerer, 3, 2, 10), 255, 10, false, Status::NoSpell},
        {"slot not learned", spellCaster(C::Sorcerer, 3, 2, 10), 3, 10, false, Status::NotCastable},
        {"slot 39", spellCaster(C::Sorcerer, 3, 2, 10), 39, 10, false, Status::NotCastable},
        {"no book", bookless, 2, 10, false, Status::NotCastable},
        {"does not cast", silent, 2, 10, false, Status::NotCastable},
        {"knight", spellCaster(C::Knight, 3, 2, 10), 2, 10, false, Status::NotCastable},
        {"knight without a slot", spellCaster(C::Knight, 3, 2, 10), 255, 10, false, Status::NoSpell},
        {"negative points", negative, 1, 0, false, Status::NotEnoughSpellPoints},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::check(c.caster, c.slot, c.gems, c.fight), c.expected) << c.name;
    }
    VornCharacter quick = spellCaster(C::Sorcerer, 3, 24, 10);
    // `selectedSpell` holds a slot, not a spell id. The quick check takes no fight argument and
    // answers as if in a fight, so slot 24 is refused as it is in the table above.
    quick.selectedSpell = 24;
    EXPECT_EQ(Rules::quickSpellCheck(quick, 5), Status::NotInFight);
}

TEST(VornLearnedSpellRules, eligibilityAndOwners) {
    using C = VornCharacterClass;
    VornCharacter asleep = spellCaster(C::Cleric, 2, 21, 5);
    asleep.conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    // Position 0 can cast slot 21, position 1 knows it but sleeps, and position 2 knows only slot
    // 36.
    VornPartyState party = spellParty({spellCaster(C::Cleric, 2, 21, 5), asleep, spellCaster(C::Cleric, 2, 36, 50)});
    EXPECT_TRUE(Rules::eligible(party, 0, 21, true));
    EXPECT_FALSE(Rules::eligible(party, 0, 20, true));  // not learned
    EXPECT_FALSE(Rules::eligible(party, 1, 21, true));  // cannot act
    EXPECT_FALSE(Rules::eligible(party, 2, 36, true));  // Town Portal refused in a fight
    EXPECT_TRUE(Rules::eligible(party, 2, 36, false));  // gems are not considered
    // Position 3 is past the three members. `eligible` answers false, whereas `ownerFor` throws
    // for the same position.
    EXPECT_FALSE(Rules::eligible(party, 3, 21, false));
    EXPECT_EQ(Rules::ownerFor(party, 1), 4);
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::ownerFor(party, 3); }), "Invalid spell target index");
    // Position 3 now exists but names id 30, which `spellParty` never filled. `eligible` still
    // answers false, and `ownerFor` gets past the position test and complains about the owner
    // instead.
    party.party.members.push_back(30);
    EXPECT_FALSE(Rules::eligible(party, 3, 21, false));
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::ownerFor(party, 3); }), "Invalid spell target owner");
}

TEST(VornLearnedSpellNames, parsesSeventySevenNamesAsRead) {
    test::SpellsFileOptions options;
    options.names[5] = std::string("\xC0\xE1\xE2", 3);  // bytes kept as they are
    const VornLearnedSpellNames names = VornLearnedSpellNames::parse(test::writeSpellsFile(options));
    ASSERT_EQ(names.names.size(), 77u);
    EXPECT_EQ(names.names[0], "Spell 00");
    EXPECT_EQ(names.names[5], options.names[5]);
    EXPECT_EQ(names.names[76], "Spell 76");
    EXPECT_EQ(names.rawBytes, test::writeSpellsFile(options));
    EXPECT_EQ(names.rawBytes.size(), 77u * 9 - 5);  // "Spell NN" and a zero, one name 5 bytes shorter

    test::SpellsFileOptions longest;
    // The largest table the parser accepts: 77 names of 63 bytes, each with its zero, make 77 * 64
    // = 4928 bytes.
    longest.names.assign(77, std::string(63, 'n'));
    const std::vector<std::uint8_t> largest = test::writeSpellsFile(longest);
    ASSERT_EQ(largest.size(), 4928u);
    EXPECT_EQ(VornLearnedSpellNames::parse(largest).names[76].size(), 63u);
    EXPECT_NE(VornLearnedSpellNames::parse(largest), names);
}

TEST(VornLearnedSpellNames, refusesEveryMalformedResource) {
    // Each case starts from the default, well-formed options and applies its own change, so the
    // refusal can be traced to that change.
    const auto broken = [](auto change) {
        test::SpellsFileOptions options;
        change(options);
        return test::writeSpellsFile(options);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // The total size is tested first: nothing at all, or 4929 bytes, is Incompatible, although
    // that longer file starts with 77 proper names. Then each name must have 1 to 63 bytes and a
    // closing zero, or it is Malformed. Bytes left over after the 77th name are Trailing.
    const std::vector<Case> cases = {
        {"empty", {}, "Incompatible UMBR.CC/spells.vrn resource"},
        {"one byte too long", broken([](auto& o) {
             o.names.assign(77, std::string(63, 'n'));
             o.trailing = {0};
         }),
         "Incompatible UMBR.CC/spells.vrn resource"},
        {"two zeros in a row", broken([](auto& o) { o.names[3].clear(); }), "Malformed UMBR.CC/spells.vrn name"},
        {"name of 64 bytes", broken([](auto& o) { o.names[10] = std::string(64, 'x'); }),
         "Malformed UMBR.CC/spells.vrn name"},
        {"last name unterminated", broken([](auto& o) { o.terminateLast = false; }),
         "Malformed UMBR.CC/spells.vrn name"},
        {"only 76 names", broken([](auto& o) { o.names.pop_back(); }), "Malformed UMBR.CC/spells.vrn name"},
        {"one byte after the table", broken([](auto& o) { o.trailing = {'x'}; }),
         "Trailing UMBR.CC/spells.vrn data"},
        {"a 78th name", broken([](auto& o) { o.names.push_back("Extra"); }), "Trailing UMBR.CC/spells.vrn data"},
    };
    for (const Case& c : cases) {
        // All refusals throw the same type, so the exact message is what tells which check fired.
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] { VornLearnedSpellNames::parse(c.bytes); }), c.message)
            << c.name;
    }
}

TEST(VornLearnedSpellRules, firstAidHealsUpToTheMaximumAndRefusesTheDead) {
    // A plain knight has 12 hit points at most.
    struct Case {
        const char* name;
        std::int16_t hp;
        std::uint8_t unconscious;
        std::uint32_t amount;
        std::int16_t healed;
        bool within;
        std::uint8_t unconsciousAfter;
    };
    // With a maximum of 12, 3 + 5 gives 8 and 3 + 15 is cut to 12. A member already at 20 is
    // neither healed nor lowered, and is reported as not within the maximum. Healing 0 by 6 clears
    // Unconscious, but -10 + 6 = -4 leaves it set.
    const std::vector<Case> cases = {
        {"partial", 3, 0, 5, 8, true, 0},
        {"capped", 3, 0, 15, 12, true, 0},
        {"wakes", 0, 1, 6, 6, true, 0},
        {"overfull keeps its points", 20, 0, 6, 20, false, 0},
        {"stays down", -10, 1, 6, -4, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter member = test::plainCharacter();
        // Hit points are signed values in unsigned storage: -10 is held as 65526.
        member.currentHp = static_cast<std::uint16_t>(c.hp);
        member.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = c.unconscious;
        const VornPartyState party = spellParty({member});
        const VornSpellPreparation prepared = Rules::prepareFirstAid(party, 0, test::kSheetYear, c.amount);
        ASSERT_FALSE(prepared.noEffect);
        // This must be an ASSERT, since the next line indexes the first effect.
        ASSERT_EQ(prepared.effects.size(), 1u);
        const VornSpellEffect& effect = prepared.effects[0];
        // Party position 0 is roster identity 3 in `spellParty`; the effect names the identity,
        // not the position.
        EXPECT_EQ(effect.owner, 3);
        EXPECT_EQ(effect.hp, c.healed);
        EXPECT_EQ(effect.hpWithinMaximum, c.within);
        EXPECT_EQ(effect.conditions[static_cast<std::size_t>(VornCondition::Unconscious)], c.unconsciousAfter);
        EXPECT_FALSE(effect.endurance || effect.ageTemporary);
    }
    // These conditions are refused through `noEffect` with an empty effect list, not by throwing.
    for (const VornCondition beyond : {VornCondition::Dead, VornCondition::Stone, VornCondition::Eradicated}) {
        VornCharacter member = test::plainCharacter();
        member.conditions[static_cast<std::size_t>(beyond)] = 1;
        const VornSpellPreparation prepared = Rules::prepareFirstAid(spellParty({member}), 0, test::kSheetYear, 9);
        EXPECT_TRUE(prepared.noEffect);
        EXPECT_TRUE(prepared.effects.empty());
    }
    // Broken character data, by contrast, throws before any effect is prepared.
    VornCharacter invalid = test::plainCharacter();
    invalid.characterClass = 12;
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::prepareFirstAid(spellParty({invalid}), 0, 610, 1); }),
              "active character has an unsupported race or class");
}

TEST(VornSpellEffect, applyStoresOnlyWhatItCarries) {
    VornCharacter character = test::plainCharacter();
    character.currentHp = 2;
    character.ageTemporary = 7;
    VornSpellEffect effect;
    // The effect carries a final value, not a difference: 2 becomes -4 and not -2.
    effect.hp = -4;
    effect.conditions[static_cast<std::size_t>(VornCondition::Weak)] = 3;
    effect.endurance = 9;
    effect.apply(character);
    EXPECT_EQ(static_cast<std::int16_t>(character.currentHp.get()), -4);
    EXPECT_EQ(character.conditions[static_cast<std::size_t>(VornCondition::Weak)], 3);
    EXPECT_EQ(character.endurancePermanent, 9);
    // `ageTemporary` was left unset in the effect, so the character's own 7 has to survive.
    EXPECT_EQ(character.ageTemporary, 7);
}

}  // namespace
}  // namespace kestrin
