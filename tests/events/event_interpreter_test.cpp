// The event interpreter's frame: entry checks and begin failures, the fetch,
// the limits of one call (budget, call depth, address domain, line overflow),
// control transfer, resumption of a pending presentation, error values with
// their discarded rewards, and the statelessness of a suspended execution.
#include "events/event_interpreter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_step.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/events/event_file.h"
#include "support/events/execution_state.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;
using fixtures::kExecutionMap;
using Kind = VornEventExecutionErrorKind;
using Signal = VornPresentationResponse::Signal;

// A plain world holding map 3, a party of two plain members with a purse, and
// an event script of the test's records on map 3.
struct InterpreterRig {
    // Keeps the records, then builds the world, party and script provider around them. The
    // provider captures this, so a rig has to stay where it was constructed; copying or moving it
    // would leave the lambda pointing at the old object.
    explicit InterpreterRig(std::vector<EvtRecord> eventRecords = {}) : records(std::move(eventRecords)) {
        loaders.maps[kExecutionMap] = fixtures::MapValue::indoor(kExecutionMap).build();
        world = loaders.world(false);
        // Identity equals the roster slot, so a character found later can be matched to the index
        // it sits at.
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            party.roster.characters[slot] = test::plainCharacter();
            party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
        }
        // Members are roster slots, not positions in the party. Slots 2 and 5 differ from
        // positions 0 and 1, so code that mixes the two up touches a character outside the party.
        party.party.members = std::vector<std::uint8_t>{2, 5};
        party.purse = VornPurse{};
        // The script is built from records at the time of the call, so a test may edit records
        // after construction or between two begins and the next load sees the change.
        scripts = [this](VornMapIdentity) {
            ++scriptLoads;
            return fixtures::executionScript(records);
        };
    }

    VornEventExecutionResult begin(VornCamera at, std::uint32_t line = 0) {
        return interpreter.begin(at, party, flags, *world, scripts, texts, line, nullptr);
    }
    VornEventExecutionResult begin() { return begin(camera); }
    // Sends no response along, so a state that still has a pending request is refused here. The
    // state is taken by value, which lets a test run the same one again after changing a field.
    VornEventExecutionResult run(VornEventExecutionState state) {
        return interpreter.run(std::move(state), std::nullopt, party, *world, scripts, texts, nullptr);
    }
    // The suspended state is passed as const and stays unchanged, so one suspension can be
    // answered several times with different responses.
    VornEventExecutionResult resume(const VornEventExecutionState& state, VornPresentationResponse response) {
        return interpreter.resume(state, response, party, *world, scripts, texts, nullptr);
    }
    // A fresh state standing at the camera's cell, line 0, as begin builds it.
    VornEventExecutionState standing() const {
        VornEventExecutionState state;
        state.address = {kExecutionMap, camera.x, camera.y, 0};
        state.camera = camera;
        state.direction = static_cast<std::uint8_t>(camera.facing);
        // The state carries a script of its own, made from the records as they stand now. A test
        // that wants other records has to set them before it calls standing.
        state.script = fixtures::executionScript(records);
        state.selectedMember = 0;
        return state;
    }

    std::vector<EvtRecord> records;
    // Declared before the world and therefore destroyed after it. The world still goes to these
    // loaders after construction: clearing the maps on a finished rig makes begin fail to load the
    // map.
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornGameFlags flags;
    // Cell (3, 4) facing north is where most tests place their records; a record elsewhere runs
    // only if the camera is moved or a call leads there.
    VornCamera camera{kExecutionMap, 3, 4, VornDirection::North};
    VornEventInterpreter interpreter;
    VornEventInterpreter::ScriptProvider scripts;
    VornEventInterpreter::TextProvider texts;
    int scriptLoads = 0;
};

// The fields are x, y, direction, line, opcode and parameters. Direction 4 matches any facing,
// while 0 is north and 1 is east. The opcode can be replaced to get another record without
// parameters.
EvtRecord interpreterNone(std::uint8_t x, std::uint8_t y, std::uint8_t line, std::uint8_t opcode = 0x00) {
    return {x, y, 4, line, opcode, {}};
}
EvtRecord interpreterReturn(std::uint8_t x, std::uint8_t y, std::uint8_t line) { return {x, y, 4, line, 0x1A, {}}; }
// A MoveObj, which a plain world refuses once it has been dispatched.
EvtRecord interpreterRefused(std::uint8_t x, std::uint8_t y, std::uint8_t line, std::uint8_t direction = 4) {
    return {x, y, direction, line, 0x0B, {0, 1, 1}};
}
// Tests that expect this text use it as proof that a particular record was reached and dispatched,
// since a None in its place would pass silently.
constexpr const char* kInterpreterRefusal = "MoveObj publication is not supported yet in this context";

