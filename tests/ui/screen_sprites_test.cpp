// The spell, journal, automap and creation screens drawing through the real asset
// source over a written installation that holds their marked sprites and
// tile files: every block must land where the screen puts it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/model/characters.h"
#include "support/ui/automap_maps.h"
#include "support/ui/dialog_installation.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/automap.h"
#include "ui/journal.h"
#include "ui/spell_screens.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::sameFrame;

// Holds no state of its own: it shortens the names of the shared helpers. The tests draw a screen
// with an empty sprite callback, paint the marks by hand with block, and compare that with the
// same screen drawn through installed.
class ScreenSpritesInstallation : public ::testing::Test {
protected:
    static SpriteCallback installed() { return test::dialogInstalledSprites(); }
    static void block(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y) {
        test::paintInstalledBlock(frame, name, index, x, y);
    }
};

// The names vector is filled to kCount, so a lookup by any spell number below that finds an entry.
// The same word throughout keeps the text alike in both pictures.
VornLearnedSpellNames screenSpritesNames() {
    VornLearnedSpellNames names;
    names.names.assign(VornLearnedSpellNames::kCount, "Spell");
    return names;
}

TEST_F(ScreenSpritesInstallation, spellListCastAndQuickFightButtons) {
    const VornCharacter character = test::plainCharacter();
    // Both pictures of the spell list come from this one call, so the sprite callback is the sole
    // difference between them.
    const auto list = [&](const SpriteCallback& draw, bool buy) {
        return drawVornSpellList(dialogDosText(), dialogBaseFrame(), dialogFont(), character, screenSpritesNames(), {},
                                 9, buy, false, draw, test::kSheetYear, {VornSide::Hollin, 1});
    };
    // An empty callback gives the screen with its text but without sprites. The blocks then go on
    // top, which also demands that the real sprites are not painted over by text.
    IndexedFrame expected = list({}, false);
    block(expected, "scroll.icn", 4, 39, 26);
    block(expected, "scroll.icn", 0, 187, 26);
    block(expected, "scroll.icn", 2, 187, 111);
    block(expected, "scroll.icn", 5, 132, 123);
    EXPECT_TRUE(sameFrame(list(installed(), false), expected));

    // The expected picture is made anew for each screen, so blocks of the screen before don't stay
    // in it.
    expected = drawVornCast(dialogDosText(), dialogBaseFrame(), dialogFont(), character, 2, screenSpritesNames(), {});
    block(expected, "cast.icn", 0, 234, 108);
    block(expected, "cast.icn", 2, 261, 108);
    block(expected, "cast.icn", 4, 288, 108);
    block(expected, "border.icn", 52, 215, 32);
    block(expected, "global.icn", 8, 80, 149);
    EXPECT_TRUE(sameFrame(
        drawVornCast(dialogDosText(), dialogBaseFrame(), dialogFont(), character, 2, screenSpritesNames(), installed()),
        expected));

    expected = drawVornQuickFight(dialogDosText(), dialogBaseFrame(), dialogFont(), character, 0, {});
    block(expected, "train.icn", 0, 242, 108);
    block(expected, "train.icn", 2, 281, 108);
    block(expected, "global.icn", 8, 9, 149);
    EXPECT_TRUE(sameFrame(drawVornQuickFight(dialogDosText(), dialogBaseFrame(), dialogFont(), character, 0, installed()),
                          expected));
}

TEST_F(ScreenSpritesInstallation, creationIconsAndDice) {
    // Every frame the creation screen draws, one at a time over the base.
    const std::vector<std::pair<const char*, unsigned>> sprites{{"create.icn", 66}, {"create2.icn", 1}, {"dice.vga", 8}};
    for (const auto& [name, frames] : sprites) {
        for (unsigned index = 0; index < frames; ++index) {
            IndexedFrame expected = dialogBaseFrame();
            block(expected, name, index, 132, 98);
            IndexedFrame drawn = dialogBaseFrame();
            // The callback is called directly and not through the creation screen, so this proves
            // that each frame exists in the installation with its own mark. Where the screen puts
            // them is not tested here.
            installed()(drawn, name, index, 132, 98);
            EXPECT_TRUE(sameFrame(drawn, expected)) << name << ' ' << index;
        }
    }
}

