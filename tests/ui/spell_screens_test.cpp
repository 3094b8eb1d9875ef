// The spell screens: the spell list in its cast and guild forms and its
// message forms, the cast window, the Identify Monster and Detect Monsters
// screens and the quick fight window, compared as whole frames with the
// texts our templates echo; the list and the windows driven through the
// frame loop by keys and clicks.
#include "ui/spell_screens.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/input_keys.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_layouts.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::padded;
using test::paintDialogBlock;
using test::sameFrame;

// Composes each expected window by hand and compares it with the frame from the matching draw
// function. Text is rendered first by spellScreensText on a base frame, then sprites are painted
// over it at fixed positions. Spell ids, costs and prices come from VornLearnedSpellRules, so
// these frames check layout and wiring and not the rule values themselves. In the driven tests a
// DialogDriver turns keys and clicks into actions, and a handler answers each action with the next
// frame.
constexpr VornMapIdentity kSpellScreensGuild{VornSide::Hollin, 28};

// Each name carries its own id, so a drawn "Sp12" shows which spell was looked up and a wrong
// slot-to-spell step changes the frame.
VornLearnedSpellNames spellScreensNames() {
    VornLearnedSpellNames names;
    for (std::size_t id = 0; id < VornLearnedSpellNames::kCount; ++id) names.names.push_back("Sp" + std::to_string(id));
    return names;
}

// A level 5 Cleric with 7 spell points and the first `learned` slots.
VornCharacter spellScreensCleric(std::size_t learned) {
    VornCharacter character = test::plainCharacter();
    character.name = std::string("Mira");
    character.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Cleric);
    character.levelPermanent = 5;
    character.currentSp = 7;
    character.hasSpells = 1;
    VornMutableArray<std::uint8_t, 39> book;
    // Slots are filled from 0 without gaps, so in the cast form a row number equals its slot
    // number, which the page tests rely on. The book has 39 entries, so `learned` must not exceed
    // 39.
    for (std::size_t slot = 0; slot < learned; ++slot) book[slot] = 1;
    character.learnedSpells = book;
    return character;
}

// Sets the name and leaves the rest to plainCharacter. The tests count on that giving a class
// without a spell category and 0 current spell points.
VornCharacter spellScreensKnight() {
    VornCharacter character = test::plainCharacter();
    character.name = std::string("Olaf");
    return character;
}

IndexedFrame spellScreensText(const IndexedFrame& base, const std::string& text, int left, int top, int right,
                              int bottom, bool windowed = true, int fontSize = 0) {
    VornTextRenderOptions options = test::dialogWindowOptions(left, top, right, bottom, windowed);
    options.rect.fontSize = fontSize;
    // Takes the first rendered frame; at() throws if the renderer returned none, so a text that
    // produces nothing cannot pass as an unchanged base.
    return VornTextRenderer(dialogFont()).render(base, text, options).frames.at(0);
}

// The spell list as our templates write it: the heading, then ten coloured
// lines and the last line; `lines` holds the texts of the ten lines.
IndexedFrame spellScreensList(const VornCharacter& character, bool listing, const std::vector<std::string>& lines,
                              std::optional<std::size_t> selectedLine, const std::string& last, bool buy) {
    // A listing puts the padded range between "Spells" and the colon. The message forms pass
    // `listing` false and get "Spells:" followed directly by the name.
    const std::string range = listing ? padded("SPELL_LINES_0_TO_9", "0-9") : "";
    IndexedFrame out = spellScreensText(dialogBaseFrame(), padded("SPELLS_FOR", "Spells" + range + ":" + character.name.get()),
                                        27, 6, 207, 142);
    std::string body;
    // Ten lines are written whatever the size of `lines`; a missing one keeps its colour prefix
    // and line feed. Otherwise the last line, with the points or the gold, would move up on a
    // short page.
    for (std::size_t i = 0; i < 10; ++i) {
        body += (selectedLine == i ? "15:" : " 9:") + (i < lines.size() ? lines[i] : "") + "\x0A";
    }
    body += last;
    // The body goes over the heading's frame with windowed false, in font size 1 and with its
    // right edge at 195 instead of 207. The scroll sprites follow, so they lie on top of the text.
    out = spellScreensText(out, padded("SPELLS_DIALOG_SPELLS", body), 27, 6, 195, 142, false, 1);
    paintDialogBlock(out, "scroll.icn", 4, 39, 26);
    paintDialogBlock(out, "scroll.icn", 0, 187, 26);
    paintDialogBlock(out, "scroll.icn", 2, 187, 111);
    // The guild form lacks this sprite, so `buy` must match the flag given to spellScreensDraw or
    // the frames differ.
    if (!buy) paintDialogBlock(out, "scroll.icn", 5, 132, 123);
    return out;
}

