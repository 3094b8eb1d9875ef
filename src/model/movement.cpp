// Party movement over sampled cells: outdoor steps cross into neighbouring
// maps and change the camera's map, indoor steps walk the 32 by 32 logical
// map through its neighbour links and keep the camera's map.
#include "model/movement.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using Result = VornMovementResult;

// Skills 9, 11 and 14 index a character's skills and the water effect indexes the party's effects.
// capabilities() turns them into flags once, so the passability rules below never look at the
// party itself.
constexpr std::uint8_t kMovementSkill9 = 9;
constexpr std::uint8_t kMovementSkill11 = 11;
constexpr std::uint8_t kMovementSkill14 = 14;
constexpr std::size_t kMovementWaterEffect = 4;
constexpr std::uint8_t kMovementIndoorWater = 4;  // the indoor surface that needs skill 14 or the effect

// One cell of offset for directions 0 to 3. Adding 1 turns right, so facing 0 (y + 1) turns right
// to face 1 (x + 1).
std::pair<std::int32_t, std::int32_t> directionDelta(std::uint32_t direction) {
    switch (direction) {
    case 0: return {0, 1};
    case 1: return {1, 0};
    case 2: return {0, -1};
    case 3: return {-1, 0};
    // Reached when a facing above 3 comes through a forward or backward step unchanged.
    default: throw std::runtime_error("Invalid camera direction");
    }
}

// The direction of a step action taken while facing f; actions above 5 step
// forward.
std::uint32_t movementStepDirection(std::uint32_t action, std::uint32_t f) {
    switch (action) {
    // Flipping bit 1 gives the opposite direction: 0 and 2 swap, as do 1 and 3.
    case NavigationAction::Back: return f ^ 2;
    // Adding 3 modulo 4 is one turn to the left without going below zero: facing 0 gives 3.
    case NavigationAction::StrafeLeft: return (f + 3) & 3;
    case NavigationAction::StrafeRight: return (f + 1) & 3;
    default: return f;
    }
}

// The surface id is only an index into this map's own surfaceTypes table, and the type found there
// decides. The caller must have bounded the id; outdoorDestination refuses anything above 15
// first.
Result movementSurfaceRule(const VornMapGeometry& geometry, std::uint8_t surfaceId,
                           VornMovement::Capabilities capabilities) {
    switch (geometry.surfaceTypes[surfaceId]) {
    case 0:
        return capabilities.wholePartySkill14 || capabilities.waterWalking ? Result::Moved : Result::ImpassableSurface;
    // Unlike type 0, skill 14 does not help here: only the effect lets the party in.
    case 8: return capabilities.waterWalking ? Result::Moved : Result::ImpassableSurface;
    case 15: return Result::ImpassableSurface;
    default: return Result::Moved;
    }
}

bool movementInside16(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < 16 && y >= 0 && y < 16;
}

}  // namespace

VornMovement::Capabilities VornMovement::capabilities(const VornPartyState& party) {
    Capabilities result;
    // A party without a gameplay context counts as having no effect. This is set before the
    // empty-party return, so the effect holds even with no members.
    result.waterWalking =
        party.gameplayContext.has_value() && party.gameplayContext->effects[kMovementWaterEffect].get() != 0;
    const std::size_t members = party.party.members.size();
    // Without this return an empty party would pass the whole-party test below, since 0 >= 0.
    if (members == 0) {
        return result;
    }
    std::size_t skill14 = 0;
    std::size_t skill9 = 0;
    std::size_t skill11 = 0;
    for (std::size_t i = 0; i < members; ++i) {
        const VornCharacter& character = party.roster.characters.at(party.party.members[i].get());
        // Each comparison adds 0 or 1, so any nonzero skill value counts its member once, however
        // high it is.
        skill14 += character.skills[kMovementSkill14].get() != 0;
        skill9 += character.skills[kMovementSkill9].get() != 0;
        skill11 += character.skills[kMovementSkill11].get() != 0;
    }
    result.wholePartySkill14 = skill14 >= members;
    result.pairSkill9 = skill9 > 1;
    result.pairSkill11 = skill11 > 1;
    return result;
}

