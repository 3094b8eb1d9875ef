// The message line of the "Choose a folder" page with the real report's
// message for a damaged copy, met by the search or chosen by the player, and
// with a listing error of a path of thousands of characters: its lines fit
// the frame, are drawn whole inside the list panel below the page's rows or
// in the band between the panel and the frame's rings, never over a row, a
// border or the frame, and show the whole message, or, on a full page, the
// cause with the end of the path. Home keeps its two lines in its band.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/diagnostics.h"
#include "app/language_setup.h"
#include "graphics/fonts/system_fonts.h"
#include "setup_test_support.h"
#include "support/app/game_folder.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using namespace setup_test;

const std::string kTruncatedCause = "World of Vorn copy is damaged: CC member payload is truncated: ";
// The report writes the home folder as its placeholder.
const std::string kTruncatedMessage = kTruncatedCause + "~/GOG Games/World of Vorn/GAME/VORN.CC";

std::uint8_t pixelAt(const IndexedFrame& frame, int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
}

// Width in pixels with the launcher's fixed font (ASCII text).
int fixedWidth(const std::string& text) {
    if (!Graphics::g_sysfont) Graphics::create_g_sysfont();
    int width = 0;
    for (char c : text) width += Graphics::g_sysfont->getCharWidth(static_cast<unsigned char>(c));
    return width;
}

// The message-coloured pixels of rows y + 2 to y + 8 across the frame: where
// the capitals of a line whose cell starts at y lie, clear of the descenders
// of the line above and of the line below.
std::vector<bool> capitalRows(const IndexedFrame& frame, int y) {
    std::vector<bool> mask;
    for (int row = y + 2; row <= y + 8; ++row) {
        for (int x = 0; x < 320; ++x) mask.push_back(pixelAt(frame, x, row) == 23);
    }
    return mask;
}

// The lowest pixel row of the list panel's inside that holds anything but
// the panel's own colour: the bottom of the page's visible rows.
int lowestRowPixel(const IndexedFrame& frame) {
    for (int y = 175; y > 41; --y) {
        for (int x = 9; x <= 310; ++x) {
            if (pixelAt(frame, x, y) != 15) return y;
        }
    }
    return 41;
}

class SetupMessage : public SetupTest {
protected:
    const fs::path damaged = env.home() / "GOG Games" / "World of Vorn";

    // Checks the page as drawn and returns the text its message lines show.
    std::string shownText(const VornSetupScreen& s) {
        const std::vector<VornSetupScreen::MessageLine> lines = s.messageLines();
        EXPECT_FALSE(lines.empty());
        const IndexedFrame frame = s.frame();
        VornSetupScreen quiet = s;
        quiet.message.clear();
        const IndexedFrame withoutMessage = quiet.frame();
        const int rowsEnd = lowestRowPixel(withoutMessage);

        std::string shown;
        for (const VornSetupScreen::MessageLine& line : lines) {
            SCOPED_TRACE(line.text);
            EXPECT_LE(fixedWidth(line.text), 300);  // a centred line's width
            // The line is drawn whole: as it is when it is the only line.
            VornSetupScreen alone = quiet;
            alone.message = line.text;
            EXPECT_EQ(alone.messageLines(), (std::vector<VornSetupScreen::MessageLine>{{line.text, 179}}));
            EXPECT_EQ(capitalRows(frame, line.y), capitalRows(alone.frame(), 179)) << "at y " << line.y;
            shown += (shown.empty() ? "" : " ") + line.text;
        }
        // Nothing of the message lands on or beside the page's rows, on the
        // panel's lower border (rows 176 and 177) or on the frame (from 195).
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (pixelAt(frame, x, y) != pixelAt(withoutMessage, x, y)) {
                    EXPECT_GT(y, rowsEnd + 1) << x << "," << y;
                    EXPECT_TRUE(y <= 175 || (y >= 178 && y <= 194)) << x << "," << y;
                    EXPECT_TRUE(x >= 10 && x < 310) << x << "," << y;
                }
            }
        }
        return shown;
    }
};