// Unwraps a result that should be an error. A function returning a value cannot use the ASSERT
// macros, so a mismatch is recorded as a failure and a default error is returned, which lets the
// test go on without dereferencing null.
VornEventExecutionError interpreterError(const VornEventExecutionResult& result) {
    const VornEventExecutionError none{};
    const auto* error = std::get_if<VornEventExecutionError>(&result);
    EXPECT_NE(error, nullptr) << "result index " << result.index();
    return error != nullptr ? *error : none;
}

VornEventExecutionCompleted interpreterCompleted(const VornEventExecutionResult& result) {
    const VornEventExecutionCompleted none{};
    const auto* completed = std::get_if<VornEventExecutionCompleted>(&result);
    EXPECT_NE(completed, nullptr) << "result index " << result.index();
    // When an error arrives instead of a completion, its message is reported too, because the
    // variant index alone does not tell what went wrong.
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    return completed != nullptr ? *completed : none;
}

VornEventExecutionSuspended interpreterSuspended(const VornEventExecutionResult& result) {
    const VornEventExecutionSuspended none{};
    const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
    EXPECT_NE(suspended, nullptr) << "result index " << result.index();
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    return suspended != nullptr ? *suspended : none;
}

TEST(EventInterpreter, emptyCellsAndTheOriginCompleteWithoutDispatching) {
    {
        // The one record lies on (5, 5) and the camera on (3, 4), so the first fetch finds nothing
        // and the event ends with a count of zero.
        InterpreterRig rig({interpreterNone(5, 5, 0)});
        const auto completed = interpreterCompleted(rig.begin());
        EXPECT_EQ(completed.instructions, 0u);
        EXPECT_EQ(completed.camera.x, 3);
    }
    {
        // The origin facing north never runs, even with records there.
        InterpreterRig rig({interpreterNone(0, 0, 0), interpreterRefused(0, 0, 1)});
        rig.camera = VornCamera(kExecutionMap, 0, 0, VornDirection::North);
        EXPECT_EQ(interpreterCompleted(rig.begin()).instructions, 0u);
        // Turning east on the same cell with the same records makes them run, which shows that the
        // exception covers the pair of origin and north and not the cell alone.
        rig.camera.facing = VornDirection::East;
        EXPECT_EQ(interpreterError(rig.begin()).instructions, 2u);  // None, then the refused MoveObj
    }
}

TEST(EventInterpreter, fetchTakesTheFirstRecordForTheFacingOrAny) {
    // Line 0 for another facing, then line 0 for east; line 1 any facing.
    InterpreterRig rig({interpreterRefused(3, 4, 0, 0), interpreterNone(3, 4, 0), interpreterNone(3, 4, 1)});
    rig.records[1].direction = 1;
    rig.camera.facing = VornDirection::East;
    EXPECT_EQ(interpreterCompleted(rig.begin()).instructions, 2u);
    rig.camera.facing = VornDirection::North;
    EXPECT_EQ(interpreterError(rig.begin()).message, kInterpreterRefusal);
}

TEST(EventInterpreter, beginRefusesWhatItCannotStartFrom) {
    // Each case starts from a rig that would run, and setUp spoils one thing in it, so the error
    // kind and message can be put down to that one change.
    struct Case {
        const char* name;
        std::function<void(InterpreterRig&)> setUp;
        Kind kind;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no provider", [](InterpreterRig& r) { r.scripts = nullptr; }, Kind::ScriptLoadFailed,
         "script provider is absent"},
        {"camera off the map", [](InterpreterRig& r) { r.camera.x = 16; }, Kind::InvalidInitialCamera,
         "initial camera is outside the supported Vorn map domain"},
        {"map not loadable", [](InterpreterRig& r) { r.loaders.maps.clear(); }, Kind::MapLoadFailed,
         "failed to load initial map: no test map 3"},
        {"provider throws",
         [](InterpreterRig& r) { r.scripts = [](VornMapIdentity) -> VornEventScript { throw std::runtime_error("gone"); }; },
         Kind::ScriptLoadFailed, "failed to load initial event script: gone"},
        {"script of another map",
         [](InterpreterRig& r) {
             r.scripts = [](VornMapIdentity) {
                 VornEventScript script = fixtures::executionScript({});
                 // The provider succeeds here and hands back a well-formed script, but its
                 // identity is not that of the map asked for. A successful load is therefore not
                 // enough; the identity is compared as well.
                 script.identity = VornMapIdentity{VornSide::Hollin, 4};
                 return script;
             };
         },
         Kind::ScriptMapMismatch, "event script map ID differs from the requested map"},
    };
    for (const Case& c : cases) {
        InterpreterRig rig({interpreterNone(3, 4, 0)});
        c.setUp(rig);
        const VornEventExecutionError error = interpreterError(rig.begin(rig.camera, 7));
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.instructions, 0u) << c.name;
        EXPECT_EQ(error.address.line, 7u) << c.name;
        // No record has been fetched at this point, so there is none that the error could name as
        // its source.
        EXPECT_FALSE(error.source.has_value()) << c.name;
    }
}

