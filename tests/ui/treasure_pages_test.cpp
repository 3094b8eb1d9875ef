// Treasure pages and the game information popup: their texts written out
// from our templates' argument vectors, the drawn pages, and the popup boxes.
#include "ui/treasure_pages.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/inventory_messages.h"

namespace kestrin {
namespace {

using test::dialogDosText;
using test::padded;
using test::thrownBy;

// The pieces of a page as our templates fill them.
std::string treasureMoney(const std::string& gold, const std::string& gems) {
    // Both amounts are taken as decimal text, so a case spells out the digits it expects and does
    // not depend on number formatting in the helper.
    return padded("PARTY_FOUND", "Found " + gold + "/" + gems);
}
const std::string kTreasureGap = padded("GIVE_TREASURE_FORMATTING", "<G>");
const std::string kTreasureKey = padded("HIT_A_KEY", "<key>");
// The item may itself be a finished piece: the quest case passes the whole QUEST_FOUND_PREFIX
// text, so the nesting order here must match the one the page uses.
std::string treasureFound(const std::string& finder, const std::string& item) {
    return padded("X_FOUND_Y", finder + " got " + item);
}

// One plain item and one quest item give three valid pages in mode 0: page 0 for Ann's sword, page
// 1 for the orb, and page 2, which repeats the orb and adds the key prompt.
VornTreasureDisplay treasureTwoItems(std::int32_t mode) {
    VornTreasureDisplay display;
    display.gold = 120;
    display.gems = 3;
    display.items = {{"Ann", "Sword", false}, {std::string("Bj\xF6rn"), "Orb", true}};
    display.mode = mode;
    return display;
}

TEST(TreasurePages, pagesShowMoneyItemsAndPrompt) {
    const std::string money = treasureMoney("120", "3");
    const std::string first = kTreasureGap + treasureFound("Ann", "Sword");
    const std::string quest = padded("QUEST_FOUND_PREFIX", "Q(Orb)");
    // The finder's byte F6 is expected with two 1F bytes in front of it, although the display
    // holds the bare name.
    const std::string second = kTreasureGap + treasureFound(std::string("Bj\x1F\x1F\xF6rn"), quest);
    struct PageCase {
        std::int32_t mode;
        std::size_t page;
        std::string expected;
    };
    // The mode decides what follows the money. Mode 1 shows neither item nor prompt on pages 0 and
    // 2, while mode 3 has the prompt on page 0 already, where mode 0 holds it back until page 2.
    const std::vector<PageCase> cases{
        {0, 0, money + first},
        {0, 1, money + second},
        {0, 2, money + second + kTreasureKey},
        {1, 0, money + kTreasureGap},
        {1, 2, money + kTreasureGap},
        {2, 0, money + first},
        {3, 0, money + first + kTreasureKey},
    };
    for (const PageCase& c : cases) {
        EXPECT_EQ(vornTreasureText(dialogDosText(), treasureTwoItems(c.mode), c.page), c.expected)
            << "mode " << c.mode << " page " << c.page;
    }
    // With no items, page 0 is also the prompt page, and the key text follows the money directly,
    // without the gap piece.
    VornTreasureDisplay empty;
    empty.gold = 7;
    EXPECT_EQ(vornTreasureText(dialogDosText(), empty, 0), treasureMoney("7", "0") + kTreasureKey);
}

TEST(TreasurePages, pagePastTheItemsFails) {
    // The page index may equal the number of items but not exceed it: with two items 2 is accepted
    // and 3 fails, and with none 1 already fails.
    EXPECT_EQ(thrownBy([] { vornTreasureText(dialogDosText(), treasureTwoItems(0), 3); }), "Treasure display page");
    EXPECT_THROW(drawVornTreasure(dialogDosText(), test::dialogBaseFrame(), test::dialogFont(), treasureTwoItems(0), 3,
                                  false),
                 std::out_of_range);
    VornTreasureDisplay empty;
    EXPECT_THROW(vornTreasureText(dialogDosText(), empty, 1), std::out_of_range);
}

// Builds the expected picture through the text renderer itself, so the comparison covers the text
// and the window edges rather than stored pixels.
IndexedFrame treasureExpected(const IndexedFrame& base, const std::string& text, int wl, int wt, int wr, int wb) {
    return VornTextRenderer(test::dialogFont()).render(base, text, test::dialogWindowOptions(wl, wt, wr, wb)).frames.at(0);
}

TEST(TreasurePages, drawnPageAndBackpacksFullForm) {
    const IndexedFrame base = test::dialogBaseFrame();
    const VornTreasureDisplay display = treasureTwoItems(0);
    const std::string money = treasureMoney("120", "3");
    EXPECT_TRUE(test::sameFrame(
        drawVornTreasure(dialogDosText(), base, test::dialogFont(), display, 0, false),
        treasureExpected(base, money + kTreasureGap + treasureFound("Ann", "Sword"), 226, 0, 320, 146)));
    // Full backpacks: the money line alone, whatever the page, under the scroll.
    const IndexedFrame window = treasureExpected(base, money, 226, 0, 320, 146);
    // The scroll is rendered over the money window, not over the base frame, so both must be
    // visible in the result. The literal is cut after its hex escapes because a following hex
    // digit would otherwise be read into them: \x03 and c would become \x3c.
    const IndexedFrame scroll = treasureExpected(
        window, "\x03" "c\x0B" "010\x09" "000" + padded("BACKPACKS_FULL_PRESS_KEY", "Packs full"), 52, 149, 268, 198);
    // Page 9 lies far past the two items and would throw in the normal form; here it has to give
    // the same picture as page 0.
    for (std::size_t page : {0u, 1u, 2u, 9u}) {
        EXPECT_TRUE(test::sameFrame(drawVornTreasure(dialogDosText(), base, test::dialogFont(), display, page, true),
                                    scroll))
            << page;
    }
}

TEST(InfoPopup, clockAndDate) {
    struct ClockCase {
        unsigned minutes;
        std::string clock;
    };
    // The cases sit on both sides of each change of hour or half-day. Hour 0 and hour 12 both
    // print as 12, so 779, which is 12 * 60 + 59, gives 12:59p and 780 gives 1:00p.
    const std::vector<ClockCase> cases{{0, "12:00a"},  {59, "12:59a"}, {60, "1:00a"},  {719, "11:59a"},
                                       {720, "12:00p"}, {779, "12:59p"}, {780, "1:00p"}, {1439, "11:59p"}};
    for (const ClockCase& c : cases) {
        VornGameplayContext context;
        context.minutes = static_cast<std::uint16_t>(c.minutes);
        context.day = 23;
        context.year = 612;
        const VornDialogPopup popup = vornInfoPopup(dialogDosText(), context);
        const std::string expected =
            padded("GAME_INFORMATION", padded("WORLD_GAME_TEXT", "Vorn") + " " +
                                           padded("WEEK_DAY_STRINGS", "D3", 3) + " " + c.clock + " D23 Y612");
        EXPECT_EQ(popup.text, expected) << c.minutes;
        // Compares the box along with the text: 112 is the bottom edge of a popup without effect
        // lines.
        EXPECT_EQ(popup, (VornDialogPopup{expected, 88, 20, 248, 112}));
    }
}

TEST(InfoPopup, effectLinesGrowTheBox) {
    const std::string l = padded("INFO_ALIGN_LEFT", "<L>");
    const std::string r = padded("INFO_ALIGN_RIGHT", "<R>");
    struct EffectCase {
        const char* label;
        std::array<std::uint16_t, 6> counters;
        std::array<std::uint8_t, 9> effects;
        std::string lines;
        std::int32_t bottom;
    };
    // The bottom edge follows the number of lines: none leaves 112, otherwise it is 125 + 9 *
    // lines, so one line gives 134, three give 152 and five give 170. The first line opens with a
    // newline and later ones with byte 01. Counter 1 is set to 7 in the five-line case and adds no
    // line.
    const std::vector<EffectCase> cases{
        {"none", {}, {}, "", 112},
        {"fire", {0, 0, 4}, {}, padded("FIRE_RESISTANCE_TEXT", "\nF" + l + r + "4"), 134},
        {"light and a protection", {9, 0, 0, 0, 0, 2}, {},
         padded("LIGHT_COUNT_TEXT", "Light 9") + padded("POISON_RESISTANCE_TEXT", "\x01P" + l + r + "2"), 143},
        {"light and four protections", {9, 7, 1, 2, 3, 4}, {},
         padded("LIGHT_COUNT_TEXT", "Light 9") + padded("FIRE_RESISTANCE_TEXT", "\x01" "F" + l + r + "1") +
             padded("ELECTRICITY_RESISTANCE_TEXT", "\x01" "E" + l + r + "2") +
             padded("COLD_RESISTANCE_TEXT", "\x01" "C" + l + r + "3") +
             padded("POISON_RESISTANCE_TEXT", "\x01P" + l + r + "4"),
         170},
        {"flags in their order", {}, {1, 0, 0, 1, 1},
         padded("CLAIRVOYANCE_TEXT", "\nCV" + l + r) + padded("LEVITATE_TEXT", "\x01LV" + l + r) +
             padded("WALK_ON_WATER_TEXT", "\x01WW" + l),
         152},
    };
    for (const EffectCase& c : cases) {
        VornGameplayContext context;
        // Counters and flags left out of a case are zero through aggregate initialization, so
        // copying whole arrays sets exactly the effects listed.
        for (std::size_t i = 0; i < 6; ++i) context.lightResistances[i] = c.counters[i];
        for (std::size_t i = 0; i < 9; ++i) context.effects[i] = c.effects[i];
        const VornDialogPopup popup = vornInfoPopup(dialogDosText(), context);
        const std::string head = padded("WORLD_GAME_TEXT", "Vorn") + " " + padded("WEEK_DAY_STRINGS", "D0", 0) +
                                 " 12:00a D0 Y0";
        EXPECT_EQ(popup.text, padded("GAME_INFORMATION", head + c.lines)) << c.label;
        EXPECT_EQ(popup.bottom, c.bottom) << c.label;
        EXPECT_EQ(popup.top, 20);
    }
}

TEST(InfoPopup, minuteKeepsItsTwoDigits) {
    fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
    // The separators are removed from the template so that only the %02d can supply the leading
    // zero of the minute.
    writer.setText("GAME_INFORMATION", "%s%s%d%02d%c%u%u%s");
    const VornDosText text(writer.build());
    VornGameplayContext context;
    // 605 is 10 * 60 + 5. Hour 10, minute 05, the letter a, day 11 and year 0 run together as
    // 1005a110.
    context.minutes = 605;
    context.day = 11;
    const std::string shown = vornInfoPopup(text, context).text;
    // Trailing blanks are cut so that padding at the end of the template cannot affect the
    // comparison.
    EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1),
              padded("WORLD_GAME_TEXT", "Vorn") + padded("WEEK_DAY_STRINGS", "D1", 1) + "1005a110");
}

TEST(InventoryMessages, notEnoughNamesTheConsumableAndPlace) {
    EXPECT_EQ(vornNotEnough(dialogDosText(), 0),
              padded("NOT_ENOUGH_X_IN_THE_Y",
                     "No " + padded("CONSUMABLE_NAMES", "gold", 0) + " in " + padded("WHERE_NAMES", "pack", 0)));
    // Only the first seven characters are compared, which leaves out the place name and any
    // padding. Index 2 is the last accepted consumable.
    EXPECT_EQ(vornNotEnough(dialogDosText(), 2).substr(0, 7), "No food");
    EXPECT_THROW(vornNotEnough(dialogDosText(), 3), std::out_of_range);
}

}  // namespace
}  // namespace kestrin
