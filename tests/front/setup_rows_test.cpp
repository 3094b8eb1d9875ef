// Setup pages: the rows each page builds from the screen's state, paging in
// windows of seven, the cursor repair after a rebuild, and the two text
// helpers shortened and facts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "setup_test_support.h"

namespace kestrin {
namespace {

using namespace setup_test;

// The limit counts bytes and includes the three dots, so "abcdef" at 5 keeps two bytes of text
// behind them.
struct ShortenedCase {
    std::string text;
    std::uint64_t limit;
    std::string expected;
};

TEST(SetupText, shortenedKeepsTheEndWithinTheLimitInBytes) {
    // Where the cut would land inside a two-byte character, the rest of that character goes too.
    // In the third case nine bytes at limit 8 leave room for five, but the first of those is the
    // second byte of é, so four remain and the result is one byte under the limit.
    const ShortenedCase cases[] = {
        {"abcdef", 5, "...ef"},
        {"abcd\xC3\xA9", 4, "..."},  // the cut moves past the second byte of é
        {"abc\xC3\xA9" "defg", 8, "...defg"},
        {std::string(48, 'x'), 48, std::string(48, 'x')},
        {"abcdef", 3, "..."},
        {"ab", 2, "ab"},
        {"", 0, ""},
    };
    for (const ShortenedCase& c : cases) {
        EXPECT_EQ(VornSetupScreen::shortened(c.text, c.limit), c.expected) << c.text << " " << c.limit;
    }
    // Text that fits comes back unchanged even at a tiny limit, as "ab" at 2 and the empty text at
    // 0 show. Text that has to be cut needs a limit of at least three for the dots, and below that
    // the call throws.
    EXPECT_THROW(VornSetupScreen::shortened("abcdef", 2), std::out_of_range);
}

TEST(SetupText, factsTakeTheFirstColonBlankAndTheLastValueOfAKey) {
    // The split is at the first colon followed by a blank, so "c: d: e" gives the value "d: e". A
    // line without that pair is skipped, an empty key is kept, and the second "a" replaces the
    // first.
    const auto found = VornSetupScreen::facts("a: b\nc: d: e\nplain line\n: x\na: z");
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"a", "z"}, {"c", "d: e"}, {"", "x"}}));
    // Lines end at the line feed alone, so a carriage return stays in the value.
    EXPECT_EQ(VornSetupScreen::facts("k: v\r\n").at("k"), "v\r");
    EXPECT_TRUE(VornSetupScreen::facts("").empty());
}

using SetupRows = SetupTest;

