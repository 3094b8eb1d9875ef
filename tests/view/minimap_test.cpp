// The minimap's commands over a real world (closed panel, unexplored and
// explored cells, reveal, the outdoor edge of the world, the tile set) and
// their execution with per-command clipping.
#include "view/minimap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

// Builds a small world holding one map, asks for the minimap's draw commands for a camera, and
// compares the list by name, frame, position and clip. The window is 7 by 7 cells with the party
// in cell (3, 3), each cell 10 pixels wide and 8 high from (237, 12). The last two tests skip the
// world: they run hand-written commands through a painting callback and read back the pixels. Map
// edits have to be made before the fixture's open, which stores a copy.
constexpr VornMapIdentity kMinimapIndoor{VornSide::Hollin, 3};
constexpr VornMapIdentity kMinimapOutdoor{VornSide::Hollin, 6};

// The four fixed numbers are the panel's clip: left 223, top 9, right 317, bottom 74, with right
// and bottom exclusive. Comparing with such a command therefore checks the clip as well as the
// sprite.
VornMapDrawCommand minimapCommand(std::string name, std::int32_t frame, std::int32_t x, std::int32_t y) {
    return {std::move(name), frame, x, y, 223, 9, 317, 74};
}

// Matches name and frame but ignores position, so it proves how many cells got a tile, not which
// ones.
std::size_t minimapCount(const std::vector<VornMapDrawCommand>& commands, const std::string& name,
                         std::int32_t frame) {
    std::size_t n = 0;
    for (const VornMapDrawCommand& c : commands) {
        n += c.name == name && c.frame == frame;
    }
    return n;
}

class Minimap : public ::testing::Test {
protected:
    // The map is filed under the indoor or outdoor identity by its own geometry, so it must have
    // been built with that same identity. The returned reference lasts until the next call
    // replaces the world.
    VornWorld& open(const VornMap& map) {
        loaders.maps[map.geometry.outdoor() ? kMinimapOutdoor : kMinimapIndoor] = map;
        world = loaders.world();
        return *world;
    }

    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
};

TEST(MinimapWalls, wallFramesFollowTheTileTable) {
    // Each row is type, phase, second, skipDoor and the expected frame. In the rows for types 1
    // and 12, second gives the next frame: 18 then 19, 10 then 11. skipDoor turns type 2 from 34
    // into -1 but leaves type 15 at 27.
    const std::tuple<std::uint32_t, std::uint32_t, bool, bool, std::int32_t> cases[] = {
        {0, 0, false, false, -1}, {0, 0, true, false, -1}, {1, 0, false, false, 18}, {1, 0, true, false, 19},
        {2, 0, false, false, 34}, {2, 0, false, true, -1},  {12, 6, false, false, 10}, {12, 6, true, false, 11},
        {15, 0, true, true, 27},  {16, 0, false, false, -1},
    };
    for (const auto& [type, phase, second, skipDoor, frame] : cases) {
        EXPECT_EQ(vorn_map_drawing::wallFrame(type, phase, second, skipDoor), frame) << type << " " << second;
    }
}

TEST_F(Minimap, closedPanelIsOneSprite) {
    VornWorld& w = open(fixtures::MapValue::indoor(kMinimapIndoor).build());
    const VornCamera camera{kMinimapIndoor, 5, 5, VornDirection::East};
    EXPECT_EQ(vornMinimapCommands(w, camera, false, 3, false),
              std::vector<VornMapDrawCommand>{minimapCommand("global.icn", 5, 232, 9)});
}

