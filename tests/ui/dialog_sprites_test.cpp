// Windows and pictures drawing through the real asset source over a written
// installation holding the marked dialog sprites: each sprite block must land
// where the test writes it down.
#include <gtest/gtest.h>

#include <memory>

#include "formats/asset_source.h"
#include "support/data/dialog_sprites.h"
#include "support/data/scene_installation.h"
#include "support/host/scoped_env.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_installation.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/party_states.h"
#include "support/ui/town_states.h"
#include "ui/character_sheet.h"
#include "ui/combat_panel.h"
#include "ui/dialog_layouts.h"
#include "ui/dialog_windows.h"
#include "ui/event_presenter.h"
#include "ui/inn_ui.h"
#include "ui/items_dialog.h"
#include "ui/location_ui.h"
#include "ui/shop_ui.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogFont;
using test::sameFrame;

// Expected pictures come about in two ways here. Where positions are written down, the screen is
// drawn with an empty callback and block() adds each sprite. Elsewhere the same screen is drawn
// once with installed() and once with marked(), and the two frames are compared.
class DialogSpritesTest : public ::testing::Test {
protected:
    static SpriteCallback installed() { return test::dialogInstalledSprites(); }

    // The marked block of a sprite frame at (x, y), clipped to the frame.
    static void block(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y) {
        test::paintInstalledBlock(frame, name, index, x, y);
    }

    // What the installation holds for each sprite frame, painted directly.
    static SpriteCallback marked() {
        // The lambda captures nothing and reaches block() because that is static, so the callback
        // does not depend on a fixture object. When a screen is drawn with this and with
        // installed(), both draws take names, frames and positions from the same screen code; the
        // comparison is about the pictures fetched for them.
        return [](IndexedFrame& frame, const char* name, unsigned index, int x, int y) { block(frame, name, index, x, y); };
    }
};

// A click on a drawn button through the frame loop: the loop hands the
// button to the screen's drawer, which draws its pressed image (here the
// frame after the released one) from the installation over the shown picture.
TEST_F(DialogSpritesTest, clickedButtonIsDrawnPressedOverTheShownPicture) {
    const IndexedFrame confirm = drawVornConfirm(dialogBaseFrame(), dialogFont(), "Sure?", false, installed(), false, false);
    // The first callable supplies the regions a click is matched against, the second the frame
    // shown after an action. That one returns the bare base frame, which is why the last check
    // expects the window to be gone.
    test::DialogDriver driver([] { return vornConfirmInput(false); },
                              [&](const InputAction&) { return dialogBaseFrame(); });
    // The window has to be on show before the click, because the pressed image is drawn over it:
    // the expected frame is this picture plus one block.
    driver.shown = confirm;
    driver.drawPressed = [](IndexedFrame& frame, const InputButton& button) {
        installed()(frame, button.sprite, button.frame + 1, button.x, button.y);
    };
    // The point is the exact top left corner of the second button, so the region has to include
    // its own edge.
    EXPECT_TRUE(driver.click(185, 112));
    ASSERT_EQ(driver.pressed, std::vector<InputButton>{(InputButton{"confirm.icn", 2, 185, 112})});
    IndexedFrame expected = confirm;
    block(expected, "confirm.icn", 3, 185, 112);
    // The count is asserted first, since the next line indexes the list.
    ASSERT_EQ(driver.pressedFrames.size(), 1u);
    EXPECT_TRUE(sameFrame(driver.pressedFrames[0], expected));
    // The second button is delivered as the key n, just as if it had been typed.
    ASSERT_EQ(driver.delivered, std::vector<InputAction>{DialogKeyAction{'n'}});
    EXPECT_TRUE(sameFrame(driver.shown, dialogBaseFrame()));
}

