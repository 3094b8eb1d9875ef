// The indoor scene build over a real world: the sky, floor and walls of a
// frame, the objects at their places, the projectiles and hit splats, and
// the refusals. Expected commands are written by hand from the view's
// placement tables, whole (order, place, sprite, frame, options, cell).
#include "view/indoor_scene.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/view/indoor_commands.h"
#include "support/view/view_installation.h"

namespace kestrin {
namespace {

// Checks the finished command list of VornIndoorScene::build against lists typed out by hand. A
// test edits the fixture's map value and presentation fields, then calls build(), which loads a
// new world from them and runs the scene on it. Tests that must change the world after loading
// call open() and run the scene themselves. The list comes back sorted by order, and order grows
// from the far background towards the party, so expected commands are appended from back to front.
// This map and the camera cell (5, 5) are the defaults on both sides of the comparison.
constexpr VornMapIdentity kBuildMap{VornSide::Hollin, 5};

// The cell and wall a geometry command is attributed to. The defaults name the camera's own cell
// and its north wall, so a test spells out a cell only for geometry that comes from somewhere
// else.
struct IndoorBuildCell {
    VornMapIdentity map = kBuildMap;
    std::int32_t x = 5;
    std::int32_t y = 5;
    std::uint8_t wall = 0;
};

// Builds one expected sky, floor or wall command. The archive and the scene clipping are fixed
// because every geometry command compared in these tests carries the same values. Equality covers
// the cell and wall as well as the picture, so a right picture credited to the wrong cell still
// fails.
VornIndoorDrawCommand indoorBuildGeometry(std::int32_t order, std::string sprite, std::uint64_t frame,
                                          std::int32_t x, std::int32_t y, IndoorBuildCell cell = {},
                                          bool mirrored = false, bool animated = false) {
    VornIndoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = cell.map;
    c.cellX = cell.x;
    c.cellY = cell.y;
    c.wall = cell.wall;
    VornIndoorGeometryDraw draw;
    draw.sprite = std::move(sprite);
    draw.frame = frame;
    draw.options.archive = VornSceneArchive::VornDirect;
    draw.options.flipped = mirrored;
    draw.options.sceneClipped = true;
    draw.animated = animated;
    c.draw = draw;
    return c;
}

// The sky, floor and far strip of a town map by day with no sky over the
// camera's cell, facing north from (5, 5).
std::vector<VornIndoorDrawCommand> indoorBuildTownBackground() {
    // All four pieces carry the camera's cell and the wall it faces, not a cell of their own. The
    // jump from order 2 to 28 leaves 3 to 27 for floor tiles, none of which this map draws. Walls
    // come after 28, so a test can append its walls to this list and keep it sorted.
    return {indoorBuildGeometry(0, "sky.sky", 0, 8, 8), indoorBuildGeometry(1, "sky.sky", 1, 8, 25),
            indoorBuildGeometry(2, "town.gnd", 0, 8, 67), indoorBuildGeometry(28, "ftown1.fwl", 7, 8, 64)};
}

// Holds every input of a build as a member, so a test changes just the one it is about. The world
// is made from these members inside open(), which means map or presentation edits have to be made
// before build().
class IndoorBuild : public ::testing::Test {
protected:
    // Each call reloads the world first, so anything a test wrote into the previous world is gone.
    // Without a resolver the scene gets a null pointer, and the tests built directly on this
    // fixture then expect no object commands. The unsupported list is handed over as it stands and
    // is not cleared here.
    std::vector<VornIndoorDrawCommand> build(VornCamera camera = {kBuildMap, 5, 5, VornDirection::North},
                                             bool night = false,
                                             std::optional<VornMonsterAppearance> appearance = std::nullopt) {
        open();
        return VornIndoorScene().build(*world, camera, resolver ? &*resolver : nullptr, &unsupported, step,
                                       appearance, night, frameCounter);
    }
    // The map and its object file are registered under the same identity before the world is made
    // from the loaders. The presentation values are copied in afterwards because they belong to
    // the new world, not to the files.
    void open() {
        loaders.maps[value.identity] = value.build();
        loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        world = loaders.world();
        world->presentation.wallPhase = wallPhase;
        world->presentation.combatSceneFlag = combat;
        world->presentation.hitSplats = splats;
    }

