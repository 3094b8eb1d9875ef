// The take-or-give kinds, GiveMulti with its lock picking and trap, and the
// damage kinds run through the interpreter on a detached event world: which
// members each reaches, how each keeps its place across presentations, the
// draws replayed from copied random states, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/event_interpreter.h"
#include "events/event_party_steps.h"
#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"
#include "support/events/event_file.h"
#include "support/events/event_step_rig.h"
#include "support/events/execution_state.h"
#include "support/formats/map_values.h"
#include "support/model/detached_event_party.h"

namespace kestrin {
namespace {

using fixtures::EvtPair;
using fixtures::EvtRecord;
using fixtures::kExecutionMap;
using GiveStepKind = VornEventExecutionErrorKind;

// Writes small event scripts as records, runs them through VornEventInterpreter on a GiveRig, and
// answers each presentation until the event pauses, ends or fails. The place in the script travels
// in the returned VornEventExecutionState, which resume() takes back, while purse, hit points and
// random state stay in the rig's owners. Several tests copy the generator before begin() and
// repeat the draws afterwards, so the order of draws is part of what they check. A givePause
// record shows that the script went on past the tested step: when it is on screen, the address is
// already one line past it.
constexpr VornObjectIdentity kGiveLock{kExecutionMap, 0};

// The detached event party (roster 2, 5, 7 with 20 hit points each) on map 3
// at (3, 4), whose cell may hold a locked chest (object sprite 16).
struct GiveRig {
    // The script and text providers capture this, so a rig must stay where it was built: a copied
    // or moved one would still read the records and texts of the first.
    explicit GiveRig(std::vector<EvtRecord> eventRecords, std::uint32_t seed = 77)
        : owners({2, 5, 7}, seed), records(std::move(eventRecords)) {
        owners.world->baseObjectLoader = owners.loaders.objectLoader();
        owners.world->objectLoader = owners.loaders.objectLoader();
        setMap();
        // The script is built from records at each call, so it always reflects what the rig holds
        // then.
        scripts = [this](VornMapIdentity) { return fixtures::executionScript(records); };
        textFile.identity = kExecutionMap;
        textFile.present = true;
        textFile.strings = {"shown"};
        texts = [this](VornMapIdentity) { return textFile; };
    }

    // A chest of sprite 16 on the party's cell; the map's unlock difficulty
    // and trap damage.
    void lock(std::uint8_t difficulty, std::uint8_t trapDamage) {
        // Places the chest on cell (3, 4), where the camera stands and the records lie; GiveMulti
        // works on the lock of its own cell.
        map.object(3, 4, 0, 16);
        map.dat.difficulties[2] = difficulty;
        map.dat.trapDamage = trapDamage;
        // The loaders hold built copies, so a change to map has no effect until it is published
        // again. Call this before begin().
        setMap();
    }
    // Publishes the map and its object file together, both from the same value, so the chest
    // appears in both.
    void setMap() {
        owners.loaders.maps[kExecutionMap] = map.build();
        owners.loaders.objects[kExecutionMap] = fixtures::objectFileValue(kExecutionMap, map.mob);
    }

