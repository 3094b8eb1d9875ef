// Builds Cinepak frames: a frame of strips, each strip a list of chunks;
// helpers make codebook chunks (full or selective, colour or grey) and
// vector chunks (all v1, v1/v4 by flag, or with update flags between
// frames), writing the flag words where the decoder will look for them.
// Sizes that are not set are computed; a chunk or strip may carry a stored
// size of its own to make broken frames.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "support/image/bmp_builder.h"

namespace kestrin::test {

struct CinepakEntry {
	std::array<std::uint8_t, 4> y{};
	std::int8_t u = 0;
	std::int8_t v = 0;
};

struct CinepakChunkSpec {
	std::uint8_t id = 0x32;
	Bytes payload;
	std::optional<std::uint32_t> size;  // stored size (with the 4-byte header)
};

struct CinepakStripSpec {
	std::uint16_t id = 0x1000;
	std::uint16_t height = 4;
	std::vector<CinepakChunkSpec> chunks;
	std::optional<std::uint16_t> size;  // stored size (with the 12-byte header)
};

struct CinepakFrameSpec {
	std::uint8_t flags = 0;
	std::uint16_t width = 4;
	std::uint16_t height = 4;
	std::vector<CinepakStripSpec> strips;
	std::optional<std::uint32_t> length;      // default: the whole frame
	std::optional<std::uint16_t> stripCount;  // default: the strips given
	Bytes afterHeader;                        // bytes between the header and the first strip

	Bytes build() const;
};

// A codebook chunk loading entries 0, 1, ... in order. The id picks v1
// (bit 1) or v4 and grey entries (bit 2: lumas only).
CinepakChunkSpec cinepakCodebook(std::uint8_t id, const std::vector<CinepakEntry> &entries);
// A selective codebook chunk (id with bit 0) that loads exactly the given entries.
CinepakChunkSpec cinepakSelectiveCodebook(std::uint8_t id, const std::map<int, CinepakEntry> &entries);

// One block of a vector chunk: skipped (between frames only), v1 with one
// index, or v4 with four (top-left, top-right, bottom-left, bottom-right).
struct CinepakBlock {
	bool update = true;
	bool v4 = false;
	std::array<std::uint8_t, 4> index{};

	static CinepakBlock skip() { return {false, false, {}}; }
	static CinepakBlock v1(std::uint8_t e) { return {true, false, {e, 0, 0, 0}}; }
	static CinepakBlock quad(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
		return {true, true, {a, b, c, d}};
	}
};

// A vector chunk 0x30, 0x31 or 0x32 for the blocks in decoding order.
CinepakChunkSpec cinepakVectors(std::uint8_t id, const std::vector<CinepakBlock> &blocks);

} // namespace kestrin::test
