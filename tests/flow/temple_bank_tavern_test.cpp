// The Temple, Bank and Tavern of Hollin map 30 over a real journey: heal
// prices and their publication with the paid day, uncurse and donations,
// drinks and tips, food, and bank transfers with the day's interest. Every
// expected value is worked out here from the town's tables (Temple
// surcharges 10/50/500/100/25; 60 food a member for 50 gold; tips wrap
// after 15) and the pricing rules, not asked of the rules themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "support/flow/service_town.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::ServiceTown;
using fixtures::ServiceTownRegion;
using TbtCode = VornSmithBoundary;
using TbtVisit = VornEncounterFlow::SmithContinuation;

// Roster slots of the service party: the level-7 knight with a cursed
// weapon, the level-5 cleric, the drunk robber and the sleeping archer.
constexpr std::uint8_t kTbtKnight = 0;
constexpr std::uint8_t kTbtCleric = 1;
constexpr std::uint8_t kTbtRobber = 4;
constexpr std::uint8_t kTbtArcher = 5;
// Index into a character's conditions. A drink whose roll is 25 or less sets it, and a member who
// has it gets no tip.
constexpr std::size_t kTbtDrunk = 7;

// Hollin map 30's Temple.
constexpr std::uint32_t kTbtHealSurcharge = 10;
constexpr std::uint32_t kTbtRevivalSurcharge = 50;
constexpr std::uint32_t kTbtUncurseSurcharge = 100;
constexpr std::uint32_t kTbtDonation = 25;

// Opens and admits a visit of `kind` after `prepare` changed the party.
void tbtAdmit(ServiceTown& town, std::uint8_t kind, const std::function<void(VornPartyState&)>& prepare = {}) {
    // The change has to come before the visit opens. settle() renews the guard over it, so the
    // visit is admitted on the altered party.
    if (prepare) {
        prepare(town.journey.party);
        town.settle();
    }
    town.openEvent();
    // A failed ASSERT returns from this helper only, and the calling test runs on, so its later
    // failures may just echo this one.
    ASSERT_TRUE(town.flow.beginSmith([] {}, kind));
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
}

// departSmith() answers false while the departure still has work to do, so it is called until it
// answers true. After that town.flow.smith is empty and must not be dereferenced.
void tbtDepart(ServiceTown& town) {
    while (!town.flow.departSmith()) {
    }
}

// Day number counted from day 0 of year 0 (a year has 100 days).
std::uint32_t tbtDay(const ServiceTown& town) {
    // Year 3, day 99 gives 399 and year 4, day 0 gives 400, so differences between two days stay
    // right across the turn of the year.
    return town.journey.party.gameplayContext->year * 100u + town.journey.party.gameplayContext->day;
}

// The reference is to the live roster and shows whatever later steps write. A test that needs the
// earlier state has to copy the record.
VornCharacter& tbtMember(ServiceTown& town, std::uint8_t id) {
    return town.journey.party.roster.at(id);
}

// The cleric, level 5, wounded, Poisoned, Dead (1) and Cursed.
void tbtWoundedCleric(VornPartyState& party, std::uint32_t gold) {
    VornCharacter& cleric = party.roster.at(kTbtCleric);
    cleric.currentHp = 1;
    // Index 0 is the curse. It adds nothing to the heal price and outlasts the heal; only the
    // uncurse service removes it.
    cleric.conditions[0] = 1;
    cleric.conditions[3] = 1;
    cleric.conditions[13] = 1;
    party.purse->gold = gold;
}

// 10 L + heal surcharge (wounded) + 10 L (Poisoned) + 100 L + 50 + revival
// surcharge (Dead 1).
constexpr std::uint32_t kTbtClericHeal = 10 * 5 + kTbtHealSurcharge + 10 * 5 + 100 * 5 + 50 * 1 + kTbtRevivalSurcharge;
// The sum is 60 for the wound, 50 for the poison and 600 for the death. The heal tests place their
// gold around this figure, so a changed surcharge stops the build here first.
static_assert(kTbtClericHeal == 710);