TEST(EventInterpreter, journeyWorldWithoutPublicationIsRefusedAsAnException) {
    InterpreterRig rig({interpreterNone(3, 4, 0)});
    // Unlike the refusals of begin above, this one is thrown out to the caller and not returned as
    // an error value. Both entry points, begin and run, have to make the check.
    rig.world->session.journeyMode = 3;
    EXPECT_EQ(test::thrownBy([&] { rig.begin(); }), "Journey event requires live continuation authority");
    EXPECT_EQ(test::thrownBy([&] { rig.run(rig.standing()); }), "Journey event requires live continuation authority");
}

TEST(EventInterpreter, instructionBudgetStopsALoopAtTheDispatchAfter1024) {
    // Two hundred calls into a five-record subroutine: 1200 dispatches
    // without player input.
    std::vector<EvtRecord> records;
    // Each call returns before the next is made, so at most one call is pending at a time. That
    // keeps the loop clear of the call depth limit and leaves the instruction budget as the limit
    // that is hit.
    for (std::uint8_t line = 0; line < 200; ++line) records.push_back(fixtures::evtCallEvent({3, 4, 4, line}, 9, 9, 0));
    for (std::uint8_t line = 0; line < 4; ++line) records.push_back(interpreterNone(9, 9, line));
    records.push_back(interpreterReturn(9, 9, 4));
    InterpreterRig rig(records);
    const VornEventExecutionError error = interpreterError(rig.begin());
    EXPECT_EQ(error.kind, Kind::InstructionLimitExceeded);
    EXPECT_EQ(error.message, "event execution exceeded 1024 instructions without player input");
    // The dispatch that would exceed the budget is not counted. 170 calls of 6 make 1020, the next
    // call makes 1021, and three None records bring it to 1024.
    EXPECT_EQ(error.instructions, 1024u);
    // 1024 = 170 whole calls of six dispatches, then the 171st call and three
    // of its records: the 1025th, not dispatched, is its fourth None.
    ASSERT_TRUE(error.source.has_value());
    EXPECT_EQ(error.source->opcode, 0x00);
    EXPECT_EQ(error.source->line, 3);
    EXPECT_EQ(error.address, (VornEventExecutionAddress{kExecutionMap, 9, 9, 3}));
}

TEST(EventInterpreter, callDepthIsBoundedAt64PendingCalls) {
    // The record calls its own cell and line, so the stack grows by one with each dispatch and
    // never shrinks. This takes far fewer than 1024 dispatches, so the depth limit is reached
    // before the budget.
    InterpreterRig rig({fixtures::evtCallEvent({3, 4, 4, 0}, 3, 4, 0)});
    const VornEventExecutionError error = interpreterError(rig.begin());
    EXPECT_EQ(error.kind, Kind::CallStackOverflow);
    EXPECT_EQ(error.message, "event call stack exceeded 64 pending calls");
    // 64 calls are stacked and the 65th is refused while it is being carried out. Here the failing
    // instruction is counted, in contrast to the one stopped by the budget.
    EXPECT_EQ(error.instructions, 65u);
    EXPECT_EQ(error.target, (VornEventExecutionAddress{kExecutionMap, 3, 4, 0}));
    ASSERT_TRUE(error.source.has_value());
    EXPECT_EQ(error.source->opcode, 0x19);
}

TEST(EventInterpreter, callsReturnToTheLineAfterTheCall) {
    // Line 0 calls (9, 9); the subroutine returns; line 1 of (3, 4) runs and
    // the event ends on the empty line 2.
    InterpreterRig rig({fixtures::evtCallEvent({3, 4, 4, 0}, 9, 9, 3), interpreterReturn(9, 9, 3),
                        interpreterNone(3, 4, 1)});
    EXPECT_EQ(interpreterCompleted(rig.begin()).instructions, 3u);
}

