// The temple: surcharges by town, the price state's checks, heal prices and
// their preparation, uncursing and the donation blessing.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/temple.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"
#include "support/rules/town_economy.h"

namespace kestrin {
namespace {

constexpr VornMapIdentity templeHollin(std::uint16_t number) { return {VornSide::Hollin, number}; }
constexpr VornMapIdentity templeUmbrane(std::uint16_t number) { return {VornSide::Umbrane, number}; }

// Only the day varies between callers: the donation tests depend on it, while the heal tests leave
// it at 0.
VornGameplayContext templeContext(std::uint16_t day = 0) {
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(test::kSheetYear);
    context.day = day;
    return context;
}

// A plain character at a level, wounded when asked (no hit points left).
VornCharacter templeMember(std::int32_t level, bool wounded) {
    // The level has to be set before maxHp is asked, because the full hit points stored below are
    // worked out for that level. An unwounded member therefore starts exactly at the maximum and
    // draws no wound charge.
    VornCharacter character = test::plainCharacter();
    character.levelPermanent = level;
    const int maxHp = VornCharacterRules::maxHp(character, test::sheetContext());
    character.currentHp = static_cast<std::uint16_t>(wounded ? 0 : maxHp);
    return character;
}

TEST(VornTemple, surchargesByTown) {
    // The first four prices can be traced in the tests below: the first is added to the charge for
    // wounds, the second to that for conditions 13 and 14, the third to that for condition 15, and
    // the fourth is the base of the uncurse cost.
    const VornTempleSurcharges free{0, 0, 0, 0, 10};
    const VornTempleSurcharges modest{10, 50, 500, 100, 25};
    const VornTempleSurcharges middle{20, 100, 1000, 200, 50};
    const VornTempleSurcharges dear{100, 500, 5000, 300, 100};
    // Umbrane maps 33 and 200 both get the dear prices, so a high number on that side still gets
    // an answer instead of a refusal.
    const std::vector<std::pair<VornMapIdentity, VornTempleSurcharges>> cases{
        {templeHollin(28), free},    {templeHollin(30), modest},  {templeHollin(49), dear},
        {templeHollin(73), middle},  {templeUmbrane(29), free},   {templeUmbrane(31), modest},
        {templeUmbrane(37), middle}, {templeUmbrane(33), dear},   {templeUmbrane(200), dear},
    };
    for (const auto& [map, surcharges] : cases) {
        EXPECT_EQ(vornTempleSurcharges(map), surcharges) << int(map.side) << "/" << map.number;
    }
    // Hollin refuses a number that has no temple. The second entry shows that the side is checked
    // too: 28 is a valid number for Hollin but is refused with side value 2.
    for (const VornMapIdentity& map : {templeHollin(29), VornMapIdentity{static_cast<VornSide>(2), 28}}) {
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornTempleSurcharges(map); }),
                  "Temple surcharges are not known for this map");
    }
}

TEST(VornTemple, priceStateChecks) {
    VornTemplePriceState state;
    // Five distinct values that match no town's prices, so the held prices can't be mistaken for
    // looked-up ones.
    state.surcharges = VornTempleSurcharges{1, 2, 3, 4, 5};
    state.revision = 7;
    // Unlike vornTempleSurcharges, which throws for Hollin 29, prepare falls back on the prices
    // the state already holds.
    EXPECT_EQ(state.prepare(templeHollin(29)), state.surcharges);  // no temple: the held prices
    EXPECT_EQ(state.prepare(templeHollin(30)), vornTempleSurcharges(templeHollin(30)));
    EXPECT_EQ(state.prepare(templeUmbrane(90)), vornTempleSurcharges(templeUmbrane(90)));

    // The caller passes the revision it prepared against and gets it back when it is still the
    // current one; an older one, 6 against 7, is refused.
    EXPECT_EQ(state.checkPublication(7), 7u);
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { state.checkPublication(6); }), "Temple price preparation is stale");
    EXPECT_NO_THROW(state.checkVisit(state.surcharges, 7));
    // A visit needs both the prices and the revision to match. Here the prices agree and the
    // revision differs; in the next check the revision agrees and just the fifth price differs.
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { state.checkVisit(state.surcharges, 8); }),
              "Temple visit prices changed");
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { state.checkVisit(VornTempleSurcharges{1, 2, 3, 4, 6}, 7); }),
              "Temple visit prices changed");

    // At the largest 64-bit value there is no next revision to move to, so publication fails even
    // though the revision passed in matches.
    state.revision = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(test::thrownAs<std::overflow_error>([&] { state.checkPublication(state.revision); }),
              "Temple price revision exhausted");
    // Staleness is reported first.
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { state.checkPublication(0); }), "Temple price preparation is stale");
}

