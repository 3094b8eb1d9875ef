// Fixture art for whole-frame tests of the gameplay screen: a palette
// ("kv4.pal"), a patterned background ("back.raw", no two neighbouring
// pixels alike), every interface and minimap sprite as blocks and a font
// ("fnt"). Each sprite frame is a block of its own colour with a one-pixel
// band of colour kBand along its left and top edges and a marker pixel of
// colour kMarker in its top-left corner, so a one-pixel shift, a wrong
// mirror or a changed order all change pixels. The expected picture is
// painted by the test itself from the same block rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/indexed_frame.h"
#include "support/view/view_installation.h"

namespace kestrin::fixtures {

struct FrameArtSprite {
    std::string name;
    int frames = 1;
    int width = 8;
    int height = 8;
    int xOffset = 0;     // the cell header's offsets
    int yOffset = 0;
    bool solid = false;  // one colour, without the band and marker
};

// How a test expects a block to be drawn: mirrored, at a scale index of the
// decoder's scale masks, clipped to [left, right) × [top, bottom).
struct FrameArtPlacement {
    bool mirrored = false;
    int scale = 0;
    int left = 0;
    int top = 0;
    int right = 320;
    int bottom = 200;
};

class FrameArt {
public:
    static constexpr int kBand = 1;
    static constexpr int kMarker = 2;

    // Interface, border, portrait and minimap sprites with their sizes.
    static const std::vector<FrameArtSprite>& sprites();
    static const FrameArtSprite& sprite(const std::string& name);
    // The sprite of that name in a test's own list.
    static const FrameArtSprite& sprite(const std::vector<FrameArtSprite>& list, const std::string& name);
    // The body colour of a frame, 16 to 199; neighbouring frames differ.
    static std::uint8_t colour(const std::string& name, std::uint64_t frame);
    // The background's pixel: 200 to 203.
    static std::uint8_t background(int x, int y);
    // Palette entry i: 6-bit components (i, 63 - i, i * 3) masked to 6 bits.
    static std::uint8_t component(int index, int channel);

    // Adds the art to the installation's first-side archive.
    static void install(ViewInstallation& installation);
    // Adds more block sprites there (scene sprites of a test's own choosing).
    static void installBlocks(ViewInstallation& installation, const std::vector<FrameArtSprite>& extra);

    // The expected picture: the background with the palette as the bridge
    // widens it (components × 4).
    static IndexedFrame backgroundFrame();
    // Paints a block of `name` frame `frame` with its top-left at (x, y),
    // clipped to [left, right) × [top, bottom).
    static void paint(IndexedFrame& frame, const std::string& name, std::uint64_t index, int x, int y,
                      int left = 0, int top = 0, int right = 320, int bottom = 200);
    // The same for any block sprite placed at (x, y) as the decoder places a
    // cell: offsets and columns thinned by the scale mask, centred.
    static void paint(IndexedFrame& frame, const FrameArtSprite& art, std::uint64_t index, int x, int y,
                      const FrameArtPlacement& placement);
    // The border as drawn without a gameplay context or indicators, then the
    // restore button.
    static void paintQuietBorder(IndexedFrame& frame);
    // The sixteen interface buttons of "main.icn".
    static void paintButtons(IndexedFrame& frame);
    // The minimap panel while the automap is off.
    static void paintClosedMinimap(IndexedFrame& frame);
    // Rotates a 16-bit scale mask left `count` times and counts the set bits
    // rotated out: how many of `count` pixels a scaled draw keeps.
    static int scaledCount(int count, std::uint16_t& mask);
    // The mask of scale index 0..15.
    static std::uint16_t scaleMask(int scale);
};

// Empty when the frames agree in size, pixels and palette; otherwise the
// number of differing pixels, the first with both values and the bounding
// box of the differences.
std::string frameDifference(const IndexedFrame& expected, const IndexedFrame& actual);

}  // namespace kestrin::fixtures
