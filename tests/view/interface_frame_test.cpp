// Whole frames of the interface drawn through the real asset source, bridge
// and decoder, compared pixel for pixel (and the palette) with pictures the
// test paints itself from the block art: the background and interface, the
// combat buttons over a frame, and the Direction Sense letter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/asset_source.h"
#include "model/party_state.h"
#include "support/host/thrown_message.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"
#include "view/interface_layers.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using fixtures::FrameArt;

// One sprite frame and the screen position of its top-left corner.
struct InterfaceFrameBlock {
    const char* name;
    std::uint64_t frame;
    int x;
    int y;
};

// The sixteen buttons: frame, x, y.
constexpr InterfaceFrameBlock kInterfaceFrameButtons[] = {
    {"", 0, 235, 75},   {"", 2, 260, 75},   {"", 4, 286, 75},   {"", 6, 235, 96},
    {"", 8, 260, 96},   {"", 10, 286, 96},  {"", 12, 235, 117}, {"", 14, 260, 117},
    {"", 16, 286, 117}, {"", 18, 109, 137}, {"", 20, 235, 148}, {"", 22, 260, 148},
    {"", 24, 286, 148}, {"", 26, 235, 169}, {"", 28, 260, 169}, {"", 30, 286, 169},
};

// Gives each roster slot its own index as identity, so the ids in members can be used directly as
// indices into characters. The order of members is the order of the party's lanes.
VornPartyState interfaceFrameParty(const std::vector<std::uint8_t>& members) {
    VornPartyState party;
    for (std::size_t id = 0; id < VornRoster::kSize; ++id) {
        party.roster.characters[id].identity = static_cast<std::uint8_t>(id);
    }
    party.party.members = members;
    return party;
}

// GoogleTest builds a new fixture for each test, so nothing drawn in one test is left over in
// another.
class InterfaceFrame : public ::testing::Test {
protected:
    // Installs the block art before opening the scene on the same data, and returns the source
    // that the tests draw through and take snapshots from.
    VornAssetSource& open() {
        fixtures::FrameArt::install(data);
        return views.openScene(data);
    }

    // Declared before views, so it is destroyed after them.
    fixtures::ViewInstallation data;
    fixtures::ViewSource views;
};

TEST_F(InterfaceFrame, backgroundPortraitsGemsAndButtonsLandExactly) {
    VornAssetSource& source = open();
    VornPartyState party = interfaceFrameParty({0, 1});
    party.roster.characters[1].conditions[13] = 1;  // dead: "dse.fac" frame 0
    party.roster.characters[1].currentHp = 0;
    const VornCharacterRulesContext rules{};
    // Above the blank character's maximum: gem frame 3.
    ASSERT_LT(VornCharacterRules::maxHp(party.roster.characters[0], rules), 5);
    party.roster.characters[0].currentHp = 5;

    const HollinUiComposer ui;
    // The background goes first because the interface is drawn over it.
    ui.loadBackground(source, VornSceneArchive::VornDirect);
    ui.drawInterface(source, party, rules, VornSceneArchive::VornDirect);

    IndexedFrame expected = FrameArt::backgroundFrame();
    // The pictures overlap, so they are painted in drawing order: this strip starts at (8, 149)
    // and the portraits at (10, 150) lie on top of it.
    FrameArt::paint(expected, "restorex.icn", 0, 8, 149);
    FrameArt::paint(expected, "char01.fac", 0, 10, 150);
    FrameArt::paint(expected, "dse.fac", 0, 45, 150);
    FrameArt::paint(expected, "hpbars.icn", 3, 13, 182);
    // The second member has 0 hit points and so gets gem frame 4.
    FrameArt::paint(expected, "hpbars.icn", 4, 50, 182);
    for (const InterfaceFrameBlock& button : kInterfaceFrameButtons) {
        FrameArt::paint(expected, "main.icn", button.frame, button.x, button.y);
    }
    const IndexedFrame actual = source.snapshot();
    // An empty report means that pixels and palette both match.
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");

    // The comparison sees a one-pixel shift of any block, each way.
    const int shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& shift : shifts) {
        // Repaints the whole picture with only the first portrait moved, so a reported difference
        // can come from nothing but that single pixel of shift.
        IndexedFrame moved = FrameArt::backgroundFrame();
        FrameArt::paint(moved, "restorex.icn", 0, 8, 149);
        FrameArt::paint(moved, "char01.fac", 0, 10 + shift[0], 150 + shift[1]);
        FrameArt::paint(moved, "dse.fac", 0, 45, 150);
        FrameArt::paint(moved, "hpbars.icn", 3, 13, 182);
        FrameArt::paint(moved, "hpbars.icn", 4, 50, 182);
        for (const InterfaceFrameBlock& button : kInterfaceFrameButtons) {
            FrameArt::paint(moved, "main.icn", button.frame, button.x, button.y);
        }
        EXPECT_NE(fixtures::frameDifference(moved, actual), "") << shift[0] << ", " << shift[1];
    }
}

