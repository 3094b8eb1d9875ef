// The automap's and the minimap's cells told apart by colour, as the tests of
// the playable installation's map art read them: a seen floor and a wall
// each stand out from the unseen dark by brightness, and a wall from the
// seen floor by colour, since a wall is mostly seen from one side only. The
// same margins hold for the tiles as drawn and for the maps on screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace kestrin::test {

// A colour in eight bits a channel.
struct MapRgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// Entry `index` of a palette of red, green, blue triples: a frame's palette
// has eight bits a channel, an installed palette six (`sixBit`), which are
// scaled to eight as the program loads them.
MapRgb mapPaletteRgb(std::span<const std::uint8_t> palette, std::uint8_t index, bool sixBit = false);

// Brightness from 0 to 255, weighting the channels as the eye does.
double mapBrightness(const MapRgb& colour);

// The margins, in eight-bit brightness and in distance in RGB space. The
// wall kinds nearest the floor in colour lie some 73 from it, the town's
// brick wall some 110; a wall two shades lighter than the floor's stone, some
// 40, fails.
constexpr double kMapBrightnessMargin = 80;
constexpr double kMapColourMargin = 60;

// `colour` (a seen floor or a wall) is brighter than `unseen` by the margin.
::testing::AssertionResult mapOutshinesUnseen(const MapRgb& colour, const MapRgb& unseen);
// `wall` lies the colour margin away from `floor`.
::testing::AssertionResult mapWallStandsApartFromFloor(const MapRgb& wall, const MapRgb& floor);

}  // namespace kestrin::test
