// Whole indoor frames composed through the real asset source, bridge and
// decoder, compared pixel for pixel with pictures the test paints itself:
// the background, then every block of the view at the places the drawing
// rules give (sky, floor, far strip, walls, wall item, object), clipped to
// the scene window, then the border, interface, letter and minimap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/asset_source.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using fixtures::FrameArt;
using fixtures::FrameArtPlacement;
using fixtures::FrameArtSprite;

constexpr VornMapIdentity kSceneFrameMap{VornSide::Hollin, 3};

// The scene window every view draw is clipped to.
constexpr FrameArtPlacement kSceneFrameWindow{false, 0, 8, 8, 223, 141};

// The view's sprites; the scaled ones are solid, so their footprint is the
// scale masks' alone. The object's cell carries offsets, as object art does.
const std::vector<FrameArtSprite>& sceneFrameSprites() {
    static const std::vector<FrameArtSprite> sprites{
        {"sky.sky", 2, 215, 20},       {"night.sky", 2, 215, 20},     {"town.gnd", 1, 215, 74},
        {"ftown1.fwl", 8, 150, 110},   {"ftown2.fwl", 10, 150, 110},  {"ftown3.fwl", 18, 90, 70},
        {"ftown4.fwl", 17, 30, 30},    {"stown.swl", 2, 24, 130},     {"012.pic", 1, 40, 30, 0, 0, true},
        {"003.obj", 1, 30, 40, 100, 20, true},
    };
    return sprites;
}

void sceneFramePaint(IndexedFrame& expected, const std::string& name, std::uint64_t frame, int x, int y,
                     bool mirrored = false, int scale = 0) {
    FrameArtPlacement placement = kSceneFrameWindow;
    placement.mirrored = mirrored;
    placement.scale = scale;
    FrameArt::paint(expected, FrameArt::sprite(sceneFrameSprites(), name), frame, x, y, placement);
}

// The sky, floor and far strip of a lit town by day.
void sceneFramePaintBackdrop(IndexedFrame& expected) {
    sceneFramePaint(expected, "sky.sky", 0, 8, 8);
    sceneFramePaint(expected, "sky.sky", 1, 8, 25);
    sceneFramePaint(expected, "town.gnd", 0, 8, 67);
    sceneFramePaint(expected, "ftown1.fwl", 7, 8, 64);
}

// One member of blank statistics: portrait frame 0, gem frame 4 (no hit points).
void sceneFramePaintLoneMember(IndexedFrame& expected) {
    FrameArt::paint(expected, "char01.fac", 0, 10, 150);
    FrameArt::paint(expected, "hpbars.icn", 4, 13, 182);
}

VornPartyState sceneFrameParty(int members) {
    VornPartyState party;
    for (std::size_t id = 0; id < VornRoster::kSize; ++id) {
        party.roster.characters[id].identity = static_cast<std::uint8_t>(id);
    }
    for (int id = 0; id < members; ++id) {
        party.party.members.push_back(static_cast<std::uint8_t>(id));
    }
    return party;
}

class SceneFrame : public ::testing::Test {
protected:
    void SetUp() override {
        FrameArt::install(data);
        FrameArt::installBlocks(data, sceneFrameSprites());
    }

    IndexedFrame compose(const VornPartyState& party, bool lit = true) {
        VornMap map = value.build();
        if (!lit) {
            map.geometry.flags2 = static_cast<std::uint16_t>(map.geometry.flags2 | 0x4000U);
        }
        loaders.maps[kSceneFrameMap] = map;
        loaders.objects[kSceneFrameMap] = fixtures::objectFileValue(kSceneFrameMap, value.mob);
        world = loaders.world();
        VornAssetSource& source = sources.openScene(data);
        return composer.compose(source, *world, party, camera, {}, &unsupported, 2, nullptr, std::nullopt);
    }

    fixtures::ViewInstallation data;
    fixtures::ViewSource sources;
    fixtures::CountingLoaders loaders;
    fixtures::MapValue value = fixtures::MapValue::indoor(kSceneFrameMap);
    std::unique_ptr<VornWorld> world;
    VornCamera camera{kSceneFrameMap, 5, 5, VornDirection::North};
    HollinMapComposer composer;
    std::vector<VornObjectVisual> unsupported;
};

