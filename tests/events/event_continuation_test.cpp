// Detached event continuations: which states may be detached, and which
// changes of a detached state its check notices.
#include "events/event_continuation.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/events/execution_state.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

// Exercises VornEventContinuation, which takes a suspended execution state, refuses some states
// when constructed and later compares a state with what it captured. The tests start from
// fixtures::suspendedExecution(): a change made before construction probes the refusal, one made
// afterwards probes check(). thrownBy() turns the outcome into a string, so success reads "<no
// exception>" and the two failures are told apart by their exact messages.
constexpr const char* kUnsupported = "Unsupported detached Event continuation";
constexpr const char* kChanged = "Detached Event continuation preimage changed";

// The state's script with its second record edited: a script's records are
// read only, so a changed script is a new one.
void continuationEditRecord(VornEventExecutionState& state, const std::function<void(VornEventRecord&)>& edit) {
    // The caller must pass a state whose script is present, since it is read here, and at(1)
    // throws if the script has fewer than two records.
    VornEventFile file{state.script->identity, state.script->resourceName, state.script->present,
                       state.script->records()};
    edit(file.records.at(1));
    state.script = VornEventScript(file);
}

TEST(EventContinuation, refusesStatesThatCannotBeDetached) {
    // treasureAllowed goes to the constructor as its second argument; accepted tells whether
    // construction must succeed.
    struct Case {
        const char* name;
        std::function<void(VornEventExecutionState&)> change;
        bool treasureAllowed;
        bool accepted;
    };
    // The limits are tested on both sides: 1024 since input and 64 call frames pass, 1025 and 65
    // do not. Staged gold appears twice, as the flag alone decides whether it is accepted. A
    // missing script, a missing request and the two exceeded limits are tried with the flag set,
    // which shows that it does not excuse them. The delivery and receipt rows run with it clear,
    // so they say nothing about a state where treasure is allowed.
    const std::vector<Case> cases{
        {"plain suspended state", [](VornEventExecutionState&) {}, false, true},
        {"no script", [](VornEventExecutionState& s) { s.script.reset(); }, true, false},
        {"no pending request", [](VornEventExecutionState& s) { s.pending.reset(); }, true, false},
        {"staged gold", [](VornEventExecutionState& s) { s.staging.gold = 5; }, false, false},
        {"staged gold, treasure allowed", [](VornEventExecutionState& s) { s.staging.gold = 5; }, true, true},
        {"delivery begun", [](VornEventExecutionState& s) { s.deliveryPhase = 2; }, false, false},
        {"receipt lost count", [](VornEventExecutionState& s) { s.rewardReceipt.lost = 1; }, false, false},
        {"receipt discarded", [](VornEventExecutionState& s) { s.rewardReceipt.discarded = 1; }, false, false},
        {"1024 since input", [](VornEventExecutionState& s) { s.sinceInput = 1024; }, false, true},
        {"1025 since input", [](VornEventExecutionState& s) { s.sinceInput = 1025; }, true, false},
        {"64 call frames", [](VornEventExecutionState& s) { s.callFrames.resize(64); }, false, true},
        {"65 call frames", [](VornEventExecutionState& s) { s.callFrames.resize(65); }, true, false},
    };
    for (const Case& c : cases) {
        VornEventExecutionState state = fixtures::suspendedExecution();
        c.change(state);
        // The temporary continuation is dropped at once; what counts is whether its constructor
        // throws.
        EXPECT_EQ(test::thrownBy([&] { VornEventContinuation(state, c.treasureAllowed); }),
                  c.accepted ? "<no exception>" : kUnsupported)
            << c.name;
    }
}

TEST(EventContinuation, snapshotHoldsNoLendTokensAndStillMatches) {
    VornEventExecutionState state = fixtures::suspendedExecution();
    // The tokens are made before detaching; otherwise the empty snapshot below would prove
    // nothing.
    state.camera.borrowState.token();
    state.flags.borrowOwner.token();
    const VornEventContinuation continuation(state, false);
    EXPECT_TRUE(continuation.snapshot().camera.borrowState.empty());
    EXPECT_TRUE(continuation.snapshot().flags.borrowOwner.empty());
    // The live state was given its tokens and the snapshot has none, so the check must leave them
    // out of the comparison.
    EXPECT_NO_THROW(continuation.check(state));
    EXPECT_NO_THROW(continuation.check(VornEventExecutionState(state)));
}

TEST(EventContinuation, rebuiltNoticeTextOffAndTreasureDisplayStillMatch) {
    VornEventExecutionState state = fixtures::suspendedExecution();
    const VornEventContinuation continuation(state, true);
    // These three fields of the pending request are outside the comparison, so they may differ
    // when the state comes back. The request's text, selection, mirror destinations and speech are
    // compared, as the next test shows.
    state.pending->request.notice = "Your packs are full";
    state.pending->request.textOff = true;
    state.pending->request.treasure = VornTreasureDisplay{5, 0, {}, false, 1};
    EXPECT_NO_THROW(continuation.check(state));
}

