// The character dialog and the items screen of the event flow, played
// through the session's calls: the sheet opened from a portrait, its cursor
// and popups, the items screen's selection, transfers and equipment without
// a journey (the party rules) and with one (the journey's publications),
// the epoch that makes a captured selection stale, the error scroll, the
// summaries and journals, and the Inn's hand-over to the sheet.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "model/inventory.h"
#include "formats/text_renderer.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/journal_resources.h"
#include "ui/character_sheet.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/inventory_messages.h"
#include "ui/items_dialog.h"
#include "ui/journal.h"
#include "ui/quick_reference.h"

namespace kestrin {
namespace {

using Category = VornInventoryCategory;

// Two items that differ only in their second value, so a comparison shows which slot an item came
// from. Their last two values are zero; the cursed and worn item further down sets both, as {0, 1,
// 0x40, 1}.
constexpr VornItem kDialogSword{0, 1, 0, 0};
constexpr VornItem kDialogDagger{0, 3, 0, 0};
// The largest value the epoch's type can hold. The epoch test counts back from it, since reaching
// it by real steps is out of the question.
constexpr std::uint64_t kDialogEpochEnd = std::numeric_limits<std::uint64_t>::max();

// A session without a journey whose first member carries a sword and a
// dagger, the dialog's sprites painted as blocks and the journal resources
// of our own texts.
struct DialogPlay {
    // The session is started and settled before the items are written, so the party already exists
    // when its members are changed. The error observer captures this, so a DialogPlay must stay
    // where it was built: a copy would still report into the first object's list.
    DialogPlay() : play(test::FlowPlaySetup{}) {
        play.start();
        play.settle();
        play.member(0).weapons[0] = kDialogSword;
        play.member(0).weapons[1] = kDialogDagger;
        // Sprites become plain blocks, so the flow's frames can be compared pixel for pixel with
        // pictures the tests draw themselves using test::dialogBlocks().
        flow().drawDialogSprite = [](IndexedFrame& frame, const char* name, std::uint32_t index, int x, int y) {
            test::paintDialogBlock(frame, name, index, x, y);
        };
        // The flag is inverted on purpose: the flow asks with true for quests, while
        // JournalResourceFile takes true for the awards, as the awards test below does when it
        // builds its expected lines.
        flow().journalResource = [](bool quests) { return test::JournalResourceFile(!quests).bytes(); };
        flow().errorObserver = [this](const std::string& text) { errors.push_back(text); };
    }

    VornEventFlow& flow() { return *play.flow; }
    const VornDosText& texts() { return flow().dosText(); }
    std::string text(const char* key) { return std::string(texts().scalar(key)); }
    // Presses a dialog key; false when the shown context did not deliver it.
    bool key(std::uint32_t code) { return play.press(DialogKeyAction{code}); }
    // Turns a position in the party into the id of the character standing there. The at() call
    // throws for a position past the party's end.
    std::uint8_t roster(std::size_t position) { return play.party.party.members.at(position); }
    // Returns a reference into the live party, so a test can change a pack behind the flow's back
    // and later read what the flow did to it.
    VornItemPack& weapons(std::size_t position) { return play.member(position).weapons; }

    // The sheet of member 0's items screen, opened from the portrait.
    void openItems() {
        // A failed ASSERT leaves this helper but not the test that called it, so a test whose
        // sheet did not open runs on and fails at its own checks.
        ASSERT_TRUE(play.press(SelectMemberAction{0}));
        ASSERT_TRUE(key('i'));
    }

    // Public on purpose: tests reach through it for the clock, the shown frame and the input
    // context.
    test::FlowPlay play;
    std::vector<std::string> errors;
};

TEST(CharacterDialog, aPortraitOpensTheSheetAndEscapeShowsTheSceneAgain) {
    DialogPlay p;
    // Kept before the sheet opens, because it serves twice: as the background of the expected
    // sheet and as the picture Escape must bring back.
    const IndexedFrame scene = p.play.shown;
    ASSERT_TRUE(p.play.press(SelectMemberAction{1}));

    VornEventFlow& flow = p.flow();
    EXPECT_EQ(flow.dialogMode, 1u);
    EXPECT_EQ(flow.inventory.view, 1u);
    EXPECT_TRUE(flow.sheetOpen);
    EXPECT_FALSE(flow.itemsOpen);
    EXPECT_EQ(flow.inventory.member, 1u);
    // The selection holds the roster id beside the party position, and the two must name the same
    // character.
    EXPECT_EQ(flow.inventory.rosterId, p.roster(1));
    EXPECT_EQ(flow.sheetCursor, 0u);
    EXPECT_FALSE(flow.sheetBlink);
    // The deadline counts from the clock at opening, so this equality holds only while the test
    // has not advanced the time.
    EXPECT_EQ(flow.sheetBlinkDeadline, PresentationClock::afterMilliseconds(p.play.milliseconds, 4));
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornSheet(p.texts(), scene, test::dialogFont(), p.play.party, 1,
                                                           0, false, test::dialogBlocks())));
    ASSERT_TRUE(p.play.context.dialog);
    EXPECT_STREQ(p.play.context.dialog->name, "SHEET");
    EXPECT_TRUE(p.flow().blocksGameplay());

