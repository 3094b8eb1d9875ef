// CRC-32 forging by solving for four filler bytes.
#include "support/data/crc_forge.h"

#include <stdexcept>
#include <utility>
#include <zlib.h>

namespace kestrin::test {

namespace {

// The CRC of prefix · filler · suffix from the CRC of the prefix and of the
// suffix, so each trial costs O(log n) instead of a pass over the file.
std::uint32_t crcWithFiller(std::uint32_t prefixCrc, std::uint32_t filler, std::uint32_t suffixCrc,
                            std::size_t suffixSize) {
    const unsigned char f[4] = {static_cast<unsigned char>(filler), static_cast<unsigned char>(filler >> 8),
                                static_cast<unsigned char>(filler >> 16),
                                static_cast<unsigned char>(filler >> 24)};
    const uLong head = crc32(prefixCrc, f, 4);
    return static_cast<std::uint32_t>(crc32_combine(head, suffixCrc, static_cast<z_off_t>(suffixSize)));
}

void forge(std::uint8_t* data, std::size_t size, std::size_t at, std::uint32_t target) {
    if (at > size || size - at < 4) {
        throw std::out_of_range("CRC filler does not fit the buffer");
    }
    const std::size_t suffixSize = size - at - 4;
    const auto prefixCrc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(at)));
    const auto suffixCrc =
        static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), data + at + 4, static_cast<uInt>(suffixSize)));

    // crc(F) = base ^ M·F: column i of M is the change made by filler bit i.
    const std::uint32_t base = crcWithFiller(prefixCrc, 0, suffixCrc, suffixSize);
    std::uint32_t columns[32];
    for (int i = 0; i < 32; ++i) {
        columns[i] = crcWithFiller(prefixCrc, std::uint32_t{1} << i, suffixCrc, suffixSize) ^ base;
    }
    // Gaussian elimination on the augmented rows: row r holds bit r of every
    // column (bits 0-31) and bit r of the wanted change (bit 32).
    const std::uint32_t want = target ^ base;
    std::uint64_t rows[32];
    for (int r = 0; r < 32; ++r) {
        std::uint64_t row = 0;
        for (int c = 0; c < 32; ++c) {
            row |= std::uint64_t{(columns[c] >> r) & 1} << c;
        }
        rows[r] = row | (std::uint64_t{(want >> r) & 1} << 32);
    }
    for (int c = 0; c < 32; ++c) {
        int pivot = c;
        while (pivot < 32 && !((rows[pivot] >> c) & 1)) {
            ++pivot;
        }
        if (pivot == 32) {
            throw std::logic_error("CRC filler system is singular");
        }
        std::swap(rows[c], rows[pivot]);
        for (int r = 0; r < 32; ++r) {
            if (r != c && ((rows[r] >> c) & 1)) {
                rows[r] ^= rows[c];
            }
        }
    }
    std::uint32_t filler = 0;
    for (int c = 0; c < 32; ++c) {
        filler |= static_cast<std::uint32_t>((rows[c] >> 32) & 1) << c;
    }
    for (int i = 0; i < 4; ++i) {
        data[at + i] = static_cast<std::uint8_t>(filler >> (8 * i));
    }
}

}  // namespace

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most 4 GiB per call.
    while (size > 0) {
        const std::size_t chunk = size > 0x40000000 ? 0x40000000 : size;
        crc = crc32(crc, data, static_cast<uInt>(chunk));
        data += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t crc32Of(const std::vector<std::uint8_t>& bytes) { return crc32Of(bytes.data(), bytes.size()); }

std::uint32_t crc32Of(const std::string& bytes) {
    return crc32Of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void forceCrc32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t target) {
    forge(bytes.data(), bytes.size(), at, target);
}

void forceCrc32(std::string& bytes, std::size_t at, std::uint32_t target) {
    forge(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), at, target);
}

}  // namespace kestrin::test