TEST_F(DialogSpritesTest, confirmAndElementButtonsLandOnTheirRegions) {
    const IndexedFrame base = dialogBaseFrame();
    // Drawn with an empty callback, the window has its text but no buttons. Adding the blocks by
    // hand then gives the full picture without relying on the button code being tested.
    IndexedFrame expected = drawVornConfirm(base, dialogFont(), "Sure?", false, {}, false, false);
    block(expected, "confirm.icn", 0, 129, 112);
    block(expected, "confirm.icn", 2, 185, 112);
    EXPECT_TRUE(sameFrame(drawVornConfirm(base, dialogFont(), "Sure?", false, installed(), false, false), expected));

    IndexedFrame element = drawVornElement(test::dialogDosText(), base, dialogFont(), {});
    // Released images have the even frames: 0, 2, 4 and 6 at x 60, 90, 120 and 150.
    for (unsigned i = 0; i < 4; ++i) block(element, "element.icn", 2 * i, 60 + 30 * int(i), 92);
    EXPECT_TRUE(sameFrame(drawVornElement(test::dialogDosText(), base, dialogFont(), installed()), element));

    IndexedFrame dismiss = drawVornDismiss(test::dialogDosText(), base, dialogFont(), {});
    block(dismiss, "esc.icn", 0, 225, 120);
    EXPECT_TRUE(sameFrame(drawVornDismiss(test::dialogDosText(), base, dialogFont(), installed()), dismiss));
    // One pixel to the right is another picture.
    IndexedFrame shifted = drawVornDismiss(test::dialogDosText(), base, dialogFont(), {});
    block(shifted, "esc.icn", 0, 226, 120);
    EXPECT_FALSE(sameFrame(drawVornDismiss(test::dialogDosText(), base, dialogFont(), installed()), shifted));
}

TEST_F(DialogSpritesTest, picturesAndCorners) {
    const IndexedFrame base = dialogBaseFrame();
    IndexedFrame scroll = base;
    // Step 18 puts the left hand at x -5, so its first five columns must be clipped away. Blocks
    // are painted in the order the screen draws them, because a later one covers an earlier one
    // where they overlap.
    block(scroll, "hand14.vga", 0, -5, 0);
    block(scroll, "hand15.vga", 0, 218, 0);
    block(scroll, "marb04.vga", 2, 0, 0);
    EXPECT_TRUE(sameFrame(drawVornScroll(base, 18, installed()), scroll));

    // At step 2 the fire frames are 2 and 3, one for each half starting at x 0 and 160, and the
    // first pair of death pieces appears at y 196.
    IndexedFrame fire = base;
    block(fire, "fire1.vga", 2, 0, 0);
    block(fire, "fire1.vga", 3, 160, 0);
    block(fire, "death.vga", 0, 0, 196);
    block(fire, "death.vga", 1, 160, 196);
    EXPECT_TRUE(sameFrame(drawVornDeathFire(base, 2, installed()), fire));

    VornGameplayContext context;
    // Only the counter at index 2 runs, so only the upper left corner takes its lit frame, 9
    // instead of 8. The other three keep their even, unlit frames.
    context.lightResistances[2] = 1;
    IndexedFrame corners = base;
    block(corners, "fecp.brd", 9, 8, 8);
    block(corners, "fecp.brd", 10, 219, 8);
    block(corners, "fecp.brd", 12, 8, 134);
    block(corners, "fecp.brd", 14, 219, 134);
    EXPECT_TRUE(sameFrame(drawVornProtectionCorners(base, context, installed()), corners));
}

