// The geometry rules of the regional map: how far the party's shot or spell
// reaches and which monsters a spell can target, whether a monster out of
// contact has a clear line to the party, which cells of a map a monster may
// enter, and which cells a monster can reach at all by walking from its
// placement (its closure). The movement step asks the actor predicates
// through a terrain predicate; the shooting flows and combat casting ask the
// rays; the world's validation of indoor actors asks the closure. Outdoor
// maps are read from their own cell grid, indoor maps through the world,
// whose samples carry its overrides and neighbouring maps.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/map_loader.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornWorld;

// The monsters a spell reaches, nearest first, filled from the front.
using VornSpellTargets = std::array<std::optional<VornMonsterIdentity>, 12>;

// How many rows ahead of the party (its own cell being row 0) its shot or
// spell reaches over an outdoor map: 1 to 4. Throws std::invalid_argument
// "Invalid player ray origin" (facing above 3, a cell off the map) or "Shoot
// requires outdoor geometry" (an indoor cell on the ray).
std::uint32_t vornPlayerRayRows(const VornMap& map, const VornCamera& camera);
// The same in the world: indoors, a missing cell or an impassable wall on
// the facing side of the party's cell or of the two cells ahead ends the ray.
// Indoors the wall sampling's failures pass through.
std::uint32_t vornPlayerRayRows(VornWorld& world, const VornCamera& camera);
// The row (1 to 3) at which the party's shot of `rows` rows strikes a wall:
// the last row when its cell exists, else 4 for none.
std::uint32_t vornPlayerRayWall(VornWorld& world, const VornCamera& camera, std::uint32_t rows);
// The monsters a spell of the range kind reaches from the camera: the
// preferred one first when it stands in the party's own cell, then the
// nearest row holding any (range 0 keeps one, range 1 that row, range 2
// every reachable row). Cells beside the line are never targets.
VornSpellTargets vornSpellTargets(VornWorld& world, const VornCamera& camera, const std::vector<VornActor>& actors,
                                  std::optional<VornMonsterIdentity> preferred, VornSpellRange range);

// An indoor wall of this kind lets a monster through.
bool vornMonsterPassesWall(std::uint32_t wall, std::uint32_t threshold);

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

// Whether the actor may step from its cell to the adjacent (x, y) of an
// indoor map: the wall it crosses decides. Its own cell is open, a cell past
// 31 closed; a cell farther away, an actor that cannot move or whose ranged
// attack is not supported, or a cell the world cannot sample as indoor walls
// answers Unsupported.
VornMonsterTerrain vornIndoorActorTerrain(VornWorld& world, const VornActor& actor, int x, int y);

// Whether the actor, in the party's row or column of an outdoor map, has a
// clear line to it: every cell entered from the party toward the actor, the
// actor's own included, must let a monster's shot through. Throws
// std::invalid_argument "Invalid outdoor ranged geometry" or "Invalid outdoor
// ray cell".
bool vornOutdoorRangedRay(const VornMap& map, const VornCamera& camera, const VornActor& actor);
// The same indoors: no wall of kind 8 or more facing back toward the party on
// any cell entered, the actor's own included. Throws std::invalid_argument
// "Invalid indoor ranged geometry" or "Invalid indoor ray cell".
bool vornIndoorRangedRay(VornWorld& world, const VornCamera& camera, const VornActor& actor);

}  // namespace kestrin
