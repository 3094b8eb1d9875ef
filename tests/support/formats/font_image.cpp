// Font image writer: glyph rows packed pixel by pixel into little-endian
// words, banks and advance tables laid out at their offsets.
#include "support/formats/font_image.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "graphics/fonts/system_fonts.h"

namespace kestrin::fixtures {
namespace {

// Turns 8 by 8 pictures of 2-bit pixels into the bytes of a font image, and can fill such an image
// from the built-in fixed font. english() and russian() append to one byte vector, so the order of
// their putGlyphs() and putAdvances() calls is the layout itself, with glyphs first and advance
// tables last. glyphRows() packs each glyph on the way out. In legible(), legibleGlyph() fits a
// source cell into eight rows, then legibleNarrow() shifts a copy to the left edge for size 1 and
// returns its advance.
void putGlyphs(Bytes& out, const std::array<GlyphPicture, 256>& glyphs, std::size_t first) {
    for (std::size_t code = first; code < first + 128; ++code) {
        const Bytes rows = glyphRows(glyphs[code]);
        out.insert(out.end(), rows.begin(), rows.end());
    }
}

void putAdvances(Bytes& out, const std::array<std::uint8_t, 256>& advances, std::size_t count) {
    out.insert(out.end(), advances.begin(), advances.begin() + std::ptrdiff_t(count));
}

// The built-in fixed font's cell: 12 rows of one byte, the leftmost pixel in
// the top bit; capitals stand on rows 2 to 8 and descenders reach row 10.
constexpr int kFixedCellRows = 12;
constexpr int kFixedCapitalRow = 2;
constexpr std::uint8_t kLegibleInk = 1;

bool legibleDescends(unsigned code) { return code == 'g' || code == 'p' || code == 'q' || code == 'y'; }

// The fixed font's glyph for `code` in an 8 by 8 cell, or nothing when the
// font has none. Glyphs taller than eight rows lose repeated rows (a stem
// drawn once less) before any row is cut.
std::optional<GlyphPicture> legibleGlyph(unsigned code) {
    const Graphics::BdfFontData& font = Graphics::kSysFontData;
    // The count is tested first so that the bitmap table is not indexed past its end.
    if (code >= font.charCount || font.glyphBitmaps[code] == nullptr) return std::nullopt;
    const std::uint8_t* cell = font.glyphBitmaps[code];
    int first = 0;
    int last = kFixedCellRows - 1;
    while (first < kFixedCellRows && cell[first] == 0) ++first;
    while (last >= first && cell[last] == 0) --last;
    GlyphPicture picture{};
    // A cell without ink ends with first at 12 and last at 11. It gives a blank picture, not
    // nullopt, so legible() does not put the box in its place.
    if (first > last) return picture;
    std::vector<std::uint8_t> rows(cell + first, cell + last + 1);
    // After an erase, i stays put because the next row has moved into its place. If rows 3, 4 and
    // 5 of ten are the first equal ones, 4 and 5 go and the loop stops at eight.
    for (std::size_t i = 1; rows.size() > 8 && i < rows.size();) {
        if (rows[i] == rows[i - 1]) {
            rows.erase(rows.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    rows.resize(std::min<std::size_t>(rows.size(), 8));
    const int top = kFixedCapitalRow + (legibleDescends(code) ? 1 : 0);
    // A capital starting on row 2 lands on row 0. The upper limit keeps the last row inside the
    // picture, and it cannot go negative because the rows were cut to eight above; std::clamp
    // needs that.
    const int at = std::clamp(first - top, 0, 8 - int(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
            if ((rows[y] >> (7 - x) & 1) != 0) picture[(std::size_t(at) + y) * 8 + x] = kLegibleInk;
        }
    }
    return picture;
}

// Moves the ink to column 0 and gives its width plus one, at least 2.
std::uint8_t legibleNarrow(GlyphPicture& picture) {
    std::size_t left = 8;
    std::size_t right = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == 0) continue;
        left = std::min(left, i % 8);
        right = std::max(right, i % 8 + 1);
    }
    // left is still 8 only when no pixel has ink. Returning here keeps the unsigned subtraction
    // below from wrapping.
    if (left == 8) return 2;
    GlyphPicture moved{};
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // Only columns from left onwards are moved, so i - left stays in the same row.
        if (i % 8 >= left) moved[i - left] = picture[i];
    }
    picture = moved;
    // right is one past the last ink column: ink in columns 2 to 4 gives left 2, right 5 and
    // advance 4.
    return std::uint8_t(std::max<std::size_t>(right - left + 1, 2));
}

}  // namespace

GlyphPicture glyphPicture(std::initializer_list<std::string_view> rows) {
    if (rows.size() > 8) throw std::invalid_argument("a glyph has eight rows");
    GlyphPicture picture{};
    std::size_t y = 0;
    for (std::string_view row : rows) {
        if (row.size() > 8) throw std::invalid_argument("a glyph row has eight pixels");
        for (std::size_t x = 0; x < row.size(); ++x) {
            if (row[x] != '.' && (row[x] < '1' || row[x] > '3')) throw std::invalid_argument("glyph pixel");
            picture[y * 8 + x] = row[x] == '.' ? 0 : std::uint8_t(row[x] - '0');
        }
        ++y;
    }
    return picture;
}

Bytes glyphRows(const GlyphPicture& picture) {
    Bytes out;
    for (std::size_t y = 0; y < 8; ++y) {
        std::uint16_t word = 0;
        // Column 0 goes to the lowest bits: a row starting "12" and blank after that gives 1 | 2
        // << 2 = 9, stored as bytes 09 00. The mask keeps a larger value from spilling into the
        // next pixel.
        for (std::size_t x = 0; x < 8; ++x) word = std::uint16_t(word | (picture[y * 8 + x] & 3) << (2 * x));
        out.push_back(std::uint8_t(word & 0xFF));
        out.push_back(std::uint8_t(word >> 8));
    }
    return out;
}

FntImage::FntImage() {
    for (std::size_t size = 0; size < 2; ++size) {
        for (std::size_t code = 0; code < 256; ++code) {
            glyphs[size][code][0] = 1;
            advances[size][code] = code < 128 ? kAdvance[size] : kUpperAdvance[size];
        }
        // Must follow the loop, which has just given the space the ordinary advance.
        advances[size][0x20] = kSpaceTableAdvance;
    }
}

FntImage FntImage::legible() {
    FntImage image;
    const std::optional<GlyphPicture> box = legibleGlyph(0);
    for (unsigned code = 0; code < 256; ++code) {
        std::optional<GlyphPicture> picture = legibleGlyph(code);
        if (!picture && code >= 128) picture = box;
        image.glyphs[0][code] = picture.value_or(GlyphPicture{});
        image.advances[0][code] = kAdvance[0];
        // Size 1 starts as a copy because legibleNarrow() changes its argument in place; size 0
        // keeps its original columns.
        image.glyphs[1][code] = image.glyphs[0][code];
        image.advances[1][code] = legibleNarrow(image.glyphs[1][code]);
    }
    return image;
}

void FntImage::set(int size, std::uint8_t code, std::initializer_list<std::string_view> rows,
                   std::uint8_t advance) {
    glyphs.at(std::size_t(size))[code] = glyphPicture(rows);
    advances.at(std::size_t(size))[code] = advance;
}

Bytes FntImage::english(std::size_t length) const {
    Bytes out;
    putGlyphs(out, glyphs[0], 0);
    putGlyphs(out, glyphs[1], 0);
    putAdvances(out, advances[0], 128);
    putAdvances(out, advances[1], 128);
    // The image already holds 2 * 128 * 16 glyph bytes and 2 * 128 advances, 4352 in all. A
    // smaller length is ignored, not used to cut it.
    if (length > out.size()) out.resize(length, 0xEE);
    return out;
}

Bytes FntImage::russian() const {
    Bytes out;
    // Both banks of size 0 come before those of size 1, so the advance tables start at 4 * 2048 =
    // 8192.
    for (std::size_t size = 0; size < 2; ++size) {
        putGlyphs(out, glyphs[size], 0);
        putGlyphs(out, glyphs[size], 128);
    }
    putAdvances(out, advances[0], 256);
    putAdvances(out, advances[1], 256);
    return out;
}

}  // namespace kestrin::fixtures
