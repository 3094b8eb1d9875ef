// The records of what the title front end does next: defaults and moves.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "flow/session_entry.h"
#include "saves/save_snapshot.h"

namespace kestrin {
namespace {

// Nothing is assigned before the checks, so each value comes from the records' own initializers,
// including those of the entry nested in the outcome.
TEST(SessionRecords, aDefaultOutcomeMeansQuitWithADefaultEntry) {
    const VornSessionOutcome outcome;
    EXPECT_EQ(outcome.kind, VornSessionOutcome::Kind::Quit);
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.endingScore, 0u);
    EXPECT_EQ(outcome.entry.kind, VornSessionEntry::Kind::Title);
    EXPECT_EQ(outcome.entry.slot, 0u);
    EXPECT_TRUE(outcome.entry.savePath.empty());
    EXPECT_TRUE(outcome.entry.name.empty());
    EXPECT_EQ(outcome.entry.difficulty, 0);
    EXPECT_EQ(outcome.entry.snapshot, nullptr);
    EXPECT_EQ(outcome.entry.endingScore, 0u);
}

TEST(SessionRecords, movingAnEntryHandsOnItsSnapshotAndKeepsTheScalars) {
    VornSessionEntry entry;
    entry.kind = VornSessionEntry::Kind::LoadSlot;
    entry.slot = 7;
    entry.savePath = "/saves/slot-7.kvsave";
    entry.name = "Hero";
    entry.endingScore = 1234567890;
    entry.snapshot = std::make_shared<VornSaveSnapshot>();
    // The raw pointer is taken before the moves, because `entry.snapshot` is empty afterwards. It
    // identifies the object without becoming an owner, which would raise the use count checked at
    // the end.
    const VornSaveSnapshot* shared = entry.snapshot.get();

    VornSessionOutcome outcome;
    outcome.kind = VornSessionOutcome::Kind::Continue;
    outcome.entry = std::move(entry);
    // In this second move the entry travels as a member, so the outcome's own move has to hand the
    // snapshot on.
    const VornSessionOutcome moved = std::move(outcome);
    EXPECT_EQ(moved.kind, VornSessionOutcome::Kind::Continue);
    EXPECT_EQ(moved.entry.kind, VornSessionEntry::Kind::LoadSlot);
    EXPECT_EQ(moved.entry.slot, 7u);
    EXPECT_EQ(moved.entry.savePath, "/saves/slot-7.kvsave");
    EXPECT_EQ(moved.entry.name, "Hero");
    EXPECT_EQ(moved.entry.endingScore, 1234567890u);
    EXPECT_EQ(moved.entry.snapshot.get(), shared);
    // Both sources are still in scope here: had either step copied the pointer, its source would
    // remain an owner and the count would be 2.
    EXPECT_EQ(moved.entry.snapshot.use_count(), 1);
}

}  // namespace
}  // namespace kestrin