TEST(EventContinuation, anyOtherChangeFailsTheCheck) {
    const VornEventExecutionState original = fixtures::suspendedExecution();
    // Each row changes one thing. Some just add a default value, such as a call frame, a mirror
    // destination or lock progress, so presence or count alone must be noticed. The record rows go
    // through continuationEditRecord(), while the resource name is set on the script directly.
    const std::vector<std::pair<const char*, std::function<void(VornEventExecutionState&)>>> changes{
        {"a game flag byte", [](VornEventExecutionState& s) { s.flags.set(1, 200); }},
        {"staged gold", [](VornEventExecutionState& s) { s.staging.gold = 1; }},
        {"selected object",
         [](VornEventExecutionState& s) { s.selectedObject = VornObjectIdentity{fixtures::kExecutionMap, 2}; }},
        {"request text", [](VornEventExecutionState& s) { s.pending->request.text = "A warm wind"; }},
        {"resume kind", [](VornEventExecutionState& s) { s.pending->resumeKind = 2; }},
        {"resume data", [](VornEventExecutionState& s) { s.pending->resumeData = VornEventResumeData{0, 1, 2, 3}; }},
        {"request selection",
         [](VornEventExecutionState& s) { s.pending->request.selection.push_back({0, 1, "Ann", true}); }},
        {"request mirror", [](VornEventExecutionState& s) { s.pending->request.mirrorDestinations.push_back({}); }},
        {"request speech", [](VornEventExecutionState& s) { s.pending->request.speech = VornEventCdSpeech{2, 1, 1}; }},
        {"camera facing", [](VornEventExecutionState& s) { s.camera.facing = VornDirection::East; }},
        {"address line", [](VornEventExecutionState& s) { s.address.line = 1; }},
        {"source offset", [](VornEventExecutionState& s) { s.source->offset = 7; }},
        {"source absent", [](VornEventExecutionState& s) { s.source.reset(); }},
        {"script record byte",
         [](VornEventExecutionState& s) { continuationEditRecord(s, [](VornEventRecord& r) { r.parameters[0] = 9; }); }},
        {"script byte after a record",
         [](VornEventExecutionState& s) { continuationEditRecord(s, [](VornEventRecord& r) { r.nextByte = 4; }); }},
        {"script resource", [](VornEventExecutionState& s) { s.script->resourceName = "maze0004.evt"; }},
        {"script absent", [](VornEventExecutionState& s) { s.script.reset(); }},
        {"call frame", [](VornEventExecutionState& s) { s.callFrames.push_back({}); }},
        {"dispatch count", [](VornEventExecutionState& s) { s.dispatchCount = 2; }},
        {"jumped", [](VornEventExecutionState& s) { s.jumped = 1; }},
        {"speech cue", [](VornEventExecutionState& s) { s.speech = VornEventCdSpeech{1, 0, 0}; }},
        {"completion flag", [](VornEventExecutionState& s) { s.completionStarted = true; }},
        {"damage fresh flag", [](VornEventExecutionState& s) { s.damageFresh = true; }},
        {"receipt entry", [](VornEventExecutionState& s) { s.rewardReceipt.entries[3].quest = true; }},
        {"delivery entry", [](VornEventExecutionState& s) { s.deliveryEntry = 1; }},
        {"mirror choice", [](VornEventExecutionState& s) { s.mirrorChoice = VornMirrorDestination{"Ring", 2, 1, 1, 0}; }},
        {"lock progress", [](VornEventExecutionState& s) { s.lockProgress = VornEventLockProgress{}; }},
        {"draw random", [](VornEventExecutionState& s) { s.drawRandom = VornCombatRandom(5u); }},
    };
    for (const auto& [name, change] : changes) {
        VornEventExecutionState state = original;
        // The continuation is made before the change and with treasure allowed. Staged gold still
        // fails: the flag lets a state be detached with treasure and does not excuse gold that
        // appears afterwards.
        const VornEventContinuation continuation(state, true);
        change(state);
        EXPECT_EQ(test::thrownBy([&] { continuation.check(state); }), kChanged) << name;
    }
}

TEST(EventContinuation, sharedRandomTapesCompareByIdentity) {
    // One vector feeds both generators below, so the drawn values cannot be what sets them apart.
    const std::vector<VornCombatRandom::Draw> tape{{1, 6, 3, false}};
    VornEventExecutionState state = fixtures::suspendedExecution();
    state.drawRandom = VornCombatRandom(tape);
    const VornEventContinuation continuation(state, false);
    EXPECT_NO_THROW(continuation.check(state));  // a copy shares the tape
    state.drawRandom = VornCombatRandom(tape);   // equal values, another tape
    // A state whose tape was rebuilt does not match, even when it would give the same draws.
    EXPECT_EQ(test::thrownBy([&] { continuation.check(state); }), kChanged);
}

}  // namespace
}  // namespace kestrin
