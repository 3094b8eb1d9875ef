// Sprite resources and the cell decoder: the frame index of a sprite file,
// the row decoder with its work line, mask scaling, enlargement, mirroring,
// clip windows and the seven pixel drawers. Every cell is walked once without
// drawing to prove that its rows, runs and back-references stay inside the
// file image and the work line; only then is it drawn, so a broken cell
// draws nothing at all.
#include "data/sprites.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "common/fatal.h"
#include "common/file.h"
#include "common/str.h"
#include "data/kv_engine.h"
#include "image/bmp.h"
#include "image/png.h"

namespace KV::Shared::Vorn {

int SpriteResource::_clippedBottom = 0;

namespace {

// The decoder's work line: a row is decoded into entries 320 onward (the
// entries before give mirrored runs room to start left of the cell).
constexpr int kLineSize = 960;
constexpr int kLineOrigin = 320;
// Cells wider than this cannot be read back out of the work line.
constexpr int kMaxCellWidth = kLineSize - kLineOrigin;
constexpr int kTransparent = -1;
constexpr std::size_t kCellHeaderBytes = 8;
// Surfaces are sized by int16.
constexpr int kMaxSurfaceSide = 0x7FFF;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint16_t rotateLeft1(std::uint16_t mask) {
    return static_cast<std::uint16_t>((mask << 1) | (mask >> 15));
}

// A replacement picture of one frame, looked up in the search set as
// "gfx/<folder>/imageNN.png", then ".bmp"; a file that does not open or
// decode is passed over and the frame keeps its cells.
void probeReplacement(const Common::String& folder, int frame, Graphics::ManagedSurface& picture) {
    Image::PNGDecoder png;
    Image::BitmapDecoder bmp;
    const std::pair<const char*, Image::ImageDecoder*> kinds[] = {{"png", &png}, {"bmp", &bmp}};
    for (const auto& [extension, decoder] : kinds) {
        const Common::Path name(Common::String::format("gfx/%s/image%.2d.%s", folder.c_str(), frame, extension));
        if (!Common::File::exists(name)) continue;
        Common::File file;
        if (file.open(name) && decoder->loadStream(file)) {
            picture.copyFrom(*decoder->getSurface());
            return;
        }
    }
}

struct CellHeader {
    int xOffset = 0;
    int width = 0;
    int yOffset = 0;
    int height = 0;
};

// Why a cell was refused; the texts go into the warning.
enum class RowFault { None, RowLength, RowSkip, RowBytes, OperandCrossesRow, RunOutsideLine, CopyOutsideImage };

const char* faultText(RowFault fault) {
    switch (fault) {
    case RowFault::RowLength: return "a row length lies past the end of the file image";
    case RowFault::RowSkip: return "a row skip count lies past the end of the file image";
    case RowFault::RowBytes: return "a row runs past the end of the file image";
    case RowFault::OperandCrossesRow: return "an opcode's operands cross the end of its row";
    case RowFault::RunOutsideLine: return "a run leaves the decoder's work line";
    case RowFault::CopyOutsideImage: return "a back-reference reaches outside the file image";
    case RowFault::None: break;
    }
    return "";
}

// n entries of the work line from `at` set to v, eight at a time where it
// can: runs of one value are the commonest opcode of scenery.
void fillEntries(int* at, int n, int v) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        for (int i = 0; i < 8; ++i) at[k + i] = v;
    }
    for (; k < n; ++k) at[k] = v;
}

