// Setup actions: what every row id does, the console commands run in process
// (their arguments, their captured output, their failures), the sound hints,
// the Failure page with the failed run's own cause and last lines, Play with
// a damaged sound setup, and the placeholders of reported paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "app/diagnostics.h"
#include "app/sound_setup.h"
#include "host/player_lock.h"
#include "host/player_log.h"
#include "host/run_channel.h"
#include "setup_test_support.h"
#include "support/app/game_folder.h"
#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

using namespace setup_test;

class SetupActions : public SetupTest {
protected:
    fs::path game = usableFolder("game", "language: English\nsaves.folder: /saves\n");
};

TEST_F(SetupActions, pageChangesOfTheSimpleIds) {
    struct Case {
        Page from;
        const char* id;
        Page to;
        std::uint64_t cursor;
    };
    const Case cases[] = {
        {Page::Browser, "locations", Page::Locations, 0},  {Page::Locations, "browser-back", Page::Browser, 1},
        {Page::Locations, "hidden", Page::Browser, 1},     {Page::MusicDevices, "back-sound", Page::Sound, 0},
        {Page::Sound, "advanced", Page::Advanced, 1},      {Page::Sound, "back", Page::Home, 0},
        {Page::Home, "browser", Page::Browser, 1},         {Page::Language, "translation", Page::Browser, 1},
        {Page::Browser, "home", Page::Browser, 1},         {Page::Browser, "unknown", Page::Browser, 0},
    };
    for (const Case& c : cases) {
        VornSetupScreen s = screenWith(game);
        s.page = c.from;
        s.message = "before";
        s.refresh();
        s.activate(c.id);
        EXPECT_EQ(s.page, c.to) << c.id;
        EXPECT_EQ(s.cursor, c.cursor) << c.id;
    }
}

TEST_F(SetupActions, noopAndPlayRebuildNothing) {
    VornSetupScreen s = screenWith(game);
    s.page = Page::Language;  // rows still those of Home
    s.activate("noop");
    EXPECT_EQ(s.rows.size(), 6u);
    s.activate("play");
    EXPECT_TRUE(s.launch);
    EXPECT_EQ(s.rows.size(), 6u);
    EXPECT_EQ(s.rows[0].id, "play");
}

TEST_F(SetupActions, browsingFollowsThePathParentSubfoldersAndHome) {
    fs::create_directories(env.home() / "a" / "b");
    VornSetupScreen s = screenWith(game);
    s.activate("browser");
    EXPECT_EQ(s.browseFolder, game);
    EXPECT_FALSE(s.pickingTranslation);

    s.activate("home");
    EXPECT_EQ(s.browseFolder, env.home());
    s.activate("dir:" + (env.home() / "a").string());
    EXPECT_EQ(s.browseFolder, env.home() / "a");
    EXPECT_EQ(s.rows.back().id, "dir:" + (env.home() / "a" / "b").string());
    s.activate("parent");
    EXPECT_EQ(s.browseFolder, env.home());

    s.typedPath = (env.home() / "a" / "b").string();
    s.message = "old";
    s.activate("path");
    EXPECT_EQ(s.browseFolder, env.home() / "a" / "b");
    EXPECT_EQ(s.message, "");

    s.showHidden = false;
    s.page = Page::Locations;
    s.activate("hidden");
    EXPECT_TRUE(s.showHidden);
    EXPECT_EQ(s.rows.size(), 4u);
}

TEST_F(SetupActions, useTakesAUsableFolderRemembersItAndReportsIt) {
    VornSetupScreen s = screen();
    const fs::path other = usableFolder("other", "saves.used-slots: 3\n");
    s.typedPath = (other / "WORLD").string();
    s.activate("use");
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.gameFolder, other);
    EXPECT_EQ(s.diagnosticFacts.at("saves.used-slots"), "3");
    EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), other.string() + "\n");
    EXPECT_EQ(s.message, "");
}

TEST_F(SetupActions, useRefusesAFolderWithoutGameDataAndKeepsTheOldOne) {
    VornSetupScreen s = screenWith(game);
    s.activate("browser");
    s.typedPath = (env.root() / "empty").string();
    s.activate("use");
    EXPECT_EQ(s.page, Page::Browser);
    EXPECT_EQ(s.gameFolder, game);
    EXPECT_EQ(s.message, "No usable World of Vorn CD data found.");

    // A folder that cannot be remembered is not taken either.
    const fs::path other = usableFolder("other");
    fs::remove(player / "game-folder.txt");
    fs::create_directories(player / "game-folder.txt" / "in-the-way");
    s.typedPath = other.string();
    s.activate("use");
    EXPECT_EQ(s.page, Page::Browser);
    EXPECT_EQ(s.gameFolder, game);
    EXPECT_EQ(s.message, "Cannot remember game folder");
}