    // The blink flips at its deadline, four DOS ticks on.
    p.play.advanceToDeadline();
    // The update reports true because the blink took its step and the picture changed.
    ASSERT_TRUE(p.play.update());
    EXPECT_TRUE(flow.sheetBlink);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornSheet(p.texts(), scene, test::dialogFont(), p.play.party, 1,
                                                           0, true, test::dialogBlocks())));

    ASSERT_TRUE(p.play.press(CancelInteractionAction{}));
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_EQ(flow.inventory.view, 0u);
    EXPECT_FALSE(flow.sheetOpen);
    // Closing clears the roster id as well, so no character stays remembered for the next opening.
    EXPECT_FALSE(flow.inventory.rosterId);
    EXPECT_TRUE(test::sameFrame(p.play.shown, scene));
}

TEST(CharacterDialog, theSheetCursorStaysOnTheGridAndTwentyHighlightsNothing) {
    struct Case {
        std::uint32_t from;
        std::uint32_t key;
        std::uint32_t to;
    };
    // Fields run down in columns of five, so Up and Down move by 1 and Left and Right by 5: from
    // 7, Left gives 2 and Right gives 12. A move off the grid is dropped, as from 3 Left or 16
    // Right (21). Position 20 lies past the last field and is reached from 19 Down or 15 Right.
    const std::vector<Case> cases = {
        {0, InputKey::Up, 0},      {0, InputKey::Left, 0},   {3, InputKey::Left, 3},
        {19, InputKey::Down, 20},  {20, InputKey::Down, 20}, {20, InputKey::Up, 19},
        {15, InputKey::Right, 20}, {16, InputKey::Right, 16}, {19, InputKey::Right, 19},
        {7, InputKey::Left, 2},    {7, InputKey::Right, 12},  {1009, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        // A fresh session for each case, so a popup opened by one case cannot swallow the key of
        // the next.
        DialogPlay p;
        ASSERT_TRUE(p.play.press(SelectMemberAction{0}));
        // In such a row the from column is itself the key and the key column is unused. A button's
        // field is its code less 1001, so 1009 gives field 8.
        if (c.from >= 1001) {
            // A field button moves the cursor there and opens its popup.
            ASSERT_TRUE(p.key(c.from));
            EXPECT_EQ(p.flow().sheetCursor, c.to);
            EXPECT_TRUE(p.flow().sheetPopup);
            continue;
        }
        p.flow().sheetCursor = c.from;
        ASSERT_TRUE(p.key(c.key));
        EXPECT_EQ(p.flow().sheetCursor, c.to);
    }

    // On 20 Enter opens nothing.
    DialogPlay p;
    ASSERT_TRUE(p.play.press(SelectMemberAction{0}));
    // Set directly, since walking there would take twenty presses that the table above already
    // covers.
    p.flow().sheetCursor = 20;
    ASSERT_TRUE(p.play.press(AcknowledgeAction{}));
    EXPECT_FALSE(p.flow().sheetPopup);
    EXPECT_FALSE(p.flow().summaryOpen);
}

TEST(CharacterDialog, aPopupOrAnErrorIsDismissedByTheNextActionAlone) {
    DialogPlay p;
    ASSERT_TRUE(p.play.press(SelectMemberAction{0}));
    // Two steps down put the cursor on field 2, the number the expected popup is built from below.
    ASSERT_TRUE(p.key(InputKey::Down));
    ASSERT_TRUE(p.key(InputKey::Down));
    // Taken after the moves and with no time passing afterwards, so the blink cannot differ and
    // the dismissed popup must uncover exactly this picture.
    const IndexedFrame sheet = p.play.shown;
    ASSERT_TRUE(p.key(InputKey::Enter));
    ASSERT_TRUE(p.flow().sheetPopup);
    const VornDialogPopup popup = vornSheetPopup(p.texts(), p.play.party, 0, 2);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornPopup(sheet, test::dialogFont(), popup)));
    EXPECT_TRUE(p.play.context.dialog->anyKey);

    ASSERT_TRUE(p.key(InputKey::Down));  // only takes the popup away
    EXPECT_FALSE(p.flow().sheetPopup);
    // Still 2 and not 3: the Down that dismissed the popup was used up and did not move the cursor
    // too.
    EXPECT_EQ(p.flow().sheetCursor, 2u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, sheet));

    // Without a journey the exchange is refused in the error scroll.
    ASSERT_TRUE(p.key('e'));
    EXPECT_FALSE(p.flow().exchangeOpen);
    EXPECT_EQ(p.flow().errorText, "Exchange requires an active Journey");
    // The observer hears the same text the scroll shows, and hears it once.
    EXPECT_EQ(p.errors, std::vector<std::string>{"Exchange requires an active Journey"});
    ASSERT_TRUE(p.play.press(CancelInteractionAction{}));  // dismisses, does not close
    EXPECT_FALSE(p.flow().errorText);
    EXPECT_EQ(p.flow().dialogMode, 1u);
}

