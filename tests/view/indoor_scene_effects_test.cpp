// The indoor scene steps that read the walls only through their samples and
// solid bits: sky and floor, floor tiles, wall items and hit splats. The
// party faces north, so a view cell at (lateral, forward) is the camera's
// cell plus (lateral, forward); the expected commands are written by hand.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/model/world_loaders.h"
#include "support/view/indoor_commands.h"
#include "view/indoor_scene_steps.h"

namespace kestrin {
namespace {

// Runs the separate drawing steps on a frame assembled by hand, without the full scene build. The
// fixture's open() loads the map, points the frame at its samples, solid bits and presentation,
// and marks every wall position as present without a wall. A test then sets bits or presentation
// fields and calls one step, which appends its commands to the list it is given. Steps do not
// sort: wall items, for one, come out nearest first. Map edits must precede open(), while bits and
// presentation may change after it.
constexpr VornMapIdentity kEffectsMap{VornSide::Hollin, 5};
constexpr VornSceneArchive kEffectsArchive = VornSceneArchive::VornDirect;

// Lateral and forward offsets of the 44 wall positions.
constexpr int kEffectsLateral[44] = {-1, 0,  0,  0,  1,  -1, 0,  0,  0, 1, -2, -1, -1, 0, 0,  0,  1, 1, 2,  -4, -3, -3,
                                     -2, -2, -1, -1, 0,  0,  0,  1,  1, 2, 2,  3,  3,  4, -3, -2, -1, 0, 0, 1,  2,  3};
// Read together with the lateral table by index. Position 23 is lateral -2 and forward 3, so with
// the camera at (5, 5) it is cell (3, 8). Positions 2, 7 and 14 are lateral 0 at forward 0, 1 and
// 2, the places the wall items straight ahead report.
constexpr int kEffectsForward[44] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
                                     3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
// The maze bit of a solid wall at each position.
constexpr int kEffectsSolidBit[44] = {25, 28, 27, 29, 26, 20, 23, 22, 24, 21, 11, 16, 12, 17, 15,
                                      19, 14, 18, 13, 34, 32, 0,  30, 1,  8,  2,  7,  6,  9,  5,
                                      10, 4,  31, 3,  33, 35, 39, 38, 37, 36, 40, 41, 42, 43};

// Owns everything the frame points to. The frame stores addresses of these members, so changing
// them after open() is seen by the next step without opening again.
class IndoorEffects : public ::testing::Test {
protected:
    // The map and its object file become the world's; the samples follow
    // the camera, every position present with no wall.
    void open(int x, int y) {
        loaders.maps[value.identity] = value.build();
        loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        world = loaders.world();
        frame.camera = VornCamera(value.identity, x, y, VornDirection::North);
        frame.resources = vornMapResources(value.identity);
        frame.names = vornIndoorSceneNames(value.dat.wallKind);
        frame.wallKind = value.dat.wallKind;
        for (std::size_t p = 0; p < samples.size(); ++p) {
            samples[p].position = p;
            samples[p].map = value.identity;
            // Cells are computed even where they fall off the map, and are still marked present.
            // The view is fixed to north, which is why the offsets are added without any turning.
            samples[p].x = x + kEffectsLateral[p];
            samples[p].y = y + kEffectsForward[p];
            samples[p].present = true;
        }
        frame.samples = &samples;
        frame.bits = &bits;
        // The frame reads this presentation and not the one inside the world, so tests set the
        // fixture's member.
        frame.presentation = &presentation;
    }
    // Turns positions into their maze bits and sets them. It adds to what is already set; clearing
    // is up to the caller.
    void solid(std::initializer_list<int> positions) {
        for (int p : positions) {
            bits[kEffectsSolidBit[p]] = true;
        }
    }

