// Sight lines, spell targets, monster terrain and the actor closure.
#include "rules/monster_terrain.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <variant>

#include "model/world.h"
#include "view/indoor_scene.h"

namespace kestrin {
namespace {

// Decides how far shots and spells carry and where monsters may step, with separate rules for
// outdoor terrain slots and indoor walls. Outdoor answers read the layers of a single map, while
// indoor ones sample cells through the world. The party's ray yields a row count that
// vornSpellTargets uses to limit its search and vornPlayerRayWall turns into the row of the
// obstacle. The regional terrain answer also drives the flood fill of the actor closure. Nothing
// is kept here between calls.
constexpr std::int32_t kMapCells = 16;
// Indoor coordinates reach one map further, into the neighbours.
constexpr std::uint32_t kIndoorCells = 32;
// A terrain slot 15 cell is passable only on maps whose impassable-wall
// threshold lies above every wall value.
constexpr std::uint32_t kOpenThreshold = 16;
// The party's ray examines at most three cells beyond its own.
constexpr std::uint32_t kRayRows = 4;

bool onMap(std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kMapCells && y >= 0 && y < kMapCells;
}

// The unsigned cast makes negative coordinates huge, so one comparison rejects both ends: -1
// becomes 4294967295.
bool insideIndoor(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint32_t>(x) < kIndoorCells && static_cast<std::uint32_t>(y) < kIndoorCells;
}

struct Step {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

// North is increasing y. Any value besides North, East and South steps west, so a caller that must
// refuse bad facings has to check them itself.
Step facingStep(VornDirection facing) {
    switch (facing) {
        case VornDirection::North:
            return {0, 1};
        case VornDirection::East:
            return {1, 0};
        case VornDirection::South:
            return {0, -1};
        default:
            return {-1, 0};
    }
}

// The terrain slots that stop a shot. The party's shot passes slot 15; a
// monster's does not.
bool stopsPlayerShot(std::uint32_t terrainSlot) {
    switch (terrainSlot) {
        case 1:
        case 3:
        case 6:
        case 7:
        case 9:
        case 10:
        case 12:
            return true;
        default:
            return false;
    }
}

bool stopsMonsterShot(std::uint32_t terrainSlot) {
    return terrainSlot == 15 || stopsPlayerShot(terrainSlot);
}

std::uint32_t wallThreshold(const VornMapGeometry& geometry) {
    return static_cast<std::uint32_t>(geometry.difficulties[0]);
}

}  // namespace

// Counts the rows a shot covers, the party's own included, so the result runs from 1 to 4. The
// blocking cell is not counted, and the party's own cell is not tested. From (5, 14) facing north,
// an open (5, 15) is passed and y = 16 leaves the map, giving 2.
std::uint32_t vornPlayerRayRows(const VornMap& map, const VornCamera& camera) {
    if (static_cast<std::uint8_t>(camera.facing) > 3 || static_cast<std::uint32_t>(camera.x) >= kMapCells ||
        static_cast<std::uint32_t>(camera.y) >= kMapCells) {
        throw std::invalid_argument("Invalid player ray origin");
    }
    const Step step = facingStep(camera.facing);
    for (std::uint32_t k = 1; k < kRayRows; ++k) {
        const std::int32_t x = camera.x + step.dx * static_cast<std::int32_t>(k);
        const std::int32_t y = camera.y + step.dy * static_cast<std::int32_t>(k);
        if (!onMap(x, y)) {
            return k;
        }
        const auto* layers =
            std::get_if<VornOutdoorLayers>(&map.geometry.cells[static_cast<std::size_t>(y * kMapCells + x)].walls);
        if (layers == nullptr) {
            throw std::invalid_argument("Shoot requires outdoor geometry");
        }
        if (stopsPlayerShot(layers->layers[1])) {
            return k;
        }
    }
    return kRayRows;
}

std::uint32_t vornPlayerRayRows(VornWorld& world, const VornCamera& camera) {
    const VornMap& map = world.map(camera.map);
    if (map.geometry.outdoor()) {
        return vornPlayerRayRows(map, camera);
    }
    // The facing walls of the party's own cell and of the two cells ahead.
    constexpr std::array<std::size_t, 3> kFacingWalls{2, 7, 14};
    const VornIndoorWallSamples samples = VornIndoorScene{}.sampleWalls(world, camera, false);
    const std::uint32_t threshold = wallThreshold(map.geometry);
    // Indoors the first wall tested belongs to the party's own cell, so a closed wall right in
    // front gives 1.
    for (std::uint32_t k = 1; k < kRayRows; ++k) {
        const VornIndoorWallSample& sample = samples[kFacingWalls[k - 1]];
        // A missing sample stops the ray just as a wall does.
        if (!sample.present || !vornMonsterPassesWall(sample.nibble, threshold)) {
            return k;
        }
    }
    return kRayRows;
}

// Takes the count from vornPlayerRayRows and returns the row of the cell where the ray stopped, or
// 4 when there is none: the ray ran its full length or the stop lies outside the map. From (5, 14)
// facing north, 1 row names (5, 15) and returns 1, while 2 rows point to y = 16 outdoors and
// return 4.
std::uint32_t vornPlayerRayWall(VornWorld& world, const VornCamera& camera, std::uint32_t rows) {
    if (rows >= kRayRows) {
        return kRayRows;
    }
    const Step step = facingStep(camera.facing);
    const std::int32_t x = camera.x + step.dx * static_cast<std::int32_t>(rows);
    const std::int32_t y = camera.y + step.dy * static_cast<std::int32_t>(rows);
    if (world.map(camera.map).geometry.outdoor()) {
        return onMap(x, y) ? rows : kRayRows;
    }
    return world.sampleCell(camera.map, x, y) ? rows : kRayRows;
}

VornSpellTargets vornSpellTargets(VornWorld& world, const VornCamera& camera, const std::vector<VornActor>& actors,
                                  std::optional<VornMonsterIdentity> preferred, VornSpellRange range) {
    const VornActorView view = world.map(camera.map).geometry.outdoor()
                                   ? VornActorApproach::classify(actors, camera)
                                   : VornIndoorScene{}.classifyActors(world, camera, actors);
    VornSpellTargets targets{};
    std::size_t count = 0;
    const std::uint32_t rows = vornPlayerRayRows(world, camera);
    // The preferred monster goes first, but only when it is in one of the first three slots, the
    // party's own row. The test for a value is needed because an empty slot would equal an empty
    // preference.
    if (preferred && (view.slots[0] == preferred || view.slots[1] == preferred || view.slots[2] == preferred)) {
        targets[count++] = preferred;
    }
    for (std::uint32_t row = 0; row < rows; ++row) {
        // A monster already listed at the row's first position (the
        // preferred one in the party's cell) is not listed twice.
        const std::size_t first = row == 0 ? 0 : count;
        // Slots come in threes, one group to a row. With the preferred P in row 0 and slots A, P,
        // B, the list starts as P, then takes A, skips P and takes B, as far as there is room.
        for (std::size_t slot = 3 * row; slot < 3 * row + 3 && count < targets.size(); ++slot) {
            const auto& monster = view.slots[slot];
            if (monster && (first >= count || targets[first] != monster)) {
                targets[count++] = monster;
            }
        }
        // Every range but 2 stops at the nearest row that gave a target; range 2 gathers from all
        // rows within the ray. Range 0 is then cut to the first target below.
        if (count > 0 && range != 2) {
            break;
        }
    }
    if (range == 0) {
        std::fill(targets.begin() + 1, targets.end(), std::nullopt);
    }
    return targets;
}

// The comparison is strict: with threshold 8, wall 7 lets a monster through and wall 8 stops it.
bool vornMonsterPassesWall(std::uint32_t wall, std::uint32_t threshold) {
    return wall < threshold;
}

VornMonsterTerrain vornOutdoorMonsterTerrain(std::uint32_t terrainSlot, std::uint32_t surfaceType,
                                             std::uint32_t threshold, bool flying, int monsterType, VornSide side) {
    // The slot is decided before the surface, so these slots stop flying monsters too. Slots 3 and
    // 6 stop shots but still leave a monster's step to the surface rules.
    switch (terrainSlot) {
        case 1:
        case 7:
        case 9:
        case 10:
        case 12:
            return VornMonsterTerrain::Closed;
        case 15:
            return threshold < kOpenThreshold ? VornMonsterTerrain::Closed : VornMonsterTerrain::Open;
        default:
            break;
    }
    if (terrainSlot > 15 || surfaceType > 15) {
        return VornMonsterTerrain::Unsupported;
    }
    const bool sideBound = monsterType == kVornSideBoundMonsterType;
    switch (surfaceType) {
        case 0:
        case 8:
            return flying || sideBound ? VornMonsterTerrain::Open : VornMonsterTerrain::Closed;
        case 15:
            return flying ? VornMonsterTerrain::Open : VornMonsterTerrain::Closed;
        default:
            // On the Hollin side a side-bound monster is kept off ordinary surfaces even when it
            // flies, which leaves it surfaces 0 and 8, and 15 if it flies.
            return sideBound && side == VornSide::Hollin ? VornMonsterTerrain::Closed : VornMonsterTerrain::Open;
    }
}

// A cell off the map is Unsupported here, not Closed, so a caller walking over neighbours must
// drop those cells first.
VornMonsterTerrain vornRegionalActorTerrain(const VornMap& map, const VornActor& actor, int x, int y) {
    const VornMapIdentity mapIdentity{map.side, map.geometry.mapId};
    if (!onMap(x, y) || !map.geometry.outdoor() || actor.identity.map != mapIdentity || !actor.record ||
        !vornMonsterMovementSupported(*actor.record, actor.monsterId)) {
        return VornMonsterTerrain::Unsupported;
    }
    const VornMapCell& cell = map.geometry.cells[static_cast<std::size_t>(y * kMapCells + x)];
    const auto* layers = std::get_if<VornOutdoorLayers>(&cell.walls);
    // Also guards the index into surfaceTypes below.
    if (layers == nullptr || layers->layers[0] > 15 || layers->layers[1] > 15) {
        return VornMonsterTerrain::Unsupported;
    }
    return vornOutdoorMonsterTerrain(layers->layers[1], map.geometry.surfaceTypes[layers->layers[0]],
                                     static_cast<std::uint32_t>(map.geometry.difficulties[0]),
                                     actor.record->flying() != 0, actor.monsterId, map.side);
}

// Breadth-first fill of the cells the actor could walk to from its home, or from its present cell
// when home is off the map. Bit y * 16 + x marks a cell. The anchor is included whatever its own
// terrain, and other actors are not considered.
std::bitset<256> vornActorClosure(const VornMap& map, const VornActor& actor) {
    std::int32_t anchorX = actor.homeX;
    std::int32_t anchorY = actor.homeY;
    if (!onMap(anchorX, anchorY)) {
        anchorX = actor.x;
        anchorY = actor.y;
        if (!onMap(anchorX, anchorY)) {
            throw std::invalid_argument("Invalid actor closure anchor");
        }
    }
    std::bitset<256> reached;
    // 256 entries are enough because a cell is marked reached as it is queued and so enters once.
    // The largest index, 15 * 16 + 15 = 255, still fits a byte.
    std::array<std::uint8_t, 256> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    const auto anchor = static_cast<std::uint8_t>(anchorY * kMapCells + anchorX);
    reached.set(anchor);
    queue[tail++] = anchor;
    // Every in-map neighbour of every reached cell is asked, reached or not,
    // so an unanswerable cell anywhere along the border fails the closure.
    while (head < tail) {
        const int x = queue[head] % kMapCells;
        const int y = queue[head] / kMapCells;
        ++head;
        const std::array<std::array<int, 2>, 4> neighbours{{{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}};
        for (const auto& [nx, ny] : neighbours) {
            if (!onMap(nx, ny)) {
                continue;
            }
            const VornMonsterTerrain answer = vornRegionalActorTerrain(map, actor, nx, ny);
            if (answer == VornMonsterTerrain::Unsupported) {
                throw std::invalid_argument("Unsupported actor closure terrain");
            }
            const auto cell = static_cast<std::size_t>(ny * kMapCells + nx);
            if (answer == VornMonsterTerrain::Open && !reached.test(cell)) {
                reached.set(cell);
                queue[tail++] = static_cast<std::uint8_t>(cell);
            }
        }
    }
    return reached;
}

// Answers for the actor's own cell or a single orthogonal step; anything further, a diagonal
// included, is Unsupported.
VornMonsterTerrain vornIndoorActorTerrain(VornWorld& world, const VornActor& actor, int x, int y) {
    if (!actor.record || !vornMonsterMovementSupported(*actor.record, actor.monsterId)) {
        return VornMonsterTerrain::Unsupported;
    }
    if (actor.record->ranged() != 0) {
        try {
            actor.record->validateAttackCapabilities();
        } catch (const std::invalid_argument&) {
            return VornMonsterTerrain::Unsupported;
        }
    }
    // Unlike the regional check, leaving the grid is an ordinary Closed, so a monster at the edge
    // is merely held back.
    if (!insideIndoor(x, y)) {
        return VornMonsterTerrain::Closed;
    }
    const std::int64_t dx = std::int64_t{x} - actor.x;
    const std::int64_t dy = std::int64_t{y} - actor.y;
    if (std::llabs(dx) + std::llabs(dy) > 1) {
        return VornMonsterTerrain::Unsupported;
    }
    if (dx == 0 && dy == 0) {
        return VornMonsterTerrain::Open;
    }
    // Samples the cell being left, not the one entered: its wall on the crossed side decides the
    // step.
    const std::optional<VornCellSample> sample = world.sampleCell(actor.identity.map, actor.x, actor.y);
    const auto* walls =
        sample && sample->cell != nullptr ? std::get_if<VornIndoorWalls>(&sample->cell->walls) : nullptr;
    if (walls == nullptr) {
        return VornMonsterTerrain::Unsupported;
    }
    const VornDirection crossed = dx > 0   ? VornDirection::East
                                  : dx < 0 ? VornDirection::West
                                  : dy > 0 ? VornDirection::North
                                           : VornDirection::South;
    return vornMonsterPassesWall((*walls)[crossed], wallThreshold(world.map(actor.identity.map).geometry))
               ? VornMonsterTerrain::Open
               : VornMonsterTerrain::Closed;
}

// True when party and monster share a row or column and no cell after the party's own, the
// monster's included, stops the shot. Sharing one cell is true without any test. The party's
// facing plays no part.
bool vornOutdoorRangedRay(const VornMap& map, const VornCamera& camera, const VornActor& actor) {
    const VornMapIdentity mapIdentity{map.side, map.geometry.mapId};
    if (camera.map != mapIdentity || actor.identity.map != mapIdentity || !map.geometry.outdoor() ||
        !onMap(camera.x, camera.y) || !onMap(actor.x, actor.y)) {
        throw std::invalid_argument("Invalid outdoor ranged geometry");
    }
    if (actor.x != camera.x && actor.y != camera.y) {
        return false;
    }
    const std::int32_t dx = actor.x > camera.x ? 1 : actor.x < camera.x ? -1 : 0;
    const std::int32_t dy = actor.y > camera.y ? 1 : actor.y < camera.y ? -1 : 0;
    std::int32_t x = camera.x;
    std::int32_t y = camera.y;
    // Every direction, eastward steps included, tests the cell entered
    // against the monster's shot, so terrain that blocks from one side
    // blocks from all four.
    while (x != actor.x || y != actor.y) {
        x += dx;
        y += dy;
        const auto* layers =
            std::get_if<VornOutdoorLayers>(&map.geometry.cells[static_cast<std::size_t>(y * kMapCells + x)].walls);
        if (layers == nullptr) {
            throw std::invalid_argument("Invalid outdoor ray cell");
        }
        if (stopsMonsterShot(layers->layers[1])) {
            return false;
        }
    }
    return true;
}

bool vornIndoorRangedRay(VornWorld& world, const VornCamera& camera, const VornActor& actor) {
    if (actor.identity.map != camera.map || world.map(camera.map).geometry.outdoor() ||
        static_cast<std::uint8_t>(camera.facing) > 3 || !insideIndoor(camera.x, camera.y) ||
        !world.sampleCell(camera.map, camera.x, camera.y) || !insideIndoor(actor.x, actor.y)) {
        throw std::invalid_argument("Invalid indoor ranged geometry");
    }
    // Both loop ends rely on this: on a shared line, unit steps are sure to land on the actor's
    // cell.
    if (actor.x != camera.x && actor.y != camera.y) {
        return false;
    }
    const std::int32_t dx = actor.x > camera.x ? 1 : actor.x < camera.x ? -1 : 0;
    const std::int32_t dy = actor.y > camera.y ? 1 : actor.y < camera.y ? -1 : 0;
    // The top bit of the entered cell's wall that faces back toward the
    // party: a wall of kind 8 or more stops the shot.
    const std::uint16_t mask = dy > 0 ? 0x0080 : dy < 0 ? 0x8000 : dx > 0 ? 0x0008 : 0x0800;
    std::int32_t x = camera.x;
    std::int32_t y = camera.y;
    while (x != actor.x || y != actor.y) {
        x += dx;
        y += dy;
        const std::optional<VornCellSample> sample = world.sampleCell(camera.map, x, y);
        // A gap in the map blocks the shot, whereas a cell of the wrong kind is an error.
        if (!sample || sample->cell == nullptr) {
            return false;
        }
        if (sample->geometry == nullptr || sample->geometry->outdoor() ||
            !std::holds_alternative<VornIndoorWalls>(sample->cell->walls)) {
            throw std::invalid_argument("Invalid indoor ray cell");
        }
        // Going north the mask 0x0080 is the top bit of the second-lowest nibble: a wall of 7
        // (0111) leaves it clear and the shot passes, a wall of 9 (1001) sets it and stops the
        // shot.
        if ((sample->cell->rawWalls & mask) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrin
