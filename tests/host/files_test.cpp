// Host file operations: the bounded reader of the player's small files,
// durable replacement through exclusive temporaries (private whatever the
// umask) and deletion that tolerates what is already gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "host/files.h"
#include "host/system.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::readFileBytes;
using test::TempFolder;
using test::writeFileBytes;

// Counts the direct children only, which is enough to show whether a temporary was left beside a
// target.
std::size_t entries(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++count;
    return count;
}

// Only a regular file within the limit is read; everything else is told by
// its kind at once, without opening a FIFO or reading a device or a huge file.
TEST(ReadSmallFile, readsOnlyARegularFileWithinTheLimit) {
    TempFolder temp;
    const fs::path file = temp.path() / "window.ini";
    writeFileBytes(file, "aspect=square\n");
    // The text is 14 bytes long, so this limit is met exactly and still allowed. One byte less
    // gives a fault rather than a shortened text.
    SmallFile read = vornReadSmallFile(file, 14);
    EXPECT_EQ(read.fault, SmallFileFault::None);
    EXPECT_EQ(read.bytes, "aspect=square\n");
    EXPECT_EQ(vornReadSmallFile(file, 13).fault, SmallFileFault::Oversized);
    writeFileBytes(file, "");
    read = vornReadSmallFile(file, 14);
    // An empty file counts as read. Callers must ask for the fault, since empty bytes alone do not
    // tell it from a missing or refused file.
    EXPECT_TRUE(read.read());
    EXPECT_EQ(read.bytes, "");
    EXPECT_EQ(vornReadSmallFile(temp.path() / "none", 14).fault, SmallFileFault::Missing);
    // A missing file has a fault but no text for it, which is why the report below stays silent
    // about one.
    EXPECT_EQ(vornSmallFileFaultText(vornReadSmallFile(temp.path() / "none", 14), 14), "");

    for (const test::OddFileKind& odd : test::oddFileKinds()) {
        SCOPED_TRACE(odd.name);
        test::makeOddFile(file, odd.kind);
        read = vornReadSmallFile(file, 65536);
        EXPECT_FALSE(read.read());
        EXPECT_EQ(read.bytes, "");
        EXPECT_EQ(vornSmallFileFaultText(read, 65536), test::oddFileFault(odd.kind, 65536));
    }
    // The installed game's files may be links; a link to a file then reads
    // it, a link to a device still does not.
    writeFileBytes(temp.path() / "target", "bytes");
    fs::remove(file);
    fs::create_symlink(temp.path() / "target", file);
    // Links are refused unless the third argument allows them, even when the target is an ordinary
    // file.
    EXPECT_EQ(vornReadSmallFile(file, 64).fault, SmallFileFault::Link);
    EXPECT_EQ(vornReadSmallFile(file, 64, true).bytes, "bytes");
    test::makeOddFile(file, test::OddFile::LinkToZero);
    read = vornReadSmallFile(file, 64, true);
    EXPECT_EQ(vornSmallFileFaultText(read, 64), "is a device, not a file");

    writeFileBytes(temp.path() / "locked", "x");
    fs::permissions(temp.path() / "locked", fs::perms::none);
    read = vornReadSmallFile(temp.path() / "locked", 64);
    // Root may read a file whatever its permission bits say, so the refusal can be expected only
    // of other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(read.fault, SmallFileFault::Unreadable);
        EXPECT_EQ(vornSmallFileFaultText(read, 64), "cannot be read (system error 13: Permission denied)");
    }
}

// The size fstat tells is only the file's size then: one that grew since is
// read to its end, and one that grew past the limit is refused. A file of
// /proc, which tells a size of 0 whatever it holds, stands for it.
TEST(ReadSmallFile, readsToTheEndWhateverSizeTheFileTold) {
    // The test's own command line: a regular file by its mode, never empty in practice, yet told
    // as 0 bytes long.
    const fs::path file = "/proc/self/cmdline";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        GTEST_SKIP() << "no /proc file that tells a size of 0";
    }
    std::ifstream in(file, std::ios::binary);
    // The stream reads to the end without asking for a size, which gives an independent copy to
    // compare with. The braces also keep the line from being parsed as a function declaration.
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(whole.size(), 1u);
    const SmallFile read = vornReadSmallFile(file, whole.size());
    EXPECT_EQ(read.fault, SmallFileFault::None);
    EXPECT_EQ(read.bytes, whole);
    // The told size of 0 passes any limit, so this fault can come only from counting the bytes
    // while they are read.
    EXPECT_EQ(vornReadSmallFile(file, whole.size() - 1).fault, SmallFileFault::Oversized);
}

