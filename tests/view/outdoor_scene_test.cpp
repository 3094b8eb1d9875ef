// The outdoor scene build over a real world: the view positions turned to
// each facing, sky and water, ground tiles, terrain sprites, objects,
// projectiles and hit splats, the edge of the map and of the world, and the
// refusals. Expected commands are written by hand from the placement tables;
// the party faces north, so view position p lies at (-kSouthX, -kSouthY).
#include "view/outdoor_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/view/outdoor_commands.h"
#include "support/view/view_installation.h"

namespace kestrin {
namespace {

// Sets up map values in memory, opens a world over them and compares the command list of
// VornOutdoorScene::build with lists assembled by small helpers. The OutdoorScene fixture holds
// the inputs: tests edit value and north first, and the first build opens the world from them,
// after which only the world and its presentation can change the result. Expected lists start with
// sky and water and go on in ascending order: ground, terrain and objects, then splats and
// projectiles among them. OutdoorSceneObjects adds a resolver and five objects to the same
// fixture.
constexpr VornMapIdentity kOutdoorMap{VornSide::Hollin, 6};
constexpr VornMapIdentity kOutdoorNorth{VornSide::Hollin, 7};
// Number 0 together with x and y of -1 stands for a command that belongs to no map cell, such as
// sky, water and ground beyond the world.
constexpr VornMapIdentity kNoCell{VornSide::Hollin, 0};

struct OutdoorCell {
    VornMapIdentity map = kNoCell;
    std::int32_t x = -1;
    std::int32_t y = -1;
};

// The options that vary between terrain draws. The defaults describe an unscaled, unmirrored
// sprite, so {false, 14} is enough for a distant one.
struct OutdoorLook {
    bool mirrored = false;
    std::uint32_t scale = 0;
    bool bottomClipped = false;
    bool enlarged = false;
};

// Builds the full expected command, since the tests compare with operator==. The position keeps
// its default, because terrain draws carry none, unlike the object draws built further down.
VornOutdoorDrawCommand outdoorSprite(std::int32_t order, std::int32_t x, std::int32_t y, std::string sprite,
                                     std::uint64_t frame, OutdoorLook look = {}, OutdoorCell cell = {}) {
    VornOutdoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = cell.map;
    c.cellX = cell.x;
    c.cellY = cell.y;
    VornOutdoorTerrainDraw draw;
    draw.sprite = std::move(sprite);
    draw.frame = frame;
    draw.options.archive = VornSceneArchive::Vorn;
    draw.options.scale = look.scale;
    draw.options.flipped = look.mirrored;
    // Scene clipping is on in each expected terrain draw; clipping at the bottom is a separate
    // option that only the enlarged own-cell sprite uses here.
    draw.options.sceneClipped = true;
    draw.options.bottomClipped = look.bottomClipped;
    draw.options.enlarged = look.enlarged;
    c.draw = draw;
    return c;
}

std::vector<VornOutdoorDrawCommand> outdoorSkyAndWater(const std::string& sky = "sky.sky", bool skyFlip = false,
                                                       bool waterFlip = false) {
    return {outdoorSprite(0, 8, 8, sky, 0, {skyFlip}), outdoorSprite(1, 8, 25, sky, 1, {skyFlip}),
            outdoorSprite(2, 8, 67, "water.out", 0, {waterFlip})};
}

std::vector<std::int32_t> outdoorOrders(const std::vector<VornOutdoorDrawCommand>& commands) {
    std::vector<std::int32_t> orders;
    for (const VornOutdoorDrawCommand& c : commands) {
        orders.push_back(c.order);
    }
    return orders;
}

// The members below are the inputs and outputs of one build. Since the world opens on demand, a
// test that needs to touch the presentation first must call open() itself.
class OutdoorScene : public ::testing::Test {
protected:
    // Copies the map values into the loaders before the world is created from them. Later edits to
    // value or north have no effect until the world is reset and opened again.
    void open() {
        loaders.maps[value.identity] = value.build();
        loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        if (north) {
            loaders.maps[north->identity] = north->build();
            loaders.objects[north->identity] = fixtures::objectFileValue(north->identity, north->mob);
        }
        world = loaders.world();
    }
    std::vector<VornOutdoorDrawCommand> build(VornCamera camera = {kOutdoorMap, 5, 5, VornDirection::North},
                                              bool night = false,
                                              std::optional<VornMonsterAppearance> appearance = std::nullopt) {
        // An existing world is kept, so changes a test makes to its presentation survive from one
        // build to the next.
        if (!world) {
            open();
        }
        return VornOutdoorScene().build(*world, camera, resolver ? &*resolver : nullptr, &unsupported, step,
                                        appearance, night);
    }

