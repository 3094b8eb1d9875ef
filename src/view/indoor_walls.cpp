// Indoor wall sampling: reads the 44 wall positions in front of the party
// from the world, turns them into the maze bits, answers whether an object in
// a view cell is hidden, maps front-wall kinds to sprite frames and tells
// whether a thin wall stands ahead. Fixed-size arrays only; nothing here
// allocates.
#include <algorithm>
#include <stdexcept>
#include <variant>

#include "model/world.h"
#include "view/indoor_scene.h"
#include "view/indoor_scene_tables.h"

namespace kestrin {

namespace tables = vorn_indoor_scene_tables;

namespace {

// Turns the party's position and facing into wall samples, and those samples into the answers the
// indoor view needs. Sampling looks up each position's offset and wall side by facing, then reads
// the wall nibble from the cell found there. buildMazeBits reduces the samples to one bit set,
// which objectBlocked queries to decide what nearer walls hide. The front-frame functions work on
// a wall kind alone, and the thin-wall test reads two samples directly.
std::uint8_t indoorWallFromShift(std::uint8_t shift) {
    switch (shift) {
    case 12: return 0;
    case 8: return 1;
    case 4: return 2;
    case 0: return 3;
    default: throw std::runtime_error("invalid indoor wall shift");
    }
}

// Both lookups return nothing when there is no cell; sceneQuery selects the scene's view of the
// world instead of the plain sample.
std::optional<VornCellSample> indoorCell(VornWorld& world, VornMapIdentity map, std::int32_t x, std::int32_t y,
                                         bool sceneQuery) {
    return sceneQuery ? world.sceneCell(map, x, y) : world.sampleCell(map, x, y);
}

// Front-wall frames at the nearest distance, by kind; -1 none.
constexpr std::array<std::int8_t, 16> kFrontFrames{-1, 8, 16, 10, 7, 0, 14, 15, 0, 9, 13, 6, 1, 7, 11, 12};

}  // namespace

VornIndoorWallSamples VornIndoorScene::sampleWalls(VornWorld& world, const VornCamera& camera,
                                                    bool sceneQuery) const {
    const VornMap& map = world.map(camera.map);
    if (map.geometry.outdoor()) {
        throw std::runtime_error("VornIndoorScene requires an indoor map");
    }
    if (map.side != camera.map.side || map.geometry.mapId != camera.map.number) {
        throw std::runtime_error("camera and map identities differ");
    }
    // The cast folds two tests into one: -1 becomes 4294967295 and fails the same comparison as
    // 32, leaving 0 to 31.
    if (static_cast<std::uint32_t>(camera.x) > 31 || static_cast<std::uint32_t>(camera.y) > 31 ||
        !world.sampleCell(camera.map, camera.x, camera.y)) {
        throw std::runtime_error("camera is outside the indoor map");
    }
    const auto facing = static_cast<std::size_t>(camera.facing);
    // The facing indexes the offset and shift tables unchecked below, so this test has to come
    // before the loop.
    if (facing > 3) {
        throw std::runtime_error("invalid camera direction");
    }
    VornIndoorWallSamples samples{};
    for (std::size_t p = 0; p < samples.size(); ++p) {
        VornIndoorWallSample& sample = samples[p];
        sample.position = p;
        sample.map = camera.map;
        sample.x = camera.x + tables::kScreenPositioningX[facing][p];
        sample.y = camera.y + tables::kScreenPositioningY[facing][p];
        sample.wall = indoorWallFromShift(tables::kWallShifts[facing][p]);
        // Without a cell the sample keeps its computed coordinates and wall side but present stays
        // false. The floor tiles still use those coordinates, and buildMazeBits skips the sample.
        if (const std::optional<VornCellSample> cell = indoorCell(world, camera.map, sample.x, sample.y, sceneQuery)) {
            sample.map = cell->identity;
            // The nibble is the wall kind on the side chosen by the shift, so shift 8 reads
            // walls[1]. std::get throws if the cell does not hold indoor walls.
            sample.nibble = std::get<VornIndoorWalls>(cell->cell->walls).walls.at(sample.wall);
            sample.present = true;
        }
    }
    return samples;
}

// Samples with the scene query, matching the sceneCell lookup that sampledThinWall makes itself.
bool VornIndoorScene::thinWall(VornWorld& world, const VornCamera& camera) const {
    return sampledThinWall(world, camera, sampleWalls(world, camera, true));
}

VornMazeBits buildMazeBits(const VornIndoorWallSamples& samples) {
    VornMazeBits bits{};
    for (const VornIndoorWallSample& sample : samples) {
        if (!sample.present) {
            continue;
        }
        if (sample.nibble > 15) {
            throw std::runtime_error("invalid indoor wall nibble");
        }
        // The bit depends on position and kind together, and a negative entry means that this kind
        // sets no bit there. Absent samples set none either, so they hide nothing.
        const std::int16_t bit = tables::kMazeBitIndex.at(sample.position)[sample.nibble];
        if (bit >= 0) {
            bits[static_cast<std::size_t>(bit)] = true;
        }
    }
    return bits;
}

bool objectBlocked(std::uint64_t position, const VornMazeBits& bits) {
    // W(p): the solid bit of wall position p, the bit a wall of kind 5 sets there.
    const auto w = [&bits](std::size_t p) { return bits[static_cast<std::size_t>(tables::kMazeBitIndex[p][5])]; };
    // Each case lists the walls that hide an object at that position. For 5, one wall of the pair
    // 2 and 6 and one of the pair 0 and 1 must stand: W(2) alone leaves it visible, W(2) with W(0)
    // hides it.
    switch (position) {
    case 2: return false;
    case 7: return w(2);
    case 14: return w(7) || w(2);
    case 27: return w(2) || w(7) || w(14);
    case 5: return (w(2) || w(6)) && (w(0) || w(1));
    case 9: return (w(2) || w(8)) && (w(4) || w(3));
    case 12: return w(2) || (w(7) && (w(6) || w(5))) || (w(13) && (w(6) || w(5)));
    case 16: return w(2) || (w(7) && (w(8) || w(9))) || (w(15) && (w(8) || w(9)));
    case 23: return w(2) || w(12) || w(24) || ((w(7) || w(13)) && (w(5) || w(6)));
    case 31: return w(2) || w(16) || w(30) || ((w(7) || w(15)) && (w(9) || w(8)));
    case 25: return w(2) || w(7) || (w(14) && (w(13) || w(12))) || (w(26) && (w(12) || w(13)));
    // Unlike position 25, nothing straight ahead one step hides position 29.
    case 29: return w(2) || (w(14) && (w(15) || w(16))) || (w(28) && (w(16) || w(15)));
    default: throw std::runtime_error("invalid indoor object query");
    }
}

std::optional<std::uint32_t> frontFrame2(std::uint8_t kind) {
    // The size test runs first so that kinds above 15 never index the table; they give no frame,
    // just like kind 0.
    if (kind >= kFrontFrames.size() || kFrontFrames[kind] < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(kFrontFrames[kind]);
}

std::optional<std::uint32_t> frontFrame3(std::uint8_t kind) {
    const std::optional<std::uint32_t> frame = frontFrame2(kind);
    // The frames lie 17 after those of frontFrame2, so kind 1 gives 8 + 17 = 25, and a kind
    // without a frame stays without one.
    return frame ? std::optional(*frame + 17) : std::nullopt;
}

std::optional<std::uint32_t> frontFrame4(std::uint8_t kind, bool flag) {
    // Kinds 10, 14 and 15 use frames 11, 12 and 13 here, where frontFrame2 gives 13, 11 and 12.
    // The flag matters only for kind 7, which it leaves undrawn.
    switch (kind) {
    case 7: return flag ? std::nullopt : std::optional<std::uint32_t>(15);
    case 10: return 11;
    case 14: return 12;
    case 15: return 13;
    default: return frontFrame2(kind);
    }
}

bool sampledThinWall(VornWorld& world, const VornCamera& camera, const VornIndoorWallSamples& samples) {
    const VornIndoorWallSample& ahead = samples[7];
    const std::optional<VornCellSample> cell = world.sceneCell(camera.map, ahead.x, ahead.y);
    if (!cell) {
        return false;
    }
    const VornIndoorWalls& walls = std::get<VornIndoorWalls>(cell->cell->walls);
    // A cell ahead with kind 8 on all four sides rules out a thin wall; a single side of another
    // kind lets the test go on.
    if (std::ranges::all_of(walls.walls, [](std::uint8_t wall) { return wall == 8; })) {
        return false;
    }
    const VornIndoorWallSample& own = samples[2];
    // The final answer rests on the sample at position 2, which must be present and of kind 5 or
    // 8.
    return own.present && (own.nibble == 5 || own.nibble == 8);
}

}  // namespace kestrin
