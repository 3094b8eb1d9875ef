// The automap: the viewport at the map's edges and where neighbours continue
// the land, the blinking party marker, the commands of an indoor and an
// outdoor map in their passes, every wall and surface kind, and whole frames
// painted from the rules: cells at their positions, clipped to the text box,
// the frame or marker drawn last, and the caption.
#include "ui/automap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "support/host/thrown_message.h"
#include "support/ui/automap_maps.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"

namespace kestrin {
namespace {

using test::AutomapWorld;
using test::kAutomapEast;
using test::kAutomapIndoor;
using test::kAutomapOutdoor;

VornMapDrawCommand automapCommand(std::string name, std::int32_t frame, std::int32_t x, std::int32_t y) {
    return {std::move(name), frame, x, y, 0, 0, 320, 200};
}

// Screen position of window cell (c, r).
std::int32_t automapX(std::int32_t c) { return 80 + 10 * c; }
std::int32_t automapY(std::int32_t r) { return 38 + 8 * r; }

bool automapHasMarker(const std::vector<VornMapDrawCommand>& commands) {
    return std::any_of(commands.begin(), commands.end(),
                       [](const VornMapDrawCommand& c) { return c.name == "global.icn"; });
}

TEST(Automap, viewportFollowsNeighboursAndStopsAtTheMapEdge) {
    struct ViewportCase {
        std::array<std::uint16_t, 4> neighbours;  // north, east, south, west
        std::int32_t x, y;
        VornMapViewport expected;
    };
    const std::vector<ViewportCase> cases{
        {{0, 0, 0, 0}, 3, 12, {7, 8, 34, 37}},
        {{0, 0, 0, 0}, 24, 12, {23, 8, 84, 37}},
        {{9, 9, 9, 9}, 24, 12, {23, 12, 84, 69}},
        {{0, 0, 0, 0}, 8, 3, {8, 8, 74, 109}},  // x 8 stays whatever the neighbours
        {{9, 9, 9, 9}, 8, 3, {8, 3, 74, 69}},
        {{0, 0, 0, 0}, 15, 0, {7, 8, 154, 133}},
        {{0, 9, 0, 9}, 3, 12, {3, 8, 74, 37}},
        {{0, 9, 0, 0}, 12, 12, {12, 8, 74, 37}},
        {{9, 0, 9, 0}, 12, 7, {7, 7, 124, 69}},
        {{0, 0, 0, 0}, 12, 25, {7, 24, 124, 61}},
        {{0, 0, 0, 0}, 12, 31, {7, 24, 124, 13}},
    };
    for (const ViewportCase& c : cases) {
        fixtures::MapValue map = fixtures::MapValue::indoor(kAutomapIndoor);
        map.dat.neighbours = c.neighbours;
        AutomapWorld w({map});
        EXPECT_EQ(vornMapViewport(*w.world, {kAutomapIndoor, c.x, c.y, VornDirection::North}), c.expected)
            << c.x << "," << c.y << " north " << c.neighbours[0];
    }
}

TEST(Automap, partyAtColumnEightShowsColumnsOneToSixteen) {
    AutomapWorld w({test::automapExploredMap()});
    const std::vector<VornMapDrawCommand> commands =
        vornMapCommands(*w.world, {kAutomapIndoor, 8, 12, VornDirection::North}, 0);
    // Every map cell is explored, so only the last column, past the map's
    // east edge, is covered; the first column shows map column 1.
    std::vector<VornMapDrawCommand> covers;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(covers),
                 [](const VornMapDrawCommand& c) { return c.frame == 1; });
    ASSERT_EQ(covers.size(), 16U);
    for (const VornMapDrawCommand& c : covers) EXPECT_EQ(c.x, automapX(15));
    EXPECT_EQ(commands.front(), automapCommand("town.til", 0, automapX(0), automapY(0)));
}

TEST(Automap, partyMarkerBlinksThreeTicksOnAndThreeOff) {
    AutomapWorld indoor({test::automapIndoorMap()});
    AutomapWorld outdoor({test::automapOutdoorMap(), test::automapEastMap()});
    for (std::uint64_t tick = 0; tick <= 13; ++tick) {
        const bool shown = (tick >= 4 && tick <= 6) || (tick >= 10 && tick <= 12);
        EXPECT_EQ(automapHasMarker(vornMapCommands(*indoor.world, {kAutomapIndoor, 3, 12, VornDirection::East}, tick)),
                  shown)
            << tick;
        EXPECT_EQ(automapHasMarker(vornMapCommands(*outdoor.world, {kAutomapOutdoor, 12, 5, VornDirection::North}, tick)),
                  shown)
            << tick;
    }
}

// The indoor map's commands at a tick, in the order of the passes.
std::vector<VornMapDrawCommand> automapIndoorExpected(std::uint64_t tick) {
    const std::string tiles = "cave.til";
    // Window cell (c, r) is map cell (c, 15 - r): drawable are (3, 12), (4,
    // 12), (3, 11) and (10, 5), which its surface kind maps.
    const std::vector<std::pair<int, int>> drawable{{3, 3}, {4, 3}, {3, 4}, {10, 10}};
    std::vector<VornMapDrawCommand> out;
    for (const auto& [c, r] : drawable) out.push_back(automapCommand(tiles, 0, automapX(c), automapY(r)));
    out.push_back(automapCommand(tiles, 40, automapX(3) + 5, automapY(4) + 5));
    out.push_back(automapCommand(tiles, 46, automapX(10) + 5, automapY(10) + 5));
    const std::int32_t phase = static_cast<std::int32_t>((2 * tick + 2) % 8);
    out.push_back(automapCommand(tiles, 2, automapX(3), automapY(3)));
    out.push_back(automapCommand(tiles, 19, automapX(3), automapY(3)));
    out.push_back(automapCommand(tiles, 4 + phase, automapX(4), automapY(3)));
    out.push_back(automapCommand(tiles, 35, automapX(4), automapY(3)));
    // (5, 5) holds the unmapped value: explored, so its walls show, but covered.
    out.push_back(automapCommand(tiles, 2, automapX(5), automapY(10)));
    out.push_back(automapCommand(tiles, 3, automapX(5), automapY(10)));
    if (tick == 4) out.push_back(automapCommand("global.icn", 2, 34 + 81, 37 + 29));  // at window row 11
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            if (std::find(drawable.begin(), drawable.end(), std::pair{c, r}) == drawable.end()) {
                out.push_back(automapCommand(tiles, 1, automapX(c), automapY(r)));
            }
        }
    }
    out.push_back(automapCommand(tiles, 52, 76, 30));
    return out;
}

