// Setup frame drawing: known pixels of the wall, rings, corners, panels and
// the selected row or button, the palette bytes, and where text of each
// colour lands (facts panel values, message lines, the title plate).
#include <gtest/gtest.h>

#include "app/diagnostics.h"
#include "graphics/fonts/system_fonts.h"
#include "graphics/pixelformat.h"
#include "graphics/surface.h"
#include "setup_test_support.h"
#include "support/app/game_folder.h"
#include "support/audio/vorn_cfg.h"

namespace kestrin {
namespace {

using namespace setup_test;

std::uint8_t at(const IndexedFrame& frame, int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
}

// Whether any pixel of the inclusive rectangle has the colour.
bool anyIn(const IndexedFrame& frame, std::uint8_t colour, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (at(frame, x, y) == colour) return true;
        }
    }
    return false;
}

// The colour-23 pixels of a 60 by 10 box at (x, y): room for ten
// fixed-width characters.
std::vector<bool> warningBox(const IndexedFrame& frame, int x, int y) {
    std::vector<bool> out;
    for (int row = y; row < y + 10; ++row) {
        for (int column = x; column < x + 60; ++column) out.push_back(at(frame, column, row) == 23);
    }
    return out;
}

struct Pixel {
    int x, y;
    std::uint8_t colour;
};

class SetupFrame : public SetupTest {
protected:
    // Home with no facts at all.
    VornSetupScreen home() {
        VornSetupScreen s = screen();
        s.page = Page::Home;
        s.cursor = 0;
        s.refresh();
        return s;
    }
};

