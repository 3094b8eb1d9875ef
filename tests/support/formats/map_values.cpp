// Map and object-file values through the file writers and the map readers.
#include "support/formats/map_values.h"

#include <algorithm>
#include <utility>

#include "formats/map_format.h"

namespace kestrin::fixtures {

namespace {

// Collects map content through chainable setters and turns it into loaded values by writing file
// bytes and parsing them again. The setters edit the dat, mob and hed structures in place; a later
// call for the same wall cell or sprite slot replaces the earlier value, while placements and
// events pile up in call order. build() is const, so a value can be built, changed and built
// again. Geometry and entities go through the VornMapFormat parsers, whereas the side and the
// event records are copied across directly.
std::int8_t mapValueCoordinate(int value) {
    return static_cast<std::int8_t>(value);
}

void mapValuePlace(std::array<std::uint8_t, 16>& sprites, std::vector<MobPlacement>& list, int x, int y,
                   std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction) {
    // at() throws for a slot above 15 before the list grows, so a terminator with slot 255 cannot
    // be placed this way. Placements in one slot share its entry: a second call with another
    // sprite changes the earlier ones too.
    sprites.at(slot) = sprite;
    list.push_back({mapValueCoordinate(x), mapValueCoordinate(y), slot, direction});
}

}  // namespace

MapValue MapValue::indoor(VornMapIdentity identity) {
    MapValue value;
    value.identity = identity;
    // The number is copied once; changing identity afterwards does not update dat.mapId.
    value.dat.mapId = identity.number;
    return value;
}

MapValue MapValue::outdoor(VornMapIdentity identity) {
    MapValue value = indoor(identity);
    value.dat.flags2 = DatFile::kOutdoor;
    return value;
}

MapValue& MapValue::neighbour(VornDirection side, std::uint16_t number) {
    // The numeric value of side is the index into the stored order north, east, south, west.
    dat.neighbours.at(static_cast<std::size_t>(side)) = number;
    return *this;
}

MapValue& MapValue::indoorWalls(int x, int y, std::array<std::uint8_t, 4> byFacing) {
    // North is the top nibble of the wall word, west the bottom one.
    dat.walls.at(mapCell(x, y)) = static_cast<std::uint16_t>((byFacing[0] & 15) << 12 | (byFacing[1] & 15) << 8 |
                                                             (byFacing[2] & 15) << 4 | (byFacing[3] & 15));
    return *this;
}

MapValue& MapValue::outdoorLayers(int x, int y, std::array<std::uint8_t, 4> layers) {
    // The nibbles run opposite to indoorWalls(): layers {1, 2, 3, 4} give 0x4321, with layer 0 at
    // the bottom.
    dat.walls.at(mapCell(x, y)) = static_cast<std::uint16_t>((layers[3] & 15) << 12 | (layers[2] & 15) << 8 |
                                                             (layers[1] & 15) << 4 | (layers[0] & 15));
    return *this;
}

MapValue& MapValue::cellFlags(int x, int y, std::uint8_t flags) {
    dat.cellFlags.at(mapCell(x, y)) = flags;
    return *this;
}

MapValue& MapValue::surfaceKind(std::uint8_t surfaceId, std::uint8_t kind) {
    dat.surfaceTypes.at(surfaceId) = kind;
    return *this;
}

MapValue& MapValue::object(int x, int y, std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction) {
    mapValuePlace(mob.objectSprites, mob.objects, x, y, slot, sprite, direction);
    return *this;
}

MapValue& MapValue::monster(int x, int y, std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction) {
    mapValuePlace(mob.monsterSprites, mob.monsters, x, y, slot, sprite, direction);
    return *this;
}

MapValue& MapValue::wallItem(int x, int y, std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction) {
    mapValuePlace(mob.wallItemSprites, mob.wallItems, x, y, slot, sprite, direction);
    return *this;
}

MapValue& MapValue::event(int x, int y, std::uint8_t direction, std::uint8_t line, std::uint8_t opcode,
                          std::vector<std::uint8_t> parameters) {
    // Records are not sorted by line or cell, so a test must add them in the order it wants them
    // in the map.
    events.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), direction, line, opcode,
                      std::move(parameters)});
    return *this;
}

MapValue& MapValue::head(int x, int y, std::uint8_t left, std::uint8_t right) {
    // The first call creates the table with zeros in the other cells. Without a call hed stays
    // empty and build() leaves map.heads as VornMap initialises it.
    if (!hed) {
        hed.emplace();
    }
    hed->cells.at(mapCell(x, y)) = {left, right};
    return *this;
}

VornMap MapValue::build() const {
    VornMap map;
    map.side = identity.side;
    map.geometry = VornMapFormat::parseDat(dat.bytes());
    if (hed) {
        const Bytes bytes = hed->bytes();
        std::array<std::uint8_t, VornMap::kHeadBytes> heads{};
        // std::copy checks no bounds, so kHeadBytes must be at least the 512 bytes that
        // hed->bytes() gives by default.
        std::copy(bytes.begin(), bytes.end(), heads.begin());
        map.heads = heads;
    }
    map.entities = VornMapFormat::parseMob(mob.bytes());
    map.events = events;
    return map;
}

VornObjectFile objectFileValue(VornMapIdentity identity, const MobFile& mob) {
    VornObjectFile objects;
    objects.identity = identity;
    // The loader's own function forms the name, so it follows the loader's naming for this map
    // number.
    objects.resourceName = VornMapLoader::resourceName("maze", identity.number, ".mob");
    objects.present = true;
    // A default mob is still written and parsed, as three empty lists, so present stays true even
    // with nothing placed.
    objects.entities = VornMapFormat::parseMob(mob.bytes());
    return objects;
}

}  // namespace kestrin::fixtures
