// Maps for the automap, written through the map file writers and read back
// by the map readers, and a world over them: an indoor map with a few
// explored cells, walls, a door, surfaces and an unmapped cell; an indoor map
// with every wall kind and every surface kind; an outdoor map joined to an
// outdoor neighbour in the east; and a fully explored indoor map.
#pragma once

#include <memory>
#include <vector>

#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"

namespace kestrin::test {

inline constexpr VornMapIdentity kAutomapIndoor{VornSide::Hollin, 3};
inline constexpr VornMapIdentity kAutomapOutdoor{VornSide::Hollin, 6};
inline constexpr VornMapIdentity kAutomapEast{VornSide::Hollin, 7};

// Tile set 1 ("cave.til"), no neighbours. Explored: (3, 12) with north wall
// 5 and west wall 1; (4, 12) with the animated north wall 12 and a west door
// (2); (3, 11) on surface 2 of kind 4; (5, 5) with the unmapped value
// 0x8888. Unexplored but mapped by its kind: (10, 5) on surface 3 of kind 10.
fixtures::MapValue automapIndoorMap();
// Tile set 4, no neighbours, nothing explored but row 15 and row 14: cell
// (k, 15) has every side of wall kind k; cell (k, 14), k = 1 to 7, lies on
// surface k of kind 2k.
fixtures::MapValue automapKindsMap();
// Outdoor, joined to kAutomapEast in the east. Explored: (12, 5) with base
// terrain 2 (kind 6), overlay 1 (wall type 3) and feature 3; (0, 0).
fixtures::MapValue automapOutdoorMap();
// Outdoor, west of nothing but joined back to kAutomapOutdoor. Explored:
// (0, 5) with base terrain 1, of kind 7 in this map's own table.
fixtures::MapValue automapEastMap();
// Every cell explored, on surface 1 and with walls on all four sides: the
// most commands an indoor automap draws.
fixtures::MapValue automapExploredMap();

// A world over the given maps.
struct AutomapWorld {
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;

    explicit AutomapWorld(const std::vector<fixtures::MapValue>& maps);
};

}  // namespace kestrin::test