TEST_F(SetupActions, useOnADamagedCopySaysWhyAndKeepsTheOldFolder) {
    // The real report of a copy whose VORN.CC is cut to half its length.
    const fs::path damaged = env.home() / "GOG Games" / "World of Vorn";
    writeHalvedCopy(damaged);
    const std::string damagedReport = vornDiagnostics(damaged, std::nullopt, fs::path());
    reports[damaged] = damagedReport;
    ASSERT_TRUE(VornSetupScreen::facts(damagedReport).at("game.status").starts_with("damaged: CC member payload"))
        << damagedReport;

    VornSetupScreen s = screenWith(game);
    for (const fs::path& chosen : {damaged, damaged / "WORLD"}) {
        s.activate("browser");
        s.typedPath = chosen.string();
        s.activate("use");
        EXPECT_EQ(s.page, Page::Browser) << chosen;
        EXPECT_EQ(s.gameFolder, game) << chosen;
        // The report writes the home folder as its placeholder; the page
        // names it as the player knows it.
        EXPECT_EQ(s.message, "World of Vorn copy is damaged: CC member payload is truncated: "
                             "~/GOG Games/World of Vorn/GAME/VORN.CC");
        EXPECT_EQ(test::readFileBytes(player / "game-folder.txt"), game.string() + "\n");
    }
}

TEST_F(SetupActions, aChosenCopyFoundDamagedLaterLosesPlay) {
    VornSetupScreen s = screenWith(game);
    ASSERT_EQ(idsOf(s.rows), (std::vector<std::string>{"play", "browser", "sound", "language", "picture", "copy"}));
    reports[game] = "game.status: damaged: CC member payload is truncated: /g/GAME/VORN.CC\n";
    s.page = Page::Failure;
    s.activate("back");
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(idsOf(s.rows), (std::vector<std::string>{"browser", "sound", "language", "picture", "copy"}));
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_EQ(s.message, "World of Vorn copy is damaged: CC member payload is truncated: /g/GAME/VORN.CC");
    // Not even the row's id plays it.
    s.message.clear();
    s.activate("play");
    EXPECT_FALSE(s.launch);
    EXPECT_EQ(s.message, "World of Vorn copy is damaged: CC member payload is truncated: /g/GAME/VORN.CC");

    // Mended, it plays again.
    reports[game] = usableReport();
    s.activate("copy");
    EXPECT_EQ(idsOf(s.rows), (std::vector<std::string>{"play", "browser", "sound", "language", "picture", "copy"}));
    s.activate("play");
    EXPECT_TRUE(s.launch);
}

// A chosen copy the report calls unusable: Home says why in the report's
// words, but a reader's reason shows the file's path, never the key it
// names the file by inside the program ("|mode|track|offset|size").
TEST_F(SetupActions, homeTellsAnUnusableCopyWithoutTheFilesKey) {
    const std::string advice = " Choose the game folder with Change game folder.";
    const struct {
        const char* status;
        std::string message;
    } cases[] = {
        {"unusable: Cannot open read-only source: /g/GAME/VORN.CC|0|0|0|1646173",
         "Cannot open read-only source: /g/GAME/VORN.CC." + advice},
        {"unusable: Invalid MODE1/2352 sync or mode: /g/GAME1.BIN|1|150|4096|70000",
         "Invalid MODE1/2352 sync or mode: /g/GAME1.BIN." + advice},
        // A name that only looks like a key in part keeps all of it.
        {"unusable: Cannot open read-only source: /g/a|b|1|2", "Cannot open read-only source: /g/a|b|1|2." + advice},
        {"unusable: No usable World of Vorn data found", "No usable World of Vorn data found." + advice},
        {"unusable: ", "The game folder is not usable." + advice},
        // A fault of the folder itself is told in the player's sentence the
        // report gives for it.
        {"unusable: Cannot open read-only source: /g/GAME/VORN.CC|0|0|0|1646173\n"
         "game.fault: The game folder cannot be read: /g",
         "The game folder cannot be read: /g." + advice},
    };
    VornSetupScreen s = screenWith(game);
    for (const auto& c : cases) {
        reports[game] = std::string("game.status: ") + c.status + "\n";
        s.activate("back");
        EXPECT_EQ(s.page, Page::Home) << c.status;
        EXPECT_EQ(s.message, c.message) << c.status;
    }
}