TEST_F(SetupMessage, aDamagedCopysMessageShowsWholeOnTheChooseAFolderPage) {
    writeHalvedCopy(damaged);
    const struct {
        const char* what;
        bool chosen;    // chosen by the player, else met by the search
        int moreFolders;  // beside it, filling the page's rows
    } cases[] = {
        {"met by the search", false, 0},
        {"met by the search, page full", false, 4},
        {"chosen by the player", true, 0},
        {"chosen by the player, page full", true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(player);
        const fs::path listed = c.chosen ? env.root() / "game" : env.home();
        for (int i = 0; i < 8; ++i) fs::remove_all(listed / ("folder " + std::to_string(i)));
        for (int i = 0; i < c.moreFolders; ++i) fs::create_directories(listed / ("folder " + std::to_string(i)));

        std::optional<VornSetupScreen> s;
        if (c.chosen) {
            reports[damaged] = vornDiagnostics(damaged, std::nullopt, fs::path());
            s.emplace(screenWith(usableFolder("game")));
            s->activate("browser");
            s->typedPath = damaged.string();
            s->activate("use");
        } else {
            VornSetupScreen::Services real = services();
            real.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
            s.emplace(real);
        }
        ASSERT_EQ(s->page, Page::Browser);
        ASSERT_EQ(s->message, kTruncatedMessage);
        // Path, Use, Parent, Locations and the subfolders ("GOG Games" at HOME).
        ASSERT_EQ(s->displayRows().size(), (c.chosen ? 4u : 5u) + static_cast<std::size_t>(c.moreFolders));

        const std::string shown = shownText(*s);
        if (c.moreFolders == 0) {
            // Inside the panel, the lowest line just above its lower border.
            EXPECT_EQ(shown, kTruncatedMessage);
            EXPECT_EQ(s->messageLines().back().y, 164);
        } else {
            // The band's one line: the first cause whole, then the end of the path.
            const std::string first = "World of Vorn copy is damaged: ";
            EXPECT_EQ(s->messageLines().size(), 1u);
            EXPECT_EQ(s->messageLines().front().y, 179);
            ASSERT_TRUE(shown.starts_with(first + "...")) << shown;
            const std::string tail = shown.substr(first.size() + 3);
            EXPECT_TRUE(kTruncatedMessage.ends_with(tail)) << shown;
            EXPECT_TRUE(tail.ends_with("/VORN.CC")) << shown;
        }
    }
}

TEST_F(SetupMessage, aFolderOfThousandsOfCharactersThatCannotBeReadFitsItsPage) {
    VornSetupScreen s = screen();
    std::string path;
    for (int i = 0; path.size() < 3000; ++i) path += "/folder" + std::to_string(i);
    s.typedPath = path;
    s.activate("path");
    ASSERT_EQ(s.page, Page::Browser);
    ASSERT_EQ(s.message, "Cannot read folder: " + path);
    // The subheader's fitting of so long a folder is not this test's; drawn
    // for each line it would cost seconds under the sanitizers.
    s.browseFolder = "/";
    std::string shown = shownText(s);
    // Lines of the path break between folders, not at spaces.
    shown.erase(std::remove(shown.begin() + 19, shown.end(), ' '), shown.end());
    ASSERT_TRUE(shown.starts_with("Cannot read folder:...")) << shown;
    EXPECT_TRUE(path.ends_with(shown.substr(22))) << shown;
    // Every line the panel has room for under the four rows, and the band's.
    EXPECT_EQ(s.messageLines().size(), 9u);
}

// The language command's refusal of a translation folder, as the real
// command words it, shows on the Language page below its hints, whole when
// it fits, else with its beginning and the end of the folder.
TEST_F(SetupMessage, theLanguagePageShowsTheTranslationsRefusalFitted) {
    VornSetupScreen::Services real = services();
    real.languageSetup = vornLanguageSetupCommand;
    std::string deep = (env.root() / "translations").string();
    while (deep.size() < 300) deep += "/a folder of its own";
    for (const std::string& folder : {(env.root() / "ru").string(), deep}) {
        SCOPED_TRACE(folder.size());
        VornSetupScreen s(real);
        s.activate("language");
        s.activate("toggle-language");
        s.activate("translation");
        s.typedPath = folder;
        s.activate("use");
        ASSERT_EQ(s.page, Page::Language);
        s.activate("save-language");
        EXPECT_EQ(s.page, Page::Language);
        const std::string refusal = test::thrownBy([&] {
            vornLanguageSetupCommand({"kestrin", "--language-setup", "--language", "russian", "--translation", folder});
        });
        ASSERT_FALSE(refusal.empty());
        EXPECT_EQ(s.message, refusal);
        const std::string shown = shownText(s);
        const std::size_t dots = shown.find("...");
        // Four lines hold 200 characters: the short folder's refusal whole.
        EXPECT_EQ(dots == std::string::npos, folder.size() < 100) << shown;
        if (dots == std::string::npos) {
            EXPECT_EQ(shown, refusal);
        } else {
            EXPECT_TRUE(refusal.starts_with(shown.substr(0, dots))) << shown;
            EXPECT_TRUE(refusal.ends_with(shown.substr(dots + 3))) << shown;
            EXPECT_GT(dots, 10u) << shown;
        }
    }
}

TEST_F(SetupMessage, homeWrapsAtSpacesAndFoldersAndShortensWithinItsTwoLines) {
    VornSetupScreen s = screen();
    s.page = Page::Home;
    s.refresh();
    using Lines = std::vector<std::pair<std::string, int>>;
    const auto words = [](int count) {
        std::string text = "abcde";
        for (int i = 1; i < count; ++i) text += " abcde";
        return text;
    };
    const std::string eight = words(8);  // 47 characters; a ninth word passes 50
    const std::string folders = "/" + std::string("folders/") + "folders/folders/folders/folders/folders/";
    const struct {
        const char* what;
        std::string message;
        Lines lines;
    } cases[] = {
        {"one line", "Short.", {{"Short.", 179}}},
        {"wrapped at a space", words(10), {{eight, 175}, {"abcde abcde", 184}}},
        {"a path cut after a folder", folders + "folders/end", {{folders, 175}, {"folders/end", 184}}},
        {"too long: the end behind dots", words(20), {{"..." + eight, 175}, {eight, 184}}},
        {"too long with a long cause: the end behind dots", words(20) + ": /g",
         {{"..." + eight, 175}, {words(7) + ": /g", 184}}},
        {"too long: the cause and the path's end", "Cannot read: " + folders + folders + "end",
         {{"Cannot read:", 175}, {"...folders/folders/folders/folders/folders/end", 184}}},
        {"too long: an earlier cause whole", words(10) + ": " + words(10) + ": /a/b/c",
         {{words(10).substr(0, 47), 175}, {"abcde abcde: ...abcde abcde abcde abcde: /a/b/c", 184}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.message = c.message;
        Lines lines;
        for (const VornSetupScreen::MessageLine& line : s.messageLines()) lines.emplace_back(line.text, line.y);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace kestrin
