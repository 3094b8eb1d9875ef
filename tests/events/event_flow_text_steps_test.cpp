// The frame-free decisions of the flow and text kinds: conditional verdicts
// over several members, the action-44 confirmation, typed words, the mirror
// lookup by side and the numeric answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/event_flow_steps.h"
#include "events/event_text_steps.h"
#include "support/model/characters.h"

namespace kestrin {
namespace {

using Outcome = VornConditionVerdict::Outcome;

// Three members (roster 0..2) whose hit points are 10, 50 and 10.
struct FlowStepsParty {
    // Party positions and roster numbers coincide here (position 1 is roster slot 1), so the
    // recipient lists below can be read either way. Each slot needs both its character and its
    // combat inputs filled.
    FlowStepsParty() {
        for (std::uint8_t slot = 0; slot < 3; ++slot) {
            party.roster.characters[slot] = test::plainCharacter();
            party.roster.combatInputs[slot] = test::plainInputs();
            party.roster.characters[slot].currentHp = static_cast<std::uint16_t>(slot == 1 ? 50 : 10);
        }
        party.party.members = std::vector<std::uint8_t>{0, 1, 2};
    }
    // The braces fill the result in order, so this list must follow the order in which
    // VornEventValueOwners declares its fields.
    VornEventValueOwners owners() { return {party, flags, camera, scriptByte}; }

