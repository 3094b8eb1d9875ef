// Time passing for the party: refusals, the phase a period boundary starts,
// poison and disease ticks, the lasting conditions, the start of a day, the
// restock with interest, confusion and paralysis, and servicing in pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/condition_time.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using Draw = VornCombatRandom::Draw;
using C = VornCondition;

// Builds small parties and calendar contexts, lets a time candidate pass some minutes over them
// and compares the outcome with worked values. The constructor checks its input, throws on bad
// combinations and picks the starting phase; service then does the work, returning true once
// finished and false when the draw budget runs out first. Random draws come from a scripted tape
// of lower bound, upper bound and result, or from a seeded source where there are too many to
// script. Members and inputs are paired by lane, so both must have the same count. Changes are
// read from the candidate, not from the party it was built from.
struct TimeParty {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
};

// Plain knights with Luck 15 (so no sheet attribute is below 1) and
// electricity and cold resistance 20 (so their saves can succeed).
TimeParty timeParty(std::size_t count) {
    TimeParty party;
    for (std::size_t i = 0; i < count; ++i) {
        party.members.lanes[i] = test::plainCharacter();
        party.members.lanes[i].identity = static_cast<std::uint8_t>(i);
        party.inputs.lanes[i] = test::plainInputs();
        party.inputs.lanes[i].luck->luckPermanent = 15;
        party.inputs.lanes[i].resistances->electricityPermanent = 20;
        party.inputs.lanes[i].resistances->coldPermanent = 20;
    }
    // Both counts are set to the same number, since a member and its inputs are matched by lane
    // index.
    party.members.setCount(count);
    party.inputs.setCount(count);
    return party;
}

VornGameplayContext timeContext(std::uint16_t day, std::uint16_t minutes, bool newDay = false, bool rested = false) {
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(test::kSheetYear);
    context.day = day;
    context.minutes = minutes;
    context.newDay = newDay;
    context.rested = rested;
    return context;
}

std::uint8_t timeCondition(const VornCharacter& member, C condition) {
    // The enumerator's value is the index into the condition bytes.
    return member.conditions[static_cast<std::size_t>(condition)];
}

void setTimeCondition(TimeParty& party, std::size_t lane, C condition, std::uint8_t value) {
    party.members.lanes[lane].conditions[static_cast<std::size_t>(condition)] = value;
}

// Services with the tape and expects it used up exactly.
void serviceTimeWithTape(VornConditionTimeCandidate& candidate, const std::vector<Draw>& tape) {
    VornCombatRandom random = test::rollTape(tape);
    // The whole tape has to be used in a single service call, so it must fit in 64 draws.
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    ASSERT_TRUE(candidate.service(draw));
    // With an empty tape this checks that no draw was made at all.
    EXPECT_EQ(random.cursor(), tape.size());
}

TEST(VornConditionTimeCandidate, refusesBadContextsModesAndLanes) {
    TimeParty party = timeParty(2);
    VornGameplayContext automap = timeContext(3, 600);
    automap.effects[1] = 2;
    TimeParty bare = party;
    bare.inputs.lanes[1].resistances = std::nullopt;
    VornServiceEconomy badEconomy;
    badEconomy.wares[0][0][0][0] = VornItem{0, 1, 0, 1};
    // Mode and call come in as plain numbers so that values outside the enums can be tried.
    const auto build = [&](const VornGameplayContext& context, std::uint64_t minutes, const TimeParty& p,
                           std::optional<VornServiceEconomy> economy, std::uint32_t mode, std::uint32_t call) {
        // Captures copies and constructs only when called, so the exception is thrown inside the
        // checking helper and not while its argument is being built.
        return [=] {
            VornConditionTimeCandidate(context, minutes, p.members, p.inputs, economy, static_cast<VornTimeMode>(mode),
                                       static_cast<VornTimeCall>(call));
        };
    };
    using test::thrownAs;
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(automap, 1, party, {}, 0, 0)),
              "Noncanonical consequence time context");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(timeContext(3, 600), 1, party, {}, 4, 0)),
              "Invalid time call mode");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(timeContext(3, 600), 1, party, {}, 0, 2)),
              "Invalid time call mode");
    // 1430 + 20 = 1450 passes midnight at 1440 into day 11, a restocking day, which cannot be done
    // without an economy.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(timeContext(10, 1430), 20, party, {}, 0, 0)),
              "Missing daily economy");
    // 600 + 2000 = 2600 ends on day 5, which does not restock by itself; the length of the span is
    // what asks for the economy.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(timeContext(4, 600), 2000, party, {}, 0, 0)),
              "Missing daily economy");  // more than a day passes
    // An economy that is passed in gets checked even though a single minute on day 3 would not use
    // it.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(timeContext(3, 600), 1, party, badEconomy, 0, 0)),
              "Invalid merchant occupied prefix");
    // Resistances are demanded for lane 1 as well, and up front, although one minute from 600
    // reaches no period boundary.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(timeContext(3, 600), 1, bare, {}, 0, 0)),
              "Missing condition-tick resistances");
    // The trailing call runs the closure; without it nothing would be constructed and the check
    // would pass emptily.
    EXPECT_NO_THROW(build(timeContext(4, 1430), 20, party, {}, 0, 0)());  // day 5: no restock
}