TEST_F(SetupFrame, homeWithoutFactsHasItsKnownPixelsAndPalette) {
    const IndexedFrame frame = home().frame();
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    ASSERT_EQ(frame.pixels.size(), 64000u);
    const Pixel pixels[] = {
        {0, 0, 6}, {1, 1, 8}, {3, 3, 10}, {314, 100, 4}, {314, 101, 5}, {160, 190, 3}, {313, 150, 0},
        {300, 45, 21},   // the selected button's surface
        {170, 51, 22},   // its marker
        {308, 64, 18},   // the next button's surface
        {8, 100, 16},    // facts panel edges
        {157, 100, 17},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(at(frame, p.x, p.y), p.colour) << p.x << "," << p.y;
    std::array<std::uint8_t, 768> palette{};
    palette[0] = 0x1E;
    palette[1] = 0x1A;
    palette[2] = 0x15;
    palette[72] = 0x7A;
    palette[73] = 0x6A;
    palette[74] = 0x4E;
    for (std::size_t i : {0u, 1u, 2u, 72u, 73u, 74u}) EXPECT_EQ(frame.palette[i], palette[i]) << i;
    EXPECT_EQ(frame.palette[21 * 3], 90);
    EXPECT_EQ(frame.palette[21 * 3 + 1], 67);
    EXPECT_EQ(frame.palette[21 * 3 + 2], 32);
    for (std::size_t i = 75; i < 768; ++i) EXPECT_EQ(frame.palette[i], 0) << i;
    EXPECT_FALSE(frame.sealed);
}

TEST_F(SetupFrame, locationsShowsTheSelectedRowInsideTheListPanel) {
    VornSetupScreen s = screen();
    s.page = Page::Locations;
    s.cursor = 0;
    s.refresh();
    const IndexedFrame frame = s.frame();
    const Pixel pixels[] = {{311, 54, 10}, {9, 42, 21}, {7, 150, 16}, {312, 150, 17}, {8, 50, 7}, {300, 60, 15}};
    for (const Pixel& p : pixels) EXPECT_EQ(at(frame, p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_TRUE(anyIn(frame, 22, 11, 42, 60, 53));   // "Home" in the selected colour
    EXPECT_TRUE(anyIn(frame, 14, 11, 57, 120, 68));  // the other rows in the value colour
}

TEST_F(SetupFrame, factsDecideTheColoursOfThePanelLines) {
    VornSetupScreen s = home();
    IndexedFrame frame = s.frame();
    EXPECT_TRUE(anyIn(frame, 23, 11, 44, 155, 55));   // "Not usable"
    EXPECT_FALSE(anyIn(frame, 23, 11, 57, 155, 100)); // sound lines are labels, not warnings
    EXPECT_TRUE(anyIn(frame, 13, 11, 57, 60, 66));    // "Music:"

    s.diagnosticFacts = {{"game.status", "usable"}, {"cfg.error", "bad"}, {"language", "Russian"},
                         {"language.error", "refused"}};
    frame = s.frame();
    EXPECT_FALSE(anyIn(frame, 23, 11, 44, 155, 55));
    EXPECT_TRUE(anyIn(frame, 14, 40, 44, 155, 55));   // "CD ready"
    EXPECT_TRUE(anyIn(frame, 23, 11, 57, 155, 79));   // "Sound setup damaged", "Reset to installed"
    EXPECT_TRUE(anyIn(frame, 23, 11, 120, 155, 131)); // the refused translation
}

TEST_F(SetupFrame, aRefusedTranslationIsToldWholeBesideItsLabel) {
    // Ten characters after "Language:", compared with the same text drawn
    // centred as the message line: the value is drawn whole, not cut behind
    // "...".
    VornSetupScreen s = home();
    s.diagnosticFacts = {{"game.status", "usable"},
                         {"language", "English"},
                         {"language.error", "Russian translation folder not found: /t"}};
    const std::vector<bool> line = warningBox(s.frame(), 17 + 9 * 6, 120);
    s.diagnosticFacts = {{"game.status", "usable"}};
    s.message = "No Russian";
    EXPECT_EQ(line, warningBox(s.frame(), 160 - 30, 179));
}

TEST_F(SetupFrame, theGameLineTellsADamagedInstallationFromAMissingOne) {
    // Ten characters after "Game:", compared with the same text drawn as
    // the message line.
    const struct {
        const char* status;
        const char* shown;
    } cases[] = {
        {"damaged: CC member payload is truncated: /g/GAME/UMBR.CC|0|0|0|14", "CD damaged"},
        {"unusable: No usable World of Vorn data found", "Not usable"},
        {"", "Not usable"},
    };
    for (const auto& c : cases) {
        VornSetupScreen s = home();
        s.diagnosticFacts = {{"game.status", c.status}};
        const std::vector<bool> line = warningBox(s.frame(), 17 + 5 * 6, 44);  // after "Game:"
        s.diagnosticFacts.clear();
        s.message = c.shown;
        EXPECT_EQ(line, warningBox(s.frame(), 160 - 30, 179)) << c.status;  // ten characters, centred
    }
}

TEST_F(SetupFrame, messagesOfMoreThanFiftyBytesTakeTwoLines) {
    VornSetupScreen s = home();
    s.message = std::string(50, 'g');
    IndexedFrame frame = s.frame();
    EXPECT_TRUE(anyIn(frame, 23, 10, 179, 309, 190));
    EXPECT_FALSE(anyIn(frame, 23, 0, 192, 319, 199));
    EXPECT_FALSE(anyIn(frame, 23, 0, 177, 9, 190));  // exactly 300 pixels, centred: x 10 to 309

    s.message = std::string(50, 'a') + "ggg";
    frame = s.frame();
    EXPECT_TRUE(anyIn(frame, 23, 10, 177, 20, 190));     // the first 50 bytes from x 10
    EXPECT_TRUE(anyIn(frame, 23, 151, 192, 168, 198));   // "ggg" centred below
    EXPECT_FALSE(anyIn(frame, 23, 0, 192, 150, 199));
}

TEST_F(SetupFrame, anUnknownPageDrawsAnEmptyTitlePlateAndTheListPanel) {
    VornSetupScreen s = screen();
    s.page = static_cast<Page>(12);
    s.refresh();
    EXPECT_TRUE(s.rows.empty());
    const IndexedFrame frame = s.frame();
    EXPECT_EQ(at(frame, 148, 15), 6);
    EXPECT_EQ(at(frame, 172, 15), 6);
    EXPECT_EQ(at(frame, 150, 15), 11);
    EXPECT_NE(at(frame, 147, 15), 6);
    EXPECT_NE(at(frame, 173, 15), 6);
    EXPECT_EQ(at(frame, 7, 150), 16);
}

TEST_F(SetupFrame, theSubheaderNamesTheFolderAndLanguageAddsItsHints) {
    VornSetupScreen s = screen();  // Browser at HOME
    IndexedFrame frame = s.frame();
    EXPECT_TRUE(anyIn(frame, 13, 10, 27, 309, 38));

    s.page = Page::Language;
    s.refresh();
    frame = s.frame();
    EXPECT_FALSE(anyIn(frame, 13, 10, 27, 309, 38));
    EXPECT_TRUE(anyIn(frame, 13, 11, 113, 300, 124));
    EXPECT_TRUE(anyIn(frame, 13, 11, 126, 180, 137));

    // The picture page's hints stand below its five rows; a message goes
    // below them.
    s.page = Page::Picture;
    s.refresh();
    s.message = std::string(60, 'm') + " " + std::string(40, 'n');
    frame = s.frame();
    EXPECT_FALSE(anyIn(frame, 13, 10, 27, 309, 38));
    EXPECT_FALSE(anyIn(frame, 13, 11, 115, 300, 127));
    EXPECT_TRUE(anyIn(frame, 13, 11, 128, 300, 139));
    EXPECT_TRUE(anyIn(frame, 13, 11, 141, 300, 152));
    EXPECT_EQ(s.messageLines().front().y, 155);
}

// A caption the frame loop shows over the picture (F11's "Filter: CRT
// VGA", the widest "CRT unavailable: filter off") lands where the page draws
// nothing: never on the title plate, a border, a row or the frame, and on
// the message only where the page has no other room.
TEST_F(SetupFrame, captionsGoWhereThePageDrawsNothing) {
    const fs::path game = usableFolder("game");
    const std::string threeLines = std::string(50, 'a') + " " + std::string(50, 'b') + " c";
    const struct {
        const char* what;
        Page page;
        std::string message;
        int coveringFrom;  // the narrowest caption that may cover the message
    } cases[] = {
        {"Home", Page::Home, "", 1000},
        // Below the buttons, 148 pixels wide.
        {"Home with a message", Page::Home, threeLines, 149},
        {"Browser", Page::Browser, "", 1000},
        {"Browser with a message", Page::Browser, threeLines, 1000},
        {"Picture with a message", Page::Picture, "Picture and controller saved.", 1000},
        {"a full page with a message", Page::Failure, "Short.", 0},
    };
    for (const auto& c : cases) {
        VornSetupScreen s = screenWith(game);
        s.page = c.page;
        s.cursor = 0;
        s.failureText = "1\n2\n3\n4\n5\n6\n";  // nine rows on the Failure page
        s.failureLog = "7\n8\n";
        s.refresh();
        s.message = c.message;
        const IndexedFrame frame = s.frame();
        for (const int width : {70, 94, 124, 166}) {
            SCOPED_TRACE(std::string(c.what) + ", width " + std::to_string(width));
            const FramePoint place = s.captionPlace(width, 16);
            ASSERT_GE(place.x, 9);
            ASSERT_LE(place.x + width, 311);
            ASSERT_GE(place.y, 5);
            ASSERT_LE(place.y + 16, 195);
            const bool covers = width >= c.coveringFrom;
            bool message = false;
            for (int y = place.y; y < place.y + 16; ++y) {
                for (int x = place.x; x < place.x + width; ++x) {
                    const std::uint8_t colour = at(frame, x, y);
                    message = message || colour == 23;
                    // The wall and the panel's surface, or the message.
                    EXPECT_TRUE(colour <= 5 || colour == 15 || (covers && colour == 23))
                        << x << "," << y << " colour " << int{colour};
                }
            }
            EXPECT_TRUE(message || !covers);
        }
    }
}

// The codes of a UTF-8 text of one- to three-byte characters.
std::vector<std::uint32_t> codesOf(const std::string& text) {
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const int follow = lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        std::uint32_t code = follow == 2 ? lead & 0x0F : follow == 1 ? lead & 0x1F : lead;
        for (int k = 1; k <= follow; ++k) code = code * 64 + (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += 1 + static_cast<std::size_t>(follow);
    }
    return codes;
}

// Whether the pixels of `colour` in the line box from (x, y) to (right,
// y + 11) are exactly those of `text` drawn from (x, y) in the fixed font.
::testing::AssertionResult lineShows(const IndexedFrame& frame, int x, int y, int right, std::uint8_t colour,
                                     const std::string& text) {
    if (!Graphics::g_sysfont) Graphics::create_g_sysfont();
    IndexedFrame expected(320, 200);
    Graphics::Surface surface;
    surface.init(320, 200, 320, expected.pixels.data(), Graphics::PixelFormat::createFormatCLUT8());
    int pen = x;
    for (std::uint32_t code : codesOf(text)) {
        Graphics::g_sysfont->drawChar(&surface, code, pen, y, colour);
        pen += Graphics::g_sysfont->getCharWidth(code);
    }
    std::string drawn, wanted;
    for (int row = y; row < y + 12; ++row) {
        for (int column = x; column <= right; ++column) {
            drawn += at(frame, column, row) == colour ? '#' : '.';
            wanted += at(expected, column, row) == colour ? '#' : '.';
        }
        drawn += '\n';
        wanted += '\n';
    }
    if (drawn == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << x << "," << y << " not \"" << text << "\":\n"
                                         << drawn << "instead of\n"
                                         << wanted;
}

// A text on the facts panel: a label, or a value, whose box reaches the
// panel's right edge so that nothing more may follow it.
struct PanelText {
    int x, y;
    std::uint8_t colour;
    std::string text;
    bool value;
};

void expectPanel(const IndexedFrame& frame, const std::vector<PanelText>& texts) {
    for (const PanelText& t : texts) {
        const int right = t.value ? 156 : t.x + 6 * static_cast<int>(codesOf(t.text).size()) - 1;
        EXPECT_TRUE(lineShows(frame, t.x, t.y, right, t.colour, t.text));
    }
}

// Home's facts panel from the real installation report: every line says
// what it knows, or what is missing; the MT-32's ROMs, which change
// nothing, are not asked for; the saves folder shows its front, where a
// player looks; and a system without a sound device hears of it.
TEST_F(SetupFrame, homeLinesSayWhatIsMissingOrWhatToDo) {
    // The data folder in HOME, so that it shows as the player knows it.
    const fs::path data = env.home() / ".local" / "share";
    fs::create_directories(data);
    env.env().set("XDG_DATA_HOME", data.string());
    const fs::path game = env.root() / "game";
    const auto realReports = [this](bool device) {
        VornSetupScreen::Services real = services();
        real.diagnostics = [](const fs::path& folder) { return vornDiagnostics(folder, std::nullopt, fs::path()); };
        soundDevice = device;
        return real;
    };
    const std::vector<PanelText> usableSound = {
        {11, 57, 13, "Music:", false},   {17, 68, 14, "Adlib", true},
        {11, 81, 13, "Speech:", false},  {17, 92, 14, "Sound Blaster", true},
        {11, 106, 13, "Sound device:", false},
    };
    const PanelText englishLabel{11, 120, 13, "Language:", false};
    const PanelText english{71, 120, 14, "English", true};
    const PanelText gameReady{47, 44, 14, "CD ready", true};
    const std::string usableMessage;

    const struct {
        const char* what;
        std::uint16_t music;  // VORN.CFG's music device
        bool gone;            // the game folder removed after it was chosen
        bool device;          // a sound device opens
        std::vector<PanelText> texts;
        std::string message;
    } cases[] = {
        {"the game folder gone", 1, true, true,
         {{47, 44, 23, "Not usable", true},
          {11, 57, 13, "Music:", false},
          {17, 68, 14, "Need the game", true},
          {11, 81, 13, "Speech:", false},
          {17, 92, 14, "Need the game", true},
          {95, 106, 14, "Found", true},
          {53, 134, 14, "Need the game", true},
          // Where the saves of every copy are.
          {17, 147, 14, "~/.local/share/Kestrin/", true},
          {17, 159, 14, "Saves", true}},
         ""},
        {"the MT-32 chosen", 4, false, true,
         {gameReady, {11, 57, 13, "Music (silent):", false}, {11, 106, 13, "Sound device:", false},
          {95, 106, 14, "Found", true}},
         usableMessage},
        {"no sound device", 1, false, false,
         {gameReady, {11, 106, 13, "Sound device:", false}, {95, 106, 23, "None found", true}},
         "No sound device found: the game plays silent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game);
        fs::remove_all(player);
        test::GameFolder folder;
        test::VornCfgFixture cfg;
        cfg.music = c.music;
        folder.cfg = cfg.bytes();
        folder.write(game);
        fs::create_directories(player);
        test::writeFileBytes(player / "game-folder.txt", game.string() + "\n");
        VornSetupScreen s(realReports(c.device));
        ASSERT_EQ(s.page, Page::Home);
        if (c.gone) {
            fs::remove_all(game);
            s.activate("sound");
            s.activate("back");
        }
        const IndexedFrame frame = s.frame();
        expectPanel(frame, c.texts);
        if (!c.gone) {
            if (c.music == 1) expectPanel(frame, usableSound);
            // The saves folder's front on two lines: the data folder, then
            // "Saves" and the start of the copy's data id, which the report
            // writes whole.
            const std::string id = s.diagnosticFacts.at("game.data-id");
            ASSERT_GT(id.size(), 20u);
            expectPanel(frame, {{53, 134, 14, "0 of 10", true},
                                {17, 147, 14, "~/.local/share/Kestrin/", true},
                                {17, 159, 14, "Saves/" + id.substr(0, 14) + "...", true}});
        }
        expectPanel(frame, {englishLabel, english, {11, 134, 13, "Saves:", false}});
        // The folder gone is named.
        EXPECT_EQ(s.message, c.gone ? "The game folder cannot be read: " + game.string() +
                                          ". Choose the game folder with Change game folder."
                                    : c.message);
    }
}

// The message of Home takes two lines between the facts panel and the
// frame, at y 175 and 184: the panel ends at y 173 so that the first line's
// glyphs (from y 176) stand on the wall, clear of the panel's border.
TEST_F(SetupFrame, theFactsPanelEndsAboveHomesTwoMessageLines) {
    VornSetupScreen s = home();
    s.message = std::string(50, 'M') + " " + std::string(40, 'W');
    ASSERT_EQ(s.messageLines(), (std::vector<VornSetupScreen::MessageLine>{{std::string(50, 'M'), 175},
                                                                            {std::string(40, 'W'), 184}}));
    const IndexedFrame frame = s.frame();
    for (int x = 7; x <= 158; ++x) {
        EXPECT_EQ(at(frame, x, 173), 6) << x;  // the panel's outline
        for (int y = 174; y <= 177; ++y) {
            const std::uint8_t colour = at(frame, x, y);
            EXPECT_TRUE(colour <= 5 || colour == 23) << x << "," << y << " colour " << int{colour};
        }
    }
    // The first line's capitals are drawn whole below the panel.
    VornSetupScreen alone = home();
    alone.message = std::string(50, 'M');
    const IndexedFrame single = alone.frame();
    for (int x = 10; x < 310; ++x) {
        for (int row = 1; row <= 8; ++row) {
            EXPECT_EQ(at(frame, x, 175 + row) == 23, at(single, x, 179 + row) == 23) << x << "," << 175 + row;
        }
    }
}

// A folder named in letters the fonts lack (Cyrillic, kana, kanji) reads in
// Latin where boxes would stand: each row is drawn as its Latin form is.
TEST_F(SetupFrame, lettersTheFontsLackShowInLatin) {
    const struct {
        const char* name;
        std::string shown;
    } cases[] = {
        {"\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B", "Igry"},                                        // Игры
        {"\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0 \xD0\x81\xD0\xB6", "Shchuka Yozh"},               // Щука Ёж
        {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", "g\xC4\x93mu"},                             // ゲーム
        {"\xE3\x81\x8D\xE3\x82\x87\xE3\x81\x86\xE3\x81\xA8", "kyouto"},                      // きょうと
        {"\xE3\x81\x8C\xE3\x81\xA3\xE3\x81\x93\xE3\x81\x86", "gakkou"},                      // がっこう
        {"\xE3\x81\x97\xE3\x82\x83\xE3\x81\x97\xE3\x82\x93", "shashin"},                     // しゃしん
        {"\xE3\x83\x81\xE3\x83\xA3\xE3\x83\x83\xE3\x83\x88", "chatto"},                      // チャット
        {"\xE6\x97\xA5\xE6\x9C\xAC", "[65E5][672C]"},                                        // 日本
        {"Zoe\xCC\x88", "Zoe"},                     // a combining accent goes, its letter stays
        {"Zo\xC3\xAB \xC5\x81\xC3\xB3" "d\xC5\xBA", "Zo\xC3\xAB \xC5\x81\xC3\xB3" "d\xC5\xBA"},  // the fonts' own
    };
    VornSetupScreen s = screen();
    s.page = Page::Locations;
    s.refresh();
    for (const auto& c : cases) {
        s.rows[2].label = c.name;
        const IndexedFrame named = s.frame();
        s.rows[2].label = c.shown;
        EXPECT_EQ(named.pixels, s.frame().pixels) << c.shown;
        EXPECT_TRUE(lineShows(named, 11, 72, 300, 14, c.shown));
    }
    // The message line and the subheader too.
    s.message = "Cannot read folder: /\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B";
    EXPECT_EQ(s.messageLines(), (std::vector<VornSetupScreen::MessageLine>{{"Cannot read folder: /Igry", 179}}));
    s.page = Page::Browser;
    s.browseFolder = "/\xE6\x97\xA5";
    s.refresh();
    const IndexedFrame kanji = s.frame();
    s.browseFolder = "/[65E5]";
    EXPECT_EQ(kanji.pixels, s.frame().pixels);
}

// A folder of a million characters (a pasted text) is fitted to the
// subheader as a short one is: "..." and its end.
TEST_F(SetupFrame, aFolderOfAnyLengthKeepsItsEndInTheSubheader) {
    VornSetupScreen s = screen();
    const std::string tail = "/the-end";
    s.browseFolder = "/" + std::string(1'000'000, 'z') + tail;
    const IndexedFrame huge = s.frame();
    s.browseFolder = "/" + std::string(60, 'z') + tail;
    EXPECT_EQ(huge.pixels, s.frame().pixels);
}

// The Failure page's title says what happened to the run, on a plate that
// stays clear of the frame's rings, and the rows it opens on are drawn whole.
TEST_F(SetupFrame, theFailurePagesTitleSaysWhatHappenedAndFitsItsPlate) {
    VornSetupScreen s = screen();
    s.page = Page::Failure;
    s.refresh();
    const IndexedFrame untitled = s.frame();
    for (const std::int32_t status : {1, 3, 4, 99}) {
        SCOPED_TRACE(status);
        s.failed(status, VornRunRecord{{std::string(200, 'c')}, {}, true});
        const IndexedFrame frame = s.frame();
        EXPECT_NE(frame.pixels, untitled.pixels);
        for (const int x : {5, 6, 7, 8, 311, 312, 313, 314}) {
            EXPECT_FALSE(anyIn(frame, 6, x, 8, x, 22)) << x;  // no plate outline over the rings
            EXPECT_FALSE(anyIn(frame, 11, x, 8, x, 22)) << x;
        }
        // A full row of the cause, 49 characters of the fixed font, is drawn
        // to its last one, near the panel's right edge.
        EXPECT_TRUE(anyIn(frame, 24, 299, 57, 304, 68));
    }
}

TEST_F(SetupFrame, framesArePureFunctionsOfTheState) {
    VornSetupScreen s = home();
    s.diagnosticFacts = {{"game.status", "usable"}, {"sound.music", "Adlib; played"}};
    const IndexedFrame first = s.frame();
    const IndexedFrame second = s.frame();
    EXPECT_EQ(first.pixels, second.pixels);
    s.cursor = 1;
    EXPECT_NE(s.frame().pixels, first.pixels);
}

}  // namespace
}  // namespace kestrin
