// The indoor scene steps around the walls: the sprite names of a
// wall kind, the sky and floor, the floor tiles, the wall items, the
// projectiles and the hit splats, with the geometry draw every sky, floor
// and wall goes through.
#include <cstdio>
#include <stdexcept>

#include "model/world.h"
#include "view/indoor_scene_steps.h"
#include "view/indoor_scene_tables.h"
#include "view/scene_draws.h"
#include "view/scene_tables.h"

namespace kestrin {

namespace {

// A wall of kind 5 is solid at every position, so the bit it sets is the
// position's solid bit.
constexpr std::uint8_t kSolidWallKind = 5;

// The wall kind is the index, so this order is fixed and the size doubles as the upper bound for
// valid kinds. Kind 4 picks "dung", which becomes dung.sky, dung.gnd, fdung1.fwl to fdung4.fwl and
// sdung.swl.
constexpr std::array<const char*, 6> terrainPrefix{"town", "cave", "towr", "cstl", "dung", "scfi"};

// The surfaces that move with the water animation: water, lava and sewer.
bool indoorSurfaceFlows(std::uint32_t type) { return type == 0 || type == 5 || type == 12; }

// One wall-item slot: the front wall of the cell of `position` seen at
// (x, y). A last-match slot draws the last matching item in file order.
struct WallItemSlot {
    // Index into the frame's wall samples. Several slots may share one: position 23 is drawn at x
    // -16, -40 and -64, each with its own order and its own visibility test, so one item can
    // appear more than once in a scene.
    std::size_t position;
    std::int32_t order;
    std::int32_t x;
    std::int32_t y;
    std::int32_t scale;
    bool lastMatch;
    // A plain function pointer, so the lambdas in the table must not capture anything; whatever a
    // test needs has to come from the frame.
    bool (*visible)(const VornIndoorSceneFrame&);
};

// "none of W(a), W(b), ... is set"
template <typename... P>
bool wallItemClear(const VornIndoorSceneFrame& f, P... positions) {
    // Folds to one && chain that stops at the first solid position: wallItemClear(f, 2, 7) means
    // neither W(2) nor W(7) is set.
    return (!f.solid(positions) && ...);
}

// Rows may stand in any sequence as far as drawing goes, since each carries its own order; the
// sequence here only decides how the commands are appended. A test joins alternative lines of
// sight with ||, so the slot at position 5 shows when 0 and 1 are both open or when 2 and 6 are
// both open.
const std::array<WallItemSlot, 18> kWallItemSlots{{
    {2, 148, 32, 24, 0, true, [](const VornIndoorSceneFrame&) { return true; }},
    {7, 123, 32, 40, 6, true, [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 2); }},
    {5, 122, -72, 40, 6, false,
     [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 0, 1) || wallItemClear(f, 2, 6); }},
    {9, 124, 137, 40, 6, false,
     [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 3, 4) || wallItemClear(f, 2, 8); }},
    {14, 94, 32, 52, 11, false, [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 2, 7); }},
    {12, 93, -27, 52, 11, false,
     [](const VornIndoorSceneFrame& f) {
         // W(2) hides the slot outright, while the rest needs just one open route. With 7 solid
         // but 5 and 6 open the item still shows; with 7 and 5 both solid it does not.
         return wallItemClear(f, 2) && (wallItemClear(f, 7, 13) || wallItemClear(f, 5, 6));
     }},
    {16, 95, 89, 52, 11, false,
     [](const VornIndoorSceneFrame& f) {
         return wallItemClear(f, 2) && (wallItemClear(f, 7, 15) || wallItemClear(f, 8, 9));
     }},
    {12, 92, -79, 52, 11, false,
     [](const VornIndoorSceneFrame& f) {
         // These pairs hide the slot only when both walls stand: W(0) alone leaves it visible,
         // W(0) with W(1) does not. Writing this as wallItemClear(f, 0, 1) would hide it too
         // often.
         return wallItemClear(f, 2) && !(f.solid(0) && f.solid(1)) && !(f.solid(5) && f.solid(11));
     }},
    {16, 96, 145, 52, 11, false, [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 3, 4, 9, 17); }},
    {27, 50, 32, 61, 14, false, [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 2, 7, 14); }},
    {25, 49, 8, 61, 14, false,
     [](const VornIndoorSceneFrame& f) {
         return wallItemClear(f, 2) && (wallItemClear(f, 14, 26) || wallItemClear(f, 12, 13));
     }},
    {23, 48, -16, 61, 14, false,
     [](const VornIndoorSceneFrame& f) {
         // W(12) and W(24) hide the slot only together, but of the two routes below one must be
         // completely open.
         return wallItemClear(f, 2) && !(f.solid(12) && f.solid(24)) &&
                (wallItemClear(f, 5, 6) || wallItemClear(f, 7, 13));
     }},
    {29, 51, 56, 61, 14, false,
     [](const VornIndoorSceneFrame& f) {
         return wallItemClear(f, 2, 7) && (wallItemClear(f, 15, 16) || wallItemClear(f, 14, 28));
     }},
    {31, 52, 80, 61, 14, false,
     [](const VornIndoorSceneFrame& f) {
         return wallItemClear(f, 2, 16, 30) && (wallItemClear(f, 8, 9) || wallItemClear(f, 7, 15));
     }},
    {23, 47, -40, 61, 14, false, [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 2, 5, 6, 12, 22, 24); }},
    {31, 53, 104, 61, 14, false,
     [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 2, 8, 9, 16, 30, 32); }},
    {23, 46, -64, 61, 14, false,
     [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 0, 1, 5, 10, 11, 20, 22); }},
    {31, 54, 128, 61, 14, false,
     [](const VornIndoorSceneFrame& f) { return wallItemClear(f, 4, 5, 9, 17, 18, 32, 34); }},
}};

