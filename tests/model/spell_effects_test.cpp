// Member and party spell effects: curing, lowering, revival, Divine
// Intervention, Awaken, the food and light spells, Power Cure over a forced
// roll, and the party spells' stores into the gameplay context.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/party_state.h"
#include "model/spell_rules.h"
#include "rules/gameplay_context.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using Rules = VornLearnedSpellRules;
using test::thrownAs;

// The enumerator's value doubles as the slot in the 16 condition counters, so one index serves
// both a character's own conditions and the array a prepared effect carries.
constexpr std::size_t effectIndex(VornCondition condition) { return static_cast<std::size_t>(condition); }

// The plain adventurer (12 hit points at most) with hit points and conditions.
VornCharacter effectMember(std::int16_t hp, std::vector<std::pair<VornCondition, std::uint8_t>> conditions = {}) {
    VornCharacter character = test::plainCharacter();
    // The cast lets callers pass points below zero: -7 goes into the unsigned field as 65529, and
    // the spell rules have to read it back as a value below one.
    character.currentHp = static_cast<std::uint16_t>(hp);
    for (const auto& [condition, counter] : conditions) {
        character.conditions[effectIndex(condition)] = counter;
    }
    return character;
}

// Members at roster identities 5, 6, ...; `order` lists the active party by
// member index (repeats allowed), all members in order when empty.
VornPartyState effectParty(const std::vector<VornCharacter>& members, std::vector<std::size_t> order = {}) {
    VornPartyState state;
    for (std::size_t i = 0; i < members.size(); ++i) {
        state.roster.characters[i + 5] = members[i];
        // The assignment above copies the whole character, identity included, so the slot's own
        // number must be written after it. Without this, members made from the same plain sheet
        // would share one identity.
        state.roster.characters[i + 5].identity = static_cast<std::uint8_t>(i + 5);
    }
    if (order.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) order.push_back(i);
    }
    std::vector<std::uint8_t> ids;
    // Offsetting by 5 keeps party positions and roster identities apart, so a rule that mixes them
    // up fails the owner checks. An order of {0, 1, 2, 0} becomes the identities 5, 6, 7, 5.
    for (const std::size_t index : order) ids.push_back(static_cast<std::uint8_t>(index + 5));
    state.party = VornParty::fromRosterIds(ids);
    return state;
}

// Casts at position 0 of a party of one, with no caster named, so the single effect expected back
// belongs to roster identity 5.
VornSpellPreparation effectOn(VornLearnedSpell spell, const VornCharacter& member) {
    return Rules::prepareEffect(spell, effectParty({member}), 0, test::kSheetYear, std::nullopt, false);
}