TEST(EventInterpreter, controlTransferFailures) {
    struct Case {
        const char* name;
        std::vector<EvtRecord> records;
        std::uint32_t startLine;
        Kind kind;
        std::string message;
        // The address a failed transfer was heading for. It stays empty where no destination
        // exists, as for a Return without a call or a step that is refused.
        std::optional<VornEventExecutionAddress> target;
        // Tells the stages apart: 0 means the record was refused while being decoded, 1 means it
        // was dispatched and failed while running.
        std::uint64_t instructions;
    };
    const std::vector<Case> cases{
        {"Return at top level", {interpreterReturn(3, 4, 0)}, 0, Kind::InvalidReturn,
         "Return requires a pending CallEvent", std::nullopt, 1},
        {"negative call target", {fixtures::evtCallEvent({3, 4, 4, 0}, -1, 4, 0)}, 0, Kind::InvalidCallTarget,
         "negative CallEvent target has no raw lookup mapping", VornEventExecutionAddress{kExecutionMap, -1, 4, 0}, 1},
        {"call on line 255", {fixtures::evtCallEvent({3, 4, 4, 255}, 9, 9, 0), interpreterReturn(9, 9, 0)}, 255,
         Kind::LineOverflow, "CallEvent return line overflow", VornEventExecutionAddress{kExecutionMap, 9, 9, 0}, 1},
        {"None on line 255", {interpreterNone(3, 4, 255)}, 255, Kind::LineOverflow, "sequential event line overflow",
         std::nullopt, 1},
        {"plain no-op on line 255 reaches line 256", {interpreterNone(3, 4, 255, 0x2F)}, 255, Kind::InvalidJumpTarget,
         "logical event address is outside the lookup domain", VornEventExecutionAddress{kExecutionMap, 3, 4, 256}, 1},
        {"decoder refuses opcode 0x36", {{3, 4, 4, 0, 0x36, {}}}, 0, Kind::UnsupportedOpcode,
         "opcode 54 is outside the supported decoder subset", std::nullopt, 0},
        {"town service in a plain world", {{3, 4, 4, 0, 0x11, {1}}}, 0, Kind::UnsupportedOpcode,
         "opcode 17 is outside the supported decoder subset", std::nullopt, 0},
        {"step refusal", {interpreterRefused(3, 4, 0)}, 0, Kind::UnsupportedExecutionContext, kInterpreterRefusal,
         std::nullopt, 1},
    };
    for (const Case& c : cases) {
        InterpreterRig rig(c.records);
        const VornEventExecutionError error = interpreterError(rig.begin(rig.camera, c.startLine));
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        // Both sides are optional, so for cases without a target this also checks that none is
        // reported.
        EXPECT_EQ(error.target, c.target) << c.name;
        EXPECT_EQ(error.instructions, c.instructions) << c.name;
    }
}

TEST(EventInterpreter, addressReachedByACallIsAnInvalidCallTarget) {
    // The no-op pushes line 256, a Return pops it back: origin sequential. A
    // call straight to an address outside the domain is not expressible in a
    // record, so the call origin is set on a state.
    InterpreterRig rig({interpreterNone(3, 4, 0)});
    VornEventExecutionState state = rig.standing();
    // A record holds its line in one byte, so 300 can only come from a state that was written by
    // hand. The lookup fails before any record is fetched.
    state.address.line = 300;
    // The marker decides how the failed lookup is reported: 2 makes it an invalid call target, 1
    // an invalid jump target, with the address unchanged.
    state.jumped = 2;
    state.source = VornEventSourceLocation{};
    state.source->opcode = 0x19;
    const VornEventExecutionError called = interpreterError(rig.run(state));
    EXPECT_EQ(called.kind, Kind::InvalidCallTarget);
    // Since nothing could be fetched at the bad address, the error keeps the source already stored
    // in the state, which is the call that led there.
    EXPECT_EQ(called.source, state.source);
    state.jumped = 1;
    EXPECT_EQ(interpreterError(rig.run(state)).kind, Kind::InvalidJumpTarget);
}

TEST(EventInterpreter, stopHookCompletesBeforeTheNextDispatch) {
    InterpreterRig rig({interpreterNone(3, 4, 0), interpreterNone(3, 4, 1), interpreterNone(3, 4, 2)});
    int asked = 0;
    rig.interpreter.stopHook = [&asked] { return ++asked == 2; };
    EXPECT_EQ(interpreterCompleted(rig.begin()).instructions, 1u);
}