// Either coordinate holding this value is enough to take the item out of the scene.
constexpr std::int32_t kWallItemRemoved = -128;

// Items that fail this test are skipped by the validation as well as by the drawing, so a removed
// item may carry any direction or sprite number without raising an error.
bool wallItemPlaced(const VornMapEntity& item) {
    return item.x != kWallItemRemoved && item.y != kWallItemRemoved && item.spriteId >= 0;
}

// The buffer fits exactly three digits, ".pic" and the terminator, so 7 gives "007.pic". The
// caller keeps the number within 0 to 254; a longer one would be cut short by snprintf.
std::string wallItemSprite(std::int32_t resource) {
    char name[8];
    std::snprintf(name, sizeof name, "%03d.pic", static_cast<int>(resource));
    return name;
}

// Projectile draw orders by distance row (0 nearest).
constexpr std::array<std::int32_t, 4> kProjectileOrders{162, 135, 111, 79};

constexpr std::array<VornHitSplatPlace, 3> kHitSplatPlaces{{
    {157, {102, 134}, 8},
    {151, {36, 67}, 6},
    {154, {161, 161}, 4},
}};

}  // namespace

VornIndoorSceneNames vornIndoorSceneNames(std::uint8_t wallKind) {
    // The lookup below uses the unchecked operator[], so kinds from 6 up have to be turned away
    // first.
    if (wallKind >= terrainPrefix.size()) {
        throw std::runtime_error("invalid indoor wall kind");
    }
    const std::string prefix = terrainPrefix[wallKind];
    VornIndoorSceneNames names;
    names.sky = prefix + ".sky";
    names.floor = prefix + ".gnd";
    // File numbers start at 1 while the array starts at 0: front[0] of kind 0 is "ftown1.fwl".
    for (std::size_t i = 0; i < names.front.size(); ++i) {
        names.front[i] = "f" + prefix + std::to_string(i + 1) + ".fwl";
    }
    names.side = "s" + prefix + ".swl";
    return names;
}

bool vornIndoorSolid(const VornMazeBits& bits, std::size_t position) {
    // The table gives the bit number for a position and wall kind. Where it holds a negative
    // entry, the cast yields a huge index and bits.at throws std::out_of_range instead of reading
    // outside the array.
    return bits.at(static_cast<std::size_t>(vorn_indoor_scene_tables::kMazeBitIndex.at(position)[kSolidWallKind]));
}

std::string VornIndoorSceneFrame::openSky() const {
    // The condition groups as (alwaysDaySky || !night), so a map with alwaysDaySky set shows the
    // day sky even at night.
    return resources.alwaysDaySky || !night ? "sky.sky" : "night.sky";
}