TEST(CharacterDialog, memberKeysOfTheSheetSwitchMembersWithinTheParty) {
    DialogPlay p;
    ASSERT_TRUE(p.play.press(SelectMemberAction{0}));
    const std::uint64_t epoch = p.flow().inventoryEpoch;
    // Member keys start at 256, so 258 is the portrait at position 2.
    ASSERT_TRUE(p.key(258));
    EXPECT_EQ(p.flow().inventory.member, 2u);
    EXPECT_EQ(p.flow().inventory.rosterId, p.roster(2));
    // A switch of member advances the epoch by one, which makes a selection captured for the
    // previous member stale.
    EXPECT_EQ(p.flow().inventoryEpoch, epoch + 1);

    // A party of three has no fourth portrait.
    ASSERT_TRUE(p.key(259));
    EXPECT_EQ(p.flow().inventory.member, 2u);
    EXPECT_EQ(p.flow().inventoryEpoch, epoch + 1);
}

TEST(CharacterDialog, fieldFourteenOpensTheAwardsJournalAndQOpensTheQuickReference) {
    DialogPlay p;
    ASSERT_TRUE(p.play.press(SelectMemberAction{1}));
    const IndexedFrame sheet = p.play.shown;
    // Button 1015 less 1001 is field 14, the one field that opens a journal where the others open
    // a popup.
    ASSERT_TRUE(p.key(1015));
    // The journal lies over the sheet as it was before the button moved the cursor, so its base
    // still shows the cursor on field 0. The sheet is redrawn with the cursor on 14 only once the
    // journal closes.
    EXPECT_TRUE(test::sameFrame(p.flow().summaryBase, sheet));
    EXPECT_FALSE(p.flow().sheetPopup);
    ASSERT_TRUE(p.flow().summaryOpen);
    EXPECT_EQ(p.flow().summaryKind, 4u);
    EXPECT_EQ(p.flow().journal.page, VornJournalPage::awards);
    EXPECT_STREQ(p.play.context.dialog->name, vornJournalInput(true).name);
    const std::vector<std::string> lines =
        vornAwardLines(p.texts(), p.play.member(1), test::JournalResourceFile(true).texts);
    EXPECT_EQ(p.flow().journalLines(), lines);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornJournal(p.texts(), sheet, test::dialogFont(), p.flow().journal,
                                                             lines, test::dialogBlocks(), &p.play.member(1))));

    ASSERT_TRUE(p.key(InputKey::Escape));  // closes the journal, not the sheet
    EXPECT_FALSE(p.flow().summaryOpen);
    EXPECT_TRUE(p.flow().journalStrings.empty());
    EXPECT_EQ(p.flow().dialogMode, 1u);
    EXPECT_EQ(p.flow().sheetCursor, 14u);
    // The redraw starts from the scene kept in inventoryBase and not from the journal's base,
    // which would leave the old cursor in the picture.
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornSheet(p.texts(), p.flow().inventoryBase, test::dialogFont(),
                                                           p.play.party, 1, 14, false, test::dialogBlocks())));

    const IndexedFrame sheetAt14 = p.play.shown;
    ASSERT_TRUE(p.key('q'));
    EXPECT_EQ(p.flow().summaryKind, 0u);
    // The list holds the positions of the three party members, here in their plain order.
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornQuickReference(p.texts(), sheetAt14, test::dialogFont(),
                                                                    p.play.party, {0, 1, 2})));
    ASSERT_TRUE(p.play.press(YesAction{}));  // any action closes it
    EXPECT_FALSE(p.flow().summaryOpen);
    EXPECT_TRUE(test::sameFrame(p.play.shown, sheetAt14));

    // A missing provider is reported by an exception, so a session wired without one fails at the
    // call and not with an empty journal.
    p.flow().journalResource = nullptr;
    EXPECT_EQ(test::thrownBy([&] { p.flow().openJournal(false); }), "Journal text provider is missing");
}