// Each row is cast through effectOn, and the one effect it returns is compared in its points and
// in all 16 condition counters.
TEST(VornSpellEffects, curesAndHealsChangeOnlyWhatTheyTouch) {
    using C = VornCondition;
    struct Case {
        const char* name;
        VornLearnedSpell spell;
        VornCharacter member;
        std::int16_t hp;
        std::vector<std::pair<C, std::uint8_t>> after;  // conditions expected, the others as before
    };
    // The lowering spells 67 and 68 take 3 off a counter but leave at least 1 of a condition that
    // was present: disease 5 becomes 2, disease 3 becomes 1, and poison 10 becomes 7. Healing
    // stops at the maximum of 12, so 3 + 15 gives 12 while 3 + 6 gives 9. A member already at 20
    // is not cut down to 12.
    const std::vector<Case> cases = {
        {"poison cured on the dead", 9, effectMember(0, {{C::Poisoned, 9}, {C::Dead, 1}}), 0,
         {{C::Poisoned, 0}, {C::Dead, 1}}},
        {"stone cured though stone stops healing", 64, effectMember(4, {{C::Stone, 1}}), 4, {{C::Stone, 0}}},
        {"weak cured, awake with points", 59, effectMember(5, {{C::Weak, 2}, {C::Unconscious, 1}}), 5,
         {{C::Weak, 0}, {C::Unconscious, 0}}},
        {"paralysis cured, no points stays down", 8, effectMember(0, {{C::Paralyzed, 4}, {C::Unconscious, 1}}), 0,
         {{C::Paralyzed, 0}, {C::Unconscious, 1}}},
        {"disease 5 lowered to 2", 67, effectMember(6, {{C::Diseased, 5}}), 6, {{C::Diseased, 2}}},
        {"disease 3 lowered to 1", 67, effectMember(6, {{C::Diseased, 3}}), 6, {{C::Diseased, 1}}},
        {"no disease stays none", 67, effectMember(6), 6, {{C::Diseased, 0}}},
        {"poison 10 lowered on the dead", 68, effectMember(0, {{C::Poisoned, 10}, {C::Dead, 1}}), 0,
         {{C::Poisoned, 7}, {C::Dead, 1}}},
        {"heal 15 capped at the maximum", 10, effectMember(3), 12, {}},
        {"heal 6", 26, effectMember(3, {{C::Unconscious, 1}}), 9, {{C::Unconscious, 0}}},
        {"overfull keeps its points", 49, effectMember(20), 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornSpellPreparation prepared = effectOn(c.spell, c.member);
        EXPECT_FALSE(prepared.noEffect);
        ASSERT_EQ(prepared.effects.size(), 1u);
        const VornSpellEffect& effect = prepared.effects[0];
        EXPECT_EQ(effect.owner, 5);
        EXPECT_EQ(effect.hp, c.hp);
        // Starting from the member's own counters and overwriting only the listed ones makes the
        // comparison fail if a spell also touches a condition the row does not name.
        std::array<std::uint8_t, 16> expected = c.member.conditions.plain();
        for (const auto& [condition, counter] : c.after) expected[effectIndex(condition)] = counter;
        EXPECT_EQ(effect.conditions, expected);
        // Both fields are optional, and an empty one means the spell leaves that value alone. Even
        // a stored zero would count as set here.
        EXPECT_FALSE(effect.endurance || effect.ageTemporary);
    }
    // The dedicated call and spell 59 through the general one must give equal preparations, so a
    // change to either path has to keep the other in step.
    EXPECT_EQ(Rules::prepareRevitalize(effectParty({effectMember(5, {{C::Weak, 2}})}), 0, test::kSheetYear),
              effectOn(59, effectMember(5, {{C::Weak, 2}})));
    // Healing is refused on the dead, unlike the poison spells in the table above, which still
    // work on them. A refusal is reported through noEffect with an empty list, not by an
    // exception.
    const VornSpellPreparation deadHeal = effectOn(26, effectMember(0, {{C::Dead, 1}}));
    EXPECT_TRUE(deadHeal.noEffect);
    EXPECT_TRUE(deadHeal.effects.empty());
}

TEST(VornSpellEffects, revivalCostsEnduranceAndAge) {
    using C = VornCondition;
    VornCharacter dead = effectMember(-7, {{C::Dead, 1}, {C::Unconscious, 1}, {C::Weak, 2}});
    dead.endurancePermanent = 10;
    VornSpellPreparation raised = effectOn(56, dead);
    ASSERT_EQ(raised.effects.size(), 1u);
    EXPECT_EQ(raised.effects[0].hp, 1);
    EXPECT_EQ(raised.effects[0].endurance, 9);
    EXPECT_EQ(raised.effects[0].ageTemporary, std::nullopt);
    std::array<std::uint8_t, 16> expected{};
    // Raising clears Dead and Unconscious together, but Weak keeps its counter of 2.
    expected[effectIndex(C::Weak)] = 2;
    EXPECT_EQ(raised.effects[0].conditions, expected);

    // Endurance does not drop below 1: the previous cast took 10 to 9, while this one leaves 1 as
    // it is.
    dead.endurancePermanent = 1;
    EXPECT_EQ(effectOn(56, dead).effects[0].endurance, 1);

    // Dead and stone: raised from death but not healed, still stone.
    const VornSpellPreparation stone = effectOn(56, effectMember(3, {{C::Dead, 1}, {C::Stone, 1}}));
    ASSERT_EQ(stone.effects.size(), 1u);
    // The member came in with 3 points, yet the result is 0, so the old points are not carried
    // over when stone blocks the healing.
    EXPECT_EQ(stone.effects[0].hp, 0);
    EXPECT_EQ(stone.effects[0].conditions[effectIndex(C::Stone)], 1);
    EXPECT_EQ(stone.effects[0].conditions[effectIndex(C::Dead)], 0);

    VornCharacter gone = effectMember(4, {{C::Eradicated, 1}, {C::Dead, 1}});
    gone.ageTemporary = 248;
    const VornSpellPreparation restored = effectOn(58, gone);
    ASSERT_EQ(restored.effects.size(), 1u);
    EXPECT_EQ(restored.effects[0].hp, 4);
    EXPECT_EQ(restored.effects[0].ageTemporary, 250);
    EXPECT_EQ(restored.effects[0].endurance, 14);
    EXPECT_EQ(restored.effects[0].conditions[effectIndex(C::Eradicated)], 0);
    // Spell 58 lifts only the eradication. The member keeps the 4 points and stays dead, so a
    // raise with spell 56 would still be needed afterwards.
    EXPECT_EQ(restored.effects[0].conditions[effectIndex(C::Dead)], 1);

    // Each revival spell accepts only its own condition: 56 refuses a member who is eradicated but
    // not dead, and 58 one who is merely dead.
    for (const auto& [spell, member] : {std::pair{56, effectMember(4, {{C::Eradicated, 1}})},
                                        std::pair{58, effectMember(0, {{C::Dead, 1}})}}) {
        const VornSpellPreparation refused = effectOn(static_cast<VornLearnedSpell>(spell), member);
        EXPECT_TRUE(refused.noEffect);
        EXPECT_TRUE(refused.effects.empty());
    }
}

TEST(VornSpellEffects, divineInterventionRestoresEveryMemberButTheEradicated) {
    using C = VornCondition;
    VornCharacter caster = effectMember(2, {{C::Cursed, 1}});
    VornCharacter gone = effectMember(3, {{C::Eradicated, 1}, {C::Poisoned, 4}});
    const VornCharacter sleeper = effectMember(-2, {{C::Asleep, 1}, {C::Unconscious, 1}});
    // The caster is listed twice: each position gets its own effect.
    const VornPartyState party = effectParty({caster, gone, sleeper}, {0, 1, 2, 0});
    // The caster is named by roster identity 5, not by party position, and no target is given
    // because the spell covers the whole party.
    const VornSpellPreparation prepared = Rules::prepareEffect(16, party, std::nullopt, test::kSheetYear, 5, false);
    ASSERT_EQ(prepared.effects.size(), 4u);
    std::array<std::uint8_t, 16> eradicatedOnly{};
    eradicatedOnly[effectIndex(C::Eradicated)] = 1;
    const std::array<std::uint8_t, 16> none{};
    EXPECT_EQ(prepared.effects[0].owner, 5);
    EXPECT_EQ(prepared.effects[0].ageTemporary, test::plainCharacter().ageTemporary.get() + 5);
    EXPECT_EQ(prepared.effects[0].hp, 12);
    EXPECT_EQ(prepared.effects[0].conditions, none);
    EXPECT_EQ(prepared.effects[1].hp, 3);
    // Poison 4 is gone although the member stays eradicated with the same 3 points: the other
    // conditions are cleared even where healing is withheld.
    EXPECT_EQ(prepared.effects[1].conditions, eradicatedOnly);
    EXPECT_EQ(prepared.effects[1].ageTemporary, std::nullopt);
    EXPECT_EQ(prepared.effects[2].hp, 12);
    EXPECT_EQ(prepared.effects[2].conditions, none);
    // Both entries for the caster are worked out from the unchanged party, so each holds the age
    // plus 5. Applying the first before preparing the second would give plus 10.
    EXPECT_EQ(prepared.effects[3], prepared.effects[0]);

    // Identity 9 belongs to nobody in this party, which holds 5, 6 and 7. A caster left out
    // altogether gets a different message below.
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  [&] { Rules::prepareEffect(16, party, std::nullopt, test::kSheetYear, 9, false); }),
              "Invalid Divine Intervention caster");
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  [&] { Rules::prepareEffect(16, party, std::nullopt, test::kSheetYear, std::nullopt, false); }),
              "Divine Intervention requires its caster owner");
}

