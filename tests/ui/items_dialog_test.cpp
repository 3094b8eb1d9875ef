// The items dialog: its lines and headings in every mode, the checked names
// of a damaged category or class, the frame with its buttons and equip marks,
// the which-item prompt, and the dialog as the player drives it (category
// buttons, rows, the use button, the prompt).
#include <gtest/gtest.h>

#include "input/input_keys.h"
#include "support/model/characters.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/party_states.h"
#include "ui/dialog_layouts.h"
#include "ui/items_dialog.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::padded;

// Built on the first call and then shared by the tests. It is const, so no test can change it for
// the next.
const VornItemCatalog& itemsCatalog() {
    static const VornItemCatalog catalog;
    return catalog;
}

// Asks the catalog itself for the name, so these tests fix where the dialog puts a name and in
// which colour, not how the name is made up.
std::string itemsName(VornInventoryCategory category, std::uint8_t material, std::uint8_t id, std::uint8_t state,
                      unsigned colour) {
    return itemsCatalog().describe(category, VornItem{material, id, state, 0}).coloredName(colour);
}

// A bad index throws through at(), so a mistaken case fails loudly.
std::string itemsEntry(const char* key, std::size_t index) { return dialogDosText().table(key).at(index); }

// Makes a std::string, so that callers can join it to others with a plus sign.
std::string itemsScalar(const char* key) { return std::string(dialogDosText().scalar(key)); }

// A list text: the header, then the nine lines, each after a new line.
std::string itemsList(const char* key, const std::string& header, const std::vector<std::string>& lines) {
    // Writes nine lines whatever the number of items: a missing one is still a bare new line, and
    // any past the ninth would be dropped. A list of two items thus ends in seven empty lines.
    std::string text = header;
    for (std::size_t k = 0; k < 9; ++k) text += "\x0A" + (k < lines.size() ? lines[k] : std::string());
    return padded(key, text);
}

// Takes any member, category or slot without a check, which lets the damage tests ask for category
// 200 or member 6.
VornInventorySelection itemsSelection(std::uint64_t member, std::uint8_t category, std::optional<std::uint64_t> slot) {
    VornInventorySelection selection;
    selection.member = member;
    selection.category = category;
    selection.slot = slot;
    return selection;
}

// Covers the plain inventory, mode 0: its header names the member's class, and only here is a line
// coloured as selected.
TEST(ItemsDialog, inventoryLinesWithTheSelectedSlot) {
    auto party = test::dialogParty();
    // The literal is split because c is a hex digit: written together, "\x03c" would be one
    // character. The "\x03l" further down needs no split, as l is not a hex digit.
    const std::string header =
        "\x03" "c" + itemsEntry("CATEGORY_NAMES", 0) + "/Aldric/" + itemsEntry("CLASS_NAMES", 0) + "/ ";
    // The selected name is asked for in colour 15 and the other in 0. The colour appears twice on
    // a line, in its two-digit prefix and inside the name, and both must agree.
    const std::string sword = itemsName(VornInventoryCategory::Weapons, 40, 1, 2, 15);
    const std::string bow = itemsName(VornInventoryCategory::Weapons, 0, 30, 0, 0);
    // Slots count from 0 but lines from 1, so slot 0 gives "15 1" and slot 1 gives "00 2".
    EXPECT_EQ(vornItemsText(dialogDosText(), itemsCatalog(), *party, itemsSelection(0, 0, 0), 0),
              itemsList("X_FOR_THE_Y", header,
                        {padded("ITEMS_DIALOG_LINE1", "15 1 " + sword), padded("ITEMS_DIALOG_LINE1", "00 2 " + bow)}));
    // Without a selection every line is in colour 0.
    EXPECT_EQ(vornItemsText(dialogDosText(), itemsCatalog(), *party, itemsSelection(0, 0, std::nullopt), 0),
              itemsList("X_FOR_THE_Y", header,
                        {padded("ITEMS_DIALOG_LINE1", "00 1 " + itemsName(VornInventoryCategory::Weapons, 40, 1, 2, 0)),
                         padded("ITEMS_DIALOG_LINE1", "00 2 " + bow)}));
    // Miscellaneous items: left-aligned, with their charges.
    EXPECT_EQ(vornItemsText(dialogDosText(), itemsCatalog(), *party, itemsSelection(0, 3, 1), 0),
              itemsList("X_FOR_THE_Y",
                        "\x03l" + itemsEntry("CATEGORY_NAMES", 3) + "/Aldric/" + itemsEntry("CLASS_NAMES", 0) + "/" +
                            itemsScalar("FMT_CHARGES"),
                        {padded("ITEMS_DIALOG_LINE2",
                                "00 1 " + itemsName(VornInventoryCategory::Miscellaneous, 10, 37, 5, 0) + "=5")}));
    // A category whose first slot is empty.
    EXPECT_EQ(vornItemsText(dialogDosText(), itemsCatalog(), *party, itemsSelection(1, 2, std::nullopt), 0),
              itemsList("X_FOR_THE_Y",
                        "\x03" "c" + itemsEntry("CATEGORY_NAMES", 2) + "/Brenna/" + itemsEntry("CLASS_NAMES", 3) + "/ ",
                        {padded("NO_ITEMS_AVAILABLE", "No items")}));
}

