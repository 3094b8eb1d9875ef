// The steps of the indoor scene build, each appending its draw commands to
// the builder's list: sky and floor, floor tiles, walls, objects, wall
// items, projectiles and hit splats. They share one frame context (the
// camera, the map's resources and sprite names, the 44 wall samples with
// their maze bits, the presentation the view reads) and see the walls only
// through the solid bits of the wall positions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/map_loader.h"
#include "formats/map_resources.h"
#include "view/indoor_scene.h"

namespace kestrin {

// The sprite names of one indoor wall kind (0 town .. 5 sci-fi).
struct VornIndoorSceneNames {
    std::string sky;    // the wall kind's own sky
    std::string floor;
    std::array<std::string, 4> front;  // front sprites 1 to 4
    std::string side;
};

// std::runtime_error "invalid indoor wall kind" above 5.
VornIndoorSceneNames vornIndoorSceneNames(std::uint8_t wallKind);

// The solid bit W(p) of wall position p: a wall there hides what lies
// behind it.
bool vornIndoorSolid(const VornMazeBits& bits, std::size_t position);

struct VornIndoorSceneFrame {
    VornCamera camera;
    VornMapResourceDescriptor resources;
    VornIndoorSceneNames names;
    std::uint8_t wallKind = 0;
    bool night = false;
    const VornIndoorWallSamples* samples = nullptr;
    const VornMazeBits* bits = nullptr;
    const VornScenePresentation* presentation = nullptr;  // the active one

    bool solid(std::size_t position) const { return vornIndoorSolid(*bits, position); }
    // The day or night sky, whichever the map and the hour show.
    std::string openSky() const;
};

using VornIndoorCommands = std::vector<VornIndoorDrawCommand>;

// A sky, floor or wall draw: scene-window clipped, mirrored as asked, in
// the indoor geometry archive; with a wall position, the cell and wall are
// that sample's, else the camera's cell and facing.
void vornAddIndoorGeometry(const VornIndoorSceneFrame& frame, VornIndoorCommands& out, std::int32_t order,
                           const std::string& sprite, std::uint64_t frameNumber, std::int32_t x, std::int32_t y,
                           bool mirrored, std::optional<std::size_t> position = std::nullopt);

// The two sky pieces, the floor and the far strip. `sky` is the camera
// cell's sky.
void vornIndoorSkyAndFloor(const VornIndoorSceneFrame& frame, const std::string& sky, VornIndoorCommands& out);
// The 25 floor tiles. std::invalid_argument "Invalid indoor surface type".
void vornIndoorFloorTiles(VornWorld& world, const VornMap& map, const VornIndoorSceneFrame& frame,
                          VornIndoorCommands& out);
// The walls of the 44 positions that the nearer walls leave visible.
void vornIndoorWalls(const VornIndoorSceneFrame& frame, VornIndoorCommands& out);
// The map objects at the twelve object places; undrawable visuals go to
// `unsupported` when given. Stores every object's mirror flag in the world's
// own presentation.
void vornIndoorObjects(VornWorld& world, const VornIndoorSceneFrame& frame, const VornObjectVisualResolver& resolver,
                       std::vector<VornObjectVisual>* unsupported, std::optional<std::uint64_t> animationStep,
                       VornIndoorCommands& out);
// The wall items on the front walls of the eighteen wall-item slots.
// std::invalid_argument "Invalid wall-item direction/resource in <name>",
// "Invalid wall-item resource identifier", "Empty wall-item sprite: <name>".
void vornIndoorWallItems(VornWorld& world, const VornIndoorSceneFrame& frame,
                         const std::function<std::uint64_t(const std::string&)>& frameCounter,
                         VornIndoorCommands& out);
// std::invalid_argument "Invalid indoor projectile placement".
void vornIndoorProjectiles(const VornIndoorSceneFrame& frame, const VornMonsterAppearance& appearance,
                           VornIndoorCommands& out);
// The hit splats of the three monster places of the party's cell.
// std::invalid_argument "Invalid hit-splat side flag" for a side flag other than
// 0 and 1.
void vornIndoorHitSplats(const VornIndoorSceneFrame& frame, VornIndoorCommands& out);

}  // namespace kestrin
