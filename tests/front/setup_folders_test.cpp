// Finding the game folder: the remembered file, the install roots in order,
// "WORLD" folders, broken installations passed over with the real report;
// the folder listing; the browser's state; remembering a folder.
#include <gtest/gtest.h>

#include "app/diagnostics.h"
#include "setup_test_support.h"
#include "support/app/game_folder.h"
#include "support/data/installation_files.h"
#include "support/host/odd_files.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using namespace setup_test;

using SetupFolders = SetupTest;

// Discovery tries the roots in the order given here, and other tests in this suite pick them by
// index (roots[0] to roots[2]), so a change of order changes which copy of the game wins.
TEST_F(SetupFolders, installRootsAreTheThreeUsualPlacesUnderHome) {
    EXPECT_EQ(VornSetupScreen::installRoots("/h"),
              (std::vector<fs::path>{"/h/Games/Heroic", "/h/GOG Games", "/h/.wine/drive_c/GOG Games"}));
    // With no home nothing is put in front: the paths are relative, not rooted at "/".
    EXPECT_EQ(VornSetupScreen::installRoots(""),
              (std::vector<fs::path>{"Games/Heroic", "GOG Games", ".wine/drive_c/GOG Games"}));
}

// One content of the remembered file. The resolver in the test below refuses what it is offered,
// so candidates is the full list of offers, not just the first one.
struct RememberedCase {
    const char* name;
    std::string bytes;
    std::vector<fs::path> candidates;  // what reaches the resolver, in order
};

// The folder as written, whole but its line end: a folder whose name holds
// a line feed is remembered too; a file of more lines than that also offers
// its first line.
TEST_F(SetupFolders, theRememberedFileGivesTheWrittenFolderAndThenItsFirstLine) {
    // The last line end comes off first, so "/games/vorn\ntwo\n" is offered as "/games/vorn\ntwo".
    // Only if a line feed is still inside is the part before it, "/games/vorn", offered second; a
    // file of one line is therefore offered once. What is empty after the cut, as with "\n", never
    // reaches the resolver.
    const RememberedCase cases[] = {
        {"line feed", "/games/vorn\n", {"/games/vorn"}},
        {"carriage return and line feed", "/games/vorn\r\n", {"/games/vorn"}},
        {"byte-order mark", "\xEF\xBB\xBF/games/vorn\r\n", {"/games/vorn"}},
        {"no line end", "/games/vorn", {"/games/vorn"}},
        {"a second line", "/games/vorn\n/other\n", {"/games/vorn\n/other", "/games/vorn"}},
        {"a line feed in the name", "/games/vorn\ntwo\n", {"/games/vorn\ntwo", "/games/vorn"}},
        {"only a line feed", "\n", {}},
        {"empty", "", {}},
    };
    const fs::path file = env.root() / "game-folder.txt";
    for (const RememberedCase& c : cases) {
        test::writeFileBytes(file, c.bytes);
        std::vector<fs::path> asked;
        // The root does not exist and so adds no folder of its own: whatever lands in asked came
        // from the file. Returning nothing keeps discover going to its next candidate.
        const auto found = VornSetupScreen::discover(file, {env.root() / "no-root"}, [&](const fs::path& p) {
            asked.push_back(p);
            return std::optional<fs::path>();
        });
        EXPECT_FALSE(found) << c.name;
        EXPECT_EQ(asked, c.candidates) << c.name;
        // Discovery only reads the file, even when its folder is refused; rewriting is left to the
        // screen.
        EXPECT_EQ(test::readFileBytes(file), c.bytes) << c.name;
    }
    std::vector<fs::path> asked;
    // This resolver would accept any path, so an empty result means it was never called: a missing
    // file and an empty list of roots offer nothing.
    EXPECT_FALSE(VornSetupScreen::discover(env.root() / "missing.txt", {}, [&](const fs::path& p) {
        asked.push_back(p);
        return std::optional<fs::path>(p);
    }));
    EXPECT_TRUE(asked.empty());
}