TEST_F(SceneFrame, oneWallAheadFillsTheWindowBelowTheBorder) {
    value.indoorWalls(5, 5, {5, 0, 0, 0});
    const IndexedFrame actual = compose(sceneFrameParty(1));

    IndexedFrame expected = FrameArt::backgroundFrame();
    sceneFramePaintBackdrop(expected);
    // The near front wall runs past the window's right and bottom edges.
    sceneFramePaint(expected, "ftown1.fwl", 0, 32, 24);
    FrameArt::paintQuietBorder(expected);
    sceneFramePaintLoneMember(expected);
    FrameArt::paintButtons(expected);
    FrameArt::paintClosedMinimap(expected);
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");

    // A one-pixel shift of the wall, either way, or its mirror image is seen.
    const int shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& shift : shifts) {
        IndexedFrame moved = FrameArt::backgroundFrame();
        sceneFramePaintBackdrop(moved);
        sceneFramePaint(moved, "ftown1.fwl", 0, 32 + shift[0], 24 + shift[1]);
        FrameArt::paintQuietBorder(moved);
        sceneFramePaintLoneMember(moved);
        FrameArt::paintButtons(moved);
        FrameArt::paintClosedMinimap(moved);
        EXPECT_NE(fixtures::frameDifference(moved, actual), "") << shift[0] << ", " << shift[1];
    }
    IndexedFrame mirrored = FrameArt::backgroundFrame();
    sceneFramePaintBackdrop(mirrored);
    sceneFramePaint(mirrored, "ftown1.fwl", 0, 32, 24, true);
    EXPECT_NE(fixtures::frameDifference(mirrored, actual), "");
}

TEST_F(SceneFrame, corridorShowsSideWallsOverTheScaledWallItemAndObject) {
    // Walls left and right of the party, a wall one cell ahead with a wall
    // item on it and an object standing in front of it.
    value.indoorWalls(5, 5, {0, 5, 0, 5}).indoorWalls(5, 6, {5, 0, 0, 0});
    value.wallItem(5, 6, 0, 12);
    value.object(5, 6, 0, 3);
    const IndexedFrame actual = compose(sceneFrameParty(1));
    EXPECT_TRUE(unsupported.empty());

    IndexedFrame expected = FrameArt::backgroundFrame();
    sceneFramePaintBackdrop(expected);
    sceneFramePaint(expected, "ftown3.fwl", 0, 64, 40);    // the front wall one ahead
    sceneFramePaint(expected, "012.pic", 0, 32, 40, false, 6);  // its wall item
    sceneFramePaint(expected, "003.obj", 0, -7, 25, false, 7);  // the object before it
    sceneFramePaint(expected, "stown.swl", 0, 8, 12);       // the party's own side walls
    sceneFramePaint(expected, "stown.swl", 1, 200, 12, true);
    FrameArt::paintQuietBorder(expected);
    sceneFramePaintLoneMember(expected);
    FrameArt::paintButtons(expected);
    FrameArt::paintClosedMinimap(expected);
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");

    // The scaled footprints as the masks give them: the wall item keeps 25 of
    // its 40 columns and 19 of its 30 rows, centred; the object 21 by 28,
    // shifted by its thinned cell offsets.
    std::uint16_t mask = FrameArt::scaleMask(6);
    EXPECT_EQ(FrameArt::scaledCount(40, mask), 25);
    mask = FrameArt::scaleMask(6);
    EXPECT_EQ(FrameArt::scaledCount(30, mask), 19);
    const std::size_t itemColour = FrameArt::colour("012.pic", 0);
    EXPECT_EQ(actual.pixels[40 * 320 + 32 + 7], itemColour);
    EXPECT_NE(actual.pixels[40 * 320 + 32 + 6], itemColour);
}