TEST(EventInterpreter, escapingExceptionBecomesPresentationFailedAndDiscardsRewards) {
    InterpreterRig rig({interpreterNone(3, 4, 0)});
    // An exception from a hook inside the run is caught and turned into an error value with the
    // exception's text as message, so the caller still gets a result that accounts for the staged
    // rewards.
    rig.interpreter.stopHook = [] () -> bool { throw std::runtime_error("hook broke"); };
    VornEventExecutionState state = rig.standing();
    state.staging.gold = 40;
    VornItem item;
    item.material = 1;
    item.id = 7;
    ASSERT_TRUE(state.staging.insert(VornRewardCategory::Weapons, item));
    const VornEventExecutionError error = interpreterError(rig.run(state));
    EXPECT_EQ(error.kind, Kind::PresentationFailed);
    EXPECT_EQ(error.message, "hook broke");
    EXPECT_EQ(error.rewards.discardKind.get(), VornRewardDiscard::Failed);
    // One item and 40 gold were staged, yet the count is 1: it counts discarded items and leaves
    // gold out.
    EXPECT_EQ(error.rewards.discarded.get(), 1u);

    // A script error discards with its own reason.
    InterpreterRig failing({interpreterRefused(3, 4, 0)});
    VornEventExecutionState staged = failing.standing();
    ASSERT_TRUE(staged.staging.insert(VornRewardCategory::Weapons, item));
    // The reason differs from the one above although rewards are lost both times: Failed stands
    // for an exception, ExecutionError for an error raised by the script's own instruction.
    EXPECT_EQ(interpreterError(failing.run(staged)).rewards.discardKind.get(), VornRewardDiscard::ExecutionError);
}

// A state waiting on a request of the given requirement, pending step 0
// (execution goes on at the stored address), with `spent` budget used.
VornEventExecutionState interpreterWaiting(const InterpreterRig& rig, VornPresentationResponseRequirement requirement,
                                           std::uint64_t spent) {
    VornEventExecutionState state = rig.standing();
    // Two counters are set. dispatchCount is the total reported as instructions and keeps growing,
    // while sinceInput is what the 1024 limit applies to and what a player's answer resets.
    state.dispatchCount = spent;
    state.sinceInput = spent;
    VornEventPendingPresentation pending;
    pending.request.requirement = requirement;
    pending.request.map = kExecutionMap;
    // Gives the request an opcode that none of the rig's records uses, so a test can tell that an
    // error took its source from the pending request.
    pending.request.source.opcode = 0x01;
    state.pending = pending;
    return state;
}

TEST(EventInterpreter, resumptionChecksTheAnswerAgainstThePendingRequest) {
    InterpreterRig rig({interpreterNone(3, 4, 0)});
    const VornEventExecutionState waiting = interpreterWaiting(rig, VornPresentationResponseRequirement::word, 1);
    // The request asks for a word and gets a number. The kind of answer is checked before anything
    // is executed.
    const VornEventExecutionError wrong = interpreterError(rig.resume(waiting, {VornNumericChoice{2}}));
    EXPECT_EQ(wrong.kind, Kind::InvalidPresentationResponse);
    EXPECT_EQ(wrong.message, "response does not match the pending presentation request");
    EXPECT_EQ(wrong.source->opcode, 0x01);
    // Running a waiting state without an answer is refused in the same way, so a pending request
    // cannot be skipped by calling run.
    EXPECT_EQ(interpreterError(rig.run(waiting)).message, "response does not match the pending presentation request");
    // The opposite mistake: an answer is given to a state that waits for nothing. The interpreter
    // is called directly because the rig's run sends no response.
    EXPECT_EQ(interpreterError(rig.interpreter.run(rig.standing(), VornPresentationResponse{Signal::acknowledge},
                                                   rig.party, *rig.world, rig.scripts, rig.texts, nullptr))
                  .message,
              "execution has no pending presentation request");
    EXPECT_EQ(interpreterCompleted(rig.resume(waiting, {VornWordInput{"x"}})).instructions, 2u);
}

TEST(EventInterpreter, onlyPlayerAnswersToRealQuestionsRefreshTheBudget) {
    // Ten records left to run, with 1020 of the budget spent.
    std::vector<EvtRecord> records;
    // Ten more records after 1020 would make 1030, past the limit of 1024, so the event can finish
    // only if the answer resets the budget.
    for (std::uint8_t line = 0; line < 10; ++line) records.push_back(interpreterNone(3, 4, line));
    InterpreterRig rig(records);
    struct Case {
        VornPresentationResponseRequirement requirement;
        VornPresentationResponse response;
        bool refreshed;
    };
    // The flag in the response marks an answer as coming from the player. The second case lacks
    // it, and the third has it but answers a request that required no response, so neither earns a
    // new budget.
    const std::vector<Case> cases{
        {VornPresentationResponseRequirement::acknowledge, {Signal::acknowledged, true}, true},
        {VornPresentationResponseRequirement::acknowledge, {Signal::acknowledged, false}, false},
        {VornPresentationResponseRequirement::none, {Signal::acknowledge, true}, false},
    };
    for (const Case& c : cases) {
        const VornEventExecutionResult result = rig.resume(interpreterWaiting(rig, c.requirement, 1020), c.response);
        if (c.refreshed) {
            // The total goes on from 1020 to 1030 and is not reset; the refresh affects the budget
            // alone.
            EXPECT_EQ(interpreterCompleted(result).instructions, 1030u);
        } else {
            // Four more records bring the count to 1024 and the fifth is stopped, so the event
            // fails with half of its records still to run.
            EXPECT_EQ(interpreterError(result).kind, Kind::InstructionLimitExceeded);
        }
    }
}