// Goes from slot to spell id and then to cost, for a clerical slot that holds a spell, since the
// optional is dereferenced unchecked. The 5 has to agree with levelPermanent in
// spellScreensCleric, because the cost is asked for at that level.
std::string spellScreensCostRow(std::uint64_t slot) {
    const VornLearnedSpell spell = *VornLearnedSpellRules::spellForSlot(VornSpellCategory::Clerical, slot);
    const VornSpellCost cost = VornLearnedSpellRules::cost(spell, 5);
    return padded("SPELL_COST_ROW", "Sp" + std::to_string(spell) + " " + std::to_string(cost.spellPoints) + "/" +
                                        std::to_string(cost.gems));
}

// The 7 is currentSp from spellScreensCleric; change both together.
const std::string kSpellScreensPoints = padded("SPELL_PTS", "SP") + " 7";

// `buy` picks the form and the map together. The guild tests work out their expected rows for
// kSpellScreensGuild, so the draw must use that same map. `ui` is written as {first row, selected
// row} in the calls below.
IndexedFrame spellScreensDraw(const VornCharacter& character, const VornSpellListUi& ui, bool buy, unsigned gold = 0) {
    return drawVornSpellList(dialogDosText(), dialogBaseFrame(), dialogFont(), character, spellScreensNames(), ui,
                             gold, buy, false, test::dialogBlocks(), test::kSheetYear,
                             buy ? kSpellScreensGuild : VornMapIdentity{VornSide::Hollin, 1});
}

TEST(SpellScreens, secondPageShowsTheRowsLeftAndKeepsTheSelectionOnItsPage) {
    // Twelve learned slots leave rows 10 and 11 for the second page, so eight of its ten lines are
    // blank.
    const VornCharacter cleric = spellScreensCleric(12);
    const std::vector<std::string> rows{spellScreensCostRow(10), spellScreensCostRow(11)};
    // Row 11 is selected and on the page: its line is coloured 15.
    EXPECT_TRUE(sameFrame(spellScreensDraw(cleric, {10, 11}, false),
                          spellScreensList(cleric, true, rows, 1, kSpellScreensPoints, false)));
    // Row 3 is selected but on the first page.
    EXPECT_TRUE(sameFrame(spellScreensDraw(cleric, {10, 3}, false),
                          spellScreensList(cleric, true, rows, std::nullopt, kSpellScreensPoints, false)));
    // The same selection of row 3 with the page back at row 0 is coloured again, so a selection
    // off the page is hidden and not rejected.
    std::vector<std::string> first;
    for (std::uint64_t slot = 0; slot < 10; ++slot) first.push_back(spellScreensCostRow(slot));
    EXPECT_TRUE(sameFrame(spellScreensDraw(cleric, {0, 3}, false),
                          spellScreensList(cleric, true, first, 3, kSpellScreensPoints, false)));
}

