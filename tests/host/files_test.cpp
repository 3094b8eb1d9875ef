// Host file operations: durable replacement through exclusive temporaries and
// deletion that tolerates what is already gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/files.h"
#include "support/host/scoped_env.h"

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
