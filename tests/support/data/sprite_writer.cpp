// Encoder of sprite files for tests: picture rows to the decoder's row codes.
#include "support/data/sprite_writer.h"

#include <algorithm>
#include <stdexcept>

namespace kestrin::test {

namespace {

// Encodes pictures into the bytes of a sprite file. The file builder first asks for the cell
// offsets, then writes the frame count, the offset table and the cells. Offsets and cells both
// come from the same cell encoder, so they agree as long as both loops go frame by frame, first
// cell before second. A cell is an eight-byte header followed by its rows, and a row with an
// opaque pixel is packed into run codes behind a length byte. 16-bit values are stored low byte
// first.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Opcodes of one row from the first opaque pixel to the last.
Bytes encodeRow(const int* px, int width, bool literalsOnly) {
    // The caller passes only rows with an opaque pixel, so `first` stops inside the row. Trailing
    // transparency is dropped without a code.
    int first = 0;
    while (first < width && px[first] < 0) ++first;
    int end = width;
    while (end > first && px[end - 1] < 0) --end;
    if (first > 255) throw std::invalid_argument("sprite row: x offset above 255");

    Bytes body;
    body.push_back(static_cast<std::uint8_t>(first));
    Bytes literals;
    // Must run before any other code is written, or the waiting literals would end up behind later
    // pixels. A chunk holds at most 64, stored as n - 1: 70 literals give 0x3F with 64 bytes, then
    // 0x05 with 6.
    const auto flush = [&] {
        for (std::size_t k = 0; k < literals.size(); k += 64) {
            const std::size_t n = std::min<std::size_t>(64, literals.size() - k);
            body.push_back(static_cast<std::uint8_t>(n - 1));
            body.insert(body.end(), literals.begin() + static_cast<long>(k),
                        literals.begin() + static_cast<long>(k + n));
        }
        literals.clear();
    };
    int i = first;
    while (i < end) {
        if (px[i] < 0) {
            // The count less one fills the low five bits, hence the limit of 32: five transparent
            // pixels give 0xA4. Longer gaps take several codes.
            int n = 0;
            while (i + n < end && px[i + n] < 0 && n < 32) ++n;
            flush();
            body.push_back(static_cast<std::uint8_t>(0xA0 | (n - 1)));
            i += n;
            continue;
        }
        if (!literalsOnly) {
            // Runs of 3 to 34 equal pixels become two bytes, 0x40 to 0x5F and the value; five
            // equal pixels give 0x42. Shorter runs fall through to the pair check.
            int same = 1;
            while (i + same < end && px[i + same] == px[i] && same < 34) ++same;
            if (same >= 3) {
                flush();
                body.push_back(static_cast<std::uint8_t>(0x40 | (same - 3)));
                body.push_back(static_cast<std::uint8_t>(px[i]));
                i += same;
                continue;
            }
            // Counts how often the two pixels at i repeat, from 2 to 33 times. The row 1 2 1 2 1 2
            // gives three pairs, stored as 0x81 1 2. The last condition keeps a transparent pixel
            // out of the pair.
            int pairs = 0;
            while (i + 2 * pairs + 1 < end && pairs < 33 && px[i + 2 * pairs] == px[i] &&
                   px[i + 2 * pairs + 1] == px[i + 1] && px[i + 1] >= 0)
                ++pairs;
            if (pairs >= 2) {
                flush();
                body.push_back(static_cast<std::uint8_t>(0x80 | (pairs - 2)));
                body.push_back(static_cast<std::uint8_t>(px[i]));
                body.push_back(static_cast<std::uint8_t>(px[i + 1]));
                i += 2 * pairs;
                continue;
            }
        }
        literals.push_back(static_cast<std::uint8_t>(px[i]));
        ++i;
    }
    flush();
    // The length includes the x offset byte and the codes. With literals only, 250 opaque pixels
    // just fit (1 + 4 + 250 = 255) and 251 do not.
    if (body.size() > 255) throw std::invalid_argument("sprite row: longer than 255 bytes");
    return body;
}

}  // namespace

Bytes encodeSpriteRows(const SpritePicture& picture, bool literalsOnly) {
    Bytes out;
    int y = 0;
    while (y < picture.height) {
        const int* row = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        const bool empty = std::all_of(row, row + picture.width, [](int v) { return v < 0; });
        if (empty) {
            int n = 1;
            // One skip covers up to 256 rows because the count is stored less one: three empty
            // rows give 0, 2. A packed row has at least its offset byte, so a length of 0 can't be
            // mistaken for one.
            while (y + n < picture.height && n < 256) {
                const int* next = row + static_cast<std::size_t>(n) * static_cast<std::size_t>(picture.width);
                if (!std::all_of(next, next + picture.width, [](int v) { return v < 0; })) break;
                ++n;
            }
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n - 1));
            y += n;
            continue;
        }
        const Bytes body = encodeRow(row, picture.width, literalsOnly);
        out.push_back(static_cast<std::uint8_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        ++y;
    }
    return out;
}

namespace {

Bytes cellBytes(const SpriteCell& cell) {
    Bytes out;
    put16(out, cell.xOffset);
    // An override changes the header alone; the rows are still encoded at the picture's own size.
    put16(out, cell.width.value_or(static_cast<std::uint16_t>(cell.picture.width)));
    put16(out, cell.yOffset);
    put16(out, cell.height.value_or(static_cast<std::uint16_t>(cell.picture.height)));
    const Bytes rows = cell.rows ? *cell.rows : encodeSpriteRows(cell.picture, cell.literalsOnly);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

}  // namespace

std::vector<std::pair<std::uint16_t, std::uint16_t>> SpriteFile::cellOffsets() const {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> offsets;
    // Cells start after the count and four bytes per frame. The default file has its cell at 6;
    // that cell takes 18 bytes, so a second one would sit at 24.
    std::size_t at = 2 + 4 * frames.size();
    for (const SpriteFrame& frame : frames) {
        const std::size_t first = at;
        at += cellBytes(frame.first).size();
        std::size_t second = 0;
        if (frame.second) {
            second = at;
            at += cellBytes(*frame.second).size();
        }
        if (first > 0xFFFF || second > 0xFFFF) throw std::invalid_argument("sprite file: cell beyond 64 KiB");
        offsets.emplace_back(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second));
    }
    return offsets;
}

Bytes SpriteFile::build() const {
    const auto offsets = cellOffsets();
    Bytes out;
    put16(out, frameCount.value_or(static_cast<std::uint16_t>(frames.size())));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        std::uint16_t first = offsets[k].first;
        std::uint16_t second = offsets[k].second;
        // The list may be shorter than the frames. Overrides change the table only, and the cells
        // stay where cellOffsets placed them.
        if (k < offsetOverrides.size()) {
            first = offsetOverrides[k].first.value_or(first);
            second = offsetOverrides[k].second.value_or(second);
        }
        put16(out, first);
        put16(out, second);
    }
    for (const SpriteFrame& frame : frames) {
        const Bytes a = cellBytes(frame.first);
        out.insert(out.end(), a.begin(), a.end());
        if (frame.second) {
            const Bytes b = cellBytes(*frame.second);
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    return out;
}

Bytes spriteOf(const SpritePicture& picture, std::uint16_t xOffset, std::uint16_t yOffset) {
    SpriteFile file;
    file.frames[0].first.picture = picture;
    file.frames[0].first.xOffset = xOffset;
    file.frames[0].first.yOffset = yOffset;
    return file.build();
}

}  // namespace kestrin::test