TEST(VornTempleBankTavern, healQuoteAgainstCarriedGold) {
    // 710 gold is exactly the price and passes with status 0; 709 is one short and gives status 3.
    // The price is quoted in both cases.
    for (const auto& [gold, status] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{710, 0}, {709, 3}}) {
        SCOPED_TRACE(gold);
        ServiceTown town;
        tbtAdmit(town, TbtVisit::kTemple, [gold = gold](VornPartyState& party) { tbtWoundedCleric(party, gold); });
        // The argument is the place in the party, while healQuote.member holds the roster id. Both
        // are 1 for the cleric.
        town.flow.quoteTempleHeal(1);
        const TbtVisit& visit = *town.flow.smith;
        EXPECT_EQ(visit.healQuote.status, status);
        EXPECT_EQ(visit.healQuote.price, kTbtClericHeal);
        EXPECT_EQ(visit.healQuote.member, kTbtCleric);
        EXPECT_EQ(visit.quoteReady, status == 0);
        EXPECT_EQ(town.smithCodes.back(), TbtCode::Quoted);
        // Quoting takes no gold, even when the quote can be confirmed.
        EXPECT_EQ(town.gold(), gold);
    }
}

TEST(VornTempleBankTavern, nothingToHealIsOutcomeTwo) {
    ServiceTown town;
    // With 30,000 hit points the cleric is not wounded, so no part of the price applies.
    tbtAdmit(town, TbtVisit::kTemple, [](VornPartyState& party) { party.roster.at(kTbtCleric).currentHp = 30'000; });
    town.flow.quoteTempleHeal(1);
    EXPECT_EQ(town.flow.smith->healQuote.status, 2u);
    EXPECT_FALSE(town.flow.smith->quoteReady);
    // Without a ready quote the confirmation throws instead of returning a status, so callers have
    // to look at quoteReady first.
    EXPECT_EQ(test::thrownBy([&] { town.flow.confirmTempleHeal(); }), "Temple Heal confirmation authority unavailable");
}

TEST(VornTempleBankTavern, aPublishedHealClearsConditionsKeepsTheCurseAndCostsADay) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTemple, [](VornPartyState& party) { tbtWoundedCleric(party, 5000); });
    const std::uint32_t day = tbtDay(town);
    // Drops the codes of the opening and admission, so the list compared below starts at the
    // quote.
    town.smithCodes.clear();
    town.flow.quoteTempleHeal(1);
    // False means that the heal is staged and waits in preparedHeal. True is the answer when the
    // confirmation itself ends the quote, as with status 4 in the random cursor test.
    EXPECT_FALSE(town.flow.confirmTempleHeal());
    EXPECT_TRUE(town.flow.smith->preparedHeal);
    EXPECT_EQ(town.gold(), 5000u);  // nothing is published before serviceTempleHeal
    EXPECT_TRUE(town.flow.serviceTempleHeal());
    const VornCharacter& cleric = tbtMember(town, kTbtCleric);
    EXPECT_EQ(cleric.conditions[0], 1);
    // Covers indices 1 to 15, among them the 3 and 13 set by the preparation; index 0, the curse,
    // was checked apart.
    for (std::size_t condition = 1; condition < 16; ++condition) {
        EXPECT_EQ(cleric.conditions[condition], 0) << condition;
    }
    EXPECT_GT(cleric.currentHp, 1);
    // The published hit points are the ones already fixed in the quote, not a figure worked out
    // again at publication.
    EXPECT_EQ(cleric.currentHp, town.flow.smith->healQuote.hpAfter);
    // 5000 less 710 leaves 4290.
    EXPECT_EQ(town.gold(), 5000u - kTbtClericHeal);
    EXPECT_TRUE(town.flow.smith->paidDayAdded);
    // Publishing puts a new reservation in place of the one made at admission, and the serial
    // moves on with it.
    EXPECT_EQ(town.flow.smith->reservationSerial, 2u);
    // A heal can be cancelled only between confirmation and publication; once published, the
    // attempt throws.
    EXPECT_EQ(test::thrownBy([&] { town.flow.cancelTempleHeal(); }),
              "Unpublished Temple Heal cancellation unavailable");
    const std::vector<TbtCode> codes = {TbtCode::Quoted,         TbtCode::HealStaging,    TbtCode::HealStaged,
                                     TbtCode::AdmissionCheck, TbtCode::HealPublishing, TbtCode::HealPublished};
    // The whole sequence is compared, so order counts: the admission is checked again after
    // staging and before the publication begins.
    EXPECT_EQ(town.smithCodes, codes);

    tbtDepart(town);
    EXPECT_EQ(tbtDay(town), day + 2);  // 2880 minutes: the visit's day and the paid one
    EXPECT_FALSE(town.flow.smith);
}