// Decodes the rowBytes bytes of one row that start at pos (its x offset
// byte) into the work line, or with kWrite false only proves that decoding
// them would stay inside the row, the work line and the file image. The
// caller has checked that the row's bytes lie inside the image. The
// direction is fixed at compile time, so every run is one contiguous block
// of the line, written front to back or back to front.
template<bool kWrite, bool kFlipped>
RowFault decodeRowAs(const std::uint8_t* data, std::size_t size, std::size_t pos, int rowBytes, int width,
                     int* line) {
    const std::uint8_t* row = data + pos;
    const int xo = row[0];
    constexpr int step = kFlipped ? -1 : 1;
    int p = kFlipped ? width + kLineOrigin - 1 - xo : kLineOrigin + xo;
    int count = 1;

    // A run of n pixels from p must lie inside the work line at both ends.
    const auto fits = [&](int n) {
        const int last = p + step * (n - 1);
        return p >= 0 && p < kLineSize && last >= 0 && last < kLineSize;
    };
    const auto operands = [&](int n) { return count + n <= rowBytes; };
    // The n entries a run covers from p, in the line's own order.
    const auto block = [&](int n) { return kFlipped ? line + p - (n - 1) : line + p; };
    // Entry k of the run from p takes src[k].
    const auto copyRun = [&](const std::uint8_t* src, int n) {
        if constexpr (kFlipped) {
            std::reverse_copy(src, src + n, block(n));
        } else {
            std::copy(src, src + n, block(n));
        }
    };

    while (count < rowBytes) {
        const int b = row[count++];
        const int n = b & 0x1F;
        switch (b >> 5) {
        case 0:
        case 1: {
            const int len = b + 1;
            if (!operands(len)) return RowFault::OperandCrossesRow;
            if (!fits(len)) return RowFault::RunOutsideLine;
            if constexpr (kWrite) copyRun(row + count, len);
            p += step * len;
            count += len;
            break;
        }
        case 2: {
            const int len = n + 3;
            if (!operands(1)) return RowFault::OperandCrossesRow;
            if (!fits(len)) return RowFault::RunOutsideLine;
            if constexpr (kWrite) fillEntries(block(len), len, row[count]);
            p += step * len;
            count += 1;
            break;
        }
        case 3: {
            const int len = n + 4;
            if (!operands(2)) return RowFault::OperandCrossesRow;
            if (!fits(len)) return RowFault::RunOutsideLine;
            const std::size_t distance = le16(row + count);
            count += 2;
            // The copy starts `distance` bytes before the byte after the operand.
            const std::size_t after = pos + static_cast<std::size_t>(count);
            if (distance > after || after - distance + static_cast<std::size_t>(len) > size)
                return RowFault::CopyOutsideImage;
            if constexpr (kWrite) copyRun(data + (after - distance), len);
            p += step * len;
            break;
        }
        case 4: {
            const int pairs = n + 2;
            if (!operands(2)) return RowFault::OperandCrossesRow;
            if (!fits(2 * pairs)) return RowFault::RunOutsideLine;
            if constexpr (kWrite) {
                const int first = row[count];
                const int second = row[count + 1];
                for (int k = 0; k < pairs; ++k) {
                    line[p + step * 2 * k] = first;
                    line[p + step * (2 * k + 1)] = second;
                }
            }
            p += step * 2 * pairs;
            count += 2;
            break;
        }
        case 5: {
            const int len = n + 1;
            if (!fits(len)) return RowFault::RunOutsideLine;
            if constexpr (kWrite) fillEntries(block(len), len, kTransparent);
            p += step * len;
            break;
        }
        default: {  // 6 and 7: a ramp from p by alternating pattern steps
            const int len = (b & 7) + 3;
            if (!operands(1)) return RowFault::OperandCrossesRow;
            if (!fits(len)) return RowFault::RunOutsideLine;
            if constexpr (kWrite) {
                const int pattern = (b >> 2) & 0x0E;
                int v = row[count];
                for (int k = 0; k < len; ++k, p += step) {
                    // The ramp may leave 0..255; a value of −1 reads as transparent.
                    line[p] = v;
                    v += PATTERN_STEPS[static_cast<std::size_t>(pattern + (k & 1))];
                }
            } else {
                p += step * len;
            }
            count += 1;
            break;
        }
        }
    }
    return RowFault::None;
}

template<bool kWrite>
RowFault decodeRow(const std::uint8_t* data, std::size_t size, std::size_t pos, int rowBytes, int width,
                   bool flipped, int* line) {
    return flipped ? decodeRowAs<kWrite, true>(data, size, pos, rowBytes, width, line)
                   : decodeRowAs<kWrite, false>(data, size, pos, rowBytes, width, line);
}

// Walks every row of a cell as the decoder will, without drawing.
RowFault checkCellRows(const std::uint8_t* data, std::size_t size, std::size_t pos, const CellHeader& cell,
                       bool flipped) {
    int rowsLeft = cell.height;
    while (rowsLeft > 0) {
        if (pos >= size) return RowFault::RowLength;
        const int rowBytes = data[pos++];
        if (rowBytes == 0) {
            if (pos >= size) return RowFault::RowSkip;
            rowsLeft -= data[pos++];
        } else {
            if (static_cast<std::size_t>(rowBytes) > size - pos) return RowFault::RowBytes;
            const RowFault fault = decodeRow<false>(data, size, pos, rowBytes, cell.width, flipped, nullptr);
            if (fault != RowFault::None) return fault;
            pos += static_cast<std::size_t>(rowBytes);
        }
        rowsLeft -= 1;
    }
    return RowFault::None;
}