TEST_F(Minimap, indoorCellsAreCoveredUntilExploredOrRevealed) {
    VornMap map = fixtures::MapValue::indoor(kMinimapIndoor).build();
    // Cells are stored in rows of 16, so this is x 5, y 5, the cell the camera stands on.
    map.geometry.cells[5 * 16 + 5].exploredBit = 1;
    VornWorld& w = open(map);
    const VornCamera camera{kMinimapIndoor, 5, 5, VornDirection::East};

    const std::vector<VornMapDrawCommand> shown = vornMinimapCommands(w, camera, true, 0, false);
    // The party's cell is window cell (3, 3): its floor first, the marker, 48 covers, the frame.
    ASSERT_EQ(shown.size(), 51U);
    // Window cell (3, 3) starts at 237 + 3 * 10 = 267 and 12 + 3 * 8 = 36. The marker that follows
    // sits 5 pixels right and 4 down from that corner.
    EXPECT_EQ(shown.front(), minimapCommand("town.til", 0, 267, 36));
    EXPECT_EQ(shown[1], minimapCommand("global.icn", 2, 272, 40));
    EXPECT_EQ(minimapCount(shown, "town.til", 1), 48U);
    EXPECT_EQ(shown.back(), minimapCommand("global.icn", 6, 223, 3));

    // Reveal maps every cell while the switch is off, and changes nothing while it is on.
    const std::vector<VornMapDrawCommand> revealed = vornMinimapCommands(w, camera, false, 0, true);
    // All 7 * 7 = 49 cells now get floor frame 0, including the 48 that were covered before.
    EXPECT_EQ(minimapCount(revealed, "town.til", 0), 49U);
    EXPECT_EQ(minimapCount(revealed, "town.til", 1), 0U);
    EXPECT_EQ(vornMinimapCommands(w, camera, true, 0, true), shown);
}

TEST_F(Minimap, refusesAnUnknownTileSet) {
    VornMap map = fixtures::MapValue::indoor(kMinimapIndoor).build();
    map.geometry.wallKind = 6;
    VornWorld& w = open(map);
    // The world is opened outside the lambda, so the error has to come from building the commands
    // and not from loading the map.
    EXPECT_EQ(test::thrownWithKind(
                  [&] { vornMinimapCommands(w, {kMinimapIndoor, 5, 5, VornDirection::North}, true, 0, false); }),
              "runtime error: Invalid map tile wall kind");
}

TEST_F(Minimap, outdoorEdgeOfTheWorldDrawsAsOutside) {
    // Surface index 15 gets kind 9, and the cell outside the world is then expected to draw
    // outdoor frame 9.
    VornMap map = fixtures::MapValue::outdoor(kMinimapOutdoor).surfaceKind(15, 9).build();
    map.geometry.wallTypes[15] = 3;
    VornWorld& w = open(map);
    // With the party at (1, 1), window cell (0, 0) is 3 columns left and 3 rows up: x = 1 - 3 =
    // -2, y = 1 + 3 = 4, as y grows upwards on the panel.
    const VornCamera camera{kMinimapOutdoor, 1, 1, VornDirection::West};
    const std::vector<VornMapDrawCommand> commands = vornMinimapCommands(w, camera, true, 0, false);
    // Stops the test before the fixed indexes below could read past a short list.
    ASSERT_GE(commands.size(), 4U);
    EXPECT_EQ(commands[0], minimapCommand("global.icn", 15, 237, 12));
    // Window cell (0, 0) is (-2, 4): outside every map.
    EXPECT_EQ(commands[1], minimapCommand("outdoor.til", 9, 237, 12));
    // These two layers are searched for, since the test fixes their presence and place on the
    // panel but not their position in the list.
    EXPECT_NE(std::find(commands.begin(), commands.end(), minimapCommand("outdoor.til", 19, 237, 12)),
              commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), minimapCommand("outdoor.til", 47, 237, 12)),
              commands.end());
    // Outdoors the marker comes after the tiles, just before the panel frame, and at the corner of
    // the party's cell. Indoors it was the second command.
    EXPECT_EQ(commands[commands.size() - 2], minimapCommand("global.icn", 4, 267, 36));
    EXPECT_EQ(commands.back(), minimapCommand("global.icn", 6, 223, 3));
}