TEST(SpellScreens, guildFormPricesTheSpellsNotYetLearnedAndShowsTheGold) {
    // The guild sells spells 1, 10, 20, ... to Clerics; spell 1 is learned.
    VornCharacter cleric = spellScreensCleric(0);
    // The slot of spell 1 is looked up instead of assumed, as the learned book is indexed by slot
    // and not by spell id.
    const auto known = VornLearnedSpellRules::slotForSpell(VornSpellCategory::Clerical, 1);
    ASSERT_TRUE(known.has_value());
    cleric.learnedSpells->at(*known) = 1;
    const std::vector<std::uint64_t> rows = VornLearnedSpellRules::rows(cleric, true, false, kSpellScreensGuild);
    // Guards against a guild without stock, with which the comparison below would say little about
    // priced rows.
    ASSERT_GE(rows.size(), 2U);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 10); ++i) {
        // `rows` holds slots, so each is turned into a spell id before it is named and priced. The
        // check that follows makes sure the learned spell has left the list.
        const VornLearnedSpell spell = *VornLearnedSpellRules::spellForSlot(VornSpellCategory::Clerical, rows[i]);
        EXPECT_NE(spell, 1);
        lines.push_back(padded("SPELL_GOLD_ROW", "Sp" + std::to_string(spell) + " $" +
                                                     std::to_string(VornLearnedSpellRules::purchasePrice(
                                                         spell, VornCharacterClass::Cleric))));
    }
    EXPECT_TRUE(sameFrame(spellScreensDraw(cleric, {0, std::nullopt}, true, 4321),
                          spellScreensList(cleric, true, lines, std::nullopt, padded("SPELL_GOLD", "Au") + " 4321", true)));
}

TEST(SpellScreens, messageFormsNameWhyNothingIsListed) {
    // A character without a spell category gets its own message, and the last line still shows the
    // points, here 0.
    const VornCharacter knight = spellScreensKnight();
    const std::string none = padded("NOT_A_SPELL_CASTER", "No caster");
    EXPECT_TRUE(sameFrame(spellScreensDraw(knight, {}, false),
                          spellScreensList(knight, false, {none}, std::nullopt, padded("SPELL_PTS", "SP") + " 0", false)));
    // A caster with an empty book gets a different message from the Knight, with the 7 points
    // still shown.
    const VornCharacter cleric = spellScreensCleric(0);
    EXPECT_TRUE(sameFrame(spellScreensDraw(cleric, {}, false),
                          spellScreensList(cleric, false, {padded("NO_KNOWN_SPELLS", "No spells")}, std::nullopt,
                                           kSpellScreensPoints, false)));
    // Every guild spell learned: nothing left to buy.
    VornCharacter learned = spellScreensCleric(VornLearnedSpellRules::kSlots);
    EXPECT_TRUE(sameFrame(spellScreensDraw(learned, {}, true, 5),
                          spellScreensList(learned, false, {padded("SPELLS_LEARNED_ALL", "Learned all")}, std::nullopt,
                                           padded("SPELL_GOLD", "Au") + " 5", true)));
    // Buying with rows but no spell points lists the rows under an empty
    // heading argument.
    VornCharacter drained = spellScreensCleric(0);
    // Clears the flag that spellScreensCleric sets, which brings the maximum spell points to 0
    // while the class, and with it the guild's rows, stays Clerical.
    drained.hasSpells = 0;
    VornCharacterRulesContext context;
    context.year = test::kSheetYear;
    // The rest of the test needs a maximum of 0. If the rules gave another value, the ordinary
    // guild form would be drawn, so the test stops here. The year is the one that spellScreensDraw
    // passes.
    ASSERT_EQ(VornCharacterRules::maxSp(drained, context), 0);
    const IndexedFrame drawn = spellScreensDraw(drained, {}, true, 5);
    const std::vector<std::uint64_t> rows = VornLearnedSpellRules::rows(drained, true, false, kSpellScreensGuild);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 10 && i < rows.size(); ++i) {
        const VornLearnedSpell spell = *VornLearnedSpellRules::spellForSlot(VornSpellCategory::Clerical, rows[i]);
        lines.push_back(padded("SPELL_GOLD_ROW", "Sp" + std::to_string(spell) + " $" +
                                                     std::to_string(VornLearnedSpellRules::purchasePrice(
                                                         spell, VornCharacterClass::Cleric))));
    }
    // `listing` is false although `lines` has texts: this case drops the range from the heading
    // and still shows the rows.
    IndexedFrame expected = spellScreensList(drained, false, lines, std::nullopt, padded("SPELL_GOLD", "Au") + " 5", true);
    EXPECT_TRUE(sameFrame(drawn, expected));
}

