// The player directory's run lock: one holder at a time, the holder's
// process named to the one refused, a private file, a second copy kept out
// where the lock file is no file, and no refusal where no lock can be made
// or the file system grants none.
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/file_lock.h"
#include "host/player_lock.h"
#include "support/host/no_locks.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::PlayerEnvironment;

TEST(PlayerLock, oneHolderAtATimeNamesItselfToTheNext) {
    PlayerEnvironment env;
    const test::ScopedUmask open(0);
    {
        VornPlayerLock first;
        ASSERT_TRUE(first.held());
        EXPECT_FALSE(first.otherCopy());
        EXPECT_EQ(vornPlayerLockFile(), env.userFolder() / "Kestrin.lock");
        EXPECT_EQ(test::modeOf(vornPlayerLockFile()), 0600u);
        EXPECT_EQ(test::modeOf(env.userFolder()), 0700u);
        // A lock belongs to its open file, so a second one in this process
        // meets it as another copy would.
        VornPlayerLock second;
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.otherCopy(), static_cast<long>(::getpid()));
    }
    VornPlayerLock again;
    EXPECT_TRUE(again.held());
    EXPECT_EQ(vornAnotherCopyText(77),
              "Another copy of Kestrin plays for this player (process 77); close it, then start again.");
    EXPECT_EQ(vornAnotherCopyText(0), "Another copy of Kestrin plays for this player; close it, then start again.");
}

TEST(PlayerLock, whereNoLockCanBeMadeNothingIsRefused) {
    PlayerEnvironment env;
    env.env().set("KESTRIN_PLAYER_DIR", "relative");
    VornPlayerLock relative;
    EXPECT_FALSE(relative.held());
    EXPECT_FALSE(relative.otherCopy());
    EXPECT_FALSE(relative.noLocks());
}

// A folder, a FIFO or a link where the lock file goes (a link is never
// followed): the player folder's own lock still keeps a second copy out, and
// so it does when the file is put back or swapped while a copy plays.
TEST(PlayerLock, aLockFileThatIsNoFileStillKeepsASecondCopyOut) {
    PlayerEnvironment env;
    const fs::path player = env.root() / "player";
    env.env().set("KESTRIN_PLAYER_DIR", player.string());
    for (const test::OddFile kind : {test::OddFile::Fifo, test::OddFile::DanglingLink, test::OddFile::Folder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        test::makeOddFile(player / "Kestrin.lock", kind);
        VornPlayerLock first;
        EXPECT_TRUE(first.held());
        VornPlayerLock second;
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.otherCopy(), 0L);
        // The file made right again while the first one plays.
        fs::remove_all(player / "Kestrin.lock");
        VornPlayerLock third;
        EXPECT_FALSE(third.held());
        EXPECT_EQ(third.otherCopy(), 0L);
    }
    EXPECT_FALSE(fs::exists(player / "nothing-here"));
    // A copy that holds the file: a swapped file does not let the next in.
    VornPlayerLock holder;
    ASSERT_TRUE(holder.held());
    fs::remove(player / "Kestrin.lock");
    VornPlayerLock next;
    EXPECT_FALSE(next.held());
    EXPECT_TRUE(next.otherCopy());
}

// Where the file system grants no locks, every copy plays: nothing is held,
// nothing refused, and the finding waits for the log to say it once.
TEST(PlayerLock, withoutLocksEveryCopyPlaysAndTheRunSaysSoOnce) {
    PlayerEnvironment env;
    const test::NoLocks none;
    VornPlayerLock first;
    VornPlayerLock second;
    for (const VornPlayerLock* lock : {&first, &second}) {
        EXPECT_FALSE(lock->held());
        EXPECT_FALSE(lock->otherCopy());
        EXPECT_TRUE(lock->noLocks());
    }
    EXPECT_TRUE(vornNoLocksNoted());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vornTellNoLocks());
    EXPECT_FALSE(vornTellNoLocks());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), vornNoLocksText(env.userFolder()) + "\n");
    EXPECT_EQ(vornNoLocksText("/home/p/.local/share/Kestrin"),
              "Locks are not available where the player's files are (/home/p/.local/share/Kestrin): Kestrin plays "
              "and saves, but cannot keep a second copy from playing at the same time.");
    // What the launcher asks before it offers to play.
    fs::create_directories(env.root() / "probe");
    EXPECT_FALSE(vornLocksGranted(env.root() / "probe"));
    EXPECT_TRUE(fs::is_empty(env.root() / "probe"));
}

TEST(PlayerLock, theLauncherFindsLocksWhereTheyAreGranted) {
    test::TempFolder folder;
    EXPECT_TRUE(vornLocksGranted(folder.path()));
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // No folder to try them in: the run that makes it says what it finds.
    EXPECT_TRUE(vornLocksGranted(folder.path() / "missing"));
}

}  // namespace
}  // namespace kestrin
