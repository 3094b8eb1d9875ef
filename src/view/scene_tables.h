// Tables shared by the indoor and outdoor first-person views: the 25 floor
// tiles in drawing order (the view position naming each tile's cell, its
// frames and its placement), the surface sprites by surface type, the view
// positions of the outdoor view and the screen places of projectiles.
#pragma once

#include <array>
#include <cstdint>

namespace kestrin::vorn_scene_tables {

// Tile j's view position: indoors a wall position whose cell is the tile's.
inline constexpr std::array<std::uint8_t, 25> kDrawNumbers{36, 37, 38, 43, 42, 41, 39, 20, 22, 24, 33, 31, 29,
                                                           26, 10, 11, 18, 16, 13, 5,  9,  6,  0,  4,  1};
inline constexpr std::array<std::uint8_t, 25> kGroundFrames{18, 19, 20, 24, 23, 22, 21, 11, 12, 13, 17, 16, 15,
                                                            14, 6,  7,  10, 9,  8,  3,  5,  4,  0,  2,  1};
// The frames of a mirrored tile.
inline constexpr std::array<std::uint8_t, 25> kGroundAlternateFrames{24, 23, 22, 18, 19, 20, 21, 17, 16,
                                                                     15, 11, 12, 13, 14, 10, 9,  6,  7,
                                                                     8,  5,  3,  4,  2,  0,  1};

struct VornGroundPlacement {
    std::int32_t order = 0;
    std::int32_t unused = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t scale = 0;
    std::uint8_t unusedFlag = 0;
    std::uint8_t bottomClipped = 0;
    std::uint8_t enlarged = 0;
};

inline constexpr std::array<VornGroundPlacement, 25> kGroundPlacements{{
    {3, 0, 8, 67},    {4, 0, 38, 67},   {5, 0, 84, 67},   {6, 0, 134, 67},  {7, 0, 117, 67},
    {8, 0, 117, 67},  {9, 0, 103, 67},  {10, 0, 8, 73},   {11, 0, 8, 73},   {12, 0, 30, 73},
    {13, 0, 181, 73}, {14, 0, 154, 73}, {15, 0, 129, 73}, {16, 0, 87, 73},  {17, 0, 8, 81},
    {18, 0, 8, 81},   {19, 0, 202, 81}, {20, 0, 145, 81}, {21, 0, 63, 81},  {22, 0, 8, 93},
    {23, 0, 169, 93}, {24, 0, 31, 93},  {25, 0, 8, 109},  {26, 0, 201, 109}, {27, 0, 8, 109},
}};

inline constexpr std::array<const char*, 16> kSurfaceNames{
    "water.srf", "dirt.srf", "grass.srf", "snow.srf",  "swamp.srf", "lava.srf",    "desert.srf", "road.srf",
    "dwater.srf", "tflr.srf", "sky.srf",  "croad.srf", "sewer.srf", "cloud.srf", "scortch.srf", "space.srf"};

// The offset of each outdoor view position for a party facing south: a
// positive x lies to the viewer's left, y is minus the distance ahead.
// Positions 1, 2, 3 and 46 are all the party's own cell.
inline constexpr std::array<std::int8_t, 48> kSouthX{1,  0,  0,  0,  -1, 1,  0,  0,  0,  -1, 2,  1,  1,  0,  0,  0,
                                                     -1, -1, -2, 4,  3,  3,  2,  2,  1,  1,  0,  0,  0,  -1, -1, -2,
                                                     -2, -3, -3, -4, 3,  2,  1,  0,  0,  -1, -2, -3, 4,  -4, 0,  0};
inline constexpr std::array<std::int8_t, 48> kSouthY{0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -2, -2, -2, -2, -2, -2,
                                                     -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3,
                                                     -3, -3, -3, -3, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, 0,  -1};

// Projectile places by distance row (0 nearest) and column across the view;
// only the draw orders differ between the two views.
inline constexpr std::int32_t kProjectileX[4][6] = {
    {72, 72, 93, 51, 97, 47}, {72, 72, 85, 59, 89, 55}, {72, 72, 77, 67, 81, 63}, {72, 72, 69, 75, 73, 71}};
inline constexpr std::int32_t kProjectileY[4][6] = {
    {43, 43, 48, 48, 36, 36}, {48, 48, 53, 53, 41, 41}, {53, 53, 58, 58, 47, 47}, {58, 58, 63, 63, 53, 53}};

}  // namespace kestrin::vorn_scene_tables