// A damaged sound setup of Kestrin's own would stop the run at once: Play
// says why and opens the Sound page on its reset, which mends it.
TEST_F(SetupActions, playWithADamagedOwnSoundSetupOffersTheReset) {
    const std::string damaged = (player / "VORN.CFG").string() + ": Malformed VORN.CFG: expected 29 or 30 bytes";
    reports[game] = usableReport("cfg.error: " + damaged + "\n");
    VornSetupScreen s = screenWith(game);
    commandError = damaged;  // the sound command reads the same copy
    s.activate("play");
    EXPECT_FALSE(s.launch);
    EXPECT_EQ(s.page, Page::Sound);
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Reset to installed", "reset"}, {"Back", "back"}}));
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_EQ(s.message, "Play needs a working sound setup: " + damaged + ". Reset to installed, then Play.");

    commandError.reset();
    reports[game] = usableReport();
    s.activate("reset");
    EXPECT_EQ(commands.back(), (std::vector<std::string>{"kestrin", "--sound-setup", game.string(), "--reset"}));
    EXPECT_EQ(s.page, Page::Home);
    s.activate("play");
    EXPECT_TRUE(s.launch);
}

TEST_F(SetupActions, useForTheTranslationTakesTheFolderUnexamined) {
    VornSetupScreen s = screenWith(game);
    s.activate("translation");
    ASSERT_TRUE(s.pickingTranslation);
    EXPECT_EQ(s.browseFolder, env.home());
    reported.clear();
    s.typedPath = "/translations/ru";
    s.activate("use");
    EXPECT_EQ(s.page, Page::Language);
    EXPECT_EQ(s.translationFolder, "/translations/ru");
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(s.rows[1].label, "Translation: /translations/ru");
}

TEST_F(SetupActions, languagePageStartsFromTheReportAndSavesThroughTheCommand) {
    reports[game] = usableReport("language: English\nlanguage.error: broken\n"
                                 "language.translation: %LOCALAPPDATA%/Kestrin/ru\n");
    VornSetupScreen s = screenWith(game);
    s.activate("language");
    EXPECT_EQ(s.page, Page::Language);
    EXPECT_TRUE(s.russian);  // a refused translation still means Russian was chosen
    EXPECT_EQ(s.translationFolder, env.data() / "Kestrin" / "ru");

    s.activate("toggle-language");
    EXPECT_FALSE(s.russian);
    s.activate("save-language");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"kestrin", "--language-setup", "--language", "english",
                                                     "--translation", (env.data() / "Kestrin" / "ru").string()}));
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.message, "Language saved.");
    EXPECT_EQ(s.soundFacts.at("language"), "english");

    // Without a folder English passes four arguments; Russian, which needs
    // one, asks for it first and runs nothing.
    s.activate("language");
    s.translationFolder.clear();
    s.russian = false;
    s.activate("save-language");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], (std::vector<std::string>{"kestrin", "--language-setup", "--language", "english"}));
    s.activate("language");
    s.translationFolder.clear();
    s.russian = true;
    s.activate("save-language");
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(s.page, Page::Language);
    EXPECT_EQ(s.message, "Russian: choose the translation folder first.");
}

// Russian needs its translation folder: the page asks for it first, on
// opening, on choosing Russian and on Save, and runs no command without it.
TEST_F(SetupActions, russianWithoutATranslationFolderAsksForItFirst) {
    const std::string ask = "Russian: choose the translation folder first.";
    reports[game] = usableReport("language: English\nlanguage.error: no folder\n");
    VornSetupScreen s = screenWith(game);
    s.activate("language");
    EXPECT_TRUE(s.russian);
    EXPECT_EQ(s.message, ask);
    s.activate("toggle-language");
    EXPECT_EQ(s.message, "");
    s.activate("toggle-language");
    EXPECT_EQ(s.message, ask);
    s.activate("save-language");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(s.page, Page::Language);
    EXPECT_EQ(s.message, ask);

    s.activate("translation");
    s.typedPath = "/translations/ru";
    s.activate("use");
    EXPECT_EQ(s.message, "");
    s.activate("save-language");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].back(), "/translations/ru");
    EXPECT_EQ(s.message, "Language saved.");
}