    fixtures::CountingLoaders loaders;
    fixtures::MapValue value = fixtures::MapValue::indoor(kEffectsMap);
    std::unique_ptr<VornWorld> world;
    VornIndoorWallSamples samples{};
    VornMazeBits bits{};
    VornScenePresentation presentation;
    VornIndoorSceneFrame frame;
};

// Builds an expected sky, floor or wall command with wall 0, as the camera faces north throughout.
// The cell is passed in explicitly because floor tiles are credited to the camera's cell and not
// to the one they cover.
VornIndoorDrawCommand effectsGeometry(std::int32_t order, std::string sprite, std::uint64_t frame, std::int32_t x,
                                      std::int32_t y, bool mirrored, int cellX, int cellY, bool animated = false,
                                      VornMapIdentity map = kEffectsMap) {
    VornIndoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = map;
    c.cellX = cellX;
    c.cellY = cellY;
    c.wall = 0;
    VornIndoorGeometryDraw draw;
    draw.sprite = std::move(sprite);
    draw.frame = frame;
    draw.options.archive = kEffectsArchive;
    draw.options.flipped = mirrored;
    draw.options.sceneClipped = true;
    draw.animated = animated;
    c.draw = draw;
    return c;
}

// Builds an expected wall-item command. One item can produce several commands that share cell,
// position and draw and differ just in order and x.
VornIndoorDrawCommand effectsWallItem(std::int32_t order, std::int32_t x, std::int32_t y, int cellX, int cellY,
                                      std::int32_t position, VornWallItemDraw draw) {
    VornIndoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = kEffectsMap;
    c.cellX = cellX;
    c.cellY = cellY;
    c.wall = 0;
    c.position = position;
    c.draw = std::move(draw);
    return c;
}

// Builds an expected splat command. It names the map but no cell or position, since splats are
// placed on the screen and not in the maze.
VornIndoorDrawCommand effectsSplat(std::int32_t order, std::int32_t x, std::int32_t y, std::uint32_t frame,
                                   std::int32_t amount) {
    VornIndoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = kEffectsMap;
    c.draw = VornHitSplatDraw{frame, amount};
    return c;
}

TEST(IndoorDrawCommand, assignmentAnnouncesTheCellMapAndConstructionDoesNot) {
    VornIndoorDrawCommand source;
    source.cellMap = kEffectsMap;
    test::WatchProbe anyStore;
    // Watches all memory from here on, after the setup assignment above, which would itself have
    // been announced.
    anyStore.coverAllMemory();
    VornIndoorDrawCommand copy(source);
    // The copy is taken first because this move may leave the source empty. Both results then hold
    // the same contents, which the final comparison relies on.
    const VornIndoorDrawCommand moved(std::move(source));
    EXPECT_FALSE(anyStore.dirty());

    VornIndoorDrawCommand target;
    // Watches just the map field of the target, to show that the announcement of an assignment
    // reaches that field.
    test::WatchProbe probe(target.cellMap);
    target = std::move(copy);
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(target, moved);
}

TEST_F(IndoorEffects, namesFollowTheWallKind) {
    const VornIndoorSceneNames town = vornIndoorSceneNames(0);
    EXPECT_EQ(town.sky, "town.sky");
    EXPECT_EQ(town.floor, "town.gnd");
    EXPECT_EQ(town.front, (std::array<std::string, 4>{"ftown1.fwl", "ftown2.fwl", "ftown3.fwl", "ftown4.fwl"}));
    EXPECT_EQ(town.side, "stown.swl");
    EXPECT_EQ(vornIndoorSceneNames(5).front[2], "fscfi3.fwl");
    // Wall kinds run from 0 to 5, and 6 is the first refused. The number in a front name is its
    // index plus one, so front[2] ends in 3.
    EXPECT_EQ(test::thrownBy([] { vornIndoorSceneNames(6); }), "invalid indoor wall kind");
}

TEST_F(IndoorEffects, skyAndFloorShowTheOpenSkyBelowInCombat) {
    open(5, 5);
    frame.night = true;
    // With both flips set, the two sky pieces and the floor are mirrored, while the far strip at
    // order 28 stays as it is.
    presentation.skyFlip = true;
    presentation.indoorFlip = true;
    VornIndoorCommands out;
    vornIndoorSkyAndFloor(frame, "town.sky", out);
    EXPECT_EQ(out, (VornIndoorCommands{effectsGeometry(0, "town.sky", 0, 8, 8, true, 5, 5),
                                       effectsGeometry(1, "town.sky", 1, 8, 25, true, 5, 5),
                                       effectsGeometry(2, "town.gnd", 0, 8, 67, true, 5, 5),
                                       effectsGeometry(28, "ftown1.fwl", 7, 8, 64, false, 5, 5)}));

    // In combat the upper piece keeps the sky passed in and the lower one turns to the open sky,
    // which is night.sky because the frame is set to night.
    presentation.combatSceneFlag = true;
    // The step appends to the list, so without clearing it the indexes below would still find the
    // first run's commands.
    out.clear();
    vornIndoorSkyAndFloor(frame, "town.sky", out);
    EXPECT_EQ(std::get<VornIndoorGeometryDraw>(out.at(0).draw).sprite, "town.sky");
    EXPECT_EQ(std::get<VornIndoorGeometryDraw>(out.at(1).draw).sprite, "night.sky");
}

TEST_F(IndoorEffects, aMapThatShowsItsGroundHasNoFarStripAndAlwaysDaySky) {
    value = fixtures::MapValue::indoor({VornSide::Hollin, 100});
    open(5, 5);
    frame.night = true;
    // Night is set, yet on map 100 the open sky stays the day one.
    EXPECT_EQ(frame.openSky(), "sky.sky");
    value = fixtures::MapValue::indoor({VornSide::Hollin, 26});
    open(5, 5);
    VornIndoorCommands out;
    vornIndoorSkyAndFloor(frame, "sky.sky", out);
    // On map 26 the sky pieces and the floor remain, and the piece with order 28 is missing.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.back().order, 2);
}

TEST_F(IndoorEffects, floorTilesDrawSlotFourAndNonZeroTypes) {
    // Own cell (tile 24): slot 4 of type 0 is water. Cell ahead (tile 21):
    // slot 3 of type 0 is not drawn. Cell to the left (tile 22): slot 1 of
    // type 2 is grass.
    value.cellFlags(5, 5, 4).cellFlags(5, 6, 3).cellFlags(4, 5, 1).surfaceKind(1, 2);
    open(5, 5);
    presentation.groundFlip = true;
    VornIndoorCommands out;
    vornIndoorFloorTiles(*world, world->map(kEffectsMap), frame, out);
    // A tile's order is 3 plus its number: tile 22 gives 25 and tile 24 gives 27. The ground flip
    // mirrors the grass and leaves the water alone, and the water is the one marked as animated.
    EXPECT_EQ(out, (VornIndoorCommands{effectsGeometry(25, "grass.srf", 2, 8, 109, true, 5, 5),
                                       effectsGeometry(27, "water.srf", 1, 8, 109, false, 5, 5, true)}));

    presentation.waterFlip = true;
    out.clear();
    vornIndoorFloorTiles(*world, world->map(kEffectsMap), frame, out);
    // The water flip mirrors the picture without changing its frame.
    EXPECT_EQ(std::get<VornIndoorGeometryDraw>(out.at(1).draw).frame, 1u);
    EXPECT_TRUE(std::get<VornIndoorGeometryDraw>(out.at(1).draw).options.flipped);
}

TEST_F(IndoorEffects, floorTilesOffEveryMapUseTheDefaultSlot) {
    // Map 26 of the first side draws slot 7 as its ground; facing north from
    // y 14, the rows two to four ahead lie off the map.
    value = fixtures::MapValue::indoor({VornSide::Hollin, 26});
    value.surfaceKind(7, 9);
    // From y 14 the row one ahead, y 15, is the last on the map. The cells on the map use slot 0
    // with type 0 and draw nothing, so each command seen here comes from a cell beyond the edge.
    open(5, 14);
    VornIndoorCommands out;
    vornIndoorFloorTiles(*world, world->map(value.identity), frame, out);
    std::vector<std::int32_t> orders;
    for (const VornIndoorDrawCommand& c : out) {
        orders.push_back(c.order);
        EXPECT_EQ(std::get<VornIndoorGeometryDraw>(c.draw).sprite, "tflr.srf");
    }
    // Orders 3 to 21 are tiles 0 to 18, the full set of the rows two to four ahead.
    EXPECT_EQ(orders, (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
}

TEST_F(IndoorEffects, aSurfaceTypeOfSixteenFails) {
    // Slot 0 is what a cell without flags uses, so the bad type is met at once without marking any
    // cell.
    value.surfaceKind(0, 16);
    open(5, 5);
    VornIndoorCommands out;
    EXPECT_THROW(vornIndoorFloorTiles(*world, world->map(kEffectsMap), frame, out), std::invalid_argument);
    // The step runs a second time because the check above looks at the exception's type and this
    // one at its message.
    EXPECT_EQ(test::thrownBy([&] { vornIndoorFloorTiles(*world, world->map(kEffectsMap), frame, out); }),
              "Invalid indoor surface type");
}

// A frame counter that gives the same count for every sprite name, so a test sets whether items
// are still (1), animated (more) or empty (0).
std::function<std::uint64_t(const std::string&)> effectsFrames(std::uint64_t count) {
    return [count](const std::string&) { return count; };
}

TEST_F(IndoorEffects, ownFrontWallTakesTheLastItemAndSlotsWithoutLastMatchTheFirst) {
    value.wallItem(5, 5, 0, 3).wallItem(5, 5, 1, 4);  // the party's own front wall
    value.wallItem(4, 6, 2, 7).wallItem(4, 6, 3, 8);  // one ahead, one to the left
    open(5, 5);
    VornIndoorCommands out;
    vornIndoorWallItems(*world, frame, effectsFrames(1), out);
    // Items 0 and 1 share the party's front wall and item 1, the later, is shown. Items 2 and 3
    // share the wall one ahead to the left and there item 2, the earlier, wins. The fourth draw
    // value rises with distance: 0 here, then 6, 11 and 14.
    EXPECT_EQ(out, (VornIndoorCommands{
                       effectsWallItem(148, 32, 24, 5, 5, 2, {1, 0, "004.pic", 0, false, 1}),
                       effectsWallItem(122, -72, 40, 4, 6, 5, {2, 0, "007.pic", 6, false, 1}),
                   }));
}

TEST_F(IndoorEffects, wallItemsTwoAndThreeAheadTakeEverySlotOfTheirCell) {
    value.wallItem(5, 7, 0, 5);  // two ahead
    value.wallItem(3, 8, 1, 9);  // three ahead, two to the left
    value.wallItem(5, 7, 2, 6, 1);  // facing east: not the wall seen
    open(5, 5);
    VornIndoorCommands out;
    vornIndoorWallItems(*world, frame, effectsFrames(1), out);
    // The item three ahead and two to the left fills three slots 24 pixels apart, at -16, -40 and
    // -64, with the same draw each time. Item 2 is on the right cell but on its east wall, so it
    // adds nothing.
    EXPECT_EQ(out, (VornIndoorCommands{
                       effectsWallItem(94, 32, 52, 5, 7, 14, {0, 0, "005.pic", 11, false, 1}),
                       effectsWallItem(48, -16, 61, 3, 8, 23, {1, 0, "009.pic", 14, false, 1}),
                       effectsWallItem(47, -40, 61, 3, 8, 23, {1, 0, "009.pic", 14, false, 1}),
                       effectsWallItem(46, -64, 61, 3, 8, 23, {1, 0, "009.pic", 14, false, 1}),
                   }));
}

TEST_F(IndoorEffects, wallItemSlotsFollowTheSolidBits) {
    value.wallItem(5, 5, 0, 1).wallItem(5, 6, 1, 2).wallItem(3, 8, 2, 3);
    // W2 hides everything but the own wall; with only W12 and W24 the
    // position-23 slot at -16 goes, as does the one at -40.
    struct Case {
        std::initializer_list<int> solid;
        std::vector<std::int32_t> orders;
    };
    // Orders 48, 47 and 46 are the slots at -16, -40 and -64 of the one item at (3, 8), and each
    // has its own hiding rule. A solid position 2 leaves 46 in the list beside the own wall's 148,
    // positions 0 and 1 remove just 46, and 5, 6 and 7 remove all three while 123 stays.
    const Case cases[] = {
        {{}, {148, 123, 48, 47, 46}},
        {{2}, {148, 46}},
        {{12, 24}, {148, 123, 46}},
        {{0, 1}, {148, 123, 48, 47}},
        {{5, 6, 7}, {148, 123}},
    };
    open(5, 5);
    for (const Case& c : cases) {
        // Needed since solid() just adds bits. The frame points at this member, so clearing it in
        // place is enough and the map need not be opened again.
        bits = {};
        solid(c.solid);
        VornIndoorCommands out;
        vornIndoorWallItems(*world, frame, effectsFrames(1), out);
        std::vector<std::int32_t> orders;
        for (const VornIndoorDrawCommand& command : out) {
            orders.push_back(command.order);
        }
        EXPECT_EQ(orders, c.orders);
    }
}

TEST_F(IndoorEffects, wallItemFramesCountDrawnFramesSinceTheSceneGeneration) {
    value.wallItem(5, 5, 0, 3);
    open(5, 5);
    // The item's frame is the number of draws since the generation, modulo the frame count: (10 -
    // 3) mod 4 = 3. With more than one frame the draw is also flagged as animated.
    presentation.drawCount = 10;
    presentation.sceneGeneration = 3;
    std::vector<std::string> asked;
    VornIndoorCommands out;
    vornIndoorWallItems(*world, frame, [&](const std::string& name) -> std::uint64_t {
        asked.push_back(name);
        return 4;
    }, out);
    // The counter is asked once, by the item's sprite name, which is the picture number padded to
    // three digits.
    EXPECT_EQ(asked, std::vector<std::string>{"003.pic"});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<VornWallItemDraw>(out[0].draw), (VornWallItemDraw{0, 3, "003.pic", 0, true, 1}));
}

TEST_F(IndoorEffects, wallItemRefusals) {
    // A removed item may carry any direction.
    value.wallItem(-128, 5, 0, 3, 9);
    open(5, 5);
    VornIndoorCommands out;
    EXPECT_NO_THROW(vornIndoorWallItems(*world, frame, effectsFrames(1), out));
    EXPECT_TRUE(out.empty());

    // Cell (9, 9) is four to the right and four ahead, which is none of the 44 view positions. The
    // refusal therefore shows that directions are checked for items out of sight too, and that the
    // step fails instead of skipping the item.
    value.wallItem(9, 9, 1, 4, 5);
    open(5, 5);
    EXPECT_EQ(test::thrownBy([&] { vornIndoorWallItems(*world, frame, effectsFrames(1), out); }),
              "Invalid wall-item direction/resource in maze0005.mob");

    // A fresh map drops the item with the bad direction, which would otherwise be refused before
    // the empty sprite is reached.
    value = fixtures::MapValue::indoor(kEffectsMap);
    value.wallItem(5, 5, 0, 7);
    open(5, 5);
    EXPECT_EQ(test::thrownBy([&] { vornIndoorWallItems(*world, frame, effectsFrames(0), out); }),
              "Empty wall-item sprite: 007.pic");
}

TEST_F(IndoorEffects, hitSplatsOfTheThreeLanes) {
    open(5, 5);
    using Lane = VornScenePresentation::HitSplatLane;
    struct Case {
        std::size_t lane;
        Lane splat;
        VornIndoorCommands expected;
    };
    // A lane holds frame, frames left, amount, side, second frame and second amount. Lane 2 with
    // frame 1, amount 7, second frame 3 and second amount 120 gives two splats of the same order,
    // the second 110 pixels to the left (165 and 55). In lanes 1 and 2 frame 0 takes a lower order
    // than later frames: 151 against 152, 154 against 155.
    const Case cases[] = {
        {1, {0, 1, 150, 0, 0, 0}, {effectsSplat(151, 12, 60, 0, 150)}},
        {1, {2, 1, 150, 0, 0, 0}, {effectsSplat(152, 14, 73, 2, 150)}},
        {0, {0, 3, 40, 1, 0, 0}, {effectsSplat(157, 134, 73, 0, 40)}},
        {2, {1, 1, 7, 0, 3, 120}, {effectsSplat(155, 165, 73, 1, 7), effectsSplat(155, 55, 73, 3, 120)}},
        {2, {0, 1, 7, 0, 3, 0}, {effectsSplat(154, 161, 73, 0, 7)}},  // no second amount
        {0, {5, 0, 40, 0, 0, 0}, {}},                                 // no frames left
    };
    for (const Case& c : cases) {
        // Clears all three lanes, so the commands come from the one lane set next.
        presentation.hitSplats = {};
        presentation.hitSplats[c.lane] = c.splat;
        VornIndoorCommands out;
        vornIndoorHitSplats(frame, out);
        EXPECT_EQ(out, c.expected) << "lane " << c.lane << " frame " << c.splat.frame;
    }
}

TEST_F(IndoorEffects, aHitSplatSideBeyondTheTwoLanePlacesFails) {
    open(5, 5);
    // The fourth value, the side, is 2, while 0 and 1 are the sides used above. One frame is left,
    // so the lane counts as active and its side is examined.
    presentation.hitSplats[1] = {0, 1, 30, 2, 0, 0};
    VornIndoorCommands out;
    EXPECT_THROW(vornIndoorHitSplats(frame, out), std::invalid_argument);
    EXPECT_EQ(test::thrownBy([&] { vornIndoorHitSplats(frame, out); }), "Invalid hit-splat side flag");
    // The exception must come before anything is appended, even after two runs on the same list.
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kestrin
