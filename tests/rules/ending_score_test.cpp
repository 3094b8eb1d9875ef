// The first side's ending score and its ten-digit text.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/ending_score.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

// Members 1, 2, ... whose current experience is exactly the given values.
std::unique_ptr<VornPartyState> scoreParty(const std::vector<std::uint32_t>& experience) {
    auto party = std::make_unique<VornPartyState>();
    std::vector<std::uint8_t> members;
    for (std::size_t i = 0; i < experience.size(); ++i) {
        // Identities start at 1 and are also the index into the roster, so entry 0 stays unused.
        const auto identity = static_cast<std::uint8_t>(i + 1);
        VornCharacter character = test::plainCharacter();
        character.identity = identity;
        party->roster.characters[identity] = character;
        VornCombatInputs inputs = test::plainInputs();
        const std::uint32_t base = VornCharacterRules::currentExperience(character, &inputs);
        // The base is measured with plain inputs and taken off, so that base and input add up to
        // the wanted value. A wanted value below the base still works in unsigned arithmetic: 500
        // less 2000 wraps, and adding 2000 wraps back to 500.
        inputs.experience = experience[i] - base;
        party->roster.combatInputs[identity] = inputs;
        members.push_back(identity);
    }
    party->party = VornParty::fromRosterIds(members);
    return party;
}

TEST(VornEndingScore, averageExperienceAboveHoursAndMinutes) {
    struct Case {
        std::vector<std::uint32_t> experience;
        std::uint32_t seconds;
        std::uint32_t score;
        const char* text;
    };
    // First case: the average is 1000000, its whole ten-thousands are 100, times 100000 gives
    // 10000000; 3725 seconds are 1 hour 2 minutes, added as 102. In the second, 9999 holds no
    // whole ten-thousand, so only 5 minutes remain. In the last, 400000 times 100000 wraps to
    // 1345294336 in 32 bits.
    const std::vector<Case> cases{
        {{1234567, 765433}, 3725, 10000102, "0010000102"},
        {{9999}, 300, 5, "0000000005"},
        // 546 hours are -10936 in the signed 16-bit time word.
        {{1234567, 765433}, 546 * 3600, 10000000 - 10936, "0009989064"},
        // Counters whose 32-bit sum wraps still average right.
        {{4000000000u, 4000000000u, 4000000000u}, 0, 4000000000u / 10000 * 100000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        const auto party = scoreParty(c.experience);
        const std::uint32_t score = vornHollinEndingScore(*party, c.seconds);
        EXPECT_EQ(score, c.score);
        // A null text means that only the number is checked.
        if (c.text != nullptr) {
            EXPECT_EQ(vornFormatEndingScore(score), c.text);
        }
    }
    // The largest 32-bit value already fills ten digits, so it shows no padding, while 0 is
    // padding throughout.
    EXPECT_EQ(vornFormatEndingScore(4294967295u), "4294967295");
    EXPECT_EQ(vornFormatEndingScore(0), "0000000000");
}

TEST(VornEndingScore, needsActiveMembersWithTheirExperience) {
    const auto empty = scoreParty({});
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { vornHollinEndingScore(*empty, 0); }),
              "Hollin ending requires active members");
    const auto partial = scoreParty({500, 600});
    // Member 2 stays in the party without inputs; the score must be refused, not averaged over
    // member 1 alone.
    partial->roster.combatInputs[2] = std::nullopt;
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { vornHollinEndingScore(*partial, 0); }),
              "Hollin ending requires live experience");
}

}  // namespace
}  // namespace kestrin