TEST_F(SetupActions, soundPageReadsTheListingIntoTheChoices) {
    VornSetupScreen s = screenWith(game);
    s.activate("sound");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"kestrin", "--sound-setup", game.string()}));
    EXPECT_EQ(s.page, Page::Sound);
    EXPECT_EQ(s.soundChoices,
              (std::map<std::string, std::string>{{"music", "2"},       {"speech", "4"},  {"digital-port", "0x220"},
                                                  {"music-port", "0x388"}, {"irq", "7"}, {"dma", "1"},
                                                  {"volume", "1"}}));
    EXPECT_EQ(s.message, "");  // Adlib: neither recommended nor the MT-32
    EXPECT_EQ(s.soundFacts.at("partial"), "output");
    EXPECT_EQ(idsOf(s.rows), (std::vector<std::string>{"music", "speech", "advanced", "reset", "save-sound", "back"}));

    s.activate("music");
    EXPECT_EQ(s.page, Page::MusicDevices);
    EXPECT_EQ(s.rows[s.cursor].id, "device:2");
    s.activate("back-sound");
    s.activate("speech");
    EXPECT_EQ(s.rows[s.cursor].id, "device:4");
}

TEST_F(SetupActions, aFailingListingLeavesOnlyTheWayBack) {
    VornSetupScreen s = screenWith(game);
    s.soundChoices["music"] = "5";
    commandError = "No usable World of Vorn data found";
    s.activate("sound");
    EXPECT_EQ(s.message, "Sound setup: No usable World of Vorn data found Reset available.");
    EXPECT_EQ(s.page, Page::Sound);
    EXPECT_TRUE(s.soundFacts.empty());
    EXPECT_EQ(s.soundChoices.at("music"), "5");
    EXPECT_EQ(idsOf(s.rows), (std::vector<std::string>{"reset", "back"}));

    commandError.reset();
    s.activate("reset");
    EXPECT_EQ(commands.back(), (std::vector<std::string>{"kestrin", "--sound-setup", game.string(), "--reset"}));
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.message, "Sound reset to installed.");
}

TEST_F(SetupActions, choosingADeviceMovesChoicesTheDeviceCannotTake) {
    VornSetupScreen s = screenWith(game);
    s.activate("sound");
    s.activate("speech");
    s.activate("device:5");  // ports 0x210 and 0x220; no IRQ list
    EXPECT_EQ(s.page, Page::Sound);
    EXPECT_EQ(s.soundChoices.at("speech"), "5");
    EXPECT_EQ(s.soundChoices.at("digital-port"), "0x220");
    EXPECT_EQ(s.soundChoices.at("irq"), "7");
    EXPECT_EQ(s.message, "");

    s.activate("music");
    s.activate("device:8");  // the MT-32's ports do not hold 0x388
    EXPECT_EQ(s.soundChoices.at("music"), "8");
    EXPECT_EQ(s.soundChoices.at("music-port"), "0x330");
    EXPECT_EQ(s.message, "Kestrin does not play this device yet.");
}

TEST_F(SetupActions, cyclingAnOptionWrapsAndStartsOverFromAnUnlistedValue) {
    VornSetupScreen s = screenWith(game);
    s.soundFacts = {{"speech.4.irq", "220,240,260"}};
    s.soundChoices = {{"speech", "4"}, {"irq", "240"}};
    s.page = Page::Advanced;
    const std::vector<std::string> expected = {"260", "220", "240"};
    for (const std::string& value : expected) {
        s.activate("field:speech.4.irq");
        EXPECT_EQ(s.soundChoices.at("irq"), value);
    }
    s.soundChoices["irq"] = "999";
    s.activate("field:speech.4.irq");
    EXPECT_EQ(s.soundChoices.at("irq"), "220");
    EXPECT_EQ(s.page, Page::Advanced);
}

TEST_F(SetupActions, savingTheSoundPassesEachOfferedOptionOnce) {
    VornSetupScreen s = screenWith(game);
    s.activate("sound");
    s.soundChoices["music"] = "5";  // offers volume too
    s.soundChoices["volume"] = "0";
    s.activate("save-sound");
    EXPECT_EQ(commands.back(),
              (std::vector<std::string>{"kestrin", "--sound-setup", game.string(), "--speech", "4", "--music", "5",
                                        "--digital-port", "0x220", "--irq", "7", "--dma", "1", "--volume", "0"}));
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.message, "Sound setup saved.");
    EXPECT_GE(reported.size(), 2u);
}