// A folder whose name holds a line feed is remembered and found again.
TEST_F(SetupFolders, aSavedFolderWithALineFeedInItsNameIsFoundAgain) {
    // With a umask of 0 the system takes no permission bits away, so the modes 0600 and 0700
    // checked below have to come from saveFolder itself.
    const test::ScopedUmask open(0);
    const fs::path folder = env.root() / "Vorn\nII";
    VornSetupScreen::saveFolder(folder);
    EXPECT_EQ(test::modeOf(player / "game-folder.txt"), 0600u);
    EXPECT_EQ(test::modeOf(player), 0700u);
    // Accepts the exact folder only. The first line alone, the path ending in "Vorn", would be
    // refused, so success means the line feed and "II" survived the writing and the reading.
    const auto found = VornSetupScreen::discover(player / "game-folder.txt", {}, [&](const fs::path& p) {
        return p == folder ? std::optional<fs::path>(p) : std::nullopt;
    });
    EXPECT_EQ(found, folder);
}

// Anything but a regular file of a path's length remembers nothing, at
// once and with a line saying why; the roots are searched as ever.
TEST_F(SetupFolders, aRememberedFileThatIsNoneOfTheWritersIsPassedOver) {
    const fs::path root = env.root() / "root";
    fs::create_directories(root / "game");
    int kind = 0;
    for (const test::OddFileKind& odd : test::oddFileKinds()) {
        SCOPED_TRACE(odd.name);
        // Each kind gets a numbered parent folder of its own, so one odd file cannot stand in the
        // way of the next.
        const fs::path file = env.root() / std::to_string(++kind) / "game-folder.txt";
        test::makeOddFile(file, odd.kind);
        std::vector<fs::path> asked;
        // Has to be in place before discover runs, since the reason is written to std::cerr during
        // that call.
        test::StreamCapture err(std::cerr);
        const auto found = VornSetupScreen::discover(file, {root}, [&](const fs::path& p) {
            asked.push_back(p);
            return std::optional<fs::path>(p);
        });
        EXPECT_EQ(found, root / "game");
        // The resolver accepts anything, so a path taken from the odd file would have been
        // returned at once. The root's subfolder being the sole entry shows that the file offered
        // none.
        EXPECT_EQ(asked, std::vector<fs::path>{root / "game"});
        EXPECT_EQ(err.text(), "Remembered game folder ignored, none is remembered: " + file.string() + " " +
                                  test::oddFileFault(odd.kind, 8192) + "\n");
    }
}

TEST_F(SetupFolders, rootsAreSearchedInOrderAndTheirSubfoldersByName) {
    const auto roots = VornSetupScreen::installRoots(env.home());
    // Created out of search order, so the order checked below cannot come from the order of
    // creation.
    for (const fs::path& folder : {roots[1] / "Beta", roots[0] / "Zeta", roots[0] / "alpha", roots[2] / "A"}) {
        fs::create_directories(folder);
    }
    test::writeFileBytes(roots[0] / "a-file", "");
    std::vector<fs::path> asked;
    const auto found = VornSetupScreen::discover(env.root() / "none.txt", roots, [&](const fs::path& p) {
        asked.push_back(p);
        return p.filename() == "Beta" ? std::optional<fs::path>(p) : std::nullopt;
    });
    EXPECT_EQ(found, roots[1] / "Beta");
    // Names compare by byte: "Zeta" comes before "alpha" because 'Z' (0x5A) is less than 'a'
    // (0x61). The plain file "a-file" is not offered, and accepting "Beta" ends the search before
    // roots[2] is reached.
    EXPECT_EQ(asked, (std::vector<fs::path>{roots[0] / "Zeta", roots[0] / "alpha", roots[1] / "Beta"}));
}

