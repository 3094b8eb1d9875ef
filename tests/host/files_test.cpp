// Host file operations: durable replacement through exclusive temporaries and
// deletion that tolerates what is already gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/files.h"
#include "host/system.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::readFileBytes;
using test::TempFolder;
using test::writeFileBytes;

std::size_t entries(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++count;
    return count;
}

TEST(ReplaceFileContents, replacesTargetAndLeavesNoTemporary) {
    TempFolder temp;
    const fs::path target = temp.path() / "x.ini";
    writeFileBytes(target, "old");
    ASSERT_EQ(replaceFileContents(target, std::string("new\0bytes", 9)), ReplaceResult::Replaced);
    EXPECT_EQ(readFileBytes(target), std::string("new\0bytes", 9));
    EXPECT_EQ(entries(temp.path()), 1u);
}

TEST(ReplaceFileContents, skipsALeftoverTemporaryOfThisProcess) {
    TempFolder temp;
    const fs::path target = temp.path() / "VORN.CFG";
    const fs::path leftover = temp.path() / ("VORN.CFG.tmp-" + std::to_string(getpid()) + "-0");
    writeFileBytes(leftover, "stale");
    ASSERT_EQ(replaceFileContents(target, "fresh"), ReplaceResult::Replaced);
    EXPECT_EQ(readFileBytes(target), "fresh");
    EXPECT_EQ(readFileBytes(leftover), "stale");
    EXPECT_EQ(entries(temp.path()), 2u);
}

TEST(ReplaceFileContents, missingFolderGivesNoTemporary) {
    TempFolder temp;
    EXPECT_EQ(replaceFileContents(temp.path() / "absent" / "x", "y"), ReplaceResult::NoTemporary);
}

TEST(ReplaceFileContents, folderAtTargetFailsAndCleansUp) {
    TempFolder temp;
    const fs::path target = temp.path() / "x";
    fs::create_directories(target / "inside");
    EXPECT_EQ(replaceFileContents(target, "y"), ReplaceResult::Failed);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries(temp.path()), 1u);
}

TEST(RemoveFile, missingFileOrFolderIsFineAndFoldersStay) {
    TempFolder temp;
    const fs::path file = temp.path() / "f";
    writeFileBytes(file, "x");
    EXPECT_EQ(removeFile(file), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(removeFile(file), 0);                        // ENOENT
    EXPECT_EQ(removeFile(temp.path() / "none" / "f"), 0);  // ENOENT in a missing folder
    writeFileBytes(file, "x");
    EXPECT_EQ(removeFile(file / "below"), 0);  // ENOTDIR
    const fs::path folder = temp.path() / "empty";
    fs::create_directory(folder);
    EXPECT_NE(removeFile(folder), 0);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(VornCreateFolders, makesEveryMissingParentPrivately) {
    TempFolder temp;
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path share = temp.path() / "home" / ".local" / "share";
    vornCreateFolders(share / "Kestrin" / "logs");
    for (const fs::path& level : {temp.path() / "home", share, share / "Kestrin" / "logs"}) {
        EXPECT_TRUE(fs::is_directory(level)) << level;
        EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
    }
    // Existing folders, a trailing separator and another run change nothing.
    vornCreateFolders(share / "Kestrin" / "logs" / "");
    vornCreateFolders(temp.path());
    EXPECT_EQ(fs::status(temp.path()).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(entries(share / "Kestrin"), 1u);
}

TEST(VornCreateFolders, namesTheFolderInTheWayAndItsCause) {
    TempFolder temp;
    const fs::path file = temp.path() / "home" / ".local";
    writeFileBytes(file, "");
    const struct {
        fs::path folder;
        fs::path named;
    } cases[] = {
        {file / "share" / "Kestrin", file},  // a file above: named, not the target
        {file, file},                        // a file at the target
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { vornCreateFolders(c.folder, "Create save folder"); }),
                  hostErrorMessage("Create save folder " + c.named.string(), ENOTDIR))
            << c.folder;
    }
    EXPECT_EQ(test::thrownBy([&] { vornCreateFolders(file / "x"); }),
              hostErrorMessage("Create folder " + file.string(), ENOTDIR));
    EXPECT_EQ(readFileBytes(file), "");
}

TEST(VornReplaceSmallFile, movesOverTarget) {
    TempFolder temp;
    writeFileBytes(temp.path() / "a", "A");
    writeFileBytes(temp.path() / "b", "B");
    EXPECT_TRUE(vornReplaceSmallFile(temp.path() / "a", temp.path() / "b"));
    EXPECT_EQ(readFileBytes(temp.path() / "b"), "A");
    EXPECT_FALSE(fs::exists(temp.path() / "a"));
    EXPECT_FALSE(vornReplaceSmallFile(temp.path() / "a", temp.path() / "b"));
}

}  // namespace
}  // namespace kestrin
