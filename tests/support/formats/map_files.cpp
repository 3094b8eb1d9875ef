// Map file writers: every field goes out byte by byte, little-endian.
#include "support/formats/map_files.h"

namespace kestrin::fixtures {
namespace {

// Serialises geometry, object and head-indicator structures by appending to a byte vector, so the
// statement order in each bytes() is the file layout. The put helpers fix field widths and byte
// order, independent of struct padding and the host. Placement lists carry no stored length;
// putList() closes them with terminator records instead.
void put8(Bytes& out, std::uint8_t v) { out.push_back(v); }
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
template <std::size_t N>
void putAll(Bytes& out, const std::array<std::uint8_t, N>& values) {
    out.insert(out.end(), values.begin(), values.end());
}

void putPlacement(Bytes& out, const MobPlacement& p) {
    put8(out, static_cast<std::uint8_t>(p.x));
    put8(out, static_cast<std::uint8_t>(p.y));
    put8(out, p.slot);
    put8(out, p.direction);
}

// A terminator goes out as bytes FF 00 FF 00. A list with entries gets exactly one, and
// terminatorsWhenEmpty counts only for an empty list.
void putList(Bytes& out, const std::vector<MobPlacement>& list, int terminatorsWhenEmpty) {
    const MobPlacement terminator{-1, 0, MobFile::kEmpty, 0};
    for (const MobPlacement& p : list) {
        putPlacement(out, p);
    }
    const int terminators = list.empty() ? terminatorsWhenEmpty : 1;
    for (int i = 0; i < terminators; ++i) {
        putPlacement(out, terminator);
    }
}

}  // namespace

Bytes DatFile::bytes() const {
    Bytes out;
    for (std::uint16_t w : walls) {
        put16(out, w);
    }
    putAll(out, cellFlags);
    put16(out, mapId);
    for (std::uint16_t n : neighbours) {
        put16(out, n);
    }
    put16(out, flags);
    put16(out, flags2);
    putAll(out, wallTypes);
    putAll(out, surfaceTypes);
    put8(out, floorType);
    // The two arrival coordinates are not adjacent: the eight difficulty bytes lie between them,
    // and swapping these lines would shift fields without changing the 892-byte total.
    put8(out, arrivalX);
    putAll(out, difficulties);
    put8(out, arrivalY);
    put8(out, trapDamage);
    put8(out, wallKind);
    put8(out, tavernTip);
    putAll(out, firstTileBits);
    putAll(out, exploredBits);
    return out;
}

std::array<std::uint8_t, 16> MobFile::emptyTable() {
    // The local array starts uninitialised, so fill() has to set it before it is returned.
    std::array<std::uint8_t, 16> table;
    table.fill(kEmpty);
    return table;
}

Bytes MobFile::bytes() const {
    Bytes out;
    putAll(out, objectSprites);
    putAll(out, monsterSprites);
    putAll(out, wallItemSprites);
    // With default fields the three tables take 48 bytes and the lists 8, 8 and 4, which makes 68.
    putList(out, objects, singleTerminatorForEmptyObjects ? 1 : 2);
    putList(out, monsters, singleTerminatorForEmptyMonsters ? 1 : 2);
    putList(out, wallItems, 1);
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

Bytes HedFile::bytes(std::size_t size) const {
    Bytes out;
    for (const auto& cell : cells) {
        putAll(out, cell);
    }
    out.resize(size, 0xEE);
    return out;
}

}  // namespace kestrin::fixtures