// Expected cast window for one party member. `left` is a signed int while the costs are unsigned.
// `member` indexes kPartyPortraitX, so it must be a valid portrait position.
IndexedFrame spellScreensCastExpected(const std::string& name, const std::string& spell, std::uint32_t sp,
                                      std::uint32_t gems, int left, std::size_t member) {
    IndexedFrame out = spellScreensText(dialogBaseFrame(),
                                        padded("CAST_SPELL_DETAILS", name + " casts " + spell + "\x0A" + std::to_string(sp) +
                                                                         " sp " + std::to_string(gems) + " gems\x0ALeft " +
                                                                         std::to_string(left)),
                                        226, 0, 320, 146);
    // The three buttons stand 27 pixels apart, at 234, 261 and 288;
    // castAndQuickFightButtonsAnswerByClickAndKey clicks at these places.
    paintDialogBlock(out, "cast.icn", 0, 234, 108);
    paintDialogBlock(out, "cast.icn", 2, 261, 108);
    paintDialogBlock(out, "cast.icn", 4, 288, 108);
    paintDialogBlock(out, "border.icn", 52, 215, 32);
    // Starts one pixel left of the member's portrait, so a wrong member index shows up as a moved
    // sprite.
    paintDialogBlock(out, "global.icn", 8, kPartyPortraitX[member] - 1, 149);
    return out;
}

TEST(SpellScreens, castWindowShowsTheSelectedSpellOrSpell76) {
    VornCharacter cleric = spellScreensCleric(5);
    // selectedSpell is a slot, not a spell id. The expected name and cost go through spellForSlot
    // first, so a window that used the 2 directly as an id would be caught where the two differ.
    cleric.selectedSpell = 2;
    const VornLearnedSpell spell = *VornLearnedSpellRules::spellForSlot(VornSpellCategory::Clerical, 2);
    const VornSpellCost cost = VornLearnedSpellRules::cost(spell, 5);
    EXPECT_TRUE(sameFrame(
        drawVornCast(dialogDosText(), dialogBaseFrame(), dialogFont(), cleric, 1, spellScreensNames(), test::dialogBlocks()),
        spellScreensCastExpected("Mira", "Sp" + std::to_string(spell), cost.spellPoints, cost.gems, 7, 1)));

    // No selected spell, and a class without a spell category, show spell
    // 76 with the costs `cost` gives it.
    const VornSpellCost none = VornLearnedSpellRules::cost(76, 5);
    cleric.selectedSpell = 255;
    EXPECT_TRUE(sameFrame(
        drawVornCast(dialogDosText(), dialogBaseFrame(), dialogFont(), cleric, 4, spellScreensNames(), test::dialogBlocks()),
        spellScreensCastExpected("Mira", "Sp76", none.spellPoints, none.gems, 7, 4)));
    VornCharacter knight = spellScreensKnight();
    // Slot 0 would be a valid choice for a caster; the Knight's class has no category to resolve
    // it in, so the window falls back to spell 76 all the same.
    knight.selectedSpell = 0;
    knight.currentSp = 0xFFFF;  // shown signed
    const std::string left = padded("CAST_SPELL_DETAILS", "Olaf casts Sp76\x0A" + std::to_string(none.spellPoints) +
                                                              " sp " + std::to_string(none.gems) + " gems\x0ALeft -1");
    // The draw below gets {} in place of a block drawer, so the expected frame holds the text
    // window and none of the sprites that spellScreensCastExpected adds.
    IndexedFrame expected = spellScreensText(dialogBaseFrame(), left, 226, 0, 320, 146);
    EXPECT_TRUE(sameFrame(drawVornCast(dialogDosText(), dialogBaseFrame(), dialogFont(), knight, 0, spellScreensNames(), {}),
                          expected));
}

