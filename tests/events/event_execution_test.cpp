// The execution state's treasure views, its copies, the execution error for
// a camera with its printed kind names, and the completed results.
#include "events/event_execution.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/events/execution_state.h"

namespace kestrin {
namespace {

// Sets only the two bytes the tests compare; the other item fields keep their defaults, so two
// calls with equal arguments give equal items.
VornItem executionItem(std::uint8_t material, std::uint8_t id) {
    VornItem item;
    item.material = material;
    item.id = id;
    return item;
}

// The cleared base is a separate value: money and recipient return to zero while the item slots
// carry over. The last check reads the armor from the state after the call, so the two must still
// agree.
TEST(EventExecutionState, clearedTreasureBaseKeepsOnlyTheSlots) {
    VornEventExecutionState state;
    state.treasureBase.gold = 100;
    state.treasureBase.gems = 5;
    state.treasureBase.insert(VornRewardCategory::Armor, executionItem(1, 40));
    state.treasureBase.recipient = 2;
    const VornTreasureStaging base = state.clearedTreasureBase();
    EXPECT_EQ(base.gold, 0u);
    EXPECT_EQ(base.gems, 0u);
    EXPECT_FALSE(base.ready);
    EXPECT_EQ(base.recipient, 0);
    EXPECT_EQ(base.armor, state.treasureBase.armor);
}

// Slots are compared between staging and treasureBase, but money and the ready mark are judged on
// staging alone. That is why the "base money" case, with gold 7 and ready set only in the base,
// reports no change.
TEST(EventExecutionState, treasureChangedSeesMoneyReadyAndSlotBytesButNotRecipients) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(VornEventExecutionState&);
        bool changed;
    };
    const std::vector<Case> cases{
        {"nothing", [](VornEventExecutionState&) {}, false},
        {"gems", [](VornEventExecutionState& s) { s.staging.gems = 1; }, true},
        {"ready", [](VornEventExecutionState& s) { s.staging.ready = true; }, true},
        {"one misc byte", [](VornEventExecutionState& s) { s.staging.miscellaneous[9].frame = 1; }, true},
        {"recipient", [](VornEventExecutionState& s) { s.staging.recipient = 3; }, false},
        {"base money", [](VornEventExecutionState& s) { s.treasureBase.gold = 7; s.treasureBase.ready = true; },
         false},
    };
    for (const Case& c : cases) {
        VornEventExecutionState state;
        // Both sides start with the same weapon, so a filled slot does not count as a change by
        // itself; only a difference between the two does.
        state.treasureBase.weapons[0] = executionItem(2, 5);
        state.staging.weapons[0] = executionItem(2, 5);
        c.change(state);
        EXPECT_EQ(state.treasureChanged(), c.changed) << c.name;
    }
}

TEST(EventExecutionState, copiesAndMovesTakeNoLendTokens) {
    VornEventExecutionState state = fixtures::suspendedExecution();
    // Tokens are taken first so that the source's borrow states are not empty. Otherwise the
    // checks on the copy would pass even if the copy had taken them over.
    state.camera.borrowState.token();
    state.flags.borrowOwner.token();
    state.callFrames.push_back({{fixtures::kExecutionMap, 1, 2, 3}});
    const VornEventExecutionState copy = state;
    EXPECT_TRUE(copy.camera.borrowState.empty());
    EXPECT_TRUE(copy.flags.borrowOwner.empty());
    // The cameras compare equal although only the source holds a token, so the borrow state plays
    // no part in camera equality.
    EXPECT_EQ(copy.camera, state.camera);
    EXPECT_EQ(copy.pending, state.pending);

    // A move treats the two kinds of content differently: the call frames leave the source empty,
    // while its borrow states stay behind. The moved state is therefore compared with the earlier
    // copy, not with the source.
    VornEventExecutionState moved = std::move(state);
    EXPECT_TRUE(moved.camera.borrowState.empty());
    EXPECT_FALSE(state.camera.borrowState.empty());  // NOLINT(bugprone-use-after-move): the source keeps its own
    EXPECT_FALSE(state.flags.borrowOwner.empty());
    EXPECT_TRUE(state.callFrames.empty());
    EXPECT_EQ(moved.callFrames, copy.callFrames);
    EXPECT_EQ(moved.pending, copy.pending);
}

