// Owned VORN.CFG copy: choosing the file a launch uses, writing it whole
// through exclusive temporaries and resetting it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/owned_cfg.h"
#include "support/audio/vorn_cfg.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::PlayerEnvironment;
using test::readFileBytes;
using test::thrownBy;
using test::VornCfgFixture;
using test::writeFileBytes;

// The range constructor keeps zero bytes, so whole files can be compared with what readFileBytes
// returns.
std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(VornPlayerCfg, explicitPathOrOwnedCopyOrNone) {
    PlayerEnvironment env;
    // A path the caller names comes back as it is, even though no such file exists; only the owned
    // copy is looked for on disk.
    EXPECT_EQ(vornPlayerCfg(fs::path("/no/such/VORN.CFG")), fs::path("/no/such/VORN.CFG"));
    // Nothing has been written to the user folder yet, and a missing owned copy is no error: it
    // gives nullopt.
    EXPECT_EQ(vornPlayerCfg(std::nullopt), std::nullopt);
    writeFileBytes(env.userFolder() / "VORN.CFG", asText(VornCfgFixture{}.bytes()));
    EXPECT_EQ(vornPlayerCfg(std::nullopt), env.userFolder() / "VORN.CFG");
    // The variable moves the owned copy to another folder. The good copy still in the user folder
    // is then ignored, so the lookup below finds nothing instead of falling back to it.
    env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "player").string());
    EXPECT_EQ(vornOwnedCfgPath(), env.root() / "player" / "VORN.CFG");
    EXPECT_EQ(vornPlayerCfg(std::nullopt), std::nullopt);
    // A relative folder is refused with an exception, not resolved against the working directory.
    env.env().set("KESTRIN_PLAYER_DIR", "relative");
    EXPECT_EQ(thrownBy([] { vornPlayerCfg(std::nullopt); }), "KESTRIN_PLAYER_DIR must be absolute");
}

TEST(VornPlayerCfg, damagedOrUnreadableOwnedCopyStopsTheLaunch) {
    PlayerEnvironment env;
    const fs::path owned = env.userFolder() / "VORN.CFG";
    VornCfgFixture shortCopy;
    // One byte under the smaller of the two accepted sizes, 29 and 30.
    shortCopy.size = 28;
    writeFileBytes(owned, asText(shortCopy.bytes()));
    EXPECT_EQ(thrownBy([] { vornPlayerCfg(std::nullopt); }),
              owned.string() + ": Malformed VORN.CFG: expected 29 or 30 bytes");
    // Anything but a file of a few bytes is refused at once with why, never
    // read whole, never waited for; a link, even to a good copy, is not
    // followed.
    for (const test::OddFileKind& odd : test::oddFileKinds()) {
        SCOPED_TRACE(odd.name);
        test::makeOddFile(owned, odd.kind);
        // The sparse file gets as far as the size check and fails as malformed; the other kinds
        // fail earlier, as unreadable.
        EXPECT_EQ(thrownBy([] { vornPlayerCfg(std::nullopt); }),
                  odd.kind == test::OddFile::Sparse
                      ? owned.string() + ": Malformed VORN.CFG: expected 29 or 30 bytes"
                      : "Cannot read VORN.CFG: " + owned.string() + " " + test::oddFileFault(odd.kind, 64));
    }
    writeFileBytes(env.root() / "good.cfg", asText(VornCfgFixture{}.bytes()));
    // create_symlink fails on a name that exists, so the last odd file has to go first.
    fs::remove(owned);
    fs::create_symlink(env.root() / "good.cfg", owned);
    EXPECT_EQ(thrownBy([] { vornPlayerCfg(std::nullopt); }),
              "Cannot read VORN.CFG: " + owned.string() + " is a symbolic link");
    // The installed game's own file may be a link.
    EXPECT_EQ(readCfg(owned), VornCfgFixture{}.bytes());
}