    VornEventExecutionResult begin() {
        return interpreter.begin(camera, owners.party, owners.flags, *owners.world, scripts, texts, 0, nullptr);
    }
    // The state comes in as a constant reference and is independent of the rig, so a test may
    // resume from a copy it kept.
    VornEventExecutionResult resume(const VornEventExecutionState& state, VornPresentationResponse::Signal signal) {
        return interpreter.resume(state, VornPresentationResponse{signal}, owners.party, *owners.world, scripts, texts,
                                  nullptr);
    }
    // Answers every presentation of kinds 20 and 21 (and the lock's notice
    // when `pastLock`) until another one comes or the event ends; counts the
    // portraits by stage.
    VornEventExecutionResult answerPauses(VornEventExecutionResult result, std::vector<std::uint32_t>* stages = nullptr,
                                          bool pastLock = false) {
        // A step that kept asking for the same presentation would loop without end; after 100
        // answers the test fails instead.
        for (int guard = 0; guard < 100; ++guard) {
            const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
            if (suspended == nullptr) return result;
            const VornPresentationRequest& request = suspended->request;
            if (request.kind == VornPresentationKind::portrait) {
                // The first value of a portrait's triple is its stage, and the second is the
                // roster number.
                if (stages != nullptr) stages->push_back(request.datumH->values[0]);
            } else if (request.kind != VornPresentationKind::continued && !(pastLock && request.lockPicked)) {
                return result;
            }
            // The answer must fit the request: a presentation that requires an acknowledgement
            // gets acknowledged, the others get acknowledge.
            const auto signal = request.requirement == VornPresentationResponseRequirement::acknowledge
                                    ? VornPresentationResponse::Signal::acknowledged
                                    : VornPresentationResponse::Signal::acknowledge;
            // suspended and request point into result, so nothing may read them once this
            // assignment has replaced it.
            result = resume(suspended->state, signal);
        }
        ADD_FAILURE() << "presentations did not end";
        return result;
    }
    // Reads the party's purse only; gold that GiveMulti has gathered so far is in the event's
    // staging.
    std::uint32_t gold() const { return owners.party.purse->gold; }