TEST(ReadSmallFile, aFaultIsReportedOncePerFileAndCause) {
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    test::makeOddFile(file, test::OddFile::Fifo);
    test::StreamCapture err(std::cerr);
    // The second round repeats both file and cause, so it must add no line.
    for (int i = 0; i < 2; ++i) {
        vornReportSmallFileFault("Settings file", "the defaults apply", file, vornReadSmallFile(file, 16), 16);
    }
    test::makeOddFile(file, test::OddFile::Folder);
    // The same path with another cause is a new finding and is reported again.
    vornReportSmallFileFault("Settings file", "the defaults apply", file, vornReadSmallFile(file, 16), 16);
    vornReportSmallFileFault("Settings file", "the defaults apply", temp.path() / "none",
                             vornReadSmallFile(temp.path() / "none", 16), 16);
    // Four calls give two lines: the repeated FIFO and the missing file add nothing.
    EXPECT_EQ(err.text(), "Settings file ignored, the defaults apply: " + file.string() +
                              " is a FIFO, not a file\n"
                              "Settings file ignored, the defaults apply: " + file.string() +
                              " is a folder, not a file\n");
}

TEST(ReplaceFileContents, writesPrivateFilesWhateverTheUmask) {
    TempFolder temp;
    // With a umask of 0 nothing is taken away from the requested modes, so the modes below are
    // those the code itself asks for.
    const test::ScopedUmask open(0);
    vornCreateFolders(temp.path() / "a" / "b");
    ASSERT_EQ(replaceFileContents(temp.path() / "a" / "b" / "x.ini", "x"), ReplaceResult::Replaced);
    EXPECT_EQ(test::modeOf(temp.path() / "a"), 0700u);
    EXPECT_EQ(test::modeOf(temp.path() / "a" / "b"), 0700u);
    EXPECT_EQ(test::modeOf(temp.path() / "a" / "b" / "x.ini"), 0600u);
}

TEST(ReplaceFileContents, replacesTargetAndLeavesNoTemporary) {
    TempFolder temp;
    const fs::path target = temp.path() / "x.ini";
    writeFileBytes(target, "old");
    // The length is given because a plain literal would end at the zero byte: 3 + 1 + 5 = 9. The
    // contents must be written by length, not as a C string.
    ASSERT_EQ(replaceFileContents(target, std::string("new\0bytes", 9)), ReplaceResult::Replaced);
    EXPECT_EQ(readFileBytes(target), std::string("new\0bytes", 9));
    EXPECT_EQ(entries(temp.path()), 1u);
}

TEST(ReplaceFileContents, skipsALeftoverTemporaryOfThisProcess) {
    TempFolder temp;
    const fs::path target = temp.path() / "VORN.CFG";
    // A temporary's name is made of the target's name, the process id and a number, so an earlier
    // process with the same id can leave one that collides.
    const fs::path leftover = temp.path() / ("VORN.CFG.tmp-" + std::to_string(getpid()) + "-0");
    writeFileBytes(leftover, "stale");
    ASSERT_EQ(replaceFileContents(target, "fresh"), ReplaceResult::Replaced);
    EXPECT_EQ(readFileBytes(target), "fresh");
    // The leftover is neither written to nor deleted, so it and the target make the two entries.
    EXPECT_EQ(readFileBytes(leftover), "stale");
    EXPECT_EQ(entries(temp.path()), 2u);
}

TEST(ReplaceFileContents, missingFolderGivesNoTemporary) {
    TempFolder temp;
    // The folder is not made on the way; a caller creates it first, as the umask test does. This
    // result tells that no temporary could be created, unlike a failure to put one in place.
    EXPECT_EQ(replaceFileContents(temp.path() / "absent" / "x", "y"), ReplaceResult::NoTemporary);
}