VornMovementResult VornMovement::outdoorDestination(const VornMapGeometry& geometry, const VornMapCell& cell,
                                                    Capabilities capabilities, VornSide side) {
    const auto* layers = std::get_if<VornOutdoorLayers>(&cell.walls);
    // Checking both layers here keeps the surface id within 0 to 15 before movementSurfaceRule
    // indexes with it.
    if (!layers || !geometry.outdoor() || layers->layers[0] > 15 || layers->layers[1] > 15) {
        throw std::invalid_argument("Invalid outdoor destination geometry");
    }
    const auto pass = [](bool capable) { return capable ? Result::Moved : Result::ImpassableTerrain; };
    // The overlay in layer 1 is judged before the surface. Where it gives an answer, the surface
    // is not looked at: overlay 15 lets the party in even over a surface of type 15, and a pair
    // with skill 9 enters overlay 1 whatever lies beneath.
    switch (layers->layers[1]) {
    case 15: return Result::Moved;
    case 1:
    case 7:
    case 9:
    case 10:
    case 12: return pass(capabilities.pairSkill9);
    case 3:
    case 6: return pass(capabilities.pairSkill11);
    case 5:
        // Overlay 5 needs the skill 9 pair on this side only; on another side the surface rule
        // decides.
        if (side == VornSide::Umbrane) {
            return pass(capabilities.pairSkill9);
        }
        break;
    default: break;
    }
    return movementSurfaceRule(geometry, layers->layers[0], capabilities);
}

VornMovementResult VornMovement::apply(VornWorld& world, VornCamera& camera, NavigationAction action,
                                       Capabilities capabilities) const {
    const VornMap& map = world.map(camera.map);
    if (map.side != camera.map.side || map.geometry.mapId != camera.map.number) {
        throw std::runtime_error("Camera and map identities differ");
    }
    const bool outdoor = map.geometry.outdoor();
    const std::int32_t extent = outdoor ? 16 : 32;
    // The cast folds both bounds of y into one test: -1 becomes 4294967295, which is above either
    // extent.
    if (camera.x < 0 || camera.x >= extent ||
        static_cast<std::uint32_t>(camera.y) >= static_cast<std::uint32_t>(extent)) {
        throw std::runtime_error("Invalid camera before movement");
    }
    const auto facing = static_cast<std::uint32_t>(camera.facing);
    if (action.kind == NavigationAction::TurnLeft || action.kind == NavigationAction::TurnRight) {
        const std::uint32_t turned = action.kind == NavigationAction::TurnLeft ? (facing + 3) & 3 : (facing + 1) & 3;
        // Each store to the camera is announced first, which turns dirty any watch whose ranges
        // cover that address.
        VornMutationWatch::write(&camera.facing);
        camera.facing = static_cast<VornDirection>(turned);
        return Result::Turned;
    }
    const auto [dx, dy] = directionDelta(movementStepDirection(action.kind, facing));
    const std::int32_t nx = camera.x + dx;
    const std::int32_t ny = camera.y + dy;

    if (outdoor) {
        // nx or ny may be -1 or 16 here. The sample names the map that holds the cell, so the
        // geometry, side and coordinates used below are the target's, not the camera map's.
        const std::optional<VornCellSample> target = world.sampleCell(camera.map, nx, ny);
        if (!target) {
            return Result::MapBoundary;
        }
        const Result entered =
            outdoorDestination(*target->geometry, *target->cell, capabilities, target->identity.side);
        if (entered != Result::Moved) {
            return entered;
        }
        camera.map = target->identity;
        VornMutationWatch::write(&camera.x);
        // The position within the target's map, which differs from nx and ny once the step has
        // crossed an edge.
        camera.x = target->x;
        VornMutationWatch::write(&camera.y);
        camera.y = target->y;
        VornMutationWatch::write(&camera.facing);
        camera.facing = static_cast<VornDirection>(facing);
        return Result::Moved;
    }

    if (nx < 0 || nx > 31 || ny < 0 || ny > 31) {
        return Result::MapBoundary;
    }
    const std::optional<VornCellSample> here = world.sampleCell(camera.map, camera.x, camera.y);
    const std::optional<VornCellSample> there = world.sampleCell(camera.map, nx, ny);
    if (!here || !there) {
        return Result::MapBoundary;
    }
    const auto* hereWalls = std::get_if<VornIndoorWalls>(&here->cell->walls);
    if (!hereWalls || !std::holds_alternative<VornIndoorWalls>(there->cell->walls)) {
        throw std::runtime_error("Outdoor cell found in an indoor logical map");
    }
    const std::uint32_t direction = movementStepDirection(action.kind, facing);
    // Only the wall of the cell being left is tested, against the camera map's first difficulty:
    // with a difficulty of 9, wall 8 lets the party through and wall 9 stops it. The direction is
    // within 0 to 3, as directionDelta has already thrown otherwise.
    if (static_cast<std::int32_t>(hereWalls->walls[direction]) >= map.geometry.difficulties[0]) {
        return Result::ImpassableWall;
    }
    // Indoors the cell's surface value is compared directly, with no surfaceTypes lookup. A
    // blocking wall is reported before the water behind it.
    if (there->cell->surface == kMovementIndoorWater && !capabilities.wholePartySkill14 && !capabilities.waterWalking) {
        return Result::ImpassableSurface;
    }
    VornMutationWatch::write(&camera.x);
    camera.x = nx;
    VornMutationWatch::write(&camera.y);
    camera.y = ny;
    return Result::Moved;
}