// Checks the helper itself, since the other tests rely on its empty string and on its wording.
TEST_F(InterfaceFrame, differenceReportNamesCountFirstPixelAndBox) {
    IndexedFrame expected = FrameArt::backgroundFrame();
    IndexedFrame actual = expected;
    // Pixels are stored row by row, 320 to a row: this one is (7, 5) and the next is (3, 12). The
    // first in storage order is (7, 5), while the box spans both, from x 3 to 7 and y 5 to 12.
    actual.pixels[5 * 320 + 7] = 9;
    actual.pixels[12 * 320 + 3] = 9;
    EXPECT_EQ(fixtures::frameDifference(expected, actual),
              "2 pixels differ; first at (7, 5): 9, expected 201; box (3, 5)-(7, 12)");
    // Restores the pixels first, so that only the palette differs.
    actual = expected;
    actual.palette[4] = 1;
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "palette differs at byte 4");
}

TEST_F(InterfaceFrame, emptyPartyDrawsOnlyRestoreAndButtons) {
    VornAssetSource& source = open();
    const HollinUiComposer ui;
    // With no members there are no portraits and no gems, but the restore strip and the buttons
    // remain.
    const IndexedFrame actual = ui.compose(source, interfaceFrameParty({}), {});
    IndexedFrame expected = FrameArt::backgroundFrame();
    FrameArt::paint(expected, "restorex.icn", 0, 8, 149);
    for (const InterfaceFrameBlock& button : kInterfaceFrameButtons) {
        FrameArt::paint(expected, "main.icn", button.frame, button.x, button.y);
    }
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");
}

TEST_F(InterfaceFrame, combatButtonsReplaceOnlyTheButtonRectangles) {
    VornAssetSource& source = open();
    const HollinUiComposer ui;
    ui.loadBackground(source, VornSceneArchive::VornDirect);
    IndexedFrame target(320, 200);
    // A flat colour over all 320 * 200 pixels shows up any write outside the button rectangles.
    target.pixels.assign(64000, 77);

    // One row short of the size that is accepted.
    IndexedFrame narrow(320, 199);
    EXPECT_EQ(test::thrownWithKind([&] { ui.drawCombatButtons(source, narrow, VornSceneArchive::VornDirect); }),
              "runtime error: Invalid combat interface framebuffer");
    // The refused call must leave the source's own screen as it was.
    EXPECT_EQ(fixtures::frameDifference(FrameArt::backgroundFrame(), source.snapshot()), "");

    ui.drawCombatButtons(source, target, VornSceneArchive::VornDirect);
    IndexedFrame expected(320, 200);
    expected.pixels.assign(64000, 77);
    for (const InterfaceFrameBlock& button : kInterfaceFrameButtons) {
        // Frame 18 is clipped to 13 by 10 and the others to 24 by 20. The first button's clip thus
        // runs from (235, 75) to (259, 95), and that of frame 18 from (109, 137) to (122, 147).
        const bool small = button.frame == 18;
        FrameArt::paint(expected, "combat.icn", button.frame, button.x, button.y, button.x, button.y,
                        button.x + (small ? 13 : 24), button.y + (small ? 10 : 20));
    }
    // Outside the rectangles every pixel must still be 77.
    EXPECT_EQ(fixtures::frameDifference(expected, target), "");
}

TEST_F(InterfaceFrame, directionSenseLetterNeedsAHolderAndAnOpenView) {
    VornAssetSource& source = open();
    const HollinMapComposer composer;
    const IndexedFrame blank = FrameArt::backgroundFrame();
    // The lanes hold characters 3 and 4, neither with the skill yet, so the first call returns the
    // frame unchanged.
    VornPartyState party = interfaceFrameParty({3, 4});
    const VornCamera south{{VornSide::Hollin, 1}, 5, 5, VornDirection::South};
    VornScenePresentation presentation;

    EXPECT_EQ(fixtures::frameDifference(blank, composer.drawDirectionSense(source, blank, party, south, presentation)),
              "");
    party.roster.characters[9].skills[6] = 1;  // not in the active lanes
    EXPECT_EQ(fixtures::frameDifference(blank, composer.drawDirectionSense(source, blank, party, south, presentation)),
              "");

    // Character 4 is in a lane, and one holder is enough for the letter to appear.
    party.roster.characters[4].skills[6] = 1;
    const IndexedFrame lettered = composer.drawDirectionSense(source, blank, party, south, presentation);
    // The default font draws every glyph as one dot at its top-left pixel:
    // "S" (advance 5 in the small font) is centred on x 116 at line 139, in
    // text colour 8 (palette index 49 of the renderer's colour table).
    EXPECT_EQ(fixtures::frameDifference(blank, lettered),
              "1 pixels differ; first at (113, 139): 49, expected 203; box (113, 139)-(113, 139)");

    // Hidden while a prompt is open: not even the facing is read.
    presentation.directionSenseHidden = true;
    VornCamera broken = south;
    // A facing outside 0 to 3 makes the drawing throw once it is read, which shows whether the
    // hidden case returns before that.
    broken.facing = static_cast<VornDirection>(4);
    EXPECT_EQ(fixtures::frameDifference(blank, composer.drawDirectionSense(source, blank, party, broken, presentation)),
              "");
    presentation.directionSenseHidden = false;
    // With the same camera and party, clearing the flag alone brings the refusal.
    EXPECT_EQ(test::thrownWithKind([&] { composer.drawDirectionSense(source, blank, party, broken, presentation); }),
              "invalid argument: Invalid Direction Sense facing");
}

}  // namespace
}  // namespace kestrin
