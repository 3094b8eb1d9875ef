// The placements both first-person views share: hit splats, projectiles,
// the raised object picture and monster effects.
#include "view/scene_draws.h"

#include <stdexcept>

#include "model/world.h"
#include "view/monster_animation.h"
#include "view/scene_tables.h"

namespace kestrin {

namespace {

// An object with either coordinate at -128 is skipped in vornSceneObjectAt even when the queried
// cell has that coordinate, so -128 never counts as a place on the map.
constexpr std::int32_t kObjectRemoved = -128;
// Compared after a cast to unsigned: a negative sprite id wraps to a huge value and is rejected by
// the same test that rejects 255 and above.
constexpr std::uint32_t kLastObjectPicture = 254;

// The slot comes from the effective object the caller passes, not from the file's entry at
// `index`. The mirror pass and the cell lookup both go through here, so they resolve a picture
// from the same kind of inputs.
VornObjectVisual sceneObjectVisual(const VornObjectFile& objects, const VornObjectVisualResolver& resolver,
                                   const VornCamera& camera, std::size_t index, const VornMapEntity& object,
                                   std::optional<std::uint64_t> animationStep) {
    return resolver.resolve(objects, index, camera.facing, animationStep, object.slot);
}

// Large amounts are drawn enlarged, so their place is scaled down by 3.
std::int32_t hitSplatX(std::int32_t x, std::int32_t amount) { return amount >= 100 ? x / 3 : x; }

}  // namespace

std::vector<VornHitSplatPlacement> vornHitSplatPlacements(
    const std::array<VornScenePresentation::HitSplatLane, 3>& lanes, const std::array<VornHitSplatPlace, 3>& places) {
    std::vector<VornHitSplatPlacement> out;
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        const VornScenePresentation::HitSplatLane& splat = lanes[lane];
        // A lane at zero is skipped before its side flag is looked at, so leftover values in an
        // expired lane can't throw.
        if (splat.framesLeft == 0) {
            continue;
        }
        // The lane table has an x for each side only; any other flag would
        // read past it.
        if (splat.side > 1) {
            throw std::invalid_argument("Invalid hit-splat side flag");
        }
        const VornHitSplatPlace& place = places[lane];
        const std::int32_t x = place.x[splat.side];
        // With the outdoor lane 0 and side 1 (order 119, x 134, offset 8), an amount of 40 at
        // frame 0 lands at x 134, y 73, and an amount of 150 at x 44, y 60.
        if (splat.frame == 0) {
            out.push_back({place.order, hitSplatX(x, splat.amount), splat.amount >= 100 ? 60 : 73, splat.frame,
                           splat.amount});
        } else {
            // A later frame moves sideways and one order up. The offset is added before the
            // division: in the same lane an amount of 150 gives (134 + 8) / 3 = 47 at order 120.
            out.push_back({place.order + 1, hitSplatX(x + place.offset, splat.amount), 73, splat.frame, splat.amount});
        }
        // The second splat can share its order with the primary. It is pushed afterwards, so a
        // stable sort keeps it on top.
        if (splat.secondFrame != 0 && splat.secondAmount > 0) {
            out.push_back({place.order + 1, hitSplatX(x + place.offset, splat.secondAmount), 73, splat.secondFrame,
                           splat.secondAmount});
        }
    }
    return out;
}

std::vector<VornProjectilePlacement> vornProjectilePlacements(const VornMonsterAppearance& appearance,
                                                              const std::array<std::int32_t, 4>& rowOrders,
                                                              const char* message) {
    std::vector<VornProjectilePlacement> out;
    const auto add = [&](const VornProjectileAppearance& projectile) {
        if (!projectile.visible) {
            return;
        }
        // This has to precede the table reads below. Hidden projectiles have already returned, so
        // their row and column go unchecked.
        if (projectile.row >= rowOrders.size() || projectile.column >= 6) {
            throw std::invalid_argument(message);
        }
        // Columns 0 to 5 spread a row over six consecutive orders: outdoors, row 1 starts at 95
        // and its column 5 is drawn at 100.
        out.push_back({rowOrders[projectile.row] + static_cast<std::int32_t>(projectile.column),
                       vorn_scene_tables::kProjectileX[projectile.row][projectile.column],
                       vorn_scene_tables::kProjectileY[projectile.row][projectile.column], projectile});
    };
    for (const VornProjectileAppearance& projectile : appearance.projectiles) {
        add(projectile);
    }
    if (appearance.projectile) {
        add(*appearance.projectile);
    }
    return out;
}