TEST(MinimapExecute, copiesBackOnlyInsideTheClipAndTheFrame) {
    IndexedFrame frame(320, 200);
    // Paints a 20 by 20 block and stops only at the right and bottom of the frame, where an index
    // would wrap to the next row or leave the buffer. It knows nothing of the clip, so that part
    // is left to execute.
    const VornMapSpriteCallback block = [](IndexedFrame& target, const std::string&, std::int32_t value, int x,
                                           int y) {
        for (int dy = 0; dy < 20; ++dy) {
            for (int dx = 0; dx < 20; ++dx) {
                if (x + dx < 320 && y + dy < 200) {
                    target.pixels[static_cast<std::size_t>((y + dy) * 320 + x + dx)] = static_cast<std::uint8_t>(value);
                }
            }
        }
    };
    // The first block covers x 310 to 329 and y 60 to 79, and its clip leaves 7 columns and 14
    // rows. The second clip reaches beyond the frame, so the frame's own edge limits it to 15
    // columns and 5 rows.
    const std::vector<VornMapDrawCommand> commands{
        minimapCommand("a", 7, 310, 60),
        {"b", 9, 300, 190, 305, 195, 400, 260},
    };
    vorn_map_drawing::execute(frame, commands, block);
    const auto at = [&](int x, int y) { return int(frame.pixels[static_cast<std::size_t>(y * 320 + x)]); };
    EXPECT_EQ(at(316, 73), 7);
    EXPECT_EQ(at(317, 73), 0);
    EXPECT_EQ(at(316, 74), 0);
    EXPECT_EQ(at(309, 60), 0);
    EXPECT_EQ(at(305, 195), 9);
    EXPECT_EQ(at(319, 199), 9);
    EXPECT_EQ(at(304, 199), 0);
    int changed = 0;
    for (const std::uint8_t p : frame.pixels) {
        changed += p != 0;
    }
    EXPECT_EQ(changed, 7 * 14 + 15 * 5);

    IndexedFrame untouched(320, 200);
    // An empty callback must leave the frame as it was instead of being called.
    vorn_map_drawing::execute(untouched, commands, {});
    EXPECT_EQ(untouched.pixels, std::vector<std::uint8_t>(64000, 0));
}

TEST(MinimapExecute, whatADrawLeavesOutsideItsClipNeverReachesALaterClip) {
    IndexedFrame frame(320, 200);
    // A background of 3 tells an untouched pixel from one that was cleared to 0.
    frame.pixels.assign(64000, 3);
    // "fill" paints the whole target, "dot" one pixel.
    const VornMapSpriteCallback paint = [](IndexedFrame& target, const std::string& name, std::int32_t value, int x,
                                           int y) {
        if (name == "fill") {
            target.pixels.assign(target.pixels.size(), static_cast<std::uint8_t>(value));
        } else {
            target.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(value);
        }
    };
    // The first fill leaves 7 over its whole target but may show only in a 10 by 10 corner. The
    // dots then use a distant clip, where a leftover 7 would appear if it were copied back with
    // them.
    const std::vector<VornMapDrawCommand> commands{
        {"fill", 7, 0, 0, 0, 0, 10, 10},
        {"dot", 9, 25, 25, 20, 20, 30, 30},
        {"dot", 8, 26, 26, 20, 20, 30, 30},
        {"fill", 6, 0, 0, 40, 0, 41, 1},
    };
    vorn_map_drawing::execute(frame, commands, paint);
    const auto at = [&](int x, int y) { return int(frame.pixels[static_cast<std::size_t>(y * 320 + x)]); };
    EXPECT_EQ(at(9, 9), 7);
    EXPECT_EQ(at(10, 9), 3);
    // Both dots share one clip, so copying back the second must also keep the first.
    EXPECT_EQ(at(25, 25), 9);
    EXPECT_EQ(at(26, 26), 8);
    EXPECT_EQ(at(22, 22), 3);  // not the first fill
    EXPECT_EQ(at(40, 0), 6);
    int changed = 0;
    for (const std::uint8_t p : frame.pixels) {
        changed += p != 3;
    }
    // The first fill gives 10 * 10 pixels, the dots 2 and the last fill 1, so 103 pixels differ
    // from the background.
    EXPECT_EQ(changed, 100 + 2 + 1);
}

}  // namespace
}  // namespace kestrin
