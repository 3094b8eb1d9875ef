// The Cinepak frame builder. Flag bits are packed the way the decoder takes
// them: a 32-bit big-endian word is placed in the stream where the decoder
// needs its first bit, most significant bit first.
#include "support/image/cinepak_builder.h"

#include "support/image/byte_writer.h"

namespace kestrin::test {

namespace {

// Writes bytes with flag words interleaved where a decoder reads them.
class FlagStream {
public:
	// A new word is reserved only when a bit is needed and none is left, so bytes written
	// meanwhile land after the current word. The first bit goes to bit 31: true, then false, gives
	// 0x80000000.
	void bit(bool b) {
		if (_left == 0) {
			_wordAt = _w.out.size();
			_w.be32(0);
			_word = 0;
			_left = 32;
		}
		_left--;
		if (b)
			_word |= 1u << _left;
		// Patching after each bit means take() needs no final flush; the unused low bits of the
		// last word stay 0.
		_w.patchBe32(_wordAt, _word);
	}
	void byte(std::uint8_t b) { _w.u8(b); }
	Bytes take() { return _w.out; }

private:
	ByteWriter _w;
	std::size_t _wordAt = 0;
	std::uint32_t _word = 0;
	int _left = 0;
};

void writeEntry(FlagStream &s, std::uint8_t id, const CinepakEntry &e) {
	for (std::uint8_t y : e.y)
		s.byte(y);
	// With bit 2 clear an entry takes 6 bytes, with it set only the 4 lumas. The casts keep the
	// signed bits, so -1 is stored as 0xFF.
	if (!(id & 0x04)) {
		s.byte(static_cast<std::uint8_t>(e.u));
		s.byte(static_cast<std::uint8_t>(e.v));
	}
}

} // namespace

CinepakChunkSpec cinepakCodebook(std::uint8_t id, const std::vector<CinepakEntry> &entries) {
	FlagStream s;
	for (const CinepakEntry &e : entries)
		writeEntry(s, id, e);
	return {id, s.take(), std::nullopt};
}

CinepakChunkSpec cinepakSelectiveCodebook(std::uint8_t id, const std::map<int, CinepakEntry> &entries) {
	FlagStream s;
	// Each of the 256 positions gets a flag, making 8 words or 32 bytes; one colour entry brings
	// the payload to 38. Keys outside 0 to 255 are never looked up.
	for (int i = 0; i < 256; i++) {
		const auto found = entries.find(i);
		s.bit(found != entries.end());
		if (found != entries.end())
			writeEntry(s, id, found->second);
	}
	return {id, s.take(), std::nullopt};
}

CinepakChunkSpec cinepakVectors(std::uint8_t id, const std::vector<CinepakBlock> &blocks) {
	FlagStream s;
	for (const CinepakBlock &b : blocks) {
		// The update flag comes before the v4 flag, and a skipped block adds this one bit and
		// nothing else.
		if (id & 0x01) {
			s.bit(b.update);
			if (!b.update)
				continue;
		}
		// For id 0x31 an updated quad block writes bits 1 and 1, then its four indices. With bit 1
		// of the id set there is no v4 flag.
		if (!(id & 0x02))
			s.bit(b.v4);
		const int count = b.v4 ? 4 : 1;
		for (int i = 0; i < count; i++)
			s.byte(b.index[i]);
	}
	return {id, s.take(), std::nullopt};
}

Bytes CinepakFrameSpec::build() const {
	ByteWriter body;
	for (const CinepakStripSpec &strip : strips) {
		ByteWriter chunks;
		for (const CinepakChunkSpec &c : strip.chunks) {
			chunks.u8(c.id);
			// The default size counts the chunk's own header: a 6-byte payload is stored as 10.
			chunks.be24(c.size.value_or(static_cast<std::uint32_t>(c.payload.size() + 4)));
			chunks.bytes(c.payload);
		}
		body.be16(strip.id);
		// The chunks are built first because their length is needed here, ahead of them.
		body.be16(strip.size.value_or(static_cast<std::uint16_t>(chunks.out.size() + 12)));
		body.be16(0); // top
		body.be16(0); // left
		body.be16(strip.height);
		body.be16(width);
		body.bytes(chunks.out);
	}

	ByteWriter frame;
	// The 10 bytes are flags (1), length (3), width, height and strip count (2 each). An override
	// changes only the stored number, not the bytes that follow.
	const std::uint32_t total = static_cast<std::uint32_t>(10 + afterHeader.size() + body.out.size());
	frame.u8(flags);
	frame.be24(length.value_or(total));
	frame.be16(width);
	frame.be16(height);
	frame.be16(stripCount.value_or(static_cast<std::uint16_t>(strips.size())));
	frame.bytes(afterHeader);
	frame.bytes(body.out);
	return frame.out;
}

} // namespace kestrin::test