// Draws one already checked row of an unscaled, unenlarged cell with the
// plain drawer straight into the target row, a run at a time: the pixels
// and the changed columns are those the work line and the column walk give.
// Entry e of the row lands on column x + e; only entries in [0, width) whose
// column lies in [clipLeft, clipRight) are drawn.
void drawPlainRow(const std::uint8_t* data, std::size_t pos, int rowBytes, int width, bool flipped,
                  std::uint8_t* out, int x, int clipLeft, int clipRight, int& minX, int& maxX) {
    const int lo = std::max(0, clipLeft - x);
    const int hi = std::min(width, clipRight - x);
    if (lo >= hi) return;
    const std::uint8_t* row = data + pos;
    const int xo = row[0];
    const int step = flipped ? -1 : 1;
    int e = flipped ? width - 1 - xo : xo;

    // The visible part [kb, ke) of a run of len pixels from entry e, and
    // the leftmost target pixel it covers; false when none is visible.
    int kb = 0;
    int ke = 0;
    std::uint8_t* left = nullptr;
    const auto visible = [&](int len) {
        if (flipped) {
            kb = std::max(0, e - hi + 1);
            ke = std::min(len, e - lo + 1);
        } else {
            kb = std::max(0, lo - e);
            ke = std::min(len, hi - e);
        }
        if (kb >= ke) return false;
        const int first = flipped ? x + e - (ke - 1) : x + e + kb;
        left = out + first;
        minX = std::min(minX, first);
        maxX = std::max(maxX, first + (ke - kb));
        return true;
    };
    const auto copy = [&](const std::uint8_t* src) {
        if (flipped)
            std::reverse_copy(src + kb, src + ke, left);
        else
            std::copy(src + kb, src + ke, left);
    };

    int count = 1;
    while (count < rowBytes) {
        const int b = row[count++];
        const int n = b & 0x1F;
        int len = 0;
        switch (b >> 5) {
        case 0:
        case 1:
            len = b + 1;
            if (visible(len)) copy(row + count);
            count += len;
            break;
        case 2:
            len = n + 3;
            if (visible(len)) std::fill(left, left + (ke - kb), row[count]);
            count += 1;
            break;
        case 3: {
            len = n + 4;
            const std::size_t distance = le16(row + count);
            count += 2;
            if (visible(len)) copy(data + (pos + static_cast<std::size_t>(count) - distance));
            break;
        }
        case 4:
            len = 2 * (n + 2);
            if (visible(len)) {
                const std::uint8_t pair[2] = {row[count], row[count + 1]};
                for (int k = kb; k < ke; ++k) out[x + e + step * k] = pair[k & 1];
            }
            count += 2;
            break;
        case 5: len = n + 1; break;
        default: {  // a ramp: its values are cumulative and −1 is transparent
            len = (b & 7) + 3;
            const int pattern = (b >> 2) & 0x0E;
            int v = row[count];
            for (int k = 0; k < len; ++k) {
                const int entry = e + step * k;
                if (v != kTransparent && entry >= lo && entry < hi) {
                    const int column = x + entry;
                    out[column] = static_cast<std::uint8_t>(v);
                    minX = std::min(minX, column);
                    maxX = std::max(maxX, column + 1);
                }
                v += PATTERN_STEPS[static_cast<std::size_t>(pattern + (k & 1))];
            }
            count += 1;
            break;
        }
        }
        e += step * len;
    }
}

// Integer rectangle used while clipping; the sprite's coordinates can leave
// the int16 range of Common::Rect before they are clipped.
struct Box {
    int left, top, right, bottom;
    void intersect(const Box& o) {
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::min(right, o.right);
        bottom = std::min(bottom, o.bottom);
    }
    bool empty() const { return left >= right || top >= bottom; }
};