TEST_F(DialogSpritesTest, speakingNpcFaceAndNumericChoices) {
    // The callback given here draws nothing; the sprites expected below come through drawSprite.
    VornEventPresenter presenter(dialogFont(), [](IndexedFrame&, std::uint8_t, std::uint64_t) {}, {}, {});
    // The presenter is given a pointer, so the text must outlive it.
    presenter.dosText = &test::dialogDosText();
    presenter.drawSprite = installed();
    VornPresentationRequest talk;
    talk.kind = VornPresentationKind::npc;
    talk.requirement = VornPresentationResponseRequirement::acknowledge;
    // The 105 is the face number, which selects face105.fac below.
    talk.npc = VornPresentationNpc{0, 0, 105, 1, 0};
    talk.title = "Sage";
    talk.textOff = true;
    presenter.present(dialogBaseFrame(), talk, 0);
    // The text layout is taken from the presenter itself, so what is checked here is the two
    // blocks added to it. The frame goes first because the face starts inside it, 7 pixels right
    // and 6 down, and would otherwise be painted over.
    IndexedFrame expected = presenter.layoutCompactNpc(dialogBaseFrame(), talk).frames.at(0);
    block(expected, "frame.fac", 0, 248, 12);
    block(expected, "face105.fac", 0, 255, 18);
    EXPECT_TRUE(sameFrame(presenter.shown, expected));

    VornPresentationRequest choice;
    choice.kind = VornPresentationKind::numeric;
    choice.requirement = VornPresentationResponseRequirement::numeric;
    choice.numericChoices = std::vector<std::uint32_t>{1, 2, 3};
    // The same presenter is used again, so the conversation is cleared before the new request is
    // compared with a picture built on the bare base frame.
    presenter.clear();
    presenter.present(dialogBaseFrame(), choice, 0);
    IndexedFrame choices = dialogBaseFrame();
    // The panel is painted before the buttons that lie on it. Three choices are requested, yet a
    // fourth button, frame 6, is expected at the start of a second row.
    block(choices, "global.icn", 7, 232, 74);
    block(choices, "choose.icn", 0, 235, 75);
    block(choices, "choose.icn", 2, 260, 75);
    block(choices, "choose.icn", 4, 286, 75);
    block(choices, "choose.icn", 6, 235, 96);
    EXPECT_TRUE(sameFrame(presenter.shown, choices));
}

// The sheet, the items dialog and the combat panel: their icons exist with the
// frames the screens use and land where the test writes them down.
TEST_F(DialogSpritesTest, sheetIconsButtonsAndPressedFrame) {
    const auto party = test::dialogParty();
    // This reference is drawn with 20, one past the last icon, and the tested sheet with 19. The
    // text must come out the same, and the mark around icon 19 is added by hand below.
    IndexedFrame expected = drawVornSheet(test::dialogDosText(), dialogBaseFrame(), dialogFont(), *party, 3, 20, false, {});
    // The gaps are 51, 51 and 65 pixels, so the columns are listed rather than computed.
    const int columns[4] = {10, 61, 112, 177};
    // Icons run down each column, five to a column. Icon 7 is in column 1, row 2: frame 14 at (61,
    // 70).
    for (unsigned k = 0; k < 20; ++k) block(expected, "view.icn", 2 * k, columns[k / 5], 24 + 23 * int(k % 5));
    for (unsigned b = 0; b < 4; ++b) block(expected, "view.icn", 40 + 2 * b, 285, 11 + 32 * int(b));
    // Icon 19 is in column 3, row 4, at (177, 116). Its mark starts one pixel further left and up,
    // at (176, 115).
    block(expected, "view.icn", 49, 176, 23 + 23 * 4);
    block(expected, "global.icn", 8, 116, 149);
    EXPECT_TRUE(test::sameFrame(
        drawVornSheet(test::dialogDosText(), dialogBaseFrame(), dialogFont(), *party, 3, 19, true, installed()), expected));
}

TEST_F(DialogSpritesTest, itemsButtonsAndMarksAndThePanelMarker) {
    const auto party = test::dialogParty();
    VornInventorySelection selection;
    selection.category = 1;
    IndexedFrame expected = drawVornItems(test::dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), *party,
                                          selection, {}, kVornItemsGold);
    // The sixth button leaves the even spacing: it stands at 284, the ninth place of the row (12 +
    // 34 * 8), not at 182.
    for (unsigned k = 0; k < 6; ++k) block(expected, "buy.icn", 2 * k, k == 5 ? 284 : 12 + 34 * int(k), 109);
    block(expected, "equip.icn", 3, 8, 18);
    block(expected, "global.icn", 8, 9, 149);
    EXPECT_TRUE(test::sameFrame(drawVornItems(test::dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(),
                                              *party, selection, installed(), kVornItemsGold),
                                expected));

    selection.category = 3;
    expected = drawVornItems(test::dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), *party, selection, {},
                             kVornItemsInventory);
    // Here all nine places are filled. The fifth button breaks the frame sequence and uses frame
    // 18 where 2 * k would give 8.
    for (unsigned k = 0; k < 9; ++k) block(expected, "items.icn", k == 4 ? 18 : 2 * k, 12 + 34 * int(k), 109);
    block(expected, "global.icn", 8, 9, 149);
    EXPECT_TRUE(test::sameFrame(drawVornItems(test::dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(),
                                              *party, selection, installed(), kVornItemsInventory),
                                expected));

    const std::array<VornCombatPanelRow, 3> rows{{{"Orc", 3, 9}, {}, {}}};
    // The reference has no row chosen and the tested panel passes 2, so the marker must be the
    // whole difference between them.
    IndexedFrame panel = drawVornCombatPanel(test::dialogDosText(), dialogBaseFrame(), dialogFont(), rows, std::nullopt, {});
    block(panel, "combat.icn", 32, 233, 47);
    EXPECT_TRUE(test::sameFrame(
        drawVornCombatPanel(test::dialogDosText(), dialogBaseFrame(), dialogFont(), rows, 2u, installed()), panel));
}