// The spell modes use a shorter heading without the class or an alignment code, and its last word
// tells what the figures after the names are.
TEST(ItemsDialog, spellModesShowChargesOrPrices) {
    auto party = test::dialogParty();
    // A reference into the party, so the item put in below shows in each list drawn from it.
    VornCharacter& aldric = party->roster.characters[0];
    test::putItem(aldric.weapons, 2, 0, 35, 0, 0);  // an id past the price table
    const std::string name = "/Aldric/";
    // No slot is selected in these cases, so the names are all asked for in colour 0.
    const std::string sword = itemsName(VornInventoryCategory::Weapons, 40, 1, 2, 0);
    const std::string bow = itemsName(VornInventoryCategory::Weapons, 0, 30, 0, 0);
    const std::string odd = itemsName(VornInventoryCategory::Weapons, 0, 35, 0, 0);
    struct ModeCase {
        unsigned mode;
        std::vector<std::string> lines;
        // The key of a text, looked up when the case runs, and not the heading itself.
        const char* heading;
    };
    // Mode 11 puts a price on each line, and the weapon without one shows 1 where the shop's
    // display cost would be 0. Modes 4 and 7 are headed with charges, yet weapons get the line
    // form without a figure.
    const std::vector<ModeCase> cases{
        // The gold spell: buying prices, 1 without one (a sword of material 40 is 50 / 4).
        {11,
         {padded("ITEMS_DIALOG_LINE2", "00 1 " + sword + "=12"), padded("ITEMS_DIALOG_LINE2", "00 2 " + bow + "=25"),
          padded("ITEMS_DIALOG_LINE2", "00 3 " + odd + "=1")},
         "COST"},
        {4,
         {padded("ITEMS_DIALOG_LINE1", "00 1 " + sword), padded("ITEMS_DIALOG_LINE1", "00 2 " + bow),
          padded("ITEMS_DIALOG_LINE1", "00 3 " + odd)},
         "CHARGES"},
        {7,
         {padded("ITEMS_DIALOG_LINE1", "00 1 " + sword), padded("ITEMS_DIALOG_LINE1", "00 2 " + bow),
          padded("ITEMS_DIALOG_LINE1", "00 3 " + odd)},
         "CHARGES"},
    };
    // The mode is printed on failure, since the cases differ in little else.
    for (const ModeCase& c : cases) {
        EXPECT_EQ(vornItemsText(dialogDosText(), itemsCatalog(), *party, itemsSelection(0, 0, std::nullopt), c.mode),
                  itemsList("X_FOR_Y", itemsEntry("CATEGORY_NAMES", 0) + name + itemsScalar(c.heading), c.lines))
            << c.mode;
    }
    // Miscellaneous items under the enchant spell keep their charges.
    EXPECT_EQ(vornItemsText(dialogDosText(), itemsCatalog(), *party, itemsSelection(0, 3, std::nullopt), 6),
              itemsList("X_FOR_Y", itemsEntry("CATEGORY_NAMES", 3) + name + itemsScalar("CHARGES"),
                        {padded("ITEMS_DIALOG_LINE2",
                                "00 1 " + itemsName(VornInventoryCategory::Miscellaneous, 10, 37, 5, 0) + "=5")}));
}