TEST(VornSpellEffects, awakenFoodAndLightTakeNoTarget) {
    using C = VornCondition;
    const VornCharacter asleep = effectMember(4, {{C::Asleep, 1}, {C::Unconscious, 1}, {C::Weak, 1}});
    const VornCharacter down = effectMember(0, {{C::Asleep, 1}, {C::Unconscious, 1}});
    VornPartyState party = effectParty({asleep, down}, {0, 1, 0});
    // Position 2 is passed as a target and has no influence: the result equals prepareAwaken,
    // which takes none.
    const VornSpellPreparation awake = Rules::prepareEffect(1, party, 2, test::kSheetYear, std::nullopt, false);
    EXPECT_EQ(awake, Rules::prepareAwaken(party));
    // Three positions yield two effects, because Awaken handles a repeated member once, where
    // Divine Intervention gives one effect per position.
    ASSERT_EQ(awake.effects.size(), 2u);
    EXPECT_EQ(awake.effects[0].owner, 5);
    EXPECT_EQ(awake.effects[0].conditions[effectIndex(C::Asleep)], 0);
    EXPECT_EQ(awake.effects[0].conditions[effectIndex(C::Unconscious)], 0);
    EXPECT_EQ(awake.effects[0].conditions[effectIndex(C::Weak)], 1);
    EXPECT_EQ(awake.effects[1].owner, 6);
    EXPECT_EQ(awake.effects[1].conditions[effectIndex(C::Asleep)], 0);
    // Waking clears Unconscious only for a member with points left: the one with 4 gets up, the
    // one with 0 stays down.
    EXPECT_EQ(awake.effects[1].conditions[effectIndex(C::Unconscious)], 1);

    // Four members and a nearly full larder: the 16-bit food count wraps.
    party = effectParty({asleep, down, asleep, down});
    party.food = 65534;
    const VornSpellPreparation fed = Rules::prepareEffect(6, party, std::nullopt, test::kSheetYear, std::nullopt, false);
    // One unit is added per member: 65534 + 4 = 65538, which wraps past 65536 to 2.
    EXPECT_EQ(fed.food, 2);
    EXPECT_TRUE(fed.effects.empty());

    // The recorded value is the opposite of the last argument: false gives sceneWasLit true, and
    // true gives false.
    EXPECT_TRUE(Rules::prepareEffect(42, party, std::nullopt, test::kSheetYear, std::nullopt, false).sceneWasLit);
    EXPECT_FALSE(Rules::prepareEffect(42, party, std::nullopt, test::kSheetYear, std::nullopt, true).sceneWasLit);
}