// The town screens: every button, mark, border piece and face they draw
// exists in the installation and lands where the screen puts it.
TEST_F(DialogSpritesTest, shopButtonsAndMarks) {
    VornPartyState party;
    test::townRosterParty(party);
    VornInventorySelection selection;
    for (unsigned service = 0; service <= 4; ++service) {
        for (std::uint8_t category = 0; category <= 3; ++category) {
            selection.category = category;
            // Only the callback varies between the two draws, so a mismatch can only come from the
            // sprites.
            const auto draw = [&](const SpriteCallback& sprites) {
                return drawVornBuy(test::dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), party,
                                   selection, static_cast<VornItemService>(service), sprites, test::kTownHollin);
            };
            // The category is cast to int because a std::uint8_t would be printed as a character.
            EXPECT_TRUE(sameFrame(draw(installed()), draw(marked()))) << service << "/" << int(category);
        }
    }
}

TEST_F(DialogSpritesTest, everyLocationWithItsBorderAndTheBankWindow) {
    VornPartyState party;
    // This has to come first: the next line dereferences gameplayContext without a check.
    test::townRosterParty(party);
    party.gameplayContext->effects[5] = 1;  // bless lights its border icon
    for (std::uint32_t d = 0; d <= 5; ++d) {
        const auto draw = [&](const SpriteCallback& sprites) {
            return drawVornLocation(test::dialogDosText(), dialogBaseFrame(), dialogBaseFrame(), dialogFont(),
                                    static_cast<VornLocationDialog>(d), party, 1, test::kTownHollin, sprites, false, "",
                                    nullptr);
        };
        EXPECT_TRUE(sameFrame(draw(installed()), draw(marked()))) << d;
    }
    EXPECT_TRUE(sameFrame(drawVornBankCurrency(test::dialogDosText(), dialogBaseFrame(), dialogFont(), party, true, installed(), true),
                          drawVornBankCurrency(test::dialogDosText(), dialogBaseFrame(), dialogFont(), party, true, marked(), true)));
}

TEST_F(DialogSpritesTest, innFacesOfAllThirtyIdentities) {
    VornPartyState party;
    test::townRosterParty(party);
    std::vector<std::uint8_t> lodged;
    // Every identity from 0 to 29 is lodged, so each face is asked for at some point in the paging
    // below.
    for (std::uint8_t identity = 0; identity < 30; ++identity) {
        test::townLodge(party, identity, "N" + std::to_string(identity), test::kTownHollin, 0, 0, 0, 1);
        lodged.push_back(identity);
    }
    // The list is drawn from entries 0, 4, 8 and so on up to 28, where just two lodgers are left,
    // so a partly filled page is covered too.
    for (std::size_t first = 0; first < 30; first += 4) {
        const auto draw = [&](const SpriteCallback& sprites) {
            return drawVornInn(test::dialogDosText(), dialogBaseFrame(), dialogFont(), party, lodged, first, sprites);
        };
        EXPECT_TRUE(sameFrame(draw(installed()), draw(marked()))) << first;
    }
    EXPECT_TRUE(sameFrame(drawVornInnRemove(test::dialogDosText(), dialogBaseFrame(), dialogFont(), installed()),
                          drawVornInnRemove(test::dialogDosText(), dialogBaseFrame(), dialogFont(), marked())));
}

}  // namespace
}  // namespace kestrin