TEST_F(SetupFolders, resolveProvesTheFolderAndTurnsWorldIntoItsParent) {
    const fs::path game = usableFolder("game");
    const auto diagnostics = services().diagnostics;
    EXPECT_EQ(VornSetupScreen::resolve(game, diagnostics), game);
    // Two paths that differ only in a trailing slash are not equal as fs::path, so this also
    // checks that the slash is dropped. The result is compared and saved as text elsewhere and
    // needs one spelling.
    EXPECT_EQ(VornSetupScreen::resolve(game.string() + "/", diagnostics), game);
    EXPECT_EQ(VornSetupScreen::resolve(game / "WORLD", diagnostics), game);
    EXPECT_EQ(VornSetupScreen::resolve(game / "wOrLd", diagnostics), game);
    EXPECT_EQ(VornSetupScreen::resolve(game.string() + "/world/", diagnostics), game);
    EXPECT_FALSE(VornSetupScreen::resolve(env.root() / "other" / "WORLD", diagnostics));
    EXPECT_FALSE(VornSetupScreen::resolve(env.root() / "other", diagnostics));
    EXPECT_FALSE(VornSetupScreen::resolve("", diagnostics));

    // The WORLD folder itself is never asked about; the root keeps its "/".
    reports[game / "WORLD"] = usableReport();
    reports["/"] = usableReport();
    // The calls above have already filled the list; without this the exact comparison below would
    // fail.
    reported.clear();
    EXPECT_FALSE(VornSetupScreen::resolve(game / "sub" / "WORLD", diagnostics));
    EXPECT_EQ(VornSetupScreen::resolve("/", diagnostics), fs::path("/"));
    EXPECT_EQ(reported, (std::vector<fs::path>{game / "sub", "/"}));

    // A report that cannot be made at all counts as unusable.
    const auto throwing = [](const fs::path&) -> std::string { throw std::runtime_error("broken"); };
    // The exception must stop inside resolve: discovery calls it for one folder after another, and
    // one bad folder would otherwise end the whole search.
    EXPECT_FALSE(VornSetupScreen::resolve(game, throwing));
}

TEST_F(SetupFolders, discoveryWithTheRealReportPassesOverBrokenInstallations) {
    const auto roots = VornSetupScreen::installRoots(env.home());
    // Sorted by name: the broken ones come first.
    test::CdInstallation truncated;
    truncated.write(roots[1] / "A truncated");
    const fs::path image = roots[1] / "A truncated" / truncated.imageName;
    // Keeps the first third of the image, so the file is still there under its right name and only
    // its contents fall short.
    fs::resize_file(image, fs::file_size(image) / 3);

    test::CdInstallation random;
    random.write(roots[1] / "B random");
    std::string noise(2352 * 40, '\0');
    // The fixed start value makes the same noise on each run, so a failure can be repeated. It
    // must not be zero: shifts and exclusive-ors of zero give zero, and the image would be blank
    // instead of random.
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    // Has to follow random.write, because it replaces the image which that call put there.
    test::writeFileBytes(roots[1] / "B random" / random.imageName, noise);

    test::GameFolder().write(roots[1] / "C good");
    for (const char* broken : {"A truncated", "B random"}) {
        const auto facts = VornSetupScreen::facts(vornDiagnostics(roots[1] / broken, std::nullopt, fs::path()));
        // rfind from position 0 can match only at the very start, so a result of 0 means the
        // status begins with "unusable: ". This makes sure both folders really are refused before
        // the search is asked to pass them over.
        EXPECT_EQ(facts.at("game.status").rfind("unusable: ", 0), 0u) << broken;
    }
    EXPECT_EQ(VornSetupScreen::discover(env.root() / "none.txt", roots, [](const fs::path& p) {
                  return VornSetupScreen::resolve(p);
              }),
              roots[1] / "C good");
    EXPECT_EQ(VornSetupScreen::resolve(roots[1] / "C good" / "WORLD"), roots[1] / "C good");
}

