// Builds BMP files for the image tests, independent of the BMP writer. Every
// header field can be set, including a file without the 14-byte file header
// (a headerless DIB), information headers of 40 to 124 bytes, and a pixel
// data offset or size of 0. The defaults give a valid 2 × 2 8-bit bitmap with
// a two-colour palette; the offsets and sizes that are not set are computed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

using Bytes = std::vector<std::uint8_t>;

struct BmpFile {
	bool fileHeader = true;
	std::uint16_t magic = 0x4D42;             // "BM" as stored (little-endian)
	std::optional<std::uint32_t> fileSize;    // default: the whole file
	std::optional<std::uint32_t> dataOffset;  // default: right after the palette and gap
	std::uint32_t headerSize = 40;            // the bytes past 40 are written as zeros
	std::uint32_t width = 2;
	std::int32_t height = 2;
	std::uint16_t planes = 1;
	std::uint16_t bitsPerPixel = 8;
	std::uint32_t compression = 0;            // as stored; see fourcc()
	std::optional<std::uint32_t> imageSize;   // default: the pixel bytes
	std::optional<std::uint32_t> colorsUsed;  // default: the palette's entries
	std::vector<std::array<std::uint8_t, 3>> palette = {{0, 0, 0}, {255, 255, 255}};  // RGB
	Bytes gap;                                // bytes between the palette and the pixels
	Bytes pixels = {0, 1, 0, 0, 1, 0, 0, 0};  // the pixel data as stored

	Bytes build() const;
};

// The stored compression field of a four-character code such as "cvid".
std::uint32_t fourcc(const char *code);

// Stored rows of an uncompressed bitmap: the rows given top-down are written
// bottom-up, each padded with zeros to a multiple of 4 bytes.
Bytes bmpRows(const std::vector<Bytes> &topDown);

} // namespace kestrin::test
