// Outdoor monster terrain and the actor closure.
#include "rules/monster_terrain.h"

#include <array>
#include <stdexcept>
#include <variant>

namespace kestrin {
namespace {

constexpr std::int32_t kMapCells = 16;
// A terrain slot 15 cell is passable only on maps whose impassable-wall
// threshold lies above every wall value.
constexpr std::uint32_t kOpenThreshold = 16;

bool onMap(std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kMapCells && y >= 0 && y < kMapCells;
}

}  // namespace

VornMonsterTerrain vornOutdoorMonsterTerrain(std::uint32_t terrainSlot, std::uint32_t surfaceType,
                                             std::uint32_t threshold, bool flying, int monsterType, VornSide side) {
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
            return sideBound && side == VornSide::Hollin ? VornMonsterTerrain::Closed : VornMonsterTerrain::Open;
    }
}

VornMonsterTerrain vornRegionalActorTerrain(const VornMap& map, const VornActor& actor, int x, int y) {
    const VornMapIdentity mapIdentity{map.side, map.geometry.mapId};
    if (!onMap(x, y) || !map.geometry.outdoor() || actor.identity.map != mapIdentity || !actor.record ||
        !vornMonsterMovementSupported(*actor.record, actor.monsterId)) {
        return VornMonsterTerrain::Unsupported;
    }
    const VornMapCell& cell = map.geometry.cells[static_cast<std::size_t>(y * kMapCells + x)];
    const auto* layers = std::get_if<VornOutdoorLayers>(&cell.walls);
    if (layers == nullptr || layers->layers[0] > 15 || layers->layers[1] > 15) {
        return VornMonsterTerrain::Unsupported;
    }
    return vornOutdoorMonsterTerrain(layers->layers[1], map.geometry.surfaceTypes[layers->layers[0]],
                                     static_cast<std::uint32_t>(map.geometry.difficulties[0]),
                                     actor.record->flying() != 0, actor.monsterId, map.side);
}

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

}  // namespace kestrin
