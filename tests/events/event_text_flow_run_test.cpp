// Text, dialog, input and flow-control kinds run through begin and resume:
// what each suspends with, where each answer leads, and the refusals of the
// conditions and random jumps in a plain world.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "events/event_interpreter.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/events/detached_event.h"
#include "support/events/event_file.h"
#include "support/events/execution_state.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::EvtKey;
using fixtures::EvtRecord;
using fixtures::kExecutionMap;
using TextFlowKind = VornEventExecutionErrorKind;
using TextFlowSignal = VornPresentationResponse::Signal;

// The detached event world made plain (a live world without a retained
// random state), running the given records on map 3, with texts
// "zero".."four" and one mirror entry "Gate"; roster 5 is "Edda".
struct TextFlowRig : fixtures::DetachedEventRig {
    // Each test passes its own records and the rest is common. Text index n yields the nth word,
    // so the text shown tells a test which line was reached.
    explicit TextFlowRig(std::vector<EvtRecord> eventRecords) {
        records[kExecutionMap] = std::move(eventRecords);
        world->detached = false;
        world->session.gameplayRandom.reset();
        party.roster.characters[5].name = std::string("Edda");
        textFile.identity = kExecutionMap;
        textFile.present = true;
        textFile.strings = {"zero", "one", "two", "three", "four"};
        textFile.mirrors = {VornMirrorDestination{"Hall", 1, 2, 3, 0}, VornMirrorDestination{"Gate", 4, 5, 6, 1}};
        // The provider copies textFile on each call, so a test may alter the file after
        // construction and before begin. It captures this, so the rig must not be moved.
        texts = [this](VornMapIdentity) { return textFile; };
    }

    VornEventTextFile textFile;
};

EvtKey textFlowAt(std::uint8_t line) { return {3, 4, 4, line}; }

// A failure here is recorded without stopping the test; the caller then goes on with an empty
// suspension. The returned reference may point into the argument, so callers that pass a temporary
// result copy it into a value, or use it within the same expression.
const VornEventExecutionSuspended& textFlowSuspended(const VornEventExecutionResult& result) {
    static const VornEventExecutionSuspended none{};
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
    EXPECT_NE(suspended, nullptr) << "result index " << result.index();
    return suspended != nullptr ? *suspended : none;
}

// Returns a copy, so the error outlives the temporary result. A result of another kind records a
// failure and yields a default error.
VornEventExecutionError textFlowError(const VornEventExecutionResult& result) {
    const auto* error = std::get_if<VornEventExecutionError>(&result);
    EXPECT_NE(error, nullptr) << "result index " << result.index();
    return error != nullptr ? *error : VornEventExecutionError{};
}

TEST(EventTextRun, displaySuspendsAfterAdvancingAndTheBottomTwoLinesEndTheEvent) {
    TextFlowRig rig({fixtures::evtDisplay(textFlowAt(0), 0x01, 2), fixtures::evtDisplayTwoLines(textFlowAt(1), 3, 1),
                     fixtures::evtDisplay(textFlowAt(2), 0x01, 4)});
    const VornEventExecutionSuspended first = textFlowSuspended(rig.begin());
    EXPECT_EQ(first.request.kind, VornPresentationKind::text);
    EXPECT_EQ(first.request.requirement, VornPresentationResponseRequirement::none);
    EXPECT_EQ(first.request.text, "two");
    EXPECT_EQ(first.state.address.line, 1u);
    EXPECT_EQ(first.state.pending->resumeKind, 0u);

    const VornEventExecutionSuspended second = textFlowSuspended(rig.resume(first.state, TextFlowSignal::acknowledge));
    EXPECT_EQ(second.request.kind, VornPresentationKind::bottomText6);
    EXPECT_EQ(second.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(second.request.text, "three");
    EXPECT_EQ(second.request.datumD, 1);  // the extra byte
    EXPECT_EQ(second.state.address.line, 1u);  // not advanced

    const auto ended = rig.resume(second.state, TextFlowSignal::acknowledged);
    ASSERT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(ended));
    EXPECT_EQ(std::get<VornEventExecutionCompleted>(ended).instructions, 2u);

    // Resuming leaves the passed state untouched, so second.state can be answered again. A number
    // does not fit a request that waits for an acknowledgement.
    const auto wrong = textFlowError(rig.resume(second.state, VornNumericChoice{1}));
    EXPECT_EQ(wrong.kind, TextFlowKind::InvalidPresentationResponse);
    EXPECT_EQ(wrong.message, "response does not match the pending presentation request");
}

