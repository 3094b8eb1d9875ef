// The take-then-give step: every refusal with its kind, the take that finds
// too little, the HowMuch and random takes, the hit-point give behind a
// portrait, item grants and quest items, generated items, days and years
// passing, random gold, and the unsigned draws of the random take and gold.
#include "events/event_give_step.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/event_damage_steps.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "support/events/event_step_rig.h"

namespace kestrin {
namespace {

using fixtures::EventStepRig;
using Kind = VornEventExecutionErrorKind;

// Calls vornEventTakeThenGive directly on an EventStepRig, without an interpreter, and reads the
// result from three places: the returned outcome, the caller's progress and the rig's owners. An
// empty outcome means the step has ended, otherwise it holds a suspension or an error. Progress
// stage 1 means a portrait is shown and the give is still to come, stage 2 that the step is done.
// Calls are written as take mode, take amount, give mode, give amount and party position, with
// omitted values zero, so {0, 0, 8, 5, 1} takes nothing and gives mode 8 an amount of 5 at
// position 1.
struct GiveStepCall {
    std::uint8_t takeMode = 0;
    std::uint32_t takeAmount = 0;
    std::uint8_t giveMode = 0;
    std::uint32_t giveAmount = 0;
    std::uint64_t position = 0;
};

// Builds a new step over the rig for each call, while progress belongs to the caller. Passing the
// same progress again continues a suspended call; passing a fresh one starts the step over.
VornEventStepOutcome giveStepRun(EventStepRig& rig, const GiveStepCall& call, VornEventGiveTakeProgress& progress) {
    VornEventStep step = rig.step();
    return vornEventTakeThenGive(step, call.takeMode, call.takeAmount, call.giveMode, call.giveAmount, call.position,
                                 progress);
}

// Runs a call that must end without a result; returns its progress.
VornEventGiveTakeProgress giveStepEnded(EventStepRig& rig, const GiveStepCall& call) {
    VornEventGiveTakeProgress progress;
    const VornEventStepOutcome outcome = giveStepRun(rig, call, progress);
    EXPECT_FALSE(outcome.has_value()) << "result index " << (outcome ? outcome->index() : 9);
    // Stage 2 is required for failed steps as well: a take or give that could not be done shows in
    // progress.failed, not in the stage.
    EXPECT_EQ(progress.stage, 2u);
    return progress;
}

// The first seed whose first draw in [1, 32768] from the world's retained
// state is 32768: the draw that a signed 16-bit reading would turn negative.
std::uint32_t giveStepSeedDrawingTheTop() {
    // With even draws about one seed in 32768 fits, so the 4,194,303 seeds tried would hold about
    // 128 of them.
    for (std::uint32_t seed = 1; seed < (1u << 22); ++seed) {
        // The seed goes through continuation() because the rig's world keeps its random state in
        // that form, and the step draws from that state.
        VornCombatRandom random(VornCombatRandom(seed).continuation());
        if (random.range(1, 32768) == 32768) return seed;
    }
    ADD_FAILURE() << "no seed draws 32768 first";
    // The failure is already recorded; the value only gives the caller a usable seed.
    return 1;
}

TEST(EventGiveStep, refusals) {
    struct Case {
        const char* name;
        GiveStepCall call;
        std::function<void(EventStepRig&)> change;
        Kind kind;
        const char* message;
    };
    // Clears the detached mark, which the random take, the item generation and the year change
    // need.
    const auto live = [](EventStepRig& rig) { rig.owners.world->detached = false; };
    const auto nothing = [](EventStepRig&) {};
    const Kind mode = Kind::UnsupportedOperationMode;
    // Each case spoils one thing in an otherwise good rig. Amounts 0x10000 and 0x20000 are not
    // zero themselves, but their low 16 bits are, and that word would be the divisor. Positions 3
    // and 5 lie past the three members. The days case drops the inputs of roster 7, who is not the
    // member at position 0: passing time needs the inputs of the others too.
    const std::vector<Case> cases = {
        {"party on the other half", {0, 0, 34, 5}, [](EventStepRig& rig) { rig.state.camera.map.side = VornSide::Umbrane; },
         Kind::UnsupportedExecutionContext, "TakeOrGive requires one side"},
        {"take without amount", {34, 0, 0, 0}, nothing, mode, "TakeOrGive HowMuch is not supported yet"},
        {"random take of a zero word", {34, 0x10000, 34, 0x10000}, nothing, mode,
         "TakeOrGive random take of a zero word divides by zero"},
        {"random take in a live world", {34, 20, 34, 20}, live, mode,
         "TakeOrGive random take is not supported in this context"},
        {"take refused for the value", {8, 3, 0, 0}, nothing, mode, "Event take mode needs another owner"},
        {"take from no member", {10, 3, 0, 0, 5}, nothing, Kind::EmptyParty,
         "Event value requires an active party member"},
        {"give mode 25", {0, 0, 25, 1}, nothing, mode, "Event give mode is not supported yet"},
        {"give mode 82", {0, 0, 82, 1}, nothing, mode, "Event give mode is not supported yet"},
        {"quest item outside the shared ones", {0, 0, 21, 167}, nothing, mode,
         "Event quest item is outside the shared quest items"},
        {"quest item without a member", {0, 0, 21, 90, 3}, nothing, Kind::EmptyParty,
         "Event quest item requires an active party member"},
        {"misc item grant", {0, 0, 21, 60}, nothing, mode, "Event Misc item grant is not supported yet"},
        {"item level 0", {0, 0, 66, 0}, nothing, mode, "Event item generation is not supported in this context"},
        {"item level 8", {0, 0, 66, 8}, nothing, mode, "Event item generation is not supported in this context"},
        {"item in a live world", {0, 0, 66, 3}, live, mode, "Event item generation is not supported in this context"},
        {"23 days", {0, 0, 76, 23}, nothing, mode, "Event time advance is not supported in this context"},
        {"days without a context", {0, 0, 76, 1}, [](EventStepRig& rig) { rig.owners.party.gameplayContext = std::nullopt; },
         mode, "Event time advance is not supported in this context"},
        {"days without random state", {0, 0, 76, 1},
         [](EventStepRig& rig) { rig.owners.world->session.gameplayRandom = std::nullopt; }, mode,
         "Event time advance is not supported in this context"},
        {"days for a member without inputs", {0, 0, 76, 1},
         [](EventStepRig& rig) { rig.owners.party.roster.combatInputs[7] = std::nullopt; }, mode,
         "Event time advance has no character inputs"},
        {"year in a live world", {0, 0, 85, 1}, live, mode, "Event year change requires a detached Event"},
        {"random gold of a zero word", {0, 0, 100, 0x20000}, nothing, mode,
         "Event random gold of a zero word divides by zero"},
        {"random gold without a purse", {0, 0, 100, 5}, [](EventStepRig& rig) { rig.owners.party.purse = std::nullopt; },
         mode, "Event random gold is not supported in this context"},
        {"give refused", {0, 0, 3, 5}, nothing, mode, "Event sex value is outside the original sexes"},
    };
    for (const Case& test : cases) {
        // A new rig per case keeps one case's change out of the next.
        EventStepRig rig;
        test.change(rig);
        VornEventGiveTakeProgress progress;
        const VornEventExecutionError error = EventStepRig::error(giveStepRun(rig, test.call, progress));
        EXPECT_EQ(error.kind, test.kind) << test.name;
        EXPECT_EQ(error.message, test.message) << test.name;
        // An error must also say where it happened: the source, the address and the instruction
        // count the step was running with.
        EXPECT_EQ(error.source, rig.source) << test.name;
        EXPECT_EQ(error.address, rig.state.address) << test.name;
        EXPECT_EQ(error.instructions, 3u) << test.name;
    }
}

TEST(EventGiveStep, tooLittleToTakeEndsTheEventAfterANotice) {
    EventStepRig rig;
    rig.owners.party.purse->gold = 5;
    // A progress record is planted in the state so that the check below, that the suspended state
    // carries none, proves it was cleared.
    rig.state.giveTake = VornEventGiveTakeProgress{0, 1, 34, false};
    VornEventGiveTakeProgress progress;
    const VornEventExecutionSuspended notice =
        EventStepRig::suspended(giveStepRun(rig, {34, 10, 35, 1}, progress));
    EXPECT_EQ(notice.request.kind, VornPresentationKind::text);
    EXPECT_EQ(notice.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(notice.request.datumD, std::optional<std::uint8_t>(0));  // gold
    EXPECT_EQ(notice.request.source, rig.source);
    // Resume kind 1 ends the event once the notice is acknowledged, so the step is not tried again
    // with the same shortage.
    EXPECT_EQ(notice.state.pending->resumeKind, 1u);
    EXPECT_FALSE(notice.state.giveTake.has_value());
    // A take of 10 from 5 leaves the 5 alone; there is no partial take.
    EXPECT_EQ(rig.owners.party.purse->gold, 5u);
    EXPECT_EQ(rig.owners.party.purse->gems, 0u);  // nothing given

    // Nothing at all to take: failed, and no give.
    EventStepRig empty;
    // Unlike the gold shortage, this take shows no notice: giveStepEnded requires an empty
    // outcome, and only progress.failed tells the caller.
    const VornEventGiveTakeProgress none = giveStepEnded(empty, {21, 40, 35, 1});
    EXPECT_TRUE(none.failed);
    EXPECT_EQ(empty.owners.party.purse->gems, 0u);
}

TEST(EventGiveStep, howMuchTakeClearsTheQuestFlagAndGivesNothing) {
    EventStepRig rig;
    // Two flags are set so the test can tell clearing flag 0 from clearing the whole set.
    rig.owners.party.questFlags.set(0, 0);
    rig.owners.party.questFlags.set(0, 1);
    // For mode 104 the amount is a flag number, so 0 names quest flag 0 and does not mean nothing
    // to take.
    const VornEventGiveTakeProgress progress = giveStepEnded(rig, {104, 0, 104, 0});
    EXPECT_FALSE(progress.failed);
    EXPECT_FALSE(rig.owners.party.questFlags.isSet(0, 0));
    EXPECT_TRUE(rig.owners.party.questFlags.isSet(0, 1));  // a give of 104 would have set flag 0 again
}

TEST(EventGiveStep, randomTakeDrawsTheAmountAndGivesNothing) {
    struct Case {
        std::uint32_t amount;
        std::uint32_t bound;
    };
    for (const Case& test : {Case{20, 20}, Case{0xFFF6, 10}}) {  // -10 read as signed bounds at 10
        EventStepRig rig;
        rig.owners.party.purse->gold = 100;
        // The generator is taken before the step runs, so the test can repeat the step's draw from
        // the same starting state.
        VornCombatRandom expected = rig.owners.random();
        const std::uint32_t drawn = expected.range(1, test.bound);
        // The same mode and amount on both sides make this a random take; 100 gold covers the
        // largest draw of either bound.
        giveStepEnded(rig, {34, test.amount, 34, test.amount});
        EXPECT_EQ(rig.owners.party.purse->gold, 100u - drawn) << test.amount;
        // Equal states mean the step made just this one draw and stored the generator's new state
        // in the world.
        EXPECT_EQ(*rig.owners.world->session.gameplayRandom, expected.continuation());
    }
}

TEST(EventGiveStep, drawsAtTheTopOfTheBoundStayPositive) {
    // A low word of 0x8000 bounds the draw at 32768; that draw is taken and
    // given as 32768, never as a negative 16-bit number.
    const std::uint32_t seed = giveStepSeedDrawingTheTop();
    // 40000 gold covers a take of 32768 and leaves 7232. Read as a signed 16-bit number the draw
    // would be -32768, and the purse would not shrink by it.
    EventStepRig taker({2, 5, 7}, seed);
    taker.owners.party.purse->gold = 40000;
    giveStepEnded(taker, {34, 0x8000, 34, 0x8000});
    EXPECT_EQ(taker.owners.party.purse->gold, 40000u - 32768u);

    // The same seed makes this rig's first draw 32768 too, so the purse must reach 7 + 32768 =
    // 32775.
    EventStepRig giver({2, 5, 7}, seed);
    giver.owners.party.purse->gold = 7;
    giveStepEnded(giver, {0, 0, 100, 0x8000});
    EXPECT_EQ(giver.owners.party.purse->gold, 7u + 32768u);
}

TEST(EventGiveStep, randomGoldWithinTheWordsMagnitude) {
    EventStepRig rig;
    rig.owners.party.purse->gold = 1000;
    VornCombatRandom expected = rig.owners.random();
    // 0xFFF6 is 65526, or -10 as a signed 16-bit number, and its magnitude gives the range 1 to
    // 10.
    const std::uint32_t drawn = expected.range(1, 10);
    giveStepEnded(rig, {0, 0, 100, 0xABCDFFF6});  // only the low word counts: -10
    // This step adds the gold to the purse at once, whereas GiveMulti collects it in the event's
    // staging.
    EXPECT_EQ(rig.owners.party.purse->gold, 1000u + drawn);
    EXPECT_EQ(*rig.owners.world->session.gameplayRandom, expected.continuation());
}

TEST(EventGiveStep, hitPointGiftShowsThePortraitOncePerMember) {
    EventStepRig rig;
    VornEventGiveTakeProgress progress;
    // Position 1 in the party is roster member 5, which is the number the portrait carries.
    const VornEventExecutionSuspended portrait = EventStepRig::suspended(giveStepRun(rig, {0, 0, 8, 5, 1}, progress));
    EXPECT_EQ(portrait.request.kind, VornPresentationKind::portrait);
    EXPECT_EQ(portrait.request.datumH, (VornPresentationTriple{{0, 5, 0}}));
    // Stage 1 keeps the give pending while the portrait is on screen, so the next call with this
    // progress must do it.
    EXPECT_EQ(progress.stage, 1u);
    EXPECT_EQ(rig.member(1).currentHp, 20);  // not yet given

    // The presentation has to be answered before the step is called again; the same progress then
    // leads straight to the give, 20 + 5 = 25.
    rig.resumed(portrait);
    EXPECT_FALSE(giveStepRun(rig, {0, 0, 8, 5, 1}, progress).has_value());
    EXPECT_EQ(progress.stage, 2u);
    EXPECT_FALSE(progress.failed);
    EXPECT_EQ(rig.member(1).currentHp, 25);

    // The same member again in this execution: no portrait.
    giveStepEnded(rig, {0, 0, 8, 5, 1});
    EXPECT_EQ(rig.member(1).currentHp, 30);
    // A position without a member shows none and goes straight to the give.
    const VornEventGiveTakeProgress absent = giveStepEnded(rig, {0, 0, 8, 5, 4});
    EXPECT_FALSE(absent.failed);
    // The mask is indexed by roster number: bit 5 belongs to the member at position 1. Position 4
    // is past the three members and has added no bit.
    EXPECT_EQ(rig.state.portraitMask, 1u << 5);
}

TEST(EventGiveStep, aGiveAskingForAPortraitCueShowsIt) {
    EventStepRig rig;
    VornEventGiveTakeProgress progress;
    // For mode 34 the order is the reverse of the hit-point gift: the gold is given first and the
    // cue follows. Position 2 is roster member 7.
    const VornEventExecutionSuspended cue = EventStepRig::suspended(giveStepRun(rig, {0, 0, 34, 50, 2}, progress));
    EXPECT_EQ(cue.request.datumH, (VornPresentationTriple{{0, 7, 0}}));
    // Because the stage is already 2 when the cue appears, going on after it does not give the 50
    // gold a second time.
    EXPECT_EQ(progress.stage, 2u);  // the give itself is done
    EXPECT_EQ(rig.owners.party.purse->gold, 50u);
    // Once shown, the next cue for that member passes.
    giveStepEnded(rig, {0, 0, 34, 50, 2});
    // The second call used a new progress, so it is a gift of its own: 50 + 50 = 100, with no
    // pause this time.
    EXPECT_EQ(rig.owners.party.purse->gold, 100u);
}

TEST(EventGiveStep, itemGrantsByAmount) {
    struct Case {
        std::uint32_t amount;
        VornRewardCategory category;
        std::uint8_t id;  // 0: nothing staged
    };
    // Amounts through 34 are weapons under their own number, from 35 armor with 35 taken off, from
    // 49 accessories with 49 taken off: 48 becomes armor 13 and 59 accessory 10. Where the result
    // is id 0, as for 0, 35 and 49, nothing can be staged and the step fails.
    const std::vector<Case> cases = {
        {34, VornRewardCategory::Weapons, 34}, {35, VornRewardCategory::Armor, 0},
        {36, VornRewardCategory::Armor, 1},    {48, VornRewardCategory::Armor, 13},
        {49, VornRewardCategory::Accessories, 0}, {59, VornRewardCategory::Accessories, 10},
        {0, VornRewardCategory::Weapons, 0},
    };
    for (const Case& test : cases) {
        EventStepRig rig;
        const VornEventGiveTakeProgress progress = giveStepEnded(rig, {0, 0, 21, test.amount});
        EXPECT_EQ(progress.failed, test.id == 0) << test.amount;
        // For the failing amounts the expected item has id 0, so this also checks that the first
        // slot was left empty.
        EXPECT_EQ(rig.state.staging.items(test.category)[0], (VornItem{0, test.id, 0, 0})) << test.amount;
        EXPECT_EQ(rig.state.staging.ready, test.id != 0) << test.amount;
    }
}

TEST(EventGiveStep, questItemGrantAlsoStagesAWeapon) {
    EventStepRig rig;
    const VornEventGiveTakeProgress progress = giveStepEnded(rig, {0, 0, 21, 90});
    EXPECT_FALSE(progress.failed);
    // Quest item 90 is counted at index 8, which is 90 - 82.
    EXPECT_EQ(rig.owners.party.questItems.counts[8], 1u);
    // The weapon staged alongside keeps the full number 90, not the index.
    EXPECT_EQ(rig.state.staging.weapons[0], (VornItem{0, 90, 0, 0}));

    // A full weapon category: the quest item still counts, the step fails.
    for (auto& slot : rig.state.staging.weapons) slot = VornItem{0, 1, 0, 0};
    // The failure does not undo the count: the quest item is counted first, so the total goes from
    // 1 to 2.
    EXPECT_TRUE(giveStepEnded(rig, {0, 0, 21, 90}).failed);
    EXPECT_EQ(rig.owners.party.questItems.counts[8], 2u);
}

TEST(EventGiveStep, generatedItemIsStagedFromTheRetainedRandomState) {
    EventStepRig rig;
    // A copy of the state, since the step overwrites the one in the world.
    const VornJourneyRandomState before = *rig.owners.world->session.gameplayRandom;
    EXPECT_FALSE(giveStepEnded(rig, {0, 0, 66, 3}).failed);
    EXPECT_TRUE(rig.state.staging.storedItems());
    // A changed state shows that the generated item used up draws and that the world will go on
    // after them.
    EXPECT_NE(*rig.owners.world->session.gameplayRandom, before);

    // With an item type set and the misc category full: nothing drawn.
    EventStepRig full;
    // Type 61 allows a miscellaneous item only, so free slots in the other categories do not help.
    full.state.itemCategory = 61;
    for (auto& slot : full.state.staging.miscellaneous) slot = VornItem{1, 1, 0, 0};
    const VornJourneyRandomState untouched = *full.owners.world->session.gameplayRandom;
    EXPECT_TRUE(giveStepEnded(full, {0, 0, 66, 3}).failed);
    // Room must be checked before the first draw, otherwise a refused item would shift the random
    // numbers that come after it.
    EXPECT_EQ(*full.owners.world->session.gameplayRandom, untouched);
}

TEST(EventGiveStep, twentyTwoDaysPass) {
    EventStepRig rig;
    rig.owners.party.serviceEconomy = VornServiceEconomy{};  // the merchants restock on the way
    // One day more is refused by a case in the refusals test, so this is the long side of what the
    // step accepts.
    giveStepEnded(rig, {0, 0, 76, 22});  // 31,680 minutes
    const VornGameplayContext& context = rig.owners.context();
    EXPECT_EQ(context.day, 3 + 22);
    // Whole days leave the time of day alone: 22 times 1440 minutes bring the clock back to 600.
    EXPECT_EQ(context.minutes, 600);
    EXPECT_EQ(context.year, 610);
}

TEST(EventGiveStep, yearsPass) {
    EventStepRig rig;
    // Flag 55 is set beforehand to show that passing years clears it in the event's state.
    rig.state.flags.set(55);
    EXPECT_FALSE(giveStepEnded(rig, {0, 0, 85, 3}).failed);
    EXPECT_EQ(rig.owners.context().year, 613);
    EXPECT_FALSE(rig.state.flags.isSet(55));  // the event's own flags
}

// Take mode 0 with amount 0 takes nothing, and mode 104 sets the quest flag its amount names. This
// give asks for no portrait, so the mask stays empty.
TEST(EventGiveStep, plainValueGive) {
    EventStepRig rig;
    const VornEventGiveTakeProgress progress = giveStepEnded(rig, {0, 0, 104, 3});
    EXPECT_FALSE(progress.failed);
    EXPECT_TRUE(rig.owners.party.questFlags.isSet(0, 3));
    EXPECT_EQ(rig.state.portraitMask, 0u);
}

}  // namespace
}  // namespace kestrin