// In mode 0 the category decides the first label, use for miscellaneous items and equip otherwise.
// In the other modes the mode alone picks a single label.
TEST(ItemsDialog, promptLabelsByModeAndCategory) {
    // Joins the looked-up labels with single spaces. The separator depends on the text so far
    // being empty, so none is put before the first label.
    const auto labels = [](std::initializer_list<const char*> keys) {
        std::string text;
        for (const char* key : keys) text += (text.empty() ? "" : " ") + itemsScalar(key);
        return text;
    };
    struct PromptCase {
        std::uint8_t category;
        unsigned mode;
        std::string text;
    };
    // Modes 11 and 2 share the gold label, and category 1 in mode 2 shows that it does not hang on
    // the category.
    for (const PromptCase& c : std::vector<PromptCase>{
             {0, 0, padded("ITEMS_DIALOG_TEXT1", labels({"BTN_EQUIP", "BTN_REMOVE", "BTN_DISCARD", "BTN_QUEST"}))},
             {3, 0, padded("ITEMS_DIALOG_TEXT1", labels({"BTN_USE", "BTN_REMOVE", "BTN_DISCARD", "BTN_QUEST"}))},
             {0, 6, padded("ITEMS_DIALOG_TEXT2", itemsScalar("BTN_ENCHANT"))},
             {3, 4, padded("ITEMS_DIALOG_TEXT2", itemsScalar("BTN_RECHARGE"))},
             {0, 11, padded("ITEMS_DIALOG_TEXT2", itemsScalar("BTN_GOLD"))},
             {1, 2, padded("ITEMS_DIALOG_TEXT2", itemsScalar("BTN_GOLD"))}}) {
        // The category is cast to int for the message, because a std::uint8_t would print as a
        // character.
        EXPECT_EQ(vornItemsPromptText(dialogDosText(), c.category, c.mode), c.text) << int(c.category) << "/" << c.mode;
    }
}

// Category, class and member are all used as indexes, and a bad one must throw before any frame is
// returned.
TEST(ItemsDialog, damagedCategoryOrClassDrawsNothing) {
    auto party = test::dialogParty();
    // Four categories are numbered 0 to 3, so 4 is the first bad one. The second pair tries a far
    // value in a spell mode, which has its own heading.
    for (const auto& [category, mode] : std::vector<std::pair<std::uint8_t, unsigned>>{{4, 0}, {200, 11}}) {
        EXPECT_THROW(drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), itemsCatalog(), *party,
                                   itemsSelection(0, category, std::nullopt), test::dialogBlocks(), mode),
                     std::out_of_range);
    }
    party->roster.characters[0].characterClass = 11;  // past the eleven class names
    EXPECT_THROW(drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), itemsCatalog(), *party,
                               itemsSelection(0, 0, std::nullopt), test::dialogBlocks(), 0),
                 std::out_of_range);
    // Written as a try block because EXPECT_THROW checks only the type, and here the message
    // matters: it tells a bad member from a failed table lookup.
    try {
        drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), itemsCatalog(), *party,
                      itemsSelection(6, 0, std::nullopt), {}, 0);
        // Reached only when the draw did not throw, so a silent success counts as a failure.
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Party index outside the active Vorn party");
    }
}