TEST_F(SetupRows, homeHasSixButtonsAndNoPaging) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    ASSERT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Play", "play"},
                                        {"Change game folder", "browser"},
                                        {"Sound setup", "sound"},
                                        {"Language", "language"},
                                        {"Picture and controller", "picture"},
                                        {"Copy diagnostics", "copy"}}));
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_EQ(s.visibleIndices(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
}

// The resume point and the saves of another copy are named below the
// buttons, as captions the cursor passes over.
TEST_F(SetupRows, homeNamesTheResumePointAndTheSavesOfAnotherCopy) {
    // The first case gives both forms of the resume text and expects the short one on the row. The
    // counts 1 and 12 cover the singular and the plural wording.
    const struct {
        const char* facts;
        std::vector<Row> named;
    } cases[] = {
        {"saves.resume: Resume Ab, Hollin, 3 May 14:05\nsaves.resume.short: Resume Ab, 3 May\n",
         {{"Resume Ab, 3 May", "noop"}}},
        {"saves.other-copies: 1\n", {{"Other copy: 1 save", "noop"}}},
        {"saves.resume.short: Resume Ab, 3 May\nsaves.other-copies: 12\n",
         {{"Resume Ab, 3 May", "noop"}, {"Other copy: 12 saves", "noop"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facts);
        VornSetupScreen s = screenWith(usableFolder("game", c.facts));
        ASSERT_EQ(s.page, Page::Home);
        // This has to be an assertion that stops the test, because the next line takes an iterator
        // six rows into the list.
        ASSERT_EQ(s.rows.size(), 6 + c.named.size());
        EXPECT_EQ(std::vector<Row>(s.rows.begin() + 6, s.rows.end()), c.named);
        // With two captions Home has eight rows, still within the nine a page can show without
        // paging.
        EXPECT_EQ(s.visibleIndices().size(), s.rows.size());
        // The step back from row 0 lands on the last caption, and the move goes on upwards until
        // it reaches a button, Copy diagnostics at index 5.
        s.move(-1);  // from Play, wrapping round past the captions
        EXPECT_EQ(s.cursor, 5u);
    }
}

TEST_F(SetupRows, browserListsPathCommandsAndSubfoldersByName) {
    // The folders must exist before the screen is built, since the rows are compared without
    // another refresh. The names sort by byte value: blank, full stop, capital letters, small
    // letters. That puts Zeta before alpha.
    for (const char* name : {"alpha", "Zeta", ".config", " blank"}) fs::create_directories(env.home() / name);
    test::writeFileBytes(env.home() / "file.txt", "not a folder");
    VornSetupScreen s = screen();
    ASSERT_EQ(s.page, Page::Browser);
    EXPECT_EQ(s.browseFolder, env.home());
    // The first row is the path itself, so the cursor starts one below it, on Use this folder.
    EXPECT_EQ(s.cursor, 1u);
    const std::string home = env.home().string();
    // The label is held to 48 bytes: six for "Path: " and 42 for the shortened folder.
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Path: " + VornSetupScreen::shortened(home, 42), "path"},
                                        {"Use this folder", "use"},
                                        {"Parent", "parent"},
                                        {"Locations and options", "locations"},
                                        {" blank", "dir:" + home + "/ blank"},
                                        {"Zeta", "dir:" + home + "/Zeta"},
                                        {"alpha", "dir:" + home + "/alpha"}}));

    s.showHidden = true;
    s.replaceTyped = true;
    // The typed text takes over the path row while the list still comes from browseFolder, as the
    // folder ids below confirm.
    s.typedPath = std::string(40, 'p');
    s.refresh();
    // The longer prefix takes 12 of the 48 bytes, leaving 36 for the path: three dots and the last
    // 33 letters.
    EXPECT_EQ(s.rows[0].label, "Path (all): ..." + std::string(33, 'p'));
    EXPECT_EQ(s.rows[4].id, "dir:" + home + "/ blank");
    EXPECT_EQ(s.rows[5].id, "dir:" + home + "/.config");
}

TEST_F(SetupRows, anUnreadableFolderIsSaidAndStillOffersTheCommands) {
    VornSetupScreen s = screen();
    // An older message is set first to show that the read error replaces it.
    s.message = "earlier";
    s.browseFolder = env.root() / "missing";
    s.refresh();
    EXPECT_EQ(s.rows.size(), 4u);
    EXPECT_EQ(s.message, "Cannot read folder: " + (env.root() / "missing").string());
}

