// Sprite preflight: walks the frame directory and the requested frame's rows
// exactly as the decoder will, without drawing, and names the first rule the
// sprite breaks.
#include "data/sprite_preflight.h"

#include <string>

namespace kestrin {

VornSpritePreflightError::~VornSpritePreflightError() = default;

namespace {

// Cell header fields.
constexpr std::size_t kHeaderBytes = 8;
// Placeholder cells of loose program sprites.
constexpr unsigned kPlaceholderY = 0x3FFF;
// The decoder's work line holds a cell of up to 320 pixels plus 319 of run.
constexpr unsigned kMaxWidth = 320;
constexpr unsigned kWorkLineSlack = 319;
// Offsets must leave room for the framebuffer inside the 16-bit coordinates.
constexpr unsigned kMaxRight = 0x7FFF - 320;
constexpr unsigned kMaxBottom = 0x7FFF - 200;

[[noreturn]] void fail(const char* reason) {
    throw VornSpritePreflightError(std::string("M16 sprite preflight: ") + reason);
}

unsigned le16(const std::uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }

struct Cell {
    unsigned xOffset, width, yOffset, height;
};

Cell cellAt(const std::uint8_t* data, std::size_t offset) {
    const std::uint8_t* h = data + offset;
    return Cell{le16(h), le16(h + 2), le16(h + 4), le16(h + 6)};
}

// The opcodes of one row: `row` points at its x offset byte, `length` bytes
// long, `rowAt` is the row's position in the image.
void checkRow(const std::uint8_t* data, std::size_t size, std::size_t rowAt, unsigned length, unsigned width) {
    const std::uint8_t* row = data + rowAt;
    const unsigned xo = row[0];
    if (xo > width) fail("row offset exceeds cell width");
    unsigned x = xo;
    unsigned count = 1;
    const auto need = [&](unsigned operands) {
        if (count + operands > length) fail("compressed operand crosses row boundary");
    };
    while (count < length) {
        const unsigned b = row[count++];
        const unsigned n = b & 0x1F;
        unsigned run = 0;
        switch (b >> 5) {
        case 0:
        case 1:
            need(b + 1);
            count += b + 1;
            run = b + 1;
            break;
        case 2:
            need(1);
            count += 1;
            run = n + 3;
            break;
        case 3: {
            need(2);
            const std::size_t distance = le16(row + count);
            count += 2;
            run = n + 4;
            const std::size_t after = rowAt + count;
            if (distance > after || size - (after - distance) < run) fail("stream-copy source outside resource");
            break;
        }
        case 4:
            need(2);
            count += 2;
            run = 2 * n + 4;
            break;
        case 5:
            run = n + 1;
            break;
        default:
            need(1);
            count += 1;
            run = (b & 7) + 3;
            break;
        }
        if (x + run > width + kWorkLineSlack) fail("compressed run exceeds drawer work line");
        x += run;
    }
}

void checkCellDeeply(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    const Cell cell = cellAt(data, offset);
    if (cell.width > kMaxWidth || cell.xOffset + cell.width > kMaxRight || cell.yOffset + cell.height > kMaxBottom)
        fail("cell dimensions/offsets exceed normal drawer bounds");
    std::size_t pos = offset + kHeaderBytes;
    unsigned rows = 0;
    while (rows < cell.height) {
        if (pos >= size) fail("truncated row length");
        const unsigned length = data[pos++];
        if (length == 0) {
            if (pos >= size) fail("truncated row skip");
            rows += data[pos++] + 1u;
            continue;
        }
        if (size - pos < length) fail("truncated compressed row");
        checkRow(data, size, pos, length, cell.width);
        pos += length;
        rows += 1;
    }
}

}  // namespace

bool isVornPlaceholderCell(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    if (data == nullptr || offset > size || size - offset < kHeaderBytes) return false;
    const Cell cell = cellAt(data, offset);
    return cell.yOffset > kPlaceholderY || cell.height == 0;
}

void validateVornObjectSprite(const std::vector<std::uint8_t>& bytes, std::size_t frame, bool lenient) {
    const std::size_t size = bytes.size();
    const std::uint8_t* data = bytes.data();
    if (size == 0) fail("empty resource");
    if (size < 2) fail("truncated word/header");
    const std::size_t frames = le16(data);
    if (frames == 0) fail("empty frame directory");
    const std::size_t directoryEnd = 4 * frames + 2;
    if (size < directoryEnd) fail("truncated frame directory");
    if (frame >= frames) fail("requested frame out of range");

    for (std::size_t j = 0; j < frames; ++j) {
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t at = 2 + 4 * j + 2 * c;
            if (size - at < 2) fail("truncated word/header");
            const std::size_t offset = le16(data + at);
            // A second offset of 0 means one cell; a first offset of 0 is a cell at 0.
            if (c == 1 && offset == 0) break;
            if (offset > size || size - offset < kHeaderBytes) fail("invalid cell offset/header");
            if (lenient && isVornPlaceholderCell(data, size, offset)) continue;
            if (offset < directoryEnd) fail("invalid cell offset/header");
            if (j == frame) checkCellDeeply(data, size, offset);
        }
    }
}

}  // namespace kestrin