TEST(EventInterpreter, helpersOfTheSteps) {
    // The results fit reading the low 16 bits as a signed number and dropping the sign: 0xFFFF is
    // -1 and gives 1, 0x8000 gives 32768, and 0x12340005 keeps just the 5. 0x10000 has a low half
    // of zero, which leaves nothing to draw from and gives no bound.
    EXPECT_EQ(vornEventWordDrawBound(0xFFFF), 1u);
    EXPECT_EQ(vornEventWordDrawBound(0x8000), 32768u);
    EXPECT_EQ(vornEventWordDrawBound(0x12340005), 5u);
    EXPECT_EQ(vornEventWordDrawBound(0x10000), std::nullopt);
    EXPECT_TRUE(VornEventStep::sameWord("Stone circle", "STONE CIRCLE"));
    // Spaces count, so a typed answer with a trailing blank does not match; any trimming is left
    // to the caller.
    EXPECT_FALSE(VornEventStep::sameWord("stone", "stone "));
    EXPECT_FALSE(VornEventStep::sameWord("\xe9", "\xc9"));  // only a..z fold
    VornEventTextFile texts;
    EXPECT_EQ(VornEventStep::eventText(texts, 3), "");
    texts.strings = {"first", "second"};
    EXPECT_EQ(VornEventStep::eventText(texts, 1), "second");
    // An index past the end falls back to the first string and is not an error: 9 with two strings
    // gives the string at 0.
    EXPECT_EQ(VornEventStep::eventText(texts, 9), "first");
}

TEST(EventInterpreter, eventDrawsNeedADetachedWorldWithRetainedRandom) {
    InterpreterRig rig;
    VornEventExecutionState state = rig.standing();
    VornEventStep step{rig.interpreter, state, rig.party, *rig.world, rig.scripts, rig.texts, nullptr};
    EXPECT_EQ(test::thrownBy([&] { step.drawEventRandom(1, 6); }), "Event draws require a detached Journey RNG");
    // The step was built before these two assignments and still sees them, so the conditions are
    // read from the world at the time of the draw.
    rig.world->detached = true;
    rig.world->session.gameplayRandom = VornCombatRandom(77).continuation();
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 4; ++i) draws.push_back(step.drawEventRandom(1, 6));
    // The retained continuation moves on: the same draws again from a second
    // world seeded alike.
    InterpreterRig again;
    again.world->detached = true;
    again.world->session.gameplayRandom = VornCombatRandom(77).continuation();
    // The replay is handed the execution state that already went through four draws. It still
    // yields the same numbers from the start, because the position of the generator is kept in the
    // world's session and not in the state.
    VornEventStep replay{again.interpreter, state, again.party, *again.world, again.scripts, again.texts, nullptr};
    for (const std::uint32_t draw : draws) {
        EXPECT_EQ(replay.drawEventRandom(1, 6), draw);
        EXPECT_GE(draw, 1u);
        EXPECT_LE(draw, 6u);
    }
}

VornItem interpreterItem(std::uint8_t id) {
    VornItem item;
    item.material = 1;
    item.id = id;
    return item;
}

// Answers every treasure request as the player would, collecting the
// (presentation kind, reward step) pairs, until the event ends.
VornEventExecutionResult interpreterDeliver(InterpreterRig& rig, VornEventExecutionResult result,
                                            std::vector<std::pair<VornPresentationKind, std::uint32_t>>& shown) {
    // Bounds the loop so that an event that keeps suspending fails the test and does not hang it.
    // The longest delivery here takes five rounds.
    for (int guard = 0; guard < 20; ++guard) {
        const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
        // Returns errors as well as completions; the caller passes the result to
        // interpreterCompleted, which tells them apart.
        if (suspended == nullptr) return result;
        EXPECT_EQ(suspended->state.pending->resumeKind, 4u);
        EXPECT_EQ(suspended->request.requirement, VornPresentationResponseRequirement::acknowledge);
        shown.emplace_back(suspended->request.kind, suspended->request.treasureStep);
        // The pointer refers into result. The call finishes reading the state before the
        // assignment replaces it, but the pointer is stale afterwards and has to be fetched again
        // in the next round.
        result = rig.resume(suspended->state, {Signal::acknowledged, true});
    }
    ADD_FAILURE() << "delivery did not end";
    return result;
}

