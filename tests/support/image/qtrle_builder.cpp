// The QuickTime Animation frame builder: big-endian header, then the lines.
#include "support/image/qtrle_builder.h"

#include "support/image/byte_writer.h"

namespace kestrin::test {

Bytes QtrleFrameSpec::build() const {
	ByteWriter w;
	w.be32(0); // chunk size, patched below
	if (startLine) {
		w.be16(0x0008);
		w.be16(*startLine);
		w.be16(0);
		w.be16(lineCount);
		w.be16(0);
	} else {
		w.be16(0);
	}
	for (const QtrleLine &line : lines) {
		w.u8(line.skip);
		for (const QtrleCode &c : line.codes) {
			w.u8(static_cast<std::uint8_t>(c.code));
			w.bytes(c.bytes);
		}
		if (line.endOfLine)
			w.u8(0xFF);
	}
	w.patchBe32(0, static_cast<std::uint32_t>(w.out.size()));
	return w.out;
}

} // namespace kestrin::test