TEST(SpellScreens, identifyMonsterWritesEachMonsterOrAnEmptyText) {
    // monsters[0] stays empty, and its row must still take up a line: the expected text starts
    // with a line feed before the Ogre.
    VornSpellInformation information;
    // 999 and 1000 lie on either side of the short form: the first is printed in full, the second
    // goes through THOUSANDS_FORMAT and becomes "1K".
    information.monsters[1] = VornIdentifiedMonster{"Ogre", 999, 7, 2, 0};
    information.monsters[2] = VornIdentifiedMonster{"Wyrm", 1000, 12, 3, 2};
    const std::string ogre = padded("MONSTER_DETAILS", "Ogre 999/7/2 " + padded("MONSTER_SPECIAL_ATTACKS", "M0", 0));
    // The last field selects the entry of MONSTER_SPECIAL_ATTACKS: 0 for the Ogre, whose text is
    // the padded "M0", and 2 for the Wyrm, whose text is read straight from the table.
    const std::string wyrm = padded("MONSTER_DETAILS", "Wyrm " + padded("THOUSANDS_FORMAT", "1K") + "/12/3 " +
                                                           dialogDosText().table("MONSTER_SPECIAL_ATTACKS").at(2));
    const IndexedFrame expected = spellScreensText(
        dialogBaseFrame(), padded("IDENTIFY_MONSTERS", "\x0A" + ogre + "\x0A" + wyrm), 20, 142, 290, 199);
    // No sprite is drawn, even with a drawer.
    EXPECT_TRUE(sameFrame(
        drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, test::dialogBlocks()),
        expected));

    // 23 is past the end of the special attack table, and the lookup must throw instead of drawing
    // some other text.
    information.monsters[1]->special = 23;
    EXPECT_THROW(drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, {}),
                 std::out_of_range);
    // The bad 23 is still in place, so getting this message shows that the failed flag is tested
    // before any monster row is built.
    information.failed = true;
    EXPECT_EQ(test::thrownWithKind([&] {
                  drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, {});
              }),
              "invalid argument: Failed spell has no information screen");
}

// Three monsters whose names are as long as the catalogue allows, with wide
// numbers: the names are cut to the longest common length with which the
// window's own layout takes the rows.
TEST(SpellScreens, identifyMonsterCutsNamesTooLongForTheWindow) {
    VornSpellInformation information;
    const std::array<std::string, 3> names{"Abominationlord", "Mmmmmmmmmmmmmmm", "Wwwwwwwwwwwwwww"};
    for (std::size_t k = 0; k < 3; ++k) {
        // The first number is the largest signed 32-bit value and prints as "2147483K", since
        // 2147483647 / 1000 is cut down and not rounded up. The second is the largest unsigned
        // 32-bit value and is printed in full.
        information.monsters[k] = VornIdentifiedMonster{names[k], 2147483647, 4294967295u, 255, 2};
    }
    // Lays out the same rows with each name cut to n letters, using the window's outer box and its
    // inner text box, 8 pixels smaller on each side. It throws when the rows do not fit, which
    // makes it the measure for the search below.
    const auto laid = [&](std::size_t n) {
        std::string rows;
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0) rows += "\x0A";
            rows += padded("MONSTER_DETAILS", names[k].substr(0, n) + " " +
                                                  padded("THOUSANDS_FORMAT", "2147483K") + "/4294967295/255 " +
                                                  dialogDosText().table("MONSTER_SPECIAL_ATTACKS").at(2));
        }
        return render(dialogBaseFrame(), dialogFont(), padded("IDENTIFY_MONSTERS", rows),
                      vornTextBox(20, 142, 290, 199), vornTextBox(28, 150, 282, 191), true, false, false,
                      VornFontSize::size0);
    };
    // Makes sure that uncut names really are too long; otherwise the search would stop at 15 and
    // the test would prove nothing about cutting.
    EXPECT_THROW(laid(15), std::runtime_error);
    // Searches downwards, so the first length that fits is also the longest. One n serves all
    // three names, because the window cuts them to a common length.
    std::size_t n = 15;
    while (n > 0 && test::thrownBy([&] { laid(n); }) != "<no exception>") --n;
    // The loop also ends at 0, a length it has not tried, so n counts as a found fit only when it
    // is above 0.
    ASSERT_GT(n, 0u);
    // Captures std::cerr from here to the end of the test, which covers both of the draws below.
    const test::StreamCapture err(std::cerr);
    EXPECT_TRUE(sameFrame(drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, {}),
                          laid(n)));
    // With every number at its widest even no name leaves room: the rows
    // themselves are cut, and the window still shows.
    for (auto& monster : information.monsters) monster->attacks = 4294967295u;
    IndexedFrame widest;
    // A fatal assertion, because the frame compared next is meaningless if the draw threw.
    ASSERT_NO_THROW(widest = drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, {}));
    // Where the rows are cut is left open here; the check is that the window changed the base
    // frame at all.
    EXPECT_FALSE(sameFrame(widest, dialogBaseFrame()));
}

