// What the launcher's pages tell must be true when the player acts on it:
// Play reads the folder again and plays nothing that is not usable, no copy
// but a usable one is offered Play, a remembered folder that went is named,
// a page's message stays on its page, and what the player's files cannot
// give (a refused translation, locks) is said on the first page.
#include <gtest/gtest.h>

#include "app/diagnostics.h"
#include "setup_test_support.h"
#include "support/app/game_folder.h"

namespace kestrin {
namespace {

using namespace setup_test;

class SetupTruth : public SetupTest {
protected:
    fs::path game = usableFolder("game");

    // The program's own report, as the launcher makes it.
    VornSetupScreen::Services realServices() {
        VornSetupScreen::Services real = services();
        real.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
        return real;
    }
};

const std::string kAdvice = " Choose the game folder with Change game folder.";

TEST_F(SetupTruth, onlyAUsableCopyIsOfferedPlay) {
    const struct {
        const char* report;
        bool play;
    } cases[] = {
        {"game.status: usable\n", true},
        {"game.status: damaged: CC member payload is truncated: /g/GAME/INTRO.CC\n", false},
        {"game.status: unusable: Source entry has wrong file type: /g/GAME/VORN.CC\n", false},
        {"game.status: unusable: No usable World of Vorn data found\n", false},
        {"version: 0.20.1\n", false},
    };
    VornSetupScreen s = screenWith(game);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        reports[game] = c.report;
        s.activate("back");
        ASSERT_EQ(s.page, Page::Home);
        const std::vector<std::string> ids = idsOf(s.rows);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "play") != ids.end(), c.play);
        EXPECT_NE(s.rows.at(s.cursor).id, "noop");
    }
}

// The page said "CD ready"; the folder went, or a file of it was cut short,
// after: Play reads the folder again, says why on the page and plays
// nothing. Mended, the next Play plays.
TEST_F(SetupTruth, playReadsTheFolderAgainAndPlaysNothingThatIsNotUsable) {
    VornSetupScreen s = screenWith(game);
    ASSERT_EQ(s.rows.at(s.cursor).id, "play");
    const struct {
        const char* what;
        std::string report;
        std::string message;
    } cases[] = {
        {"the folder moved", "game.status: unusable: No usable World of Vorn data found\n",
         "No usable World of Vorn data found." + kAdvice},
        {"a file that cannot be read",
         "game.status: unusable: Cannot open read-only source: /g/GAME/UMBR.CC|0|0|0|983322\n"
         "game.fault: The game folder cannot be read: /g\n",
         "The game folder cannot be read: /g." + kAdvice},
        {"an archive cut short", "game.status: damaged: CC member payload is truncated: /g/GAME/INTRO.CC\n",
         "World of Vorn copy is damaged: CC member payload is truncated: /g/GAME/INTRO.CC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports[game] = usableReport();
        s.activate("back");
        ASSERT_EQ(s.rows.at(s.cursor).id, "play");
        reports[game] = c.report;
        const std::size_t asked = reported.size();
        s.activate("play");
        EXPECT_EQ(reported.size(), asked + 1);
        EXPECT_FALSE(s.launch);
        EXPECT_EQ(s.page, Page::Home);
        EXPECT_EQ(s.message, c.message);
        const std::vector<std::string> ids = idsOf(s.rows);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "play"), ids.end());
    }
    reports[game] = usableReport();
    s.activate("back");
    s.activate("play");
    EXPECT_TRUE(s.launch);
}

// The same with the program's own report over a real folder: moved away
// while the page showed it, or its INTRO.CC cut short.
TEST_F(SetupTruth, playWithTheRealReportRefusesAFolderMovedOrCutShort) {
    const fs::path real = env.home() / "GOG Games" / "World of Vorn";
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved" : "cut short");
        fs::remove_all(real);
        fs::remove_all(env.root() / "moved");
        test::GameFolder().write(real);
        fs::create_directories(player);
        test::writeFileBytes(player / "game-folder.txt", real.string() + "\n");
        VornSetupScreen s(realServices());
        ASSERT_EQ(s.rows.at(s.cursor).id, "play") << s.message;
        if (moved) {
            fs::rename(real, env.root() / "moved");
        } else {
            const fs::path intro = real / "GAME" / "INTRO.CC";
            fs::resize_file(intro, fs::file_size(intro) / 2);
        }
        s.activate("play");
        EXPECT_FALSE(s.launch);
        EXPECT_FALSE(s.message.empty());
        if (moved) {
            EXPECT_EQ(s.message, "The game folder cannot be read: ~/GOG Games/World of Vorn." + kAdvice);
        } else {
            EXPECT_TRUE(s.message.starts_with("World of Vorn copy is damaged: ")) << s.message;
        }
        EXPECT_EQ(s.message.find("|0|0|0|"), std::string::npos) << s.message;
        const std::vector<std::string> ids = idsOf(s.rows);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "play"), ids.end());
    }
}

