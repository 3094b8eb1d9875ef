// Which cells of an outdoor map a monster may enter, and which cells a monster
// can reach at all by walking from its placement (its closure). The movement
// step asks the outdoor actor predicate through a terrain predicate; the
// world's validation of indoor actors and the regional actor validation ask
// the closure.
#pragma once

#include <bitset>
#include <cstdint>

#include "formats/map_loader.h"
#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/regional_actor.h"

namespace kestrin {

// The monster type whose walking depends on the world half.
inline constexpr int kVornSideBoundMonsterType = 59;

// The terrain rule of one outdoor cell by its terrain slot (layer 1) and the
// surface type of its surface slot. Never throws: what it cannot judge (a
// slot or a surface type above 15) answers Unsupported.
VornMonsterTerrain vornOutdoorMonsterTerrain(std::uint32_t terrainSlot, std::uint32_t surfaceType,
                                             std::uint32_t threshold, bool flying, int monsterType, VornSide side);

// Whether the actor may enter cell (x, y) of the outdoor map. Unsupported for
// a cell outside 0..15, an indoor map, an actor of another map, one without a
// record or that cannot move, or a cell without outdoor layers. Never throws.
VornMonsterTerrain vornRegionalActorTerrain(const VornMap& map, const VornActor& actor, int x, int y);

// The cells (bit y * 16 + x) the actor can reach by single steps from its
// spawn cell, or from its current cell when the spawn cell is off the map.
// Throws std::invalid_argument "Invalid actor closure anchor" or
// "Unsupported actor closure terrain".
std::bitset<256> vornActorClosure(const VornMap& map, const VornActor& actor);

}  // namespace kestrin