// Whether the drawer index lies inside the chosen drawer's tables.
bool drawerIndexFits(std::uint32_t drawer, std::uint32_t index) {
    switch (drawer) {
    case 0x100: return index < DRAWER1_OFFSET.size();
    case 0x200: return index < DRAWER2_MASK2.size();
    case 0x300: return index < DRAWER3_MASK.size();
    case 0x400: return index < DRAWER4_THRESHOLD.size();
    case 0x500: return index < DRAWER5_THRESHOLD.size();
    case 0x600: return index < DRAWER6_MASK.size();
    default: return true;
    }
}

}  // namespace

void spriteRandomStep(std::uint16_t& a, std::uint16_t& b) {
    const unsigned carry = a >> 15;
    a = static_cast<std::uint16_t>(2u * a - b - carry);
    const unsigned out1 = b & 1u;
    std::uint16_t r = static_cast<std::uint16_t>((carry << 15) | (b >> 1));
    r = static_cast<std::uint16_t>((out1 << 15) | (r >> 1));
    b = static_cast<std::uint16_t>(r ^ a);
}

SpriteResource::SpriteResource(const SpriteResource& src)
    : _index(src._index), _filesize(src._filesize), _data(src._data) {}

SpriteResource& SpriteResource::operator=(const SpriteResource& src) {
    if (this != &src) {
        _checkedCells.clear();
        _index = src._index;
        _filesize = src._filesize;
        _data = src._data;
    }
    return *this;
}

SpriteResource::~SpriteResource() {
    clear();
}

void SpriteResource::clear() {
    _checkedCells.clear();
    _data.clear();
    _data.shrink_to_fit();
    _filesize = 0;
    _index.clear();
}

bool SpriteResource::load(Common::SeekableReadStream& stream) {
    clear();
    const std::int64_t streamSize = stream.size();
    const Common::String name = _filename.toString();
    if (streamSize < 0 || streamSize > static_cast<std::int64_t>(UINT32_MAX)) {
        warning("Sprite file %s has an unusable size", name.c_str());
        return false;
    }
    _filesize = static_cast<std::size_t>(streamSize);
    // A short read leaves zeros behind; the index checks below use the size.
    _data.assign(_filesize, 0);
    stream.seek(0);
    if (_filesize > 0) stream.read(_data.data(), static_cast<std::uint32_t>(_filesize));
    stream.seek(0);

    if (_filesize < 2) {
        warning("Sprite file %s is too short for its frame count", name.c_str());
        clear();
        return false;
    }
    const std::size_t frames = le16(_data.data());
    if (2 + 4 * frames > _filesize) {
        warning("Sprite file %s: the directory of %zu frames runs past the end of its %zu bytes", name.c_str(),
                frames, _filesize);
        clear();
        return false;
    }
    _index.resize(static_cast<std::uint32_t>(frames));
    const Common::String folder = _filename.baseName();
    for (std::size_t k = 0; k < frames; ++k) {
        IndexEntry& entry = _index[static_cast<std::uint32_t>(k)];
        entry._offset1 = le16(_data.data() + 2 + 4 * k);
        entry._offset2 = le16(_data.data() + 4 + 4 * k);
        probeReplacement(folder, static_cast<int>(k), entry._override);
    }
    return true;
}

void SpriteResource::draw(XSurface& dest, int frame, const Common::Point& destPos, const Common::Rect& bounds,
                          std::uint32_t flags, int scale) const {
    if (!bounds.isValidRect()) {
        warning("Sprite draw refused: the bounds are not a valid rectangle");
        return;
    }
    Common::Rect r = bounds;
    if (flags & FLAG_BOTTOM_CLIPPED) {
        const int bottom = std::clamp(_clippedBottom, 0, kMaxSurfaceSide);
        r.clip(Common::Rect(0, 0, 320, static_cast<int16>(bottom)));
    }
    if (frame < 0 || static_cast<std::size_t>(frame) >= _index.size()) return;

    const IndexEntry& entry = _index[static_cast<std::uint32_t>(frame)];
    if (!entry._override.empty()) {
        // A replacement picture is drawn as it is: no scale, flip or clip window.
        if (flags & FLAG_RESIZE) dest.create(entry._override.w, entry._override.h);
        dest.blitFrom(entry._override, destPos);
        return;
    }
    drawCell(_data.data(), _filesize, dest, entry._offset1, destPos, r, flags, scale, true, &_checkedCells);
    if (entry._offset2 != 0)
        drawCell(_data.data(), _filesize, dest, entry._offset2, destPos, r, flags, scale, true, &_checkedCells);
}