// With no usable copy, the Choose a folder page says why: the folder
// remembered from before went, or is not usable now, or no game was found.
TEST_F(SetupTruth, withoutAGameTheFirstPageSaysWhy) {
    {
        VornSetupScreen s = screen();
        EXPECT_EQ(s.page, Page::Browser);
        EXPECT_EQ(s.message, "No World of Vorn game found: choose its folder.");
    }
    const fs::path gone = env.root() / "gone";
    {
        VornSetupScreen s = screenWith(gone);
        EXPECT_EQ(s.page, Page::Browser);
        EXPECT_EQ(s.browseFolder, env.home());
        EXPECT_EQ(s.message, "The remembered game folder is gone: " + gone.string());
    }
    const fs::path unusable = env.root() / "empty";
    fs::create_directories(unusable);
    {
        VornSetupScreen s = screenWith(unusable);
        EXPECT_EQ(s.message, "The remembered game folder is not usable: " + unusable.string());
        // The file keeps the folder until another is chosen.
        EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), unusable.string() + "\n");
    }
}

// What one page says is no news on the next: a saved sound setup is not
// said on the Language page, the missing sound device not on the Picture
// page; what an action says on the page it opens stays.
TEST_F(SetupTruth, aMessageStaysOnThePageItWasSaidOn) {
    VornSetupScreen s = screenWith(game);
    s.activate("sound");
    s.activate("save-sound");
    ASSERT_EQ(s.message, "Sound setup saved.");
    s.activate("language");
    EXPECT_EQ(s.page, Page::Language);
    EXPECT_EQ(s.message, "");

    soundDevice = false;
    VornSetupScreen silent = screenWith(game);
    ASSERT_EQ(silent.message, "No sound device found: the game plays silent.");
    // One line, between the panel and the frame.
    EXPECT_EQ(silent.messageLines(),
              (std::vector<VornSetupScreen::MessageLine>{{"No sound device found: the game plays silent.", 179}}));
    silent.activate("picture");
    EXPECT_EQ(silent.page, Page::Picture);
    EXPECT_EQ(silent.message, "");
    EXPECT_TRUE(silent.messageLines().empty());

    // A device chosen says what it is on the Sound page it goes back to.
    silent.activate("back");
    silent.activate("sound");
    silent.activate("speech");
    silent.activate("device:4");
    EXPECT_EQ(silent.page, Page::Sound);
    EXPECT_EQ(silent.message, "The device the CD edition installs.");
}

// Russian chosen, its folder gone: the game would play in English, and the
// first page says why, naming the folder as the player knows it.
TEST_F(SetupTruth, aRefusedTranslationIsSaidOnTheFirstPage) {
    reports[game] = usableReport("language: English\nlanguage.translation: %USERPROFILE%/ru\n"
                                 "language.error: Russian translation folder not found: %USERPROFILE%/ru\n");
    VornSetupScreen s = screenWith(game);
    EXPECT_EQ(s.message, "Russian translation folder not found: ~/ru");
    s.activate("back");
    EXPECT_EQ(s.message, "Russian translation folder not found: ~/ru");
}

// Where the player's files lie on a file system without locks, the first
// page says once that a second copy cannot be kept out.
TEST_F(SetupTruth, withoutLocksTheFirstPageSaysASecondCopyCannotBeKeptOut) {
    VornSetupScreen::Services none = services();
    none.locksGranted = [] { return false; };
    fs::create_directories(player);
    test::writeFileBytes(player / "game-folder.txt", game.string() + "\n");
    VornSetupScreen s(none);
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.message, "No file locks: a second copy cannot be kept out.");
    s.activate("back");
    EXPECT_EQ(s.message, "");
}

}  // namespace
}  // namespace kestrin