TEST(Automap, indoorCommandsFollowThePasses) {
    AutomapWorld w({test::automapIndoorMap()});
    const VornCamera camera{kAutomapIndoor, 3, 12, VornDirection::East};
    EXPECT_EQ(vornMapCommands(*w.world, camera, 4), automapIndoorExpected(4));
    EXPECT_EQ(vornMapCommands(*w.world, camera, 3), automapIndoorExpected(3));
}

TEST(Automap, everyWallAndSurfaceKindHasItsFrame) {
    AutomapWorld w({test::automapKindsMap()});
    const std::vector<VornMapDrawCommand> commands =
        vornMapCommands(*w.world, {kAutomapIndoor, 7, 15, VornDirection::North}, 0);
    const auto at = [&](std::int32_t x, std::int32_t y) {
        std::vector<std::int32_t> frames;
        for (const VornMapDrawCommand& c : commands) {
            if (c.x == x && c.y == y && c.frame > 1) frames.push_back(c.frame);
        }
        return frames;
    };
    EXPECT_EQ(commands.front().name, "dung.til");
    // Row 15 is window row 0; each cell draws its first and second wall, the
    // animated kind 12 at phase 2 for tick 0.
    const std::int32_t first[16] = {-1, 18, 34, 22, 16, 2, 30, 32, 2, 20, 28, 14, 6, 16, 24, 26};
    for (std::int32_t k = 0; k < 16; ++k) {
        const std::vector<std::int32_t> expected =
            first[k] < 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{first[k], first[k] + 1};
        EXPECT_EQ(at(automapX(k), automapY(0)), expected) << "wall kind " << k;
    }
    for (std::int32_t k = 1; k < 8; ++k) {
        EXPECT_EQ(at(automapX(k) + 5, automapY(1) + 5), std::vector<std::int32_t>{36 + 2 * k}) << "surface " << k;
    }
}