TEST(VornConditionTimeCandidate, withoutABoundaryOnlyTheCalendarAndTheReleasesMove) {
    TimeParty party = timeParty(3);
    setTimeCondition(party, 0, C::Poisoned, 4);
    setTimeCondition(party, 1, C::Confused, 3);
    setTimeCondition(party, 2, C::Paralyzed, 2);
    VornConditionTimeCandidate candidate(timeContext(3, 600), 30, party.members, party.inputs, std::nullopt,
                                         VornTimeMode::Ordinary, VornTimeCall::Everything);
    // The phase is read before any servicing: with no period boundary in the span the candidate
    // starts at 6, past the ticks that begin at phase 0.
    EXPECT_EQ(candidate.phase, 6);
    // Member 1 keeps its confusion (0), member 2 shakes off one paralysis (1).
    serviceTimeWithTape(candidate, {{0, 2, 0}, {0, 4, 1}});
    EXPECT_EQ(candidate.context.minutes, 630);
    // Poison neither changes nor takes a draw here, since it ticks only at a period boundary.
    EXPECT_EQ(timeCondition(candidate.members[0], C::Poisoned), 4);
    EXPECT_EQ(timeCondition(candidate.members[1], C::Confused), 3);
    EXPECT_EQ(timeCondition(candidate.members[2], C::Paralyzed), 1);
}