TEST(EventTextRun, textFailures) {
    // Each record must fail inside begin, before anything is shown. setup changes the finished rig
    // just before that call.
    struct Case {
        const char* name;
        EvtRecord record;
        std::function<void(TextFlowRig&)> setup;
        TextFlowKind kind;
        const char* message;
    };
    // The text table has five entries, so indices 0 to 4 are valid and both 9s fall outside. The
    // identity case leaves the strings in place and changes the map alone, which shows that the
    // identity is checked as well as the index.
    const std::vector<Case> cases = {
        {"no provider", fixtures::evtDisplay(textFlowAt(0), 0x01, 1), [](TextFlowRig& r) { r.texts = {}; },
         TextFlowKind::MissingTextResource, "event text provider is absent"},
        {"index past the table", fixtures::evtDisplay(textFlowAt(0), 0x01, 9), [](TextFlowRig&) {},
         TextFlowKind::InvalidTextIndex, "event text index is outside the map text table"},
        {"texts of another map", fixtures::evtDisplay(textFlowAt(0), 0x04, 1),
         [](TextFlowRig& r) { r.textFile.identity = {VornSide::Hollin, 4}; }, TextFlowKind::TextMapMismatch,
         "event text identity differs from requested map"},
        {"no large table", fixtures::evtDisplay(textFlowAt(0), 0x32, 0), [](TextFlowRig&) {},
         TextFlowKind::MissingTextResource, "DisplayLarge text resource is missing"},
        {"display at line 255", fixtures::evtDisplay(textFlowAt(255), 0x01, 1),
         [](TextFlowRig& r) {
             auto& lines = r.records[kExecutionMap];
             lines.insert(lines.begin(), fixtures::evtCondition(textFlowAt(0), 0x08, 0, 0, 255));
         },
         TextFlowKind::LineOverflow, "display sequential event line overflow"},
        {"NPC mode 3", fixtures::evtNpc(textFlowAt(0), 0, 1, 0, 3, 0), [](TextFlowRig&) {},
         TextFlowKind::UnsupportedOperand, "NPC confirmation mode 3 is unsupported"},
        {"NPC title past the table", fixtures::evtNpc(textFlowAt(0), 9, 1, 0, 1, 0), [](TextFlowRig&) {},
         TextFlowKind::InvalidTextIndex, "NPC title index is outside the map text table"},
        {"WhoWill verb 32", EvtRecord{3, 4, 4, 0, 0x20, {32, 1}}, [](TextFlowRig&) {},
         TextFlowKind::UnsupportedOperand, "WhoWill verb index exceeds 31"},
        {"WhoWill without members", EvtRecord{3, 4, 4, 0, 0x20, {1, 1}},
         [](TextFlowRig& r) { r.party.party.members = std::vector<std::uint8_t>{}; }, TextFlowKind::EmptyParty,
         "WhoWill requires an active party member"},
        {"mirror without table", EvtRecord{3, 4, 4, 0, 0x15, {0, 5, 0, 0}},
         [](TextFlowRig& r) { r.textFile.mirrors.clear(); }, TextFlowKind::MissingTextResource,
         "Mirror destination table is missing"},
    };
    for (const Case& test : cases) {
        TextFlowRig rig({test.record});
        test.setup(rig);
        const VornEventExecutionError error = textFlowError(rig.begin());
        EXPECT_EQ(error.kind, test.kind) << test.name;
        EXPECT_EQ(error.message, test.message) << test.name;
    }
}

TEST(EventTextRun, npcQuestionJumpsOnYesAndFallsThroughOtherwise) {
    TextFlowRig rig({fixtures::evtNpc(textFlowAt(0), 1, 2, 0, 0, 6), fixtures::evtDisplay(textFlowAt(1), 0x01, 3),
                     fixtures::evtDisplay(textFlowAt(6), 0x01, 4)});
    const VornEventExecutionSuspended asked = textFlowSuspended(rig.begin());
    EXPECT_EQ(asked.request.kind, VornPresentationKind::npc);
    EXPECT_EQ(asked.request.requirement, VornPresentationResponseRequirement::yesNo);
    EXPECT_EQ(asked.request.title, "one");
    EXPECT_EQ(asked.request.text, "two");
    EXPECT_EQ(asked.state.address.line, 0u);
    EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, TextFlowSignal::yes)).request.text, "four");
    EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, TextFlowSignal::no)).request.text, "three");
}

