// Reading the maps' colours for the map art tests (map_colours.h).
#include "support/playable/map_colours.h"

#include <cmath>

namespace kestrin::test {

// Turns palette entries into eight-bit colours and judges pairs of them for the map art tests. A
// test reads its colours through the palette lookup, then passes them to one of two checks, which
// return a gtest result carrying the measured figures on failure. Nothing is stored between calls.
MapRgb mapPaletteRgb(std::span<const std::uint8_t> palette, std::uint8_t index, bool sixBit) {
    const std::size_t i = std::size_t(index) * 3;
    // Six-bit 63 becomes 252, not 255, so an installed palette's white is slightly below full
    // brightness.
    const double scale = sixBit ? 4.0 : 1.0;
    return {scale * palette[i], scale * palette[i + 1], scale * palette[i + 2]};
}

double mapBrightness(const MapRgb& colour) { return 0.3 * colour.r + 0.59 * colour.g + 0.11 * colour.b; }

::testing::AssertionResult mapOutshinesUnseen(const MapRgb& colour, const MapRgb& unseen) {
    const double lead = mapBrightness(colour) - mapBrightness(unseen);
    // The lead is signed and the test strict: a darker colour fails, and so does a lead of exactly
    // 80.
    if (lead > kMapBrightnessMargin) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "brightness " << mapBrightness(colour) << " leads the unseen dark's "
                                         << mapBrightness(unseen) << " by " << lead << ", not over "
                                         << kMapBrightnessMargin;
}

::testing::AssertionResult mapWallStandsApartFromFloor(const MapRgb& wall, const MapRgb& floor) {
    // Straight-line distance, so small differences add up: 40 in every channel gives about 69 and
    // passes, 30 gives about 52 and fails.
    const double distance = std::hypot(wall.r - floor.r, wall.g - floor.g, wall.b - floor.b);
    if (distance > kMapColourMargin) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wall (" << wall.r << ", " << wall.g << ", " << wall.b
                                         << ") lies " << distance << " from the floor (" << floor.r << ", "
                                         << floor.g << ", " << floor.b << "), not over " << kMapColourMargin;
}

}  // namespace kestrin::test