void vornAddIndoorGeometry(const VornIndoorSceneFrame& frame, VornIndoorCommands& out, std::int32_t order,
                           const std::string& sprite, std::uint64_t frameNumber, std::int32_t x, std::int32_t y,
                           bool mirrored, std::optional<std::size_t> position) {
    VornIndoorDrawCommand command;
    command.order = order;
    command.screenX = x;
    command.screenY = y;
    // The camera's own cell and facing stand in for draws without a wall position, such as the sky
    // and floor; a given position overwrites all four values below.
    command.cellMap = frame.camera.map;
    command.cellX = frame.camera.x;
    command.cellY = frame.camera.y;
    command.wall = static_cast<std::uint8_t>(frame.camera.facing);
    if (position) {
        const VornIndoorWallSample& sample = frame.samples->at(*position);
        command.cellMap = sample.map;
        command.cellX = sample.x;
        command.cellY = sample.y;
        command.wall = sample.wall;
    }
    VornIndoorGeometryDraw draw;
    draw.sprite = sprite;
    draw.frame = frameNumber;
    // Walls, skies, floors and surfaces all come from the map's indoor
    // geometry archive.
    draw.options.archive = frame.resources.indoorGeometryArchive;
    draw.options.flipped = mirrored;
    draw.options.sceneClipped = true;
    command.draw = std::move(draw);
    // The new command must end up last in the list, because vornIndoorFloorTiles reaches it
    // through out.back() to set its animated flag.
    out.push_back(std::move(command));
}

void vornIndoorSkyAndFloor(const VornIndoorSceneFrame& frame, const std::string& sky, VornIndoorCommands& out) {
    const VornScenePresentation& p = *frame.presentation;
    // The sky sprite supplies both pieces: frame 0 at y 8 and frame 1 at y 25, mirrored by the
    // same flag so that they turn together.
    vornAddIndoorGeometry(frame, out, 0, sky, 0, 8, 8, p.skyFlip);
    // In combat the lower sky piece shows the open sky of the hour.
    vornAddIndoorGeometry(frame, out, 1, p.combatSceneFlag ? frame.openSky() : sky, 1, 8, 25, p.skyFlip);
    vornAddIndoorGeometry(frame, out, 2, frame.names.floor, 0, 8, 67, p.indoorFlip);
    // A map that shows its ground has no far strip.
    if (!frame.resources.indoorGround) {
        // The strip reuses frame 7 of the first front-wall sprite and is never mirrored. Order 28
        // places it after the sky and floor, which have orders 0 to 2.
        vornAddIndoorGeometry(frame, out, 28, frame.names.front[0], 7, 8, 64, false);
    }
}

void vornIndoorFloorTiles(VornWorld& world, const VornMap& map, const VornIndoorSceneFrame& frame,
                          VornIndoorCommands& out) {
    using namespace vorn_scene_tables;
    const VornScenePresentation& p = *frame.presentation;
    const std::array<std::uint8_t, 16>& types = map.geometry.surfaceTypes;
    // The index j ties together the draw numbers, placements and both frame tables, so an entry
    // added to or moved in one of them has to be matched in the others.
    for (std::size_t j = 0; j < kDrawNumbers.size(); ++j) {
        const VornIndoorWallSample& tile = frame.samples->at(kDrawNumbers[j]);
        const std::optional<VornCellSample> cell = world.sceneCell(frame.camera.map, tile.x, tile.y);
        // Where the scene has no cell at the tile's coordinates, the map's default ground slot
        // fills in, so the floor continues there.
        const std::size_t slot = cell ? std::size_t{cell->cell->surface}
                                      : static_cast<std::size_t>(frame.resources.indoorGroundSlot);
        const std::uint32_t type = types.at(slot);
        // Type 0 is drawn only when it comes from slot 4; from any other slot it leaves the tile
        // out, and the floor drawn earlier remains.
        if (type == 0 && slot != 4) {
            continue;
        }
        if (type >= kSurfaceNames.size()) {
            throw std::invalid_argument("Invalid indoor surface type");
        }
        const bool flows = indoorSurfaceFlows(type);
        // Flowing surfaces follow the water flip and the rest the ground flip, so the two kinds
        // can turn over at different times.
        const bool mirrored = flows ? p.waterFlip : p.groundFlip;
        const VornGroundPlacement& place = kGroundPlacements[j];
        // Mirroring changes the picture as well as the flip flag: a mirrored tile takes its frame
        // from the alternate table.
        vornAddIndoorGeometry(frame, out, place.order, kSurfaceNames[type],
                              mirrored ? kGroundAlternateFrames[j] : kGroundFrames[j], place.x, place.y, mirrored);
        std::get<VornIndoorGeometryDraw>(out.back().draw).animated = flows;
    }
}

