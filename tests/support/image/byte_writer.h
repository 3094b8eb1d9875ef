// Appends explicit little- and big-endian fields to a byte vector, for the
// image format builders; and a write stream that collects what the code
// under test writes.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stream.h"

namespace kestrin::test {

struct ByteWriter {
	std::vector<std::uint8_t> out;

	void u8(unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
	void le16(unsigned v) {
		u8(v & 0xFF);
		u8((v >> 8) & 0xFF);
	}
	void le32(std::uint32_t v) {
		le16(v & 0xFFFF);
		le16(v >> 16);
	}
	void be16(unsigned v) {
		u8((v >> 8) & 0xFF);
		u8(v & 0xFF);
	}
	void be24(std::uint32_t v) {
		u8((v >> 16) & 0xFF);
		be16(v & 0xFFFF);
	}
	void be32(std::uint32_t v) {
		be16(v >> 16);
		be16(v & 0xFFFF);
	}
	void bytes(const std::vector<std::uint8_t> &b) { out.insert(out.end(), b.begin(), b.end()); }
	// Overwrites a big-endian 32-bit value at an earlier position.
	void patchBe32(std::size_t at, std::uint32_t v) {
		out[at] = static_cast<std::uint8_t>(v >> 24);
		out[at + 1] = static_cast<std::uint8_t>(v >> 16);
		out[at + 2] = static_cast<std::uint8_t>(v >> 8);
		out[at + 3] = static_cast<std::uint8_t>(v);
	}
};

// Owns the bytes it collects (the data fixtures' VectorWriteStream appends to
// a caller's vector; the two are linked together above the game area).
class OwningVectorWriteStream : public Common::WriteStream {
public:
	std::vector<std::uint8_t> data;

	std::uint32_t write(const void *dataPtr, std::uint32_t dataSize) override {
		const auto *p = static_cast<const std::uint8_t *>(dataPtr);
		data.insert(data.end(), p, p + dataSize);
		return dataSize;
	}
	int64 pos() const override { return static_cast<int64>(data.size()); }
};

} // namespace kestrin::test
