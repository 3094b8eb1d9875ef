// The playable installation's title and control-panel texts as the program
// shows them. Every screen of the title and of the control panel is drawn
// from the written installation by the title flow (a text too long for a
// bottom-fitted box fails there); then each text is laid out once more in
// the box of its screen with the bottom enforced, where it must fit whole,
// clip no row, stay inside its window and leave its screen's buttons and
// marks clear. The widest cases are used: twenty-letter names of the widest
// letter, every ending won, level 255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "front/title_flow.h"
#include "support/front/title_flow_host.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_art.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"
#include "support/playable/playable_source.h"
#include "support/saves/save_snapshots.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using Screen = VornTitleFlow::Screen;

struct PtRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

std::ostream& operator<<(std::ostream& out, const PtRect& r) {
    return out << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
}

// The widest name the name entry takes: twenty of the widest letter.
const std::string kPtWideName(20, 'M');

// Where a text of a screen goes, and what it must stay inside and clear of.
struct PtLayout {
    std::string what;
    std::string text;
    PtRect box;
    PtRect inside;                // ink beyond it overflows the window
    std::vector<PtRect> clear;    // ink there covers a button or a mark
    std::vector<PtRect> labelled; // buttons the text labels: ink keeps 2 pixels off their edges
};

// The pixels a text inks, laid out in original mode with the bottom of its
// box enforced.
struct PtInk {
    std::vector<bool> set = std::vector<bool>(320 * 200, false);
    std::string failure;
    bool at(int x, int y) const { return set[std::size_t(y * 320 + x)]; }
};

PtInk ptInk(const VornFontFormat& font, const std::string& text, const PtRect& box) {
    VornTextRenderOptions options;
    options.rect.left = box.left;
    options.rect.top = box.top;
    options.rect.right = box.right;
    options.rect.bottom = box.bottom;
    options.rect.startX = box.left;
    options.rect.startY = box.top;
    options.rect.centerX = -1;
    options.original = true;
    options.stopAtBottom = true;
    const IndexedFrame blank(320, 200);
    const VornTextRenderResult result = VornTextRenderer(font).render(blank, text, options);
    PtInk ink;
    const std::uint64_t end = result.pageEnds.empty() ? 0 : result.pageEnds.front();
    if (end != text.size()) ink.failure = "does not fit; left over: " + text.substr(end);
    for (const std::string& diagnostic : result.diagnostics) ink.failure += diagnostic + "; ";
    const IndexedFrame& drawn = result.frames.at(0);
    for (std::size_t i = 0; i < ink.set.size(); ++i) ink.set[i] = drawn.pixels[i] != 0;
    return ink;
}

