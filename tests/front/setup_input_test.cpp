// Setup input: the input description and context of each page, path editing
// on the Browser page, cursor moves with wrap-around, clicks on hit regions,
// and Escape page by page.
#include <gtest/gtest.h>

#include <climits>

#include "input/input_keys.h"
#include "setup_test_support.h"

namespace kestrin {
namespace {

using namespace setup_test;

const std::vector<std::uint32_t> kEditingKeys = {1, 9, 8, 22, 13, 27, 272, 273, 274, 275};

using SetupInput = SetupTest;

TEST_F(SetupInput, homeTakesTheKeysAndOneHitPerButton) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    const DialogInput input = s.input();
    std::vector<std::uint32_t> keys = kEditingKeys;
    keys.push_back(32);
    EXPECT_EQ(input.keys, keys);
    EXPECT_FALSE(input.acceptsText);
    EXPECT_FALSE(input.noControllerText);
    EXPECT_EQ(input.name, nullptr);
    ASSERT_EQ(input.hits.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const std::int32_t y = 43 + 19 * static_cast<std::int32_t>(i);
        EXPECT_EQ(input.hits[i], (DialogHit{164, y, 310, y + 17, 1000 + static_cast<std::uint32_t>(i), {}}));
    }

    s.inputGeneration = 41;
    const InputContext context = s.inputContext();
    EXPECT_EQ(context.generation, 41u);
    EXPECT_TRUE(context.acceptsInput);
    EXPECT_EQ(context.memberCount, 6);
    ASSERT_TRUE(context.dialog);
    EXPECT_EQ(context.dialog->keys, keys);
    EXPECT_FALSE(context.generationChecked);
    EXPECT_EQ(context.screen, MainScreen::None);
}

TEST_F(SetupInput, thePathRowTakesTypedTextInsteadOfSpace) {
    VornSetupScreen s = screen();
    ASSERT_EQ(s.page, Page::Browser);
    s.cursor = 0;
    const DialogInput input = s.input();
    EXPECT_EQ(input.keys, kEditingKeys);
    EXPECT_TRUE(input.acceptsText);
    EXPECT_TRUE(input.noControllerText);
    EXPECT_FALSE(input.extendedText);
    EXPECT_EQ(input.hits.front(), (DialogHit{8, 41, 312, 55, 1000, {}}));
}

TEST_F(SetupInput, captionsHaveNoHitButKeepTheirPlace) {
    VornSetupScreen s = screen();
    s.page = Page::Failure;
    s.failureText = "Exit code 2: the game folder could not be found.\nNo Vorn installation found: /x\n";
    s.refresh();
    const DialogInput input = s.input();
    ASSERT_EQ(input.hits.size(), 1u);
    EXPECT_EQ(input.hits[0], (DialogHit{8, 71, 312, 85, 1002, {}}));

    s.dispatch(key(1000), "");  // the caption
    EXPECT_EQ(s.page, Page::Failure);
    s.dispatch(key(1002), "");
    EXPECT_EQ(s.page, Page::Home);
}

struct EditCase {
    const char* name;
    std::string typed;
    std::vector<InputAction> actions;
    std::string clipboard;
    std::string expected;
    bool replaceAfter;
    std::string message = "";
};

const std::string kRefused = "The path takes no line breaks or other control characters.";

TEST_F(SetupInput, pathEditingChangesOnlyTheTypedText) {
    const EditCase cases[] = {
        {"typing appends", "/a", {TextInputAction{"b"}, TextInputAction{" "}}, "", "/ab ", false},
        {"select all then type", "/abc", {key(1), TextInputAction{"x"}}, "", "x", false},
        {"select all then backspace", "/abc", {key(1), key(8)}, "", "", false},
        {"backspace drops a two-byte character", "/a\xC3\xA9", {key(8)}, "", "/a", false},
        {"backspace on nothing", "", {key(1), key(8), key(8)}, "", "", false},
        {"paste appends", "/a", {key(22)}, "/b", "/a/b", false},
        {"paste replaces a selection", "/a", {key(1), key(22)}, "/b", "/b", false},
        {"empty clipboard still empties a selection", "/a", {key(1), key(22)}, "", "", false},
        {"select all stays until the next edit", "/a", {key(1)}, "", "/a", true},
        // What the field refuses is left out, and the message says so; text
        // refused whole leaves the field as it was, its selection too.
        {"a pasted line break", "/a", {key(22)}, "/b\r\n", "/a/b", false, kRefused},
        {"a typed tab alone", "/a", {key(1), TextInputAction{"\t"}}, "", "/a", true, kRefused},
        {"delete and a C1 control", "/a", {TextInputAction{"\x7F" "b\xC2\x85" "c"}}, "", "/abc", false, kRefused},
        {"Cyrillic and kana are letters", "/a", {TextInputAction{"\xD0\x96\xE3\x81\x8B"}}, "",
         "/a\xD0\x96\xE3\x81\x8B", false},
    };
    for (const EditCase& c : cases) {
        VornSetupScreen s = screen();
        s.message.clear();
        s.cursor = 0;
        s.typedPath = c.typed;
        s.refresh();
        for (const InputAction& action : c.actions) s.dispatch(action, c.clipboard);
        EXPECT_EQ(s.typedPath, c.expected) << c.name;
        EXPECT_EQ(s.replaceTyped, c.replaceAfter) << c.name;
        EXPECT_EQ(s.inputGeneration, 1u) << c.name;
        EXPECT_EQ(s.rows[0].label, (c.replaceAfter ? "Path (all): " : "Path: ") + c.expected) << c.name;
        EXPECT_EQ(s.message, c.message) << c.name;
    }
}

// Enter on the path row browses the folder typed: "~" starts at HOME, a
// relative path at the folder shown, and an empty row is that folder.
TEST_F(SetupInput, enterOnThePathRowBrowsesTheTypedFolder) {
    const fs::path shown = env.root() / "shown";
    fs::create_directories(shown / "sub");
    const struct {
        const char* typed;
        fs::path browsed;
    } cases[] = {
        {"", shown},
        {"sub", shown / "sub"},
        {"sub/../sub/", shown / "sub"},
        {"~", env.home()},
        {"~/Games", env.home() / "Games"},
        {"~ann", shown / "~ann"},
        {"/tmp", "/tmp"},
    };
    for (const auto& c : cases) {
        VornSetupScreen s = screen();
        s.activate("dir:" + shown.string());
        s.cursor = 0;
        s.refresh();
        s.dispatch(key(1), "");
        if (*c.typed == '\0') {
            s.dispatch(key(8), "");
        } else {
            s.dispatch(TextInputAction{c.typed}, "");
        }
        s.dispatch(key(InputKey::Enter), "");
        EXPECT_EQ(s.browseFolder, c.browsed) << c.typed;
        EXPECT_EQ(s.typedPath, c.browsed.string()) << c.typed;
    }
    // "Use this folder" takes it the same way.
    VornSetupScreen s = screenWith(usableFolder("game"));
    s.activate("dir:" + env.root().string());
    s.typedPath = "shown";
    s.activate("use");
    EXPECT_EQ(reported.back(), shown);
}

TEST_F(SetupInput, editingKeysDoNothingAwayFromThePathRow) {
    VornSetupScreen s = screen();
    const std::string before = s.typedPath;
    for (const InputAction& action : {InputAction{TextInputAction{"x"}}, InputAction{key(1)}, InputAction{key(8)},
                                      InputAction{key(22)}}) {
        s.dispatch(action, "pasted");
    }
    EXPECT_EQ(s.typedPath, before);
    EXPECT_FALSE(s.replaceTyped);
    EXPECT_EQ(s.inputGeneration, 1u);

    // Every other key counts, handled or not; actions of other kinds do not.
    s.dispatch(key(500), "");
    s.dispatch(NoAction{}, "");
    EXPECT_EQ(s.inputGeneration, 2u);
    EXPECT_EQ(s.cursor, 1u);
}

TEST_F(SetupInput, movesWrapAroundOverSelectableEntries) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    struct Step {
        std::uint32_t code;
        std::uint64_t cursor;
    };
    const Step steps[] = {{InputKey::Up, 5},   {InputKey::Down, 0}, {InputKey::Tab, 1},
                          {InputKey::Right, 2}, {InputKey::Left, 1}};
    for (const Step& step : steps) {
        s.dispatch(key(step.code), "");
        EXPECT_EQ(s.cursor, step.cursor) << step.code;
    }
    EXPECT_EQ(s.inputGeneration, 6u);