TEST_F(SetupRows, longPagesShowSevenRowsWithPreviousAndMore) {
    VornSetupScreen s = screen();
    // Four command rows and five folders make nine. The folders are made after the screen was
    // built, so it takes a refresh to list them.
    for (int i = 0; i < 5; ++i) fs::create_directories(env.home() / ("d" + std::to_string(i)));
    s.refresh();
    ASSERT_EQ(s.rows.size(), 9u);  // exactly the limit: no paging
    EXPECT_EQ(s.visibleIndices(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    fs::create_directories(env.home() / "d5");
    s.refresh();
    ASSERT_EQ(s.rows.size(), 10u);
    // One row over the limit changes the layout: the window drops to seven rows, and More is added
    // as a special index that is not a position in rows.
    EXPECT_EQ(s.visibleIndices(),
              (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, VornSetupScreen::moreRow}));
    EXPECT_EQ(s.rowAt(VornSetupScreen::moreRow), (Row{"More", "more"}));

    s.activate("more");
    EXPECT_EQ(s.firstRow, 7u);
    EXPECT_EQ(s.cursor, 7u);
    // The second window starts at row 7, which is d3 because the four commands come first. It
    // holds the last row, so it has Previous but no More.
    EXPECT_EQ(s.visibleIndices(), (std::vector<std::uint64_t>{VornSetupScreen::previousRow, 7, 8, 9}));
    EXPECT_EQ(labelsOf(s.displayRows()), (std::vector<std::string>{"Previous", "d3", "d4", "d5"}));
    // rowAt accepts the special index for More, but an ordinary index must lie within the ten
    // rows.
    EXPECT_THROW(s.rowAt(10), std::out_of_range);
}

TEST_F(SetupRows, theCursorIsRepairedOntoASelectableRow) {
    VornSetupScreen s = screen();
    s.page = Page::Failure;
    s.failureText = "Exit code 1\nline\n";
    // Both text lines are captions, so the repair has to go down to Back at index 2.
    s.cursor = 1;  // a caption
    s.refresh();
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Exit code 1", "noop"}, {"line", "noop"}, {"Back", "back"}}));
    EXPECT_EQ(s.cursor, 2u);

    s.page = Page::Locations;
    s.cursor = 17;  // past the end
    s.refresh();
    EXPECT_EQ(s.cursor, 0u);

    // The special index is beyond the list too, yet the repair leaves it and firstRow alone, even
    // on this page of three rows. A refresh must not throw the cursor off More.
    s.cursor = VornSetupScreen::moreRow;
    s.firstRow = 7;
    s.refresh();
    EXPECT_EQ(s.cursor, VornSetupScreen::moreRow);
    EXPECT_EQ(s.firstRow, 7u);
}

// The head (exit code and cause) is wrapped at spaces into rows the list
// draws whole, or broken where a word is longer than a row; the run's lines
// after Back are cut at their end. Empty lines stay, a final line end makes
// no row.
TEST_F(SetupRows, failureHeadRowsAreWrappedWholeAndLogRowsCutAtTheirEnd) {
    VornSetupScreen s = screen();
    s.page = Page::Failure;
    const std::string words = "Gameplay startup failed: Journey presentation recovery failed at map 28";
    // The head gets at most six rows, so that Back is the seventh and still in the first window.
    // Here the sixth row is the rest of the long word, and its dots stand for the dropped "last".
    s.failureText = "Exit code 3\n\n" + words + "\n" + std::string(60, 'L') + "\nlast";
    // Log rows hold 46 characters and three dots. The width counts characters, not bytes: J, é and
    // 44 x make 46 characters but 47 bytes.
    s.failureLog = std::string(60, 'T') + "\n\nJ\xC3\xA9" + std::string(50, 'x') + "\n";
    s.refresh();
    EXPECT_EQ(labelsOf(s.rows), (std::vector<std::string>{
                                    "Exit code 3", "", "Gameplay startup failed: Journey presentation",
                                    "recovery failed at map 28", std::string(49, 'L'), std::string(11, 'L') + "...",
                                    "Back", std::string(46, 'T') + "...", "",
                                    "J\xC3\xA9" + std::string(44, 'x') + "..."}));
    EXPECT_EQ(s.rows[s.cursor].id, "back");
    EXPECT_EQ(s.firstRow, 0u);
}

TEST_F(SetupRows, locationsAndLanguagePages) {
    VornSetupScreen s = screen();
    s.page = Page::Locations;
    s.refresh();
    EXPECT_EQ(s.rows,
              (std::vector<Row>{{"Home", "home"}, {"Show hidden folders", "hidden"}, {"Back", "browser-back"}}));
    s.showHidden = true;
    s.refresh();
    EXPECT_EQ(s.rows[1].label, "Hide hidden folders");

    s.page = Page::Language;
    s.russian = true;
    // The path is 41 bytes long. "Translation: " takes 13 of the 48 bytes of the label, which
    // leaves three dots and 32 letters.
    s.translationFolder = "/" + std::string(40, 't');
    s.refresh();
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Game language: Russian", "toggle-language"},
                                        {"Translation: ..." + std::string(32, 't'), "translation"},
                                        {"Save", "save-language"},
                                        {"Cancel", "back"}}));
    // No folder yet: the row says so rather than ending on nothing.
    s.translationFolder.clear();
    s.refresh();
    EXPECT_EQ(s.rows[1].label, "Translation: none chosen");
}

