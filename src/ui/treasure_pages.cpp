// Treasure pages and the game information popup.
#include "ui/treasure_pages.h"

#include <algorithm>
#include <stdexcept>

#include "formats/text_renderer.h"
#include "ui/dialog_format.h"
#include "ui/text_fit.h"

namespace kestrin {
namespace {

std::string moneyLine(const VornDosText& text, const VornTreasureDisplay& display) {
    return vornDialogFormat(text.scalar("PARTY_FOUND"), {std::to_string(display.gold), std::to_string(display.gems)});
}

}  // namespace

namespace {

// A page's text with its item line made of `finder`, already literal, and
// `itemName`, as the window's fitting cuts them.
std::string treasurePageText(const VornDosText& text, const VornTreasureDisplay& display, std::size_t page,
                             const std::string& finder, const std::string& itemName) {
    const std::size_t n = display.items.size();
    std::string out = moneyLine(text, display);
    // Mode 1 shows the sums without an item, whatever the list holds.
    if (display.mode == 1) return out + std::string(text.scalar("GIVE_TREASURE_FORMATTING"));
    if (n > 0) {
        // Page n, one past the last item, repeats the last item: with 3 items, pages 2 and 3 both
        // show item 2.
        const VornTreasureLine& line = display.items[std::min(page, n - 1)];
        const std::string item =
            line.quest ? vornDialogFormat(text.scalar("QUEST_FOUND_PREFIX"), {itemName}) : itemName;
        out += text.scalar("GIVE_TREASURE_FORMATTING");
        out += vornDialogFormat(text.scalar("X_FOUND_Y"), {finder, item});
    }
    // Mode 3 asks for a key on each page, mode 0 only on page n. With no items page 0 is already
    // that page, so the prompt comes at once.
    if (display.mode == 3 || (display.mode == 0 && page == n)) out += text.scalar("HIT_A_KEY");
    return out;
}

}  // namespace

std::string vornTreasureText(const VornDosText& text, const VornTreasureDisplay& display, std::size_t page) {
    const std::size_t n = display.items.size();
    if (page > n) throw std::out_of_range("Treasure display page");
    // Leaves before n - 1 is taken, which would wrap round for an empty list.
    if (n == 0 || display.mode == 1) return treasurePageText(text, display, page, {}, {});
    const VornTreasureLine& line = display.items[std::min(page, n - 1)];
    // The finder's name is made literal so that its characters are not read as markup; the item's
    // name goes in as it is.
    return treasurePageText(text, display, page, vornLiteralText(line.finder), line.itemName);
}

// Chooses the text first, then draws it in the window. With `full` the page shows the sums alone,
// the page number is not checked, and the notice about full backpacks is drawn over the result.
IndexedFrame drawVornTreasure(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                              const VornTreasureDisplay& display, std::size_t page, bool full) {
    const VornTextRect window = vornTextBox(226, 0, 320, 146);
    const VornTextRect box = vornTextBox(234, 8, 312, 138);
    const std::size_t n = display.items.size();
    std::string shown;
    if (full) {
        shown = moneyLine(text, display);
    } else if (n == 0 || display.mode == 1 || page > n) {
        shown = vornTreasureText(text, display, page);  // which refuses a page past the last
    } else {
        // An item's name made from damaged bytes, and the finder's, may be
        // longer than the window has room for beside large sums: cut to fit.
        const VornTreasureLine& line = display.items[std::min(page, n - 1)];
        // The fitting composes the whole page again for each trial, so the sums and the key prompt
        // count against the room. Both names share one limit: at 20 glyphs, a finder of 6 stays
        // whole and an item of 30 loses 10. Box and font size must match those of the drawing
        // below, or the measure would not hold for it.
        const std::vector<std::string> names = vornFitComposedRows(
            font, {vornLiteralText(line.finder), line.itemName},
            [&](const std::vector<std::string>& cut) {
                return treasurePageText(text, display, page, cut[0], cut[1]);
            },
            vornWindowOptions(window, box, true, false, false, VornFontSize::size0));
        shown = treasurePageText(text, display, page, names[0], names[1]);
    }
    IndexedFrame out = render(frame, font, shown, window, box, true, false, false, VornFontSize::size0);
    if (!full) return out;
    return drawVornErrorScroll(out, font, std::string(text.scalar("BACKPACKS_FULL_PRESS_KEY")), false);
}

// Gathers the lines of the active effects and counts them, then works out the clock and the day;
// the count at last sets the window's height.
VornDialogPopup vornInfoPopup(const VornDosText& text, const VornGameplayContext& context) {
    const std::string left(text.scalar("INFO_ALIGN_LEFT"));
    const std::string right(text.scalar("INFO_ALIGN_RIGHT"));
    std::string effects;
    std::size_t lines = 0;
    // The first line starts on a new line; the others only reset the font.
    const auto lead = [&] { return std::string(1, lines == 0 ? '\x0A' : '\x01'); };

    const std::uint16_t light = context.lightResistances[0];
    if (light != 0) {
        effects = vornDialogFormat(text.scalar("LIGHT_COUNT_TEXT"), {std::to_string(light)});
        // Counting the light line makes the next effect's lead a font reset instead of a new line.
        lines = 1;
    }
    static constexpr const char* kProtections[4] = {"FIRE_RESISTANCE_TEXT", "ELECTRICITY_RESISTANCE_TEXT",
                                                    "COLD_RESISTANCE_TEXT", "POISON_RESISTANCE_TEXT"};
    for (std::size_t i = 0; i < 4; ++i) {
        // The four counters stand at indices 2 to 5, in the order of kProtections.
        const std::uint16_t counter = context.lightResistances[2 + i];
        if (counter == 0) continue;
        // The lead depends on the count, so the count must go up only after the line is made.
        effects += vornDialogFormat(text.scalar(kProtections[i]), {lead(), left, right, std::to_string(counter)});
        ++lines;
    }
    struct EffectFlag {
        std::size_t byte;
        const char* key;
        bool rightAligned;
    };
    // The order here is the order on the screen, not that of the bytes. The last text takes no
    // right alignment, so it gets one argument fewer.
    static constexpr EffectFlag kFlags[3] = {
        {3, "CLAIRVOYANCE_TEXT", true}, {0, "LEVITATE_TEXT", true}, {4, "WALK_ON_WATER_TEXT", false}};
    for (const EffectFlag& flag : kFlags) {
        if (context.effects[flag.byte].get() == 0) continue;
        std::vector<std::string> arguments{lead(), left};
        if (flag.rightAligned) arguments.push_back(right);
        effects += vornDialogFormat(text.scalar(flag.key), arguments);
        ++lines;
    }

    const unsigned m = context.minutes;
    // Minutes since midnight on a twelve-hour clock: 30 gives hour 12, 725 gives 12 and 780 gives
    // 1.
    const unsigned hour = m < 60 ? 12 : m < 780 ? m / 60 : m / 60 - 12;
    const std::string& meridiem = text.characters("CLOCK_MERIDIEM");
    // Minute 719 is 11:59 and takes the first character; noon, 720, takes the second.
    const std::size_t meridiemIndex = m > 719 ? 1 : 0;
    if (meridiem.size() <= meridiemIndex) throw std::out_of_range("CLOCK_MERIDIEM has too few characters");
    // The weekday repeats every ten days: day 23 takes entry 3.
    const unsigned day = context.day;
    VornDialogPopup popup;
    popup.text = vornDialogFormat(
        text.scalar("GAME_INFORMATION"),
        {std::string(text.scalar("WORLD_GAME_TEXT")), vornDosEntry(text, "WEEK_DAY_STRINGS", day % 10),
         std::to_string(hour), std::to_string(m % 60), std::string(1, meridiem[meridiemIndex]), std::to_string(day),
         std::to_string(context.year.get()), effects});
    popup.left = 88;
    popup.top = 20;
    popup.right = 248;
    // Each effect line adds 9 to the height: one line puts the bottom at 134, all eight at 197.
    popup.bottom = lines == 0 ? 112 : 125 + 9 * static_cast<std::int32_t>(lines);
    return popup;
}

}  // namespace kestrin