TEST(VornTempleHeal, pricesByLevelConditionsAndTown) {
    struct Case {
        const char* what;
        std::int32_t level;
        // Added to the permanent level before pricing. In the negative case 10 - 20 gives -10,
        // which is priced as level 0, leaving 50 for the condition's value of 1 and 50 for the
        // town.
        std::int32_t temporaryLevel;
        bool wounded;
        // Pairs of condition index and stored value. The value matters to the price: stone with
        // value 3 at level 5 costs 5 * 100 + 3 * 50 + 50 = 700.
        std::vector<std::pair<std::size_t, std::uint8_t>> conditions;
        VornMapIdentity map;
        std::uint32_t price;
    };
    // Wounds cost 10 per level plus the town's first surcharge, so level 10 pays 100 + 100 at the
    // dear temple. For the 710 row, wounds give 50 + 10, death gives 500 + 50 + 50, and poison
    // adds the remaining 50. Condition 15 costs 1000 per level plus 500 per point of value plus
    // the third surcharge, but the 500-fold part is held in signed 16 bits: 66 * 500 = 33,000
    // becomes -32,536, which makes that row 2,464.
    const std::vector<Case> cases{
        {"wounds at the free temple", 10, 0, true, {}, templeHollin(28), 100},
        {"wounds at the other free temple", 10, 0, true, {}, templeUmbrane(29), 100},
        {"wounds at the dear temple", 10, 0, true, {}, templeHollin(49), 200},
        {"wounded, poisoned and dead", 5, 0, true, {{3, 1}, {13, 1}}, templeHollin(30), 710},
        {"stone with value 3", 5, 0, false, {{14, 3}}, templeHollin(30), 700},
        {"negative level counts as 0", 10, -20, false, {{13, 1}}, templeHollin(30), 0 + 50 + 50},
        {"curse is not healed", 10, 0, false, {{0, 1}}, templeHollin(30), 0},
        {"eradicated 65", 2, 0, false, {{15, 65}}, templeHollin(49), 2000 + 32500 + 5000},
        {"eradicated 66 wraps", 30, 0, false, {{15, 66}}, templeHollin(49), 30000 - 32536 + 5000},
        {"nothing", 10, 0, false, {}, templeHollin(49), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VornCharacter character = templeMember(c.level, c.wounded);
        // Set after the hit points were stored, so those still belong to the permanent level
        // alone.
        character.levelTemporary = c.temporaryLevel;
        for (const auto& [condition, value] : c.conditions) {
            character.conditions[condition] = value;
        }
        const VornTempleHealQuote quote = vornQuoteTempleHeal(character, 1000000, templeContext(), c.map);
        EXPECT_EQ(quote.price, c.price);
        // Status 2 means there is nothing to pay for, and 0 that the heal can be bought.
        EXPECT_EQ(quote.status, c.price == 0 ? 2u : 0u);
        // A quote changes nothing yet: gold and hit points after are the same as before, even when
        // the heal is affordable. The changed values come from vornPrepareTempleHeal.
        EXPECT_EQ(quote.goldAfter, 1000000u);
        EXPECT_EQ(quote.hpAfter, quote.hpBefore);
    }
}

TEST(VornTempleHeal, hitPointsBelowZeroAreWounds) {
    // Stored as 0xFFFB; read unsigned it would pass for more than the maximum.
    VornCharacter character = templeMember(10, false);
    character.currentHp = static_cast<std::uint16_t>(-5);
    const VornTempleHealQuote wounds = vornQuoteTempleHeal(character, 1000000, templeContext(), templeHollin(49));
    // 10 * 10 + 100, the same wound charge as for a member at 0 hit points.
    EXPECT_EQ(wounds.price, 200u);
    EXPECT_EQ(wounds.status, 0u);

    character.conditions[13] = 1;
    // The wound charge stays and the dead condition is added on top: 100 per level, 50 for its
    // value of 1 and the dear town's 500.
    EXPECT_EQ(vornQuoteTempleHeal(character, 1000000, templeContext(), templeHollin(49)).price, 200u + 1000 + 50 + 500);
}

TEST(VornTempleHeal, currentAndMaximumHitPointsCompareAsSigned16Bit) {
    // A level whose maximum is 51,528, above 32,767: stored, both wrap to -14,008.
    VornCharacter member = templeMember(1, false);
    // The maximum at level 1 serves as the step per level. The two assertions check that 51,528 is
    // a whole multiple of it and that the maximum really grows in proportion, so a change in the
    // character rules stops the test here instead of giving puzzling prices.
    const int perLevel = VornCharacterRules::maxHp(member, test::sheetContext());
    ASSERT_EQ(51528 % perLevel, 0) << perLevel;
    member.levelPermanent = 51528 / perLevel;
    ASSERT_EQ(VornCharacterRules::maxHp(member, test::sheetContext()), 51528);
    const std::uint32_t woundPrice = 10u * static_cast<std::uint32_t>(member.levelPermanent) + 100;
    // With the maximum wrapped to -14,008, a member counts as wounded only below that. So 0 and
    // 32,767 are not charged, while 51,527, which reads as -14,009, is. The last row gives that
    // same bit pattern in its signed form.
    const struct {
        std::uint16_t current;
        std::uint32_t price;
    } cases[] = {
        {51528, 0},           // full: not charged
        {51527, woundPrice},  // one below, also after the wrap
        {32767, 0},           // reads as above the wrapped maximum
        {0, 0},
        {static_cast<std::uint16_t>(-14009), woundPrice},
    };
    for (const auto& c : cases) {
        member.currentHp = c.current;
        const VornTempleHealQuote quote = vornQuoteTempleHeal(member, 1000000, templeContext(), templeHollin(49));
        EXPECT_EQ(quote.price, c.price) << c.current;
        EXPECT_EQ(quote.status, c.price == 0 ? 2u : 0u) << c.current;
        // The quote reports the maximum unwrapped; the wrap affects just the comparison.
        EXPECT_EQ(quote.maxHp, 51528u) << c.current;
    }
}

TEST(VornTempleHeal, goldAndRangeOfThePrice) {
    const VornCharacter wounded = templeMember(10, true);
    // The price is 10 * 10 + 100 = 200. Gold equal to the price is enough, and one coin less gives
    // status 3.
    EXPECT_EQ(vornQuoteTempleHeal(wounded, 200, templeContext(), templeHollin(49)).status, 0u);  // exactly enough
    EXPECT_EQ(vornQuoteTempleHeal(wounded, 199, templeContext(), templeHollin(49)).status, 3u);

    // Eradicated 66 at Hollin map 28: 10,000 - 32,536 is below 0.
    VornCharacter wrapped = templeMember(10, true);
    // At the dear temple the level 30 case still ended positive. Here there is no surcharge, and
    // the wound charge of 100 only brings -22,536 up to -22,436, so the quote throws instead of
    // returning a price.
    wrapped.conditions[15] = 66;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [&] { vornQuoteTempleHeal(wrapped, 1000000, templeContext(), templeHollin(28)); }),
              "Temple Heal price is outside carried-gold range");
}

