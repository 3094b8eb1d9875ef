// The first-person view of an indoor map: the walls sampled around the
// party, the sorted draw commands of one frame, and the classification of
// the map's monsters into the view slots that the view draws and the game
// rules (combat, rays, spell targets, encounters) ask about. A stateless
// builder: every operation reads the world and returns its result.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornWorld;

class VornIndoorScene {
public:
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
};

// The classification against walls already sampled into the maze bits: the
// twelve view cells in their fixed order, a live monster with hit points and
// a record taking the first free slot of its cell. Every slot store is
// announced to the mutation watch. std::invalid_argument "Indoor actor
// classification exceeds reference capacity"; std::runtime_error "invalid
// camera direction" for a facing above 3.
VornActorView vornClassifyIndoorActors(const std::array<bool, 308>& mazeBits, const VornCamera& camera,
                                       const std::vector<VornActor>& actors);
// Whether the walls hide a monster standing in the view cell named by a
// front-wall position. std::logic_error "Unknown indoor actor query" for a
// position that names no view cell.
bool vornIndoorActorHidden(std::uint64_t position, const std::array<bool, 308>& mazeBits);

}  // namespace kestrin
