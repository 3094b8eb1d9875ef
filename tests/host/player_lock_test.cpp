// The player directory's run lock: one holder at a time, the holder's
// process named to the one refused, a private file, and no refusal where no
// lock can be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/player_lock.h"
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

    env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "player").string());
    for (const test::OddFile kind : {test::OddFile::Fifo, test::OddFile::DanglingLink, test::OddFile::Folder}) {
        test::makeOddFile(env.root() / "player" / "Kestrin.lock", kind);
        VornPlayerLock odd;
        EXPECT_FALSE(odd.held());
        EXPECT_FALSE(odd.otherCopy());
    }
    EXPECT_FALSE(fs::exists(env.root() / "player" / "nothing-here"));
}

}  // namespace
}  // namespace kestrin