// Save and Cancel keep their places whether or not the devices have card
// settings: a caption holds the Advanced row's place, so a click where Save
// was saves.
TEST_F(SetupRows, soundPageKeepsSaveAndCancelInPlaceWithOrWithoutCardSettings) {
    VornSetupScreen s = screen();
    s.page = Page::Sound;
    // Without a sound listing there is nothing to choose or save, so the page offers just these
    // two rows.
    s.refresh();
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Reset to installed", "reset"}, {"Back", "back"}}));

    const struct {
        const char* music;
        const char* speech;
        Row third;
    } cases[] = {
        {"2", "2", {"No card settings for these devices", "noop"}},
        {"8", "2", {"Advanced hardware settings", "advanced"}},  // the MT-32's port
        {"2", "4", {"Advanced hardware settings", "advanced"}},  // the Sound Blaster 16's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("music ") + c.music + ", speech " + c.speech);
        // The cases share one screen, so the page, cursor and choices are set again before the
        // next one.
        s.page = Page::Sound;
        s.cursor = 0;
        s.soundFacts = VornSetupScreen::facts(soundListing());
        s.soundChoices = {{"music", c.music}, {"speech", c.speech}};
        s.refresh();
        // The first two rows are compared with themselves, so this checks the rows from the third
        // on. The Music label has its own check below.
        EXPECT_EQ(s.rows, (std::vector<Row>{s.rows[0], s.rows[1], c.third, {"Reset to installed", "reset"},
                                            {"Save", "save-sound"}, {"Cancel", "back"}}));
        EXPECT_EQ(s.rows[0].label, std::string("Music: ") + (c.music == std::string("2") ? "Adlib" : "Rorazi LAPC-1 / MT-32"));
        // Down from Speech passes the caption by; the fifth hit saves.
        s.cursor = 1;
        s.move(+1);
        EXPECT_EQ(s.rows[s.cursor].id, c.third.id == "noop" ? "reset" : "advanced");
        commands.clear();
        // The code picks the row at index 4, which is Save in the three cases because the third
        // row is present in each.
        s.dispatch(key(1004), "");
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0][1], "--sound-setup");
        EXPECT_EQ(s.message, "Sound setup saved.");
    }
}

TEST_F(SetupRows, advancedRowsShowTheSharedChoicesUnderEachDevicesKey) {
    VornSetupScreen s = screen();
    s.page = Page::Advanced;
    s.soundFacts = VornSetupScreen::facts(soundListing());
    // Choices are stored by setting name without a device, while the row ids carry the device key.
    // The one volume choice therefore feeds both the speech and the music row.
    s.soundChoices = {{"music", "5"}, {"speech", "4"}, {"digital-port", "0x240"}, {"irq", "5"},
                      {"dma", "3"},   {"volume", "0"}};
    s.refresh();
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Original card settings; output quality unchanged", "noop"},
                                        {"Speech card port: 0x240", "field:speech.4.digital-port"},
                                        {"IRQ: 5", "field:speech.4.irq"},
                                        {"DMA: 3", "field:speech.4.dma"},
                                        {"Adjust Sound Blaster volumes: No", "field:speech.4.volume"},
                                        {"Adjust Sound Blaster volumes: No", "field:music.5.volume"},
                                        {"Back", "back-sound"}}));
    EXPECT_EQ(s.cursor, 1u);
    s.soundChoices["volume"] = "1";
    s.refresh();
    EXPECT_EQ(s.rows[4].label, "Adjust Sound Blaster volumes: Yes");
}

