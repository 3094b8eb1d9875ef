// The Jump spell's landing.
#include "rules/jump_preflight.h"

#include <optional>
#include <stdexcept>
#include <variant>

#include "model/world.h"
#include "rules/monster_terrain.h"

namespace kestrin {
namespace {

// Indoor landings stay within the 32 by 32 cells an indoor camera may hold.
constexpr std::uint32_t kIndoorCells = 32;
constexpr std::uint8_t kBlockingTerrain = 1;

// The walls variant must hold the outdoor layers here: std::get throws std::bad_variant_access for
// an indoor cell, so this helper and the next belong to the outdoor branch only.
std::uint8_t terrainSlot(const VornCellSample& sample) {
    return std::get<VornOutdoorLayers>(sample.cell->walls).layers[1];
}

std::uint8_t surfaceSlot(const VornCellSample& sample) {
    return std::get<VornOutdoorLayers>(sample.cell->walls).layers[0];
}

std::uint8_t facingWall(const VornCellSample& sample, VornDirection facing) {
    return std::get<VornIndoorWalls>(sample.cell->walls)[facing];
}

}  // namespace

VornJumpOutcome vornJumpPreflight(VornWorld& world, const VornCamera& camera) {
    if (static_cast<std::uint8_t>(camera.facing) > 3) {
        throw std::invalid_argument("Invalid Jump direction");
    }
    VornJumpOutcome outcome;
    outcome.destination = camera;
    const auto [dx, dy] = vornFacingStep(camera.facing);
    const bool outdoor = world.map(camera.map).geometry.outdoor();
    const std::optional<VornCellSample> first = world.sampleCell(camera.map, camera.x + dx, camera.y + dy);
    const std::optional<VornCellSample> second = world.sampleCell(camera.map, camera.x + 2 * dx, camera.y + 2 * dy);
    if (outdoor) {
        // A missing first cell does not block the jump; only blocking terrain in it does. Testing
        // it before the second cell gives a blocked verdict even when nothing could be sampled
        // farther on.
        if (first && terrainSlot(*first) == kBlockingTerrain) {
            return outcome;
        }
        if (!second) {
            outcome.verdict = VornJumpOutcome::kUnsupported;
            return outcome;
        }
        if (terrainSlot(*second) == kBlockingTerrain || surfaceSlot(*second) == 0) {
            return outcome;
        }
        // Stays unsupported until the transition check at the end raises it to a jump.
        outcome.verdict = VornJumpOutcome::kUnsupported;
        // Taken from the sample rather than computed from the camera, so a landing sampled on
        // another map carries that map's identity and coordinates.
        outcome.destination.map = second->identity;
        outcome.destination.x = second->x;
        outcome.destination.y = second->y;
    } else {
        const std::optional<VornCellSample> own = world.sampleCell(camera.map, camera.x, camera.y);
        // The jump crosses two cell edges, and each is tested from the near side, in the facing
        // direction.
        if (!own || !first || facingWall(*own, camera.facing) != 0 || facingWall(*first, camera.facing) != 0) {
            return outcome;
        }
        outcome.verdict = VornJumpOutcome::kUnsupported;
        const std::int32_t x = camera.x + 2 * dx;
        const std::int32_t y = camera.y + 2 * dy;
        // The unsigned cast checks both bounds at once: a coordinate of -1 becomes 4294967295 and
        // fails the same comparison as 32.
        if (!second || static_cast<std::uint32_t>(x) >= kIndoorCells || static_cast<std::uint32_t>(y) >= kIndoorCells) {
            return outcome;
        }
        outcome.destination.x = x;
        outcome.destination.y = y;
    }
    // Must run before the transition check, which needs the final identity: a landing on another
    // map keeps its number but takes the world's pending side.
    if (outcome.destination.map != camera.map) {
        outcome.destination.map = VornMapIdentity(world.pendingSide, outcome.destination.map.number);
    }
    if (world.prepareEventTransition(outcome.destination, false).status == VornTransitionTarget::kSupported) {
        outcome.verdict = VornJumpOutcome::kJump;
    }
    return outcome;
}

}  // namespace kestrin