TEST(VornSpellEffects, targetsOnlyForMemberSpells) {
    const VornPartyState party = effectParty({effectMember(4)});
    // A member spell without a target, and a spell that is no member effect.
    for (const VornLearnedSpell spell : {7, 10, 56, 3, 52, 75}) {
        SCOPED_TRACE(static_cast<int>(spell));
        // A missing target yields a default preparation instead of an exception, even for spells 3
        // and 52, which throw below once a target is given.
        EXPECT_EQ(Rules::prepareEffect(spell, party, std::nullopt, test::kSheetYear, std::nullopt, false),
                  VornSpellPreparation{});
    }
    for (const VornLearnedSpell spell : {3, 52, 0, 76}) {
        SCOPED_TRACE(static_cast<int>(spell));
        EXPECT_EQ(thrownAs<std::invalid_argument>(
                      [&] { Rules::prepareEffect(spell, party, 0, test::kSheetYear, std::nullopt, false); }),
                  "Unsupported member spell effect");
    }
    // Spell 10 is a valid member spell, so the failure comes from the index alone: with one
    // member, position 1 is the first past the end.
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  [&] { Rules::prepareEffect(10, party, 1, test::kSheetYear, std::nullopt, false); }),
              "Invalid spell target index");
}

TEST(VornSpellEffects, powerCureAnnouncesOnceAndWaitsForItsRoll) {
    const VornPartyState party = effectParty({effectMember(1)});
    // The last number of each tape entry is the roll it yields: 5 for the first completed cast,
    // then 3 for the second.
    test::DrawBench bench(test::rollTape({{2, 12, 5}, {2, 12, 3}}));
    // This flag outlives the single call. Passing the same one to each retry is what keeps the cue
    // from being given again.
    bool announced = false;
    // No budget: announced at once, no roll yet.
    VornConsequenceDraw starved = bench.draw(0);
    // An empty result means the roll is still outstanding and the call must be repeated, which
    // differs from a preparation marked noEffect.
    EXPECT_EQ(Rules::preparePowerCure(party, 0, test::kSheetYear, 2, starved, &announced), std::nullopt);
    EXPECT_TRUE(announced);
    VornConsequenceDraw draw = bench.draw();
    const std::optional<VornSpellPreparation> cured =
        Rules::preparePowerCure(party, 0, test::kSheetYear, 2, draw, &announced);
    ASSERT_TRUE(cured);
    ASSERT_EQ(cured->effects.size(), 1u);
    EXPECT_EQ(cured->effects[0].hp, 11);  // 1 + 2 x 5
    // A second cast heals again (1 + 3 x 3) without a new cue.
    EXPECT_EQ(Rules::preparePowerCure(party, 0, test::kSheetYear, 3, draw, &announced)->effects[0].hp, 10);
    // Three calls, one of them without a budget, leave a single cue on the bench.
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{30}));

    // A dead member fails before any roll is asked for (the tape is empty).
    test::DrawBench empty(test::rollTape({}));
    VornConsequenceDraw none = empty.draw();
    bool fresh = false;
    const VornPartyState dead = effectParty({effectMember(0, {{VornCondition::Dead, 1}})});
    const std::optional<VornSpellPreparation> refused =
        Rules::preparePowerCure(dead, 0, test::kSheetYear, 2, none, &fresh);
    // A refusal is a finished answer, so the optional is filled and the caller does not wait for a
    // roll.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->noEffect);
    EXPECT_FALSE(fresh);
    EXPECT_TRUE(empty.effects.empty());
}