TEST(VornTempleBankTavern, paidDaysNeedRoomForARestockOnTheRandomCursor) {
    ServiceTown town;
    // A cursor 100 draws from its end: the visit's own day restocks nothing,
    // but a paid day (a charge above one day) would.
    tbtAdmit(town, TbtVisit::kTemple, [&town](VornPartyState& party) {
        // 5000 gold is ample for the price of 710, so the refusal below can come only from the
        // random cursor.
        tbtWoundedCleric(party, 5000);
        town.journey.world->session.gameplayRandom->draws = std::numeric_limits<std::uint64_t>::max() - 100;
    });
    town.flow.quoteTempleHeal(1);
    // The quote is turned to status 4 at confirmation. Nothing is staged, and the caller learns
    // from the true result that there is nothing left to service.
    EXPECT_TRUE(town.flow.confirmTempleHeal());
    EXPECT_EQ(town.flow.smith->healQuote.status, 4u);
    EXPECT_FALSE(town.flow.smith->quoteReady);
    EXPECT_FALSE(town.flow.smith->preparedHeal);
    // Uncurse adds a paid day as well, so it meets the same lack of room and answers with its own
    // outcome, 5.
    EXPECT_EQ(town.flow.simpleService(0, 'u'), 5);
    EXPECT_EQ(town.gold(), 5000u);
    EXPECT_FALSE(town.flow.smith->paidDayAdded);
}

TEST(VornTempleBankTavern, aCancelledHealPublishesNothing) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTemple, [](VornPartyState& party) { tbtWoundedCleric(party, 5000); });
    // A copy, not a reference: the comparison at the end needs the record as it was before the
    // heal was staged.
    const VornCharacter before = tbtMember(town, kTbtCleric);
    town.flow.quoteTempleHeal(1);
    town.flow.confirmTempleHeal();
    town.flow.cancelTempleHeal();
    EXPECT_FALSE(town.flow.smith->preparedHeal);
    EXPECT_FALSE(town.flow.smith->replacementReservation);
    // With the staged heal gone there is nothing to publish, which is an ordinary false and not an
    // error.
    EXPECT_FALSE(town.flow.serviceTempleHeal());
    EXPECT_EQ(tbtMember(town, kTbtCleric), before);
    EXPECT_EQ(town.gold(), 5000u);
}

TEST(VornTempleBankTavern, aConfirmationAfterTheGoldChangedBreaksTheQuote) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTemple, [](VornPartyState& party) { tbtWoundedCleric(party, 5000); });
    town.flow.quoteTempleHeal(1);
    // Another step's purchase leaves the gold lower under a renewed guard.
    town.journey.party.purse->gold = 4000;
    // The renewed guard accepts the new gold, so what fails next is the quote's own record of the
    // purse. 4000 would still cover 710: the change alone is enough to refuse.
    town.settle();
    EXPECT_EQ(test::thrownBy([&] { town.flow.confirmTempleHeal(); }), "Temple Heal quote preimage changed");
    // The broken quote also poisons the guard, unlike the refusals that only throw and leave the
    // visit usable.
    EXPECT_TRUE(town.flow.guard->poisoned);
}

TEST(VornTempleBankTavern, uncurseClearsEveryCurseAndAddsAPaidDay) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTemple);
    const std::uint32_t day = tbtDay(town);
    const std::uint32_t gold = town.gold();
    // Outcome 1 is free of charge, as the single payment checked below shows.
    EXPECT_EQ(town.flow.simpleService(1, 'u'), 1);  // the cleric carries no curse
    EXPECT_EQ(town.flow.simpleService(0, 'u'), 0);
    // The price is the surcharge of 100 plus 20 for each of the knight's 7 levels, 240 gold in
    // all.
    EXPECT_EQ(town.gold(), gold - (kTbtUncurseSurcharge + 20 * 7));
    const VornCharacter& knight = tbtMember(town, kTbtKnight);
    // One payment lifts the curse from the character and from the weapon he carries.
    EXPECT_EQ(knight.conditions[0], 0);
    EXPECT_EQ(knight.weapons[4].state, 0);  // was 0x40, cursed
    EXPECT_EQ(knight.weapons[3].state, 0x80);  // broken stays broken
    EXPECT_TRUE(town.flow.smith->paidDayAdded);
    tbtDepart(town);
    EXPECT_EQ(tbtDay(town), day + 2);
}