void SpriteResource::draw(XSurface& dest, int frame, const Common::Point& destPos, std::uint32_t flags,
                          int scale) const {
    draw(dest, frame, destPos, Common::Rect(0, 0, dest.w, dest.h), flags, scale);
}

void SpriteResource::draw(XSurface& dest, int frame) const {
    draw(dest, frame, Common::Point(0, 0), 0, 0);
}

void SpriteResource::draw(Graphics::ManagedSurface* dest, int frame, const Common::Point& destPos) const {
    if (dest == nullptr) {
        warning("Sprite draw refused: no destination surface");
        return;
    }
    // A view of the destination's pixels; it owns nothing and frees nothing.
    XSurface view;
    view.setPixels(dest->getPixels());
    view.w = dest->w;
    view.h = dest->h;
    view.pitch = dest->pitch;
    view.format = dest->format;
    draw(view, frame, destPos, 0, 0);
}

Common::Point SpriteResource::getFrameSize(int frame) const {
    if (frame < 0 || static_cast<std::size_t>(frame) >= _index.size()) return Common::Point(0, 0);
    const IndexEntry& entry = _index[static_cast<std::uint32_t>(frame)];
    int w = 0;
    int h = 0;
    const int cells = entry._offset2 != 0 ? 2 : 1;
    for (int c = 0; c < cells; ++c) {
        const std::uint16_t offset = c == 0 ? entry._offset1 : entry._offset2;
        if (static_cast<std::size_t>(offset) + kCellHeaderBytes > _filesize) {
            warning("Sprite file %s: frame %d has a cell header past the end of the file image",
                    _filename.toString().c_str(), frame);
            continue;
        }
        const std::uint8_t* header = _data.data() + offset;
        w = std::max(w, le16(header) + le16(header + 2));
        h = std::max(h, le16(header + 4) + le16(header + 6));
    }
    return Common::Point(static_cast<int16>(std::min(w, kMaxSurfaceSide)),
                         static_cast<int16>(std::min(h, kMaxSurfaceSide)));
}

int SpriteResource::getScaledVal(int count, std::uint16_t& mask) {
    if (count <= 0) return 0;
    // Sixteen rotations bring the mask back, each full turn yielding its set bits.
    int result = std::popcount(static_cast<unsigned>(mask)) * (count / 16);
    for (int k = count % 16; k > 0; --k) {
        result += mask >> 15;
        mask = rotateLeft1(mask);
    }
    return result;
}

void SpriteResource::drawPixel2(std::uint8_t* pixels, std::ptrdiff_t dest, std::uint8_t v, std::uint16_t& a,
                                std::uint16_t& b, std::uint8_t mask1, std::uint8_t mask2, std::ptrdiff_t lineStart,
                                std::ptrdiff_t lineEnd, std::ptrdiff_t areaStart, std::ptrdiff_t areaEnd,
                                int pitch) {
    spriteRandomStep(a, b);
    const unsigned m = static_cast<unsigned>(mask1 & mask2);
    const std::ptrdiff_t across = dest + DRAWER2_DELTA[((b & m) >> 1) & 0x3F];
    if (across < lineStart || across >= lineEnd) return;
    const std::ptrdiff_t target =
        across + static_cast<std::ptrdiff_t>(DRAWER2_DELTA[(((b >> 8) & m) >> 1) & 0x3F]) * pitch;
    if (target < areaStart || target >= areaEnd) return;
    pixels[target] = v;
}

void SpriteResource::drawPixel3(std::uint8_t& dest, std::uint8_t v, std::uint16_t mask, std::uint16_t offset,
                                const std::uint8_t* palette) {
    const std::uint8_t t = static_cast<std::uint8_t>((v & mask) - offset + (dest & 0x0F));
    unsigned d = dest;
    if (t >= 128)
        d &= 0xF0;
    else if (t <= 15)
        d = (d & 0xF0) | t;
    else
        d |= 0x0F;
    // Never land on a black entry: step up the ramp past them.
    while (d != 255 && palette[d * 3] == 0 && palette[d * 3 + 1] == 0 && palette[d * 3 + 2] == 0) ++d;
    dest = static_cast<std::uint8_t>(d);
}

void SpriteResource::drawPixel5(std::uint8_t& dest, std::uint8_t v, std::uint16_t& a, std::uint16_t& b,
                                std::uint16_t threshold) {
    spriteRandomStep(a, b);
    if (b > threshold) dest = v;
}

