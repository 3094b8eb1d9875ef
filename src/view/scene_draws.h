// What the indoor and outdoor views place alike, apart from their draw
// orders: the hit splats over the three monster places of the party's cell,
// the projectiles in flight, the raised object picture of each side and the
// effect of a monster's animation entry. Each view turns the placements into
// its own draw commands.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "model/world_identity.h"
#include "view/object_visual.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornWorld;

// Draw commands in ascending `order`, equal orders kept as they came (a
// stable sort). Each command is moved once, into new storage: a command
// assigned in place announces its map identity's stores to the mutation
// watch, which an in-place sort would do many times per command.
template <typename Command>
void vornSortByOrder(std::vector<Command>& commands) {
    if (std::ranges::is_sorted(commands, {}, &Command::order)) {
        return;
    }
    std::vector<std::size_t> ranks(commands.size());
    std::iota(ranks.begin(), ranks.end(), std::size_t{0});
    std::ranges::stable_sort(ranks, {}, [&commands](std::size_t i) { return commands[i].order; });
    std::vector<Command> sorted;
    sorted.reserve(commands.size());
    for (const std::size_t i : ranks) {
        sorted.push_back(std::move(commands[i]));
    }
    commands = std::move(sorted);
}

// One hit-splat lane's place: its base order, its x by side flag and the
// offset of a later splat.
struct VornHitSplatPlace {
    std::int32_t order = 0;
    std::array<std::int32_t, 2> x{};
    std::int32_t offset = 0;
};

struct VornHitSplatPlacement {
    std::int32_t order = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t frame = 0;
    std::int32_t amount = 0;

    bool operator==(const VornHitSplatPlacement&) const = default;
};

// The splats of every lane with frames left, lane by lane, the primary
// before the second. std::invalid_argument "Invalid hit-splat side flag"
// for a showing lane whose side flag is neither 0 nor 1.
std::vector<VornHitSplatPlacement> vornHitSplatPlacements(
    const std::array<VornScenePresentation::HitSplatLane, 3>& lanes, const std::array<VornHitSplatPlace, 3>& places);

struct VornProjectilePlacement {
    std::int32_t order = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    VornProjectileAppearance projectile;
};

// The visible projectiles of the appearance (its list, then its single
// one) with the order of their row plus their column.
// std::invalid_argument with `message` for a row above 3 or a column above 5.
std::vector<VornProjectilePlacement> vornProjectilePlacements(const VornMonsterAppearance& appearance,
                                                              const std::array<std::int32_t, 4>& rowOrders,
                                                              const char* message);

// The object picture each side draws at an object place's alternative
// screen position.
std::optional<std::int32_t> vornRaisedObject(VornSide side);

// Advances the object frames of the camera's map by the resolver and stores
// every object's mirror flag in the world's own presentation. The number of
// objects; none when the map has no object file.
std::optional<std::size_t> vornPrepareSceneObjects(VornWorld& world, const VornCamera& camera,
                                                   const VornObjectVisualResolver& resolver,
                                                   std::optional<std::uint64_t> animationStep);

struct VornSceneObject {
    std::size_t index = 0;
    VornObjectVisual visual;  // with the presentation's frame, drawable
    bool raised = false;      // the side's raised picture: drawn at the alternative place
};

// The first of `count` objects of the camera's map in file order that
// stands on (x, y), is placed, names a picture and is enabled, with its
// visual. A visual that can't be drawn goes to `unsupported` (when given)
// and gives none.
std::optional<VornSceneObject> vornSceneObjectAt(VornWorld& world, const VornCamera& camera,
                                                 const VornObjectVisualResolver& resolver,
                                                 std::optional<std::uint64_t> animationStep,
                                                 const VornScenePresentation& active, std::size_t count,
                                                 std::int32_t x, std::int32_t y,
                                                 std::vector<VornObjectVisual>* unsupported);

// The sprite effect flags of a monster's animation entry, 0 without a tint.
// std::invalid_argument "Invalid monster effect phase" for a tint above 15
// or a phase above 7.
std::uint32_t vornMonsterEffectFlags(const VornScenePresentation::Entry& entry);
// The per-monster seed of the scatter and dither effects, changing with
// every drawn frame.
std::uint32_t vornMonsterEffectParameter(const VornMonsterIdentity& monster, std::uint64_t drawCount);

}  // namespace kestrin