TEST_F(SetupActions, savingWithTheProgramsOwnCommandsWritesTheOwnedCopy) {
    const fs::path installed = env.root() / "installed";
    test::GameFolder().write(installed);
    VornSetupScreen::Services real = VornSetupScreen::Services::real();
    fs::create_directories(player);
    test::writeFileBytes(player / "game-folder.txt", installed.string() + "\n");
    VornSetupScreen s(real);
    ASSERT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.diagnosticFacts.at("cfg.source"), "installed");

    s.activate("sound");
    ASSERT_EQ(s.message, "") << s.message;
    s.activate("music");
    s.activate("device:0");  // a music card with ports, shown as 0x220 and up
    s.activate("speech");
    s.activate("device:9");  // ports, IRQs, DMA channels and the volume question
    s.activate("save-sound");
    EXPECT_EQ(s.message, "Sound setup saved.");
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.diagnosticFacts.at("cfg.source"), "owned");
    const std::string cfg = test::readFileBytes(player / "VORN.CFG");
    ASSERT_GE(cfg.size(), 8u);
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(cfg[at]) | static_cast<std::uint8_t>(cfg[at + 1]) << 8);
    };
    EXPECT_EQ(word(0), 10u);     // speech: Sound Blaster 16
    EXPECT_EQ(word(2), 0x220u);  // its port
    EXPECT_EQ(word(4), 9u);      // music: the tenth row
    EXPECT_EQ(word(6), 0x220u);  // the first port the music card offers

    s.activate("language");
    s.activate("save-language");
    EXPECT_EQ(s.message, "Language saved.");
    EXPECT_EQ(s.soundFacts.at("language"), "english");
}

TEST_F(SetupActions, aFailingCommandKeepsItsFactsAndRestoresTheConsole) {
    VornSetupScreen s = screenWith(game);
    s.activate("sound");
    const auto before = s.soundFacts;
    std::ostringstream console;
    std::streambuf* const original = std::cout.rdbuf(console.rdbuf());
    commandError = "Invalid sound answer";
    s.activate("save-sound");
    std::cout << "after";
    std::cout.rdbuf(original);
    EXPECT_EQ(s.message, "Invalid sound answer");
    EXPECT_EQ(s.page, Page::Sound);
    EXPECT_EQ(s.soundFacts, before);
    EXPECT_EQ(console.str(), "after");
}

TEST_F(SetupActions, copyHandsTheFreshReportToTheClipboard) {
    VornSetupScreen s = screenWith(game);
    reports[game] = usableReport("version: fresh\n");
    s.activate("copy");
    EXPECT_EQ(copied, usableReport("version: fresh\n"));
    EXPECT_EQ(s.message, "Diagnostics copied.");
    EXPECT_EQ(s.page, Page::Home);

    copyError = "No clipboard";
    s.activate("copy");
    EXPECT_EQ(s.message, "Copy failed: No clipboard");
}

TEST_F(SetupActions, soundHintsFollowTheChosenDeviceAndTheLastReport) {
    struct Case {
        const char* kind;
        const char* key;
        const char* roms;  // roms.control and roms.pcm of the report
        const char* message;
    };
    const Case cases[] = {
        {"music", "1", "", "No music or sound effects."},
        {"speech", "1", "", "No speech or digital sounds."},
        {"music", "3", "", "Kestrin does not play this device yet."},
        // The MT-32 is silent whatever ROM files the report found.
        {"music", "8", "identified (x)", "Kestrin does not play this device yet."},
        {"music", "8", "missing", "Kestrin does not play this device yet."},
        {"music", "5", "", "The device the CD edition installs."},
        {"speech", "4", "", "The device the CD edition installs."},
        {"music", "2", "", ""},
        {"music", "7", "", ""},  // not in the listing
    };
    VornSetupScreen s = screenWith(game);
    s.soundFacts = VornSetupScreen::facts(soundListing());
    for (const Case& c : cases) {
        s.diagnosticFacts["roms.control"] = c.roms;
        s.diagnosticFacts["roms.pcm"] = c.roms;
        s.soundChoices[c.kind] = c.key;
        s.message = "stale";
        s.soundHint(c.kind);
        EXPECT_EQ(s.message, c.message) << c.kind << " " << c.key;
    }
}

