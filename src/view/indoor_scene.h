// The indoor first-person view: the walls of the 44 wall positions in front
// of the party sampled from the world, the visibility mask (maze bits) the
// builder's occlusion tests read, the front-wall sprite frames by distance and
// the thin-wall test, and the classification of the map's monsters into the
// view slots that the view draws and the game rules (combat, rays, spell
// targets, encounters) ask about. `VornIndoorScene` is a stateless builder:
// const member functions and no data. Its static tables are in
// indoor_scene_tables.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/regional_actor.h"
#include "view/indoor_draw_command.h"
#include "view/object_visual.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornWorld;
class VornObjectVisualResolver;

// One sampled wall position. A position whose cell the world does not have
// keeps `present` false, `nibble` 0 and the camera's map.
struct VornIndoorWallSample {
    std::uint64_t position = 0;  // 0..43
    VornMapIdentity map;         // the map holding the cell (a neighbour's across an edge)
    std::int32_t x = 0;          // in the camera map's coordinates, may lie outside 0..15
    std::int32_t y = 0;
    std::uint8_t wall = 0;       // the wall index 0..3 taken
    std::uint8_t nibble = 0;     // the wall's kind, 0 none
    bool present = false;        // the world had a cell there
};

using VornIndoorWallSamples = std::array<VornIndoorWallSample, 44>;
using VornMazeBits = std::array<bool, 308>;

class VornIndoorScene {
public:
    // The 44 wall positions of an indoor camera, in position order; the scene
    // query reads cells through the world's scene-cell query, otherwise its
    // sample-cell query. std::runtime_error "VornIndoorScene requires an
    // indoor map", "camera and map identities differ", "camera is outside the
    // indoor map", "invalid camera direction", all before any sample.
    VornIndoorWallSamples sampleWalls(VornWorld& world, const VornCamera& camera, bool sceneQuery) const;
    // A thin wall stands directly ahead (the walls sampled with the scene query).
    bool thinWall(VornWorld& world, const VornCamera& camera) const;

    // The monsters in view of the camera, walls taken into account, with the
    // scene-cell query when `sceneQuery` is set and the sample-cell query
    // otherwise. std::invalid_argument "Indoor actor classification exceeds
    // reference capacity" for more than 107 actors; the wall sampling's
    // failures pass through.
    VornActorView classifySceneActors(VornWorld& world, const VornCamera& camera,
                                      const std::vector<VornActor>& actors, bool sceneQuery) const;
    // The classification as the game rules use it (sample-cell query).
    VornActorView classifyActors(VornWorld& world, const VornCamera& camera,
                                 const std::vector<VornActor>& actors) const;
    // The monster draws of the view, stably sorted by order: the actors
    // classified with the scene query, the appearance's snapshot of its
    // attacker in place of its entry, each occupied slot drawn at its
    // group's place, pose, scale, effect and flying bob.
    // std::invalid_argument "Invalid indoor actor appearance" (after the
    // classification's failures), "Invalid monster effect phase";
    // std::runtime_error "Unsupported selected indoor actor" for a slot whose
    // actor differs in identity, can't be drawn or is not live;
    // std::out_of_range for an identity past the actor list.
    std::vector<VornIndoorDrawCommand> buildActors(VornWorld& world, const VornCamera& camera,
                                                   const std::vector<VornActor>& actors,
                                                   const std::optional<VornMonsterAppearance>& appearance) const;
    // The draw commands of one indoor frame, stably sorted by order: sky,
    // floor, floor tiles, walls, then the objects (with a resolver), the
    // wall items (with a frame counter), the monsters, the projectiles of
    // the appearance and the hit splats. Writes the world's own
    // presentation's thin-wall flag and object mirrors. std::runtime_error
    // "VornIndoorScene requires an indoor map", "invalid indoor wall kind",
    // "Invalid indoor camera cell"; std::invalid_argument "Invalid indoor
    // surface type"; the failures of the sampling and of every step pass
    // through.
    std::vector<VornIndoorDrawCommand> build(
        VornWorld& world, const VornCamera& camera, const VornObjectVisualResolver* resolver,
        std::vector<VornObjectVisual>* unsupportedVisuals, std::optional<std::uint64_t> animationStep,
        const std::optional<VornMonsterAppearance>& appearance, bool night,
        const std::function<std::uint64_t(const std::string&)>& frameCounter) const;
};

// The 308 maze bits of the samples. std::runtime_error "invalid indoor wall
// nibble" for a present sample with a kind above 15.
VornMazeBits buildMazeBits(const VornIndoorWallSamples& samples);
// Whether an object in the view cell named by its front-wall position (2, 5,
// 7, 9, 12, 14, 16, 23, 25, 27, 29, 31) is hidden by nearer walls.
// std::runtime_error "invalid indoor object query" for any other position.
bool objectBlocked(std::uint64_t position, const VornMazeBits& bits);
// The front-wall sprite frame of a wall kind at each distance; none for no
// wall or a kind above 15.
std::optional<std::uint32_t> frontFrame2(std::uint8_t kind);
std::optional<std::uint32_t> frontFrame3(std::uint8_t kind);
std::optional<std::uint32_t> frontFrame4(std::uint8_t kind, bool flag);
// True when the party's own front wall is of kind 5 or 8 and the cell ahead
// is not walled by kind 8 on all four sides.
bool sampledThinWall(VornWorld& world, const VornCamera& camera, const VornIndoorWallSamples& samples);


// The classification against walls already sampled into the maze bits: the
// twelve view cells in their fixed order, a live monster with hit points and
// a record taking the first free slot of its cell. Every slot store is
// announced to the mutation watch. std::invalid_argument "Indoor actor
// classification exceeds reference capacity"; std::runtime_error "invalid
// camera direction" for a facing above 3.
VornActorView vornClassifyIndoorActors(const VornMazeBits& mazeBits, const VornCamera& camera,
                                       const std::vector<VornActor>& actors);
// Whether the walls hide a monster standing in the view cell named by its
// front-wall position; unlike objectBlocked at positions 12 and 29.
// std::logic_error "Unknown indoor actor query" for a position that names
// no view cell.
bool vornIndoorActorHidden(std::uint64_t position, const VornMazeBits& mazeBits);

}  // namespace kestrin