    fixtures::DetachedEventParty owners;
    // Declared before the constructor body needs it: setMap() reads this value to fill the
    // loaders.
    fixtures::MapValue map = fixtures::MapValue::indoor(kExecutionMap);
    std::vector<EvtRecord> records;
    VornCamera camera{kExecutionMap, 3, 4, VornDirection::North};
    VornEventInterpreter interpreter;
    VornEventInterpreter::ScriptProvider scripts;
    VornEventTextFile textFile;
    VornEventInterpreter::TextProvider texts;
};

// Shows text 0 of the rig's text file, "shown", and so suspends the event at a known line.
EvtRecord givePause(std::uint8_t line) { return fixtures::evtDisplay({3, 4, 4, line}, 0x01, 0); }
EvtRecord givePairs(std::uint8_t line, std::uint8_t opcode, const std::vector<EvtPair>& pairs) {
    return fixtures::evtPairs({3, 4, 4, line}, opcode, pairs);
}
// Makes the steps after it reach the whole party; without this record they work on the member at
// position 0.
EvtRecord giveWholeParty(std::uint8_t line) { return {3, 4, 4, line, 0x0F, {0}}; }

// Reports the error's own message first, because a bare null check would hide why the event
// failed. The empty value returned on failure lets the caller go on without following a null
// pointer.
VornEventExecutionSuspended giveSuspended(const VornEventExecutionResult& result) {
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
    EXPECT_NE(suspended, nullptr) << "result index " << result.index();
    return suspended != nullptr ? *suspended : VornEventExecutionSuspended{};
}

VornEventExecutionError giveError(const VornEventExecutionResult& result) {
    const auto* error = std::get_if<VornEventExecutionError>(&result);
    EXPECT_NE(error, nullptr) << "result index " << result.index();
    return error != nullptr ? *error : VornEventExecutionError{};
}

// A seed whose first draw in [1, 4] is (or is not) the trap's 1.
std::uint32_t giveTrapSeed(bool trap) {
    // The loop has no upper limit; it ends because both outcomes of a draw in 1 to 4 turn up
    // within a few seeds.
    for (std::uint32_t seed = 1;; ++seed) {
        if ((VornCombatRandom(seed).range(1, 4) == 1) == trap) return seed;
    }
}

TEST(EventGiveSteps, takeOrGiveSettlesPartyGoldOnceAndEndsOnAShortage) {
    // Gold from the whole party is taken once, then the event goes on.
    GiveRig once({giveWholeParty(0), givePairs(1, 0x0C, {{34, 20}, {0, 0}}), givePause(2)});
    // With three members selected, 50 gold tells one take from three: a single take of 20 leaves
    // 30, and three would need 60.
    once.owners.party.purse = VornPurse{50, 0};
    const VornEventExecutionSuspended paused = giveSuspended(once.begin());
    EXPECT_EQ(paused.state.address.line, 3u);
    EXPECT_EQ(once.gold(), 30u);
    // Finished steps must leave no progress behind, or a later take-or-give would start in the
    // middle.
    EXPECT_FALSE(paused.state.giveTake.has_value());

    // Too little gold: the notice, and the event ends after it.
    GiveRig shortage({giveWholeParty(0), givePairs(1, 0x0C, {{34, 20}, {0, 0}}), givePause(2)});
    // 10 gold is less than the 20 asked for, and the shortage leaves it untouched.
    shortage.owners.party.purse = VornPurse{10, 0};
    const VornEventExecutionSuspended notice = giveSuspended(shortage.begin());
    EXPECT_EQ(notice.request.kind, VornPresentationKind::text);
    EXPECT_EQ(notice.request.datumD, 0);
    EXPECT_EQ(shortage.gold(), 10u);
    // Completion shows that the givePause record after the failed take was never run.
    EXPECT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(
        shortage.resume(notice.state, VornPresentationResponse::Signal::acknowledged)));
}

TEST(EventGiveSteps, takeOrGiveResumesAfterThePortraitWithoutTakingAgain) {
    // Takes 3 gold, then gives 5 hit points. The portrait comes between the two, which is the
    // place where a resume could take twice.
    GiveRig rig({givePairs(0, 0x0C, {{34, 3}, {8, 5}}), givePause(1)});
    rig.owners.party.purse = VornPurse{10, 0};
    const VornEventExecutionSuspended portrait = giveSuspended(rig.begin());
    EXPECT_EQ(portrait.request.kind, VornPresentationKind::portrait);
    ASSERT_TRUE(portrait.state.giveTake.has_value());
    // Stage 1 with target 0: the gold is already taken from the first member's turn, and the give
    // is still open.
    EXPECT_EQ(portrait.state.giveTake->stage, 1u);
    EXPECT_EQ(portrait.state.giveTake->target, 0u);
    EXPECT_EQ(rig.gold(), 7u);

    // The copied state resumes the give alone.
    const VornEventExecutionState copy = portrait.state;
    const VornEventExecutionSuspended after = giveSuspended(rig.resume(copy, VornPresentationResponse::Signal::acknowledge));
    EXPECT_EQ(after.state.address.line, 2u);
    // 10 - 3 = 7 must still hold after the resume; a repeated take would leave 4.
    EXPECT_EQ(rig.gold(), 7u);
    EXPECT_EQ(rig.owners.member(0).currentHp, 25);
    EXPECT_FALSE(after.state.giveTake.has_value());
}

TEST(EventGiveSteps, takeOrGiveToTheWholePartyShowsEachMembersPortrait) {
    // The take pair {0, 0} takes nothing, so only the three gifts of 4 hit points are left to
    // show.
    GiveRig rig({giveWholeParty(0), givePairs(1, 0x0C, {{0, 0}, {8, 4}}), givePause(2)});
    std::vector<std::uint32_t> members;
    VornEventExecutionResult result = rig.begin();
    for (int i = 0; i < 3; ++i) {
        const VornEventExecutionSuspended portrait = giveSuspended(result);
        ASSERT_EQ(portrait.request.kind, VornPresentationKind::portrait);
        // Collects the roster number in each portrait, to check that members are served in party
        // order.
        members.push_back(portrait.request.datumH->values[1]);
        result = rig.resume(portrait.state, VornPresentationResponse::Signal::acknowledge);
    }
    EXPECT_EQ(members, (std::vector<std::uint32_t>{2, 5, 7}));
    EXPECT_EQ(giveSuspended(result).state.address.line, 3u);
    // 20 + 4 = 24 for each of the three; a target lost or repeated across the pauses would show
    // here.
    for (std::size_t position = 0; position < 3; ++position) EXPECT_EQ(rig.owners.member(position).currentHp, 24);
}

TEST(EventGiveSteps, testVariantsGiveToTheMembersThatPass) {
    struct Case {
        const char* name;
        std::uint8_t opcode;
        std::vector<EvtPair> pairs;
        std::uint32_t gold;
    };
    // Each passing member brings 10 gold. With hit points 20, 19 and 20, equality with 20 passes
    // two members, at most 19 passes one, and equality with both 20 and 19 passes none, since both
    // tests must hold for the same member.
    const Case cases[] = {
        // Member 1 has 19 hit points, the others 20.
        {"equal", 0x1C, {{8, 20}, {34, 10}}, 20},
        {"at most", 0x26, {{8, 19}, {34, 10}}, 10},
        {"two tests", 0x1D, {{8, 20}, {8, 19}, {34, 10}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GiveRig rig({giveWholeParty(0), givePairs(1, c.opcode, c.pairs), givePause(2)});
        rig.owners.member(1).currentHp = 19;
        // Each gift of gold is shown on the member's portrait first.
        const VornEventExecutionSuspended paused = giveSuspended(rig.answerPauses(rig.begin()));
        // answerPauses clears the portraits, so what is left on screen is the text of the
        // givePause record.
        EXPECT_EQ(paused.state.address.line, 3u);
        EXPECT_EQ(rig.gold(), c.gold);
    }
}

TEST(EventGiveSteps, giveMultiGivesItsPairsWithReplayableDraws) {
    // 500 gold; random gold of a word whose low half reads -10 (1..10); food
    // 1..5.
    GiveRig rig({givePairs(0, 0x14, {{34, 500}, {100, 0xFFF6}, {106, 5}}), givePause(1)});
    // Near the top of 16 bits, so most draws wrap: a draw of 1 gives 65535, 2 gives 0 and 5 gives
    // 3.
    rig.owners.party.food = 65534;
    const VornCombatRandom start = rig.owners.random();
    const VornEventExecutionSuspended paused = giveSuspended(rig.begin());

    // The replay must draw in the order of the pairs, gold before food; the first pair gives a
    // fixed 500 and draws nothing.
    VornCombatRandom replay = start;
    const std::uint32_t gold = replay.range(1, 10);
    const std::uint32_t food = replay.range(1, 5);
    // Fixed and random gold add up in the staging, not in the purse.
    EXPECT_EQ(paused.state.staging.gold, 500u + gold);
    EXPECT_EQ(rig.owners.party.food, static_cast<std::uint16_t>(65534 + food));  // wraps
    EXPECT_EQ(*rig.owners.world->session.gameplayRandom, replay.continuation());
    EXPECT_FALSE(paused.state.itemGenerating);
    EXPECT_EQ(paused.state.address.line, 2u);
}

TEST(EventGiveSteps, giveMultiGeneratesItemsOfTheChosenType) {
    // ItemType 61 forces a miscellaneous item; the item replays from the
    // retained state.
    GiveRig rig({{3, 4, 4, 0, 0x2D, {61}}, givePairs(1, 0x14, {{66, 3}}), givePause(2)});
    // Taken before begin(), so the item built below uses the same draws as the event.
    VornCombatRandom replay = rig.owners.random();
    const VornEventExecutionSuspended paused = giveSuspended(rig.begin());
    // The same level, 3, and the same forced type as the script's records; a different argument
    // would use up other draws.
    VornItemCandidate expected(3, std::optional<std::int32_t>(61));
    VornConsequenceDraw draw;
    // The draw works on replay itself through the pointer, so after service() its state can be
    // compared with the one the world kept.
    draw.random = &replay;
    draw.budget = 64;
    ASSERT_TRUE(expected.service(draw));
    EXPECT_EQ(expected.category, VornInventoryCategory::Miscellaneous);
    EXPECT_EQ(paused.state.staging.miscellaneous[0], expected.item);
    EXPECT_EQ(*rig.owners.world->session.gameplayRandom, replay.continuation());

    // With the type chosen and no room for it, the event ends at once.
    GiveRig full({{3, 4, 4, 0, 0x2D, {61}}, givePairs(1, 0x14, {{66, 3}, {34, 9}}), givePause(2)});
    // A material other than zero marks a slot as taken, which leaves no room for the forced type.
    for (VornItem& slot : full.owners.world->activeStaging->staging.miscellaneous) slot.material = 1;
    const VornJourneyRandomState before = *full.owners.world->session.gameplayRandom;
    ASSERT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(full.begin()));
    // The missing room must be noticed before any draw, so a refused item leaves later random
    // results unchanged.
    EXPECT_EQ(*full.owners.world->session.gameplayRandom, before);  // nothing drawn
    EXPECT_EQ(full.owners.world->activeStaging->staging.gold, 0u);  // the later pair never ran
}

TEST(EventGiveSteps, giveMultiPausesWhenTheRunsDrawsAreSpentAndGoesOnWithTheSamePair) {
    std::vector<EvtRecord> records;
    // 25 records with three random gold pairs each need 75 draws, more than one run allows, so the
    // event must pause partway.
    for (std::uint8_t line = 0; line < 25; ++line) {
        records.push_back(givePairs(line, 0x14, {{100, 10}, {100, 10}, {100, 10}}));
    }
    records.push_back(givePause(25));
    GiveRig rig(records);
    VornCombatRandom replay = rig.owners.random();

    const VornEventExecutionSuspended pause = giveSuspended(rig.begin());
    // This pause shows the player nothing and requires no answer; it only hands control back, and
    // a plain acknowledge continues it.
    EXPECT_EQ(pause.request.kind, VornPresentationKind::continued);
    EXPECT_EQ(pause.request.requirement, VornPresentationResponseRequirement::none);
    EXPECT_EQ(pause.state.pending->resumeKind, 5u);
    // Marks the state as stopped inside a GiveMulti, so that resume goes on with the pair it had
    // reached.
    EXPECT_TRUE(pause.state.itemGenerating);
    EXPECT_LT(pause.state.address.line, 25u);
    const std::uint64_t dispatched = pause.state.dispatchCount;

    const VornEventExecutionSuspended done =
        giveSuspended(rig.resume(pause.state, VornPresentationResponse::Signal::acknowledge));
    std::uint32_t expected = 0;
    // The sum of 75 draws made in one go must match the event's total, which shows that the pause
    // neither dropped nor repeated a draw or a pair.
    for (int i = 0; i < 75; ++i) expected += replay.range(1, 10);
    EXPECT_EQ(done.state.staging.gold, expected);
    EXPECT_EQ(*rig.owners.world->session.gameplayRandom, replay.continuation());
    // The continued record is not dispatched a second time.
    EXPECT_EQ(done.state.dispatchCount, 26u);
    // Counted before the resume: the pause came while the 25 GiveMulti records were still being
    // worked through.
    EXPECT_LE(dispatched, 25u);
}

TEST(EventGiveSteps, giveMultiRefusals) {
    struct Case {
        const char* name;
        std::vector<EvtPair> pairs;
        std::function<void(GiveRig&)> change;
        GiveStepKind kind;
        const char* message;
    };
    const auto none = [](GiveRig&) {};
    // One GiveMulti record per case, most of them with a single pair. In the case of effect 67 a
    // good pair stands first, yet the event is refused before it starts. Effect 100 uses only the
    // low 16 bits, so 0x10000 is a zero word.
    const Case cases[] = {
        {"a live world", {{34, 1}}, [](GiveRig& r) { r.owners.world->detached = false; },
         GiveStepKind::UnsupportedExecutionContext, "GiveMulti publication is not supported yet in this context"},
        // The preflight refuses these before the event begins.
        {"effect 67", {{34, 1}, {67, 1}}, none, GiveStepKind::UnsupportedOperand,
         "GiveMulti effect is not supported yet"},
        {"item level 8", {{66, 8}}, none, GiveStepKind::UnsupportedOperand, "GiveMulti effect is not supported yet"},
        {"random gold of a zero word", {{100, 0x10000}}, none, GiveStepKind::UnsupportedOperationMode,
         "GiveMulti effect is not supported yet"},
        {"no random state", {{100, 4}}, [](GiveRig& r) { r.owners.world->session.gameplayRandom.reset(); },
         GiveStepKind::PresentationFailed, "Event treasure has no Journey RNG"},
        {"a lock without context", {{34, 1}},
         [](GiveRig& r) {
             // The lock makes the step need the gameplay context; the plain gold pair alone would
             // not reach this refusal.
             r.lock(0, 0);
             r.owners.party.gameplayContext.reset();
         },
         GiveStepKind::UnsupportedExecutionContext, "GiveMulti lock picking requires a detached Event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GiveRig rig({givePairs(0, 0x14, c.pairs), givePause(1)});
        // Runs after the rig is built, so a case can take away what the constructor set up.
        c.change(rig);
        const VornEventExecutionError error = giveError(rig.begin());
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.message, c.message);
    }
    // The step itself refuses what the preflight would have, after the pairs
    // before it were given.
    for (const VornEventValuePair refused : {VornEventValuePair{67, 1}, VornEventValuePair{66, 8}}) {
        // Calls the step without the interpreter, because the preflight would stop these pairs
        // before the step saw them.
        fixtures::EventStepRig direct;
        VornEventGiveMulti kind;
        kind.pairs[0] = {34, 5};
        kind.pairs[1] = refused;
        VornEventStep step = direct.step();
        const VornEventExecutionError error = fixtures::EventStepRig::error(vornEventStep(step, kind));
        // The step reports UnsupportedOperationMode where the preflight reported
        // UnsupportedOperand; only the message is the same.
        EXPECT_EQ(error.kind, GiveStepKind::UnsupportedOperationMode);
        EXPECT_EQ(error.message, "GiveMulti effect is not supported yet");
        // The 5 gold of the pair before the refused one stays staged: the step works pair by pair
        // and does not undo.
        EXPECT_EQ(direct.state.staging.gold, 5u);
    }
}

TEST(EventGiveSteps, aPickedLockIsShownThenTheGivesRun) {
    // A seed without a trap keeps the picker unhurt, so the only pause before the gives is the
    // lock's notice.
    const std::uint32_t seed = giveTrapSeed(false);
    GiveRig rig({givePairs(0, 0x14, {{34, 7}}), givePause(1)}, seed);
    rig.lock(11, 9);
    const VornCharacter& picker = rig.owners.member(0);
    // Two draws in a fixed order: 1 to 4 for the trap, then 1 to 20 for the pick. Leaving out the
    // first would shift the second.
    VornCombatRandom replay(seed);
    replay.range(1, 4);
    // The pick succeeds when thievery plus the roll reaches the difficulty: with a thievery of 3,
    // a roll of 8 or more opens a lock of 11.
    const bool success = VornCharacterRules::thievery(picker) + static_cast<int>(replay.range(1, 20)) >= 11;
    // Copied before begin(), because a successful pick adds to it.
    const std::uint32_t experience = rig.owners.inputs(0).experience;

    const VornEventExecutionSuspended shown = giveSuspended(rig.begin());
    EXPECT_EQ(shown.request.kind, VornPresentationKind::text);
    EXPECT_EQ(shown.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(shown.request.lockPicked, success);
    EXPECT_EQ(shown.request.datumL, picker.name.get());
    // The event is still on the GiveMulti record: the notice interrupts it, and the pairs are
    // given after the answer.
    EXPECT_EQ(shown.state.address.line, 0u);
    EXPECT_EQ(*rig.owners.world->session.gameplayRandom, replay.continuation());
    // Kind 0 goes on with the gives after the notice, kind 1 ends the event.
    EXPECT_EQ(shown.state.pending->resumeKind, success ? 0u : 1u);

    const VornEventExecutionResult after = rig.resume(shown.state, VornPresentationResponse::Signal::acknowledged);
    // Both branches are valid results; which one runs depends on the seed and the picker's
    // thievery.
    if (success) {
        const int level = std::max(0, picker.levelPermanent + picker.levelTemporary);
        // Experience is level times difficulty times 10, cut to 16 bits. A level 2 picker gains 2
        // * 11 * 10 = 220; a level below zero counts as 0.
        EXPECT_EQ(rig.owners.inputs(0).experience, experience + static_cast<std::uint16_t>(level * 11 * 10));
        EXPECT_EQ(rig.owners.world->presentation.animatedObject, kGiveLock);
        const VornEventExecutionSuspended gave = giveSuspended(after);
        EXPECT_EQ(gave.state.staging.gold, 7u);
        EXPECT_TRUE(gave.state.lockPicked);
        // The lock's progress is dropped once it is settled, while lockPicked stays set in the
        // state.
        EXPECT_FALSE(gave.state.lockProgress.has_value());
    } else {
        EXPECT_EQ(rig.owners.world->presentation.objectFrames[kGiveLock], 0u);
        EXPECT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(after));
    }
}

TEST(EventGiveSteps, pickOutcomesByDifficulty) {
    const std::uint32_t seed = giveTrapSeed(false);
    // Difficulty 0 always opens; 255 never does.
    GiveRig easy({givePairs(0, 0x14, {{34, 7}}), givePause(1)}, seed);
    // Even the lowest roll meets a difficulty of 0.
    easy.lock(0, 0);
    const VornEventExecutionSuspended opened = giveSuspended(easy.begin());
    EXPECT_EQ(opened.request.lockPicked, true);
    // The chest's frame has already changed when the notice is shown, before the player answers
    // it.
    EXPECT_EQ(easy.owners.world->presentation.objectFrames[kGiveLock], 1u);

    GiveRig hard({givePairs(0, 0x14, {{34, 7}}), givePause(1)}, seed);
    // A roll adds 20 at most, so a difficulty of 255 would need a thievery of 235.
    hard.lock(255, 0);
    const VornEventExecutionSuspended failed = giveSuspended(hard.begin());
    EXPECT_EQ(failed.request.lockPicked, false);
    EXPECT_EQ(hard.owners.world->presentation.objectFrames[kGiveLock], 0u);
    const VornEventExecutionResult ended = hard.resume(failed.state, VornPresentationResponse::Signal::acknowledged);
    ASSERT_TRUE(std::holds_alternative<VornEventExecutionCompleted>(ended));
    // A failed pick ends the event before the pairs, so the 7 gold is not staged.
    EXPECT_EQ(hard.owners.world->activeStaging->staging.gold, 0u);

    // A picker without combat inputs cannot be credited.
    GiveRig bare({givePairs(0, 0x14, {{34, 7}}), givePause(1)}, seed);
    bare.lock(0, 0);
    // Combat inputs are indexed by roster number: 2 is the member at position 0, who does the
    // picking.
    bare.owners.party.roster.combatInputs[2].reset();
    const VornEventExecutionError error = giveError(bare.begin());
    EXPECT_EQ(error.kind, GiveStepKind::UnsupportedExecutionContext);
    EXPECT_EQ(error.message, "Lock picking has no character inputs");
}

TEST(EventGiveSteps, aSprungTrapHurtsThePickerBeforeThePick) {
    // A seed whose first draw is 1 springs the trap.
    const std::uint32_t seed = giveTrapSeed(true);
    GiveRig rig({givePairs(0, 0x14, {{34, 7}}), givePause(1)}, seed);
    // Difficulty 0 makes the pick itself certain, so the test depends on the trap alone.
    rig.lock(0, 12);
    std::vector<std::uint32_t> stages;
    // answerPauses is called without pastLock, so it answers the damage portraits and stops at the
    // lock's notice.
    const VornEventExecutionSuspended pick = giveSuspended(rig.answerPauses(rig.begin(), &stages));
    EXPECT_EQ(pick.request.lockPicked, true);
    EXPECT_EQ(stages.back(), 2u);  // the finished damage was shown
    EXPECT_LT(rig.owners.member(0).currentHp, 20);
    // The trap reaches the picker only, not the rest of the party.
    EXPECT_EQ(rig.owners.member(1).currentHp, 20);
    EXPECT_FALSE(pick.state.damageTargets.has_value());
    // The pauses of the trap and of the pick all belong to one record, which must be dispatched
    // once and not again at each resume.
    EXPECT_EQ(pick.state.dispatchCount, 1u);
}

TEST(EventGiveSteps, damageToTheWholePartyPausesPerMemberHitAndOnceMore) {
    GiveRig rig({giveWholeParty(0), {3, 4, 4, 1, 0x16, {6, 0, 0}}, givePause(2)});
    std::vector<std::uint32_t> stages;
    const VornEventExecutionSuspended paused = giveSuspended(rig.answerPauses(rig.begin(), &stages));
    EXPECT_EQ(paused.request.text, "shown");
    // Stage 1 appears once for each of the three members hit; the closing portrait with stage 2
    // comes last.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), 1u), 3);
    EXPECT_EQ(stages.back(), 2u);
    EXPECT_EQ(paused.state.address.line, 3u);
    // The list of members still to be hit must be gone after the step, or the next damage step
    // would pick up old targets.
    EXPECT_FALSE(paused.state.damageTargets.has_value());
    for (std::size_t position = 0; position < 3; ++position) EXPECT_LT(rig.owners.member(position).currentHp, 20);
}

TEST(EventGiveSteps, damageRefusals) {
    struct Case {
        const char* name;
        EvtRecord record;
        std::function<void(GiveRig&)> change;
        GiveStepKind kind;
        const char* message;
    };
    const auto none = [](GiveRig&) {};
    // The second parameter of opcode 0x21 is the largest damage: 0 is refused for its value, while
    // 5 gets as far as the draw and fails for want of a random state. Emptying the party leaves
    // opcode 0x16 without anyone to show a portrait for.
    const Case cases[] = {
        {"RndDamage maximum 0", {3, 4, 4, 0, 0x21, {0, 0}}, none, GiveStepKind::UnsupportedOperand,
         "RndDamage maximum below one divides by zero"},
        {"RndDamage without random state", {3, 4, 4, 0, 0x21, {0, 5}},
         [](GiveRig& r) { r.owners.world->session.gameplayRandom.reset(); }, GiveStepKind::UnsupportedExecutionContext,
         "RndDamage draws require a detached Event"},
        {"no member to hit", {3, 4, 4, 0, 0x16, {6, 0, 0}},
         [](GiveRig& r) { r.owners.party.party.members = std::vector<std::uint8_t>{}; }, GiveStepKind::PresentationFailed,
         "Portrait effect has no selected recipient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GiveRig rig({c.record});
        // The change is made before begin(), so the refusal comes from the first and only record.
        c.change(rig);
        const VornEventExecutionError error = giveError(rig.begin());
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.message, c.message);
    }
}

TEST(EventGiveSteps, randomDamageDrawsItsAmountFromTheRetainedState) {
    // The same seed gives the same hurt member on two worlds.
    std::array<std::uint16_t, 2> hp{};
    for (std::size_t run = 0; run < 2; ++run) {
        // Both runs use the rig's default seed, so the damage of 1 to 9 must come out the same; a
        // draw from any other source could differ.
        GiveRig rig({{3, 4, 4, 0, 0x21, {0, 9}}, givePause(1)});
        giveSuspended(rig.answerPauses(rig.begin()));
        hp[run] = rig.owners.member(0).currentHp;
        // With no whole-party record in the script, only the member at position 0 is hit.
        EXPECT_EQ(rig.owners.member(1).currentHp, 20);
    }
    EXPECT_EQ(hp[0], hp[1]);
    // The smallest draw is 1, so the hit always costs at least something, and equal results cannot
    // come from two runs that did nothing.
    EXPECT_LT(hp[0], 20);
}

}  // namespace
}  // namespace kestrin