// The two windows, then the buttons, marks and highlight painted where the
// player sees them.
IndexedFrame itemsPicture(const VornPartyState& party, const VornInventorySelection& selection, unsigned mode,
                          const std::vector<test::DialogSpriteCall>& blocks) {
    // The prompt window is drawn first and the list over it. They share rows, as the list reaches
    // down to 108 and the prompt starts at 101, so swapping the two would change the picture.
    IndexedFrame expected = VornTextRenderer(dialogFont())
                                .render(dialogBaseFrame(), vornItemsPromptText(dialogDosText(), selection.category, mode),
                                        test::dialogWindowOptions(0, 101, 320, 146))
                                .frames.at(0);
    // Renders onto the frame from the step above, not onto the base frame, which would lose the
    // prompt window.
    expected = VornTextRenderer(dialogFont())
                   .render(expected, vornItemsText(dialogDosText(), itemsCatalog(), party, selection, mode),
                           test::dialogWindowOptions(0, 0, 320, 108))
                   .frames.at(0);
    // Painted last and in the order given, since a later block covers an earlier one.
    for (const test::DialogSpriteCall& b : blocks) test::paintDialogBlock(expected, b.name, b.frame, b.x, b.y);
    return expected;
}

// The expected button row. A special value other than 0 replaces the frame of the fifth button; 0
// leaves it its usual frame 8.
std::vector<test::DialogSpriteCall> itemsButtons(const char* icon, unsigned count, unsigned special) {
    std::vector<test::DialogSpriteCall> blocks;
    for (unsigned k = 0; k < count; ++k) {
        // Buttons stand 34 apart from x 12. In a row of six the last one leaves the series: it
        // goes to 284, where the ninth of nine would stand (12 + 34 * 8), and not to 182.
        const int x = k == 5 && count == 6 ? 284 : 12 + 34 * int(k);
        blocks.push_back({icon, k == 4 && special ? special : 2 * k, x, 109});
    }
    return blocks;
}

// Checks each case twice, by the logged calls and by the pixels, so a wrong call and a wrong order
// of windows both show.
TEST(ItemsDialog, framesWithButtonsMarksAndHighlight) {
    auto party = test::dialogParty();
    // Brenna, a cleric, wields a mace and carries a long sword she may not use.
    test::putItem(party->roster.characters[5].weapons, 1, 0, 1, 0, 0);
    struct FrameCase {
        // A place in the active party, not in the roster: member 1 is Brenna, who is kept in
        // roster slot 5.
        std::uint64_t member;
        std::uint8_t category;
        unsigned mode;
        std::vector<test::DialogSpriteCall> blocks;
    };
    auto weapons = itemsButtons("items.icn", 9, 0);
    weapons.push_back({"equip.icn", 1, 8, 18});
    weapons.push_back({"equip.icn", 14, 8, 27});
    weapons.push_back({"global.icn", 8, 44, 149});
    // Miscellaneous items turn the fifth button into the use button, frame 18. No equip mark is
    // expected for them.
    auto misc = itemsButtons("items.icn", 9, 18);
    misc.push_back({"global.icn", 8, 9, 149});
    // The gold spell has its own icon file and only six buttons, but equipped armour keeps its
    // mark.
    auto gold = itemsButtons("buy.icn", 6, 0);
    gold.push_back({"equip.icn", 3, 8, 18});
    gold.push_back({"global.icn", 8, 9, 149});
    const std::vector<FrameCase> cases{{1, 0, 0, weapons}, {0, 3, 0, misc}, {0, 1, 11, gold}};
    for (const FrameCase& c : cases) {
        // Slot 0 is selected in each case, so the picture also contains a coloured line.
        const VornInventorySelection selection = itemsSelection(c.member, c.category, 0);
        std::vector<test::DialogSpriteCall> log;
        const IndexedFrame drawn = drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), itemsCatalog(),
                                                 *party, selection, test::dialogBlocks(&log), c.mode);
        // Compared as a whole list, so the order counts: buttons, then marks, then the highlight.
        EXPECT_EQ(log, c.blocks) << int(c.category) << "/" << c.mode;
        EXPECT_TRUE(test::sameFrame(drawn, itemsPicture(*party, selection, c.mode, c.blocks)));
    }
    // Without a drawer: the two windows alone.
    const VornInventorySelection selection = itemsSelection(1, 0, 0);
    // An empty callback must leave out the buttons, the marks and the highlight, while both
    // windows stay as they are.
    EXPECT_TRUE(test::sameFrame(drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), itemsCatalog(), *party,
                                              selection, {}, 0),
                                itemsPicture(*party, selection, 0, {})));
}

