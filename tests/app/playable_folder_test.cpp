// The kestrin_playable_folder program, run as a child process: it writes the
// playable installation into a new or empty folder, where the program finds
// a usable game, and refuses anything else without touching it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kestrin_binary.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// The macro and the string after it are joined into one literal at compile time, so the path is
// fixed to the build tree and doesn't depend on the working directory.
std::string playableFolderBinary() {
    return KESTRIN_BINARY_DIR "/tests/kestrin_playable_folder";
}

test::ProcessResult runPlayableFolder(const std::vector<std::string>& arguments) {
    return test::runProcess(playableFolderBinary(), arguments, "kestrin_playable_folder");
}

// Every file under `folder` by its relative path, with its size and a hash
// of its bytes (FNV-1a), so that a difference prints short.
std::map<std::string, std::string> pfTree(const fs::path& folder) {
    // Only regular files get an entry, and directories show up just through the paths of the files
    // in them. The folder must exist, because the iterator throws on a missing one.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = test::readFileBytes(entry.path());
        std::uint64_t hash = 14695981039346656037ull;
        // The unsigned char matters: a signed byte of 0x80 or more would be sign-extended and flip
        // the upper bits of the hash. The product wraps modulo 2^64. An empty file skips the loop
        // and keeps the starting value, so it reads "0 bytes, 14695981039346656037".
        for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
        // Keys are relative and use forward slashes, so trees written under different roots
        // compare equal.
        files[fs::relative(entry.path(), folder).generic_string()] =
            std::to_string(bytes.size()) + " bytes, " + std::to_string(hash);
    }
    return files;
}

TEST(PlayableFolder, writesThePlayableInstallationThatTheProgramFindsUsable) {
    test::PlayerEnvironment env;
    // The same bytes as the fixture the end-to-end tests play on.
    test::PlayableInstallation().write(env.root() / "expected");
    const std::map<std::string, std::string> expected = pfTree(env.root() / "expected");
    // For the first folder even the parent "new" is missing, so the program has to create both
    // levels. The second already exists but holds nothing.
    for (const fs::path& folder : {env.root() / "new" / "nested", env.root() / "empty"}) {
        SCOPED_TRACE(folder.string());
        if (folder.filename() == "empty") fs::create_directories(folder);
        const test::ProcessResult run = runPlayableFolder({folder.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Wrote a playable installation to " + folder.string() +
                               "\nPlay it with: scripts/run.sh " + folder.string() + "\n");

        // Comparing whole maps catches an extra file as well as a missing or altered one.
        EXPECT_EQ(pfTree(folder), expected);

        const test::ProcessResult report = test::kestrin({"--diagnostics", folder.string()});
        EXPECT_EQ(report.status, 0) << report.err;
        EXPECT_NE(report.out.find("game.status: usable"), std::string::npos) << report.out;
    }
}

TEST(PlayableFolder, refusesAFolderThatIsNotNewOrEmptyAndLeavesItAsItWas) {
    test::PlayerEnvironment env;
    const fs::path full = env.root() / "full";
    fs::create_directories(full / "GAME");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // first snapshot reads them.
    std::ofstream(full / "GAME" / "VORN.CC") << "the player's own";
    const fs::path hidden = env.root() / "hidden";
    fs::create_directories(hidden);
    // A single dot file of zero bytes is enough to make the folder count as not empty.
    std::ofstream(hidden / ".keep") << "";
    const fs::path file = env.root() / "a-file";
    std::ofstream(file) << "not a folder";

    const struct {
        fs::path folder;
        std::string message;
    } cases[] = {
        {full, full.string() + " is not empty; give a new or empty folder"},
        {hidden, hidden.string() + " is not empty; give a new or empty folder"},
        {file, file.string() + " exists and is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        // The snapshot covers the whole root, so a stray file written beside the target would show
        // up too.
        const std::map<std::string, std::string> before = pfTree(env.root());
        const test::ProcessResult run = runPlayableFolder({c.folder.string()});
        // A refused folder gives status 1, while wrong arguments give 2.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kestrin_playable_folder: " + c.message + "\n");
        EXPECT_EQ(pfTree(env.root()), before);
    }
}

TEST(PlayableFolder, wantsExactlyOneFolder) {
    const test::PlayerEnvironment env;
    const std::string usage =
        "Usage: kestrin_playable_folder <folder>\n"
        "Writes a synthetic installation that Kestrin can play into <folder>, which must be new or empty.\n";
    // No argument, two arguments, an empty name and an unknown option are all turned down before
    // any folder is written.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"a", "b"}, {""}, {"--folder"}}) {
        SCOPED_TRACE(arguments.size());
        const test::ProcessResult run = runPlayableFolder(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, usage);
        EXPECT_EQ(run.out, "");
    }
    // Help is also a single argument starting with dashes, but it succeeds, and the same usage
    // text goes to standard output instead of standard error.
    const test::ProcessResult help = runPlayableFolder({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
}

}  // namespace
}  // namespace kestrin