// The listing the sound setup command itself prints, not a fixture's: its
// MT-32 is silent, and choosing it says so whatever ROM files the report
// found, never asking for any.
TEST_F(SetupActions, theRealListingsMt32IsSilentAndAsksForNoRoms) {
    const fs::path installed = env.root() / "installed";
    test::GameFolder{}.write(installed);
    std::ostringstream listing;
    std::streambuf* const original = std::cout.rdbuf(listing.rdbuf());
    vornSoundSetupCommand({"kestrin", "--sound-setup", installed.string()});
    std::cout.rdbuf(original);
    soundOutput = listing.str();

    VornSetupScreen s = screenWith(game);
    s.activate("sound");
    std::string key;
    for (const char* k : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
        if (s.soundFacts["music." + std::string(k) + ".id"] == "4") key = k;
    }
    ASSERT_FALSE(key.empty()) << soundOutput;
    EXPECT_TRUE(s.soundFacts.at("music." + key + ".caption").ends_with("; silent"));
    for (const char* roms : {"identified (MT-32 control 1.07)", "missing", "wrong or incomplete"}) {
        SCOPED_TRACE(roms);
        s.diagnosticFacts["roms.control"] = roms;
        s.diagnosticFacts["roms.pcm"] = roms;
        s.activate("music");
        const std::vector<std::string> labels = labelsOf(s.rows);
        const auto header = std::find(labels.begin(), labels.end(), "-- No sound in Kestrin yet --");
        const auto row = std::find(labels.begin(), labels.end(), "Rorazi LAPC-1 / MT-32 (silent)");
        ASSERT_NE(row, labels.end()) << testing::PrintToString(labels);
        EXPECT_LT(header, row);  // listed among the silent devices
        s.activate("device:" + key);
        EXPECT_EQ(s.message, "Kestrin does not play this device yet.");
    }
}

TEST_F(SetupActions, backReturnsHomeWithAFreshReport) {
    VornSetupScreen s = screenWith(game);
    s.page = Page::Failure;
    s.message = "old";
    reports[game] = usableReport("saves.used-slots: 9\n");
    s.activate("back");
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.diagnosticFacts.at("saves.used-slots"), "9");
}

// Opening a sound device can take a while, and no page changes whether one
// opens: the screen asks once at its start and again when a run returns
// (the run may have lost the device or freed it), never per report.
TEST_F(SetupActions, theSoundDeviceIsAskedAtTheStartAndAfterEachRunOnly) {
    int asked = 0;
    VornSetupScreen::Services counted = services();
    counted.soundDevice = [this, &asked] {
        ++asked;
        return soundDevice;
    };
    fs::create_directories(player);
    test::writeFileBytes(player / "game-folder.txt", game.string() + "\n");
    VornSetupScreen s(counted);
    EXPECT_EQ(asked, 1);
    const std::size_t reportsAtStart = reported.size();
    for (const char* id : {"copy", "sound", "save-sound", "language", "save-language", "picture", "back"}) {
        s.activate(id);
    }
    s.activate("browser");
    s.typedPath = usableFolder("other").string();
    s.activate("use");
    ASSERT_EQ(s.gameFolder, env.root() / "other");
    EXPECT_GT(reported.size(), reportsAtStart + 4);  // the report was made afresh, again and again
    EXPECT_EQ(asked, 1);

    // The device gone during the run: after it, Home says so.
    soundDevice = false;
    s.failed(4, VornRunRecord{{"Journey failed"}, {"Journey failed"}, true});
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(s.soundDevice);
    s.activate("back");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.message, "No sound device found: the game plays silent.");
}

// What a player run leaves for the launcher, made the way a run makes it:
// `lines` start-up lines on the standard output, the failure on the error
// stream, then an X error line, which is no cause, from the error guard.
VornRunRecord runThatFailed(int lines, const std::string& cause) {
    test::StreamCapture out(std::cout);
    test::StreamCapture err(std::cerr);
    VornPlayerLog log;
    for (int i = 1; i <= lines; ++i) std::cout << "Map 28 (Hollin): camera step " << i << '\n';
    std::cerr << cause << '\n';
    vornLogSideLine("X error ignored: BadWindow (invalid Window parameter) in request 4 (X_DestroyWindow), id 0x2a00007\n");
    return log.record();
}

