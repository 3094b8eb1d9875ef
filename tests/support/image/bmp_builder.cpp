// The BMP builder: little-endian fields written one by one.
#include "support/image/bmp_builder.h"

#include <cstring>

#include "support/image/byte_writer.h"

namespace kestrin::test {

std::uint32_t fourcc(const char *code) {
	// Each char goes through uint8_t first, so one above 0x7F is not sign-extended over the other
	// bytes. "cvid" gives 0x64697663.
	return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) |
	       (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8) |
	       (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16) |
	       (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24);
}

Bytes BmpFile::build() const {
	const std::uint32_t headers = (fileHeader ? 14 : 0) + headerSize;
	const std::uint32_t paletteBytes = static_cast<std::uint32_t>(palette.size() * 4);
	// With the defaults this is 14 + 40 + 2 * 4 + 0 = 62, and the total is 70 with the 8 pixel
	// bytes. The real palette counts here, not colorsUsed.
	const std::uint32_t offset = dataOffset.value_or(headers + paletteBytes + static_cast<std::uint32_t>(gap.size()));
	const std::uint32_t total = headers + paletteBytes + static_cast<std::uint32_t>(gap.size() + pixels.size());

	ByteWriter w;
	if (fileHeader) {
		w.le16(magic);
		w.le32(fileSize.value_or(total));
		w.le16(0);
		w.le16(0);
		w.le32(offset);
	}
	w.le32(headerSize);
	w.le32(width);
	// A negative height, which marks a top-down bitmap, keeps its two's complement bits: -2 is
	// stored as 0xFFFFFFFE.
	w.le32(static_cast<std::uint32_t>(height));
	w.le16(planes);
	w.le16(bitsPerPixel);
	w.le32(compression);
	w.le32(imageSize.value_or(static_cast<std::uint32_t>(pixels.size())));
	w.le32(0);
	w.le32(0);
	w.le32(colorsUsed.value_or(static_cast<std::uint32_t>(palette.size())));
	w.le32(0);
	for (std::uint32_t i = 40; i < headerSize; i++)
		w.u8(0);
	for (const auto &c : palette) {
		// The palette is given as RGB, but BMP stores blue, green, red and a reserved zero.
		w.u8(c[2]);
		w.u8(c[1]);
		w.u8(c[0]);
		w.u8(0);
	}
	w.bytes(gap);
	w.bytes(pixels);
	return w.out;
}

Bytes bmpRows(const std::vector<Bytes> &topDown) {
	Bytes out;
	for (auto row = topDown.rbegin(); row != topDown.rend(); ++row) {
		out.insert(out.end(), row->begin(), row->end());
		// A row of 5 bytes gets 3 zeros; the outer modulo keeps a row of 4 from getting 4 more.
		out.resize(out.size() + ((4 - row->size() % 4) % 4), 0);
	}
	return out;
}

} // namespace kestrin::test