TEST(VornWriteOwnedCfg, writesExactBytesAndCreatesTheFolder) {
    PlayerEnvironment env;
    const fs::path target = env.root() / "new" / "player" / "VORN.CFG";
    VornCfgFixture f;
    f.size = 29;
    // A umask of 0 takes no permission bits away, so the modes checked below can only come from
    // the writer itself.
    const test::ScopedUmask open(0);
    ASSERT_EQ(thrownBy([&] { vornWriteOwnedCfg(target, f.bytes()); }), "<no exception>");
    EXPECT_EQ(readFileBytes(target), asText(f.bytes()));
    // Private, as the saves are, whatever the umask.
    EXPECT_EQ(test::modeOf(target), 0600u);
    EXPECT_EQ(test::modeOf(target.parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(target.parent_path().parent_path()), 0700u);
    int count = 0;
    // One entry means the target alone: no temporary file stays beside it after a successful
    // write.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(target.parent_path())) ++count;
    EXPECT_EQ(count, 1);
}

TEST(VornWriteOwnedCfg, invalidBytesLeaveTheOldCopy) {
    PlayerEnvironment env;
    const fs::path target = env.root() / "VORN.CFG";
    const std::string old = asText(VornCfgFixture{}.bytes());
    writeFileBytes(target, old);
    VornCfgFixture bad;
    // A device id the format does not know, in a copy otherwise like the good one: the bytes are
    // checked before the old file is replaced.
    bad.music = 10;
    EXPECT_EQ(thrownBy([&] { vornWriteOwnedCfg(target, bad.bytes()); }), "Malformed VORN.CFG: unknown device id");
    EXPECT_EQ(readFileBytes(target), old);
}

TEST(VornWriteOwnedCfg, leftoverTemporaryUsesTheNextAttempt) {
    PlayerEnvironment env;
    const fs::path target = env.root() / "VORN.CFG";
    // Temporaries are named after the target, the process id and an attempt number from 0, so this
    // file occupies the writer's first choice.
    const fs::path leftover = env.root() / ("VORN.CFG.tmp-" + std::to_string(getpid()) + "-0");
    writeFileBytes(leftover, "x");
    vornWriteOwnedCfg(target, VornCfgFixture{}.bytes());
    EXPECT_EQ(readFileBytes(target), asText(VornCfgFixture{}.bytes()));
    // The name already taken is neither overwritten nor cleaned up; the write succeeds under a
    // later number.
    EXPECT_EQ(readFileBytes(leftover), "x");
}

TEST(VornWriteOwnedCfg, failureMessagesNameTheTarget) {
    PlayerEnvironment env;
    // A hundred leftovers of this process: no temporary name is free.
    const fs::path target = env.root() / "VORN.CFG";
    // Numbers 0 to 99 are all the attempts the writer makes, so it gives up instead of trying 100.
    for (int i = 0; i < 100; ++i) {
        writeFileBytes(env.root() / ("VORN.CFG.tmp-" + std::to_string(getpid()) + "-" + std::to_string(i)), "x");
    }
    EXPECT_EQ(thrownBy([&] { vornWriteOwnedCfg(target, VornCfgFixture{}.bytes()); }),
              "Cannot create temporary CFG beside " + target.string());
    // A folder in the target's place: the rename fails and the folder stays.
    const fs::path blocked = env.root() / "b" / "VORN.CFG";
    // The target sits in a folder of its own because temporaries are made beside it: the names
    // taken above do not count in "b", and the write gets as far as the rename.
    fs::create_directories(blocked / "inside");
    EXPECT_EQ(thrownBy([&] { vornWriteOwnedCfg(blocked, VornCfgFixture{}.bytes()); }),
              "Cannot replace owned CFG: " + blocked.string());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(blocked.parent_path())) ++count;
    EXPECT_EQ(count, 1);  // the temporary file was removed
}

TEST(VornResetOwnedCfg, removesOrToleratesAbsence) {
    PlayerEnvironment env;
    const fs::path target = env.root() / "VORN.CFG";
    // Not a valid CFG: the reset removes the file without parsing it, so a damaged copy can be
    // cleared too.
    writeFileBytes(target, "x");
    vornResetOwnedCfg(target);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_NO_THROW(vornResetOwnedCfg(target));
    // A missing parent folder counts as absence as well.
    EXPECT_NO_THROW(vornResetOwnedCfg(env.root() / "no-folder" / "VORN.CFG"));
    // An empty folder, which a plain fs::remove would delete; the reset has to report it and leave
    // it in place.
    fs::create_directories(target);
    EXPECT_EQ(thrownBy([&] { vornResetOwnedCfg(target); }), "Cannot reset owned CFG: " + target.string());
    EXPECT_TRUE(fs::is_directory(target));
}

}  // namespace
}  // namespace kestrin
