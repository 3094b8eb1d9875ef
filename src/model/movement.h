// Party movement: turns, steps, backing up and strafing of the party's camera
// on the world's maps, refused with a reason where walls, the surface or an
// outdoor terrain overlay stop the party. Also the outdoor passability rule
// cell by cell, the flood fill of an outdoor map from an anchor, and whether
// a door stands ahead. Stateless; main thread only.
#pragma once

#include <bitset>
#include <cstdint>

#include "formats/map_format.h"
#include "input/input_action.h"
#include "model/world_identity.h"

namespace kestrin {

class VornPartyState;
class VornWorld;
struct VornMap;

enum class VornMovementResult : std::uint8_t {
    Turned = 0,
    Moved = 1,
    MapBoundary = 2,
    ImpassableWall = 3,
    ImpassableTerrain = 4,
    ImpassableSurface = 5,
};

class VornMovement {
public:
    struct Capabilities {
        bool wholePartySkill14 = false;  // every active member has skill 14
        bool waterWalking = false;       // the walk-on-water party effect
        bool pairSkill9 = false;         // at least two members with skill 9
        bool pairSkill11 = false;        // at least two members with skill 11

        bool operator==(const Capabilities&) const = default;
    };

    // An active roster index of 30 or more fails with the bounded array's
    // out-of-range error.
    static Capabilities capabilities(const VornPartyState& party);

    // Changes the camera (watched stores) only for Turned and Moved.
    // std::runtime_error "Camera and map identities differ", "Invalid camera
    // before movement", "Invalid camera direction", "Outdoor cell found in an
    // indoor logical map"; the outdoor rule's error.
    VornMovementResult apply(VornWorld& world, VornCamera& camera, NavigationAction action,
                             Capabilities capabilities) const;

    // Whether the party may enter an outdoor cell: Moved, ImpassableTerrain or
    // ImpassableSurface. std::invalid_argument "Invalid outdoor destination
    // geometry" for an indoor cell or geometry, or a layer above 15.
    static VornMovementResult outdoorDestination(const VornMapGeometry& geometry, const VornMapCell& cell,
                                                 Capabilities capabilities, VornSide side);

    // One step between adjacent cells of one outdoor map, on the loaded cells;
    // MapBoundary for a target off the map. std::invalid_argument "Local
    // outdoor traversal requires outdoor geometry", "Invalid local traversal
    // source", "Local traversal requires adjacent cells".
    static VornMovementResult localOutdoor(const VornMap& map, std::int32_t fromX, std::int32_t fromY, std::int32_t toX,
                                           std::int32_t toY, Capabilities capabilities);

    // The cells (bit x + 16 y) reachable from the anchor by local steps.
    // std::invalid_argument "Invalid or impassable outdoor component anchor".
    static std::bitset<256> component(const VornMap& map, std::int32_t anchorX, std::int32_t anchorY,
                                      Capabilities capabilities);

    // Whether the party stands indoors facing a door (wall kind 4 or 13).
    static bool doorAhead(VornWorld& world, const VornCamera& camera);
};

}  // namespace kestrin