void vornIndoorWallItems(VornWorld& world, const VornIndoorSceneFrame& frame,
                         const std::function<std::uint64_t(const std::string&)>& frameCounter,
                         VornIndoorCommands& out) {
    const VornObjectFile& objects = world.objectFile(frame.camera.map);
    const std::size_t count = objects.entities.wallItems.size();
    const auto item = [&](std::size_t i) { return world.effectiveWallItem({frame.camera.map, i}); };
    // Every placed item of the map is checked before anything is appended, so a bad entry throws
    // even when it is nowhere in view, and the command list is still untouched at that point.
    for (std::size_t i = 0; i < count; ++i) {
        const VornMapEntity e = item(i);
        if (wallItemPlaced(e) && (e.direction > 3 || e.spriteId > 254)) {
            throw std::invalid_argument("Invalid wall-item direction/resource in " + objects.resourceName);
        }
    }
    std::array<bool, kWallItemSlots.size()> visible{};
    for (std::size_t s = 0; s < kWallItemSlots.size(); ++s) {
        visible[s] = kWallItemSlots[s].visible(frame);
    }
    const VornScenePresentation& p = *frame.presentation;
    const auto facing = static_cast<std::uint8_t>(frame.camera.facing);
    for (std::size_t s = 0; s < kWallItemSlots.size(); ++s) {
        if (!visible[s]) {
            continue;
        }
        const WallItemSlot& slot = kWallItemSlots[s];
        const VornIndoorWallSample& cell = frame.samples->at(slot.position);
        // Holds the match until the item loop ends, so a slot adds at most one command however
        // many items share the wall.
        std::optional<VornIndoorDrawCommand> pending;
        for (std::size_t i = 0; i < count; ++i) {
            const VornMapEntity e = item(i);
            // The item must hang on the side the party faces, in the slot's cell. The sample's
            // coordinates are compared, but the items are always those of the camera's map.
            if (!wallItemPlaced(e) || e.direction != facing || e.x != cell.x || e.y != cell.y) {
                continue;
            }
            if (e.spriteId > 254) {
                throw std::invalid_argument("Invalid wall-item resource identifier");
            }
            const std::string sprite = wallItemSprite(e.spriteId);
            const std::uint64_t frames = frameCounter(sprite);
            // The count is the divisor of the picture index below, so zero must stop here. With 3
            // pictures and 7 draws since the scene generation, the index is 7 % 3 = 1.
            if (frames == 0) {
                throw std::invalid_argument("Empty wall-item sprite: " + sprite);
            }
            VornIndoorDrawCommand command;
            command.order = slot.order;
            command.screenX = slot.x;
            command.screenY = slot.y;
            command.cellMap = frame.camera.map;
            command.cellX = e.x;
            command.cellY = e.y;
            command.wall = facing;
            command.position = static_cast<std::int32_t>(slot.position);
            // Every drawn frame shows the next picture, counted from the
            // generation at which the scene's monsters were last taken.
            command.draw = VornWallItemDraw{i,
                                            (p.drawCount - p.sceneGeneration) % frames,
                                            sprite,
                                            slot.scale,
                                            frames != 1,
                                            static_cast<std::int32_t>(frame.resources.indoorGeometryArchive)};
            pending = std::move(command);
            // If items 2 and 5 both match, a last-match slot goes on and overwrites item 2 with
            // item 5, while other slots stop at item 2.
            if (!slot.lastMatch) {
                break;
            }
        }
        if (pending) {
            out.push_back(std::move(*pending));
        }
    }
}

void vornIndoorProjectiles(const VornIndoorSceneFrame& frame, const VornMonsterAppearance& appearance,
                           VornIndoorCommands& out) {
    // The helper decides which projectiles are placed and where, using the order table for the
    // distance rows; this loop only wraps each result in a command and sets no cell or wall.
    for (const VornProjectilePlacement& place :
         vornProjectilePlacements(appearance, kProjectileOrders, "Invalid indoor projectile placement")) {
        VornIndoorDrawCommand command;
        command.order = place.order;
        command.screenX = place.x;
        command.screenY = place.y;
        command.cellMap = frame.camera.map;
        const VornProjectileAppearance& p = place.projectile;
        command.draw = VornIndoorProjectileDraw{p.alternate, p.row, p.column, p.resource};
        out.push_back(std::move(command));
    }
}

void vornIndoorHitSplats(const VornIndoorSceneFrame& frame, VornIndoorCommands& out) {
    // Screen place, picture and amount come ready from the helper, which gets the presentation's
    // splats and the table of the three places; no wall test is made here.
    for (const VornHitSplatPlacement& splat :
         vornHitSplatPlacements(frame.presentation->hitSplats, kHitSplatPlaces)) {
        VornIndoorDrawCommand command;
        command.order = splat.order;
        command.screenX = splat.x;
        command.screenY = splat.y;
        command.cellMap = frame.camera.map;
        command.draw = VornHitSplatDraw{splat.frame, splat.amount};
        out.push_back(std::move(command));
    }
}

}  // namespace kestrin