TEST(CharacterDialog, aSlotIsSelectedArmedAndDeselectedByItsOwnNumber) {
    DialogPlay p;
    p.openItems();
    VornEventFlow& flow = p.flow();
    EXPECT_TRUE(flow.itemsOpen);
    EXPECT_EQ(flow.inventory.category, 0u);
    EXPECT_STREQ(p.play.context.dialog->name, "ITEMS");
    EXPECT_TRUE(p.play.context.dialog->keepQueueOnEscape);  // over the sheet, nothing pending

    // The keys count from 1 and the slots from 0, so '2' selects slot 1, the dagger.
    ASSERT_TRUE(p.key('2'));
    EXPECT_EQ(flow.inventory.slot, 1u);
    EXPECT_EQ(flow.selectedItem, kDialogDagger);
    ASSERT_TRUE(flow.equipmentSelection);
    // The armed selection records the epoch, slot and item as they were at the key press. Later
    // calls hold these against the current state before they touch the pack.
    EXPECT_EQ(flow.equipmentSelection->epoch, flow.inventoryEpoch);
    EXPECT_EQ(flow.equipmentSelection->slot, 1u);
    EXPECT_EQ(flow.equipmentSelection->item, kDialogDagger);
    EXPECT_TRUE(flow.validEquipmentSelection(*flow.equipmentSelection));
    EXPECT_FALSE(flow.canSave());  // an armed selection blocks saving

    ASSERT_TRUE(p.key('1'));  // another slot: selected instead
    EXPECT_EQ(flow.inventory.slot, 0u);
    EXPECT_EQ(flow.selectedItem, kDialogSword);
    ASSERT_TRUE(p.key('1'));  // the same slot: deselected
    EXPECT_FALSE(flow.inventory.slot);
    // Deselecting resets the remembered item to the blank one too, so slot, item and armed
    // selection go together.
    EXPECT_EQ(flow.selectedItem, VornItem{});
    EXPECT_FALSE(flow.equipmentSelection);

    // The pack holds two weapons, so slot 4 is empty.
    ASSERT_TRUE(p.key('5'));  // an empty slot selects nothing
    EXPECT_FALSE(flow.inventory.slot);

    // The items are drawn over the scene the sheet opened on.
    ASSERT_TRUE(p.key('2'));
    VornInventorySelection shown = flow.inventory;
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornItems(p.texts(), flow.inventoryBase, test::dialogFont(),
                                                           *flow.catalog, p.play.party, shown, test::dialogBlocks(),
                                                           kVornItemsInventory)));
}

TEST(CharacterDialog, aMemberKeyTransfersTheSelectedItemOrSwitchesTheMember) {
    DialogPlay p;
    p.openItems();
    ASSERT_TRUE(p.key('1'));
    // With a slot selected a member key means giving: the sword goes to position 2. Without a
    // selection the same key would change the member shown.
    ASSERT_TRUE(p.key(258));
    // A reference to the flow's own report, read after the key; it stays valid as long as p does.
    const VornTransferResult& report = p.flow().transferReport;
    EXPECT_EQ(report.status, VornTransferStatus::Transferred);
    EXPECT_EQ(report.sourceOwner, p.roster(0));
    EXPECT_EQ(report.destinationOwner, p.roster(2));
    EXPECT_EQ(p.weapons(2)[0], kDialogSword);
    EXPECT_EQ(p.weapons(0)[0], kDialogDagger);  // the pack closed up
    EXPECT_FALSE(p.flow().inventory.slot);
    EXPECT_EQ(p.flow().selectedItem, VornItem{});
    EXPECT_EQ(p.flow().inventory.member, 0u);  // still showing the giver

    // The transfer cleared the slot, so the key has its other meaning now and the sword is not
    // moved a second time.
    ASSERT_TRUE(p.key(258));  // nothing selected: shows member 2
    EXPECT_EQ(p.flow().inventory.member, 2u);
    EXPECT_EQ(p.flow().inventory.rosterId, p.roster(2));
    EXPECT_EQ(p.weapons(2)[0], kDialogSword);
}

TEST(CharacterDialog, aPackChangedUnderTheSelectionRefusesTransferAndEquipment) {
    // Differs from both the sword and the dagger, so the change in the slot can be noticed by
    // comparing items.
    const VornItem replaced{0, 4, 0, 0};
    {
        DialogPlay p;
        p.openItems();
        ASSERT_TRUE(p.key('1'));
        // Written straight into the party, so the flow is not told and its epoch stands still.
        // What gives the change away is that the slot no longer holds the item remembered at
        // selection.
        p.weapons(0)[0] = replaced;
        ASSERT_TRUE(p.key(257));
        EXPECT_EQ(p.flow().transferReport.status, VornTransferStatus::SelectionChanged);
        // A refused transfer reports a blank item, since nothing moved.
        EXPECT_EQ(p.flow().transferReport.item, VornItem{});
        EXPECT_EQ(p.weapons(0)[0], replaced);
        EXPECT_EQ(p.weapons(1)[0], VornItem{});
        EXPECT_FALSE(p.flow().inventory.slot);
    }
    {
        DialogPlay p;
        p.openItems();
        ASSERT_TRUE(p.key('1'));
        p.weapons(0)[0] = replaced;
        // Called directly. This path answers in inventoryNotice, while the transfer above answers
        // in transferReport.
        p.flow().handleEquipment(VornEquipmentOperation::Equip);
        EXPECT_EQ(p.flow().inventoryNotice, "Selection changed; select again");
        EXPECT_FALSE(p.flow().equipmentReport);
        EXPECT_FALSE(p.flow().inventory.slot);
        EXPECT_EQ(p.weapons(0)[0], replaced);
        // The frame value stays 0, so the replacement was not put on in place of the selected
        // sword.
        EXPECT_EQ(p.weapons(0)[0].frame.get(), 0);
    }
}

