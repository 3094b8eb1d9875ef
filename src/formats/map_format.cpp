// Reading the map files.
//
// Geometry file, 892 bytes, little-endian:
// | offset | size | content                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 512  | 256 wall words, cell index order (x fastest)             |
// | 512    | 256  | 256 cell flag bytes                                      |
// | 768    | 2    | map number                                               |
// | 770    | 8    | neighbour map numbers: north, east, south, west          |
// | 778    | 2    | first flag word                                          |
// | 780    | 2    | second flag word (bit 15 outdoor)                        |
// | 782    | 16   | wall type table                                          |
// | 798    | 16   | surface type table                                       |
// | 814    | 1    | floor type                                               |
// | 815    | 1    | arrival x                                                |
// | 816    | 8    | difficulty values 0 to 7 (5 and 6 signed)                |
// | 824    | 1    | arrival y                                                |
// | 825    | 1    | trap damage                                              |
// | 826    | 1    | wall kind                                                |
// | 827    | 1    | tavern tip index                                         |
// | 828    | 32   | first cell bit set, most significant bit first           |
// | 860    | 32   | explored cell bit set, most significant bit first        |
//
// Object file:
// | offset | size  | content                                                 |
// |--------|-------|---------------------------------------------------------|
// | 0      | 16    | object sprite table (255 = empty slot)                  |
// | 16     | 16    | monster sprite table                                    |
// | 32     | 16    | wall-item sprite table                                  |
// | 48     | 4 * n | objects, then monsters, then wall items; each list is   |
// |        |       | closed by a terminator (x byte 0xFF, slot 255); an      |
// |        |       | empty object or monster list holds two terminators      |
// A placement is x (signed), y (signed), slot, direction.
#include "formats/map_format.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "events/event_format.h"
#include "model/mutation_watch.h"

namespace kestrin {
namespace {

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::string_view fileName) : bytes_(bytes), fileName_(fileName) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }

    std::uint8_t u8() {
        if (offset_ >= bytes_.size()) {
            fail("truncated file");
        }
        return bytes_[offset_++];
    }
    std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16() {
        const std::uint8_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }
    template <std::size_t N>
    void read(std::array<std::uint8_t, N>& out) {
        for (std::uint8_t& b : out) {
            vornWatchedStore(b, u8());
        }
    }

    [[noreturn]] void fail(std::string_view reason) const {
        throw std::runtime_error(std::string(fileName_) + " at offset " + std::to_string(offset_) + ": " +
                                 std::string(reason));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::string_view fileName_;
    std::size_t offset_ = 0;
};

// Byte j of a cell bit set covers cells 8j to 8j + 7, cell 8j in bit 7.
void readCellBits(Reader& r, std::array<VornMapCell, VornMapGeometry::kCells>& cells,
                  std::uint8_t VornMapCell::*bit) {
    for (std::size_t j = 0; j < VornMapGeometry::kCells / 8; ++j) {
        const std::uint8_t byte = r.u8();
        for (std::size_t k = 0; k < 8; ++k) {
            vornWatchedStore(cells[8 * j + k].*bit, static_cast<std::uint8_t>((byte >> (7 - k)) & 1));
        }
    }
}

// The outdoor bit lives in the header after the cells, so the cells are
// decoded once everything is read.
void decodeCell(VornMapCell& cell, bool outdoor) {
    const std::uint16_t w = cell.rawWalls;
    const auto nibble = [w](int shift) { return static_cast<std::uint8_t>((w >> shift) & 15); };
    if (outdoor) {
        vornWatchedStore(cell.walls, VornOutdoorLayers{{nibble(0), nibble(4), nibble(8), nibble(12)}});
        vornWatchedStore(cell.surface, nibble(0));
    } else {
        vornWatchedStore(cell.walls, VornIndoorWalls{{nibble(12), nibble(8), nibble(4), nibble(0)}});
        vornWatchedStore(cell.surface, static_cast<std::uint8_t>(cell.rawFlags & 7));
    }
}

// Sprite ids of a table. The object table keeps all 16 entries (an empty one
// gives -1); the compact monster and wall-item tables drop empty entries, so a
// slot names the slot-th entry that is in use.
std::vector<std::int32_t> resolveTable(const std::array<std::uint8_t, 16>& table, bool compact) {
    std::vector<std::int32_t> ids;
    for (std::uint8_t entry : table) {
        if (entry != VornMapEntities::kEmptySlot) {
            ids.push_back(entry);
        } else if (!compact) {
            ids.push_back(-1);
        }
    }
    return ids;
}