TEST_F(SceneFrame, anUnlitMapWithoutLightBlackensTheWholeWindow) {
    value.indoorWalls(5, 5, {5, 0, 0, 0});
    const IndexedFrame dark = compose(sceneFrameParty(1), false);

    // The view is drawn first and the blackening covers columns 8 to 223 of
    // rows 8 to 139 only, so the scene's last row (140) stays; the border
    // art covers it in play.
    IndexedFrame expected = FrameArt::backgroundFrame();
    sceneFramePaintBackdrop(expected);
    sceneFramePaint(expected, "ftown1.fwl", 0, 32, 24);
    for (int y = 8; y < 140; ++y) {
        for (int x = 8; x < 224; ++x) {
            expected.pixels[static_cast<std::size_t>(y * 320 + x)] = 0;
        }
    }
    FrameArt::paintQuietBorder(expected);
    sceneFramePaintLoneMember(expected);
    FrameArt::paintButtons(expected);
    FrameArt::paintClosedMinimap(expected);
    EXPECT_EQ(fixtures::frameDifference(expected, dark), "");

    // A light in the party's context lifts it.
    VornPartyState lit = sceneFrameParty(1);
    lit.gameplayContext.emplace().minutes = 600;
    lit.gameplayContext->lightResistances[0] = 1;
    IndexedFrame seen = FrameArt::backgroundFrame();
    sceneFramePaintBackdrop(seen);
    sceneFramePaint(seen, "ftown1.fwl", 0, 32, 24);
    FrameArt::paintQuietBorder(seen);
    sceneFramePaintLoneMember(seen);
    FrameArt::paintButtons(seen);
    FrameArt::paintClosedMinimap(seen);
    EXPECT_EQ(fixtures::frameDifference(seen, compose(lit, false)), "");
}

TEST_F(SceneFrame, sixMembersWithConditionsTheLetterAndTheOpenMinimap) {
    value.indoorWalls(5, 5, {0, 0, 5, 0});
    camera.facing = VornDirection::South;
    VornPartyState party = sceneFrameParty(6);
    party.roster.characters[1].conditions[13] = 1;  // dead: "dse.fac" frame 0
    party.roster.characters[2].conditions[8] = 1;   // asleep: frame 3
    party.roster.characters[3].conditions[3] = 1;   // poisoned: frame 1
    party.roster.characters[4].conditions[14] = 1;  // stone: "dse.fac" frame 1
    party.roster.characters[5].conditions[5] = 1;   // insane: frame 4
    party.roster.characters[4].skills[6] = 1;       // Direction Sense
    party.gameplayContext.emplace().minutes = 600;
    party.gameplayContext->effects[1] = 1;  // the automap switch
    VornMap map = value.build();
    for (VornMapCell& cell : map.geometry.cells) {
        cell.exploredBit = 1;
    }
    loaders.maps[kSceneFrameMap] = map;
    loaders.objects[kSceneFrameMap] = fixtures::objectFileValue(kSceneFrameMap, value.mob);
    world = loaders.world();
    VornAssetSource& source = sources.openScene(data);
    const IndexedFrame actual =
        composer.compose(source, *world, party, camera, {}, nullptr, 2, nullptr, std::nullopt);

    IndexedFrame expected = FrameArt::backgroundFrame();
    sceneFramePaintBackdrop(expected);
    sceneFramePaint(expected, "ftown1.fwl", 0, 32, 24);
    FrameArt::paintQuietBorder(expected);
    const char* const portraits[][2] = {{"char01.fac", "0"}, {"dse.fac", "0"}, {"char03.fac", "3"},
                                        {"char04.fac", "1"}, {"dse.fac", "1"},  {"char06.fac", "4"}};
    const int faceX[] = {10, 45, 81, 117, 153, 189};
    const int gemX[] = {13, 50, 86, 122, 158, 194};
    for (int place = 0; place < 6; ++place) {
        FrameArt::paint(expected, portraits[place][0], static_cast<std::uint64_t>(std::stoi(portraits[place][1])),
                        faceX[place], 150);
        FrameArt::paint(expected, "hpbars.icn", 4, gemX[place], 182);
    }
    FrameArt::paintButtons(expected);
    // "S" of the default font: one dot of text colour 8 (palette index 49).
    expected.pixels[139 * 320 + 113] = 49;
    // The minimap: every window cell explored and open, so a floor tile
    // each; the party marker (facing + 1) at window cell (4, 4); the panel.
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            FrameArt::paint(expected, "town.til", 0, 237 + 10 * c, 12 + 8 * r, 223, 9, 317, 74);
        }
    }
    FrameArt::paint(expected, "global.icn", 3, 272, 40, 223, 9, 317, 74);
    FrameArt::paint(expected, "global.icn", 6, 223, 3, 223, 9, 317, 74);
    EXPECT_EQ(fixtures::frameDifference(expected, actual), "");
}

}  // namespace
}  // namespace kestrin
