// Training: caps by town, quotes with every status, the prepared level gain
// of the trainee and the resets of the whole party.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/training.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"
#include "support/rules/town_economy.h"

namespace kestrin {
namespace {

constexpr VornMapIdentity trainingHollin(std::uint16_t number) { return {VornSide::Hollin, number}; }
constexpr VornMapIdentity trainingUmbrane(std::uint16_t number) { return {VornSide::Umbrane, number}; }

VornGameplayContext trainingContext() {
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(test::kSheetYear);
    return context;
}

// A plain character at a level with exactly the experience for the next one.
struct TrainingMember {
    VornCharacter character = test::plainCharacter();
    VornCombatInputs inputs = test::plainInputs();

    // The level comes first because the experience needed depends on it, and experience is zeroed
    // so that the answer is the full distance to the next level. With ready false the member stays
    // at 0 and falls short.
    explicit TrainingMember(std::int32_t level, bool ready = true) {
        character.levelPermanent = level;
        inputs.experience = 0;
        if (ready) {
            inputs.experience = VornCharacterRules::experienceToNextLevel(character, &inputs);
        }
    }
};

TEST(VornTraining, capsByTown) {
    // Umbrane 30, 36, 38 and 12 all give 100, while its towns 29, 31 and 37 have caps of their
    // own. A side value of 5 is read like Hollin, so map 30 gives 15; temple surcharges, by
    // contrast, refuse an unknown side.
    const std::vector<std::pair<VornMapIdentity, std::uint32_t>> cases{
        {trainingHollin(28), 10},   {trainingHollin(30), 15},   {trainingHollin(49), 20},
        {trainingUmbrane(29), 30},  {trainingUmbrane(30), 100}, {trainingUmbrane(31), 50},
        {trainingUmbrane(36), 100}, {trainingUmbrane(37), 200}, {trainingUmbrane(38), 100},
        {trainingUmbrane(12), 100}, {VornMapIdentity{static_cast<VornSide>(5), 30}, 15},
    };
    for (const auto& [map, cap] : cases) {
        EXPECT_EQ(vornTrainingCap(map), cap) << int(map.side) << "/" << map.number;
    }
}

TEST(VornTraining, sourceIsThirtyCharacterRecords) {
    // 30 records of 354 bytes make 10620. Empty input and one byte too few or too many are
    // refused, so the size must match exactly.
    EXPECT_NO_THROW(vornValidateTrainingSource(std::vector<std::uint8_t>(10620)));
    for (const std::size_t size : {0u, 10619u, 10621u}) {
        EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                      [&] { vornValidateTrainingSource(std::vector<std::uint8_t>(size)); }),
                  "Training requires thirty complete original characters")
            << size;
    }
}

TEST(VornTraining, quotesEveryStatus) {
    struct Case {
        const char* what;
        std::int32_t level;
        // Whether the member gets the experience for the next level; without it the experience
        // stays at 0.
        bool ready;
        std::uint8_t condition;  // a condition index to set, 0 none
        std::uint32_t gold;
        VornMapIdentity map;
        std::uint32_t status;
        std::uint32_t cost;
    };
    // The cost is 10 times the level squared: 10 * 9 * 9 = 810, and 10 * 150 * 150 = 225,000. At
    // the cap no cost is quoted, but the other refusals still name it. Gold equal to the cost is
    // enough, and 809 is one short.
    const std::vector<Case> cases{
        {"eligible", 9, true, 0, 810, trainingHollin(28), 0, 810},
        {"at the cap", 10, true, 0, 100000, trainingHollin(28), 2, 0},
        {"needs experience", 9, false, 0, 100000, trainingHollin(28), 3, 810},
        {"cannot act", 9, true, 11, 100000, trainingHollin(28), 4, 810},
        {"short of gold", 9, true, 0, 809, trainingHollin(28), 5, 810},
        {"level 1", 1, true, 0, 10, trainingHollin(28), 0, 10},
        {"deep town", 150, true, 0, 225000, trainingUmbrane(37), 0, 225000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrainingMember member(c.level, c.ready);
        if (c.condition != 0) {
            member.character.conditions[c.condition] = 1;
        }
        const VornTrainingQuote quote =
            vornQuoteTraining(member.character, member.inputs, c.gold, trainingContext(), c.map);
        EXPECT_EQ(quote.status, c.status);
        EXPECT_EQ(quote.cost, c.cost);
        // A quote leaves level and gold as they were, even with status 0; the gain itself comes
        // from vornPrepareTraining.
        EXPECT_EQ(quote.levelAfter, quote.levelBefore);
        EXPECT_EQ(quote.goldAfter, c.gold);
        // Just the row without experience expects a remaining amount; the others have reached the
        // next level's requirement.
        EXPECT_EQ(quote.experienceNeeded == 0, c.ready || c.status == 2);
    }
    // Level 1 is accepted above and 0 is not; 256 is refused at the upper end. These throw, unlike
    // the refusals that come back as a status.
    for (const std::int32_t level : {0, 256}) {
        TrainingMember member(1, false);
        member.character.levelPermanent = level;
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                      vornQuoteTraining(member.character, member.inputs, 0, trainingContext(), trainingHollin(28));
                  }),
                  "Invalid Training class or permanent level")
            << level;
    }
}

