// The automap's maps.
#include "support/ui/automap_maps.h"

namespace kestrin::test {

using fixtures::mapCell;

fixtures::MapValue automapIndoorMap() {
    fixtures::MapValue map = fixtures::MapValue::indoor(kAutomapIndoor);
    map.dat.wallKind = 1;
    // The four values start with the north side and end with the west side, so {5, 0, 0, 1} is
    // north 5 and west 1. Four eights make 0x8888.
    map.indoorWalls(3, 12, {5, 0, 0, 1}).indoorWalls(4, 12, {12, 0, 0, 2}).indoorWalls(5, 5, {8, 8, 8, 8});
    // A cell names a surface slot through its flags and the map's table gives that slot a kind:
    // (3, 11) goes through slot 2 to kind 4.
    map.cellFlags(3, 11, 2).surfaceKind(2, 4).cellFlags(10, 5, 3).surfaceKind(3, 10);
    for (const auto& [x, y] : {std::pair{3, 12}, {4, 12}, {3, 11}, {5, 5}}) map.dat.setExplored(mapCell(x, y));
    return map;
}

fixtures::MapValue automapKindsMap() {
    fixtures::MapValue map = fixtures::MapValue::indoor(kAutomapIndoor);
    map.dat.wallKind = 4;
    for (int k = 0; k < 16; ++k) {
        const auto kind = static_cast<std::uint8_t>(k);
        map.indoorWalls(k, 15, {kind, kind, kind, kind});
        map.dat.setExplored(mapCell(k, 15));
    }
    for (int k = 1; k < 8; ++k) {
        // Slot 0 is left out. Column 7 lies on slot 7, which the table gives kind 14.
        map.cellFlags(k, 14, static_cast<std::uint8_t>(k)).surfaceKind(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(2 * k));
        map.dat.setExplored(mapCell(k, 14));
    }
    return map;
}

fixtures::MapValue automapOutdoorMap() {
    fixtures::MapValue map = fixtures::MapValue::outdoor(kAutomapOutdoor);
    // automapEastMap holds the matching link back west, so the two numbers must change together.
    map.neighbour(VornDirection::East, kAutomapEast.number);
    map.outdoorLayers(12, 5, {2, 1, 3, 0}).surfaceKind(2, 6);
    // Overlay 1 of cell (12, 5) is an index into this table, which turns it into wall type 3.
    map.dat.wallTypes[1] = 3;
    map.dat.setExplored(mapCell(12, 5));
    map.dat.setExplored(mapCell(0, 0));
    return map;
}

fixtures::MapValue automapEastMap() {
    fixtures::MapValue map = fixtures::MapValue::outdoor(kAutomapEast);
    map.neighbour(VornDirection::West, kAutomapOutdoor.number);
    map.outdoorLayers(0, 5, {1, 0, 0, 0}).surfaceKind(1, 7);
    map.dat.setExplored(mapCell(0, 5));
    return map;
}

fixtures::MapValue automapExploredMap() {
    fixtures::MapValue map = fixtures::MapValue::indoor(kAutomapIndoor);
    map.surfaceKind(1, 5);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            map.indoorWalls(x, y, {1, 3, 4, 5});
            map.cellFlags(x, y, 1);
            map.dat.setExplored(mapCell(x, y));
        }
    }
    return map;
}

AutomapWorld::AutomapWorld(const std::vector<fixtures::MapValue>& maps) {
    // Maps are stored by identity and a later one replaces an earlier one. The indoor, kinds and
    // explored maps all use kAutomapIndoor, so one world can hold only one of them.
    for (const fixtures::MapValue& map : maps) loaders.maps[map.identity] = map.build();
    world = loaders.world();
}

}  // namespace kestrin::test