TEST(VornTempleBankTavern, aNegativeTemplePriceIsRefusedRatherThanPaid) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTemple);
    // Prices that would pay the knight 360 gold for his uncurse.
    town.flow.smith->templeSurcharges.uncurse = -500;
    // The visit's prices and the program state's are changed together so that they still agree.
    // The price is then 20 × 7 - 500 = -360, and the refusal concerns the price itself.
    town.flow.programState.templePrices.surcharges.uncurse = -500;
    const std::uint32_t gold = town.gold();
    EXPECT_EQ(test::thrownBy([&] { town.flow.simpleService(0, 'u'); }), "Temple price is outside carried-gold range");
    EXPECT_EQ(town.gold(), gold);
    // The flow must drop its busy mark even when a service throws, or later steps would find it
    // still occupied.
    EXPECT_FALSE(town.flow.busy);
}

TEST(VornTempleBankTavern, templePricesFollowTheVisitThenThePendingSettlement) {
    ServiceTown town;
    EXPECT_EQ(test::thrownBy([&] { town.flow.templePrices(); }),
              "Temple prices require a prepared visit or pending settlement");
    tbtAdmit(town, TbtVisit::kTemple);
    const VornTempleSurcharges hollin30{10, 50, 500, 100, 25};
    EXPECT_EQ(*town.flow.templePrices(), hollin30);
    // Kept in a local because the visit, and its revision with it, is gone after the departure.
    const std::uint64_t revision = town.flow.smith->templeRevision;
    town.flow.programState.templePrices.revision += 1;  // another visit published since
    EXPECT_EQ(test::thrownBy([&] { town.flow.templePrices(); }), "Temple visit prices changed");
    // Put back so that the departure finds the revision under which the visit was opened.
    town.flow.programState.templePrices.revision -= 1;
    tbtDepart(town);
    // Departed, the settlement still prices with what the visit used.
    EXPECT_EQ(town.flow.templePrices(&hollin30, revision), &hollin30);
    EXPECT_EQ(test::thrownBy([&] { town.flow.templePrices(&hollin30, revision + 1); }),
              "Temple visit prices changed");
    EXPECT_EQ(test::thrownBy([&] { town.flow.templePrices(); }),
              "Temple prices require a prepared visit or pending settlement");
}