TEST(EventTextRun, memberChoiceAsksAgainForAMemberWhoCannotAct) {
    TextFlowRig rig({EvtRecord{3, 4, 4, 0, 0x20, {3, 1}}, fixtures::evtDisplay(textFlowAt(1), 0x01, 4)});
    // Being asleep leaves the member in the list but clears canAct. The choice is refused when it
    // is made, not hidden beforehand.
    rig.party.roster.characters[5].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    const VornEventExecutionSuspended asked = textFlowSuspended(rig.begin());
    EXPECT_EQ(asked.request.kind, VornPresentationKind::selection);
    ASSERT_EQ(asked.request.selection.size(), 3u);
    EXPECT_EQ(asked.request.selection[1].rosterId, 5);
    EXPECT_FALSE(asked.request.selection[1].canAct);
    EXPECT_EQ(asked.request.datumE, 3);

    // Index 1 is roster 5, the sleeping member. The answer produces a new suspension of the same
    // question with a refusal text, and its pending resume kind 3 means a further choice is
    // accepted.
    const VornEventExecutionSuspended again =
        textFlowSuspended(rig.resume(asked.state, VornPresentationResponse::SelectedCharacter{1}));
    EXPECT_EQ(again.request.refusal, "Edda is in no condition to act.");
    EXPECT_EQ(again.state.pending->resumeKind, 3u);

    const VornEventExecutionSuspended next =
        textFlowSuspended(rig.resume(again.state, VornPresentationResponse::SelectedCharacter{2}));
    EXPECT_EQ(next.request.text, "four");
    // selectedMember counts from 0 and the staged recipient from 1, so choosing index 2 stores 2
    // and 3.
    EXPECT_EQ(next.state.selectedMember, 2u);
    EXPECT_EQ(next.state.staging.recipient.get(), 3);

    // When the question was asked index 1 held roster 5, and now it holds 7. The saved question
    // remembers the party it was asked of, so an index chosen from the old list cannot be applied
    // to the new order.
    rig.party.party.members = std::vector<std::uint8_t>{2, 7, 5};
    const auto changed = textFlowError(rig.resume(asked.state, VornPresentationResponse::SelectedCharacter{2}));
    EXPECT_EQ(changed.message, "WhoWill party identity or selected index changed");

    const auto cancelled = rig.resume(asked.state, VornPresentationResponse::CharacterSelectionCancelled{});
    EXPECT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(cancelled));
}

TEST(EventTextRun, singleMemberWhoWillSelectsWithoutAsking) {
    TextFlowRig rig({EvtRecord{3, 4, 4, 0, 0x20, {3, 1}}, fixtures::evtDisplay(textFlowAt(1), 0x01, 4)});
    rig.party.party.members = std::vector<std::uint8_t>{7};
    const VornEventExecutionSuspended shown = textFlowSuspended(rig.begin());
    EXPECT_EQ(shown.request.text, "four");
    EXPECT_EQ(shown.state.selectedMember, 0u);
}

