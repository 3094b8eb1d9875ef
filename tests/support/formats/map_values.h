// Builders of loaded map and object-file values for tests of the world and of
// events: a test sets the fields it is about through the file writers'
// structures (so a value always looks as the loader would produce it) and
// builds the value. Defaults: an indoor map without walls, no head
// indicators, no entities, no event records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/map_loader.h"
#include "support/formats/map_files.h"

namespace kestrin::fixtures {

struct MapValue {
    VornMapIdentity identity{VornSide::Hollin, 1};
    DatFile dat;  // its mapId is the identity's number unless a test changes it
    MobFile mob;
    std::optional<HedFile> hed;
    std::vector<VornEventInstruction> events;

    static MapValue indoor(VornMapIdentity identity);
    static MapValue outdoor(VornMapIdentity identity);

    MapValue& neighbour(VornDirection side, std::uint16_t number);
    // Wall kinds of an indoor cell's sides, indexed by facing.
    MapValue& indoorWalls(int x, int y, std::array<std::uint8_t, 4> byFacing);
    // The four layers of an outdoor cell, layer 0 (the surface id) first.
    MapValue& outdoorLayers(int x, int y, std::array<std::uint8_t, 4> layers);
    // The cell's flag byte as stored (bits 0 to 2: an indoor cell's surface).
    MapValue& cellFlags(int x, int y, std::uint8_t flags);
    MapValue& surfaceKind(std::uint8_t surfaceId, std::uint8_t kind);
    // Placements; the slot's sprite table entry becomes `sprite` (for a
    // monster: the index of its record).
    MapValue& object(int x, int y, std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction = 0);
    MapValue& monster(int x, int y, std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction = 0);
    MapValue& wallItem(int x, int y, std::uint8_t slot, std::uint8_t sprite, std::uint8_t direction = 0);
    MapValue& event(int x, int y, std::uint8_t direction, std::uint8_t line, std::uint8_t opcode,
                    std::vector<std::uint8_t> parameters = {});
    MapValue& head(int x, int y, std::uint8_t left, std::uint8_t right);

    VornMap build() const;
};

// An object file as the loader gives it for a map whose MOB resource exists.
VornObjectFile objectFileValue(VornMapIdentity identity, const MobFile& mob = {});

}  // namespace kestrin::fixtures