    fixtures::CountingLoaders loaders;
    fixtures::MapValue value = fixtures::MapValue::outdoor(kOutdoorMap);
    std::optional<fixtures::MapValue> north;
    std::unique_ptr<VornWorld> world;
    std::optional<VornObjectVisualResolver> resolver;
    // Receives the objects that a build could not draw. A build starts it afresh, so after a
    // second call it does not still hold the results of the first.
    std::vector<VornObjectVisual> unsupported;
    // The animation step for objects. While it is empty, an animated object goes to the
    // unsupported list instead of being drawn.
    std::optional<std::uint64_t> step;
};

// A cell that lies (a, f) from the party when facing north, a across and f ahead, turns to (f, -a)
// for east, (-a, -f) for south and (-f, a) for west. Position 19 is (-4, 3), so it gives (3, 4),
// (4, -3) and (-3, -4). Position 47 facing west gives (-1, 0), the same cell as position 6.
TEST(OutdoorSceneOffsets, positionsTurnWithTheFacing) {
    struct Case {
        int position;
        VornDirection facing;
        std::int32_t dx;
        std::int32_t dy;
    };
    const Case cases[] = {
        {6, VornDirection::North, 0, 1},   {6, VornDirection::East, 1, 0},   {6, VornDirection::South, 0, -1},
        {6, VornDirection::West, -1, 0},   {0, VornDirection::North, -1, 0}, {0, VornDirection::East, 0, 1},
        {0, VornDirection::South, 1, 0},   {0, VornDirection::West, 0, -1},  {19, VornDirection::North, -4, 3},
        {19, VornDirection::East, 3, 4},   {19, VornDirection::South, 4, -3}, {19, VornDirection::West, -3, -4},
        {46, VornDirection::East, 0, 0},   {47, VornDirection::West, -1, 0}, {45, VornDirection::North, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VornOutdoorScene::sampleOffset(c.facing, c.position), std::make_pair(c.dx, c.dy))
            << c.position << " facing " << int(c.facing);
    }
    // Four directions exist, so the value 4 is the first one past them.
    EXPECT_EQ(test::thrownBy([] { VornOutdoorScene::sampleOffset(static_cast<VornDirection>(4), 0); }),
              "Invalid camera direction");
}

TEST_F(OutdoorScene, sampleCrossesIntoTheNeighbourAndRefusesPositionsOutsideTheView) {
    north = fixtures::MapValue::outdoor(kOutdoorNorth);
    // The link to the neighbour is part of the map's own data, so it has to be set before open()
    // builds the map.
    value.neighbour(VornDirection::North, kOutdoorNorth.number);
    open();
    // Row 15 is the last one, so one step north would be row 16, which becomes row 0 of the
    // neighbour with x unchanged.
    const VornCamera camera{kOutdoorMap, 5, 15, VornDirection::North};
    const std::optional<VornCellSample> ahead = VornOutdoorScene::sample(*world, camera, 6);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->identity, kOutdoorNorth);
    EXPECT_EQ(ahead->x, 5);
    EXPECT_EQ(ahead->y, 0);
    // Position 44 is four ahead and four left, which facing west from (0, 5) is (-4, 1). No map is
    // linked there, and the answer is an empty optional rather than an error.
    EXPECT_FALSE(VornOutdoorScene::sample(*world, {kOutdoorMap, 0, 5, VornDirection::West}, 44));
    // The valid positions run from 0 to 47, so 48 and -1 are the nearest values outside on each
    // side.
    EXPECT_EQ(test::thrownBy([&] { VornOutdoorScene::sample(*world, camera, 48); }), "Invalid outdoor query index");
    EXPECT_EQ(test::thrownBy([&] { VornOutdoorScene::sample(*world, camera, -1); }), "Invalid outdoor query index");
    EXPECT_EQ(test::thrownBy([&] {
                  VornOutdoorScene::sample(*world, {kOutdoorMap, 5, 5, static_cast<VornDirection>(5)}, 0);
              }),
              "Invalid camera direction");
}

TEST_F(OutdoorScene, anEmptyFieldShowsSkyAndWaterOnly) {
    EXPECT_EQ(build(), outdoorSkyAndWater());
    EXPECT_TRUE(unsupported.empty());
}

TEST_F(OutdoorScene, theSkyFollowsNightAndTheMapAndMirrorsWithThePresentation) {
    struct Case {
        std::uint16_t map;
        bool night;
        const char* sky;
    };
    // Map 100 keeps the day sky at night, while map 6 changes to the night sky. Each case needs
    // its own loaders and world, because the map itself differs.
    const Case cases[] = {{6, false, "sky.sky"}, {6, true, "night.sky"}, {100, true, "sky.sky"}, {100, false, "sky.sky"}};
    for (const Case& c : cases) {
        fixtures::CountingLoaders own;
        const fixtures::MapValue map = fixtures::MapValue::outdoor({VornSide::Hollin, c.map});
        own.maps[map.identity] = map.build();
        own.objects[map.identity] = fixtures::objectFileValue(map.identity);
        const std::unique_ptr<VornWorld> w = own.world();
        EXPECT_EQ(VornOutdoorScene().build(*w, {map.identity, 5, 5, VornDirection::South}, nullptr, nullptr,
                                           std::nullopt, std::nullopt, c.night),
                  outdoorSkyAndWater(c.sky))
            << c.map << " night " << c.night;
    }
    // The flips are read from the presentation at each build, so one world serves both checks
    // without being reopened.
    open();
    world->presentation.skyFlip = true;
    EXPECT_EQ(build(), outdoorSkyAndWater("sky.sky", true, false));
    world->presentation.skyFlip = false;
    world->presentation.waterFlip = true;
    EXPECT_EQ(build(), outdoorSkyAndWater("sky.sky", false, true));
}

TEST_F(OutdoorScene, theRetainedPresentationIsReadWhenActive) {
    open();
    auto retained = std::make_shared<VornScenePresentation>();
    retained->skyFlip = true;
    // Storing a retained presentation is not enough: the first build still reads the world's own
    // unflipped sky. The sky mirrors only once retainedActive is set.
    world->presentation.retained = retained;
    EXPECT_EQ(build(), outdoorSkyAndWater());
    world->presentation.retainedActive = true;
    EXPECT_EQ(build(), outdoorSkyAndWater("sky.sky", true));
}

// The first number of a cell's layers is a slot, and surfaceKind gives that slot its type. Slot 0
// has type 3 here, yet it is never drawn; slot 3 has type 0 and draws nothing either. A tile's
// order is its number plus 3, so tile 24 gets 27 and tile 19 gets 22.
TEST_F(OutdoorScene, groundTilesSkipSlotZeroAndTypeZeroAndFlipByKind) {
    value.outdoorLayers(5, 5, {1, 0, 0, 0})   // own cell (tile 24): grass
        .outdoorLayers(4, 6, {2, 0, 0, 0})    // one ahead, one left (tile 19): type 5 flips with the water
        .outdoorLayers(6, 6, {3, 0, 0, 0})    // one ahead, one right (tile 20): type 0, nothing
        .surfaceKind(0, 3)                    // slot 0 of every other cell: never drawn
        .surfaceKind(1, 2)
        .surfaceKind(2, 5);
    open();
    // The ground flip mirrors the grass and leaves the lava alone, which shows that the two kinds
    // follow different flags.
    world->presentation.groundFlip = true;
    std::vector<VornOutdoorDrawCommand> expected = outdoorSkyAndWater();
    expected.push_back(outdoorSprite(22, 8, 93, "lava.srf", 3, {}, {kOutdoorMap, 4, 6}));
    expected.push_back(outdoorSprite(27, 8, 109, "grass.srf", 1, {true}, {kOutdoorMap, 5, 5}));
    EXPECT_EQ(build(), expected);

    world->presentation.groundFlip = false;
    world->presentation.waterFlip = true;
    const auto flipped = build();
    // With the water flip the lava is mirrored and also changes from frame 3 to frame 5, while its
    // place stays the same. The grass goes back to its plain look with its frame unchanged.
    EXPECT_EQ(flipped.at(3), outdoorSprite(22, 8, 93, "lava.srf", 5, {true}, {kOutdoorMap, 4, 6}));
    EXPECT_EQ(flipped.at(4), outdoorSprite(27, 8, 109, "grass.srf", 1, {}, {kOutdoorMap, 5, 5}));
}

TEST_F(OutdoorScene, aSurfaceTypeAboveFifteenIsRefused) {
    value.outdoorLayers(5, 6, {1, 0, 0, 0}).surfaceKind(1, 16);
    EXPECT_EQ(test::thrownBy([&] { build(); }), "Invalid outdoor surface type");
}

// The second number of a cell's layers is the terrain slot, looked up in wallTypes. The party's
// own cell, unlike the others, turns one kind into three draws.
TEST_F(OutdoorScene, terrainSpritesTakeTheirPlacesByKind) {
    value.dat.wallTypes[1] = 2;   // ltree
    value.dat.wallTypes[2] = 11;  // palm
    value.dat.wallTypes[3] = 12;  // dmount
    value.dat.wallTypes[4] = 0;   // nothing
    value.outdoorLayers(5, 6, {0, 1, 0, 0})   // one ahead (position 7)
        .outdoorLayers(5, 5, {0, 2, 0, 0})    // the party's own cell (position 1)
        .outdoorLayers(1, 9, {0, 3, 0, 0})    // four ahead, four left (position 44)
        .outdoorLayers(9, 9, {0, 3, 0, 0})    // four ahead, four right (position 45)
        .outdoorLayers(4, 6, {0, 4, 0, 0});   // one ahead, one left: kind 0
    std::vector<VornOutdoorDrawCommand> expected = outdoorSkyAndWater();
    // The two corners share a frame and scale 14; the right one is the left one mirrored, at its
    // own x. Order 28 is the first after the last ground tile at 27, so the farthest terrain is
    // painted before anything nearer.
    expected.push_back(outdoorSprite(28, -64, 61, "dmount.wal", 1, {false, 14}, {kOutdoorMap, 1, 9}));
    expected.push_back(outdoorSprite(32, 128, 61, "dmount.wal", 1, {true, 14}, {kOutdoorMap, 9, 9}));
    expected.push_back(outdoorSprite(105, 32, 24, "ltree.wal", 1, {}, {kOutdoorMap, 5, 6}));
    // The palm in the own cell gives a left side at 8, its mirror image at 169, and then an
    // enlarged sprite clipped at the bottom. Their orders, 108 to 110, come after the tree one
    // ahead at 105.
    expected.push_back(outdoorSprite(108, 8, 47, "palm.wal", 0, {}, {kOutdoorMap, 5, 5}));
    expected.push_back(outdoorSprite(109, 169, 47, "palm.wal", 0, {true}, {kOutdoorMap, 5, 5}));
    expected.push_back(outdoorSprite(110, -56, -4, "palm.wal", 1, {false, 0, true, true}, {kOutdoorMap, 5, 5}));
    EXPECT_EQ(build(), expected);
}

TEST_F(OutdoorScene, aTerrainKindWithoutASpriteIsRefused) {
    for (const std::uint8_t kind : {std::uint8_t{16}, std::uint8_t{255}}) {
        value.dat.wallTypes[1] = kind;
        value.outdoorLayers(5, 7, {0, 1, 0, 0});
        // The first pass leaves a world built with kind 16. Without the reset the second pass
        // would build from that world again and never see kind 255.
        world.reset();
        EXPECT_EQ(test::thrownBy([&] { build(); }), "Invalid outdoor terrain kind") << int(kind);
    }
}

TEST_F(OutdoorScene, atTheMapEdgeTheNeighbourShowsAndBeyondTheWorldTheLastSurface) {
    value.dat.wallTypes[1] = 1;  // mount
    // Slot 15 is the surface shown where no map lies. Giving it type 3, snow, which no other slot
    // has, makes those tiles easy to recognise.
    value.surfaceKind(1, 2).surfaceKind(15, 3);
    north = fixtures::MapValue::outdoor(kOutdoorNorth);
    // A cell's slots are looked up in the tables of its own map, so the neighbour needs the same
    // types for its slot 1 to mean grass and mount.
    north->dat.wallTypes = value.dat.wallTypes;
    north->dat.surfaceTypes = value.dat.surfaceTypes;
    north->outdoorLayers(5, 0, {1, 1, 0, 0});
    north->object(5, 0, 0, 3);  // another map's object: never drawn
    value.neighbour(VornDirection::North, kOutdoorNorth.number);
    open();
    // Without a resolver no object would be drawn at all, and the missing neighbour object would
    // prove nothing.
    resolver.emplace();
    resolver->tables[0] = VornHollinVisualMetadata::parse(fixtures::VisualMetadataFile{}.bytes());

    // Facing north from the top row: the row ahead is the neighbour's.
    const auto edge = build({kOutdoorMap, 5, 15, VornDirection::North});
    // The commands carry the neighbour's identity and row 0, not the camera's map with row 16.
    std::vector<VornOutdoorDrawCommand> expected = outdoorSkyAndWater();
    expected.push_back(outdoorSprite(24, 31, 93, "grass.srf", 4, {}, {kOutdoorNorth, 5, 0}));
    expected.push_back(outdoorSprite(105, 32, 24, "mount.wal", 1, {}, {kOutdoorNorth, 5, 0}));
    EXPECT_EQ(edge, expected);

    // Facing east from the right edge: no map lies there, so every tile
    // beyond the edge is snow and carries no cell, and no terrain shows.
    const auto worldEnd = build({kOutdoorMap, 15, 5, VornDirection::East});
    std::size_t snow = 0;
    for (const VornOutdoorDrawCommand& c : worldEnd) {
        // std::get throws if the command is not a terrain draw, so a stray object or splat would
        // also fail the test here.
        if (std::get<VornOutdoorTerrainDraw>(c.draw).sprite == "snow.srf") {
            ++snow;
            EXPECT_EQ(c.cellX, -1);
            EXPECT_EQ(c.cellMap, kNoCell);
        }
    }
    EXPECT_EQ(snow, 22u);  // every tile but the three of the party's own row
    EXPECT_EQ(worldEnd.at(3), outdoorSprite(3, 8, 67, "snow.srf", 18));
    // The 3 sky and water draws plus 22 snow tiles make 25, so no terrain sprite was added. The
    // party's own row stays on the map, where slot 0 draws nothing.
    EXPECT_EQ(worldEnd.size(), 25u);
}

TEST_F(OutdoorScene, anIndoorNeighbourCellIsRefused) {
    north = fixtures::MapValue::indoor(kOutdoorNorth);
    value.neighbour(VornDirection::North, kOutdoorNorth.number);
    // The camera's own map is outdoor; the refusal comes from the cell one ahead, which lies in
    // the indoor neighbour.
    EXPECT_EQ(test::thrownBy([&] { build({kOutdoorMap, 5, 15, VornDirection::North}); }),
              "Indoor cell found in outdoor map");
}

TEST_F(OutdoorScene, refusals) {
    EXPECT_EQ(test::thrownBy([&] { build({kOutdoorMap, 16, 5, VornDirection::North}); }),
              "Camera outside map bounds");
    EXPECT_EQ(test::thrownBy([&] { build({kOutdoorMap, 5, 16, VornDirection::North}); }),
              "Camera outside map bounds");
    // The monsters are classified first: a camera off their grid fails there.
    EXPECT_EQ(test::thrownBy([&] { build({kOutdoorMap, 5, -1, VornDirection::North}); }), "invalid actor camera");
    // The whole map is replaced by an indoor one, and the world has to be dropped because build()
    // opens a new one only when there is none.
    value = fixtures::MapValue::indoor(kOutdoorMap);
    world.reset();
    EXPECT_EQ(test::thrownBy([&] { build(); }), "VornOutdoorScene requires an outdoor map");
}

// Gives the object visual expected from the resolver. The map is fixed to kOutdoorMap, as the
// objects drawn in these tests lie on it.
VornObjectVisual outdoorVisual(std::uint64_t index, std::string sprite, std::int32_t picture, std::uint64_t frame,
                               std::uint64_t first, std::uint64_t last, bool mirrored, std::uint32_t status) {
    VornObjectVisual v;
    v.map = kOutdoorMap;
    v.index = index;
    v.sprite = std::move(sprite);
    v.picture = picture;
    v.frame = frame;
    v.firstFrame = first;
    v.lastFrame = last;
    v.mirrored = mirrored;
    v.status = status;
    return v;
}

// Unlike outdoorSprite this sets the position, the number of the place in view where the object
// stands: 2 for the party's cell, 7 for one ahead and 14 for two ahead.
VornOutdoorDrawCommand outdoorObject(std::int32_t order, std::int32_t x, std::int32_t y, OutdoorCell cell,
                                     std::int32_t position, VornOutdoorObjectDraw draw) {
    VornOutdoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = cell.map;
    c.cellX = cell.x;
    c.cellY = cell.y;
    c.position = position;
    c.draw = std::move(draw);
    return c;
}

class OutdoorSceneObjects : public OutdoorScene {
protected:
    // Adds the objects to value without opening the world, so a test can still change the maps or
    // remove the resolver before its first build.
    void SetUp() override {
        fixtures::VisualMetadataFile table;
        // Picture 3 has the same first and last frame, 2, so it stands still and needs no step;
        // its last argument makes it mirrored. Picture 9 runs from frame 1 to 3 and is therefore
        // animated.
        table.entries[3] = fixtures::VisualMetadataEntry::uniform(2, 2, true);
        table.entries[9] = fixtures::VisualMetadataEntry::uniform(1, 3);
        resolver.emplace();
        resolver->tables[0] = VornHollinVisualMetadata::parse(table.bytes());
        value.object(5, 5, 0, 113);  // the raised picture, in the party's cell
        value.object(5, 6, 1, 3);    // one ahead: the first of two
        value.object(5, 6, 2, 4);
        value.object(5, 7, 3, 9);    // two ahead: animated
        value.object(1, 8, 4, 4);    // three ahead, four left: outside every object place
    }
};

TEST_F(OutdoorSceneObjects, eachPlaceShowsItsFirstObjectAndAnAnimatedOneNeedsAStep) {
    // Objects 1 and 2 share the cell one ahead, and only object 1, the first, is drawn. Object 3
    // is left out for want of a step and object 4 because no object place covers its cell.
    std::vector<VornOutdoorDrawCommand> expected = outdoorSkyAndWater();
    expected.push_back(outdoorObject(87, -7, 25, {kOutdoorMap, 5, 6}, 7,
                                     {outdoorVisual(1, "003.obj", 3, 2, 2, 2, true, 0), 7, false}));
    expected.push_back(outdoorObject(111, -35, -65, {kOutdoorMap, 5, 5}, 2,
                                     {outdoorVisual(0, "113.0bj", 113, 0, 0, 0, false, 0), 0, true}));
    EXPECT_EQ(build(), expected);
    // Only the object that would have been shown is reported; the one hidden behind another and
    // the one out of view are not.
    ASSERT_EQ(unsupported.size(), 1u);
    EXPECT_EQ(unsupported[0].index, 3u);
    EXPECT_EQ(unsupported[0].status, VornObjectVisual::kNeedsStep);
    // A mirror flag is stored for all five objects of the map, including those that were not
    // drawn, so this map does not tell what is on screen.
    EXPECT_EQ(world->presentation.objectMirrors,
              (std::map<VornObjectIdentity, bool>{{{kOutdoorMap, 0}, false},
                                                  {{kOutdoorMap, 1}, true},
                                                  {{kOutdoorMap, 2}, false},
                                                  {{kOutdoorMap, 3}, false},
                                                  {{kOutdoorMap, 4}, false}}));

    // With a step the animated object is drawn and leaves the list. Step 7 gives frame 2, inside
    // its range of 1 to 3 and equal to 1 + 7 mod 3.
    step = 7;
    const std::vector<VornOutdoorDrawCommand> stepped = build();
    EXPECT_TRUE(unsupported.empty());
    ASSERT_EQ(stepped.size(), expected.size() + 1);
    EXPECT_EQ(stepped[3], outdoorObject(66, -8, 50, {kOutdoorMap, 5, 7}, 14,
                                        {outdoorVisual(3, "009.obj", 9, 2, 1, 3, false, 5), 12, false}));
}

TEST_F(OutdoorSceneObjects, facingSouthThePlacesTurnAndAFrameOverrideApplies) {
    open();
    // The override replaces the frame from the metadata, which is 0 for this object, while its
    // first and last frame stay 0.
    world->presentation.objectFrames[{kOutdoorMap, 2}] = 6;
    // With object 1 disabled, object 2 becomes the first of its cell and takes over the place at
    // order 87.
    world->disableObject({kOutdoorMap, 1});
    // From (5, 7) facing south the cell (5, 6) is one ahead.
    const auto commands = build({kOutdoorMap, 5, 7, VornDirection::South});
    // Order 66 is object 0, now two ahead at (5, 5) rather than in the party's cell. The party
    // stands on the animated object 3, which is not drawn without a step.
    EXPECT_EQ(outdoorOrders(commands), (std::vector<std::int32_t>{0, 1, 2, 66, 87}));
    EXPECT_EQ(commands.at(4), outdoorObject(87, -7, 25, {kOutdoorMap, 5, 6}, 7,
                                            {outdoorVisual(2, "004.obj", 4, 6, 0, 0, false, 0), 7, false}));
}

TEST_F(OutdoorSceneObjects, withoutAResolverNoObjectIsDrawnAndNoMirrorStored) {
    resolver.reset();
    EXPECT_EQ(build(), outdoorSkyAndWater());
    // The mirror flags are written while objects are resolved, so without a resolver the map stays
    // empty.
    EXPECT_TRUE(world->presentation.objectMirrors.empty());
}

// A null list is allowed. The animated object is then left out without a report, and the other two
// keep their orders.
TEST_F(OutdoorSceneObjects, withoutAListUndrawableVisualsAreDropped) {
    open();
    const auto commands = VornOutdoorScene().build(*world, {kOutdoorMap, 5, 5, VornDirection::North}, &*resolver,
                                                   nullptr, std::nullopt, std::nullopt, false);
    EXPECT_EQ(outdoorOrders(commands), (std::vector<std::int32_t>{0, 1, 2, 87, 111}));
}

TEST_F(OutdoorScene, projectilesAndSplatsTakeTheirOutdoorOrders) {
    open();
    // The fields are frame, frames left, amount, side flag, second frame and second amount. Lane 1
    // has a second amount of 0 and gives one splat; lane 2 has 120 there and gives two.
    world->presentation.hitSplats[1] = {0, 1, 150, 0, 0, 0};
    world->presentation.hitSplats[2] = {3, 2, 40, 1, 5, 120};
    VornMonsterAppearance appearance;
    // The list and the single projectile below are both drawn. The second entry of the list has
    // its flag set to false and adds no command.
    appearance.projectiles = {{1, 2, 3, 0, std::nullopt, 4, true, std::nullopt},
                              {0, 0, 0, 3, std::nullopt, 11, false, std::nullopt}};
    appearance.projectile = VornProjectileAppearance{0, 0, 5, 3, std::nullopt, 11, true, std::nullopt};
    const auto commands = build({kOutdoorMap, 5, 5, VornDirection::North}, false, appearance);

    std::vector<VornOutdoorDrawCommand> expected = outdoorSkyAndWater();
    VornOutdoorDrawCommand projectile;
    projectile.order = 79;
    projectile.screenX = 67;
    projectile.screenY = 58;
    projectile.cellMap = kOutdoorMap;
    // The draw takes the first three fields of the appearance and its sixth, so {1, 2, 3, 0, ...,
    // 4} becomes {1, 2, 3, 4}. The command names the map but no cell.
    projectile.draw = VornOutdoorProjectileDraw{1, 2, 3, 4};
    expected.push_back(projectile);
    VornOutdoorDrawCommand splat;
    splat.cellMap = kOutdoorMap;
    // A lane's order builds on the order of the own-cell monster in the same slot: 112 + 1 = 113
    // for lane 1 at frame 0, and 115 + 2 = 117 for lane 2 at frames 3 and 5.
    splat.order = 113;
    splat.screenX = 12;
    splat.screenY = 60;
    splat.draw = VornHitSplatDraw{0, 150};
    expected.push_back(splat);
    // Lane 2 on side 1: its splat and its second one share order 117, the
    // primary first; the second amount of 120 divides its place by 3.
    splat.order = 117;
    splat.screenX = 165;
    splat.screenY = 73;
    splat.draw = VornHitSplatDraw{3, 40};
    expected.push_back(splat);
    // The first splat's x of 165 divided by 3 gives 55, while y stays at 73. Equal orders keep the
    // order in which the two were added, so the list compares exactly.
    splat.screenX = 55;
    splat.draw = VornHitSplatDraw{5, 120};
    expected.push_back(splat);
    projectile.order = 129;
    projectile.screenX = 47;
    projectile.screenY = 36;
    projectile.draw = VornOutdoorProjectileDraw{0, 0, 5, 11};
    expected.push_back(projectile);
    EXPECT_EQ(commands, expected);

    // Without an appearance the projectiles are not drawn, the splats are.
    EXPECT_EQ(outdoorOrders(build()), (std::vector<std::int32_t>{0, 1, 2, 113, 117, 117}));

    // Moving to frame 2 raises the order by one, to 112 + 2 = 114, and also moves the splat from
    // (12, 60) to (14, 73).
    world->presentation.hitSplats[1].frame = 2;
    VornOutdoorDrawCommand later;
    later.order = 114;
    later.screenX = 14;
    later.screenY = 73;
    later.cellMap = kOutdoorMap;
    later.draw = VornHitSplatDraw{2, 150};
    EXPECT_EQ(build().at(3), later);
}

TEST_F(OutdoorScene, badProjectilesAndSplatSidesAreRefused) {
    open();
    VornMonsterAppearance appearance;
    appearance.projectile = VornProjectileAppearance{0, 4, 0, 3, std::nullopt, 11, true, std::nullopt};
    EXPECT_EQ(test::thrownBy([&] { build({kOutdoorMap, 5, 5, VornDirection::North}, false, appearance); }),
              "Invalid projectile placement");
    // The row is put back in range first, so the second refusal can come only from column 6.
    appearance.projectile->row = 3;
    appearance.projectile->column = 6;
    EXPECT_EQ(test::thrownBy([&] { build({kOutdoorMap, 5, 5, VornDirection::North}, false, appearance); }),
              "Invalid projectile placement");
    // A splat whose side flag is neither 0 nor 1 has no place in its lane.
    world->presentation.hitSplats[0] = {0, 1, 10, 2, 0, 0};
    EXPECT_EQ(test::thrownBy([&] { build(); }), "Invalid hit-splat side flag");
    // A splat with no frames left is skipped before its side flag is looked at, so the bad flag 2
    // no longer matters.
    world->presentation.hitSplats[0].framesLeft = 0;
    EXPECT_EQ(build(), outdoorSkyAndWater());
}

}  // namespace
}  // namespace kestrin