TEST_F(SetupFolders, aDamagedCopyMetBySearchOrRememberedIsNamedDamagedAndNotTaken) {
    const fs::path game = env.home() / "GOG Games" / "World of Vorn";
    writeHalvedCopy(game);
    // The report writes the home folder as its placeholder.
    const std::string expected = "World of Vorn copy is damaged: CC member payload is truncated: "
                                 "~/GOG Games/World of Vorn/GAME/VORN.CC";
    for (const bool remembered : {false, true}) {
        // The passes must not share state: a file left from an earlier one would turn a plain
        // search into a remembered folder.
        fs::remove_all(player);
        if (remembered) {
            fs::create_directories(player);
            // The file names the WORLD folder, yet the message expected is the same as for the
            // search, since the report is made for its parent.
            test::writeFileBytes(player / "game-folder.txt", (game / "WORLD").string() + "\n");
        }
        VornSetupScreen::Services real = services();
        real.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
        VornSetupScreen s(real);
        EXPECT_EQ(s.page, Page::Browser) << remembered;
        EXPECT_EQ(s.browseFolder, env.home()) << remembered;
        EXPECT_TRUE(s.gameFolder.empty()) << remembered;
        EXPECT_EQ(s.message, expected);
        // The screen neither creates the file for a damaged copy nor removes one that is there.
        // The bytes stay as written too, "WORLD" included; only a usable folder is written back as
        // its parent.
        EXPECT_EQ(fs::exists(player / "game-folder.txt"), remembered);
        if (remembered) {
            EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), (game / "WORLD").string() + "\n");
        }
    }

    // A usable copy found later in the search is taken, without a word.
    test::GameFolder().write(env.home() / ".wine" / "drive_c" / "GOG Games" / "World of Vorn");
    // The last pass left a remembered file behind. The search now meets the damaged copy in the
    // second root first and the usable one in the third, and the message noted for the first must
    // be dropped.
    fs::remove_all(player);
    VornSetupScreen::Services real = services();
    real.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
    VornSetupScreen s(real);
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.gameFolder, env.home() / ".wine" / "drive_c" / "GOG Games" / "World of Vorn");
    EXPECT_EQ(s.message, "");
}

TEST_F(SetupFolders, resolveTellsTheFirstDamagedCopyItMeets) {
    const fs::path first = env.root() / "first";
    const fs::path second = env.root() / "second";
    reports[first] = "game.status: damaged: first reason\n";
    reports[second] = "game.status: damaged: second reason\n";
    const auto diagnostics = services().diagnostics;
    std::string damaged;
    // A folder that is merely unusable leaves the text empty, so the caller can tell "nothing
    // here" from "damaged".
    EXPECT_FALSE(VornSetupScreen::resolve(env.root() / "elsewhere", diagnostics, &damaged));
    EXPECT_EQ(damaged, "");
    EXPECT_FALSE(VornSetupScreen::resolve(first / "World", diagnostics, &damaged));
    EXPECT_FALSE(VornSetupScreen::resolve(second, diagnostics, &damaged));
    // The second damaged folder did not overwrite the text: once it is filled, later calls with
    // the same string leave it alone.
    EXPECT_EQ(damaged, "World of Vorn copy is damaged: first reason");
    EXPECT_FALSE(VornSetupScreen::resolve(second, diagnostics, nullptr));
}

TEST_F(SetupFolders, aRememberedWorldFolderIsWrittenBackAsItsParent) {
    const fs::path game = usableFolder("game");
    fs::create_directories(player);
    test::writeFileBytes(player / "game-folder.txt", "\xEF\xBB\xBF" + (game / "World").string() + "\r\n");
    VornSetupScreen s(services());
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.gameFolder, game);
    // The write-back also normalises the file: the byte-order mark and the carriage return are
    // gone, and one line feed ends the path.
    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), game.string() + "\n");
    EXPECT_EQ(s.diagnosticsText, usableReport());
    EXPECT_EQ(s.message, "");
}

TEST_F(SetupFolders, withNothingFoundTheScreenOpensTheBrowserAtHome) {
    // Gives the search a folder to refuse, so the browser opens after a real refusal and not just
    // for want of roots.
    fs::create_directories(VornSetupScreen::installRoots(env.home())[0] / "Unusable");
    VornSetupScreen s(services());
    EXPECT_EQ(s.page, Page::Browser);
    EXPECT_EQ(s.browseFolder, env.home());
    EXPECT_EQ(s.typedPath, env.home().string());
    EXPECT_TRUE(s.gameFolder.empty());
    EXPECT_FALSE(fs::exists(player / "game-folder.txt"));
    EXPECT_FALSE(fs::exists(player));
}

