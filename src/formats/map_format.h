// The map files: the 892-byte geometry file (".dat": cells, header, tile bit
// sets), the object file (".mob": three sprite tables and the placed objects,
// monsters and wall items) and the event file seen as plain instructions.
// Strict readers: a wrong size, a list without its terminator, a slot outside
// the sprite table or bytes after the last list fail at once with the file's
// generic name and the byte offset. The map loader assembles the results into
// maps and object files. Every store into a result is announced to the
// mutation watch first, since the results end up inside watched state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "model/world_identity.h"

namespace kestrin {

struct VornSaveMapState;

// Wall value of each side of an indoor cell, indexed by facing: north is the
// top nibble of the wall word, west the bottom one.
struct VornIndoorWalls {
    std::array<std::uint8_t, 4> walls{};

    std::uint8_t operator[](VornDirection facing) const { return walls[static_cast<std::size_t>(facing)]; }
    bool operator==(const VornIndoorWalls&) const = default;
};

// The four layers of an outdoor cell, lowest nibble first (the reverse of the
// indoor order): layer 0 is the surface, an index into surfaceTypes.
struct VornOutdoorLayers {
    std::array<std::uint8_t, 4> layers{};

    bool operator==(const VornOutdoorLayers&) const = default;
};

struct VornMapCell {
    std::uint16_t rawWalls = 0;
    std::uint8_t rawFlags = 0;  // bit 4: automatic event trigger
    std::uint8_t surface = 0;   // outdoor: wall word & 15; indoor: flag byte & 7
    std::uint8_t flags = 0;     // rawFlags & 0xF8
    std::variant<VornIndoorWalls, VornOutdoorLayers> walls;
    std::uint8_t firstTileBit = 0;  // 0 or 1
    std::uint8_t exploredBit = 0;   // 0 or 1

    bool operator==(const VornMapCell&) const = default;
};

struct VornMapGeometry {
    static constexpr std::size_t kCells = 256;  // 16 by 16, index y * 16 + x

    std::uint16_t mapId = 0;
    std::uint16_t flags = 0;
    std::uint16_t flags2 = 0;                   // bit 15 outdoor, bit 14 unlit
    std::array<std::uint16_t, 4> neighbours{};  // north, east, south, west; 0 none
    std::array<VornMapCell, kCells> cells{};
    std::array<std::uint8_t, 16> wallTypes{};
    std::array<std::uint8_t, 16> surfaceTypes{};
    std::uint8_t floorType = 0;
    std::uint8_t arrivalX = 0;
    std::uint8_t arrivalY = 0;
    // Entry 0 is the wall no-pass threshold; entries 5 and 6 are signed.
    std::array<std::int32_t, 8> difficulties{};
    std::uint8_t trapDamage = 0;
    std::uint8_t wallKind = 0;  // 0 to 5 in the game's data
    std::uint8_t tavernTipIndex = 0;

    // The second flag word read as signed 16-bit is negative.
    bool outdoor() const { return static_cast<std::int16_t>(flags2) < 0; }
    bool operator==(const VornMapGeometry&) const = default;
};

struct VornMapEntity {
    std::int32_t x = 0;  // from a signed byte
    std::int32_t y = 0;
    std::uint8_t slot = 0;  // 0 to 15, into the list's sprite table
    std::uint8_t direction = 0;
    std::int32_t spriteId = -1;  // -1: the slot names no sprite

    bool operator==(const VornMapEntity&) const = default;
};

struct VornMapEntities {
    static constexpr std::uint8_t kEmptySlot = 255;

    std::array<std::uint8_t, 16> objectSprites{};
    std::array<std::uint8_t, 16> monsterSprites{};
    std::array<std::uint8_t, 16> wallItemSprites{};
    std::vector<VornMapEntity> objects;
    std::vector<VornMapEntity> monsters;
    std::vector<VornMapEntity> wallItems;

    bool operator==(const VornMapEntities&) const = default;
};

// One event instruction of a map: the record's key bytes and its operands,
// without its file offset and length.
struct VornEventInstruction {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t direction = 0;
    std::uint8_t line = 0;
    std::uint8_t opcode = 0;
    std::vector<std::uint8_t> parameters;

    bool operator==(const VornEventInstruction&) const = default;
};

class VornMapFormat {
public:
    static constexpr std::size_t kDatSize = 892;

    // Throws std::runtime_error "maze.dat at offset 0: expected size: 892
    // bytes" for any other size.
    static VornMapGeometry parseDat(std::span<const std::uint8_t> bytes);
    // Throws std::runtime_error "maze.mob at offset N: " + "truncated file",
    // "empty list without a second terminator", "entity index outside the 16
    // slots" or "trailing bytes".
    static VornMapEntities parseMob(std::span<const std::uint8_t> bytes);
    // The event file's records as instructions; the event parser's failures
    // pass through unchanged.
    static std::vector<VornEventInstruction> parseEvt(std::span<const std::uint8_t> bytes);

    // Patch a DOS geometry or object file image in place from a saved map
    // state (defined with the saved games). The image must parse; every value
    // is checked before the first byte changes, so a refusal
    // (std::invalid_argument) leaves the image as it was.
    static void writeDosDat(std::vector<std::uint8_t>& bytes, const VornSaveMapState& state);
    static void writeDosMob(std::vector<std::uint8_t>& bytes, const VornSaveMapState& state);
};

}  // namespace kestrin