::testing::AssertionResult ptLaysOut(const VornFontFormat& font, const PtLayout& layout) {
    const PtInk ink = ptInk(font, layout.text, layout.box);
    if (!ink.failure.empty()) return ::testing::AssertionFailure() << layout.what << ": " << ink.failure;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (!ink.at(x, y)) continue;
            if (!layout.inside.holds(x, y)) {
                return ::testing::AssertionFailure() << layout.what << ": ink at " << x << "," << y << " outside "
                                                     << layout.inside;
            }
            for (const PtRect& r : layout.clear) {
                if (r.holds(x, y)) {
                    return ::testing::AssertionFailure() << layout.what << ": ink at " << x << "," << y << " over "
                                                         << r;
                }
            }
            for (const PtRect& r : layout.labelled) {
                const PtRect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
                if (r.holds(x, y) && !inner.holds(x, y)) {
                    return ::testing::AssertionFailure() << layout.what << ": ink at " << x << "," << y
                                                         << " on the edge of the button " << r;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A ready slot with the widest name, a warrior party at level 255.
VornSaveFile::Slot ptWideSlot() {
    VornSaveFile::Slot slot;
    slot.status = VornSaveFile::Slot::Ready;
    slot.snapshot = test::saveSnapshot();
    slot.snapshot->name = kPtWideName;
    for (const auto& id : slot.snapshot->party.members) slot.snapshot->roster.at(id.get()).levelPermanent = 255;
    slot.snapshot->journey->context->difficulty = VornDifficulty::Warrior;
    return slot;
}

// Empty, ready, older and failed slots, and wide ready ones.
VornSlotArray ptSlots() {
    VornSlotArray slots{};
    for (std::size_t s = 1; s < slots.size(); s += 2) slots[s] = ptWideSlot();
    slots[4].status = VornSaveFile::Slot::Older;
    slots[4].snapshot.reset();
    slots[4].message = "An older save";
    slots[6].status = VornSaveFile::Slot::Failed;
    slots[6].snapshot.reset();
    slots[6].message = "A damaged save";
    return slots;
}

class PlayableTitleTexts : public ::testing::Test {
protected:
    PlayableTitleTexts() : source_(data_, env_.root() / "game"), assets_(source_.assets()), font_(source_.font()) {}

    const VornDosText& texts() const { return assets_.uiText(); }
    std::string ui(std::string_view key) const { return std::string(texts().scalar(key)); }

    // The title's bundle over the installation with the given slots.
    VornTitleFlow::Services titleServices(VornSlotArray slots) {
        return VornTitleFlow::original(
            assets_, font_, [slots] { return slots; },
            [this](std::uint32_t slot) { return env_.root() / ("slot" + std::to_string(slot)); });
    }

    // The control panel's bundle: the title picture stands for the game.
    VornTitleFlow::Services panelServices(VornSlotArray slots) {
        VornTitleFlow::Services s = titleServices(slots);
        s.animationFrames.clear();
        s.creditsPages.clear();
        s.panelMode = true;
        s.currentSlot = 1;
        s.currentName = kPtWideName;
        // 12:59:59 on 1980-01-01, and 18:59:59 played: the widest clocks.
        s.panelClocks = [] {
            return std::uint64_t(18 * 3600 + 59 * 60 + 59) << 32 | std::uint64_t(315550800u + 12 * 3600 + 59 * 60 + 59);
        };
        return s;
    }

    // The sprite frame's inked rectangle where the screens draw it.
    PtRect spriteRect(const char* sprite, std::uint32_t frame, int x, int y) {
        IndexedFrame blank(320, 200);
        IndexedFrame drawn = blank;
        assets_.drawDialogSprite(drawn, sprite, frame, x, y, VornSceneArchive::UmbrOnly, 0, 0);
        PtRect r{320, 200, 0, 0};
        for (int py = 0; py < 200; ++py) {
            for (int px = 0; px < 320; ++px) {
                if (drawn.pixels[std::size_t(py * 320 + px)] == blank.pixels[std::size_t(py * 320 + px)]) continue;
                r = {std::min(r.left, px), std::min(r.top, py), std::max(r.right, px + 1), std::max(r.bottom, py + 1)};
            }
        }
        return r;
    }

    test::PlayerEnvironment env_;
    const test::PlayableInstallation data_;
    const test::PlayableSource source_;
    VornAssetSource& assets_;
    const VornFontFormat& font_;
};

// The title's host, settling after every key so that every screen is
// walked to where it takes input; with the buttons' boxes.
struct PtHost : test::TitleFlowHost {
    explicit PtHost(VornTitleFlow::Services services) : TitleFlowHost(std::move(services), true) {}
    std::vector<PtRect> hits() const {
        std::vector<PtRect> rects;
        for (const DialogHit& hit : flow->dialog().hits) rects.push_back({hit.x1, hit.y1, hit.x2, hit.y2});
        return rects;
    }
};

// Every screen of the title, walked through the flow with the widest slots,
// names and every ending won; each draws without an error.
TEST_F(PlayableTitleTexts, everyTitleScreenDrawsItsTexts) {
    VornTitleFlow::Services services = titleServices(ptSlots());
    services.hollinWon = services.umbraneWon = services.worldWon = true;
    services.hollinIntroCheck = [] { return std::string("not supported yet"); };
    PtHost host(std::move(services));
    const auto walk = [&](std::uint32_t key, Screen screen) {
        host.key(key);
        EXPECT_EQ(host.flow->screen, screen) << "after key " << key;
    };
    walk('x', Screen::Menu);
    walk('o', Screen::Other);
    EXPECT_EQ(host.flow->endingRows().size(), 3u);
    walk('h', Screen::Notice);  // the Hollin intro refused, on the error scroll
    walk('x', Screen::Other);
    walk(test::kScriptedEscape, Screen::Menu);
    walk('c', Screen::Credits);
    for (std::size_t page = 1; page < 4; ++page) walk('x', Screen::Credits);
    walk('x', Screen::Menu);
    walk('l', Screen::LoadSlots);
    walk('d', Screen::LoadSlots);  // the wide slot 1 chosen
    walk('g', Screen::LoadSlots);  // the older slot 4: "Unavailable"
    walk('i', Screen::Notice);     // the failed slot 6 tells why
    walk('x', Screen::LoadSlots);
    walk(test::kScriptedEscape, Screen::Menu);
    walk('n', Screen::NewGameSlots);
    walk('l', Screen::NewGameSlots);  // slot 9
    walk(test::kScriptedEnter, Screen::Overwrite);
    walk('n', Screen::NewGameSlots);
    walk('c', Screen::NewGameSlots);  // the empty slot 0
    walk(test::kScriptedEnter, Screen::NameEntry);
    host.act(TextInputAction{kPtWideName});
    EXPECT_EQ(host.flow->nameInput.text, kPtWideName);
    walk(test::kScriptedEnter, Screen::Difficulty);
    walk(test::kScriptedEscape, Screen::NewGameSlots);

    // With no saved game the load button says so.
    PtHost empty(titleServices(VornSlotArray{}));
    empty.key('x');
    empty.key('l');
    EXPECT_EQ(empty.flow->screen, Screen::Notice);
    EXPECT_EQ(empty.flow->noticeText, ui("NO_SAVES"));
    empty.flow->publicationFailure(ui("NEW_SPACE"));
}

// Every screen of the control panel, with the widest name and clocks.
TEST_F(PlayableTitleTexts, everyControlPanelScreenDrawsItsTexts) {
    PtHost host(panelServices(ptSlots()));
    const auto walk = [&](std::uint32_t key, Screen screen) {
        host.key(key);
        EXPECT_EQ(host.flow->screen, screen) << "after key " << key;
    };
    for (const char key : {'a', 'c', 'i', 'j'}) walk(std::uint32_t(key), Screen::Panel);  // every switch turned
    for (const char key : {'g', 'o', 'b', 'r'}) walk(std::uint32_t(key), Screen::Panel);
    EXPECT_TRUE(host.flow->clocksShown);
    walk('d', Screen::LoadSlots);
    walk(test::kScriptedEscape, Screen::Panel);
    walk('f', Screen::SaveSlots);
    walk('c', Screen::SaveSlots);
    walk(test::kScriptedEnter, Screen::NameEntry);
    host.act(TextInputAction{kPtWideName});
    walk(test::kScriptedEscape, Screen::SaveSlots);
    walk(test::kScriptedEscape, Screen::Panel);
    walk('h', Screen::ConfirmQuit);
    walk('n', Screen::Panel);
    walk('k', Screen::ConfirmVavura);
    walk('n', Screen::Panel);
    host.flow->panelResult(vornDialogFormat(ui("SAVED_NOTICE"), {vornLiteralText(kPtWideName)}), true);
    EXPECT_EQ(host.flow->screen, Screen::PanelResult);
    host.flow->panelResult(ui("SAVE_AS_SPACE"), false);
    EXPECT_EQ(host.flow->screen, Screen::Notice);

    for (const auto& [fight, restricted, key, notice] :
         {std::tuple{true, false, 'd', "NO_LOADING_IN_COMBAT"}, std::tuple{true, false, 'e', "NO_SAVING_IN_COMBAT"},
          std::tuple{false, true, 'e', "SAVE_RESTRICTED"}}) {
        VornTitleFlow::Services services = panelServices(ptSlots());
        services.inCombat = fight;
        services.saveRestricted = restricted;
        PtHost refused(std::move(services));
        refused.key(std::uint32_t(key));
        EXPECT_EQ(refused.flow->screen, Screen::Notice) << notice;
        EXPECT_EQ(refused.flow->noticeText, ui(notice));
    }
}

// Each text laid out in its screen's box with the bottom enforced: it fits,
// stays in its window and leaves the buttons and marks clear.
TEST_F(PlayableTitleTexts, everyTextFitsItsBoxAndLeavesTheButtonsClear) {
    std::vector<PtLayout> layouts;
    VornTitleFlow::Services services = titleServices(ptSlots());
    services.hollinWon = services.umbraneWon = services.worldWon = true;
    PtHost title(std::move(services));

    title.key('x');
    layouts.push_back({"menu", ui("WORLD_MENU"), {80, 33, 240, 167}, {80, 33, 240, 167}, title.hits(), {}});
    title.key('o');
    for (int rows = 0; rows <= 3; ++rows) {
        std::vector<PtRect> buttons = title.hits();
        buttons.resize(std::size_t(2 + rows));
        layouts.push_back({"other menu with " + std::to_string(rows) + " endings",
                           vornDialogFormat(ui("OPTIONS_TEMPLATE"), {ui("WORLD_LABEL"), std::to_string(67 + 25 * rows)}),
                           {80, 33, 240, 117 + 25 * rows},
                           {80, 33, 240, 117 + 25 * rows},
                           buttons,
                           {}});
    }

    // The credits pages keep inside the picture's border.
    const std::vector<std::uint8_t> credits =
        assets_.readArchiveResource(ui("CREDITS_RESOURCE"), VornSceneArchive::UmbrOnly);
    std::size_t page = 0;
    for (auto from = credits.begin(); from != credits.end(); ++page) {
        const auto nul = std::find(from, credits.end(), 0);
        layouts.push_back({"credits page " + std::to_string(page), std::string(from, nul), {0, 0, 320, 200},
                           {12, 12, 308, 188}, {}, {}});
        from = nul == credits.end() ? nul : nul + 1;
    }
    EXPECT_EQ(page, 4u);

    // The chooser, chosen slot 9 for the widest last row; names and details
    // apart on every row.
    const std::string mark(ui("CHOOSER_SPRITES"));
    const std::vector<PtRect> marks = {spriteRect(mark.c_str(), 4, 39, 26), spriteRect(mark.c_str(), 0, 187, 26),
                                       spriteRect(mark.c_str(), 2, 187, 111), spriteRect(mark.c_str(), 5, 132, 123)};
    title.key(test::kScriptedEscape);
    title.key('n');
    title.key('l');
    for (const Screen chooser : {Screen::NewGameSlots, Screen::LoadSlots, Screen::SaveSlots}) {
        title.flow->screen = chooser;
        layouts.push_back({"chooser " + std::to_string(int(chooser)), title.flow->chooserText(), {35, 14, 187, 134},
                           {35, 14, 187, 134}, marks, {}});
    }
    const std::string chooser = title.flow->chooserText();
    std::vector<std::string> names{ui("START_LABEL")};
    std::vector<std::string> details{ui("START_LABEL")};
    const std::string slotDetails =
        vornDialogFormat(ui("SLOT_DETAILS"), {std::string(1, texts().characters("SLOT_DIFFICULTY").at(1)), "255"});
    for (int slot = 0; slot < 10; ++slot) {
        for (std::vector<std::string>* row : {&names, &details}) row->push_back("0");
        names.push_back(vornLiteralText(kPtWideName));
        names.emplace_back();
        details.emplace_back();
        details.push_back(slotDetails);
    }
    names.emplace_back();
    details.emplace_back();
    const PtInk nameInk = ptInk(font_, vornDialogFormat(ui("CHOOSER"), names), {35, 14, 187, 134});
    const PtInk detailInk = ptInk(font_, vornDialogFormat(ui("CHOOSER"), details), {35, 14, 187, 134});
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The slot rows only: the heading and the last row are in both.
            const bool slotRow = y >= 33 && y < 123;
            ASSERT_FALSE(slotRow && nameInk.at(x, y) && detailInk.at(x, y))
                << "a name meets its details at " << x << "," << y;
        }
    }

    // The name entry, the difficulty page, the questions and notices.
    const PtRect scroll{60, 157, 260, 190};
    layouts.push_back({"name prompt", ui("NAME_PROMPT") + kPtWideName + "\x7F", scroll, scroll, {}, {}});
    const std::vector<PtRect> difficulty = {{66, 168, 156, 188}, {164, 168, 254, 188}};
    layouts.push_back({"difficulty", ui("DIFFICULTY_TEXT"), scroll, scroll, difficulty, {}});
    for (const auto& button : texts().buttons("DIFFICULTY")) {
        const PtRect drawn{int(button.x), int(button.y), int(button.x + button.width), int(button.y + button.height)};
        EXPECT_TRUE(std::find_if(difficulty.begin(), difficulty.end(), [&](const PtRect& r) {
                        return r.left == drawn.left && r.top == drawn.top && r.right == drawn.right &&
                               r.bottom == drawn.bottom;
                    }) != difficulty.end())
            << "difficulty button moved: " << drawn;
    }
    const std::string lead = "\x03" "c" "\x0B" "010" "\x09" "000";
    for (const char* notice : {"NO_SAVES", "NO_LOADING_IN_COMBAT", "NO_SAVING_IN_COMBAT", "SAVE_RESTRICTED",
                               "SAVE_AS_SPACE", "NEW_SPACE"}) {
        layouts.push_back({notice, lead + ui(notice), scroll, scroll, {}, {}});
    }
    const PtRect confirm{107, 67, 229, 133};
    const std::vector<PtRect> answers = {spriteRect("confirm.icn", 0, 129, 112), spriteRect("confirm.icn", 2, 185, 112)};
    layouts.push_back({"overwrite", vornDialogFormat(ui("OVERWRITE_CONFIRM"), {vornLiteralText(kPtWideName)}), confirm,
                       confirm, answers, {}});
    layouts.push_back({"quit", ui("CONFIRM_QUIT"), confirm, confirm, answers, {}});
    layouts.push_back({"rescue", ui("MR_VAVURA"), confirm, confirm, answers, {}});
    layouts.push_back({"saved", vornDialogFormat(ui("SAVED_NOTICE"), {vornLiteralText(kPtWideName)}), confirm,
                       confirm, {}, {}});

    // The panel: its labels on its buttons, in both states of the switches;
    // the clocks inside the window, clear of the buttons.
    PtHost panel(panelServices(ptSlots()));
    const VornDosText::Window& w = texts().window(23);
    const PtRect box{int(w.x) + 8, int(w.y) + 8, int(w.x + w.width) - 8, int(w.y + w.height) - 8};
    const std::vector<PtRect> keys = panel.hits();
    ASSERT_EQ(keys.size(), 9u);
    for (const char* word : {"PANEL_ON", "PANEL_OFF"}) {
        const std::string switches =
            vornDialogFormat(ui("PANEL_BUTTON_TEXT"), {ui(word), ui(word), ui(word), ui(word)});
        layouts.push_back({std::string("panel, switches ") + word,
                           vornDialogFormat(ui("PANEL_TEXT"), {switches, vornLiteralText(kPtWideName)}), box, box,
                           {}, keys});
    }
    const std::string clocks = vornDialogFormat(ui("PANEL_CLOCKS"), {"12:59:59" + ui("CLOCK_PM"), "18:59:59"});
    layouts.push_back({"clocks", clocks, {0, 0, 320, 200}, box, keys, {}});

    for (const PtLayout& layout : layouts) EXPECT_TRUE(ptLaysOut(font_, layout));
}

// The menu's drawn labels are those of its buttons, in the table's order,
// and each button's key is its label's first letter and does what the
// label says; the credits it opens have words on every page.
TEST_F(PlayableTitleTexts, theTitleButtonsSayWhatTheyDo) {
    PtHost host(titleServices(VornSlotArray{}));
    host.key('x');
    ASSERT_EQ(host.flow->screen, Screen::Menu);
    const auto showsLabel = [&](const DialogHit& hit, const std::string& label) {
        // The label is drawn centred on the button in the brightest gold.
        const int width = hit.x2 - hit.x1;
        const int height = hit.y2 - hit.y1;
        test::ArtCanvas expected(width, height);
        expected.text((width - test::ArtCanvas::textWidth(label)) / 2, (height - 8) / 2, label, 1);
        const int gold = test::ArtRamp::shade(test::ArtRamp::kGold, 15);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool drawn = host.flow->canvas.pixels[std::size_t((hit.y1 + y) * 320 + hit.x1 + x)] == gold;
                if (drawn != (expected.at(x, y) == 1)) {
                    return ::testing::AssertionFailure() << "the button of key " << char(hit.key) << " does not read \""
                                                         << label << "\"";
                }
            }
        }
        return ::testing::AssertionSuccess();
    };
    const std::vector<DialogHit> menu = host.flow->dialog().hits;
    const std::vector<std::pair<std::string, Screen>> buttons = {
        {"New Game", Screen::NewGameSlots}, {"Load Game", Screen::Notice}, {"Credits", Screen::Credits},
        {"Other", Screen::Other}};
    ASSERT_EQ(menu.size(), buttons.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const auto& [label, screen] = buttons[i];
        EXPECT_TRUE(showsLabel(menu[i], label));
        EXPECT_EQ(menu[i].key, std::uint32_t(std::tolower(label[0]))) << label;
        host.key(menu[i].key);
        EXPECT_EQ(host.flow->screen, screen) << label;
        if (screen == Screen::Other) {
            const std::vector<DialogHit> other = host.flow->dialog().hits;
            ASSERT_EQ(other.size(), 2u);
            EXPECT_TRUE(showsLabel(other[0], "Umbrane Intro"));
            EXPECT_TRUE(showsLabel(other[1], "Hollin Intro"));
            EXPECT_EQ(other[0].key, std::uint32_t('u'));
            EXPECT_EQ(other[1].key, std::uint32_t('h'));
        }
        while (host.flow->screen != Screen::Menu) {
            host.key(host.flow->screen == Screen::Credits ? 'x' : test::kScriptedEscape);
        }
    }

    // Every credits page carries its words in the cream of the credits.
    const std::vector<IndexedFrame>& pages = host.flow->services.creditsPages;
    ASSERT_EQ(pages.size(), 4u);
    const int cream = 144;  // text colour 26 of the start-up colours
    for (const IndexedFrame& page : pages) {
        EXPECT_GT(std::count(page.pixels.begin(), page.pixels.end(), cream), 400);
    }
}

