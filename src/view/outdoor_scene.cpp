// The outdoor scene build: the view positions turned to the camera's
// facing, and the steps whose commands, stably sorted by order, paint the
// view from the sky and the far terrain to the party's own cell.
#include "view/outdoor_scene.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "formats/map_resources.h"
#include "model/world.h"
#include "view/outdoor_scene_tables.h"
#include "view/scene_draws.h"
#include "view/scene_tables.h"

namespace kestrin {

namespace {

using VornOutdoorCommands = std::vector<VornOutdoorDrawCommand>;

// The ground tile of the party's own cell; the others take their view
// position from the shared floor table.
constexpr std::size_t kOwnTile = 24;
// View position of the party's own cell, used for its ground tile and to mark objects that share
// the cell with the party.
constexpr int kOwnPosition = 2;
// Off every map the ground shows this entry of the camera map's surfaces.
constexpr std::size_t kOffWorldSurface = 15;

// Water and deep water move with the water animation.
bool outdoorSurfaceFlows(std::uint32_t type) { return type == 5 || type == 8; }

// Takes a sample whose cell pointer is set. The result refers into that cell, so it must not be
// kept longer than the cell itself. A cell with another kind of walls is an error, not an empty
// cell.
const VornOutdoorLayers& outdoorLayers(const VornCellSample& sample) {
    const auto* layers = std::get_if<VornOutdoorLayers>(&sample.cell->walls);
    if (!layers) {
        throw std::runtime_error("Indoor cell found in outdoor map");
    }
    return *layers;
}

// The cell and view position keep their defaults of -1, so callers fill in those that apply. The
// draw starts as an empty terrain draw until it is assigned.
VornOutdoorDrawCommand outdoorCommand(std::int32_t order, std::int32_t x, std::int32_t y) {
    VornOutdoorDrawCommand command;
    command.order = order;
    command.screenX = x;
    command.screenY = y;
    return command;
}

// A sky, water, ground or terrain draw: archive 0 (the composer puts in the
// map's scene archive), clipped to the scene window.
VornOutdoorDrawCommand outdoorTerrain(std::int32_t order, std::int32_t x, std::int32_t y, std::string sprite,
                                      std::uint64_t frame, bool mirrored, std::uint32_t scale = 0,
                                      bool bottomClipped = false, bool enlarged = false) {
    VornOutdoorDrawCommand command = outdoorCommand(order, x, y);
    VornOutdoorTerrainDraw draw;
    draw.sprite = std::move(sprite);
    draw.frame = frame;
    draw.options.archive = VornSceneArchive::Vorn;
    draw.options.scale = scale;
    draw.options.flipped = mirrored;
    draw.options.sceneClipped = true;
    draw.options.bottomClipped = bottomClipped;
    draw.options.enlarged = enlarged;
    command.draw = std::move(draw);
    return command;
}

// Takes the map from the sample and not from the camera, so the command names the map the sample
// reports for the cell.
void fromCell(VornOutdoorDrawCommand& command, const VornCellSample& sample) {
    command.cellMap = sample.identity;
    command.cellX = sample.x;
    command.cellY = sample.y;
}

// Holds references only, so it is valid just for the duration of one build. The presentation in it
// is the one chosen there, either the retained or the live one; the steps read their flips and
// splats from it.
struct OutdoorFrame {
    VornWorld& world;
    const VornCamera& camera;
    const VornMap& map;
    const VornScenePresentation& active;
};

// Both parts of the sky are frames of one sprite and share one flip, so they change together. A
// map marked as having a day sky keeps it at night.
void outdoorSkyAndWater(const OutdoorFrame& f, bool night, VornOutdoorCommands& out) {
    const std::string sky = night && !vornMapResources(f.camera.map).alwaysDaySky ? "night.sky" : "sky.sky";
    out.push_back(outdoorTerrain(0, 8, 8, sky, 0, f.active.skyFlip));
    out.push_back(outdoorTerrain(1, 8, 25, sky, 1, f.active.skyFlip));
    out.push_back(outdoorTerrain(2, 8, 67, "water.out", 0, f.active.waterFlip));
}

void outdoorGround(const OutdoorFrame& f, VornOutdoorCommands& out) {
    using namespace vorn_scene_tables;
    // The surface types come from the camera's map, even for a tile whose sampled cell belongs to
    // another map.
    const std::array<std::uint8_t, 16>& types = f.map.geometry.surfaceTypes;
    for (std::size_t j = 0; j < kGroundPlacements.size(); ++j) {
        const int position = j == kOwnTile ? kOwnPosition : kDrawNumbers[j];
        const std::optional<VornCellSample> cell = VornOutdoorScene::sample(f.world, f.camera, position);
        std::uint32_t type = 0;
        if (cell) {
            // The first layer is an index into the 16 surface types, not a type itself; an index
            // above 15 throws from the checked access. Index 0 draws no ground, whatever type the
            // table holds there.
            const std::size_t slot = outdoorLayers(*cell).layers[0];
            type = types.at(slot);
            if (slot == 0) {
                continue;
            }
        } else {
            type = types[kOffWorldSurface];
        }
        // Type 0 leaves the water backdrop uncovered, both for a sampled cell and for the off-map
        // surface.
        if (type == 0) {
            continue;
        }
        if (type >= kSurfaceNames.size()) {
            throw std::invalid_argument("Invalid outdoor surface type");
        }
        // One flag both mirrors the tile and picks its alternate frame. Types 5 and 8 follow the
        // water's flip, so they move in time with the backdrop, while the others follow the
        // ground's.
        const bool flip = outdoorSurfaceFlows(type) ? f.active.waterFlip : f.active.groundFlip;
        const VornGroundPlacement& place = kGroundPlacements[j];
        VornOutdoorDrawCommand command =
            outdoorTerrain(place.order, place.x, place.y, kSurfaceNames[type],
                           flip ? kGroundAlternateFrames[j] : kGroundFrames[j], flip,
                           static_cast<std::uint32_t>(place.scale), place.bottomClipped != 0, place.enlarged != 0);
        // A tile beyond every map is still drawn but has no cell to name, so its coordinates stay
        // at -1.
        if (cell) {
            fromCell(command, *cell);
        }
        out.push_back(std::move(command));
    }
}

void outdoorTerrainSprites(const OutdoorFrame& f, VornOutdoorCommands& out) {
    using namespace vorn_outdoor_scene_tables;
    const std::array<std::uint8_t, 16>& kinds = f.map.geometry.wallTypes;
    for (const VornTerrainPlacement& place : kTerrainPlacements) {
        const std::optional<VornCellSample> cell = VornOutdoorScene::sample(f.world, f.camera, place.position);
        // Unlike the ground, terrain has no substitute off the map, so such a position stays bare.
        if (!cell) {
            continue;
        }
        // The second layer goes through the camera map's wall types: layer value 3 reads entry 3,
        // and the kind found there names the sprite.
        const std::uint8_t kind = kinds.at(outdoorLayers(*cell).layers[1]);
        // The map file's table may hold any byte; only 16 kinds have a sprite.
        if (kind >= kOutdoorWallNames.size()) {
            throw std::invalid_argument("Invalid outdoor terrain kind");
        }
        const std::string name = kOutdoorWallNames[kind];
        // A kind without a name has nothing standing on the cell.
        if (name.empty()) {
            continue;
        }
        VornOutdoorDrawCommand command = outdoorTerrain(place.order, place.x, place.y, name + ".wal", place.frame,
                                                        place.mirrored, place.scale, place.bottomClipped,
                                                        place.enlarged);
        fromCell(command, *cell);
        out.push_back(std::move(command));
    }
}

void outdoorObjects(const OutdoorFrame& f, const VornObjectVisualResolver& resolver,
                    std::vector<VornObjectVisual>* unsupported, std::optional<std::uint64_t> animationStep,
                    VornOutdoorCommands& out) {
    // The preparation runs once, before the first lookup, and its count is handed to every lookup
    // below. Without a count no object is drawn.
    const std::optional<std::size_t> count = vornPrepareSceneObjects(f.world, f.camera, resolver, animationStep);
    if (!count) {
        return;
    }
    for (const auto& place : vorn_outdoor_scene_tables::kObjectPlacements) {
        // Objects are looked up in the camera's map only.
        const auto [dx, dy] = VornOutdoorScene::sampleOffset(f.camera.facing, place.position);
        // Near an edge these coordinates can fall outside 0 to 15, since the offset is added
        // without clamping.
        const std::int32_t x = f.camera.x + dx;
        const std::int32_t y = f.camera.y + dy;
        std::optional<VornSceneObject> found =
            vornSceneObjectAt(f.world, f.camera, resolver, animationStep, f.active, *count, x, y, unsupported);
        if (!found) {
            continue;
        }
        // A raised object uses the placement's alternative x and y, but keeps the same order and
        // scale.
        VornOutdoorDrawCommand command = outdoorCommand(place.order, found->raised ? place.alternativeX : place.x,
                                                        found->raised ? place.alternativeY : place.y);
        command.cellMap = f.camera.map;
        command.cellX = x;
        command.cellY = y;
        command.position = place.position;
        // The visual is moved out of the lookup result, so the raised flag has to be read before
        // this point and the visual not after it.
        command.draw = VornOutdoorObjectDraw{std::move(found->visual), place.scale, place.position == kOwnPosition};
        out.push_back(std::move(command));
    }
}

// The placements are computed from the appearance, with the outdoor order table and the error text
// passed in. A projectile belongs to the camera's map but to no cell, so its coordinates stay at
// -1.
void outdoorProjectiles(const OutdoorFrame& f, const VornMonsterAppearance& appearance, VornOutdoorCommands& out) {
    for (const VornProjectilePlacement& place : vornProjectilePlacements(
             appearance, vorn_outdoor_scene_tables::kProjectileOrders, "Invalid projectile placement")) {
        VornOutdoorDrawCommand command = outdoorCommand(place.order, place.x, place.y);
        command.cellMap = f.camera.map;
        const VornProjectileAppearance& p = place.projectile;
        command.draw = VornOutdoorProjectileDraw{p.alternate, p.row, p.column, p.resource};
        out.push_back(std::move(command));
    }
}

// The slot of the monster shown attacking in the party's cell, if any.
std::optional<std::uint32_t> outdoorAttackerSlot(const VornOutdoorCommands& actors) {
    // Works on a list of monster draws only. In the merged list another command could carry the
    // same order, and reading it as a monster draw would throw.
    const auto attacker =
        std::ranges::find(actors, vorn_outdoor_scene_tables::kOwnCellAttackerOrder, &VornOutdoorDrawCommand::order);
    if (attacker == actors.end()) {
        return std::nullopt;
    }
    return std::get<VornOutdoorActorDraw>(attacker->draw).slot;
}

// The splats of the lane whose monster is shown attacking in the party's
// cell rise above that monster.
void outdoorHitSplats(const OutdoorFrame& f, std::optional<std::uint32_t> attackerSlot, VornOutdoorCommands& out) {
    using namespace vorn_outdoor_scene_tables;
    // The shared table is constant, so the raised order is written to a copy and lasts for this
    // one build.
    std::array<VornHitSplatPlace, 3> places = kHitSplatPlaces;
    // View slots 0 to 2 match the three lanes by index: an attacker in slot 1 raises the splats of
    // lane 1 and leaves lanes 0 and 2 at their normal order.
    if (attackerSlot && *attackerSlot < places.size()) {
        places[*attackerSlot].order = kAttackerSplatOrder;
    }
    for (const VornHitSplatPlacement& splat : vornHitSplatPlacements(f.active.hitSplats, places)) {
        VornOutdoorDrawCommand command = outdoorCommand(splat.order, splat.x, splat.y);
        command.cellMap = f.camera.map;
        command.draw = VornHitSplatDraw{splat.frame, splat.amount};
        out.push_back(std::move(command));
    }
}

}  // namespace

// The tables hold the offsets for a camera facing south, and the other facings are quarter or half
// turns of them. A table pair of (1, 2) becomes (-1, -2) to the north, (-2, 1) to the east and (2,
// -1) to the west.
std::pair<std::int32_t, std::int32_t> VornOutdoorScene::sampleOffset(VornDirection facing, int position) {
    if (static_cast<std::uint32_t>(facing) > 3) {
        throw std::runtime_error("Invalid camera direction");
    }
    // The unsigned comparison also refuses negative positions, so the table reads below stay in
    // range.
    if (static_cast<unsigned>(position) >= static_cast<unsigned>(kPositions)) {
        throw std::runtime_error("Invalid outdoor query index");
    }
    const std::int32_t sx = vorn_scene_tables::kSouthX[static_cast<std::size_t>(position)];
    const std::int32_t sy = vorn_scene_tables::kSouthY[static_cast<std::size_t>(position)];
    switch (facing) {
    case VornDirection::North: return {-sx, -sy};
    case VornDirection::East: return {-sy, sx};
    case VornDirection::South: return {sx, sy};
    case VornDirection::West: return {sy, -sx};
    }
    throw std::runtime_error("Invalid camera direction");
}

// Returns no sample when the world has no cell there; the caller decides whether that means a
// substitute or nothing. A bad position or facing throws instead.
std::optional<VornCellSample> VornOutdoorScene::sample(VornWorld& world, const VornCamera& camera, int position) {
    if (static_cast<unsigned>(position) >= static_cast<unsigned>(kPositions)) {
        throw std::runtime_error("Invalid outdoor query index");
    }
    const auto [dx, dy] = sampleOffset(camera.facing, position);
    return world.sampleCell(camera.map, camera.x + dx, camera.y + dy);
}

std::vector<VornOutdoorDrawCommand> VornOutdoorScene::build(VornWorld& world, const VornCamera& camera,
                                                            const VornObjectVisualResolver* resolver,
                                                            std::vector<VornObjectVisual>* unsupportedVisuals,
                                                            std::optional<std::uint64_t> animationStep,
                                                            const std::optional<VornMonsterAppearance>& appearance,
                                                            bool night) const {
    // The retained presentation is used only when it is both switched on and present; otherwise
    // the live one is. It is bound by reference, so the steps read the world's own state and not a
    // copy.
    const VornScenePresentation& active = world.presentation.retainedActive && world.presentation.retained
                                              ? *world.presentation.retained
                                              : world.presentation;
    const std::vector<VornActor> actors = world.sceneActors(camera.map, {});
    // Without an appearance the monsters take the default pose. An invalid pose throws here,
    // before the caller's list of unsupported visuals is cleared.
    VornOutdoorCommands actorDraws =
        actorCommands(actors, camera, appearance.value_or(VornMonsterAppearance{}), &active);
    // Emptied so that the list describes this build alone. This comes before the map checks, so
    // the list is empty too when one of them throws.
    if (unsupportedVisuals) {
        unsupportedVisuals->clear();
    }
    const VornMap& map = world.map(camera.map);
    if (!map.geometry.outdoor()) {
        throw std::runtime_error("VornOutdoorScene requires an outdoor map");
    }
    if (map.side != camera.map.side || map.geometry.mapId != camera.map.number) {
        throw std::runtime_error("Camera and map IDs differ");
    }
    // The camera must stand on the 16 by 16 map itself, although the cells it looks at may lie
    // beyond the edge.
    if (camera.x < 0 || camera.x > 15 || camera.y < 0 || camera.y > 15) {
        throw std::runtime_error("Camera outside map bounds");
    }
    const OutdoorFrame frame{world, camera, map, active};

    VornOutdoorCommands out;
    out.reserve(32);
    outdoorSkyAndWater(frame, night, out);
    outdoorGround(frame, out);
    outdoorTerrainSprites(frame, out);
    // A null resolver leaves the objects out and the rest of the view is built as usual.
    if (resolver) {
        outdoorObjects(frame, *resolver, unsupportedVisuals, animationStep, out);
    }
    // Has to run before the next line moves the monster commands into the common list.
    const std::optional<std::uint32_t> attackerSlot = outdoorAttackerSlot(actorDraws);
    out.insert(out.end(), std::make_move_iterator(actorDraws.begin()), std::make_move_iterator(actorDraws.end()));
    if (appearance) {
        outdoorProjectiles(frame, *appearance, out);
    }
    outdoorHitSplats(frame, attackerSlot, out);
    // Commands of equal order keep the sequence in which they were added: sky and water, ground,
    // terrain, objects, monsters, projectiles, splats. Reordering the steps above would therefore
    // change what covers what among equal orders.
    vornSortByOrder(out);
    return out;
}

}  // namespace kestrin
