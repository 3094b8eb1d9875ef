// Palette conversion of indexed frames through a 256-entry colour table.
// Where the processor has AVX2, eight pixels are looked up per gather;
// otherwise a portable loop looks up eight pixels per block and stores the
// block at once.
#include "platform/frame_upload.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KESTRIN_UPLOAD_AVX2 1
#endif

namespace kestrin {

namespace {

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
__attribute__((target("avx2"))) void convertAvx2(const std::uint32_t* colours, const std::uint8_t* in,
                                                 std::uint32_t* out, std::size_t count) {
    const int* table = reinterpret_cast<const int*>(colours);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m256i first = _mm256_cvtepu8_epi32(bytes);
        const __m256i second = _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_i32gather_epi32(table, first, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_i32gather_epi32(table, second, 4));
    }
    convertScalar(colours, in + i, out + i, count - i);
}

bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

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

}  // namespace kestrin