// The words of a text without its markup: positions, colours, sizes and
// alignment left out, rows kept.
std::string ptWords(const std::string& text) {
    std::string words;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '\x03': i += 1; break;  // alignment
        case '\x0C': i += 2; break;  // colour
        case '\x09':
        case '\x0B': i += 3; break;  // position
        case '\x02':
        case '\x05': break;           // size, nothing
        default: words += text[i];
        }
    }
    return words;
}

// Whether a line names the key `letter`: the letter alone, or at an end of
// a range such as "C-L".
bool ptNamesKey(const std::string& line, char letter) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != letter) continue;
        const bool before = i == 0 || !std::isalpha(static_cast<unsigned char>(line[i - 1]));
        const bool after = i + 1 == line.size() || !std::isalpha(static_cast<unsigned char>(line[i + 1]));
        if (before && after) return true;
    }
    return false;
}

// The chooser's rows show the slots' names, not the keys of their buttons:
// the line under its heading tells the player to click a slot and press
// Enter, and both do what it says; it names none of the rows' keys, which
// the rows do not show.
TEST_F(PlayableTitleTexts, theChooserSaysHowToChooseWithWhatItShows) {
    PtHost host(titleServices(VornSlotArray{}));
    host.key('x');
    host.key('n');
    ASSERT_EQ(host.flow->screen, Screen::NewGameSlots);
    const std::string shown = ptWords(host.flow->chooserText());
    const std::size_t first = shown.find('\n');
    ASSERT_NE(first, std::string::npos);
    const std::string how = shown.substr(first + 1, shown.find('\n', first + 1) - first - 1);
    EXPECT_NE(how.find("Click a slot"), std::string::npos) << how;
    EXPECT_NE(how.find("Enter"), std::string::npos) << how;

    const std::vector<DialogHit> hits = host.flow->dialog().hits;
    for (std::uint32_t slot = 0; slot < 10; ++slot) {
        // The button that a click on the row presses.
        const int y = 33 + 9 * int(slot) + 4;
        const auto row = std::find_if(hits.begin(), hits.end(), [y](const DialogHit& hit) {
            return hit.x1 <= 60 && 60 < hit.x2 && hit.y1 <= y && y < hit.y2;
        });
        ASSERT_NE(row, hits.end()) << "no button under slot row " << slot;
        const bool named = ptNamesKey(how, char(std::toupper(int(row->key))));
        EXPECT_FALSE(named) << "the chooser asks for the key " << char(row->key)
                            << ", which its rows do not show: " << how;
        host.key(row->key);
        EXPECT_EQ(host.flow->selectedSlot, std::optional<std::uint32_t>(slot));
    }
    host.key('c');
    host.key(test::kScriptedEnter);
    EXPECT_EQ(host.flow->screen, Screen::NameEntry);
}