TEST(VornTempleHeal, preparationRestoresHitPointsAndClearsConditions) {
    auto party = test::journeyParty();
    party->purse = VornPurse{1000, 0};
    VornCharacter& member = party->roster.at(5);
    member = templeMember(5, true);
    // The whole record was replaced in the line above, so the identity is put back to agree with
    // its roster place.
    member.identity = 5;
    member.learnedSpells = VornMutableArray<std::uint8_t, 39>{};
    member.conditions[0] = 1;
    member.conditions[3] = 1;
    member.conditions[13] = 1;
    member.intellectTemporary = 4;
    // Temporary values live in two records, the character and its combat inputs. One is set in
    // each so that the reset is checked on both.
    party->roster.combatInputs[5]->mightTemporary = 3;

    const VornTempleHealPreparation prepared = vornPrepareTempleHeal(*party, 5, templeContext(), templeHollin(30));
    // Preparation turns the quote's status 0 into 1 once the healed copies are built. The price of
    // 710 is the same as without the curse, which adds nothing to it.
    EXPECT_EQ(prepared.quote.status, 1u);
    EXPECT_EQ(prepared.quote.price, 710u);
    EXPECT_EQ(prepared.quote.goldAfter, 290u);
    EXPECT_EQ(prepared.character.conditions[0], 1);  // the curse stays
    for (std::size_t condition = 1; condition < 16; ++condition) {
        EXPECT_EQ(prepared.character.conditions[condition], 0) << condition;
    }
    EXPECT_EQ(prepared.character.intellectTemporary, 0);
    EXPECT_EQ(prepared.inputs.mightTemporary, 0);
    EXPECT_EQ(prepared.character.currentHp, prepared.quote.hpAfter);
    EXPECT_EQ(prepared.quote.hpAfter, prepared.quote.restoredMaximum);
    // The maximum afterwards is worked out from the prepared character, that is, after its
    // conditions and temporary values were cleared.
    EXPECT_EQ(prepared.quote.maxHpAfter,
              static_cast<std::uint32_t>(VornCharacterRules::maxHp(prepared.character, test::sheetContext())));
    EXPECT_EQ(prepared.quote.spAfter, prepared.quote.spBefore);
    EXPECT_EQ(party->roster.at(5).currentHp, 0);  // nothing published

    // Ten short of 710. The quote then carries status 3 and the character comes back as an
    // unaltered copy, curse and wounds included.
    party->purse = VornPurse{700, 0};
    const VornTempleHealPreparation short_ = vornPrepareTempleHeal(*party, 5, templeContext(), templeHollin(30));
    EXPECT_EQ(short_.quote.status, 3u);
    EXPECT_EQ(short_.character, party->roster.at(5));

    // Two separate refusals: 30 names no roster entry, while 4 names one that is not in the active
    // party.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [&] { vornPrepareTempleHeal(*party, 30, templeContext(), templeHollin(30)); }),
              "Missing Temple Heal owner");
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [&] { vornPrepareTempleHeal(*party, 4, templeContext(), templeHollin(30)); }),
              "Temple Heal owner is inactive");
}