TEST_F(ScreenSpritesInstallation, detectMonstersGridsOfBothSides) {
    VornSpellInformation information;
    information.detect = true;
    // The two counts sit next to each other in the second row of the grid. With cells 9 wide and 7
    // high, entry 10 is 27 to the right and 7 down, and entry 11 is 36 to the right.
    information.counts[10] = 2;
    information.counts[11] = 4;
    for (const std::uint8_t side : {0, 1}) {
        information.side = side;
        // The two sides use different files whose names are shortened differently. Both spellings
        // must stay as they are, since the sprite is looked up by name.
        const char* picture = side == 1 ? "detectmn.icn" : "detctmon.icn";
        IndexedFrame expected = drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, {});
        block(expected, picture, 0, 243, 80);
        block(expected, picture, 2, 244 + 27, 81 + 7);
        // A count of 4 shows frame 3 while a count of 2 shows frame 2, so the frame is not simply
        // the count.
        block(expected, picture, 3, 244 + 36, 81 + 7);
        block(expected, "global.icn", 1, 270, 101);
        EXPECT_TRUE(sameFrame(
            drawVornSpellInformation(dialogDosText(), dialogBaseFrame(), dialogFont(), information, installed()),
            expected));
    }
}

TEST_F(ScreenSpritesInstallation, journalButtonsOfBothJournals) {
    const VornCharacter member = test::plainCharacter();
    const std::vector<std::string> lines{"One", "Two"};
    for (const bool awards : {false, true}) {
        const VornJournalUi ui{awards ? VornJournalPage::awards : VornJournalPage::currentQuests, 0};
        IndexedFrame expected = drawVornJournal(dialogDosText(), dialogBaseFrame(), dialogFont(), ui, lines, {}, &member);
        const int xs[6] = {12, 80, 148, 216, 250, 284};
        // The awards page has just the last three places, and its frames start again from 0: k =
        // 3, 4, 5 give frames 0, 2, 4 at 216, 250 and 284. The quest pages use all six places with
        // frames 0 to 10.
        for (unsigned k = awards ? 3 : 0; k < 6; ++k) {
            block(expected, awards ? "award.icn" : "quest.icn", awards ? 2 * (k - 3) : 2 * k, xs[k], 109);
        }
        EXPECT_TRUE(sameFrame(
            drawVornJournal(dialogDosText(), dialogBaseFrame(), dialogFont(), ui, lines, installed(), &member), expected));
    }
}

TEST_F(ScreenSpritesInstallation, automapTilesOfEveryTileSet) {
    // The map hands over a std::string and a signed index where the dialog callback takes a C
    // string and an unsigned one, so this adapter converts both.
    const VornMapSpriteCallback fromInstallation = [](IndexedFrame& frame, const std::string& name, std::int32_t index,
                                                      int x, int y) {
        installed()(frame, name.c_str(), static_cast<unsigned>(index), x, y);
    };
    // This one paints the expected mark wherever the map asks for a tile. Both pictures follow the
    // calls of drawVornMap, so the test checks that every requested file and frame is installed
    // with the right content, not where the map puts its tiles.
    const VornMapSpriteCallback marked = [](IndexedFrame& frame, const std::string& name, std::int32_t index, int x,
                                            int y) { block(frame, name, static_cast<unsigned>(index), x, y); };
    for (std::uint8_t set = 0; set < 6; ++set) {
        fixtures::MapValue map = test::automapKindsMap();
        // The wall kind selects the tile set, so the six rounds go through the indoor sets with
        // the same map and camera.
        map.dat.wallKind = set;
        test::AutomapWorld w({map});
        const VornCamera camera{test::kAutomapIndoor, 7, 15, VornDirection::West};
        const IndexedFrame drawn = drawVornMap(*w.world, camera, dialogBaseFrame(), dialogFont(), dialogDosText(),
                                               fromInstallation, 4, "Keep");
        EXPECT_TRUE(sameFrame(drawn, drawVornMap(*w.world, camera, dialogBaseFrame(), dialogFont(), dialogDosText(),
                                                 marked, 4, "Keep")))
            << int(set);
        // Without this check a map that asks for no tiles would pass the comparison above.
        EXPECT_FALSE(sameFrame(drawn, drawVornMap(*w.world, camera, dialogBaseFrame(), dialogFont(), dialogDosText(), {},
                                                  4, "Keep")));
    }
    // The outdoor map needs one drawing, as no tile set is varied here.
    test::AutomapWorld outdoor({test::automapOutdoorMap(), test::automapEastMap()});
    const VornCamera camera{test::kAutomapOutdoor, 12, 5, VornDirection::North};
    EXPECT_TRUE(sameFrame(drawVornMap(*outdoor.world, camera, dialogBaseFrame(), dialogFont(), dialogDosText(),
                                      fromInstallation, 5, "Plains"),
                          drawVornMap(*outdoor.world, camera, dialogBaseFrame(), dialogFont(), dialogDosText(), marked, 5,
                                      "Plains")));
}

}  // namespace
}  // namespace kestrin