TEST_F(SetupFolders, aRelativePlayerDirectoryStopsTheScreen) {
    env.env().set("KESTRIN_PLAYER_DIR", "relative");
    EXPECT_EQ(test::thrownBy([&] { VornSetupScreen s(services()); }), "KESTRIN_PLAYER_DIR must be absolute");
}

TEST_F(SetupFolders, aFolderThatCannotBeRememberedIsStillUsed) {
    const fs::path game = env.home() / "GOG Games" / "game";
    fs::create_directories(game);
    reports[game] = usableReport();
    // A directory with something in it stands where the file belongs, so no file can be put in its
    // place and saving must fail.
    fs::create_directories(player / "game-folder.txt" / "in-the-way");
    VornSetupScreen s(services());
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.gameFolder, game);
    EXPECT_EQ(s.message, "Cannot remember game folder");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(player)) files.push_back(entry.path().filename());
    // The failed save must not leave a half-made file beside the obstacle.
    EXPECT_EQ(files, std::vector<fs::path>{"game-folder.txt"});
}

TEST_F(SetupFolders, saveFolderWritesThePathAndOneLineFeedAndLeavesNothingElse) {
    VornSetupScreen::saveFolder("/games/Vorn \xC3\xA9");
    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), "/games/Vorn \xC3\xA9\x0A");
    // A shorter path over a longer one: bytes left from the first save would show after "/g".
    VornSetupScreen::saveFolder("/g");
    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), std::string("\x2F\x67\x0A"));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(player)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<fs::path>{"game-folder.txt"});

    // A player directory that cannot be made is named with the system's cause.
    fs::remove_all(player);
    test::writeFileBytes(player, "a file");
    EXPECT_EQ(test::thrownBy([] { VornSetupScreen::saveFolder("/x"); }),
              "Create folder " + player.string() + " failed (system error 20: Not a directory)");
}

TEST_F(SetupFolders, subfoldersListFoldersAndLinksToFoldersSortedByNameBytes) {
    const fs::path root = env.root() / "list";
    for (const char* name : {"config", ".config", "beta", "Alpha", "beta2"}) fs::create_directories(root / name);
    test::writeFileBytes(root / "file", "");
    // A link to a folder is listed under its own name, "linked", not its target's. The two links
    // below, to a file and to nothing, are left out.
    fs::create_directory_symlink(root / "config", root / "linked");
    fs::create_symlink(root / "file", root / "file-link");
    fs::create_symlink(root / "missing", root / "dangling");
    std::string error = "untouched";
    const auto names = [](const std::vector<fs::path>& paths) {
        std::vector<std::string> out;
        for (const fs::path& p : paths) out.push_back(p.filename().string());
        return out;
    };
    EXPECT_EQ(names(VornSetupScreen::subfolders(root, false, &error)),
              (std::vector<std::string>{"Alpha", "beta", "beta2", "config", "linked"}));
    // Success does not write to the error text, so a caller has to clear an old message itself.
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(names(VornSetupScreen::subfolders(root, true, &error)),
              (std::vector<std::string>{".config", "Alpha", "beta", "beta2", "config", "linked"}));
    EXPECT_EQ(VornSetupScreen::subfolders(root, false, nullptr).front(), root / "Alpha");

    EXPECT_TRUE(VornSetupScreen::subfolders(root / "file", false, &error).empty());
    EXPECT_EQ(error, "Cannot read folder: " + (root / "file").string());
}

TEST_F(SetupFolders, browserStartsAtTheCurrentFolderWhenGivenNone) {
    VornSetupScreen s = screen();
    // These fields are set away from what browser() should leave, to tell what it resets (message,
    // replaceTyped) from what it keeps (showHidden).
    s.message = "old";
    s.replaceTyped = true;
    s.showHidden = true;
    s.browser("", true);
    EXPECT_EQ(s.browseFolder, fs::current_path());
    EXPECT_EQ(s.typedPath, fs::current_path().string());
    EXPECT_TRUE(s.pickingTranslation);
    EXPECT_FALSE(s.replaceTyped);
    EXPECT_TRUE(s.showHidden);
    EXPECT_EQ(s.cursor, 1u);
    EXPECT_EQ(s.message, "");
}

}  // namespace
}  // namespace kestrin