    fixtures::CountingLoaders loaders;
    fixtures::MapValue value = fixtures::MapValue::indoor(kBuildMap);
    std::unique_ptr<VornWorld> world;
    std::optional<VornObjectVisualResolver> resolver;
    std::vector<VornObjectVisual> unsupported;
    // Left empty, this gives the scene no animation step, which the object tests use to get an
    // animated object reported instead of drawn.
    std::optional<std::uint64_t> step;
    std::function<std::uint64_t(const std::string&)> frameCounter;
    std::uint32_t wallPhase = 0;
    bool combat = false;
    std::array<VornScenePresentation::HitSplatLane, 3> splats{};
};

TEST_F(IndoorBuild, aLoneWallAheadIsTheOnlyWallDrawn) {
    // The four kinds are listed north, east, south, west. Facing north, the first is the wall
    // straight ahead and gets order 145 when it stands on the party's own cell.
    value.indoorWalls(5, 5, {5, 0, 0, 0});
    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    expected.push_back(indoorBuildGeometry(145, "ftown1.fwl", 0, 32, 24));
    EXPECT_EQ(build(), expected);
    // The build also writes to the world: besides returning commands it records in the
    // presentation that such a wall is in view.
    EXPECT_TRUE(world->presentation.thinWallInView);
}

TEST_F(IndoorBuild, anAnimatedWallOneAheadAddsThePhase) {
    value.indoorWalls(5, 6, {12, 0, 0, 0});
    // Kind 12 starts at frame 1 and the phase is added to it, so phase 3 gives frame 4. The
    // command must also be marked as animated, which the fixed walls are not.
    wallPhase = 3;
    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    expected.push_back(indoorBuildGeometry(120, "ftown3.fwl", 4, 64, 40, {kBuildMap, 5, 6, 0}, false, true));
    EXPECT_EQ(build(), expected);
}

TEST_F(IndoorBuild, aDoorAheadDoesNotHideTheWallBehindIt) {
    // Kind 1 on the party's own cell is the door and kind 5 one cell ahead is the wall behind it.
    // Both must appear, the farther one first with order 120 and the door over it with 145.
    value.indoorWalls(5, 5, {1, 0, 0, 0}).indoorWalls(5, 6, {5, 0, 0, 0});
    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    expected.push_back(indoorBuildGeometry(120, "ftown3.fwl", 0, 64, 40, {kBuildMap, 5, 6, 0}));
    expected.push_back(indoorBuildGeometry(145, "ftown2.fwl", 1, 32, 24));
    EXPECT_EQ(build(), expected);
}

TEST_F(IndoorBuild, facingEastTheOwnCellShowsItsNorthEastAndSouthWalls) {
    // The party now looks at the east wall, entry 1. North becomes the left wall and south the
    // right one, while west lies behind the camera and stays empty.
    value.indoorWalls(5, 5, {2, 5, 3, 0});
    std::vector<VornIndoorDrawCommand> expected;
    for (VornIndoorDrawCommand c : indoorBuildTownBackground()) {
        // The background commands name the wall the camera faces, so with an eastward camera each
        // of them carries 1 instead of 0.
        c.wall = 1;
        expected.push_back(c);
    }
    // For side walls kind 2 lies 24 frames after kind 1 in the same picture file. The near left
    // wall has frame 0 for kind 1, hence 24 here. The right wall uses frame 1 and is drawn
    // mirrored.
    expected.push_back(indoorBuildGeometry(144, "stown.swl", 24, 8, 12, {kBuildMap, 5, 5, 0}));
    expected.push_back(indoorBuildGeometry(145, "ftown1.fwl", 0, 32, 24, {kBuildMap, 5, 5, 1}));
    expected.push_back(indoorBuildGeometry(146, "stown.swl", 1, 200, 12, {kBuildMap, 5, 5, 2}, true));
    EXPECT_EQ(build({kBuildMap, 5, 5, VornDirection::East}), expected);
}

// Puts one wall on an otherwise empty map for each row, so nothing can hide it and a failure
// points to a single table entry. Kinds 1 and 2 at the same place show the offset between side
// pictures: 22 and 46 for the far left wall, a difference of 24.
TEST_F(IndoorBuild, eachWallPositionAloneHasItsPlaceAndPicture) {
    struct Case {
        // Map cell, not view offset. With the camera at (5, 5) facing north, x - 5 is the distance
        // to the right and y - 5 the distance ahead, so (2, 9) is three to the left and four
        // ahead.
        int x;
        int y;
        std::uint8_t wall;  // 0 north (front), 1 east (right), 3 west (left)
        std::uint8_t kind;
        std::int32_t order;
        std::string sprite;
        std::uint64_t frame;
        std::int32_t screenX;
        std::int32_t screenY;
        bool mirrored;
    };
    const Case cases[] = {
        {2, 9, 3, 1, 29, "stown.swl", 22, 32, 60, false},     // 3 left, 4 ahead: left wall
        {2, 9, 3, 2, 29, "stown.swl", 46, 32, 60, false},     // the same of kind 2
        {8, 9, 1, 1, 33, "stown.swl", 23, 152, 60, true},     // 3 right, 4 ahead: right wall
        {1, 8, 0, 5, 37, "ftown4.fwl", 0, 8, 60, false},      // 4 left, 3 ahead: front wall
        {3, 8, 3, 1, 72, "stown.swl", 12, 8, 55, false},      // 2 left, 3 ahead: left wall
        {7, 8, 1, 1, 77, "stown.swl", 13, 176, 55, true},     // 2 right, 3 ahead: right wall
        {3, 7, 0, 1, 87, "ftown3.fwl", 25, -24, 52, false},   // 2 left, 2 ahead: front wall
        {4, 7, 3, 2, 107, "stown.swl", 30, 8, 48, false},     // 1 left, 2 ahead: left wall of kind 2
        {5, 7, 1, 1, 109, "stown.swl", 5, 144, 40, true},     // 2 ahead: right wall
        {6, 6, 0, 9, 121, "ftown3.fwl", 9, 168, 40, false},   // 1 right, 1 ahead: front wall
        {5, 6, 1, 2, 134, "stown.swl", 27, 168, 24, true},    // 1 ahead: right wall of kind 2
        {4, 5, 0, 2, 143, "ftown2.fwl", 9, -136, 24, false},  // beside the party, left
        {6, 5, 0, 3, 147, "ftown1.fwl", 0, 200, 24, false},   // beside the party, right
    };
    for (const Case& c : cases) {
        // Starts from an empty map again, since the fixture value outlives the loop body and the
        // wall of the previous row would otherwise still stand.
        value = fixtures::MapValue::indoor(kBuildMap);
        std::array<std::uint8_t, 4> walls{};
        walls[c.wall] = c.kind;
        value.indoorWalls(c.x, c.y, walls);
        std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
        // Appending is enough because every order in the table is above 28, the last of the
        // background.
        expected.push_back(indoorBuildGeometry(c.order, c.sprite, c.frame, c.screenX, c.screenY,
                                               {kBuildMap, c.x, c.y, c.wall}, c.mirrored));
        EXPECT_EQ(build(), expected) << "order " << c.order;
    }
    // Beside the party a wall of kind 6 draws nothing.
    value = fixtures::MapValue::indoor(kBuildMap);
    value.indoorWalls(6, 5, {6, 0, 0, 0});
    EXPECT_EQ(build(), indoorBuildTownBackground());
}

TEST_F(IndoorBuild, aSolidWallHidesTheWallsBehindIt) {
    // Three walls: a solid one ahead at (5, 6), one straight behind it at (5, 7), and the west
    // wall of (4, 7). The last lies on the same row as the hidden one, which shows that hiding
    // goes by position in the view and not by distance alone.
    value.indoorWalls(5, 6, {5, 0, 0, 0}).indoorWalls(5, 7, {5, 0, 0, 0}).indoorWalls(4, 7, {0, 0, 0, 1});
    // The wall two ahead goes; the left wall of the cell beside it stays.
    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    expected.push_back(indoorBuildGeometry(107, "stown.swl", 6, 8, 48, {kBuildMap, 4, 7, 3}));
    expected.push_back(indoorBuildGeometry(120, "ftown3.fwl", 0, 64, 40, {kBuildMap, 5, 6, 0}));
    EXPECT_EQ(build(), expected);
}

TEST_F(IndoorBuild, theFarRightWallOfKindSevenIsNotDrawn) {
    // The two cells lie three and four to the right, three rows ahead. The nearer one is drawn
    // with order 44; the outer one has the same kind and yields no command. On the left, the
    // matching outermost place does draw a wall of kind 5, as the table of positions shows.
    value.indoorWalls(8, 8, {7, 0, 0, 0}).indoorWalls(9, 8, {7, 0, 0, 0});
    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    expected.push_back(indoorBuildGeometry(44, "ftown4.fwl", 15, 176, 60, {kBuildMap, 8, 8, 0}));
    EXPECT_EQ(build(), expected);
}

TEST_F(IndoorBuild, skyPieces) {
    struct Case {
        // Bit value 8 puts a cover over the camera's cell. The upper piece then takes the sky of
        // the wall set, day or night. The lower piece follows it, except in combat, when it shows
        // the open sky instead: night.sky at night and sky.sky by day.
        std::uint8_t cellFlags;
        bool night;
        bool combat;
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {0, false, false, "sky.sky", "sky.sky"},     {0, true, false, "night.sky", "night.sky"},
        {8, true, false, "town.sky", "town.sky"},    {8, true, true, "town.sky", "night.sky"},
        {8, false, true, "town.sky", "sky.sky"},
    };
    for (const Case& c : cases) {
        value.cellFlags(5, 5, c.cellFlags);
        combat = c.combat;
        const std::vector<VornIndoorDrawCommand> commands = build({kBuildMap, 5, 5, VornDirection::North}, c.night);
        // The two sky pieces have orders 0 and 1, so they are the first two entries of the sorted
        // list.
        EXPECT_EQ(std::get<VornIndoorGeometryDraw>(commands.at(0).draw).sprite, c.upper);
        EXPECT_EQ(std::get<VornIndoorGeometryDraw>(commands.at(1).draw).sprite, c.lower);
    }
}

TEST_F(IndoorBuild, aDoorAheadInCombat) {
    struct Case {
        std::uint8_t wallKind;
        std::uint8_t kind;
        bool combat;
        std::uint64_t frame;
    };
    // Combat shifts the door picture by an amount that depends on the wall set: frame 0 becomes 10
    // with wall set 0 but 1 with wall set 1. Kinds 4 and 13 are expected to behave alike.
    const Case cases[] = {{0, 4, false, 0}, {0, 4, true, 10}, {0, 13, true, 10}, {1, 4, true, 1}, {1, 13, false, 0}};
    for (const Case& c : cases) {
        value.dat.wallKind = c.wallKind;
        value.indoorWalls(5, 5, {c.kind, 0, 0, 0});
        combat = c.combat;
        const std::vector<VornIndoorDrawCommand> commands = build();
        // The last command is the door, since the map has no other wall and order 145 lies above
        // the whole background.
        const auto& draw = std::get<VornIndoorGeometryDraw>(commands.back().draw);
        EXPECT_EQ(commands.back().order, 145);
        EXPECT_EQ(draw.sprite, c.wallKind == 0 ? "ftown2.fwl" : "fcave2.fwl");
        EXPECT_EQ(draw.frame, c.frame) << "kind " << int(c.kind) << " combat " << c.combat;
    }
}

TEST_F(IndoorBuild, refusals) {
    // The camera is checked against the map before anything is drawn, so x 20 ends the build with
    // an exception and no partial list.
    EXPECT_EQ(test::thrownBy([&] { build({kBuildMap, 20, 5, VornDirection::North}); }), "Invalid indoor camera cell");
    value.dat.wallKind = 6;
    EXPECT_EQ(test::thrownBy([&] { build(); }), "invalid indoor wall kind");
    // Replacing the whole value also drops the wall kind 6 set above. Were it kept, two things
    // would be wrong with the map and the message would no longer show which check had fired.
    value = fixtures::MapValue::outdoor(kBuildMap);
    EXPECT_EQ(test::thrownBy([&] { build(); }), "VornIndoorScene requires an indoor map");
}

// Builds the resolved picture of one object on the test map. The frame is the one shown, while
// first and last bound the range it was taken from, so a still object has all three equal.
VornObjectVisual indoorBuildVisual(std::uint64_t index, std::string sprite, std::int32_t picture,
                                   std::uint64_t frame, std::uint64_t first, std::uint64_t last, bool mirrored,
                                   std::uint32_t status) {
    VornObjectVisual v;
    v.map = kBuildMap;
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

// Every object in these tests stands in the column straight ahead of the party, so the cell's x is
// fixed at 5 and just y varies. The position is that of the front wall of the same cell: 2 for the
// party's cell, 7 one ahead, 14 two ahead.
VornIndoorDrawCommand indoorBuildObject(std::int32_t order, std::int32_t x, std::int32_t y, std::int32_t cellY,
                                        std::int32_t position, VornIndoorObjectDraw draw) {
    VornIndoorDrawCommand c;
    c.order = order;
    c.screenX = x;
    c.screenY = y;
    c.cellMap = kBuildMap;
    c.cellX = 5;
    c.cellY = cellY;
    c.position = position;
    c.draw = std::move(draw);
    return c;
}

class IndoorBuildObjects : public IndoorBuild {
protected:
    // Fills in metadata for two pictures. Picture 3 has the single frame 2 and is mirrored,
    // picture 9 runs through frames 1 to 3. Pictures 4 and 113 get no entry and resolve to frame
    // 0, unmirrored. Table 0 serves the side of the test map. Having a resolver is what makes
    // build() ask for objects.
    void SetUp() override {
        fixtures::VisualMetadataFile table;
        table.entries[3] = fixtures::VisualMetadataEntry::uniform(2, 2, true);
        table.entries[9] = fixtures::VisualMetadataEntry::uniform(1, 3);
        resolver.emplace();
        resolver->tables[0] = VornHollinVisualMetadata::parse(table.bytes());
        value.object(5, 5, 0, 113);  // the raised picture, in the party's cell
        value.object(5, 6, 1, 3);    // one ahead: the first of two
        value.object(5, 6, 2, 4);
        value.object(5, 7, 3, 9);    // two ahead: animated
    }
};

TEST_F(IndoorBuildObjects, eachPlaceShowsItsFirstObjectAndAnAnimatedOneNeedsAStep) {
    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    // Objects 1 and 2 share the cell one ahead, and object 1 alone takes the place there. The
    // number after the visual grows with distance: 0 in the party's cell, 7 one ahead and 12 two
    // ahead.
    expected.push_back(indoorBuildObject(125, -7, 25, 6, 7,
                                         {indoorBuildVisual(1, "003.obj", 3, 2, 2, 2, true, 0), 7, false}));
    // The extension of picture 113 is expected with a digit zero, unlike that of picture 3, so the
    // two names must not be made uniform. The final flag marks the raised picture, which has its
    // own screen place.
    expected.push_back(indoorBuildObject(149, -35, -65, 5, 2,
                                         {indoorBuildVisual(0, "113.0bj", 113, 0, 0, 0, false, 0), 0, true}));
    EXPECT_EQ(build(), expected);
    // Object 3 is animated and no step was given, so it is left out of the commands and reported
    // with its reason.
    ASSERT_EQ(unsupported.size(), 1u);
    EXPECT_EQ(unsupported[0].index, 3u);
    EXPECT_EQ(unsupported[0].status, VornObjectVisual::kNeedsStep);
    // Mirror flags are recorded for all four objects, including object 2, which lost its place,
    // and object 3, which was not drawn.
    EXPECT_EQ(world->presentation.objectMirrors,
              (std::map<VornObjectIdentity, bool>{
                  {{kBuildMap, 0}, false}, {{kBuildMap, 1}, true}, {{kBuildMap, 2}, false}, {{kBuildMap, 3}, false}}));

    // With step 7 the range 1 to 3 holds three frames, and 7 mod 3 is 1, which leads to frame 2.
    // Nothing in the test clears the unsupported list, so the empty check below also demands that
    // build() resets it.
    step = 7;
    const std::vector<VornIndoorDrawCommand> stepped = build();
    EXPECT_TRUE(unsupported.empty());
    ASSERT_EQ(stepped.size(), expected.size() + 1);
    // Index 4 is the first entry after the four background pieces. Order 97 puts this object ahead
    // of the nearer ones, which move back by one.
    EXPECT_EQ(stepped[4], indoorBuildObject(97, -8, 50, 7, 14,
                                            {indoorBuildVisual(3, "009.obj", 9, 2, 1, 3, false, 5), 12, false}));
}

TEST_F(IndoorBuildObjects, aWallAheadHidesTheObjectsBeyondButTheirMirrorsAreStored) {
    value.indoorWalls(5, 5, {5, 0, 0, 0});
    const std::vector<VornIndoorDrawCommand> commands = build();
    std::vector<std::int32_t> orders;
    for (const VornIndoorDrawCommand& c : commands) {
        orders.push_back(c.order);
    }
    // The orders show what survives: the background, the wall at 145 and the object in the party's
    // own cell at 149. The hidden animated object is not reported as unsupported either, although
    // no step is given.
    EXPECT_EQ(orders, (std::vector<std::int32_t>{0, 1, 2, 28, 145, 149}));
    EXPECT_TRUE(unsupported.empty());
    EXPECT_EQ(world->presentation.objectMirrors.size(), 4u);
}

TEST_F(IndoorBuildObjects, aFrameOverrideReplacesTheResolvedFrame) {
    // The world is opened by hand and the scene called directly because build() would load a new
    // world and lose the override written on the next line.
    open();
    world->presentation.objectFrames[{kBuildMap, 1}] = 6;
    const std::vector<VornIndoorDrawCommand> commands = VornIndoorScene().build(
        *world, {kBuildMap, 5, 5, VornDirection::North}, &*resolver, nullptr, std::nullopt, std::nullopt, false, {});
    // Frame 6 lies outside the object's own range of 2 to 2, so the override must be used as given
    // and not fitted into the range.
    EXPECT_EQ(std::get<VornIndoorObjectDraw>(commands.at(4).draw).visual.frame, 6u);
}

TEST_F(IndoorBuildObjects, aDisabledObjectGivesItsPlaceToTheNextInItsCell) {
    open();
    // Has to come after open(), since the disabling is done in the loaded world and not in the map
    // value. The next object then takes over order, place and position but keeps its own index and
    // picture.
    world->disableObject({kBuildMap, 1});
    const std::vector<VornIndoorDrawCommand> commands = VornIndoorScene().build(
        *world, {kBuildMap, 5, 5, VornDirection::North}, &*resolver, nullptr, std::nullopt, std::nullopt, false, {});
    EXPECT_EQ(commands.at(4), indoorBuildObject(125, -7, 25, 6, 7,
                                                {indoorBuildVisual(2, "004.obj", 4, 0, 0, 0, false, 0), 7, false}));
}

TEST(IndoorBuildRaisedObjects, theRaisedPictureDependsOnTheSide) {
    struct Case {
        VornSide side;
        std::uint8_t picture;
        std::int32_t x;
        std::int32_t y;
    };
    // The same picture number is raised on one side and ordinary on the other. Picture 47 is
    // raised for Umbrane and 113 is not, while for Hollin 47 is ordinary and 113, as in the tests
    // above, is raised. Ordinary objects in the party's cell go to (-5, 2), raised ones to (-35,
    // -65).
    const Case cases[] = {
        {VornSide::Umbrane, 47, -35, -65},
        {VornSide::Umbrane, 113, -5, 2},
        {VornSide::Hollin, 47, -5, 2},
    };
    for (const Case& c : cases) {
        const VornMapIdentity map{c.side, 53};
        fixtures::CountingLoaders loaders;
        fixtures::MapValue value = fixtures::MapValue::indoor(map);
        value.object(5, 5, 0, c.picture);
        loaders.maps[map] = value.build();
        loaders.objects[map] = fixtures::objectFileValue(map, value.mob);
        const std::unique_ptr<VornWorld> world = loaders.world();
        VornObjectVisualResolver resolver;
        resolver.tables[0] = VornHollinVisualMetadata::parse(fixtures::VisualMetadataFile{}.bytes());
        // Both sides share one table, so a difference between the cases can come from the side
        // itself and not from the metadata.
        resolver.tables[1] = resolver.tables[0];
        const std::vector<VornIndoorDrawCommand> commands = VornIndoorScene().build(
            *world, {map, 5, 5, VornDirection::North}, &resolver, nullptr, std::nullopt, std::nullopt, false, {});
        const VornIndoorDrawCommand& object = commands.back();
        ASSERT_TRUE(std::holds_alternative<VornIndoorObjectDraw>(object.draw));
        EXPECT_EQ(object.screenX, c.x) << int(c.side) << " " << int(c.picture);
        EXPECT_EQ(object.screenY, c.y) << int(c.side) << " " << int(c.picture);
    }
}

TEST_F(IndoorBuild, theBuildReadsTheRetainedPresentationWhenItIsActive) {
    value.indoorWalls(5, 5, {12, 0, 0, 0});
    open();
    auto retained = std::make_shared<VornScenePresentation>();
    // The world's own presentation keeps phase 0 and an unflipped sky. Reading it by mistake would
    // give frame 1 and no flip; the retained one gives 1 + 2 = 3 and a flipped sky.
    retained->wallPhase = 2;
    retained->skyFlip = true;
    world->presentation.retained = retained;
    // Setting the pointer alone does not state the case under test; the flag is what marks the
    // retained presentation as active.
    world->presentation.retainedActive = true;
    const std::vector<VornIndoorDrawCommand> commands =
        VornIndoorScene().build(*world, {kBuildMap, 5, 5, VornDirection::North}, nullptr, nullptr, std::nullopt,
                                std::nullopt, false, {});
    EXPECT_TRUE(std::get<VornIndoorGeometryDraw>(commands.at(0).draw).options.flipped);
    EXPECT_EQ(commands.back(), indoorBuildGeometry(145, "ftown1.fwl", 3, 32, 24, {}, false, true));
}

TEST_F(IndoorBuild, wallItemsProjectilesAndSplatsTakeTheirPlacesInTheSortedList) {
    value.wallItem(5, 5, 0, 12);
    frameCounter = [](const std::string&) -> std::uint64_t { return 1; };
    // Lane 1 with frame 0, one frame left and amount 150. The frames left must not be zero, or the
    // lane would yield no command.
    splats[1] = {0, 1, 150, 0, 0, 0};
    VornMonsterAppearance appearance;
    // Two entries, of which the second has its flag set to false and gets no expected command. The
    // single projectile below has the flag set and is drawn.
    appearance.projectiles = {{1, 2, 3, 0, std::nullopt, 4, true, std::nullopt},
                              {0, 0, 0, 3, std::nullopt, 11, false, std::nullopt}};
    appearance.projectile = VornProjectileAppearance{0, 0, 5, 3, std::nullopt, 11, true, std::nullopt};
    const std::vector<VornIndoorDrawCommand> commands =
        build({kBuildMap, 5, 5, VornDirection::North}, false, appearance);

    std::vector<VornIndoorDrawCommand> expected = indoorBuildTownBackground();
    VornIndoorDrawCommand projectile;
    // Order 114 places this projectile between the walls two cells ahead, which end at 109 here,
    // and the wall one ahead at 120. The projectile commands name the map but no cell.
    projectile.order = 114;
    projectile.screenX = 67;
    projectile.screenY = 58;
    projectile.cellMap = kBuildMap;
    projectile.draw = VornIndoorProjectileDraw{1, 2, 3, 4};
    expected.push_back(projectile);
    VornIndoorDrawCommand item;
    item.order = 148;
    item.screenX = 32;
    item.screenY = 24;
    item.cellMap = kBuildMap;
    item.cellX = 5;
    item.cellY = 5;
    item.position = 2;
    item.draw = VornWallItemDraw{0, 0, "012.pic", 0, false, 1};
    expected.push_back(item);
    VornIndoorDrawCommand splat;
    splat.order = 151;
    splat.screenX = 12;
    splat.screenY = 60;
    splat.cellMap = kBuildMap;
    splat.draw = VornHitSplatDraw{0, 150};
    expected.push_back(splat);
    // The same command object is reused, keeping its map. Order 167 puts the single projectile in
    // front of everything else, including the splat at 151.
    projectile.order = 167;
    projectile.screenX = 47;
    projectile.screenY = 36;
    projectile.draw = VornIndoorProjectileDraw{0, 0, 5, 11};
    expected.push_back(projectile);
    EXPECT_EQ(commands, expected);

    // The first of two placement checks. Row 4 is refused with the column still valid.
    appearance.projectile->row = 4;
    EXPECT_EQ(test::thrownBy([&] { build({kBuildMap, 5, 5, VornDirection::North}, false, appearance); }),
              "Invalid indoor projectile placement");
    // The row goes back to a valid value before the column is spoiled. Both faults give the same
    // message, so leaving row 4 in place would hide whether the column is checked at all.
    appearance.projectile->row = 0;
    appearance.projectile->column = 6;
    EXPECT_EQ(test::thrownBy([&] { build({kBuildMap, 5, 5, VornDirection::North}, false, appearance); }),
              "Invalid indoor projectile placement");
}

}  // namespace
}  // namespace kestrin