TEST(EventTextRun, typedWordsAndTheMirror) {
    TextFlowRig rig({EvtRecord{3, 4, 4, 0, 0x37, {1, 6, 2, 7}}, fixtures::evtDisplay(textFlowAt(1), 0x01, 0),
                     fixtures::evtDisplay(textFlowAt(6), 0x01, 3), fixtures::evtDisplay(textFlowAt(7), 0x01, 4)});
    const VornEventExecutionSuspended asked = textFlowSuspended(rig.begin());
    EXPECT_EQ(asked.request.kind, VornPresentationKind::word);
    EXPECT_EQ(asked.request.text, "one");
    EXPECT_EQ(asked.request.datumL, "two");
    EXPECT_EQ(asked.state.address.line, 0u);
    struct Case {
        const char* word;
        const char* shown;
    };
    for (const Case& test : std::vector<Case>{{"ONE", "three"}, {"Two", "four"}, {"two ", "zero"}, {"", "zero"}}) {
        EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, VornWordInput{test.word})).request.text, test.shown)
            << test.word;
    }
    // 31 characters are refused as an invalid response, which differs from a word that is merely
    // wrong and falls through.
    const auto tooLong = textFlowError(rig.resume(asked.state, VornWordInput{std::string(31, 'a')}));
    EXPECT_EQ(tooLong.kind, TextFlowKind::InvalidPresentationResponse);
    EXPECT_EQ(tooLong.message, "Invalid word input");

    TextFlowRig mirror({EvtRecord{3, 4, 4, 0, 0x15, {0, 6, 0, 0}}, fixtures::evtDisplay(textFlowAt(6), 0x01, 3)});
    std::vector<unsigned> effects;
    // The hook is set before begin, so the list covers both the prompt and the answer. Together
    // they must play exactly one effect, number 51.
    mirror.interpreter.fmEffectHook = [&effects](unsigned effect) { effects.push_back(effect); };
    const VornEventExecutionSuspended prompt = textFlowSuspended(mirror.begin());
    const VornEventExecutionSuspended gone = textFlowSuspended(mirror.resume(prompt.state, VornWordInput{"gate"}));
    EXPECT_EQ(gone.request.text, "three");
    ASSERT_TRUE(gone.state.mirrorChoice);
    // The choice keeps the matched table entry, whose map number is 4. It stays in the state for
    // later records while the event goes on.
    EXPECT_EQ(gone.state.mirrorChoice->map, 4);
    EXPECT_EQ(effects, std::vector<unsigned>{51});
}

TEST(EventTextRun, numericChoiceSelectsATargetOrFallsThrough) {
    TextFlowRig rig({fixtures::evtChooseNumeric(textFlowAt(0), {5, -1}), fixtures::evtDisplay(textFlowAt(1), 0x01, 1),
                     fixtures::evtDisplay(textFlowAt(5), 0x01, 2)});
    const VornEventExecutionSuspended asked = textFlowSuspended(rig.begin());
    EXPECT_EQ(asked.request.kind, VornPresentationKind::numeric);
    // The target -1 is widened with its sign, so it appears in the request as 0xFFFFFFFF and not
    // as 255.
    EXPECT_EQ(asked.request.numericChoices, (std::vector<std::uint32_t>{5, 0xFFFFFFFFu}));
    EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, VornNumericChoice{1})).request.text, "two");
    EXPECT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(rig.resume(asked.state, VornNumericChoice{2})));
    EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, VornNumericChoice{3})).request.text, "one");
    for (std::int32_t outside : {0, 4}) {
        const auto error = textFlowError(rig.resume(asked.state, VornNumericChoice{outside}));
        EXPECT_EQ(error.message, "Numeric choice is outside the prompt") << outside;
    }
}

TEST(EventFlowRun, conditionsJumpFallThroughOrFail) {
    // Member 0 (roster 2) has 30 hit points; id 8 reads them.
    struct Case {
        const char* name;
        EvtRecord record;
        const char* shown;        // the text shown next, or nullptr for an error
        TextFlowKind kind;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"holds", fixtures::evtCondition(textFlowAt(0), 0x09, 8, 30, 5), "two", {}, nullptr},
        {"fails", fixtures::evtCondition(textFlowAt(0), 0x09, 8, 31, 5), "one", {}, nullptr},
        {"undecided", fixtures::evtCondition(textFlowAt(0), 0x08, 18, 3, 5), nullptr,
         TextFlowKind::UnsupportedConditionAction, "condition depends on an uninitialised original value"},
        {"refused", fixtures::evtCondition(textFlowAt(0), 0x08, 13, 18, 5), nullptr, TextFlowKind::InvalidFlagIndex,
         "Event skill index is outside the skills (action 13, value 18)"},
        {"confirmation value 2", fixtures::evtCondition(textFlowAt(0), 0x08, 44, 2, 5), nullptr,
         TextFlowKind::UnsupportedConditionAction, "condition action 44 supports only values 0 and 1"},
    };
    for (const Case& test : cases) {
        TextFlowRig rig({test.record, fixtures::evtDisplay(textFlowAt(1), 0x01, 1),
                         fixtures::evtDisplay(textFlowAt(5), 0x01, 2)});
        rig.party.roster.characters[2].currentHp = std::uint16_t{30};
        const auto result = rig.begin();
        if (test.shown != nullptr) {
            EXPECT_EQ(textFlowSuspended(result).request.text, test.shown) << test.name;
            continue;
        }
        const VornEventExecutionError error = textFlowError(result);
        EXPECT_EQ(error.kind, test.kind) << test.name;
        EXPECT_EQ(error.message, test.message) << test.name;
    }
}

