// Font image writer: glyph rows packed pixel by pixel into little-endian
// words, banks and advance tables laid out at their offsets.
#include "support/formats/font_image.h"

#include <stdexcept>

namespace kestrin::fixtures {
namespace {

void putGlyphs(Bytes& out, const std::array<GlyphPicture, 256>& glyphs, std::size_t first) {
    for (std::size_t code = first; code < first + 128; ++code) {
        const Bytes rows = glyphRows(glyphs[code]);
        out.insert(out.end(), rows.begin(), rows.end());
    }
}

void putAdvances(Bytes& out, const std::array<std::uint8_t, 256>& advances, std::size_t count) {
    out.insert(out.end(), advances.begin(), advances.begin() + std::ptrdiff_t(count));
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
        advances[size][0x20] = kSpaceTableAdvance;
    }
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
    if (length > out.size()) out.resize(length, 0xEE);
    return out;
}

Bytes FntImage::russian() const {
    Bytes out;
    for (std::size_t size = 0; size < 2; ++size) {
        putGlyphs(out, glyphs[size], 0);
        putGlyphs(out, glyphs[size], 128);
    }
    putAdvances(out, advances[0], 256);
    putAdvances(out, advances[1], 256);
    return out;
}

}  // namespace kestrin::fixtures
