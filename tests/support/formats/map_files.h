// Writers of synthetic map files for tests: the 892-byte geometry file
// (".dat"), the object file (".mob") and the head-indicator file (".hed").
// Fields are raw file values written little-endian byte by byte, independent
// of the readers. Defaults give valid files: an indoor map 1 with no walls,
// and an object file with three empty lists (68 bytes). A test changes the
// field it is about, then cuts or pokes the bytes when it needs a defect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin::fixtures {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t mapCell(int x, int y) { return static_cast<std::size_t>(y * 16 + x); }

struct DatFile {
    std::array<std::uint16_t, 256> walls{};
    std::array<std::uint8_t, 256> cellFlags{};
    std::uint16_t mapId = 1;
    std::array<std::uint16_t, 4> neighbours{};  // north, east, south, west
    std::uint16_t flags = 0;
    std::uint16_t flags2 = 0;  // 0x8000: outdoor
    std::array<std::uint8_t, 16> wallTypes{};
    std::array<std::uint8_t, 16> surfaceTypes{};
    std::uint8_t floorType = 0;
    std::uint8_t arrivalX = 0;
    std::array<std::uint8_t, 8> difficulties{};
    std::uint8_t arrivalY = 0;
    std::uint8_t trapDamage = 0;
    std::uint8_t wallKind = 0;
    std::uint8_t tavernTip = 0;
    std::array<std::uint8_t, 32> firstTileBits{};  // as stored: cell 8j in bit 7 of byte j
    std::array<std::uint8_t, 32> exploredBits{};

    static constexpr std::uint16_t kOutdoor = 0x8000;

    void setFirstTileBit(std::size_t cell) { firstTileBits[cell / 8] |= 0x80 >> (cell % 8); }
    void setExplored(std::size_t cell) { exploredBits[cell / 8] |= 0x80 >> (cell % 8); }
    Bytes bytes() const;
};

// One placement as stored; x = -1 with slot 255 is a terminator.
struct MobPlacement {
    std::int8_t x = 0;
    std::int8_t y = 0;
    std::uint8_t slot = 0;
    std::uint8_t direction = 0;
};

struct MobFile {
    static constexpr std::uint8_t kEmpty = 255;

    std::array<std::uint8_t, 16> objectSprites = emptyTable();
    std::array<std::uint8_t, 16> monsterSprites = emptyTable();
    std::array<std::uint8_t, 16> wallItemSprites = emptyTable();
    std::vector<MobPlacement> objects{};
    std::vector<MobPlacement> monsters{};
    std::vector<MobPlacement> wallItems{};
    // The empty object and monster lists are written with two terminators
    // unless these ask for the single one a broken file has.
    bool singleTerminatorForEmptyObjects = false;
    bool singleTerminatorForEmptyMonsters = false;
    Bytes trailing{};  // appended after the wall-item terminator

    static std::array<std::uint8_t, 16> emptyTable();
    Bytes bytes() const;
};

// Two head-indicator bytes (left, right) per cell, cell index order.
struct HedFile {
    std::array<std::array<std::uint8_t, 2>, 256> cells{};

    // The 512 bytes cut or padded (with 0xEE) to `size`.
    Bytes bytes(std::size_t size = 512) const;
};

}  // namespace kestrin::fixtures