// Six playable devices, None and three silent ones, keyed 1 to 0.
std::string deviceListing(int playable) {
    std::string text;
    const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    // The key "0" comes last here, and the page must keep that order itself, because the map of
    // facts would sort it first. With 6 playable, keys 2 to 7 are played and 8, 9 and 0 are
    // silent.
    for (int i = 0; i < 10; ++i) {
        const std::string prefix = std::string("music.") + keys[i];
        if (i == 0) {
            text += prefix + ".caption: None; silent\n" + prefix + ".id: 0\n";
        } else if (i <= playable) {
            text += prefix + ".caption: Card" + keys[i] + "; played\n" + prefix + ".id: " + std::to_string(i + 10) +
                    "\n";
        } else {
            text += prefix + ".caption: Quiet" + keys[i] + "; silent\n" + prefix + ".id: " + std::to_string(i + 10) +
                    "\n";
        }
    }
    return text;
}

TEST_F(SetupRows, deviceListsGroupPlayableNoneAndSilentUnderRepeatedHeaders) {
    VornSetupScreen s = screen();
    s.page = Page::MusicDevices;
    s.soundFacts = VornSetupScreen::facts(deviceListing(6));
    s.refresh();
    EXPECT_EQ(idsOf(s.rows), (std::vector<std::string>{"device:2", "device:3", "device:4", "device:5", "device:6",
                                                       "device:7", "device:1", "noop", "device:8", "device:9",
                                                       "device:0", "back-sound"}));
    EXPECT_EQ(s.rows[7].label, "-- No sound in Kestrin yet --");
    // Six playable devices and None fill the first window exactly, so one header at index 7 opens
    // the second, right after Previous.
    s.activate("more");
    EXPECT_EQ(s.displayRows().at(1).label, "-- No sound in Kestrin yet --");

    // Playable and None fill six rows: a second header opens the next window.
    s.soundFacts = VornSetupScreen::facts(deviceListing(5));
    // More moved the window to row 7, so it is put back before the shorter group is built.
    s.firstRow = 0;
    s.cursor = 0;
    s.refresh();
    EXPECT_EQ(idsOf(s.rows), (std::vector<std::string>{"device:2", "device:3", "device:4", "device:5", "device:6",
                                                       "device:1", "noop", "noop", "device:7", "device:8",
                                                       "device:9", "device:0", "back-sound"}));
}

TEST_F(SetupRows, recommendedAndMt32DevicesAreMarked) {
    VornSetupScreen s = screen();
    s.soundFacts = VornSetupScreen::facts(soundListing());
    s.page = Page::MusicDevices;
    // Seven playable rows and None push the header to index 8, inside the same window as the
    // silent devices, so it is not repeated.
    s.refresh();
    // Keys without a caption are playable devices without a name.
    EXPECT_EQ(labelsOf(s.rows), (std::vector<std::string>{"Adlib", "", "Sound Blaster Pro (recommended)", "", "", "",
                                                          "", "None", "-- No sound in Kestrin yet --", "PC Speaker",
                                                          "Rorazi LAPC-1 / MT-32 (silent)", "Back"}));
    s.page = Page::SpeechDevices;
    s.refresh();
    // Speech key 3 has no caption and takes row 0 as a nameless playable device, which puts key 4
    // on row 1.
    EXPECT_EQ(s.rows[1].label, "Sound Blaster 16 (recommended)");
}

}  // namespace
}  // namespace kestrin