TEST(EventCompletion, nothingStagedCompletesAtOnceAndPublishesOnlyAChange) {
    InterpreterRig rig({interpreterNone(3, 4, 0)});
    const std::uint64_t revision = rig.world->activeStaging->revision;
    EXPECT_EQ(interpreterCompleted(rig.begin()).instructions, 1u);
    // An unchanged revision shows that an event without rewards leaves the world's staging
    // untouched and does not publish an identical copy.
    EXPECT_EQ(rig.world->activeStaging->revision, revision);

    // A recipient chosen by the event differs from the world's staging.
    VornEventExecutionState state = rig.standing();
    state.staging.recipient = 2;
    interpreterCompleted(rig.run(state));
    // The difference in the recipient alone is enough to publish, and it is published once: the
    // revision rises by exactly one.
    EXPECT_EQ(rig.world->activeStaging->revision, revision + 1);
    EXPECT_EQ(rig.world->activeStaging->staging.recipient.get(), 2);
}

TEST(EventCompletion, stagedGoldIsShownThenCreditedAtTheEnd) {
    // Without records the first fetch finds nothing, so run goes straight to the completion and
    // the test sees the handling of rewards by itself.
    InterpreterRig rig;
    VornEventExecutionState state = rig.standing();
    state.staging.gold = 50;
    state.staging.gems = 3;
    std::vector<std::pair<VornPresentationKind, std::uint32_t>> shown;
    const VornEventExecutionResult first = rig.run(state);
    EXPECT_EQ(rig.party.purse->gold.get(), 0u);  // nothing credited while shown
    const auto completed = interpreterCompleted(interpreterDeliver(rig, first, shown));
    // Gold and gems share a single request with step 0; no item steps precede it because no items
    // are staged.
    EXPECT_EQ(shown, (std::vector<std::pair<VornPresentationKind, std::uint32_t>>{{VornPresentationKind::treasureNext, 0}}));
    EXPECT_EQ(completed.inputClearCount, 1u);
    EXPECT_EQ(completed.inputClearCode, 148126u);
    EXPECT_EQ(rig.party.purse->gold.get(), 50u);
    EXPECT_EQ(rig.party.purse->gems.get(), 3u);

    // Without a purse the event still completes.
    InterpreterRig poor;
    // A party without a purse must neither fail nor be given one by the credit. The staged state
    // can be used again because the earlier run did not alter it.
    poor.party.purse.reset();
    interpreterCompleted(interpreterDeliver(poor, poor.run(state), shown));
    EXPECT_FALSE(poor.party.purse.has_value());
}

TEST(EventCompletion, stagedItemsAreDeliveredStepByStep) {
    InterpreterRig rig;
    VornEventExecutionState state = rig.standing();
    ASSERT_TRUE(state.staging.insert(VornRewardCategory::Weapons, interpreterItem(7)));
    ASSERT_TRUE(state.staging.insert(VornRewardCategory::Weapons, interpreterItem(9)));
    std::vector<std::pair<VornPresentationKind, std::uint32_t>> shown;
    interpreterCompleted(interpreterDeliver(rig, rig.run(state), shown));
    // Each item is shown with step 1 and then step 10, and one closing request with step 0 ends
    // the delivery: two items make 2 * 2 + 1 = 5 requests.
    const std::vector<std::pair<VornPresentationKind, std::uint32_t>> expected{
        {VornPresentationKind::treasureNext, 1},  {VornPresentationKind::treasureNext, 10},
        {VornPresentationKind::treasureNext, 1},  {VornPresentationKind::treasureNext, 10},
        {VornPresentationKind::treasureNext, 0}};
    EXPECT_EQ(shown, expected);
    std::size_t delivered = 0;
    // Counts over both members together, so the test holds whoever receives an item. Matching the
    // ids leaves out other entries, and a total of 2 rules out both a lost and a doubled item.
    for (const std::uint8_t member : {2, 5}) {
        for (const VornItem& item : vornRewardItems(rig.party.roster.at(member), VornRewardCategory::Weapons)) {
            if (item.id == 7 || item.id == 9) ++delivered;
        }
    }
    EXPECT_EQ(delivered, 2u);
}