TEST(EventFlowRun, aConditionJumpingToItsOwnLineRunsOutOfBudget) {
    // The condition holds every time and jumps back to line 0: no player
    // input ever comes, so the 1025th dispatch is refused.
    TextFlowRig rig({fixtures::evtCondition(textFlowAt(0), 0x09, 8, 30, 0), fixtures::evtDisplay(textFlowAt(1), 0x01, 1)});
    rig.party.roster.characters[2].currentHp = std::uint16_t{30};
    const VornEventExecutionError error = textFlowError(rig.begin());
    EXPECT_EQ(error.kind, TextFlowKind::InstructionLimitExceeded);
    EXPECT_EQ(error.message, "event execution exceeded 1024 instructions without player input");
    // The count holds the instructions executed, 1024, and leaves out the refused one.
    EXPECT_EQ(error.instructions, 1024u);
}

TEST(EventFlowRun, confirmationQuestionSuspendsAndBranchesOnTheAnswer) {
    TextFlowRig rig({fixtures::evtCondition(textFlowAt(0), 0x09, 44, 0, 5), fixtures::evtDisplay(textFlowAt(1), 0x01, 1),
                     fixtures::evtDisplay(textFlowAt(5), 0x01, 2)});
    const VornEventExecutionSuspended asked = textFlowSuspended(rig.begin());
    EXPECT_EQ(asked.request.kind, VornPresentationKind::confirmation);
    EXPECT_EQ(asked.request.requirement, VornPresentationResponseRequirement::yesNo);
    EXPECT_EQ(asked.state.pending->resumeKind, 2u);
    EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, TextFlowSignal::yes)).request.text, "two");
    EXPECT_EQ(textFlowSuspended(rig.resume(asked.state, TextFlowSignal::no)).request.text, "one");
    // A copy resumes exactly as the original.
    const VornEventExecutionState copy = asked.state;
    // The same state is resumed several times with the same outcome, so resuming must work on its
    // own copy and leave the caller's state as it was.
    EXPECT_EQ(textFlowSuspended(rig.resume(copy, TextFlowSignal::yes)).state.address,
              textFlowSuspended(rig.resume(asked.state, TextFlowSignal::yes)).state.address);
}

TEST(EventFlowRun, randomJumpsRefuseAPlainWorld) {
    // The range 2 is valid, so the refusal comes from the world: it is not detached, and a draw is
    // not allowed there.
    TextFlowRig jump({EvtRecord{3, 4, 4, 0, 0x17, {2, 1, 5}}});
    auto error = textFlowError(jump.begin());
    EXPECT_EQ(error.kind, TextFlowKind::UnsupportedExecutionContext);
    EXPECT_EQ(error.message, "JumpRnd draws require a detached Event");

    // A range of 0 reports the division even though this world is plain too, so the operand is
    // checked before the context.
    TextFlowRig zero({EvtRecord{3, 4, 4, 0, 0x17, {0, 1, 5}}});
    EXPECT_EQ(textFlowError(zero.begin()).message, "JumpRnd range below one divides by zero");

    TextFlowRig go({fixtures::evtGotoRandom(textFlowAt(0), {1, 2})});
    error = textFlowError(go.begin());
    EXPECT_EQ(error.kind, TextFlowKind::UnsupportedExecutionContext);
    EXPECT_EQ(error.message, "GotoRandom requires a detached Journey RNG");
}