std::string withoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Whatever the exit status, the log's length and the cause's, the page
// opens on a window that holds the exit code with its meaning and the cause
// whole, with the cursor on Back inside it; the run's last lines follow.
TEST_F(SetupActions, theFailurePageOpensOnTheExitCodeAndTheWholeCause) {
    const struct {
        std::int32_t status;
        const char* title;
        const char* meaning;
    } statuses[] = {
        {1, "Kestrin could not start", "Kestrin failed before play began."},
        {3, "The game could not start", "the title or a game could not start."},
        {4, "The game stopped during play", "a running game stopped on a fault."},
    };
    const std::string causes[] = {
        "Kestrin failed: " + (env.root() / "player" / "VORN.CFG").string() +
            ": Malformed VORN.CFG: expected 29 or 30 bytes",
        "Gameplay startup failed [" +
            (env.data() / "Kestrin" / "Saves" / "000000000000f011a-97d503f9" / "slot-3.kvsave").string() +
            "]: Journey presentation recovery failed: the restored party does not match its journey",
    };
    for (const auto& status : statuses) {
        for (const int lines : {0, 12, 500}) {
            for (const std::string& cause : causes) {
                SCOPED_TRACE("exit " + std::to_string(status.status) + ", " + std::to_string(lines) + " lines, " + cause);
                VornSetupScreen s = screenWith(game);
                s.launch = true;
                s.failed(status.status, runThatFailed(lines, cause));
                EXPECT_FALSE(s.launch);
                EXPECT_EQ(s.page, Page::Failure);
                EXPECT_EQ(s.failureTitle, status.title);

                const std::vector<std::uint64_t> view = s.visibleIndices();
                ASSERT_NE(std::find(view.begin(), view.end(), s.cursor), view.end());
                ASSERT_EQ(s.rowAt(s.cursor), (Row{"Back", "back"}));
                std::string head;
                for (const std::uint64_t entry : view) {
                    if (entry == s.cursor) break;
                    const std::string label = s.rowAt(entry).label;
                    EXPECT_LE(label.size(), 49u) << label;
                    head += label;
                }
                EXPECT_EQ(withoutSpaces(head),
                          withoutSpaces("Exit code " + std::to_string(status.status) + ": " + status.meaning + cause));

                // After Back: the run's last lines, the cause not again, the
                // X error among them, then where its log lies.
                const std::vector<std::string> labels = labelsOf(s.rows);
                const auto back = std::find(labels.begin(), labels.end(), "Back");
                ASSERT_NE(back, labels.end());
                ASSERT_GE(labels.end() - back, 4);
                EXPECT_EQ(*(back + 1), "The run's last lines:");
                EXPECT_EQ(labels.back(), "Its log: " + VornSetupScreen::shortened(
                                                          (env.root() / "kestrin-start.log").string(), 40));
                EXPECT_TRUE(labels.back().ends_with("/kestrin-start.log")) << labels.back();
                const std::string& xError = *(labels.end() - 2);
                EXPECT_EQ(xError.rfind("X error ignored: BadWindow", 0), 0u) << xError;
                EXPECT_TRUE(xError.ends_with("...")) << xError;
                for (auto row = back + 1; row != labels.end(); ++row) EXPECT_NE(row->rfind(cause.substr(0, 24), 0), 0u);
                if (lines > 0) {
                    EXPECT_EQ(*(labels.end() - 3), "Map 28 (Hollin): camera step " + std::to_string(lines));
                }
            }
        }
    }
}

// The error lines just before the last say what failed beneath it: the
// head shows as many of the last three as it has room for, and the run's
// last lines after Back leave them out.
TEST_F(SetupActions, theFailurePagesHeadTakesTheErrorLinesBeforeTheCauseAsRoomAllows) {
    const std::string below = "Journey frame attempt 1 failed: Cannot open read-only source: /g/GAME/UMBR.CC|0|0|0|983322";
    const std::string cause = "Scene update failed: Journey presentation recovery failed";
    VornRunRecord record;
    record.errorLines = {"Item catalog: first", "Party warning: second", below, cause};
    record.lines = {"XP0", "Party warning: second", below, cause};
    record.logKept = true;
    VornSetupScreen s = screenWith(game);
    s.failed(4, record);
    EXPECT_EQ(s.failureTitle, "The game stopped during play");
    EXPECT_EQ(labelsOf(s.rows), (std::vector<std::string>{
                                    "Exit code 4: a running game stopped on a fault.", "Party warning: second",
                                    "Journey frame attempt 1 failed: Cannot open",
                                    "read-only source: /g/GAME/UMBR.CC|0|0|0|983322",
                                    "Scene update failed: Journey presentation", "recovery failed", "Back",
                                    "The run's last lines:", "XP0"}));

    // Without room for the line before, the cause stands alone.
    record.errorLines = {std::string(200, 'w'), cause};
    s.failed(4, record);
    EXPECT_EQ(labelsOf(s.rows)[1], "Scene update failed: Journey presentation");
    EXPECT_EQ(s.rows[s.cursor].label, "Back");
    EXPECT_EQ(s.cursor, 3u);
}

