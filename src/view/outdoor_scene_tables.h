// The fixed placements of the outdoor first-person view: the terrain sprite
// of each terrain kind, where each terrain sprite and map object of the view
// positions is drawn, the projectile row orders, the hit-splat lanes of the
// party's cell and the twelve monster groups. The view positions themselves
// and the ground tiles are shared with the indoor view (scene_tables.h).
#pragma once

#include <array>
#include <cstdint>

#include "view/scene_draws.h"

namespace kestrin::vorn_outdoor_scene_tables {

// By terrain kind; the sprite is the name followed by ".wal", an empty name
// draws nothing.
inline constexpr std::array<const char*, 16> kOutdoorWallNames{
    "",     "mount",    "ltree", "dtree",    "grass",    "snotree",  "dsnotree", "snomnt",
    "dedltree", "mount", "lavamnt", "palm", "dmount", "dedltree", "dedltree", "dedltree"};

struct VornTerrainPlacement {
    std::int32_t position = 0;
    std::int32_t order = 0;
    std::uint64_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t scale = 0;
    bool mirrored = false;
    bool bottomClipped = false;
    bool enlarged = false;
};

// Used in this order.
inline constexpr std::array<VornTerrainPlacement, 25> kTerrainPlacements{{
    {44, 28, 1, -64, 61, 14, false, false, false},  {36, 29, 1, -40, 61, 14, false, false, false},
    {37, 30, 1, -16, 61, 14, false, false, false},  {38, 31, 1, 8, 61, 14, false, false, false},
    {45, 32, 1, 128, 61, 14, true, false, false},   {43, 33, 1, 104, 61, 14, true, false, false},
    {42, 34, 1, 80, 61, 14, true, false, false},    {41, 35, 1, 56, 61, 14, true, false, false},
    {39, 36, 1, 32, 61, 14, false, false, false},   {22, 61, 2, -11, 54, 8, false, false, false},
    {24, 62, 1, -21, 54, 11, false, false, false},  {31, 63, 2, 165, 54, 8, true, false, false},
    {29, 64, 1, 86, 54, 11, true, false, false},    {26, 65, 1, 33, 54, 11, false, false, false},
    {11, 84, 2, 8, 40, 0, false, false, false},     {16, 85, 2, 146, 40, 0, true, false, false},
    {13, 86, 1, 32, 40, 6, false, false, false},    {5, 103, 0, 8, 24, 0, false, false, false},
    {9, 104, 0, 169, 24, 0, true, false, false},    {7, 105, 1, 32, 24, 0, false, false, false},
    {0, 106, 0, -23, 40, 0, false, false, false},   {4, 107, 0, 200, 40, 0, true, false, false},
    {1, 108, 0, 8, 47, 0, false, false, false},     {1, 109, 0, 169, 47, 0, true, false, false},
    {1, 110, 1, -56, -4, 0, false, true, true},
}};

// The twelve object places, used in this order, with the alternative
// place of the side's raised picture.
struct VornOutdoorObjectPlacement {
    std::int32_t position = 0;
    std::int32_t order = 0;
    std::int32_t scale = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t alternativeX = 0;
    std::int32_t alternativeY = 0;
};

inline constexpr std::array<VornOutdoorObjectPlacement, 12> kObjectPlacements{{
    {2, 111, 0, -5, 2, -35, -65},
    {5, 88, 7, -112, 25, -142, -6},
    {7, 87, 7, -7, 25, -35, -6},
    {9, 89, 7, 98, 25, 68, -6},
    {12, 67, 12, -77, 50, -95, 36},
    {14, 66, 12, -8, 50, -35, 36},
    {16, 68, 12, 61, 50, 19, 36},
    {23, 40, 14, -74, 58, -98, 54},
    {25, 38, 14, -43, 58, -62, 54},
    {27, 37, 14, -9, 58, -35, 54},
    {29, 39, 14, 25, 58, -24, 54},
    {31, 41, 14, 56, 58, 16, 54},
}};

// Projectile draw orders by distance row (0 nearest).
inline constexpr std::array<std::int32_t, 4> kProjectileOrders{124, 95, 76, 53};

// Lane i belongs to slot i of the party's cell; each base order lies just
// above the monster of that slot.
inline constexpr std::array<VornHitSplatPlace, 3> kHitSplatPlaces{{
    {119, {102, 134}, 8},
    {113, {36, 67}, 6},
    {116, {161, 161}, 4},
}};
// The base order of the lane whose monster is shown attacking in the
// party's cell (drawn at order 121).
inline constexpr std::int32_t kAttackerSplatOrder = 122;
inline constexpr std::int32_t kOwnCellAttackerOrder = 121;

// The twelve monster groups, walked in this order, each row fifteen numbers:
// view position, slot count, three view slots, three orders, three screen x,
// screen y, scale index, and the screen x of the first two slots when
// exactly two of the group's slots are occupied. Entries past the slot
// count hold 0.
inline constexpr std::int32_t kMonsterGroups[12][15] = {
    {2, 3, 0, 1, 2, 118, 112, 115, -5, -67, 58, 2, 0, 31, -36},
    {7, 3, 3, 4, 5, 94, 92, 93, -7, -38, 25, 34, 8, 8, -23},
    {5, 1, 12, 0, 0, 90, 0, 0, -112, 0, 0, 34, 8, -112, 0},
    {9, 1, 13, 0, 0, 91, 0, 0, 98, 0, 0, 34, 8, 98, 0},
    {14, 3, 6, 7, 8, 75, 73, 74, -8, -24, 9, 53, 12, 0, -16},
    {12, 2, 14, 20, 0, 69, 70, 0, -65, -85, 0, 53, 12, -65, -85},
    {16, 2, 15, 21, 0, 71, 72, 0, 49, 65, 0, 53, 12, 49, 65},
    {27, 3, 9, 10, 11, 52, 50, 51, -9, -17, -1, 59, 14, -5, -13},
    {25, 3, 16, 22, 24, 44, 42, 43, -34, -41, -26, 59, 14, -27, -37},
    {23, 1, 18, 0, 0, 48, 0, 0, -58, 0, 0, 59, 14, -58, 0},
    {29, 3, 17, 23, 25, 47, 45, 46, 16, -16, 23, 59, 14, 20, -12},
    {31, 1, 19, 0, 0, 49, 0, 0, 40, 0, 0, 59, 14, 40, 0},
};

}  // namespace kestrin::vorn_outdoor_scene_tables