TEST(Automap, outdoorCommandsReachIntoTheNeighbour) {
    AutomapWorld w({test::automapOutdoorMap(), test::automapEastMap()});
    const VornCamera camera{kAutomapOutdoor, 12, 5, VornDirection::North};
    // x 12 with an east neighbour stays centred; y 5 without a south one
    // stops at the edge: window cell (c, r) is (5 + c, 15 - r).
    ASSERT_EQ(vornMapViewport(*w.world, camera), (VornMapViewport{12, 8, 74, 93}));
    const std::vector<VornMapDrawCommand> expected{
        automapCommand("outdoor.til", 6, automapX(7), automapY(10)),
        automapCommand("outdoor.til", 7, automapX(11), automapY(10)),  // the neighbour's own kind
        automapCommand("outdoor.til", 19, automapX(7), automapY(10)),
        automapCommand("outdoor.til", 35, automapX(7), automapY(10)),
    };
    EXPECT_EQ(vornMapCommands(*w.world, camera, 3), expected);
    std::vector<VornMapDrawCommand> shown = expected;
    shown.push_back(automapCommand("global.icn", 1, 74 + 76, 93 + 25));
    EXPECT_EQ(vornMapCommands(*w.world, camera, 5), shown);
}

TEST(Automap, refusesAnUnknownTileSetAndADirectionWithoutText) {
    fixtures::MapValue map = test::automapIndoorMap();
    map.dat.wallKind = 6;
    AutomapWorld w({map});
    EXPECT_EQ(test::thrownWithKind([&] { vornMapCommands(*w.world, {kAutomapIndoor, 3, 3, VornDirection::North}, 0); }),
              "runtime error: Invalid map tile wall kind");
    AutomapWorld good({test::automapIndoorMap()});
    EXPECT_THROW(drawVornMap(*good.world, {kAutomapIndoor, 3, 3, static_cast<VornDirection>(4)}, test::dialogBaseFrame(),
                             test::dialogFont(), test::dialogDosText(), {}, 0, "Cave"),
                 std::out_of_range);
    EXPECT_EQ(test::thrownWithKind([&] {
                  drawVornMap(*good.world, {kAutomapIndoor, 3, 3, VornDirection::North}, test::dialogBaseFrame(),
                              test::dialogFont(), test::dialogDosText(), {}, 0, std::string(400, 'M'));
              }),
              "runtime error: Original Map layout overflow");
}

// The automap frame painted from the rules: the window, every command but
// the last inside the text box only, the last one (the indoor frame, or the
// outdoor marker) anywhere, then the caption.
IndexedFrame automapPainted(const std::vector<VornMapDrawCommand>& commands, bool lastApart, const VornCamera& camera,
                            const std::string& name, const std::string& direction) {
    const VornTextRenderer renderer(test::dialogFont());
    const VornTextRenderOptions window = test::dialogWindowOptions(70, 20, 250, 183);
    IndexedFrame box = renderer.render(test::dialogBaseFrame(), "", window).frames.at(0);
    for (std::size_t i = 0; i + (lastApart ? 1 : 0) < commands.size(); ++i) {
        test::paintDialogBlock(box, commands[i].name, static_cast<unsigned>(commands[i].frame), commands[i].x,
                               commands[i].y);
    }
    // A second window over the cells, and the text box's cells copied back.
    IndexedFrame out = renderer.render(box, "", window).frames.at(0);
    for (int y = 28; y < 175; ++y) {
        for (int x = 78; x < 242; ++x) out.pixels[std::size_t(y * 320 + x)] = box.pixels[std::size_t(y * 320 + x)];
    }
    if (lastApart) {
        test::paintDialogBlock(out, commands.back().name, static_cast<unsigned>(commands.back().frame), commands.back().x,
                               commands.back().y);
    }
    const std::string caption = test::padded("MAP_TEXT", name + " " + std::to_string(camera.x) + "," +
                                                             std::to_string(camera.y) + " " + direction);
    return renderer.render(out, caption, test::dialogWindowOptions(70, 20, 250, 183, false)).frames.at(0);
}