TEST(VornTempleUncurse, costsWhenAnythingIsCursedAndLiftsOnlyTheCurse) {
    VornCharacter character = templeMember(4, false);
    EXPECT_EQ(vornTempleUncurseCost(character, templeHollin(30)), 0);
    // The item state combines 0x40, the curse flag, with other bits. One cursed item is enough for
    // a charge although the character's own curse condition is 0.
    test::putItem(character.accessories, 0, 0, 2, 0x40 | 0x80 | 3, 0);
    EXPECT_EQ(vornTempleUncurseCost(character, templeHollin(30)), 100 + 20 * 4);
    VornCharacter conditioned = templeMember(4, false);
    conditioned.conditions[0] = 2;
    // The curse condition alone costs the same as the cursed item did, and its value of 2 does not
    // raise the price: 100 from the town plus 20 for each of 4 levels.
    EXPECT_EQ(vornTempleUncurseCost(conditioned, templeUmbrane(31)), 180);

    character.conditions[0] = 1;
    vornTempleClearCurse(character);
    EXPECT_EQ(character.conditions[0], 0);
    // Just 0x40 is removed, so the item keeps the rest of its state.
    EXPECT_EQ(character.accessories[0].state, 0x80 | 3);
    EXPECT_EQ(vornTempleUncurseCost(character, templeHollin(30)), 0);
}

TEST(VornTempleDonation, blessesWhenTheCounterMeetsTheDay) {
    VornGameplayContext day23 = templeContext(23);
    std::uint8_t counter = 0;
    // The counter belongs to the caller and goes up with each donation, whether or not it blesses.
    // On day 23 the third donation meets the day's last digit, 3; the two before it leave the
    // context untouched.
    EXPECT_FALSE(vornTempleDonationBlessing(day23, counter));
    EXPECT_FALSE(vornTempleDonationBlessing(day23, counter));
    EXPECT_EQ(day23, templeContext(23));
    EXPECT_TRUE(vornTempleDonationBlessing(day23, counter));
    EXPECT_EQ(counter, 3);
    // Effect 3 and the first light resistance become 1, whereas effects 5 to 8 take the number of
    // donations reached, here 3.
    EXPECT_EQ(day23.effects[3], 1);
    EXPECT_EQ(day23.lightResistances[0], 1);
    for (const std::size_t effect : {5, 6, 7, 8}) {
        EXPECT_EQ(day23.effects[effect], 3) << effect;
    }

    VornGameplayContext day40 = templeContext(40);
    std::uint8_t tenth = 0;
    // A last digit of 0 is met by the tenth donation: on day 40 nine go unanswered, and the tenth
    // sets effect 8 to 10.
    for (int donation = 1; donation < 10; ++donation) {
        EXPECT_FALSE(vornTempleDonationBlessing(day40, tenth)) << donation;
    }
    EXPECT_TRUE(vornTempleDonationBlessing(day40, tenth));
    EXPECT_EQ(day40.effects[8], 10);
}

}  // namespace
}  // namespace kestrin