// A journey party with members 3 and 5; member 3 ready for level 10.
std::unique_ptr<VornPartyState> trainingParty(std::uint32_t gold) {
    auto party = test::journeyParty();
    party->purse = VornPurse{gold, 0};
    // Used just to learn how much experience level 9 needs. The 25 added to it below should be
    // what is left after the gain.
    const TrainingMember ready(9);
    party->roster.at(3).levelPermanent = 9;
    party->roster.combatInputs[3]->experience = ready.inputs.experience + 25;
    // Both members are put at 1 hit point, so that the refill of the trained one and the lack of
    // it for the other can be seen.
    party->roster.at(3).currentHp = 1;
    party->roster.at(3).intellectTemporary = 2;
    party->roster.at(5).personalityTemporary = 3;
    party->roster.at(5).currentHp = 1;
    // Member 5 has one temporary value in the character and one in the combat inputs, since the
    // reset has to reach both records.
    party->roster.combatInputs[5]->speedTemporary = 4;
    return party;
}

TEST(VornTraining, preparesTheLevelGainAndResetsTheParty) {
    const auto party = trainingParty(1000);
    VornGameplayContext context = trainingContext();
    context.effects[5] = 2;
    context.effects[1] = 1;
    // Copies taken beforehand, needed for comparing total experience and for showing that the
    // party itself was not altered.
    const VornCharacter before = party->roster.at(3);
    const VornCombatInputs beforeInputs = *party->roster.combatInputs[3];

    const VornTrainingPreparation prepared = vornPrepareTraining(*party, 3, context, trainingHollin(28));
    const VornTrainingQuote& quote = prepared.quote;
    // Status 1 marks a completed preparation, where a quote alone would give 0. The checks after
    // it read the prepared copies, so the test stops here if the gain was refused.
    ASSERT_EQ(quote.status, 1u);
    EXPECT_EQ(quote.levelAfter, 10u);
    EXPECT_EQ(quote.goldAfter, 1000u - 810u);
    EXPECT_EQ(quote.experienceAfter, 25u);
    // One slot per active member: slot 0 holds member 3, the trainee, and slot 1 holds member 5.
    ASSERT_EQ(prepared.slotCount, 2u);
    const VornCharacter& trained = prepared.characters[0];
    EXPECT_EQ(trained.levelPermanent, 10);
    EXPECT_EQ(prepared.inputs[0].experience, 25u);
    // The total experience is unchanged by the gain.
    EXPECT_EQ(VornCharacterRules::currentExperience(trained, &prepared.inputs[0]),
              VornCharacterRules::currentExperience(before, &beforeInputs));
    EXPECT_EQ(trained.currentHp, quote.hpAfter);
    // The new maximum belongs to the prepared character, with the gained level and the temporary
    // values already cleared, and the current hit points are filled to the quote's value.
    EXPECT_EQ(quote.maxHpAfter, static_cast<std::uint32_t>(VornCharacterRules::maxHp(trained, test::sheetContext())));
    EXPECT_GT(quote.maxHpAfter, quote.maxHpBefore);
    EXPECT_EQ(trained.intellectTemporary, 0);
    // The other member is reset but not refilled.
    EXPECT_EQ(prepared.characters[1].personalityTemporary, 0);
    EXPECT_EQ(prepared.inputs[1].speedTemporary, 0);
    // Training resets the whole party's temporary values but restores hit points for the trainee
    // alone.
    EXPECT_EQ(prepared.characters[1].currentHp, 1);
    // The party's temporary effects are reset, the automap kept.
    EXPECT_EQ(prepared.context.effects[5], 0);
    EXPECT_EQ(prepared.context.effects[1], 1);
    // Nothing published.
    EXPECT_EQ(party->roster.at(3), before);
}

TEST(VornTraining, anIneligiblePreparationCarriesPlainCopies) {
    const auto party = trainingParty(100);
    VornGameplayContext context = trainingContext();
    context.effects[5] = 2;
    const VornTrainingPreparation prepared = vornPrepareTraining(*party, 3, context, trainingHollin(28));
    // 100 gold against a cost of 810. The refusal also holds back the party-wide reset: effect 5
    // stays at 2 and both members keep their temporary values and their 1 hit point.
    EXPECT_EQ(prepared.quote.status, 5u);
    EXPECT_EQ(prepared.context, context);
    EXPECT_EQ(prepared.characters[0], party->roster.at(3));
    EXPECT_EQ(prepared.characters[1], party->roster.at(5));
}

TEST(VornTraining, preparationRefusals) {
    const auto party = trainingParty(1000);
    // An eligible roster member outside the active party.
    VornCharacter outsider = party->roster.at(3);
    // With its own identity and a copy of member 3's inputs, the outsider could afford and earn
    // the level, so its absence from the active party is what gets it refused.
    outsider.identity = 4;
    party->roster.at(4) = outsider;
    party->roster.combatInputs[4] = *party->roster.combatInputs[3];
    // 30 names no roster entry, and that is reported differently from an entry that exists but is
    // not active.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [&] { vornPrepareTraining(*party, 30, trainingContext(), trainingHollin(28)); }),
              "Missing Training owner");
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [&] { vornPrepareTraining(*party, 4, trainingContext(), trainingHollin(28)); }),
              "Training selected owner is inactive");
}

}  // namespace
}  // namespace kestrin