TEST(ItemsDialog, whichItemPrompt) {
    // The action's name comes from the text table, so action 2 asks with the third entry.
    IndexedFrame expected = VornTextRenderer(dialogFont())
                                .render(dialogBaseFrame(),
                                        padded("WHICH_ITEM", "Which " + itemsEntry("ITEM_ACTIONS", 2) + "?"),
                                        test::dialogWindowOptions(50, 103, 266, 139))
                                .frames.at(0);
    // The button lies 8 below the window's top: 103 + 8 = 111.
    test::paintDialogBlock(expected, "esc.icn", 0, 235, 111);
    EXPECT_TRUE(test::sameFrame(
        drawVornItemSelection(dialogDosText(), dialogBaseFrame(), dialogFont(), 2, test::dialogBlocks()), expected));
    // The table's size is the first action without a name. Reading it here keeps the check right
    // if actions are added.
    const std::size_t actions = dialogDosText().table("ITEM_ACTIONS").size();
    EXPECT_THROW(drawVornItemSelection(dialogDosText(), dialogBaseFrame(), dialogFont(), unsigned(actions), {}),
                 std::out_of_range);
}

// The inventory as its flow keeps it: member, category, selected slot, the
// pending action of the which-item prompt.
struct ItemsScreen {
    std::unique_ptr<VornPartyState> party = test::dialogParty();
    VornInventorySelection selection = itemsSelection(0, 0, std::nullopt);
    // Whether it holds a value tells if the prompt is open. The value cannot tell, since 0 is a
    // real action.
    std::optional<unsigned> prompt;  // the action asked about
    std::vector<unsigned> used;      // slots the use button was pressed on
    // The accepted input is worked out from the current state: whether the open category is
    // miscellaneous, and whether the prompt is showing.
    test::DialogDriver driver{[this] { return vornItemsInput(selection.category == 3, prompt.has_value()); },
                              [this](const InputAction& action) {
                                  // Expects a key action. Any other kind would make std::get throw
                                  // and fail the test.
                                  const unsigned key = std::get<DialogKeyAction>(action).key;
                                  // The position of a letter is its category number: w is 0, a is
                                  // 1, c is 2 and m is 3. Cutting a member key to a char is
                                  // harmless, as 256 to 261 become 0 to 5, which match no letter.
                                  const std::string categories = "wacm";
                                  // Tested first, so that while the prompt is open no key can
                                  // change the category or the member.
                                  if (prompt) {
                                      // Only a digit sets a slot, and '1' gives slot 0. The slot
                                      // is not compared with the number of items held.
                                      if (key >= '1' && key <= '9') selection.slot = key - '1';
                                      // Any key that gets here closes the prompt, so Escape ends
                                      // it without touching the slot.
                                      prompt.reset();
                                  } else if (categories.find(char(key)) != std::string::npos) {
                                      selection.category = std::uint8_t(categories.find(char(key)));
                                      // A slot belongs to the list it was chosen in, so a new
                                      // category starts without one.
                                      selection.slot.reset();
                                  } else if (key >= '1' && key <= '9') {
                                      selection.slot = key - '1';
                                  } else if (key >= 256 && key <= 261) {
                                      // The six keys from 256 up select members 0 to 5. Unlike a
                                      // change of category, this keeps the selected slot.
                                      selection.member = key - 256;
                                  } else if (key == 'u') {
                                      if (selection.slot) {
                                          // Only notes the slot. The item itself is not changed,
                                          // so the tests can press use again on the same party.
                                          used.push_back(unsigned(*selection.slot));
                                      } else {
                                          prompt = 0;
                                      }
                                  }
                                  // Drawn after the state has changed, so the driver gets the new
                                  // picture.
                                  return frame();
                              }};