// The title picture's "Press any key" shows on the title alone: the menu,
// the other menu (with no ending won and with all three), both slot
// choosers and the question before a slot is replaced cover every pixel of
// it. The same walk runs over a title picture whose prompt is painted in
// another colour; where the two frames differ, the prompt shows through.
TEST_F(PlayableTitleTexts, theTitlePromptHidesUnderEveryMenu) {
    const std::vector<std::pair<int, int>> prompt = test::artTitlePromptPixels();
    ASSERT_FALSE(prompt.empty());
    const auto repainted = [&](IndexedFrame& picture, const IndexedFrame& background) {
        for (const auto& [x, y] : prompt) {
            const std::size_t i = std::size_t(y * 320 + x);
            if (picture.pixels[i] == background.pixels[i]) picture.pixels[i] = std::uint8_t(background.pixels[i] ^ 0x80);
        }
    };
    for (const bool won : {false, true}) {
        VornTitleFlow::Services services = titleServices(ptSlots());
        services.hollinWon = services.umbraneWon = services.worldWon = won;
        VornTitleFlow::Services other = services;
        for (IndexedFrame& frame : other.animationFrames) repainted(frame, services.background);
        repainted(other.background, services.background);
        PtHost host(std::move(services));
        PtHost painted(std::move(other));
        // The prompt's pixels where the two pictures differ on the screen.
        const auto showing = [&] {
            std::size_t seen = 0;
            for (const auto& [x, y] : prompt) {
                const std::size_t i = std::size_t(y * 320 + x);
                if (host.flow->canvas.pixels[i] != painted.flow->canvas.pixels[i]) ++seen;
            }
            return seen;
        };
        ASSERT_EQ(host.flow->screen, Screen::Title);
        EXPECT_EQ(showing(), prompt.size()) << "the title shows its prompt";
        for (const auto& [key, screen] :
             std::vector<std::pair<std::uint32_t, Screen>>{{'x', Screen::Menu},
                                                           {'o', Screen::Other},
                                                           {test::kScriptedEscape, Screen::Menu},
                                                           {'n', Screen::NewGameSlots},
                                                           {'d', Screen::NewGameSlots},
                                                           {test::kScriptedEnter, Screen::Overwrite},
                                                           {'n', Screen::NewGameSlots},
                                                           {test::kScriptedEscape, Screen::Menu},
                                                           {'l', Screen::LoadSlots}}) {
            host.key(key);
            painted.key(key);
            ASSERT_EQ(host.flow->screen, screen) << "after key " << key;
            EXPECT_EQ(showing(), 0u) << "the prompt shows under screen " << int(screen)
                                     << (won ? " with every ending won" : "");
        }
    }
}

}  // namespace
}  // namespace kestrin