TEST(VornConditionTimeCandidate, poisonDoublesOrClearsOnASave) {
    const VornCharacter reference = timeParty(1).members.lanes[0];
    // Computed with the same rule and inputs as the poison save, so the tape can hit its limit
    // exactly instead of fixing a number that would shift with the sheet.
    const auto save = static_cast<std::uint32_t>(VornCharacterRules::damageSaveValue(
        reference, timeParty(1).inputs.lanes[0], VornDamageType::Electrical, test::sheetContext()));
    // The save roll starts at 1, so a smaller value would leave no roll that succeeds.
    ASSERT_GE(save, 1u);
    struct Case {
        const char* name;
        std::uint8_t poisoned;
        std::vector<Draw> tape;
        std::uint8_t after;
    };
    // Only a 1 on the first draw opens a save, rolled from 1 to save + 40. A roll equal to save
    // still succeeds and clears the poison; save + 1 fails and doubles it like the rest. In a
    // byte, 200 doubled is 400, and 400 - 256 = 144.
    const std::vector<Case> cases{
        {"rolls 2", 4, {{1, 10, 2}}, 8},
        {"rolls 10", 4, {{1, 10, 10}}, 8},
        {"doubling wraps in a byte", 200, {{1, 10, 7}}, 144},
        {"rolls 1 and saves", 4, {{1, 10, 1}, {1, save + 40, save}}, 0},
        {"rolls 1 and fails", 4, {{1, 10, 1}, {1, save + 40, save + 1}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeParty party = timeParty(1);
        setTimeCondition(party, 0, C::Poisoned, c.poisoned);
        // 470 + 20 = 490 crosses a period boundary, so servicing starts at phase 0 with the ticks.
        VornConditionTimeCandidate candidate(timeContext(3, 470), 20, party.members, party.inputs, std::nullopt,
                                             VornTimeMode::Ordinary, VornTimeCall::Everything);
        EXPECT_EQ(candidate.phase, 0);
        serviceTimeWithTape(candidate, c.tape);
        EXPECT_EQ(timeCondition(candidate.members[0], C::Poisoned), c.after);
    }
}

TEST(VornConditionTimeCandidate, aPeriodTicksTheLastingConditions) {
    TimeParty party = timeParty(3);
    // Dead and Insane start at the same top value to show different ends: Dead stays at 255, while
    // Insane goes round to 0.
    setTimeCondition(party, 0, C::Dead, 255);
    setTimeCondition(party, 0, C::Insane, 255);
    setTimeCondition(party, 0, C::Stone, 1);
    setTimeCondition(party, 1, C::InLove, 10);
    setTimeCondition(party, 1, C::Drunk, 3);
    setTimeCondition(party, 1, C::Depressed, 3);
    setTimeCondition(party, 1, C::Asleep, 2);
    // The tick takes this to 0 before the releases, where a member who is still confused would
    // take a draw. The empty tape depends on that.
    setTimeCondition(party, 1, C::Confused, 1);
    setTimeCondition(party, 2, C::HeartBroken, 10);
    party.inputs.lanes[2].mightPermanent = 0;  // a sheet attribute below 1 kills
    VornConditionTimeCandidate candidate(timeContext(3, 470), 20, party.members, party.inputs, std::nullopt,
                                         VornTimeMode::Ordinary, VornTimeCall::Everything);
    serviceTimeWithTape(candidate, {});
    const VornCharacter& first = candidate.members[0];
    EXPECT_EQ(timeCondition(first, C::Dead), 255);
    EXPECT_EQ(timeCondition(first, C::Insane), 0);
    EXPECT_EQ(timeCondition(first, C::Stone), 2);
    const VornCharacter& second = candidate.members[1];
    // Love at 10 ends and leaves a fresh heartbreak of 1, which is not ticked again in the same
    // period.
    EXPECT_EQ(timeCondition(second, C::InLove), 0);
    EXPECT_EQ(timeCondition(second, C::HeartBroken), 1);
    // Weak was not set above, so its 3 is a result of this tick.
    EXPECT_EQ(timeCondition(second, C::Weak), 3);
    EXPECT_EQ(timeCondition(second, C::Drunk), 0);
    EXPECT_EQ(timeCondition(second, C::Depressed), 0);
    EXPECT_EQ(timeCondition(second, C::Asleep), 0);
    EXPECT_EQ(timeCondition(second, C::Confused), 0);
    const VornCharacter& third = candidate.members[2];
    // Heartbreak at 10 ends and starts depression at 1. Depression ticks later in the same pass,
    // hence the 2 below; likewise the attribute check has to kill before Dead is ticked.
    EXPECT_EQ(timeCondition(third, C::HeartBroken), 0);
    EXPECT_EQ(timeCondition(third, C::Depressed), 2);  // set by the heartbreak, then ticked
    EXPECT_EQ(timeCondition(third, C::Dead), 2);       // killed, then ticked
}

TEST(VornConditionTimeCandidate, theStartOfADayResetsAndWeariesAnUnrestedParty) {
    struct Case {
        const char* name;
        bool rested;
        VornTimeMode mode;
        VornTimeCall call;
        bool needsRest;
        bool reset;
        std::uint8_t weak;
        bool restedAfter;
    };
    // Resting counts as rested: no weariness, but the reset still happens. The calendar-only row
    // matches the unrested one, so what the event script row leaves out comes from its mode and
    // not from its call. Reserved mode also skips the reset and is the one row that keeps the
    // rested flag.
    const std::vector<Case> cases{
        {"unrested", false, VornTimeMode::Ordinary, VornTimeCall::Everything, true, true, 1, false},
        {"rested", true, VornTimeMode::Ordinary, VornTimeCall::Everything, false, true, 0, false},
        {"resting", false, VornTimeMode::Resting, VornTimeCall::Everything, false, true, 0, false},
        {"event script", false, VornTimeMode::EventScript, VornTimeCall::CalendarOnly, false, false, 0, false},
        {"reserved mode", true, VornTimeMode::Reserved, VornTimeCall::Everything, false, false, 0, true},
        {"calendar only", false, VornTimeMode::Ordinary, VornTimeCall::CalendarOnly, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeParty party = timeParty(2);
        // A nonzero temporary value, so the reset can be seen to clear it.
        party.members.lanes[0].levelTemporary = 3;
        VornGameplayContext context = timeContext(4, 1430, false, c.rested);
        context.effects[5] = 4;  // bless
        // 1430 + 320 = 1750, less 1440 is 310 on day 5, just past minute 300, where the start of
        // the day is handled. Day 5 does not restock, so no economy is needed.
        VornConditionTimeCandidate candidate(context, 320, party.members, party.inputs, std::nullopt, c.mode, c.call);
        serviceTimeWithTape(candidate, {});
        EXPECT_EQ(candidate.context.day, 5);
        EXPECT_EQ(candidate.context.minutes, 310);
        // The pending day is used up in all rows, even those that skip the reset.
        EXPECT_FALSE(candidate.context.newDay);
        EXPECT_EQ(candidate.context.rested, c.restedAfter);
        EXPECT_EQ(candidate.partyNeedsRest, c.needsRest);
        EXPECT_EQ(candidate.temporariesReset, c.reset);
        // The party effect and the temporary level are cleared together with the reported flag, or
        // not at all.
        EXPECT_EQ(candidate.context.effects[5], c.reset ? 0 : 4);
        EXPECT_EQ(candidate.members[0].levelTemporary, c.reset ? 0 : 3);
        EXPECT_EQ(timeCondition(candidate.members[0], C::Weak), c.weak);
        EXPECT_EQ(timeCondition(candidate.members[1], C::Weak), c.weak);
    }
}

TEST(VornConditionTimeCandidate, beforeFiveTheDayTurnStaysPending) {
    TimeParty party = timeParty(1);
    // 1430 + 300 = 1730, less 1440 is 290, ten minutes short of the start of the day. The date has
    // turned, so newDay stays set for a later span to handle.
    VornConditionTimeCandidate candidate(timeContext(4, 1430), 300, party.members, party.inputs, std::nullopt,
                                         VornTimeMode::Ordinary, VornTimeCall::Everything);
    serviceTimeWithTape(candidate, {});
    EXPECT_EQ(candidate.context.minutes, 290);
    EXPECT_TRUE(candidate.context.newDay);
    EXPECT_FALSE(candidate.partyNeedsRest);
}

TEST(VornConditionTimeCandidate, dayElevenRestocksAndPaysInterest) {
    TimeParty party = timeParty(1);
    VornServiceEconomy economy;
    economy.bank = VornBankBalances{1000, 250};
    VornConditionTimeCandidate candidate(timeContext(10, 1430), 20, party.members, party.inputs, economy,
                                         VornTimeMode::Ordinary, VornTimeCall::Everything);
    // The constructor already sets up the stock being worked on. It is dropped again when
    // servicing finishes, and the new wares are then read from the economy.
    ASSERT_NE(candidate.merchantStock, nullptr);
    VornCombatRandom random(4242u);
    bool finished = false;
    // The limit turns a service that does not finish into a failed check below instead of an
    // endless loop.
    for (int guard = 0; guard < 10000 && !finished; ++guard) {
        // A fresh budget for each round: service keeps its place when the budget runs out and goes
        // on from there.
        VornConsequenceDraw draw = test::budgetDraw(random, 64);
        finished = candidate.service(draw);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(candidate.merchantStock, nullptr);
    ASSERT_TRUE(candidate.economy.has_value());
    // Interest is one percent in whole units: 1000 gains 10, while 250 would gain 2.5 and gets 2.
    EXPECT_EQ(candidate.economy->bank, (VornBankBalances{1010, 252}));
    EXPECT_NO_THROW(vornValidateMerchantWares(candidate.economy->wares));
    EXPECT_NE(candidate.economy->wares[1][3][0][0].id, 0);
    EXPECT_EQ(candidate.context.day, 11);

    // 600 + 20 stays within day 9, so no stock is prepared even though an economy is supplied.
    VornConditionTimeCandidate noRestock(timeContext(9, 600), 20, party.members, party.inputs, economy,
                                         VornTimeMode::Ordinary, VornTimeCall::Everything);
    EXPECT_EQ(noRestock.merchantStock, nullptr);
}

TEST(VornConditionTimeCandidate, confusionShakesOffByASaveAndAMissedSaveClearsIt) {
    TimeParty party = timeParty(1);
    const auto v = VornCharacterRules::damageSaveValue(party.members.lanes[0], party.inputs.lanes[0],
                                                       VornDamageType::Physical, test::sheetContext());
    ASSERT_GE(v, 1);
    // The upper bound of the second draw; it must equal what the candidate asks for, or the tape
    // would not fit.
    const auto top = static_cast<std::uint32_t>(v + 20);
    // The highest roll takes one off the confusion, 5 to 4, and the lowest clears it entirely.
    for (const auto& [roll, after] : std::vector<std::pair<std::uint32_t, std::uint8_t>>{{top, 4}, {1, 0}}) {
        setTimeCondition(party, 0, C::Confused, 5);
        // 600 + 10 crosses no period boundary, so the 5 reaches the release roll without being
        // ticked first.
        VornConditionTimeCandidate candidate(timeContext(3, 600), 10, party.members, party.inputs, std::nullopt,
                                             VornTimeMode::Ordinary, VornTimeCall::Everything);
        // The 1 on the first draw leads to the second one; a 0 there would leave the confusion as
        // it is, with no further roll.
        serviceTimeWithTape(candidate, {{0, 2, 1}, {1, top, roll}});
        EXPECT_EQ(timeCondition(candidate.members[0], C::Confused), after);
    }
}

TEST(VornConditionTimeCandidate, servicingOneDrawAtATimeEndsAsServicingAtOnce) {
    TimeParty party = timeParty(4);
    setTimeCondition(party, 0, C::Poisoned, 3);
    setTimeCondition(party, 1, C::Diseased, 5);
    setTimeCondition(party, 2, C::Confused, 2);
    setTimeCondition(party, 3, C::Paralyzed, 9);
    setTimeCondition(party, 3, C::Poisoned, 1);
    // The long span enters day 11 and lasts more than a day, so the candidate would refuse to be
    // built without an economy.
    VornServiceEconomy economy;
    economy.bank = VornBankBalances{5, 5};
    // Five minutes from 470 end at 475, before the period boundary, so only the releases draw.
    // 1500 minutes give 1970, which is 530 on day 11, and bring in ticks, the start of a day and
    // the restock.
    for (const std::uint64_t minutes : {std::uint64_t{5}, std::uint64_t{1500}}) {
        SCOPED_TRACE(minutes);
        VornConditionTimeCandidate whole(timeContext(10, 470), minutes, party.members, party.inputs, economy,
                                         VornTimeMode::Ordinary, VornTimeCall::Everything);
        VornConditionTimeCandidate pieces = whole;
        pieces.merchantStock = whole.merchantStock;  // shared until serviced: each copies before it changes
        // Equal seeds give both runs the same sequence, so a difference at the end can only come
        // from how the work was split.
        VornCombatRandom wholeSource(99u);
        VornCombatRandom pieceSource(99u);
        while (true) {
            VornConsequenceDraw draw = test::budgetDraw(wholeSource, 64);
            if (whole.service(draw)) {
                break;
            }
        }
        while (true) {
            // A budget of one makes service stop between draws, even between a roll and the save
            // that follows it, so its place has to be kept in the candidate.
            VornConsequenceDraw draw = test::budgetDraw(pieceSource, 1);
            if (pieces.service(draw)) {
                break;
            }
        }
        EXPECT_EQ(pieces, whole);
        // Equal sources show that both runs made the same draws; a roll repeated after a pause
        // would leave this one further along even if the party came out alike.
        EXPECT_EQ(pieceSource, wholeSource);
    }
}

}  // namespace
}  // namespace kestrin