TEST(VornTempleBankTavern, tenDonationsBlessOnceOnTheCounterOfTheDay) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTemple, [](VornPartyState& party) { party.gameplayContext->day = 4; });
    const std::uint32_t gold = town.gold();
    std::vector<std::uint8_t> outcomes;
    std::vector<std::uint8_t> blessings;
    for (int i = 0; i < 10; ++i) {
        // Outcome 0 is a paid donation. From the fifth on the outcome is 1 and no gold is taken,
        // because the blessing has been given.
        outcomes.push_back(town.flow.simpleService(0, 'D'));
        blessings.push_back(town.flow.smith->blessingGiven);
    }
    // Counters 1, 2, 3 give nothing; counter 4 equals day 4 modulo 10.
    EXPECT_EQ(outcomes, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(blessings, (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
    // Four donations of 25 were paid, 100 gold, although the key was pressed ten times.
    EXPECT_EQ(town.gold(), gold - 4 * kTbtDonation);
    EXPECT_EQ(town.flow.smith->donations, 4);
    const VornGameplayContext& blessed = *town.journey.party.gameplayContext;
    EXPECT_EQ(blessed.effects[3], 1);
    for (const std::size_t effect : {5, 6, 7, 8}) {
        EXPECT_EQ(blessed.effects[effect], 4) << effect;
    }
    // The departure keeps the blessing of the rebound day.
    tbtDepart(town);
    // The departure turns day 4 into day 5, and the effects have to survive that step.
    EXPECT_EQ(town.journey.party.gameplayContext->day, 5);
    EXPECT_EQ(town.journey.party.gameplayContext->effects[5], 4);
}

TEST(VornTempleBankTavern, aDrinkRollsOnTheJourneyRandomStateAndAllowsATip) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTavern);
    const std::uint32_t gold = town.gold();
    // Copied before the drink, since the drink itself advances the journey's state.
    const VornJourneyRandomState random = *town.journey.world->session.gameplayRandom;
    // A second generator over the copy foretells the roll without touching the journey's own
    // cursor.
    VornCombatRandom source(random);
    std::optional<std::uint32_t> roll = source.draw(1, 100);
    // A draw can come back empty, so one more is tried. The cursors compared below agree only if
    // the drink draws in the same way.
    if (!roll) {
        roll = source.draw(1, 100);
    }
    ASSERT_TRUE(roll.has_value());
    // A roll of 25 still makes the member drunk; 26 leaves him sober.
    const std::uint8_t drunk = *roll <= 25 ? 1 : 0;

    EXPECT_EQ(town.flow.simpleService(0, 't'), 3);  // no drink yet
    EXPECT_EQ(town.flow.simpleService(0, 'd'), 0);
    EXPECT_EQ(tbtMember(town, kTbtKnight).conditions[kTbtDrunk], drunk);
    EXPECT_EQ(town.gold(), gold - 1);
    // Equal states show that the drink took exactly the draws foretold here, no more and no fewer.
    EXPECT_TRUE(*town.journey.world->session.gameplayRandom == source.continuation());
    // The visit's reservation has to follow the moved cursor too, otherwise it would describe a
    // state the journey has left.
    EXPECT_TRUE(town.flow.smith->reservation->reservedRandom == source.continuation());
    EXPECT_TRUE(town.flow.smith->tipAllowed);
    EXPECT_EQ(town.flow.smith->drunkSeen, drunk == 1);

    // The fixture's seed rolls high, so the knight stays sober and tips.
    ASSERT_EQ(drunk, 0);
    // Map 30's tip index starts at 3; Hollin's tips wrap after 15.
    EXPECT_EQ(town.flow.simpleService(0, 't'), 0);
    // The drink and the tip cost one gold each.
    EXPECT_EQ(town.gold(), gold - 2);
    const VornMapState* state = town.journey.world->session.maps.find(ServiceTownRegion::kHollinTown);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->tavernTip.has_value());
    EXPECT_EQ(*state->tavernTip, 4);
    // Each drink allows one tip, so the permission is gone again.
    EXPECT_FALSE(town.flow.smith->tipAllowed);
    tbtDepart(town);
}

TEST(VornTempleBankTavern, aDrunkMembersTipUsesUpThePermission) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTavern);
    const std::uint32_t gold = town.gold();
    EXPECT_EQ(town.flow.simpleService(5, 'd'), 1);  // asleep
    EXPECT_EQ(town.flow.simpleService(4, 'd'), 0);
    // Outcome 4 gives no tip and costs nothing, yet it spends the permission: the same key then
    // answers 3, as if no drink had been bought.
    EXPECT_EQ(town.flow.simpleService(4, 't'), 4);
    EXPECT_FALSE(town.flow.smith->tipAllowed);
    EXPECT_EQ(town.flow.simpleService(4, 't'), 3);
    EXPECT_EQ(town.gold(), gold - 1);
    // The robber comes in drunk already and the roll may add to it, so only a lower bound is
    // certain.
    EXPECT_GE(tbtMember(town, kTbtRobber).conditions[kTbtDrunk], 1);
    EXPECT_EQ(tbtMember(town, kTbtArcher).conditions[kTbtDrunk], 0);
}

TEST(VornTempleBankTavern, aDrinkWithoutGoldAndKeysOfAnotherPlace) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTavern, [](VornPartyState& party) { party.purse->gold = 0; });
    EXPECT_EQ(town.flow.simpleService(0, 'd'), 2);
    EXPECT_EQ(test::thrownBy([&] { town.flow.simpleService(0, 'u'); }), "Simple service authority unavailable");
    // The party has six members at places 0 to 5, so 6 is the first place out of range.
    EXPECT_EQ(test::thrownBy([&] { town.flow.simpleService(6, 'd'); }), "Simple service authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { town.flow.transferBank(false, false, 1); }), "Bank transfer authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { town.flow.quoteTempleHeal(0); }), "Temple selection authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { town.flow.templePrices(); }), "Temple prices require a Temple visit");
}

