// The sheet, the items dialog and the combat panel drawing through the real
// asset source over a written installation holding their marked icons: each
// icon must exist with the frames the screens use and land where the test
// writes it down.
#include <gtest/gtest.h>

#include "formats/asset_source.h"
#include "support/data/dialog_sprites.h"
#include "support/data/scene_installation.h"
#include "support/host/scoped_env.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/party_states.h"
#include "ui/character_sheet.h"
#include "ui/combat_panel.h"
#include "ui/items_dialog.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;

// Writing the installation is slow compared with drawing, so it is done once for the suite and
// shared through the static pointers. The tests only read from it.
class SheetSpritesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempFolder();
        // The order matters: the scene is filled before write puts it on disk, the record is made
        // from what write returns, and the source is built on the record.
        test::SceneInstallation scene;
        scene.vorn = test::dialogSpriteMembers();
        scene.ui = test::dialogModuleWriter().build();
        record_ = new GameInstallation(scene.write(folder_->path()));
        source_ = new VornAssetSource(*record_, 320, 200);
    }
    static void TearDownTestSuite() {
        // Deleted in the reverse order of creation, so the source goes before the record it was
        // built on, and the folder goes last.
        delete source_;
        delete record_;
        delete folder_;
    }

    // The lambda captures nothing and reads source_ when it is called, so the callback works only
    // between the suite's set-up and tear-down.
    static SpriteCallback installed() {
        return [](IndexedFrame& frame, const char* name, unsigned index, int x, int y) {
            source_->drawDialogSprite(frame, name, index, x, y, VornSceneArchive::Vorn, 0, 0);
        };
    }

    static void mark(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y) {
        for (int dy = 0; dy < test::kDialogSpriteHeight; ++dy) {
            for (int dx = 0; dx < test::kDialogSpriteWidth; ++dx) {
                // Pixels lie row by row, 320 to a row: the first one of a mark at (10, 24) is 24 *
                // 320 + 10 = 7690. Nothing is clipped, so a mark over the right edge would run
                // into the next row.
                frame.pixels[std::size_t((y + dy) * 320 + x + dx)] = test::dialogSpriteColour(name, index);
            }
        }
    }

    static test::TempFolder* folder_;
    static GameInstallation* record_;
    static VornAssetSource* source_;
};

test::TempFolder* SheetSpritesTest::folder_ = nullptr;
GameInstallation* SheetSpritesTest::record_ = nullptr;
VornAssetSource* SheetSpritesTest::source_ = nullptr;

TEST_F(SheetSpritesTest, sheetIconsButtonsAndPressedFrame) {
    const auto party = test::dialogParty();
    // This is drawn with 20 and false, the tested call with 19 and true. The pictures can match
    // only if these arguments change nothing but the sprites.
    IndexedFrame expected = drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), *party, 3, 20, false, {});
    const int columns[4] = {10, 61, 112, 177};
    // The icons fill four columns of five from top to bottom: k = 7 is the third in the second
    // column, frame 14 at (61, 70).
    for (unsigned k = 0; k < 20; ++k) mark(expected, "view.icn", 2 * k, columns[k / 5], 24 + 23 * int(k % 5));
    for (unsigned b = 0; b < 4; ++b) mark(expected, "view.icn", 40 + 2 * b, 285, 11 + 32 * int(b));
    // The pressed frame for icon 19 goes one pixel left and up of the plain one, to (176, 115)
    // instead of (177, 116). It must be marked after the plain icons, because it covers most of
    // the last one.
    mark(expected, "view.icn", 49, 176, 23 + 23 * 4);
    mark(expected, "global.icn", 8, 116, 149);
    EXPECT_TRUE(test::sameFrame(
        drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), *party, 3, 19, true, installed()), expected));
}

TEST_F(SheetSpritesTest, itemsButtonsAndMarksAndThePanelMarker) {
    const auto party = test::dialogParty();
    VornInventorySelection selection;
    selection.category = 1;
    IndexedFrame expected = drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), *party,
                                          selection, {}, kVornItemsGold);
    // The sixth button stands at 284, at the right end, and not at the 182 that the step of 34
    // would give.
    for (unsigned k = 0; k < 6; ++k) mark(expected, "buy.icn", 2 * k, k == 5 ? 284 : 12 + 34 * int(k), 109);
    mark(expected, "equip.icn", 3, 8, 18);
    mark(expected, "global.icn", 8, 9, 149);
    EXPECT_TRUE(test::sameFrame(drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(),
                                              *party, selection, installed(), kVornItemsGold),
                                expected));

    selection.category = 3;
    expected = drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), *party, selection, {},
                             kVornItemsInventory);
    // The fifth button breaks the row of even frames: it shows frame 18 where 2 * 4 would be 8.
    for (unsigned k = 0; k < 9; ++k) mark(expected, "items.icn", k == 4 ? 18 : 2 * k, 12 + 34 * int(k), 109);
    mark(expected, "global.icn", 8, 9, 149);
    EXPECT_TRUE(test::sameFrame(drawVornItems(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(),
                                              *party, selection, installed(), kVornItemsInventory),
                                expected));

    // One row is filled and two are empty. The marker is asked for at index 2, so it has to appear
    // beside an empty row as well.
    const std::array<VornCombatPanelRow, 3> rows{{{"Orc", 3, 9}, {}, {}}};
    IndexedFrame panel = drawVornCombatPanel(dialogDosText(), dialogBaseFrame(), dialogFont(), rows, std::nullopt, {});
    mark(panel, "combat.icn", 32, 233, 47);
    EXPECT_TRUE(test::sameFrame(
        drawVornCombatPanel(dialogDosText(), dialogBaseFrame(), dialogFont(), rows, 2u, installed()), panel));
}

}  // namespace
}  // namespace kestrin