    // "Previous" is an entry like a row: the device list without facts
    // holds ten rows and Back.
    s.page = Page::MusicDevices;
    s.soundFacts.clear();
    s.cursor = 10;
    s.refresh();
    ASSERT_EQ(s.firstRow, 7u);
    s.dispatch(key(InputKey::Down), "");
    EXPECT_EQ(s.cursor, VornSetupScreen::previousRow);
    s.dispatch(key(InputKey::Up), "");
    EXPECT_EQ(s.cursor, 10u);
}

TEST_F(SetupInput, enterAndSpaceActivateTheSelectedRowAndClicksSelectFirst) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    s.dispatch(key(InputKey::Space), "");
    EXPECT_TRUE(s.launch);

    s.launch = false;
    s.dispatch(key(1003), "");  // Language
    EXPECT_EQ(s.page, Page::Language);
    s.dispatch(key(1007), "");  // no such hit
    EXPECT_EQ(s.page, Page::Language);
    s.dispatch(key(InputKey::Enter), "");  // toggle-language
    EXPECT_TRUE(s.russian);

    s.page = Page::MusicDevices;
    s.soundFacts.clear();
    s.cursor = 0;
    s.firstRow = 0;
    s.refresh();
    ASSERT_EQ(s.visibleIndices().back(), VornSetupScreen::moreRow);
    s.dispatch(key(1007), "");  // "More"
    EXPECT_EQ(s.firstRow, 7u);
    EXPECT_EQ(s.cursor, 7u);
}