TEST(SpellScreens, detectMonstersMarksEachOccupiedCellWithItsCount) {
    // Both sides share one layout and differ in the picture file, so the whole comparison runs
    // once for each.
    for (const std::uint8_t side : {0, 1}) {
        VornSpellInformation information;
        information.detect = true;
        information.side = side;
        information.facing = 2;
        // Counts 1, 2, 3 and more along the grid; every other cell is empty.
        information.counts[0] = 1;
        // The chosen indices 0, 8, 24 and 48 lie on the diagonal of a grid seven cells wide, so a
        // mistake in either the column or the row step moves a sprite.
        information.counts[8] = 2;
        information.counts[24] = 3;
        information.counts[48] = 7;
        const char* picture = side == 1 ? "detectmn.icn" : "detctmon.icn";
        IndexedFrame expected =
            spellScreensText(dialogBaseFrame(), padded("DETECT_MONSTERS", "Detect"), 231, 48, 317, 141);
        // The grid's background comes first, one pixel up and left of cell 0 at 244, 81. Cells
        // step 9 pixels across and 7 down: index 24 is column 3, row 3, so it lands at 244 + 27 =
        // 271 and 81 + 21 = 102.
        paintDialogBlock(expected, picture, 0, 243, 80);
        paintDialogBlock(expected, picture, 1, 244, 81);
        paintDialogBlock(expected, picture, 2, 253, 88);
        paintDialogBlock(expected, picture, 3, 271, 102);
        // A count of 7 uses the same sprite as a count of 3: the sprite number stops at 3.
        paintDialogBlock(expected, picture, 3, 298, 123);
        // Painted after the counts, one pixel up and left of the middle cell 24, so it covers part
        // of that cell's sprite where they overlap.
        paintDialogBlock(expected, "global.icn", 3, 270, 101);
        std::vector<test::DialogSpriteCall> calls;
        EXPECT_TRUE(sameFrame(drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information,
                                                       test::dialogBlocks(&calls)),
                              expected));
        // The six are the background, four occupied cells and the global.icn sprite. Frames alone
        // would not reveal a call that painted nothing visible.
        EXPECT_EQ(calls.size(), 6U);  // nothing for the empty cells
    }
}

// Draws the window for the Knight with the given option. `member` sets the portrait position and
// is independent of the character.
IndexedFrame spellScreensQuickFight(std::uint8_t option, std::size_t member) {
    VornCharacter character = spellScreensKnight();
    character.quickFightOption = option;
    return drawVornQuickFight(dialogDosText(), dialogBaseFrame(), dialogFont(), character, member, test::dialogBlocks());
}

