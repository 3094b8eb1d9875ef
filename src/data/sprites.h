// Sprite resources and the sprite decoder. A sprite file is a list of frames,
// each made of one or two cells; a cell is an 8-bit picture compressed row by
// row with runs, repeats and back-references. `SpriteResource` holds one file
// image with its frame index and draws frames into an 8-bit `XSurface`;
// `drawSprite` decodes one cell with the game's mask scaling, optional 2×2
// enlargement, mirroring, clip windows and pixel drawers.
//
// File layout (little-endian):
//   0     2     frame count f
//   2     4·f   per frame: first cell offset, second cell offset (0 = none)
//   cell  8     xOffset, width, yOffset, height (uint16 each)
//   cell+8      rows, top to bottom, until height rows are accounted for
// A row is a length byte L. L = 0: a byte s follows and s + 1 rows are
// empty. L > 0: L bytes follow, the row's x offset and then opcodes b with
// command b >> 5 and count n = b & 0x1F:
//   0,1  b + 1 literal pixels        2  n + 3 repeats of one pixel
//   3    n + 4 bytes copied from d   4  n + 2 repeats of a pixel pair
//        bytes before the position   5  n + 1 transparent pixels
//        after the uint16 distance d 6,7 (b & 7) + 3 pixels of a stepped ramp
//
// Nothing here throws. A cell whose layout is broken (offsets, lengths or runs
// outside the file image or the decoder's work line) is refused whole with a
// warning before anything is drawn; broken caller preconditions (scale index,
// a missing engine for the random drawers) stop the program by assertion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "common/array.h"
#include "common/path.h"
#include "common/rect.h"
#include "common/stream.h"
#include "data/xsurface.h"
#include "graphics/managed_surface.h"