// The page shows the failed run's own record, never a log file found by its
// name (another copy's, healthy), and says when the run wrote no cause or
// kept no log.
TEST_F(SetupActions, theFailurePageNeverReadsALogByItsName) {
    test::writeFileBytes(env.root() / "kestrin.log", "date: 2024-01-01 10:00:00\nanother copy plays well\n");
    VornSetupScreen s = screenWith(game);
    VornRunRecord silent;
    silent.lines = {"XP0", "P0 S0 D0"};
    silent.logKept = true;
    silent.logFile = env.home() / "logs" / "kestrin.log";
    s.failed(-5, silent);
    EXPECT_EQ(s.failureTitle, "The game ended with an error");
    EXPECT_EQ(labelsOf(s.rows),
              (std::vector<std::string>{"Exit code -5: the game ended with an error.",
                                        "The run wrote no message saying why.", "Back", "The run's last lines:",
                                        "XP0", "P0 S0 D0", "Its log: ~/logs/kestrin.log"}));

    const std::string refused = "Kestrin failed: " + vornAnotherCopyText(4242);
    s.failed(1, VornRunRecord{{refused}, {refused}, false});
    EXPECT_EQ(labelsOf(s.rows),
              (std::vector<std::string>{"Exit code 1: Kestrin failed before play began.",
                                        "Kestrin failed: Another copy of Kestrin plays for",
                                        "this player (process 4242); close it, then start",
                                        "again.", "Back", "No log file was written for this run."}));
    EXPECT_EQ(s.rows[s.cursor].id, "back");
}

// A game that crashed: the page names the signal, says what the run said
// before it, and where its log lies.
TEST_F(SetupActions, aRunEndedByASignalNamesItOnTheFailurePage) {
    VornSetupScreen s = screenWith(game);
    VornRunRecord crashed;
    const std::string stopped = vornStoppedOnSignalText(SIGSEGV);
    crashed.errorLines = {"Party warning: odd", stopped};
    crashed.lines = {"Map 28 (Hollin): camera step 3", "Party warning: odd", stopped};
    crashed.logKept = true;
    crashed.logFile = env.home() / "kestrin.log";
    crashed.signal = SIGSEGV;
    s.failed(128 + SIGSEGV, crashed);
    EXPECT_EQ(stopped, "The game stopped on signal 11 (SIGSEGV, Segmentation fault).");
    EXPECT_EQ(s.failureTitle, "The game crashed");
    EXPECT_EQ(labelsOf(s.rows), (std::vector<std::string>{"The game stopped on signal 11 (SIGSEGV,",
                                                           "Segmentation fault).", "Party warning: odd", "Back",
                                                           "The run's last lines:", "Map 28 (Hollin): camera step 3",
                                                           "Its log: ~/kestrin.log"}));
    EXPECT_EQ(s.rows[s.cursor].id, "back");
    EXPECT_EQ(vornStoppedOnSignalText(SIGABRT), "The game stopped on signal 6 (SIGABRT, Aborted).");
}

TEST_F(SetupActions, expandReplacesOnlyALeadingPlaceholder) {
    EXPECT_EQ(VornSetupScreen::expand("%LOCALAPPDATA%/Kestrin/ru"), (env.data() / "Kestrin" / "ru").string());
    EXPECT_EQ(VornSetupScreen::expand("%USERPROFILE%/ru"), (env.home() / "ru").string());
    EXPECT_EQ(VornSetupScreen::expand("/x/%USERPROFILE%/ru"), "/x/%USERPROFILE%/ru");
    EXPECT_EQ(VornSetupScreen::expand(""), "");
    env.env().set("HOME", std::nullopt);
    env.env().set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(VornSetupScreen::expand("%USERPROFILE%/ru"), "/ru");
    EXPECT_EQ(VornSetupScreen::expand("%LOCALAPPDATA%/ru"), "/ru");
}

}  // namespace
}  // namespace kestrin