TEST(SpellScreens, quickFightWindowNamesTheOption) {
    // The option is an index into QUICK_FIGHT_OPTIONS, so the expected text is padded from entry 2
    // of that table, the value passed to the draw.
    IndexedFrame expected = spellScreensText(
        dialogBaseFrame(), padded("QUICK_FIGHT_TEXT", "Olaf fights: " + padded("QUICK_FIGHT_OPTIONS", "O2", 2)), 226, 0,
        320, 146);
    paintDialogBlock(expected, "train.icn", 0, 242, 108);
    paintDialogBlock(expected, "train.icn", 2, 281, 108);
    paintDialogBlock(expected, "global.icn", 8, kPartyPortraitX[5] - 1, 149);
    EXPECT_TRUE(sameFrame(spellScreensQuickFight(2, 5), expected));
    // Option 4 lies outside the table and must be refused, not shown as some other option.
    EXPECT_THROW(spellScreensQuickFight(4, 0), std::out_of_range);
}

// The spell list as a player meets it: a party of a Cleric and a Knight, the
// list scrolled and rows picked by keys and clicks, a portrait switching the
// member.
struct SpellScreensListScreen {
    // 24 learned slots give the Cleric rows 0 to 23, enough to page down by ten and then step once
    // more without reaching the end.
    std::vector<VornCharacter> members{spellScreensCleric(24), spellScreensKnight()};
    std::size_t member = 0;
    VornSpellListUi ui;
    std::optional<std::uint64_t> chosen;

    // Counted anew for the current member on each call, so scrolling and row picking follow the
    // list on screen after a portrait switch.
    std::size_t count() const { return VornLearnedSpellRules::rows(members[member], false, false, {}).size(); }
    IndexedFrame frame() const { return spellScreensDraw(members[member], ui, false); }

    // Declared last, so the state its handler uses is constructed before it. The handler captures
    // `this`, so the struct must not be copied or moved while the driver is in use. It expects key
    // actions; std::get throws on any other kind.
    test::DialogDriver driver{[] { return vornSpellListInput(true, true); }, [this](const InputAction& action) {
                                  const std::uint32_t key = std::get<DialogKeyAction>(action).key;
                                  if (key >= kDialogMemberKey && key < kDialogMemberKey + 6) {
                                      // Six portrait keys are accepted but the party has two
                                      // members, so a key past the end picks the last one, the
                                      // Knight.
                                      member = std::min<std::size_t>(key - kDialogMemberKey, members.size() - 1);
                                      // Page and selection belong to one member's list; if they
                                      // were kept, the next member would start on the old page
                                      // with the old row selected.
                                      ui = {};
                                  } else if (key == 's') {
                                      // Tested before the rows and the scrolling, so 's' confirms
                                      // the selection and leaves the page alone.
                                      chosen = ui.selected;
                                  } else if (const auto row = ui.row(key, count())) {
                                      ui.selected = row;
                                  } else {
                                      // Last in the chain: it receives the keys that ui.row did
                                      // not match to a row.
                                      ui.scroll(key, count());
                                  }
                                  return frame();
                              }};
};