TEST(EventExecutionError, errorForACameraStandsOnItsCellAtLineZero) {
    const VornCamera camera(VornMapIdentity(VornSide::Umbrane, 5), 3, 7, VornDirection::West);
    const VornEventExecutionError error(VornEventExecutionErrorKind::ScriptLoadFailed, "script provider is absent",
                                        camera);
    EXPECT_EQ(error.kind, VornEventExecutionErrorKind::ScriptLoadFailed);
    EXPECT_EQ(error.message, "script provider is absent");
    EXPECT_EQ(error.address, (VornEventExecutionAddress{VornMapIdentity(VornSide::Umbrane, 5), 3, 7, 0}));
    EXPECT_EQ(error.instructions, 0u);
    EXPECT_FALSE(error.source);
    EXPECT_FALSE(error.target);
    EXPECT_EQ(error.rewards, VornRewardReceipt{});
    // An untouched receipt already carries a category in entry 39, so a category alone does not
    // show that an entry was filled.
    EXPECT_EQ(error.rewards.entries[39].category, VornRewardCategory::Miscellaneous);
}

TEST(EventExecutionError, kindsPrintTheirNames) {
    // The kinds are given as numbers, so this also pins the enumerator order: inserting one ahead
    // of these would shift the names. 28 still has its own name, while 29 and 1000 share the
    // fallback.
    const std::vector<std::pair<std::uint32_t, std::string_view>> names{
        {0, "InvalidInitialCamera"},   {13, "InvalidJumpTarget"},  {16, "CallStackOverflow"},
        {21, "UnsupportedExecutionContext"}, {28, "PresentationFailed"}, {29, "UnknownEventError"},
        {1000, "UnknownEventError"},
    };
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(vornEventExecutionErrorName(static_cast<VornEventExecutionErrorKind>(kind)), name) << kind;
    }
}

TEST(EventCompletion, cameraAndFlagChangesAgainstTheSnapshots) {
    const VornCamera before(VornMapIdentity(VornSide::Hollin, 2), 4, 5, VornDirection::North);
    VornGameFlags flagsBefore;
    VornEventExecutionCompleted completed;
    completed.camera = before;
    completed.instructions = 9;
    completed.inputClearCount = 1;
    completed.inputClearCode = 62864;
    completed.ending = 2;
    // Set while the camera still equals the snapshot, to show that cameraChanged comes from
    // comparing cameras and not from this mark.
    completed.relocated = true;

    VornEventCompletion same = VornEventCompletion::from(completed, before, flagsBefore);
    EXPECT_FALSE(same.cameraChanged);
    EXPECT_FALSE(same.flagsChanged);
    EXPECT_EQ(same.instructions, 9u);
    EXPECT_EQ(same.inputClearCode, 62864u);
    EXPECT_EQ(same.ending, 2u);
    EXPECT_TRUE(same.relocated);

    // Turning on the spot is enough to count as a camera change, with map and cell untouched.
    completed.camera.facing = VornDirection::South;
    completed.flags.set(1, 255);
    const VornEventCompletion turned = VornEventCompletion::from(completed, before, flagsBefore);
    EXPECT_TRUE(turned.cameraChanged);
    EXPECT_TRUE(turned.flagsChanged);
    // The camera is put back first so that the side is the only difference; the map number stays
    // 2. Comparing map numbers alone would miss this change.
    completed.camera = before;
    completed.camera.map = VornMapIdentity(VornSide::Umbrane, 2);
    EXPECT_TRUE(VornEventCompletion::from(completed, before, flagsBefore).cameraChanged);
}

}  // namespace
}  // namespace kestrin