VornMovementResult VornMovement::localOutdoor(const VornMap& map, std::int32_t fromX, std::int32_t fromY,
                                              std::int32_t toX, std::int32_t toY, Capabilities capabilities) {
    if (!map.geometry.outdoor()) {
        throw std::invalid_argument("Local outdoor traversal requires outdoor geometry");
    }
    if (!movementInside16(fromX, fromY)) {
        throw std::invalid_argument("Invalid local traversal source");
    }
    // Tested before adjacency, so a target off the map gives MapBoundary even when it is several
    // cells away.
    if (!movementInside16(toX, toY)) {
        return Result::MapBoundary;
    }
    // The distance is the sum of both axes: a diagonal gives 2 and the same cell 0, and both
    // throw.
    if (std::abs(toX - fromX) + std::abs(toY - fromY) != 1) {
        throw std::invalid_argument("Local traversal requires adjacent cells");
    }
    return outdoorDestination(map.geometry, map.geometry.cells[static_cast<std::size_t>(toX + 16 * toY)], capabilities,
                              map.side);
}

// A breadth-first fill. The anchor must itself be enterable and is part of the result; an indoor
// map fails with outdoorDestination's own error.
std::bitset<256> VornMovement::component(const VornMap& map, std::int32_t anchorX, std::int32_t anchorY,
                                         Capabilities capabilities) {
    if (!movementInside16(anchorX, anchorY) ||
        outdoorDestination(map.geometry, map.geometry.cells[static_cast<std::size_t>(anchorX + 16 * anchorY)],
                           capabilities, map.side) != Result::Moved) {
        throw std::invalid_argument("Invalid or impassable outdoor component anchor");
    }
    std::bitset<256> reached;
    // Cells are marked as reached before they are queued, so each enters at most once and 256
    // places suffice. A cell number fits a byte, the last being 15 + 16 * 15 = 255.
    std::array<std::uint8_t, 256> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    const auto anchor = static_cast<std::uint8_t>(anchorX + 16 * anchorY);
    reached.set(anchor);
    queue[tail++] = anchor;
    // East, west, north, south.
    constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> order{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    while (head < tail) {
        const std::int32_t x = queue[head] % 16;
        const std::int32_t y = queue[head] / 16;
        ++head;
        for (const auto& [dx, dy] : order) {
            // Steps off the map are refused here too, so the cell number below is computed only
            // for cells inside it.
            if (localOutdoor(map, x, y, x + dx, y + dy, capabilities) != Result::Moved) {
                continue;
            }
            const auto cell = static_cast<std::uint8_t>(x + dx + 16 * (y + dy));
            if (!reached.test(cell)) {
                reached.set(cell);
                queue[tail++] = cell;
            }
        }
    }
    return reached;
}

bool VornMovement::doorAhead(VornWorld& world, const VornCamera& camera) {
    if (world.map(camera.map).geometry.outdoor()) {
        return false;
    }
    const std::optional<VornCellSample> here = world.sampleCell(camera.map, camera.x, camera.y);
    if (!here) {
        return false;
    }
    // Reads the wall value alone, without the difficulty test of apply(), so a door can be
    // reported whether or not a step through it would succeed.
    const std::uint8_t kind =
        std::get<VornIndoorWalls>(here->cell->walls).walls.at(static_cast<std::size_t>(camera.facing));
    return kind == 4 || kind == 13;
}

}  // namespace kestrin