TEST(EventCompletion, aCopiedSuspendedStateResumesExactlyAsTheOriginal) {
    InterpreterRig first;
    // A separate world and party for the copy, so the two deliveries cannot influence each other
    // through the rig.
    InterpreterRig second;
    VornEventExecutionState state = first.standing();
    state.staging.gold = 20;
    ASSERT_TRUE(state.staging.insert(VornRewardCategory::Weapons, interpreterItem(7)));
    const VornEventExecutionSuspended suspended = interpreterSuspended(first.run(state));
    const VornEventExecutionState copy = suspended.state;
    second.party = first.party;  // the first item went out before the suspension
    std::vector<std::pair<VornPresentationKind, std::uint32_t>> shownFirst;
    std::vector<std::pair<VornPresentationKind, std::uint32_t>> shownSecond;
    const auto original = interpreterCompleted(interpreterDeliver(first, suspended, shownFirst));
    // The original has already been delivered to its end when the copy starts. If the two states
    // shared anything that a resumption changes, the requests or the rewards compared below would
    // differ.
    const auto copied = interpreterCompleted(interpreterDeliver(second, VornEventExecutionSuspended{copy, suspended.request}, shownSecond));
    EXPECT_EQ(shownFirst, shownSecond);
    EXPECT_EQ(original.instructions, copied.instructions);
    EXPECT_EQ(first.party.purse->gold.get(), 20u);
    EXPECT_EQ(second.party.purse->gold.get(), 20u);
    EXPECT_EQ(vornRewardItems(first.party.roster.at(2), VornRewardCategory::Weapons),
              vornRewardItems(second.party.roster.at(2), VornRewardCategory::Weapons));
}

TEST(EventCompletion, aSearchThatDidNothingSaysSoOnce) {
    InterpreterRig rig;
    VornEventExecutionState state = rig.standing();
    // A selected object makes this a search. With no records on the cell nothing can act, which is
    // what brings up the message at completion.
    state.selectedObject = VornObjectIdentity{kExecutionMap, 0};
    const VornEventExecutionSuspended nothing = interpreterSuspended(rig.run(state));
    EXPECT_EQ(nothing.request.kind, VornPresentationKind::nothingHere);
    EXPECT_EQ(nothing.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(nothing.state.pending->resumeKind, 4u);
    // Answering the message completes the event. If the completion looked at the same conditions
    // again without remembering that it had spoken, this would suspend a second time.
    interpreterCompleted(rig.resume(nothing.state, {Signal::acknowledged, true}));

    // An event that acted, or one whose cell had records for another facing,
    // shows nothing.
    state.lineAdvanced = true;
    interpreterCompleted(rig.run(state));
    state.lineAdvanced = false;
    state.directionMismatch = true;
    std::vector<unsigned> effects;
    rig.interpreter.fmEffectHook = [&effects](unsigned effect) { effects.push_back(effect); };
    interpreterCompleted(rig.run(state));
    // The mismatch replaces the message with effect 21, sounded once, and the event completes
    // without waiting for the player.
    EXPECT_EQ(effects, (std::vector<unsigned>{21}));
}

TEST(EventCompletion, beginFindsTheObjectAndTheFetchNotesOtherFacings) {
    // An object on (3, 4); a record there for east only, then a None for any
    // facing on line 0 of (5, 5).
    InterpreterRig rig({{3, 4, 1, 0, 0x00, {}}});
    fixtures::MapValue map = fixtures::MapValue::indoor(kExecutionMap);
    map.object(3, 4, 0, 10);
    // The map with the object replaces the plain one from the constructor, and the object file is
    // taken from the same builder after the object was added, so both describe the same object.
    rig.loaders.maps[kExecutionMap] = map.build();
    rig.loaders.objects[kExecutionMap] = fixtures::objectFileValue(kExecutionMap, map.mob);
    // The world from the constructor was made before the object existed, so a new one is built
    // from the updated loaders.
    rig.world = rig.loaders.world(true);
    std::vector<unsigned> effects;
    rig.interpreter.fmEffectHook = [&effects](unsigned effect) { effects.push_back(effect); };

    // Facing north only another facing's record: nothing found, said with a
    // sound.
    EXPECT_EQ(interpreterCompleted(rig.begin()).instructions, 0u);
    EXPECT_EQ(effects, (std::vector<unsigned>{21}));

    // Facing east the None runs but does not act: the search shows nothing.
    rig.camera.facing = VornDirection::East;
    const VornEventExecutionSuspended nothing = interpreterSuspended(rig.begin());
    EXPECT_EQ(nothing.request.kind, VornPresentationKind::nothingHere);
    // Here begin has found the object from the camera's cell by itself, whereas the previous test
    // wrote the selection into the state by hand.
    EXPECT_EQ(nothing.state.selectedObject, (VornObjectIdentity{kExecutionMap, 0}));
    EXPECT_EQ(nothing.state.dispatchCount, 1u);
}

}  // namespace
}  // namespace kestrin