VornMapEntity readEntity(Reader& r) {
    VornMapEntity e;
    vornWatchedStore(e.x, r.s8());
    vornWatchedStore(e.y, r.s8());
    vornWatchedStore(e.slot, r.u8());
    vornWatchedStore(e.direction, r.u8());
    return e;
}

bool terminator(const VornMapEntity& e) { return e.x == -1 && e.slot == VornMapEntities::kEmptySlot; }

std::vector<VornMapEntity> readEntities(Reader& r, const std::vector<std::int32_t>& sprites,
                                        bool secondTerminatorWhenEmpty) {
    std::vector<VornMapEntity> list;
    VornMapEntity e = readEntity(r);
    if (terminator(e)) {
        if (secondTerminatorWhenEmpty && !terminator(readEntity(r))) {
            r.fail("empty list without a second terminator");
        }
        return list;
    }
    do {
        if (e.slot > 15) {
            r.fail("entity index outside the 16 slots");
        }
        vornWatchedStore(e.spriteId, e.slot < sprites.size() ? sprites[e.slot] : -1);
        VornMutationWatch::write(&list);
        list.push_back(e);
        e = readEntity(r);
    } while (!terminator(e));
    return list;
}

}  // namespace

VornMapGeometry VornMapFormat::parseDat(std::span<const std::uint8_t> bytes) {
    Reader r(bytes, "maze.dat");
    if (bytes.size() != kDatSize) {
        r.fail("expected size: 892 bytes");
    }
    VornMapGeometry g;
    for (VornMapCell& cell : g.cells) {
        vornWatchedStore(cell.rawWalls, r.u16());
    }
    for (VornMapCell& cell : g.cells) {
        vornWatchedStore(cell.rawFlags, r.u8());
        vornWatchedStore(cell.flags, static_cast<std::uint8_t>(cell.rawFlags & 0xF8));
    }
    vornWatchedStore(g.mapId, r.u16());
    for (std::uint16_t& n : g.neighbours) {
        vornWatchedStore(n, r.u16());
    }
    vornWatchedStore(g.flags, r.u16());
    vornWatchedStore(g.flags2, r.u16());
    r.read(g.wallTypes);
    r.read(g.surfaceTypes);
    vornWatchedStore(g.floorType, r.u8());
    vornWatchedStore(g.arrivalX, r.u8());
    for (std::size_t i = 0; i < g.difficulties.size(); ++i) {
        vornWatchedStore(g.difficulties[i], (i == 5 || i == 6) ? std::int32_t{r.s8()} : std::int32_t{r.u8()});
    }
    vornWatchedStore(g.arrivalY, r.u8());
    vornWatchedStore(g.trapDamage, r.u8());
    vornWatchedStore(g.wallKind, r.u8());
    vornWatchedStore(g.tavernTipIndex, r.u8());
    readCellBits(r, g.cells, &VornMapCell::firstTileBit);
    readCellBits(r, g.cells, &VornMapCell::exploredBit);
    const bool outdoor = g.outdoor();
    for (VornMapCell& cell : g.cells) {
        decodeCell(cell, outdoor);
    }
    return g;
}

VornMapEntities VornMapFormat::parseMob(std::span<const std::uint8_t> bytes) {
    Reader r(bytes, "maze.mob");
    VornMapEntities e;
    r.read(e.objectSprites);
    r.read(e.monsterSprites);
    r.read(e.wallItemSprites);
    vornWatchedStore(e.objects, readEntities(r, resolveTable(e.objectSprites, false), true));
    vornWatchedStore(e.monsters, readEntities(r, resolveTable(e.monsterSprites, true), true));
    vornWatchedStore(e.wallItems, readEntities(r, resolveTable(e.wallItemSprites, true), false));
    if (r.remaining() != 0) {
        r.fail("trailing bytes");
    }
    return e;
}

std::vector<VornEventInstruction> VornMapFormat::parseEvt(std::span<const std::uint8_t> bytes) {
    std::vector<VornEventInstruction> instructions;
    for (VornEventRecord& record : VornEventFormat::parse(bytes)) {
        VornMutationWatch::write(&instructions);
        instructions.push_back({record.x, record.y, record.direction, record.line, record.opcode,
                                std::move(record.parameters)});
    }
    return instructions;
}

}  // namespace kestrin