const VornMapSpriteCallback kAutomapBlocks = [](IndexedFrame& frame, const std::string& name, std::int32_t index, int x,
                                                int y) {
    test::paintDialogBlock(frame, name, static_cast<unsigned>(index), x, y);
};

TEST(Automap, wholeFramesOfBothMapsWithTheMarkerShownAndHidden) {
    AutomapWorld indoor({test::automapIndoorMap()});
    const VornCamera inside{kAutomapIndoor, 3, 12, VornDirection::East};
    const std::string east = test::padded("DIRECTION_TEXT", "E", 1);
    for (const std::uint64_t tick : {3, 4}) {
        EXPECT_TRUE(test::sameFrame(drawVornMap(*indoor.world, inside, test::dialogBaseFrame(), test::dialogFont(),
                                                test::dialogDosText(), kAutomapBlocks, tick, "Cave"),
                                    automapPainted(automapIndoorExpected(tick), true, inside, "Cave", east)))
            << tick;
    }

    AutomapWorld outdoor({test::automapOutdoorMap(), test::automapEastMap()});
    const VornCamera outside{kAutomapOutdoor, 12, 5, VornDirection::North};
    const std::string north = test::padded("DIRECTION_TEXT", "N", 0);
    for (const std::uint64_t tick : {3, 5}) {
        const std::vector<VornMapDrawCommand> commands = vornMapCommands(*outdoor.world, outside, tick);
        EXPECT_TRUE(test::sameFrame(drawVornMap(*outdoor.world, outside, test::dialogBaseFrame(), test::dialogFont(),
                                                test::dialogDosText(), kAutomapBlocks, tick, "Plains"),
                                    automapPainted(commands, tick == 5, outside, "Plains", north)))
            << tick;
    }

    // Without a drawer only the window and the caption change the frame; a
    // negative position is written with its sign.
    const VornCamera off{kAutomapOutdoor, -2, 5, VornDirection::North};
    EXPECT_TRUE(test::sameFrame(drawVornMap(*outdoor.world, off, test::dialogBaseFrame(), test::dialogFont(),
                                            test::dialogDosText(), {}, 5, "Plains"),
                                automapPainted({}, false, off, "Plains", north)));
}

TEST(Automap, mapCellsShowOnlyInsideTheTextBox) {
    // The party at the north-west corner of a map joined on every side: the
    // edge walls fall on the window's left column and top row, and the edge
    // wall of the west neighbour's column at x 70 lies outside the text box.
    fixtures::MapValue centre = test::automapExploredMap();
    centre.dat.neighbours = {3, 3, 3, 3};  // every side joins the map itself
    AutomapWorld w({centre});
    const VornCamera camera{kAutomapIndoor, 0, 15, VornDirection::South};
    const std::vector<VornMapDrawCommand> commands = vornMapCommands(*w.world, camera, 0);
    ASSERT_TRUE(std::any_of(commands.begin(), commands.end(), [](const VornMapDrawCommand& c) { return c.x == 70; }));
    EXPECT_TRUE(test::sameFrame(drawVornMap(*w.world, camera, test::dialogBaseFrame(), test::dialogFont(),
                                            test::dialogDosText(), kAutomapBlocks, 0, "Hall"),
                                automapPainted(commands, true, camera, "Hall", test::padded("DIRECTION_TEXT", "S", 2))));
}

}  // namespace
}  // namespace kestrin