TEST(ReplaceFileContents, folderAtTargetFailsAndCleansUp) {
    TempFolder temp;
    const fs::path target = temp.path() / "x";
    fs::create_directories(target / "inside");
    // A file cannot be renamed over a folder, so the failure comes after the temporary exists. It
    // must be removed again, which leaves the target folder as the single entry.
    EXPECT_EQ(replaceFileContents(target, "y"), ReplaceResult::Failed);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries(temp.path()), 1u);
}

TEST(RemoveFile, missingFileOrFolderIsFineAndFoldersStay) {
    TempFolder temp;
    const fs::path file = temp.path() / "f";
    writeFileBytes(file, "x");
    // The result is 0 when the file is gone afterwards, whether this call removed it or not.
    EXPECT_EQ(removeFile(file), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(removeFile(file), 0);                        // ENOENT
    EXPECT_EQ(removeFile(temp.path() / "none" / "f"), 0);  // ENOENT in a missing folder
    writeFileBytes(file, "x");
    EXPECT_EQ(removeFile(file / "below"), 0);  // ENOTDIR
    // An empty folder is the telling case, because a general remove call would delete it where a
    // plain unlink refuses.
    const fs::path folder = temp.path() / "empty";
    fs::create_directory(folder);
    EXPECT_NE(removeFile(folder), 0);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(VornCreateFolders, makesEveryMissingParentPrivately) {
    TempFolder temp;
    // Mode 0750 differs from the 0700 given to new folders, so a changed mode on an existing
    // folder would show at the end.
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path share = temp.path() / "home" / ".local" / "share";
    vornCreateFolders(share / "Kestrin" / "logs");
    // The parents made on the way must be as private as the last folder, so levels from the top to
    // the bottom are checked.
    for (const fs::path& level : {temp.path() / "home", share, share / "Kestrin" / "logs"}) {
        EXPECT_TRUE(fs::is_directory(level)) << level;
        EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
    }
    // Existing folders, a trailing separator and another run change nothing.
    vornCreateFolders(share / "Kestrin" / "logs" / "");
    vornCreateFolders(temp.path());
    EXPECT_EQ(fs::status(temp.path()).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The path with a trailing separator must not have made a second, oddly named folder.
    EXPECT_EQ(entries(share / "Kestrin"), 1u);
}

TEST(VornCreateFolders, namesTheFolderInTheWayAndItsCause) {
    TempFolder temp;
    const fs::path file = temp.path() / "home" / ".local";
    // The file stands where a folder is needed, so nothing can be created at or below it.
    writeFileBytes(file, "");
    const struct {
        fs::path folder;
        fs::path named;
    } cases[] = {
        {file / "share" / "Kestrin", file},  // a file above: named, not the target
        {file, file},                        // a file at the target
    };
    for (const auto& c : cases) {
        // The message must name the path that blocks, even if the requested folder lies two levels
        // deeper, so that the player learns what to move away.
        EXPECT_EQ(test::thrownBy([&] { vornCreateFolders(c.folder, "Create save folder"); }),
                  hostErrorMessage("Create save folder " + c.named.string(), ENOTDIR))
            << c.folder;
    }
    // Without a second argument the message starts with the default action text.
    EXPECT_EQ(test::thrownBy([&] { vornCreateFolders(file / "x"); }),
              hostErrorMessage("Create folder " + file.string(), ENOTDIR));
    // The file in the way is left in place.
    EXPECT_EQ(readFileBytes(file), "");
}

TEST(VornReplaceSmallFile, movesOverTarget) {
    TempFolder temp;
    writeFileBytes(temp.path() / "a", "A");
    writeFileBytes(temp.path() / "b", "B");
    EXPECT_TRUE(vornReplaceSmallFile(temp.path() / "a", temp.path() / "b"));
    EXPECT_EQ(readFileBytes(temp.path() / "b"), "A");
    EXPECT_FALSE(fs::exists(temp.path() / "a"));
    // The first move used up the source, so a second one has nothing to move and returns false
    // instead of throwing.
    EXPECT_FALSE(vornReplaceSmallFile(temp.path() / "a", temp.path() / "b"));
}

}  // namespace
}  // namespace kestrin