namespace KV::Shared::Vorn {

// Draw flags.
inline constexpr std::uint32_t DRAWER_INDEX_MASK = 0x1F;
inline constexpr std::uint32_t DRAWER_MASK = 0xF00;
inline constexpr std::uint32_t FLAG_SCENE_CLIPPED = 0x2000;
inline constexpr std::uint32_t FLAG_BOTTOM_CLIPPED = 0x4000;
inline constexpr std::uint32_t FLAG_HORIZ_FLIPPED = 0x8000;
inline constexpr std::uint32_t FLAG_RESIZE = 0x10000;
// Scale bits.
inline constexpr int SCALE_MASK = 0x7FFF;
inline constexpr int SCALE_ENLARGE = 0x8000;

// Scale index s keeps 16 − s of every 16 rows and columns.
inline constexpr std::array<std::uint16_t, 16> SCALE_TABLE = {
    0xFFFF, 0xFFEF, 0xEFEF, 0xEFEE, 0xEEEE, 0xEEAE, 0xAEAE, 0xAEAA,
    0xAAAA, 0xAA8A, 0x8A8A, 0x8A88, 0x8888, 0x8880, 0x8080, 0x8000};

// Steps of the ramp opcodes (commands 6 and 7), taken in pairs.
inline constexpr std::array<int, 16> PATTERN_STEPS = {0, 1, 1, 1, 2, 2, 3, 3, 0, -1, -1, -1, -2, -2, -3, -3};

// Tables of the pixel drawers, by drawer index.
inline constexpr std::array<std::uint8_t, 24> DRAWER1_OFFSET = {
    48, 192, 176, 16, 65, 32, 64, 33, 72, 70, 67, 64, 208, 211, 214, 216, 1, 4, 7, 10, 234, 238, 242, 246};
inline constexpr std::array<std::uint8_t, 24> DRAWER1_MASK = {
    15, 15, 15, 15, 15, 7, 7, 15, 7, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 7, 7, 7, 7};
inline constexpr std::array<std::uint8_t, 24> DRAWER2_MASK1 = {
    3, 0, 3, 0, 3, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1, 0, 1, 0, 1, 0, 1, 0};
inline constexpr std::array<std::uint8_t, 16> DRAWER2_MASK2 = {
    126, 126, 126, 126, 62, 62, 62, 62, 30, 30, 30, 30, 14, 14, 14, 14};
inline constexpr std::array<std::int8_t, 64> DRAWER2_DELTA = {
    -3, 3, 0, 0, 0, 0, 0, 0,     -5, 5, 0, 0, 0, 0, 0, 0,
    -7, 7, 0, 0, 0, 0, 0, 0,     -9, 9, 0, 0, 0, 0, 0, 0,
    -7, 7, 0, 0, 0, 0, 0, 0,     -9, 9, 0, 0, 0, 0, 0, 0,
    -11, 11, 0, 0, 0, 0, 0, 0,   -13, 13, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<std::uint16_t, 4> DRAWER3_MASK = {1, 3, 7, 15};
inline constexpr std::array<std::uint16_t, 4> DRAWER3_OFFSET = {1, 2, 4, 8};
inline constexpr std::array<std::uint8_t, 4> DRAWER4_THRESHOLD = {4, 7, 10, 13};
inline constexpr std::array<std::uint16_t, 4> DRAWER5_THRESHOLD = {0x3333, 0x6666, 0x999A, 0xCCCD};
inline constexpr std::array<std::uint8_t, 16> DRAWER6_MASK = {1, 2, 4, 8, 1, 3, 7, 15, 8, 12, 14, 15, 1, 2, 1, 2};

// The random step shared by the scatter and dither drawers, on the 16-bit
// pair (a, b): a = 2a − b − (top bit of a); b rotated right twice through a
// carry that starts as that top bit; then b ^= a.
void spriteRandomStep(std::uint16_t& a, std::uint16_t& b);

class SpriteResource {
public:
    struct IndexEntry {
        std::uint16_t _offset1 = 0;  // first cell
        std::uint16_t _offset2 = 0;  // second cell, 0 = none
        Graphics::ManagedSurface _override;  // replacement picture; empty when none
    };

    SpriteResource() = default;
    // Copies the file image and every index entry with its replacement, not the name.
    SpriteResource(const SpriteResource& src);
    SpriteResource& operator=(const SpriteResource& src);
    virtual ~SpriteResource();

    // Reads the whole stream as the file image and its frame index, and
    // takes a replacement picture for each frame that the search set offers
    // ("gfx/<base name>/imageNN.png" or ".bmp"). A stream too short for its
    // own frame directory is refused: a warning, an empty resource and false.
    bool load(Common::SeekableReadStream& stream);
    void clear();

    // Draws one frame; a frame number outside the index draws nothing.
    void draw(XSurface& dest, int frame, const Common::Point& destPos, const Common::Rect& bounds,
              std::uint32_t flags = 0, int scale = 0) const;
    // As above, bounded by the whole surface.
    void draw(XSurface& dest, int frame, const Common::Point& destPos, std::uint32_t flags = 0,
              int scale = 0) const;
    void draw(XSurface& dest, int frame) const;
    // Draws the frame unscaled and unflipped onto any 8-bit managed surface,
    // through a borrowed view of its pixels.
    void draw(Graphics::ManagedSurface* dest, int frame, const Common::Point& destPos) const;

    // The largest xOffset + width and yOffset + height over the frame's
    // cells, limited to 0x7FFF; (0, 0) for a frame outside the index.
    Common::Point getFrameSize(int frame) const;

    std::size_t size() const { return _index.size(); }
    bool empty() const { return _index.empty(); }
    const Common::Path& getFilename() const { return _filename; }
    void setFilename(const Common::Path& name) { _filename = name; }
    std::size_t fileSize() const { return _filesize; }
    const std::uint8_t* data() const { return _data.data(); }

    // Decodes one cell of a file image into dest. Returns false (with a
    // warning, nothing drawn) when the cell or the call is refused.
    static bool drawSprite(const std::uint8_t* data, std::size_t size, XSurface& dest, std::uint16_t cellOffset,
                           const Common::Point& pos, const Common::Rect& bounds, std::uint32_t flags, int scale);

    // The same decoder without its run path: every row goes through the
    // work line and the per-column walk. The run path for unscaled plain
    // draws must match it byte for byte; tests and benchmarks compare them.
    static bool drawSpriteByColumns(const std::uint8_t* data, std::size_t size, XSurface& dest,
                                    std::uint16_t cellOffset, const Common::Point& pos, const Common::Rect& bounds,
                                    std::uint32_t flags, int scale);

    // Rotates mask left by one bit count times and returns how many of the
    // bits rotated out of the top were 1.
    static int getScaledVal(int count, std::uint16_t& mask);

    // Scatter: moves the pixel by table offsets chosen by the random pair,
    // writing only inside [lineStart, lineEnd) for the horizontal step and
    // [areaStart, areaEnd) for the result. Positions are byte offsets from
    // pixels.
    static void drawPixel2(std::uint8_t* pixels, std::ptrdiff_t dest, std::uint8_t v, std::uint16_t& a,
                           std::uint16_t& b, std::uint8_t mask1, std::uint8_t mask2, std::ptrdiff_t lineStart,
                           std::ptrdiff_t lineEnd, std::ptrdiff_t areaStart, std::ptrdiff_t areaEnd, int pitch);
    // Shade: moves the target's brightness (its low nibble) by (v & m) − o,
    // then steps past black palette entries (palette: 768 bytes).
    static void drawPixel3(std::uint8_t& dest, std::uint8_t v, std::uint16_t mask, std::uint16_t offset,
                           const std::uint8_t* palette);
    // Dither: writes v when the random step leaves b above the threshold.
    static void drawPixel5(std::uint8_t& dest, std::uint8_t v, std::uint16_t& a, std::uint16_t& b,
                           std::uint16_t threshold);

    // The bottom edge applied by FLAG_BOTTOM_CLIPPED.
    static int _clippedBottom;

protected:
    Common::Array<IndexEntry> _index;
    std::size_t _filesize = 0;
    std::vector<std::uint8_t> _data;
    Common::Path _filename;

private:
    // The decoder behind drawSprite (byRuns true) and drawSpriteByColumns.
    // `checked`, when given, holds the cells (offset × 2 + mirrored) whose rows
    // were already walked and found sound; the walk is skipped for them and a
    // cell that passes is added.
    static bool drawCell(const std::uint8_t* data, std::size_t size, XSurface& dest, std::uint16_t cellOffset,
                         const Common::Point& pos, const Common::Rect& bounds, std::uint32_t flags, int scale,
                         bool byRuns, std::unordered_set<std::uint32_t>* checked = nullptr);

    // The cells of this image that passed the walk: the image does not change
    // until the next load or clear, so each cell is walked once per mirroring
    // instead of on every draw.
    mutable std::unordered_set<std::uint32_t> _checkedCells;
};

}  // namespace KV::Shared::Vorn
