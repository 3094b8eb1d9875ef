// The first-person view of an indoor map: the walls sampled around the
// party and the sorted draw commands of one frame. A stateless builder:
// every operation reads the world and returns its result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/world_identity.h"
#include "view/indoor_draw_command.h"
#include "view/object_visual.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornWorld;
class VornObjectVisualResolver;

// One of the 44 wall positions in front of the party, as sampled.
struct VornIndoorWallSample {
    std::uint64_t position = 0;
    VornMapIdentity map;  // the map holding the cell (watched)
    std::int32_t x = 0;   // camera map coordinates, may lie outside 0..15
    std::int32_t y = 0;
    std::uint8_t wall = 0;    // the wall index 0..3 taken
    std::uint8_t nibble = 0;  // the wall's kind, 0: no wall
    bool present = false;     // the world had a cell there
};

class VornIndoorScene {
public:
    // The walls of the 44 positions, through the scene-cell query when
    // `sceneQuery` is set, else the sample-cell query.
    std::array<VornIndoorWallSample, 44> sampleWalls(VornWorld& world, const VornCamera& camera,
                                                     bool sceneQuery) const;

    // The draw commands of one indoor frame, stably sorted by order: sky,
    // floor, floor tiles, walls, then the objects (with a resolver), the
    // wall items (with a frame counter), the monsters, the projectiles of
    // the appearance and the hit splats. Writes the world's own
    // presentation's thin-wall flag and object mirrors. std::runtime_error
    // "VornIndoorScene requires an indoor map", "invalid indoor wall kind",
    // "Invalid indoor camera cell"; std::invalid_argument "Invalid indoor
    // surface type"; the failures of the steps pass through.
    std::vector<VornIndoorDrawCommand> build(VornWorld& world, const VornCamera& camera,
                                             const VornObjectVisualResolver* resolver,
                                             std::vector<VornObjectVisual>* unsupportedVisuals,
                                             std::optional<std::uint64_t> animationStep,
                                             const std::optional<VornMonsterAppearance>& appearance, bool night,
                                             const std::function<std::uint64_t(const std::string&)>& frameCounter) const;
};

std::array<bool, 308> buildMazeBits(const std::array<VornIndoorWallSample, 44>& samples);
bool objectBlocked(std::uint64_t position, const std::array<bool, 308>& bits);
std::optional<std::uint32_t> frontFrame2(std::uint8_t kind);
std::optional<std::uint32_t> frontFrame3(std::uint8_t kind);
std::optional<std::uint32_t> frontFrame4(std::uint8_t kind, bool flag);
bool sampledThinWall(VornWorld& world, const VornCamera& camera, const std::array<VornIndoorWallSample, 44>& samples);

}  // namespace kestrin