// A click on the path row while it takes typing keeps the row open with
// what was typed; a click on another row, or on the path row while another
// row is selected, acts as ever.
TEST_F(SetupInput, aClickOnThePathRowBeingTypedIntoKeepsItOpen) {
    VornSetupScreen s = screen();
    s.cursor = 0;
    s.refresh();
    s.dispatch(TextInputAction{"/typed"}, "");
    const std::string typed = s.typedPath;
    s.dispatch(key(1000), "");
    EXPECT_EQ(s.typedPath, typed);
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_EQ(s.inputGeneration, 1u);
    EXPECT_TRUE(s.input().acceptsText);
    s.dispatch(TextInputAction{"x"}, "");
    EXPECT_EQ(s.typedPath, typed + "x");

    s.cursor = 2;  // Parent
    s.refresh();
    s.dispatch(key(1000), "");  // selects the path row and goes to its folder
    EXPECT_EQ(s.inputGeneration, 2u);
    EXPECT_EQ(s.cursor, 1u);
}

// A path the system cannot take is refused with its reason, and the typed
// text stays to be mended; one byte shorter is taken.
TEST_F(SetupInput, aPathLongerThanTheSystemTakesIsRefused) {
    VornSetupScreen s = screen();
    const fs::path before = s.browseFolder;
    s.cursor = 0;
    s.refresh();
    const std::string pasted = "/" + std::string(1'000'000, 'p');
    s.dispatch(key(22), pasted);
    s.dispatch(key(InputKey::Enter), "");
    EXPECT_EQ(s.message, "Path too long: the system takes " + std::to_string(PATH_MAX - 1) + " bytes at most");
    EXPECT_EQ(s.browseFolder, before);
    EXPECT_EQ(s.typedPath, s.browseFolder.string() + pasted);
    EXPECT_EQ(s.page, Page::Browser);
    EXPECT_EQ(s.frame().width, 320);

    s.typedPath = "/" + std::string(PATH_MAX - 2, 'q');
    s.dispatch(key(InputKey::Enter), "");
    EXPECT_EQ(s.browseFolder, fs::path(s.typedPath));
    EXPECT_EQ(s.message.find("Path too long"), std::string::npos);
}

TEST_F(SetupInput, escapeGoesBackPageByPage) {
    const fs::path game = usableFolder("game");
    struct Case {
        Page from;
        Page to;
    };
    const Case cases[] = {
        {Page::Browser, Page::Home},       {Page::Locations, Page::Browser}, {Page::Sound, Page::Home},
        {Page::MusicDevices, Page::Sound}, {Page::SpeechDevices, Page::Sound}, {Page::Advanced, Page::Sound},
        {Page::Language, Page::Home},      {Page::Failure, Page::Home},
    };
    for (const Case& c : cases) {
        VornSetupScreen s = screenWith(game);
        s.page = c.from;
        s.cursor = 3;
        s.refresh();
        s.dispatch(key(InputKey::Escape), "");
        EXPECT_EQ(s.page, c.to) << static_cast<int>(c.from);
        EXPECT_FALSE(s.quit);
    }

    VornSetupScreen home = screenWith(game);
    home.dispatch(key(InputKey::Escape), "");
    EXPECT_TRUE(home.quit);

    // Without a game folder the Browser page is the first page: Escape leaves.
    VornSetupScreen first = screen();
    first.dispatch(key(InputKey::Escape), "");
    EXPECT_TRUE(first.quit);
}

TEST_F(SetupInput, escapeFromTheTranslationBrowserKeepsTheFolder) {
    VornSetupScreen s = screenWith(usableFolder("game"));
    s.activate("language");
    s.translationFolder = "/chosen";
    s.dispatch(key(1001), "");  // Translation: browse for it
    ASSERT_EQ(s.page, Page::Browser);
    ASSERT_TRUE(s.pickingTranslation);
    s.dispatch(key(InputKey::Escape), "");
    EXPECT_EQ(s.page, Page::Language);
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_EQ(s.translationFolder, "/chosen");
    EXPECT_FALSE(s.quit);
}

}  // namespace
}  // namespace kestrin
