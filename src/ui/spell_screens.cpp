// The spell list, the cast window, the spell information screens and the
// quick fight window.
#include "ui/spell_screens.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/text_renderer.h"
#include "model/character_rules.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/text_fit.h"

namespace kestrin {
namespace {

// Draws the spell and quick fight windows by filling text templates, rendering them over a frame
// and adding sprites to the result. The spell list and the cast window both find their spell
// through slotSpell, which answers with this number when a slot has none, so the name and cost
// lookups always get a spell to work with. The cast and quick fight screens share sideWindow. The
// monster screens take a finished VornSpellInformation and look nothing up about the caster.
constexpr VornLearnedSpell kNoSpell = 76;  // stands for no spell; it has a name of its own

// The right-hand window of the cast and quick fight screens.
IndexedFrame sideWindow(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text) {
    return render(frame, font, text, vornTextBox(226, 0, 320, 146), vornTextBox(234, 8, 312, 138), true, false,
                  false, VornFontSize::size0);
}

VornCharacterClass classOf(const VornCharacter& character) {
    return static_cast<VornCharacterClass>(character.characterClass.get());
}

// The spell in a slot of the character's category, 76 when there is none.
VornLearnedSpell slotSpell(const VornCharacter& character, std::uint64_t slot) {
    const auto category = VornLearnedSpellRules::categoryForClass(classOf(character));
    if (!category) return kNoSpell;
    return VornLearnedSpellRules::spellForSlot(*category, slot).value_or(kNoSpell);
}

std::string currentSpellPoints(const VornCharacter& character) {
    // Read as signed 16 bits, so a value below zero shows with its minus sign.
    return std::to_string(static_cast<std::int16_t>(character.currentSp.get()));
}

// A spell number beyond the name table throws and is not read past the end.
std::string spellName(const VornLearnedSpellNames& names, VornLearnedSpell spell) { return names.names.at(spell); }

void drawSprite(IndexedFrame& frame, const SpriteCallback& draw, const char* name, unsigned index, int x, int y) {
    if (draw) draw(frame, name, index, x, y);
}

}  // namespace

IndexedFrame drawVornSpellList(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                               const VornCharacter& character, const VornLearnedSpellNames& names,
                               const VornSpellListUi& list, unsigned gold, bool buy, bool guildFlag,
                               const SpriteCallback& draw, unsigned year, VornMapIdentity map) {
    // These are slot numbers in the character's category, not spells; slotSpell turns each one
    // into a spell below.
    const std::vector<std::uint64_t> rows = VornLearnedSpellRules::rows(character, buy, guildFlag, map);
    // Only the year is filled in; the rest of the context keeps its defaults for the maximum spell
    // points.
    VornCharacterRulesContext context;
    context.year = static_cast<std::int32_t>(year);
    const int maximum = VornCharacterRules::maxSp(character, context);
    // The key is chosen in any case but used only when `message` is set. A maximum of 0 comes
    // first, so someone who cannot cast is told so even when buying.
    const char* messageKey = maximum == 0 ? "NOT_A_SPELL_CASTER" : buy ? "SPELLS_LEARNED_ALL" : "NO_KNOWN_SPELLS";
    // Outside buying, a maximum of 0 brings the message even if there are rows. When buying, only
    // an empty list does.
    const bool message = rows.empty() || (maximum == 0 && !buy);

    // Left empty beside a message, and also for a buyer whose maximum is 0.
    const std::string lines = !message && maximum > 0 ? std::string(dosText.scalar("SPELL_LINES_0_TO_9")) : "";
    const std::string heading =
        vornDialogFormat(dosText.scalar("SPELLS_FOR"), {lines, vornLiteralText(character.name.get())});
    // The list below is rendered over this frame and not over `frame`, or the heading would be
    // lost.
    const IndexedFrame headed = render(frame, font, heading, vornTextBox(27, 6, 207, 142),
                                       vornTextBox(35, 14, 199, 134), true, false, false, VornFontSize::size0);

    std::vector<std::string> arguments;
    // Always ten rounds of two arguments each, so the two for the foot of the window land at
    // indexes 20 and 21 however short the list is.
    for (std::uint64_t i = 0; i < VornSpellListUi::kPageRows; ++i) {
        const std::uint64_t r = list.first + i;
        // Compares rows of the whole list, not of the page: with `first` 20 and row 23 selected,
        // the fourth line is coloured. No selection matches no row.
        arguments.push_back(list.selected == r ? "15" : "9");
        if (message) {
            // The message takes the first line and the other nine stay blank.
            arguments.push_back(i == 0 ? std::string(dosText.scalar(messageKey)) : "");
        } else if (r < rows.size()) {
            const VornLearnedSpell spell = slotSpell(character, rows[r]);
            if (buy) {
                arguments.push_back(vornDialogFormat(
                    dosText.scalar("SPELL_GOLD_ROW"),
                    {spellName(names, spell), std::to_string(VornLearnedSpellRules::purchasePrice(spell, classOf(character)))}));
            } else {
                // The cost is asked for at the current level, not the permanent one.
                const VornSpellCost cost =
                    VornLearnedSpellRules::cost(spell, static_cast<std::uint32_t>(character.currentLevel()));
                arguments.push_back(vornDialogFormat(
                    dosText.scalar("SPELL_COST_ROW"),
                    {spellName(names, spell), std::to_string(cost.spellPoints), std::to_string(cost.gems)}));
            }
        } else {
            // Past the end of the list: with 25 rows and `first` 20, the lines from the sixth on
            // are blank.
            arguments.emplace_back();
        }
    }
    arguments.emplace_back(dosText.scalar(buy ? "SPELL_GOLD" : "SPELL_PTS"));
    // The buyer's gold is the amount the caller passed in; the spell points come from the
    // character.
    arguments.push_back(buy ? std::to_string(gold) : currentSpellPoints(character));
    IndexedFrame out = render(headed, font, vornDialogFormat(dosText.scalar("SPELLS_DIALOG_SPELLS"), arguments),
                              vornTextBox(27, 6, 195, 142), vornTextBox(35, 14, 187, 134), false, false, false,
                              VornFontSize::size1);

    drawSprite(out, draw, "scroll.icn", 4, 39, 26);
    drawSprite(out, draw, "scroll.icn", 0, 187, 26);
    drawSprite(out, draw, "scroll.icn", 2, 187, 111);
    // This sprite is left out when buying.
    if (!buy) drawSprite(out, draw, "scroll.icn", 5, 132, 123);
    return out;
}

IndexedFrame drawVornCast(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                          const VornCharacter& character, std::size_t member, const VornLearnedSpellNames& names,
                          const SpriteCallback& draw) {
    // selectedSpell holds a slot, not a spell number. A slot without a spell shows the name and
    // cost of spell 76.
    const VornLearnedSpell spell = slotSpell(character, character.selectedSpell.get());
    const VornSpellCost cost = VornLearnedSpellRules::cost(spell, static_cast<std::uint32_t>(character.currentLevel()));
    const std::string text = vornDialogFormat(
        dosText.scalar("CAST_SPELL_DETAILS"),
        {vornLiteralText(character.name.get()), spellName(names, spell), std::to_string(cost.spellPoints),
         std::to_string(cost.gems), currentSpellPoints(character)});
    IndexedFrame out = sideWindow(frame, font, text);
    // The callback is called directly in here, so an empty one must be kept out.
    if (draw) {
        drawLayoutSprites(out, vornCastInput(true), draw);
        draw(out, "border.icn", 52, 215, 32);
    }
    highlight(out, member, draw);
    return out;
}

IndexedFrame drawVornSpellInformation(const VornDosText& dosText, const IndexedFrame& frame,
                                      const VornFontFormat& font, const VornSpellInformation& information,
                                      const SpriteCallback& draw) {
    if (information.failed) throw std::invalid_argument("Failed spell has no information screen");
    if (!information.detect) {
        // The rows of the monsters, with their names as given.
        const auto monsterRows = [&](const std::vector<std::string>& names) {
            std::vector<std::string> rows;
            for (std::size_t k = 0; k < information.monsters.size(); ++k) {
                const auto& monster = information.monsters[k];
                // A missing monster still yields a blank row, which keeps the rows in step with
                // `names` and with the template's places.
                if (!monster) {
                    rows.emplace_back();
                    continue;
                }
                // From 1000 on only whole thousands are shown, rounded down: 999 stays 999, while
                // 1500 passes 1 to the thousands template.
                const std::string hitPoints =
                    monster->hitPoints < 1000 ? std::to_string(monster->hitPoints)
                                              : vornDialogFormat(dosText.scalar("THOUSANDS_FORMAT"),
                                                                 {std::to_string(monster->hitPoints / 1000)});
                rows.push_back(vornDialogFormat(
                    dosText.scalar("MONSTER_DETAILS"),
                    {names[k], hitPoints, std::to_string(monster->byte22), std::to_string(monster->attacks),
                     vornDosEntry(dosText, "MONSTER_SPECIAL_ATTACKS", monster->special)}));
            }
            return rows;
        };
        const VornTextRect window = vornTextBox(20, 142, 290, 199);
        const VornTextRect box = vornTextBox(28, 150, 282, 191);
        const VornTextRenderOptions options = vornWindowOptions(window, box, true, false, false, VornFontSize::size0);
        const auto identified = [&](const std::vector<std::string>& rows) {
            return vornDialogFormat(dosText.scalar("IDENTIFY_MONSTERS"), rows);
        };
        // The catalogue's names may be too long for the window: the names are
        // cut first, and the rows themselves only when that is not enough.
        std::vector<std::string> names;
        // One entry per monster, empty for a missing one, because monsterRows reads `names` by the
        // monster's index.
        for (const auto& monster : information.monsters) names.push_back(monster ? monster->name : std::string());
        std::vector<std::string> rows = monsterRows(names);  // a bad record fails here, before any fitting
        // Text that fits is left untouched; cutting starts only when the complete window overflows
        // one page.
        if (!vornFitsOnePage(font, identified(rows), options)) {
            // Each trial builds full rows from the cut names, so hit points, attacks and specials
            // stay whole and count towards the space.
            names = vornFitComposedRows(
                font, names, [&](const std::vector<std::string>& cut) { return identified(monsterRows(cut)); },
                options);
            // Starts from the names as already cut. Here a whole row is the unit, so its figures
            // can be shortened as well; rows that fit by now need no more.
            rows = vornFitComposedRows(font, monsterRows(names), identified, options);
        }
        return render(frame, font, identified(rows), window, box, true, false, false, VornFontSize::size0);
    }
    IndexedFrame out = render(frame, font, std::string(dosText.scalar("DETECT_MONSTERS")),
                              vornTextBox(231, 48, 317, 141), vornTextBox(239, 56, 309, 133), true, false, false,
                              VornFontSize::size0);
    // Without a callback the window is returned with its text alone.
    if (!draw) return out;
    // Side 1 has a picture file of its own; any other side uses the second one. The background and
    // the marks come from the same file.
    const char* picture = information.side == 1 ? "detectmn.icn" : "detctmon.icn";
    draw(out, picture, 0, 243, 80);
    constexpr int kGrid = static_cast<int>(VornSpellInformation::kGrid);
    for (int r = 0; r < kGrid; ++r) {
        for (int c = 0; c < kGrid; ++c) {
            // The counts are stored row by row, so row 2, column 1 is at 2 * kGrid + 1 and is
            // drawn at 253, 95.
            const std::uint32_t count = information.counts[static_cast<std::size_t>(kGrid * r + c)];
            // Frames 1 to 3 stand for the number of monsters, and larger counts share frame 3: a
            // count of 5 draws the same mark as 3. An empty cell draws nothing.
            if (count != 0) draw(out, picture, std::min(count, 3U), 244 + 9 * c, 81 + 7 * r);
        }
    }
    // Drawn last so that it lies over the marks. The frames are counted from 1 here, so facing 0
    // takes frame 1.
    draw(out, "global.icn", information.facing + 1U, 270, 101);
    return out;
}

IndexedFrame drawVornQuickFight(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                const VornCharacter& character, std::size_t member, const SpriteCallback& draw) {
    // The option stored with the character is the index into QUICK_FIGHT_OPTIONS, so the text
    // follows whatever was last chosen.
    const std::string text =
        vornDialogFormat(dosText.scalar("QUICK_FIGHT_TEXT"),
                         {vornLiteralText(character.name.get()),
                          vornDosEntry(dosText, "QUICK_FIGHT_OPTIONS", character.quickFightOption.get())});
    IndexedFrame out = sideWindow(frame, font, text);
    // Goes through the helper, which does nothing for an empty callback, so no test is needed
    // here.
    drawSprite(out, draw, "train.icn", 0, 242, 108);
    drawSprite(out, draw, "train.icn", 2, 281, 108);
    highlight(out, member, draw);
    return out;
}

}  // namespace kestrin