TEST(CharacterDialog, equipmentRefusalsNameTheirReason) {
    struct Case {
        const char* name;
        std::function<void(DialogPlay&)> arrange;
        const char* notice;
    };
    // The second case has no slot selected either, yet it gets the miscellaneous notice: the
    // category is judged before the selection.
    const std::vector<Case> cases = {
        {"nothing selected", [](DialogPlay&) {}, "Select an occupied item"},
        {"miscellaneous", [](DialogPlay& p) { ASSERT_TRUE(p.key('m')); }, "Misc equipment is unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogPlay p;
        p.openItems();
        c.arrange(p);
        // A copy and not a reference, or the comparison after the call would hold the pack against
        // itself.
        const VornItemPack before = p.weapons(0);
        p.flow().handleEquipment(VornEquipmentOperation::Equip);
        EXPECT_EQ(p.flow().inventoryNotice, c.notice);
        EXPECT_EQ(p.weapons(0), before);
        EXPECT_FALSE(p.flow().equipmentReport);
    }
}

TEST(CharacterDialog, cursedAndFullTransfersShowTheirTexts) {
    {
        DialogPlay p;
        p.weapons(0)[0] = VornItem{0, 1, 0x40, 1};  // cursed and worn
        p.openItems();
        ASSERT_TRUE(p.key('1'));
        ASSERT_TRUE(p.key(257));
        EXPECT_EQ(p.flow().transferReport.status, VornTransferStatus::CursedItem);
        EXPECT_EQ(p.flow().errorText, p.text("CANNOT_REMOVE_CURSED_ITEM"));
        EXPECT_EQ(p.errors, std::vector<std::string>{p.text("CANNOT_REMOVE_CURSED_ITEM")});
        // The error scroll's layout has no name, and EXPECT_STREQ accepts null on both sides. Its
        // any-key flag is what lets the next action dismiss it.
        EXPECT_STREQ(p.play.context.dialog->name, nullptr);
        EXPECT_TRUE(p.play.context.dialog->anyKey);
    }
    {
        DialogPlay p;
        // Every slot of the receiver is filled, the last included, so there is no place left for
        // the sword.
        for (VornItem& item : p.weapons(1)) item = kDialogDagger;
        p.openItems();
        ASSERT_TRUE(p.key('1'));
        ASSERT_TRUE(p.key(257));
        EXPECT_EQ(p.flow().transferReport.status, VornTransferStatus::DestinationTailFull);
        const std::string receiver = vornLiteralText(p.play.member(1).name.get());
        EXPECT_EQ(p.flow().errorText, vornBackpackFull(p.texts(), Category::Weapons, receiver));
        // A refused transfer leaves the giver's pack as it was.
        EXPECT_EQ(p.weapons(0)[0], kDialogSword);
    }
}

TEST(CharacterDialog, optionKeysOutsideTheirPackAndOnEmptyPacks) {
    // 'u' on weapons and 'e' on miscellaneous items change nothing.
    {
        DialogPlay p;
        p.openItems();
        const std::uint64_t epoch = p.flow().inventoryEpoch;
        ASSERT_TRUE(p.key('u'));
        EXPECT_FALSE(p.flow().pendingOption);
        EXPECT_EQ(p.flow().inventoryEpoch, epoch);
        p.play.member(0).miscellaneous[0] = VornItem{1, 1, 3, 0};
        ASSERT_TRUE(p.key('m'));
        const IndexedFrame misc = p.play.shown;
        // The handler is called directly to get at the frame it returns, which must match the one
        // already shown.
        const IndexedFrame same = p.flow().handleCharacterDialog(DialogKeyAction{'e'});
        EXPECT_TRUE(test::sameFrame(same, misc));
        EXPECT_FALSE(p.flow().pendingOption);
    }
    // Without a slot an option waits for one; Escape cancels only the option.
    {
        DialogPlay p;
        p.openItems();
        ASSERT_TRUE(p.key('r'));
        // The option is kept as pending because no slot is selected yet for it to act on.
        EXPECT_EQ(p.flow().pendingOption, 1u);
        // With an option pending this flag is off, unlike on the plain items screen over the
        // sheet, where it is on.
        EXPECT_FALSE(p.play.context.dialog->keepQueueOnEscape);
        ASSERT_TRUE(p.key(InputKey::Escape));
        EXPECT_FALSE(p.flow().pendingOption);
        EXPECT_TRUE(p.flow().itemsOpen);
        EXPECT_EQ(p.flow().dialogMode, 1u);
    }
    // An option on an empty weapons pack hides the items over the sheet...
    {
        DialogPlay p;
        // The fixture arms only member 0, so member 1 is the one with an empty weapons pack.
        ASSERT_TRUE(p.play.press(SelectMemberAction{1}));
        ASSERT_TRUE(p.key('i'));
        ASSERT_TRUE(p.key('r'));
        EXPECT_FALSE(p.flow().itemsOpen);
        EXPECT_EQ(p.flow().dialogMode, 1u);
        EXPECT_TRUE(p.flow().sheetOpen);
    }
    // ...and closes the screen opened on its own.
    {
        DialogPlay p;
        const IndexedFrame scene = p.play.shown;
        // Opens the items screen from the scene with no sheet below it, so there is nothing to
        // fall back to when it closes.
        p.play.show(p.flow().handleInventory(InspectInventoryAction{}));
        // Position and roster id are set together, as the flow keeps them. Changing one alone
        // would describe two different characters.
        p.flow().inventory.member = 1;
        p.flow().inventory.rosterId = p.roster(1);
        p.flow().handleInventory(DialogKeyAction{'d'});
        EXPECT_EQ(p.flow().dialogMode, 0u);
        EXPECT_TRUE(test::sameFrame(p.flow().frame, scene));
    }
}

// The discard's refusals in their order: the curse before the slayer, the
// slayer only among the weapons, and without a journey nothing else goes.
TEST(CharacterDialog, aDiscardIsRefusedInOrderAndNothingStaysSelected) {
    struct Case {
        const char* name;
        std::uint32_t pack;
        VornItem item;
        const char* key;  // empty: the literal text
    };
    // The bit 0x40 in the third value marks the curse, with or without lower bits, as in 0x41. The
    // number 34 is the slayer among weapons and an ordinary item elsewhere. The cursed slayer
    // proves the order, since both refusals fit it and the curse answers.
    const std::vector<Case> cases = {
        {"cursed", 'w', {0, 1, 0x40, 0}, "CANNOT_DISCARD_CURSED_ITEM"},
        {"slayer", 'w', {0, 34, 0, 0}, "CANNOT_DISCARD_VORN_SLAYER"},
        {"cursed slayer", 'w', {0, 34, 0x41, 0}, "CANNOT_DISCARD_CURSED_ITEM"},
        {"34 among the armor", 'a', {0, 34, 0, 0}, ""},
        {"34 among the miscellany", 'm', {1, 34, 2, 0}, ""},
        {"an ordinary sword", 'w', {0, 1, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogPlay p;
        VornCharacter& member = p.play.member(0);
        // A reference into the live party, so the last check of each case sees what the discard
        // did to the slot.
        VornItemPack& pack = c.pack == 'w' ? member.weapons : c.pack == 'a' ? member.armor : member.miscellaneous;
        pack[0] = c.item;
        p.openItems();
        // The pack is chosen before the slot, because the number key selects within the category
        // being shown. For 'w' this names the category already open.
        ASSERT_TRUE(p.key(c.pack));
        ASSERT_TRUE(p.key('1'));
        ASSERT_EQ(p.flow().selectedItem, c.item);
        ASSERT_TRUE(p.key('d'));

        // An empty key string starts with the terminating zero, which picks the literal text that
        // comes after both item checks.
        const std::string expected = *c.key != 0 ? p.text(c.key) : "Discard requires an active Journey";
        EXPECT_EQ(p.flow().errorText, expected);
        EXPECT_EQ(p.errors, std::vector<std::string>{expected});
        // The refusal comes before any question, so no confirmation is left waiting for an answer.
        EXPECT_FALSE(p.flow().confirmOpen);
        EXPECT_EQ(p.flow().dialogMode, 1u);
        EXPECT_FALSE(p.flow().inventory.slot);
        EXPECT_EQ(p.flow().selectedItem, VornItem{});
        EXPECT_FALSE(p.flow().equipmentSelection);
        EXPECT_EQ(pack[0], c.item);
    }
}

// Without a journey no item power works; an item without one still says so.
TEST(CharacterDialog, aUseWithoutAJourneyIsNotSupported) {
    DialogPlay p;
    // The two items differ only in the third value: with 3 the item has a power to refuse, with 0
    // it has none to name.
    p.play.member(0).miscellaneous[0] = VornItem{1, 1, 3, 0};
    p.play.member(0).miscellaneous[1] = VornItem{1, 1, 0, 0};
    p.openItems();
    ASSERT_TRUE(p.key('m'));
    ASSERT_TRUE(p.key('1'));
    ASSERT_TRUE(p.key('u'));
    EXPECT_EQ(p.flow().errorText, "Item effect: not supported yet");
    EXPECT_FALSE(p.flow().inventory.slot);
    // The refused use leaves the item's values alone, the 3 included.
    EXPECT_EQ(p.play.member(0).miscellaneous[0], (VornItem{1, 1, 3, 0}));

    // Takes the error scroll away first. Without this the '2' would be spent on dismissing it and
    // select nothing.
    ASSERT_TRUE(p.key(InputKey::Enter));
    ASSERT_TRUE(p.key('2'));
    ASSERT_TRUE(p.key('u'));
    const VornItem empty{1, 1, 0, 0};
    EXPECT_EQ(p.flow().errorText,
              vornDialogFormat(p.text("NO_SPECIAL_ABILITIES"),
                               {p.flow().catalog->describe(Category::Miscellaneous, empty).coloredName(15)}));
}

TEST(CharacterDialog, theEpochNeverWraps) {
    DialogPlay p;
    p.openItems();
    ASSERT_TRUE(p.key('2'));
    VornEventFlow& flow = p.flow();

    // One step below the end, so the first advance still fits and the second has nowhere to go.
    flow.inventoryEpoch = kDialogEpochEnd - 1;
    flow.advanceInventoryEpoch(false);
    EXPECT_EQ(flow.inventoryEpoch, kDialogEpochEnd);
    EXPECT_EQ(flow.dialogMode, 1u);
    EXPECT_EQ(flow.inventory.slot, 1u);
    // The slot stays selected, but the capture made under the old epoch is dropped.
    EXPECT_FALSE(flow.equipmentSelection);

    flow.advanceInventoryEpoch(false);  // at its end: the selection goes instead
    EXPECT_EQ(flow.inventoryEpoch, kDialogEpochEnd);
    EXPECT_EQ(flow.dialogMode, 0u);
    EXPECT_EQ(flow.inventory.view, 0u);
    EXPECT_FALSE(flow.inventory.rosterId);
    EXPECT_FALSE(flow.inventory.slot);
    EXPECT_EQ(flow.selectedItem, VornItem{});

    // The screen closes three steps before the end.
    struct Case {
        std::uint64_t epoch;
        bool open;
    };
    // The three starting values stand on both sides of the limit: switching to the armor from end
    // - 4 or end - 3 leaves the screen open, from end - 2 it closes.
    for (const Case c : {Case{kDialogEpochEnd - 4, true}, Case{kDialogEpochEnd - 3, true},
                         Case{kDialogEpochEnd - 2, false}}) {
        SCOPED_TRACE(c.epoch);
        DialogPlay q;
        q.openItems();
        // Set after opening, so the steps that opening itself takes do not shift the value under
        // test.
        q.flow().inventoryEpoch = c.epoch;
        q.flow().handleInventory(DialogKeyAction{'a'});
        EXPECT_EQ(q.flow().dialogMode != 0, c.open);
    }
}

TEST(CharacterDialog, aSaveRequestWhileTheScreenIsOpenIsRefusedWithANotice) {
    DialogPlay p;
    p.openItems();
    const IndexedFrame answer = p.flow().refuseInventorySave();
    EXPECT_EQ(p.flow().inventoryNotice, "Close inventory before F9; then press F9 again");
    // The refusal returns the flow's own current frame, so the caller can show it directly.
    EXPECT_TRUE(test::sameFrame(answer, p.flow().frame));
    EXPECT_FALSE(p.flow().canSave());
}

// The quests journal and the information page (here without a journey)
// take no timed step of their own: whatever deadline the flow gives the
// loop lies ahead of the clock, or the loop would wake at once, again and
// again, for as long as the overlay is open.
TEST(CharacterDialog, anOverlayThatTimesNothingGivesTheLoopNoDeadlineBehindTheClock) {
    for (const InputAction& open : std::vector<InputAction>{QuestsAction{}, InfoAction{}}) {
        SCOPED_TRACE(open.index());
        DialogPlay p;
        // Without this context the information page throws instead of opening, as the overlay test
        // below shows.
        p.play.party.gameplayContext = VornGameplayContext{};  // the information page's day and time
        ASSERT_TRUE(p.play.press(open));
        ASSERT_TRUE(p.flow().summaryOpen);
        for (int turn = 0; turn < 3; ++turn) {
            p.play.advance(200);
            EXPECT_FALSE(p.play.update());
            const std::optional<std::uint64_t> deadline = p.flow().nextPresentationDeadline();
            // No deadline at all is fine here. One that exists must be strictly ahead, because a
            // deadline equal to the present would also wake the loop at once.
            if (deadline) {
                EXPECT_GT(*deadline, p.flow().presentationNow());
            }
        }
        EXPECT_TRUE(p.flow().summaryOpen);
    }
}

// A field's popup stops the sheet's blink, so the blink's deadline, once
// passed, is not renewed: the flow must give the loop none behind the clock
// while the popup stays open, for every field. Closing the popup lets the
// cursor blink on.
TEST(CharacterDialog, anOpenFieldGivesTheLoopNoDeadlineBehindTheClock) {
    DialogPlay p;
    VornEventFlow& flow = p.flow();
    ASSERT_TRUE(p.play.press(SelectMemberAction{0}));
    constexpr std::uint32_t kAwardsField = 14;  // opens the journal, not a popup
    // Stops before 20, which has no field to open.
    for (std::uint32_t field = 0; field < 20; ++field) {
        SCOPED_TRACE(field);
        // Holds because each round ends with one step down; a popup that let its closing key
        // through would shift the count and be caught here.
        ASSERT_EQ(flow.sheetCursor, field);
        if (field != kAwardsField) {
            ASSERT_TRUE(p.key(InputKey::Enter));
            ASSERT_TRUE(flow.sheetPopup);
            // Carries the clock past the blink's deadline while the popup is open, which is the
            // state the check needs.
            for (int turn = 0; turn < 3; ++turn) {
                p.play.advance(200);
                EXPECT_FALSE(p.play.update());
                const std::optional<std::uint64_t> deadline = flow.nextPresentationDeadline();
                if (deadline) {
                    EXPECT_GT(*deadline, flow.presentationNow());
                }
            }
            ASSERT_TRUE(p.key(InputKey::Enter));
            ASSERT_FALSE(flow.sheetPopup);
            const bool blink = flow.sheetBlink;
            // No time is advanced here: the deadline ran out under the popup, so the first update
            // after closing must flip the blink.
            EXPECT_TRUE(p.play.update()) << "the cursor does not blink on after the popup";
            EXPECT_NE(flow.sheetBlink, blink);
            // A missing deadline counts as 0 and fails the check, since a blinking cursor must
            // have its next step ahead.
            EXPECT_GT(flow.nextPresentationDeadline().value_or(0), flow.presentationNow());
        }
        ASSERT_TRUE(p.key(InputKey::Down));
    }
}

TEST(CharacterDialog, overlaysOpenOverTheSceneAndTheMapNameStepsEveryTwoTicks) {
    DialogPlay p;
    const IndexedFrame scene = p.play.shown;
    p.flow().mapName = [](VornMapIdentity map) { return "Map " + std::to_string(map.number); };
    ASSERT_TRUE(p.play.press(MapAction{}));
    VornEventFlow& flow = p.flow();
    ASSERT_TRUE(flow.summaryOpen);
    EXPECT_EQ(flow.summaryKind, 2u);
    EXPECT_EQ(flow.mapNameText, "Map 3");
    EXPECT_EQ(flow.mapNameCounter, 0u);
    EXPECT_EQ(flow.mapNameDeadline, PresentationClock::afterMilliseconds(p.play.milliseconds, 2));
    // The flow's deadline is in presentation units while the map name keeps milliseconds, hence
    // the conversion before they are compared.
    EXPECT_EQ(flow.nextPresentationDeadline(), PresentationClock::fromMilliseconds(flow.mapNameDeadline));
    EXPECT_TRUE(test::sameFrame(flow.summaryBase, scene));
    p.play.advanceToDeadline();
    ASSERT_TRUE(p.play.update());
    EXPECT_EQ(flow.mapNameCounter, 1u);
    // The next step counts two ticks from the time this one was taken.
    EXPECT_EQ(flow.mapNameDeadline, PresentationClock::afterMilliseconds(p.play.milliseconds, 2));
    ASSERT_TRUE(p.key('x'));  // any action closes the map
    EXPECT_FALSE(flow.summaryOpen);
    EXPECT_EQ(flow.dialogMode, 0u);

    p.play.settle();
    // The same quick reference that 'q' opens on the sheet, now with the scene as its base.
    ASSERT_TRUE(p.play.press(QuickReferenceAction{}));
    EXPECT_EQ(flow.summaryKind, 0u);
    EXPECT_TRUE(test::sameFrame(p.play.shown, drawVornQuickReference(p.texts(), flow.summaryBase, test::dialogFont(),
                                                                    p.play.party, {0, 1, 2})));
    ASSERT_TRUE(p.play.press(CancelInteractionAction{}));
    EXPECT_FALSE(flow.summaryOpen);

    p.play.settle();
    p.play.party.gameplayContext.reset();
    EXPECT_EQ(test::thrownBy([&] { p.play.press(InfoAction{}); }), "Info requires gameplay context");

    // A second session, because the first one has a name provider installed. The exception must
    // leave no half-open map behind, so the summary flag is checked as well.
    DialogPlay q;
    EXPECT_EQ(test::thrownBy([&] { q.play.press(MapAction{}); }), "Map name provider is missing");
    EXPECT_FALSE(q.flow().summaryOpen);
}

TEST(CharacterDialog, withoutAJourneyTheAutomapKeyFlipsThePartysSwitch) {
    struct Case {
        const char* name;
        bool itemsOpen;
        bool context;  // the party has its gameplay context, where the switch is
        bool flips;
    };
    for (const Case& c : {Case{"exploring", false, true, true}, Case{"items open", true, true, false},
                          Case{"no context", false, false, false}}) {
        SCOPED_TRACE(c.name);
        DialogPlay p;
        // A session without a journey loads its party's context with the
        // party file; here the test gives it one.
        if (c.context) p.play.party.gameplayContext = VornGameplayContext{};
        // The switch is entry 1 of the context's effects. Without a context there is nothing to
        // read, and the 0 is not used.
        const std::uint8_t before = c.context ? p.play.party.gameplayContext->effects[1].get() : 0;
        if (c.itemsOpen) p.openItems();
        // The press's own result is not checked, since the key may be ignored; the party's state
        // shows what happened.
        p.play.pressOn(ToggleAutomapAction{}, p.play.seal);
        if (!c.context) {
            // The key must not create a context just to have a switch to flip.
            EXPECT_FALSE(p.play.party.gameplayContext.has_value());
            continue;
        }
        const std::uint8_t after = p.play.party.gameplayContext->effects[1].get();
        EXPECT_EQ(after != before, c.flips);
        if (!c.flips) continue;
        // Again: back to where it was.
        p.play.pressOn(ToggleAutomapAction{}, p.play.seal);
        // Comparing with the first value shows a true toggle: the second press restores it
        // exactly.
        EXPECT_EQ(p.play.party.gameplayContext->effects[1].get(), before);
    }
}

}  // namespace
}  // namespace kestrin