TEST(EventFlowRun, ifMapFlagJumpsWhenTheNamedMonsterOrEveryMonsterHasLeft) {
    // The map's object file holds two placements; the staged actors say
    // where each stands now. A monster off cells 0..31 has left the map.
    struct Case {
        const char* name;
        // An index into the map's placements, or 255 to ask about all of them.
        std::uint8_t monster;
        std::int8_t line;
        std::vector<std::pair<std::int32_t, std::int32_t>> staged;  // empty: the table is not staged
        const char* shown;  // the text shown next, or nullptr when the event completes or fails
        const char* message;
    };
    // Position 31 is still on the map and 32 is not; a negative coordinate also counts as gone.
    // With 255 a single monster at (0, 31) is enough to prevent the jump, whereas (3, 40) has left
    // through its second coordinate alone.
    const std::vector<Case> cases = {
        {"present falls through", 1, 5, {{4, 4}, {31, 0}}, "one", nullptr},
        {"gone jumps", 1, 5, {{4, 4}, {32, 0}}, "two", nullptr},
        {"gone below zero jumps", 0, 5, {{-1, 4}, {4, 4}}, "two", nullptr},
        {"any present falls through", 255, 5, {{-128, -128}, {0, 31}}, "one", nullptr},
        {"all gone jumps", 255, 5, {{-128, -128}, {3, 40}}, "two", nullptr},
        {"negative line completes", 1, -1, {{4, 4}, {32, 0}}, nullptr, nullptr},
        {"beyond the count", 2, 5, {{4, 4}, {4, 5}}, nullptr, "IfMapFlag monster is beyond the map's monster count"},
        {"not staged", 0, 5, {}, nullptr, "IfMapFlag requires the staged monster table"},
    };
    for (const Case& test : cases) {
        TextFlowRig rig({EvtRecord{3, 4, 4, 0, 0x2A, {test.monster, static_cast<std::uint8_t>(test.line)}},
                         fixtures::evtDisplay(textFlowAt(1), 0x01, 1), fixtures::evtDisplay(textFlowAt(5), 0x01, 2)});
        VornObjectFile objects;
        objects.identity = kExecutionMap;
        objects.present = true;
        objects.entities.monsters.resize(2);
        // The object file has to be registered before the world is replaced. Its two placements
        // set the monster count, so index 2 is the first one refused.
        rig.loaders.objects[kExecutionMap] = objects;
        rig.world = rig.loaders.world(true);
        // An empty list means that nothing is staged at all, which is an error of its own and not
        // the same as a table with no monsters left.
        if (!test.staged.empty()) {
            std::vector<VornActor> actors(test.staged.size());
            for (std::size_t i = 0; i < actors.size(); ++i) {
                // The identity ties each actor to the placement with the same index on this map.
                // That index is the one the record names.
                actors[i].identity = {kExecutionMap, i};
                actors[i].x = test.staged[i].first;
                actors[i].y = test.staged[i].second;
            }
            // Staging goes into the session of the new world, so it must follow the replacement
            // above.
            rig.world->session.stageMonsters(kExecutionMap, actors, actors.size(), false);
        }
        const auto result = rig.begin();
        if (test.shown != nullptr) {
            EXPECT_EQ(textFlowSuspended(result).request.text, test.shown) << test.name;
        } else if (test.message != nullptr) {
            EXPECT_EQ(textFlowError(result).message, test.message) << test.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(result)) << test.name;
        }
    }
}

TEST(EventFlowRun, exitCompletesWithoutAdvancing) {
    TextFlowRig rig({EvtRecord{3, 4, 4, 0, 0x12, {}}, fixtures::evtDisplay(textFlowAt(1), 0x01, 1)});
    const auto result = rig.begin();
    ASSERT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(result));
    EXPECT_EQ(std::get<VornEventExecutionCompleted>(result).instructions, 1u);
}

TEST(EventFlowRun, detachedEventsArePreflightedBeforeTheirFirstEffect) {
    struct Case {
        std::uint32_t amount;
        bool refused;
    };
    for (const Case& test : std::vector<Case>{{70, true}, {59, false}, {82, false}}) {
        TextFlowRig rig({fixtures::evtDisplay(textFlowAt(0), 0x01, 1),
                         fixtures::evtPairs(textFlowAt(1), 0x0C, {{0, 0}, {21, test.amount}})});
        // TextFlowRig cleared this flag, and the preflight runs for detached worlds, so it has to
        // be set again before begin.
        rig.world->detached = true;
        const auto result = rig.begin();
        if (!test.refused) {
            EXPECT_EQ(textFlowSuspended(result).request.text, "one") << test.amount;
            continue;
        }
        const VornEventExecutionError error = textFlowError(result);
        EXPECT_EQ(error.message, "Dependent TakeOrGive effects are not supported yet");
        EXPECT_EQ(error.instructions, 0u);
        EXPECT_EQ(error.address.line, 1u);
    }
    // A plain world runs no preflight: the display is shown.
    TextFlowRig plain({fixtures::evtDisplay(textFlowAt(0), 0x01, 1),
                       fixtures::evtPairs(textFlowAt(1), 0x0C, {{0, 0}, {21, 70}})});
    EXPECT_EQ(textFlowSuspended(plain.begin()).request.text, "one");
}

}  // namespace
}  // namespace kestrin
