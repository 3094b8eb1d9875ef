// Palette conversion of indexed frames through a 256-entry colour table.
// Where the processor has AVX2, eight pixels are looked up per gather;
// otherwise a portable loop looks up eight pixels per block and stores the
// block at once. The changed area compares whole rows first, so an unchanged
// picture costs one pass of memory compares.
#include "platform/frame_upload.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Each conversion packs the frame's palette into a table of 256 ARGB values on the stack, then
// hands table, pixels and output to one of two loops that give the same result. The AVX2 loop
// leaves its last pixels to the scalar one. The only lasting state is the cached answer to the
// processor check. The area functions find what changed between converted pictures, join areas and
// cut them to the frame.
#define KESTRIN_UPLOAD_AVX2 1
#endif

namespace kestrin {

namespace {

// Also finishes what convertAvx2 leaves over. A count of 19 gives two blocks and three single
// lookups; a count of 0 writes nothing.
void convertScalar(const std::uint32_t* colours, const std::uint8_t* in, std::uint32_t* out, std::size_t count) {
    std::size_t i = 0;
    // Eight independent lookups gathered in a local block and stored with one
    // unaligned copy: the compiler packs them into vector stores, where a
    // per-pixel store or shift-and-combine of pixel pairs is bound by the
    // store and arithmetic ports.
    for (; i + 8 <= count; i += 8) {
        std::uint32_t block[8];
        for (int k = 0; k < 8; ++k) block[k] = colours[in[i + k]];
        std::memcpy(out + i, block, sizeof block);
    }
    for (; i < count; ++i) out[i] = colours[in[i]];
}

#ifdef KESTRIN_UPLOAD_AVX2
// The target attribute allows AVX2 instructions in this function alone, whatever the file is
// compiled for, so it may be called only once hasAvx2() has answered true.
__attribute__((target("avx2"))) void convertAvx2(const std::uint32_t* colours, const std::uint8_t* in,
                                                 std::uint32_t* out, std::size_t count) {
    const int* table = reinterpret_cast<const int*>(colours);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m256i first = _mm256_cvtepu8_epi32(bytes);
        // The widening reads only the low eight bytes, so pixels 8 to 15 are shifted down first.
        const __m256i second = _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_i32gather_epi32(table, first, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_i32gather_epi32(table, second, 4));
    }
    // At most 15 pixels remain, and another 16-byte load would read past the end of the input.
    convertScalar(colours, in + i, out + i, count - i);
}

bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

// A palette entry is three bytes, red, green, blue: 1, 2, 3 becomes 0xFF010203. With 256 entries
// every pixel byte is a valid index.
std::array<std::uint32_t, 256> colourTable(const IndexedFrame& frame) {
    std::array<std::uint32_t, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = 0xFF000000u | std::uint32_t{frame.palette[i * 3]} << 16 |
                     std::uint32_t{frame.palette[i * 3 + 1]} << 8 | std::uint32_t{frame.palette[i * 3 + 2]};
    }
    return colours;
}

}  // namespace

void convertIndexedPixelsScalar(const IndexedFrame& frame, std::uint32_t* out) {
    const std::array<std::uint32_t, 256> colours = colourTable(frame);
    convertScalar(colours.data(), frame.pixels.data(), out, frame.pixels.size());
}

void convertIndexedPixels(const IndexedFrame& frame, std::uint32_t* out) {
    const std::array<std::uint32_t, 256> colours = colourTable(frame);
#ifdef KESTRIN_UPLOAD_AVX2
    if (hasAvx2()) {
        convertAvx2(colours.data(), frame.pixels.data(), out, frame.pixels.size());
        return;
    }
#endif
    convertScalar(colours.data(), frame.pixels.data(), out, frame.pixels.size());
}

void convertIndexedPixels(const IndexedFrame& frame, std::vector<std::uint32_t>& out) {
    if (out.size() != frame.pixels.size()) out.resize(frame.pixels.size());
    convertIndexedPixels(frame, out.data());
}


std::optional<FrameArea> changedFrameArea(const std::vector<std::uint32_t>& before,
                                          const std::vector<std::uint32_t>& after, int width, int height) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    if (before.size() != after.size() || after.size() != w * h) return FrameArea{0, 0, width, height};
    const auto rowDiffers = [&](std::size_t y) {
        return std::memcmp(before.data() + y * w, after.data() + y * w, w * sizeof(std::uint32_t)) != 0;
    };
    std::size_t top = 0;
    while (top < h && !rowDiffers(top)) ++top;
    // Also catches a height of 0, and must come before h - 1, which would wrap around. Past this
    // point row `top` differs, so the search up from the bottom needs no bound.
    if (top == h) return std::nullopt;
    std::size_t bottom = h - 1;
    while (!rowDiffers(bottom)) --bottom;
    std::size_t left = w;
    std::size_t right = 0;
    // Rows are compared only outside the columns already found. With left 4 and right 9, an equal
    // row stops at x = 4 and end = 10 and changes neither.
    for (std::size_t y = top; y <= bottom; ++y) {
        const std::uint32_t* was = before.data() + y * w;
        const std::uint32_t* now = after.data() + y * w;
        std::size_t x = 0;
        while (x < left && was[x] == now[x]) ++x;
        left = std::min(left, x);
        std::size_t end = w;
        while (end > right + 1 && was[end - 1] == now[end - 1]) --end;
        right = std::max(right, end - 1);
    }
    return FrameArea{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
                     static_cast<int>(bottom - top + 1)};
}

FrameArea uniteFrameAreas(const FrameArea& a, const FrameArea& b) {
    // An empty area's position is ignored; otherwise a default one would stretch the result to 0,
    // 0.
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return FrameArea{x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

FrameArea clipFrameArea(const FrameArea& area, int width, int height) {
    const int x = std::max(area.x, 0);
    const int y = std::max(area.y, 0);
    // An area at x = -3 with width 10 ends at column 7, so 7 columns remain from x = 0.
    const int right = std::min(area.x + area.w, width);
    const int bottom = std::min(area.y + area.h, height);
    if (right <= x || bottom <= y) return FrameArea{};
    return FrameArea{x, y, right - x, bottom - y};
}

}  // namespace kestrin