bool SpriteResource::drawSprite(const std::uint8_t* data, std::size_t size, XSurface& dest,
                                std::uint16_t cellOffset, const Common::Point& pos, const Common::Rect& bounds,
                                std::uint32_t flags, int scale) {
    return drawCell(data, size, dest, cellOffset, pos, bounds, flags, scale, true);
}

bool SpriteResource::drawSpriteByColumns(const std::uint8_t* data, std::size_t size, XSurface& dest,
                                         std::uint16_t cellOffset, const Common::Point& pos,
                                         const Common::Rect& bounds, std::uint32_t flags, int scale) {
    return drawCell(data, size, dest, cellOffset, pos, bounds, flags, scale, false);
}

bool SpriteResource::drawCell(const std::uint8_t* data, std::size_t size, XSurface& dest, std::uint16_t cellOffset,
                              const Common::Point& pos, const Common::Rect& bounds, std::uint32_t flags, int scale,
                              bool byRuns, std::unordered_set<std::uint32_t>* checked) {
    assert((scale & SCALE_MASK) < 16);
    const int scaleIndex = scale & SCALE_MASK;
    if (scaleIndex >= 16) {
        warning("Sprite draw refused: scale index %d", scaleIndex);
        return false;
    }
    const std::uint32_t drawer = flags & DRAWER_MASK;
    const std::uint32_t drawerIndex = flags & DRAWER_INDEX_MASK;
    if (!drawerIndexFits(drawer, drawerIndex)) {
        warning("Sprite draw refused: drawer 0x%03x has no index %u", drawer, drawerIndex);
        return false;
    }
    KV::KVEngine* engine = KV::g_engine;
    if (drawer == 0x200 || drawer == 0x500) {
        assert(engine != nullptr);
        if (engine == nullptr) {
            warning("Sprite draw refused: drawer 0x%03x needs the engine's random source", drawer);
            return false;
        }
    }
    if (dest.format.bytesPerPixel != 1 || dest.pitch < dest.w) {
        warning("Sprite draw refused: the target is not an 8-bit surface");
        return false;
    }
    if (!bounds.isValidRect()) {
        warning("Sprite draw refused: the bounds are not a valid rectangle");
        return false;
    }
    if (data == nullptr || size < kCellHeaderBytes || cellOffset > size - kCellHeaderBytes) {
        warning("Sprite cell at offset %u: its header lies past the end of the %zu-byte file image",
                static_cast<unsigned>(cellOffset), size);
        return false;
    }

    const std::uint8_t* header = data + cellOffset;
    CellHeader cell;
    cell.xOffset = le16(header);
    cell.width = le16(header + 2);
    cell.yOffset = le16(header + 4);
    cell.height = le16(header + 6);
    if (cell.width > kMaxCellWidth) {
        warning("Sprite cell at offset %u: width %d exceeds the decoder's %d-pixel work line",
                static_cast<unsigned>(cellOffset), cell.width, kMaxCellWidth);
        return false;
    }

    const bool enlarge = (scale & SCALE_ENLARGE) != 0;
    const bool flipped = (flags & FLAG_HORIZ_FLIPPED) != 0;
    const int advance = enlarge ? 2 : 1;
    // Unscaled plain draws, the common case, copy whole runs into the row.
    const bool plainDrawer = drawer == 0 || drawer > 0x600;
    const bool runs = byRuns && plainDrawer && scaleIndex == 0 && !enlarge;

    std::uint16_t xMask = SCALE_TABLE[static_cast<std::size_t>(scaleIndex)];
    std::uint16_t yMask = xMask;
    int x = pos.x + getScaledVal(cell.xOffset, xMask);
    x += static_cast<int>(static_cast<unsigned>(cell.width - getScaledVal(cell.width, xMask)) / 2u);
    int y = pos.y + getScaledVal(cell.yOffset, yMask);

    // The surface the cell will be drawn on, after any growth.
    int targetW = dest.w;
    int targetH = dest.h;
    bool grow = false;
    Box clip{bounds.left, bounds.top, bounds.right, bounds.bottom};
    if (flags & FLAG_RESIZE) {
        const int needW = cell.xOffset + cell.width;
        const int needH = cell.yOffset + cell.height;
        if (dest.w < needW || dest.h < needH) {
            if (needW > kMaxSurfaceSide || needH > kMaxSurfaceSide) {
                warning("Sprite cell at offset %u: a surface of %d by %d pixels cannot be made",
                        static_cast<unsigned>(cellOffset), needW, needH);
                return false;
            }
            grow = true;
            targetW = needW;
            targetH = needH;
        }
        clip = Box{0, 0, targetW, targetH};
    }
    if (flags & FLAG_SCENE_CLIPPED) clip.intersect(Box{8, 8, 223, 141});
    // Never past the surface, whatever the bounds say.
    clip.intersect(Box{0, 0, targetW, targetH});

    const std::size_t rowsStart = cellOffset + kCellHeaderBytes;
    const std::uint32_t checkKey = (std::uint32_t{cellOffset} << 1) | (flipped ? 1U : 0U);
    if (checked == nullptr || !checked->contains(checkKey)) {
        const RowFault fault = checkCellRows(data, size, rowsStart, cell, flipped);
        if (fault != RowFault::None) {
            warning("Sprite cell at offset %u refused: %s", static_cast<unsigned>(cellOffset), faultText(fault));
            return false;
        }
        if (checked != nullptr) checked->insert(checkKey);
    }

    if (grow) dest.create(static_cast<int16>(targetW), static_cast<int16>(targetH));
    std::uint8_t* pixels = static_cast<std::uint8_t*>(dest.getPixels());
    if (pixels == nullptr || clip.empty()) return true;
    const int pitch = dest.pitch;
    const int surfaceW = dest.w;
    const int surfaceH = dest.h;

    // Columns kept by the scale mask that land inside the clip window: the
    // work-line entry and the target column of each; the same for every row.
    struct Column {
        int entry;
        int xp;
    };
    std::array<Column, kMaxCellWidth> columns;
    int columnCount = 0;
    {
        int xp = x;
        std::uint16_t mask = xMask;
        for (int i = 0; i < cell.width; ++i) {
            const bool keep = (mask & 0x8000) != 0;
            mask = rotateLeft1(mask);
            if (!keep) continue;
            if (xp >= clip.left && xp < clip.right) columns[static_cast<std::size_t>(columnCount++)] = {i, xp};
            xp += advance;
        }
    }

    // The scatter drawer's windows, as byte offsets into the pixels; the area
    // is the bounds kept inside the surface.
    Box area{bounds.left, bounds.top, bounds.right, bounds.bottom};
    area.intersect(Box{0, 0, surfaceW, surfaceH});
    const std::ptrdiff_t areaStart = static_cast<std::ptrdiff_t>(area.top) * pitch + area.left;
    const std::ptrdiff_t areaEnd = static_cast<std::ptrdiff_t>(area.bottom - 1) * pitch + area.right;
    const bool sceneClipped = (flags & FLAG_SCENE_CLIPPED) != 0;
    const int lineLeft = sceneClipped ? 8 : bounds.left;
    const int lineRight = sceneClipped ? 223 : bounds.right;


    Box dirty{320, 200, 0, 0};
    int line[kLineSize];
    std::size_t pos8 = rowsStart;
    int rowsLeft = cell.height;
    while (rowsLeft > 0) {
        const int rowBytes = data[pos8++];
        if (rowBytes == 0) {
            const int skip = data[pos8++];
            y += getScaledVal(skip + 1, yMask);
            rowsLeft -= skip;
            rowsLeft -= 1;
            continue;
        }
        const bool keepRow = (yMask & 0x8000) != 0;
        yMask = rotateLeft1(yMask);
        if (!keepRow) {
            pos8 += static_cast<std::size_t>(rowBytes);
        } else if (y < clip.top || y >= clip.bottom) {
            pos8 += static_cast<std::size_t>(rowBytes);
            y += 1;
        } else {
            dirty.top = std::min(dirty.top, y);
            dirty.bottom = std::max(dirty.bottom, y + advance);
            const std::ptrdiff_t rowBase = static_cast<std::ptrdiff_t>(y) * pitch;
            const int* entries = line + kLineOrigin;
            int minX = dirty.left;
            int maxX = dirty.right;
            if (!runs) {
                fillEntries(line + kLineOrigin, cell.width, kTransparent);
                decodeRow<true>(data, size, pos8, rowBytes, cell.width, flipped, line);
            }

            if (runs) {
                drawPlainRow(data, pos8, rowBytes, cell.width, flipped, pixels + rowBase, x, clip.left, clip.right,
                             minX, maxX);
            } else if (drawer == 0 && !enlarge) {
                // Columns run left to right: the first and last drawn give
                // the changed span.
                std::uint8_t* out = pixels + rowBase;
                int first = -1;
                int last = -1;
                for (int c = 0; c < columnCount; ++c) {
                    const Column col = columns[static_cast<std::size_t>(c)];
                    const int v = entries[col.entry];
                    if (v == kTransparent) continue;
                    out[col.xp] = static_cast<std::uint8_t>(v);
                    if (first < 0) first = col.xp;
                    last = col.xp;
                }
                if (first >= 0) {
                    minX = std::min(minX, first);
                    maxX = std::max(maxX, last + 1);
                }
            } else {
                const bool below = enlarge && y + 1 < surfaceH;
                const std::ptrdiff_t lineStart = rowBase + lineLeft;
                const std::ptrdiff_t lineEnd = rowBase + lineRight;
                int first = -1;
                int last = -1;
                for (int c = 0; c < columnCount; ++c) {
                    const Column col = columns[static_cast<std::size_t>(c)];
                    const int entry = entries[col.entry];
                    if (entry == kTransparent) continue;
                    const std::uint8_t v = static_cast<std::uint8_t>(entry);
                    if (first < 0) first = col.xp;
                    last = col.xp;

                    // The block's pixels in drawing order: D, below D, D + 1,
                    // below D + 1; those outside the surface are dropped.
                    std::ptrdiff_t block[4];
                    int blockSize = 0;
                    const std::ptrdiff_t d = rowBase + col.xp;
                    block[blockSize++] = d;
                    if (enlarge) {
                        const bool right = col.xp + 1 < surfaceW;
                        if (below) block[blockSize++] = d + pitch;
                        if (right) block[blockSize++] = d + 1;
                        if (below && right) block[blockSize++] = d + pitch + 1;
                    }

                    std::uint16_t a = 0;
                    std::uint16_t b = 0;
                    if (drawer == 0x200 || drawer == 0x500) {
                        a = static_cast<std::uint16_t>(engine->getRandomNumber(0xFFFF));
                        b = static_cast<std::uint16_t>(engine->getRandomNumber(0xFFFF));
                    }
                    for (int k = 0; k < blockSize; ++k) {
                        std::uint8_t& px = pixels[block[k]];
                        switch (drawer) {
                        case 0x100:
                            px = static_cast<std::uint8_t>((v & DRAWER1_MASK[drawerIndex]) +
                                                           DRAWER1_OFFSET[drawerIndex]);
                            break;
                        case 0x200:
                            drawPixel2(pixels, block[k], v, a, b, DRAWER2_MASK1[drawerIndex],
                                       DRAWER2_MASK2[drawerIndex], lineStart, lineEnd, areaStart, areaEnd,
                                       pitch);
                            break;
                        case 0x300:
                            // Shading reads the platform palette; this program
                            // has none, which reads as all black, for which
                            // shading draws nothing.
                            break;
                        case 0x400:
                            if ((v & 0x0F) >= DRAWER4_THRESHOLD[drawerIndex]) px = v;
                            break;
                        case 0x500: drawPixel5(px, v, a, b, DRAWER5_THRESHOLD[drawerIndex]); break;
                        case 0x600: px = static_cast<std::uint8_t>(v ^ DRAWER6_MASK[drawerIndex]); break;
                        default: px = v; break;
                        }
                    }
                }
                if (first >= 0) {
                    minX = std::min(minX, first);
                    maxX = std::max(maxX, last + advance);
                }
            }
            pos8 += static_cast<std::size_t>(rowBytes);
            dirty.left = minX;
            dirty.right = maxX;
            y += advance;
        }
        rowsLeft -= 1;
    }

    if (dirty.left <= dirty.right && dirty.top <= dirty.bottom) {
        dirty.intersect(Box{0, 0, surfaceW, surfaceH});
        if (!dirty.empty()) {
            dest.addDirtyRect(Common::Rect(static_cast<int16>(dirty.left), static_cast<int16>(dirty.top),
                                           static_cast<int16>(dirty.right), static_cast<int16>(dirty.bottom)));
        }
    }
    return true;
}

}  // namespace KV::Shared::Vorn