TEST(VornSpellEffects, partySpellsStoreIntoTheContext) {
    struct Case {
        VornLearnedSpell spell;
        std::array<std::uint8_t, 9> effects;
        std::array<std::uint16_t, 6> counters;
    };
    // The level 261 is stored as its low byte 5; every byte starts at 9.
    const std::vector<Case> cases = {
        {3, {9, 9, 9, 9, 9, 5, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {4, {9, 9, 9, 1, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {12, {9, 9, 9, 9, 5, 5, 9, 5, 5}, {5, 9, 5, 5, 5, 5}},
        {13, {5, 0, 5, 5, 9, 9, 5, 9, 9}, {5, 9, 9, 9, 9, 9}},
        {30, {9, 9, 9, 9, 9, 9, 9, 9, 5}, {9, 9, 9, 9, 9, 9}},
        {31, {9, 9, 9, 9, 9, 9, 9, 5, 9}, {9, 9, 9, 9, 9, 9}},
        {41, {1, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {42, {9, 9, 9, 9, 9, 9, 9, 9, 9}, {10, 9, 9, 9, 9, 9}},
        {53, {9, 9, 9, 9, 9, 9, 5, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {74, {9, 9, 9, 9, 1, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {75, {9, 0, 1, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {55, {9, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},  // no element
        {10, {9, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.spell));
        VornGameplayContext context;
        // Starting at 9 tells an untouched slot from each value a spell may store here: 0, 1, the
        // level byte 5, or the counter raised to 10.
        for (std::size_t i = 0; i < 9; ++i) context.effects[i] = 9;
        for (std::size_t i = 0; i < 6; ++i) context.lightResistances[i] = 9;
        // No element is passed, so spell 55 must leave the context as it was. Spell 10, a member
        // spell, changes nothing here either.
        Rules::applyPartyEffect(c.spell, context, 261, std::nullopt);
        EXPECT_EQ(context.effects.plain(), c.effects);
        EXPECT_EQ(context.lightResistances.plain(), c.counters);
    }

    VornGameplayContext context;
    Rules::applyPartyEffect(55, context, 100, 3);  // the full level, capped at 200
    Rules::applyPartyEffect(55, context, 3, 0);
    // Element n lands in counter n + 2: element 3 fills slot 5 with the capped 200, and element 0
    // fills slot 2 with 11.
    EXPECT_EQ(context.lightResistances.plain(), (std::array<std::uint16_t, 6>{0, 0, 11, 0, 0, 200}));
    // Element 4 is the first one refused. By the same offset it would fall on slot 6, past the end
    // of the six counters.
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { Rules::applyPartyEffect(55, context, 3, 4); }),
              "Invalid protection element");
    context.lightResistances[0] = 65535;
    Rules::applyPartyEffect(42, context, 1, std::nullopt);
    // The light counter goes up by one without a cap, so 65535 wraps to 0.
    EXPECT_EQ(context.lightResistances[0], 0);
}

}  // namespace
}  // namespace kestrin