    // Draws the present state in mode 0. It changes nothing, so tests can call it to get the frame
    // that the driver should have received.
    IndexedFrame frame() const {
        IndexedFrame out = drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), itemsCatalog(), *party,
                                         selection, test::dialogBlocks(), 0);
        // Drawn over the finished dialog, because the prompt is a small window that leaves the
        // rest in view.
        if (prompt) out = drawVornItemSelection(dialogDosText(), out, dialogFont(), *prompt, test::dialogBlocks());
        return out;
    }
};

// One session played through in order: each step relies on the category, slot or prompt left by
// the one before.
TEST(ItemsDialog, categoriesRowsAndTheUseButton) {
    ItemsScreen screen;
    // The second button, at x 46, clicked on its top left corner.
    EXPECT_TRUE(screen.driver.click(12 + 34 * 1, 109));  // armour
    EXPECT_EQ(screen.selection.category, 1);
    EXPECT_TRUE(screen.driver.key('m'));
    EXPECT_EQ(screen.selection.category, 3);
    // The fifth button is the use button now; without a slot it asks which item.
    EXPECT_TRUE(screen.driver.click(12 + 34 * 4 + 23, 128));
    // The click at 171,128 lies 23 and 19 pixels in from the button's corner at 148,109. Changing
    // category had cleared the slot, so use had to ask.
    ASSERT_TRUE(screen.prompt);
    EXPECT_TRUE(test::sameFrame(screen.driver.frames.back(), screen.frame()));
    // False means that the driver did not take the key, so the prompt must still be open for the
    // click that follows.
    EXPECT_FALSE(screen.driver.key('m'));  // the prompt takes rows and Escape only
    EXPECT_TRUE(screen.driver.click(8, 20));  // the first row
    EXPECT_FALSE(screen.prompt);
    // The click answered the prompt: it set the slot and closed the window, but did not use the
    // item.
    EXPECT_EQ(screen.selection.slot, std::optional<std::uint64_t>(0));
    // With a slot chosen, the same key now records a use instead of asking again.
    EXPECT_TRUE(screen.driver.key('u'));
    EXPECT_EQ(screen.used, std::vector<unsigned>{0});
    ASSERT_FALSE(screen.driver.pressed.empty());
    // The use button counts as pressed although the letter key was used, with its special frame 18
    // at x 148, which is 12 + 34 * 4.
    EXPECT_EQ(screen.driver.pressed.back(), (InputButton{"items.icn", 18, 148, 109}));

    // Rows 1 to 9 by key and click; the ninth row ends at y 100.
    EXPECT_TRUE(screen.driver.key('w'));
    // The second key picks slot 1. Going back to weapons just before had cleared slot 0.
    EXPECT_TRUE(screen.driver.key('2'));
    EXPECT_EQ(screen.selection.slot, std::optional<std::uint64_t>(1));
    // The last column and the ninth row. Aldric has only two weapons, but an empty row can be
    // selected as well.
    EXPECT_TRUE(screen.driver.click(262, 99));
    EXPECT_EQ(screen.selection.slot, std::optional<std::uint64_t>(8));
    // One pixel further right is outside the rows, so the click is not taken and slot 8 stays
    // selected.
    EXPECT_FALSE(screen.driver.click(263, 99));
    // F2 is the second member key, so it selects member 1.
    EXPECT_TRUE(screen.driver.key(InputKey::F2));
    EXPECT_EQ(screen.selection.member, 1u);
    // The last frame must show Brenna's list, drawn from the state after the key.
    EXPECT_TRUE(test::sameFrame(screen.driver.frames.back(), screen.frame()));
}

}  // namespace
}  // namespace kestrin