TEST(VornTempleBankTavern, foodFillsThePacksOnceForTheOffersPrice) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kTavern, [](VornPartyState& party) { party.food = 20; });
    const std::uint32_t gold = town.gold();
    town.smithCodes.clear();
    EXPECT_EQ(town.flow.buyFood(), 0u);
    // The packs are filled up to 360 for six members. The 20 already carried are not added on top,
    // and the price stays 50.
    EXPECT_EQ(town.journey.party.food, 60 * 6);
    EXPECT_EQ(town.gold(), gold - 50);
    EXPECT_EQ(town.smithCodes, (std::vector<TbtCode>{TbtCode::PurchaseStaged, TbtCode::PurchasePublished}));
    // Full packs: nothing is bought or paid.
    EXPECT_EQ(town.flow.buyFood(), 1u);
    EXPECT_EQ(town.gold(), gold - 50);
    // The refused purchase reports no boundary code, so the two from the first one are still the
    // whole list.
    EXPECT_EQ(town.smithCodes.size(), 2u);
}

TEST(VornTempleBankTavern, bankTransfersMoveMoneyOrChangeNothing) {
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kBank);
    const std::uint32_t gold = town.gold();
    const std::uint64_t serial = town.flow.smith->reservationSerial;
    // The first flag chooses withdrawal over deposit, the second gems over gold. One gold more
    // than the purse holds answers 3, and an amount of zero answers 1.
    EXPECT_EQ(town.flow.transferBank(false, false, gold + 1), 3u);
    EXPECT_EQ(town.flow.transferBank(false, false, 0), 1u);
    EXPECT_EQ(town.gold(), gold);
    EXPECT_EQ(town.flow.smith->reservationSerial, serial);

    EXPECT_EQ(town.flow.transferBank(false, false, 300), 0u);
    EXPECT_EQ(town.gold(), gold - 300);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, ServiceTownRegion::kBankGold + 300);
    EXPECT_EQ(town.flow.transferBank(true, true, ServiceTownRegion::kBankGems), 0u);
    EXPECT_EQ(town.journey.party.purse->gems, ServiceTownRegion::kGems + ServiceTownRegion::kBankGems);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gems, 0u);
    EXPECT_EQ(town.flow.transferBank(true, true, 1), 2u);  // nothing banked
    // Only the two transfers that moved money renewed the reservation; the three refused ones left
    // the serial alone.
    EXPECT_EQ(town.flow.smith->reservationSerial, serial + 2);
    // The renewed reservation takes the balance after the deposit as its starting point, so the
    // visit does not see its own transfer as a foreign change.
    EXPECT_EQ(town.flow.smith->reservation->beforeEconomy.bank.gold, ServiceTownRegion::kBankGold + 300);
}

TEST(VornTempleBankTavern, aTransferPastTheLargestBalanceIsRefused) {
    constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
    ServiceTown town;
    tbtAdmit(town, TbtVisit::kBank,
             [](VornPartyState& party) { party.serviceEconomy->bank.gold = kTop - 10; });
    const std::uint32_t gold = town.gold();
    // A deposit of 11 would carry the 32-bit balance past its top and round to 0. It is refused by
    // an exception, not by a status, and neither side changes.
    EXPECT_EQ(test::thrownBy([&] { town.flow.transferBank(false, false, 11); }),
              "Bank transfer exceeds the largest balance");
    EXPECT_EQ(town.gold(), gold);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, kTop - 10);
    EXPECT_FALSE(town.flow.busy);
    // Exactly 10 reaches the largest value and is still allowed.
    EXPECT_EQ(town.flow.transferBank(false, false, 10), 0u);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, kTop);
}

TEST(VornTempleBankTavern, aDepositEarnsTheNewPeriodsInterestAtDeparture) {
    ServiceTown town;
    // Starting on day 10 makes the departure turn onto day 11, the day on which interest is paid.
    tbtAdmit(town, TbtVisit::kBank, [](VornPartyState& party) { party.gameplayContext->day = 10; });
    EXPECT_EQ(town.flow.transferBank(false, false, 800), 0u);
    tbtDepart(town);
    const std::uint32_t banked = ServiceTownRegion::kBankGold + 800;
    EXPECT_EQ(town.journey.party.gameplayContext->day, 11);
    // Interest is one percent, rounded down, on the balance with the fresh 800 included. Banked
    // gems earn it at the same rate.
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, banked + banked / 100);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gems,
              ServiceTownRegion::kBankGems + ServiceTownRegion::kBankGems / 100);
}

}  // namespace
}  // namespace kestrin