std::optional<std::int32_t> vornRaisedObject(VornSide side) {
    switch (side) {
    case VornSide::Hollin: return 113;
    case VornSide::Umbrane: return 47;
    }
    return std::nullopt;
}

std::optional<std::size_t> vornPrepareSceneObjects(VornWorld& world, const VornCamera& camera,
                                                   const VornObjectVisualResolver& resolver,
                                                   std::optional<std::uint64_t> animationStep) {
    if (!world.objectFile(camera.map).present) {
        return std::nullopt;
    }
    // Frames advance before the visuals are resolved. The file is then fetched and checked again,
    // so nothing relies on a reference taken before the advance.
    vornAdvanceObjectFrames(world, camera, resolver);
    const VornObjectFile& objects = world.objectFile(camera.map);
    if (!objects.present) {
        return std::nullopt;
    }
    const std::size_t count = objects.entities.objects.size();
    // No object is filtered out here, not even a disabled or removed one. The count returned is
    // the bound that vornSceneObjectAt expects.
    for (std::size_t i = 0; i < count; ++i) {
        const VornObjectVisual visual =
            sceneObjectVisual(objects, resolver, camera, i, world.effectiveObject({camera.map, i}), animationStep);
        world.presentation.objectMirrors[{camera.map, i}] = visual.mirrored;
    }
    return count;
}

std::optional<VornSceneObject> vornSceneObjectAt(VornWorld& world, const VornCamera& camera,
                                                 const VornObjectVisualResolver& resolver,
                                                 std::optional<std::uint64_t> animationStep,
                                                 const VornScenePresentation& active, std::size_t count,
                                                 std::int32_t x, std::int32_t y,
                                                 std::vector<VornObjectVisual>* unsupported) {
    const VornMapIdentity map = camera.map;
    for (std::size_t i = 0; i < count; ++i) {
        const VornMapEntity object = world.effectiveObject({map, i});
        if (object.x != x || object.y != y || object.x == kObjectRemoved || object.y == kObjectRemoved ||
            static_cast<std::uint32_t>(object.spriteId) > kLastObjectPicture || world.isObjectDisabled({map, i})) {
            continue;
        }
        VornObjectVisual visual =
            sceneObjectVisual(world.objectFile(map), resolver, camera, i, object, animationStep);
        // The override goes in before the drawable test, so an entry in the unsupported list
        // carries the frame that would have been shown.
        if (const auto frame = active.objectFrames.find({map, i}); frame != active.objectFrames.end()) {
            visual.frame = frame->second;
        }
        if (!visual.drawable()) {
            if (unsupported) {
                unsupported->push_back(std::move(visual));
            }
            // An undrawable match ends the search; a later object on the same cell isn't tried in
            // its place.
            return std::nullopt;
        }
        // The raised picture depends on the map's side: sprite 47 is raised on Umbrane but is an
        // ordinary picture on Hollin.
        const std::optional<std::int32_t> raised = vornRaisedObject(map.side);
        return VornSceneObject{i, std::move(visual), raised && object.spriteId == *raised};
    }
    return std::nullopt;
}

std::uint32_t vornMonsterEffectFlags(const VornScenePresentation::Entry& entry) {
    // Both limits guard the table index below, and they apply even without a tint: a phase of 8
    // throws although the result would have been 0.
    if (entry.effectTint > 15 || entry.effectPhase > 7) {
        throw std::invalid_argument("Invalid monster effect phase");
    }
    return entry.effectTint != 0 ? VornMonsterAnimation::flags[entry.effectTint][entry.effectPhase] : 0;
}

std::uint32_t vornMonsterEffectParameter(const VornMonsterIdentity& monster, std::uint64_t drawCount) {
    // Unsigned arithmetic wraps modulo 2^32, and the cast keeps the low 32 bits of the draw count.
    // The map's side isn't mixed in, so equal indices on equally numbered maps of both sides share
    // a seed.
    return (static_cast<std::uint32_t>(monster.index) * 0x85EBCA6Bu) ^ monster.map.number ^
           (static_cast<std::uint32_t>(drawCount) * 0x9E3779B9u);
}

}  // namespace kestrin