    VornPartyState party;
    VornGameFlags flags;
    VornCamera camera;
    std::uint8_t scriptByte = 0;
};

// Recipients are party positions, and one member who satisfies the condition is enough. In the
// first case position 0 has 10 and fails, position 1 has 50 and holds, so the verdict is Holds.
TEST(EventFlowSteps, conditionVerdictOverRecipients) {
    struct Case {
        const char* name;
        // The second number is the action and the third the value compared against. The member's
        // figure stands on the left: "at most" with value 10 asks 50 <= 10 for position 1 and
        // fails, "at least" asks 10 >= 10 for position 0 and holds.
        VornEventConditional condition;
        std::vector<std::uint64_t> recipients;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"a later member holds", {VornEventComparison::Equal, 8, 50, 4}, {0, 1, 2}, Outcome::Holds},
        {"no member holds", {VornEventComparison::Equal, 8, 49, 4}, {0, 1, 2}, Outcome::Fails},
        {"at most", {VornEventComparison::AtMost, 8, 10, 4}, {1}, Outcome::Fails},
        {"at least", {VornEventComparison::AtLeast, 8, 10, 4}, {0}, Outcome::Holds},
        // An absent condition reads the residue, whose seed is only the
        // record offset's low half: 0 >= 3 cannot be decided.
        {"the only member undecided", {VornEventComparison::AtLeast, 18, 3, 4}, {0}, Outcome::Undecided},
    };
    for (const Case& test : cases) {
        // A new party for each case keeps anything an evaluation might change from reaching the
        // next one.
        FlowStepsParty party;
        EXPECT_EQ(vornEvaluateCondition(party.owners(), test.condition, test.recipients, 0).outcome, test.outcome)
            << test.name;
    }
}

TEST(EventFlowSteps, refusedProbeDecidesBeforeLaterMembers) {
    // The order of recipients matters. Position 5 is probed first and its refusal ends the walk,
    // so position 1, whose 50 equals the value, never gets to turn the verdict into Holds.
    FlowStepsParty party;
    // Position 5 has no member; position 1 would hold.
    const std::vector<std::uint64_t> recipients{5, 1};
    const VornConditionVerdict verdict =
        vornEvaluateCondition(party.owners(), {VornEventComparison::Equal, 8, 50, 4}, recipients, 0);
    EXPECT_EQ(verdict.outcome, Outcome::Refused);
    EXPECT_EQ(verdict.kind, VornEventExecutionErrorKind::EmptyParty);
    // The message carries the action and value of the condition, not the position that was
    // refused.
    EXPECT_EQ(verdict.message, "Event condition requires an active party member (action 8, value 50)");
}

TEST(EventFlowSteps, refusalCodesMapToTheirKinds) {
    using K = VornEventExecutionErrorKind;
    // Codes 1, 2 and 3 have kinds of their own and override the second argument. Other codes tried
    // here, 0 and 7, return that argument unchanged, so the caller chooses the kind for a refusal
    // without a specific code.
    EXPECT_EQ(vornRefusalKind(1, K::UnsupportedConditionAction), K::InvalidFlagIndex);
    EXPECT_EQ(vornRefusalKind(2, K::UnsupportedConditionAction), K::UnsupportedExecutionContext);
    EXPECT_EQ(vornRefusalKind(3, K::UnsupportedConditionAction), K::EmptyParty);
    EXPECT_EQ(vornRefusalKind(0, K::UnsupportedConditionAction), K::UnsupportedConditionAction);
    EXPECT_EQ(vornRefusalKind(7, K::UnsupportedOperationMode), K::UnsupportedOperationMode);
}

TEST(EventFlowSteps, confirmationAnswers) {
    using Signal = VornPresentationResponse::Signal;
    using R = VornPresentationResponseRequirement;
    const VornPresentationResponse yes{Signal::yes};
    const VornPresentationResponse no{Signal::no};
    const VornPresentationResponse acknowledged{Signal::acknowledged};
    const auto equal = static_cast<std::uint32_t>(VornEventComparison::Equal);
    // Value 1 with an acknowledgement always counts as 1.
    EXPECT_TRUE(vornConfirmationHolds(equal, 1, R::acknowledge, acknowledged));
    // Value 0 asks yes or no: yes counts 0, no counts 2.
    EXPECT_TRUE(vornConfirmationHolds(equal, 0, R::yesNo, yes));
    EXPECT_FALSE(vornConfirmationHolds(equal, 0, R::yesNo, no));
    // The answer "no" counts 2, so this asks 2 >= 1 and holds; the next line asks 2 <= 1 and does
    // not.
    EXPECT_TRUE(vornConfirmationHolds(static_cast<std::uint32_t>(VornEventComparison::AtLeast), 1, R::yesNo, no));
    EXPECT_FALSE(vornConfirmationHolds(static_cast<std::uint32_t>(VornEventComparison::AtMost), 1, R::yesNo, no));
    // Yes counts 0 and the value is 0, which would satisfy Equal, AtMost and AtLeast alike. The
    // false result therefore comes from 3 being none of the known comparisons.
    EXPECT_FALSE(vornConfirmationHolds(3, 0, R::yesNo, yes));
}

TEST(EventTextSteps, typedWords) {
    EXPECT_TRUE(VornEventStep::sameWord("Stone circle", "STONE CIRCLE"));
    // Spaces are significant: nothing is trimmed before the words are compared.
    EXPECT_FALSE(VornEventStep::sameWord("stone", "stone "));
    EXPECT_FALSE(VornEventStep::sameWord("\xE9", "\xC9"));  // only a..z fold
    // The limit is inclusive, with 30 characters accepted and 31 refused.
    EXPECT_TRUE(vornWordInputValid(std::string(30, 'a')));
    EXPECT_FALSE(vornWordInputValid(std::string(31, 'a')));
    EXPECT_FALSE(vornWordInputValid("tab\there"));
    // An empty word is valid input; the word answer below treats it as a fall through, not as an
    // error.
    EXPECT_TRUE(vornWordInputValid(""));
}

// A match is returned as a 1-based entry number, which leaves 0 free to mean that nothing matched.
// Which entries are searched depends on the side and, for Hollin, on the map number.
TEST(EventTextSteps, mirrorStretchBySideAndMap) {
    // Entry i (1-based) is named "P<i>"; entry 40 is also named "Twin".
    std::vector<VornMirrorDestination> mirrors(63);
    for (std::size_t i = 0; i < mirrors.size(); ++i) {
        mirrors[i].name = "P" + std::to_string(i + 1);
    }
    // Replaces "P2", giving two entries that match TWIN once case is folded: 2 and 40.
    mirrors[1].name = "twin";
    mirrors[39].name = "Twin";
    const VornMapIdentity hollinLow{VornSide::Hollin, 32};
    const VornMapIdentity hollinHigh{VornSide::Hollin, 33};
    const VornMapIdentity umbrane{VornSide::Umbrane, 40};
    // From Hollin map 32 both entries are in reach and the lower one wins. From map 33 the search
    // starts beyond entry 2, so the same word gives 40.
    EXPECT_EQ(vornMirrorMatch(mirrors, hollinLow, "TWIN"), 2u);
    EXPECT_EQ(vornMirrorMatch(mirrors, hollinHigh, "TWIN"), 40u);
    EXPECT_EQ(vornMirrorMatch(mirrors, umbrane, "p33"), 33u);
    // Entry 38 does carry this name, but it lies outside the stretch searched for Umbrane, so the
    // result is 0. From Hollin the search reaches the last entry, 63.
    EXPECT_EQ(vornMirrorMatch(mirrors, umbrane, "P38"), 0u);
    EXPECT_EQ(vornMirrorMatch(mirrors, hollinLow, "P63"), 63u);
    // A list shorter than the usual stretch must end the search at its own size; with 10 entries,
    // P11 is simply not found.
    EXPECT_EQ(vornMirrorMatch(std::span(mirrors).first(10), hollinLow, "P11"), 0u);
}

// The same entry number means different things on each side: 60 jumps from Umbrane but completes
// with ending 4 from Hollin, and 33 does the reverse. Completing does not imply an ending, as 36
// on Umbrane and 62 on Hollin show.
TEST(EventTextSteps, mirrorOutcomes) {
    using A = VornMirrorOutcome::Action;
    struct Case {
        VornSide side;
        std::size_t match;
        A action;
        std::optional<std::uint32_t> ending;
    };
    const std::vector<Case> cases = {
        {VornSide::Umbrane, 33, A::Complete, 4}, {VornSide::Umbrane, 34, A::Complete, 5},
        {VornSide::Umbrane, 35, A::Complete, 3}, {VornSide::Umbrane, 36, A::Complete, std::nullopt},
        {VornSide::Umbrane, 60, A::Jump, std::nullopt}, {VornSide::Hollin, 60, A::Complete, 4},
        {VornSide::Hollin, 61, A::Complete, 5},  {VornSide::Hollin, 40, A::Complete, 3},
        {VornSide::Hollin, 62, A::Complete, std::nullopt}, {VornSide::Hollin, 59, A::StageStaff, std::nullopt},
        {VornSide::Hollin, 33, A::Jump, std::nullopt},
    };
    for (const Case& test : cases) {
        const VornMirrorOutcome outcome = vornMirrorOutcome(test.side, test.match);
        EXPECT_EQ(outcome.action, test.action) << test.match;
        EXPECT_EQ(outcome.ending, test.ending) << test.match;
    }
}

TEST(EventTextSteps, wordAnswers) {
    using A = VornWordAnswer::Action;
    const VornEventConfirmWord plain{{1, 7, 2, 0}, 0x15, 0};
    const VornEventConfirmWord twoLines{{1, 7, 2, 0}, 0x37, 9};
    // With 0 in place of the word numbers 1 and 2, the input is looked up among the mirrors and
    // the two words are ignored. Typing "open" therefore falls through here although it is the
    // first word passed in.
    const VornEventConfirmWord mirror{{0, 7, 0, 0}, 0x15, 0};
    std::vector<VornMirrorDestination> mirrors(3);
    mirrors[2].name = "Gate";
    const VornMapIdentity map{VornSide::Hollin, 1};
    struct Case {
        const char* name;
        VornEventConfirmWord kind;
        const char* input;
        A action;
        std::uint8_t line;
        std::size_t entry;
    };
    const std::vector<Case> cases = {
        {"empty", plain, "", A::FallThrough, 0, 0},
        {"first word", plain, "OPEN", A::Jump, 7, 0},
        {"second word of 0x15", plain, "close", A::Jump, 7, 0},
        {"second word of 0x37", twoLines, "close", A::Jump, 9, 0},
        {"neither", twoLines, "opens", A::FallThrough, 0, 0},
        {"mirror entry", mirror, "gate", A::Mirror, 7, 3},
        {"no mirror entry", mirror, "open", A::FallThrough, 0, 0},
    };
    for (const Case& test : cases) {
        // "Close" has a capital on purpose: the typed "close" and "OPEN" match only because case
        // is folded. "opens" shows that a longer input is not accepted on its first letters.
        const VornWordAnswer answer = vornWordAnswer(test.kind, "open", "Close", mirrors, map, test.input);
        EXPECT_EQ(answer.action, test.action) << test.name;
        EXPECT_EQ(answer.line, test.line) << test.name;
        EXPECT_EQ(answer.mirror, test.entry) << test.name;
    }
}

TEST(EventTextSteps, displayPresentationsByOpcode) {
    using D = VornEventDisplayKind;
    using K = VornPresentationKind;
    // This kind waits for the player: it requires an acknowledgement, records pending step 1 and
    // does not advance. Plain Display requires no response.
    const VornDisplayPresentation bottomTwo = vornDisplayPresentation(D::DisplayBottomTwoLines);
    EXPECT_EQ(bottomTwo.kind, K::bottomText6);
    EXPECT_EQ(bottomTwo.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(bottomTwo.pendingStep, 1u);
    EXPECT_FALSE(bottomTwo.advances);
    // Refreshing once and refreshing are separate marks. The large text sets the first without the
    // hook flag, while the sign sets the second together with it.
    const VornDisplayPresentation large = vornDisplayPresentation(D::DisplayLarge);
    EXPECT_EQ(large.kind, K::large);
    EXPECT_TRUE(large.refreshOnce);
    EXPECT_FALSE(large.hookFlag);
    const VornDisplayPresentation sign = vornDisplayPresentation(D::SignText);
    EXPECT_EQ(sign.kind, K::viewText3);
    EXPECT_TRUE(sign.refresh);
    EXPECT_TRUE(sign.hookFlag);
    const VornDisplayPresentation plain = vornDisplayPresentation(D::Display);
    EXPECT_EQ(plain.kind, K::text);
    EXPECT_FALSE(plain.refresh || plain.refreshOnce || plain.hookFlag);
    EXPECT_EQ(plain.requirement, VornPresentationResponseRequirement::none);
}

TEST(EventTextSteps, memberChoiceFollowsTheParty) {
    FlowStepsParty party;
    party.party.roster.characters[1].name = std::string("Edda");
    // The list records position, roster number and name at this moment, so it can later be held
    // against the party to detect a change made while the choice was open.
    std::vector<VornCharacterSelectionMember> members = vornSelectionMembers(party.party);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[1].position, 1u);
    EXPECT_EQ(members[1].rosterId, 1);
    EXPECT_EQ(members[1].name, "Edda");
    EXPECT_TRUE(vornSelectionMatchesParty(members, party.party));
    // The same three members in another order no longer match, because a chosen position would now
    // point at someone else.
    party.party.party.members = std::vector<std::uint8_t>{0, 2, 1};
    EXPECT_FALSE(vornSelectionMatchesParty(members, party.party));
    // The remaining two agree with the start of the list, so it is the difference in length that
    // makes this fail.
    party.party.party.members = std::vector<std::uint8_t>{0, 1};
    EXPECT_FALSE(vornSelectionMatchesParty(members, party.party));
}

// Answers count from 1, and one past the last line means fall through. With two lines, 1 and 2
// pick a line, 3 falls through, and 0 and 4 give no result at all.
TEST(EventTextSteps, numericAnswers) {
    const std::vector<std::int32_t> lines{4, -1};
    EXPECT_FALSE(vornNumericAnswer(lines, 0));
    EXPECT_FALSE(vornNumericAnswer(lines, 4));
    EXPECT_EQ(vornNumericAnswer(lines, 1)->line, 4);
    EXPECT_FALSE(vornNumericAnswer(lines, 1)->fallThrough);
    // A stored -1 is handed back as it is; the lookup does not turn it into an absent answer.
    EXPECT_EQ(vornNumericAnswer(lines, 2)->line, -1);
    EXPECT_TRUE(vornNumericAnswer(lines, 3)->fallThrough);
    // With no lines the first answer is already one past the end, so 1 falls through.
    EXPECT_TRUE(vornNumericAnswer({}, 1)->fallThrough);
}

}  // namespace
}  // namespace kestrin