TEST(SpellScreens, listScrollsAndPicksRowsByKeyAndClick) {
    SpellScreensListScreen screen;
    // The first row goes 0, 1 with Down and 11 with PageDown; the click on the arrow takes it back
    // to 10 and PageUp to 0. The two clicks after that repeat the way down with the mouse, 10 and
    // then 11.
    EXPECT_TRUE(screen.driver.key(InputKey::Down));
    EXPECT_TRUE(screen.driver.key(InputKey::PageDown));
    EXPECT_EQ(screen.ui.first, 11U);
    EXPECT_TRUE(screen.driver.click(190, 28));  // scroll.icn up
    EXPECT_TRUE(screen.driver.key(InputKey::PageUp));
    EXPECT_EQ(screen.ui.first, 0U);
    EXPECT_TRUE(screen.driver.click(190, 80));  // the lower half of the bar pages down
    EXPECT_TRUE(screen.driver.click(190, 115));  // scroll.icn down
    EXPECT_EQ(screen.ui.first, 11U);
    EXPECT_TRUE(screen.driver.key('3'));
    // '3' is the third line of the page and not row 3: 11 + 2 = 13.
    EXPECT_EQ(screen.ui.selected, std::optional<std::uint64_t>(13));
    // Lines are 9 pixels high from y 28, so the tenth begins at 28 + 81 = 109. With the page at 11
    // it stands for row 11 + 9 = 20.
    EXPECT_TRUE(screen.driver.click(60, 28 + 9 * 9));  // the tenth line, as '0'
    EXPECT_EQ(screen.ui.selected, std::optional<std::uint64_t>(20));
    EXPECT_TRUE(screen.driver.key('s'));
    EXPECT_EQ(screen.chosen, std::optional<std::uint64_t>(20));
    // The first input was the Down key, not a click, so a key also shows its button as pressed.
    // The position is the one where spellScreensList paints that sprite.
    EXPECT_EQ(screen.driver.pressed.front(), (InputButton{"scroll.icn", 2, 187, 111}));

    std::vector<std::string> lines;
    for (std::uint64_t slot = 11; slot < 21; ++slot) lines.push_back(spellScreensCostRow(slot));
    EXPECT_TRUE(sameFrame(screen.driver.shown, spellScreensList(screen.members[0], true, lines, 9, kSpellScreensPoints, false)));

    // The second portrait switches to the Knight, who casts nothing.
    EXPECT_TRUE(screen.driver.click(kPartyPortraitX[1] + 3, 160));
    EXPECT_EQ(screen.member, 1U);
    // The whole frame has to match, so a page or selection left over from the Cleric would show
    // here.
    EXPECT_TRUE(sameFrame(screen.driver.shown,
                          spellScreensList(screen.members[1], false, {padded("NOT_A_SPELL_CASTER", "No caster")},
                                           std::nullopt, padded("SPELL_PTS", "SP") + " 0", false)));
}

TEST(SpellScreens, castAndQuickFightButtonsAnswerByClickAndKey) {
    VornCharacter cleric = spellScreensCleric(3);
    cleric.selectedSpell = 1;
    // The handler ignores the action and redraws the same window; this test is about which actions
    // the driver delivers.
    test::DialogDriver cast([] { return vornCastInput(true); }, [&](const InputAction&) {
        return drawVornCast(dialogDosText(), dialogBaseFrame(), dialogFont(), cleric, 0, spellScreensNames(),
                            test::dialogBlocks());
    });
    // Each click falls two pixels inside the left edge of a button, at 234, 261 and 288, and
    // stands for 'c', 'n' and Escape in that order.
    EXPECT_TRUE(cast.click(236, 110));
    EXPECT_TRUE(cast.click(263, 110));
    EXPECT_TRUE(cast.click(290, 110));
    // A click that hits no button returns false and delivers nothing, which is why five inputs
    // leave four actions in the list below.
    EXPECT_FALSE(cast.click(286, 110));  // between the buttons
    EXPECT_TRUE(cast.key('c'));
    EXPECT_EQ(cast.delivered, (std::vector<InputAction>{DialogKeyAction{'c'}, DialogKeyAction{'n'},
                                                        DialogKeyAction{InputKey::Escape}, DialogKeyAction{'c'}}));

    // The handler keeps drawing option 1 for member 0, so the last check expects that frame even
    // after the click on another portrait.
    test::DialogDriver quick([] { return vornQuickFightInput(); },
                             [&](const InputAction&) { return spellScreensQuickFight(1, 0); });
    EXPECT_TRUE(quick.click(245, 110));
    EXPECT_TRUE(quick.click(290, 120));
    EXPECT_TRUE(quick.key(InputKey::Enter));
    // The portrait at index 2 arrives as 258, which is kDialogMemberKey plus the index. The quick
    // fight window passes the switch on as a key and leaves the change of member to its caller.
    EXPECT_TRUE(quick.click(kPartyPortraitX[2] + 1, 151));
    EXPECT_EQ(quick.delivered, (std::vector<InputAction>{DialogKeyAction{'n'}, DialogKeyAction{InputKey::Escape},
                                                         DialogKeyAction{InputKey::Enter}, DialogKeyAction{258}}));
    EXPECT_TRUE(sameFrame(quick.shown, spellScreensQuickFight(1, 0)));
}

}  // namespace
}  // namespace kestrin
