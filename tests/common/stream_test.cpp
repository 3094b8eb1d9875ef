// Byte streams: memory streams (reads, bounded seeks), the endian readers,
// line and string readers, sub-stream windows, buffered wrappers and stream
// copies. Malformed offsets and sizes must stay inside the data.
#include <gtest/gtest.h>

#include "common/fatal.h"
#include "common/stream.h"
#include "common/substream.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Common::MemoryReadStream;

// A memory stream over a copy of the text that owns the copy.
MemoryReadStream *streamOf(const std::string &text) {
	// At least one byte is requested, because malloc(0) may return null. The stream takes over the
	// buffer.
	byte *data = (byte *)malloc(text.size() ? text.size() : 1);
	memcpy(data, text.data(), text.size());
	return new MemoryReadStream(data, (uint32)text.size(), DisposeAfterUse::YES);
}

// Records every write and refuses them once `limit` bytes have arrived.
class RecordingWriteStream : public Common::SeekableWriteStream {
public:
	// What each call asked to write, in full, even when only part of it was accepted.
	std::vector<std::vector<byte>> writes;
	// Only the accepted bytes; its length serves as both position and size.
	std::string bytes;
	// Set this before the first write. If it dropped below the bytes already held, the room
	// computed in write() would wrap to a huge number.
	uint32 limit = 0xFFFFFFFF;
	// Points to a flag outside the object, so that a test can still read it after the stream has
	// been deleted.
	bool *destroyed = nullptr;

	~RecordingWriteStream() override {
		if (destroyed)
			*destroyed = true;
	}
	uint32 write(const void *data, uint32 size) override {
		uint32 room = limit - (uint32)bytes.size();
		// A short write returns fewer bytes than asked: with limit 2, "abc" stores "ab" and
		// returns 2.
		const uint32 n = size < room ? size : room;
		writes.emplace_back((const byte *)data, (const byte *)data + size);
		bytes.append((const char *)data, n);
		return n;
	}
	int64 pos() const override { return (int64)bytes.size(); }
	// Reports success without moving, since the recording only ever grows at its end.
	bool seek(int64, int) override { return true; }
	int64 size() const override { return (int64)bytes.size(); }
};

// Counts parent reads so that buffering can be observed.
class CountingStream : public MemoryReadStream {
public:
	CountingStream(const byte *data, uint32 size) : MemoryReadStream(data, size) {}
	int reads = 0;
	int seeks = 0;
	uint32 read(void *p, uint32 n) override {
		++reads;
		// The call is counted once, whatever its size, before the real read runs.
		return MemoryReadStream::read(p, n);
	}
	bool seek(int64 o, int w) override {
		++seeks;
		return MemoryReadStream::seek(o, w);
	}
};

// Every byte equals its own offset, so a value read back tells where it came from.
const byte kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(MemoryReadStreamTest, readCutsAtEndAndSetsEos) {
	const byte data[4] = {1, 2, 3, 4};
	MemoryReadStream s(data, 4);
	byte buf[10] = {};
	// Asking for too much is not an error: the call returns the four bytes there are and sets eos,
	// while err() stays false.
	EXPECT_EQ(s.read(buf, 10), 4u);
	EXPECT_TRUE(s.eos());
	EXPECT_FALSE(s.err());
	EXPECT_EQ(0, memcmp(buf, data, 4));
	EXPECT_TRUE(s.seek(0, 0));
	EXPECT_FALSE(s.eos());
	// A read into a null buffer returns 0 and leaves the position alone.
	EXPECT_EQ(s.read(nullptr, 2), 0u);
	EXPECT_EQ(s.pos(), 0);
}

TEST(MemoryReadStreamTest, seekTargetsOutsideTheDataEndAtTheSize) {
	const byte data[4] = {1, 2, 3, 4};
	// A target below 0 or above the size ends at the size, never at the start. The large offsets
	// are chosen so that their low 32 bits alone would land inside: 2 + 0x100000000 would become
	// 2, and 3 - 0x100000002 would become 1.
	struct Case {
		int64 start, offset;
		int whence;
		int64 expected;
	} const cases[] = {
	    {0, 100, 0, 4},
	    {0, -1, 1, 4},
	    {0, -1, 2, 3},
	    {1, 2, 1, 3},
	    {0, 2, 0, 2},
	    {2, 0, 2, 4},
	    // Large offsets must not wrap around into the buffer.
	    {2, 0x100000000LL, 1, 4},
	    {0, 0x100000001LL, 0, 4},
	    {3, -0x100000002LL, 1, 4},
	    {0, INT64_MIN, 0, 4},
	    {0, INT64_MAX, 2, 4},
	};
	for (const Case &c : cases) {
		MemoryReadStream s(data, 4);
		s.seek(c.start, 0);
		// The call returns true even when the target was clamped, so only pos() shows where it
		// went.
		EXPECT_TRUE(s.seek(c.offset, c.whence));
		EXPECT_EQ(s.pos(), c.expected) << c.start << " " << c.offset << " " << c.whence;
		// A value that does not occur in the data, so a byte that was never written stands out.
		byte b = 0xEE;
		const uint32 got = s.read(&b, 1);
		if (c.expected < 4) {
			EXPECT_EQ(got, 1u);
			EXPECT_EQ(b, data[c.expected]);
		} else {
			EXPECT_EQ(got, 0u);
			EXPECT_TRUE(s.eos());
		}
	}
}

TEST(MemoryReadStreamTest, sharedBufferOutlivesTheOwnerPointer) {
	// The array form of delete is needed because the buffer comes from new[].
	Common::SharedPtr<byte> buf(new byte[3]{7, 8, 9}, Common::ArrayDeleter<byte>());
	MemoryReadStream *s = new MemoryReadStream(buf, 3);
	// The stream holds its own reference, which is the last one from here on.
	buf.reset();
	EXPECT_EQ(s->readByte(), 7);
	EXPECT_EQ(s->readUint16LE(), 0x0908);
	delete s;
}

TEST(ReadStreamTest, endianReadersAndShortReads) {
	const byte data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
	MemoryReadStream s(data, sizeof(data));
	EXPECT_EQ(s.readUint32BE(), 0x12345678u);
	s.seek(0);
	EXPECT_EQ(s.readUint32LE(), 0x78563412u);
	s.seek(0);
	EXPECT_EQ(s.readUint16BE(), 0x1234);
	// Continues at offset 2: the bytes 56 78 in little-endian order give 0x7856.
	EXPECT_EQ(s.readUint16LE(), 0x7856);
	// One byte left: the missing bytes read as 0.
	EXPECT_EQ(s.readUint32LE(), 0x9Au);
	EXPECT_TRUE(s.eos());
	// A read at the end also returns 0, so only eos() tells it from a stored zero.
	EXPECT_EQ(s.readByte(), 0);
	s.seek(3);
	// The bytes 78 9A give 0x9A78, which as a signed value is -25992; the cast gives the expected
	// side the same sign.
	EXPECT_EQ(s.readSint16LE(), (int16)0x9A78);
}

// The log watcher is a plain function without a context argument, so the text is collected in a
// global. It has to be cleared before each dump that is checked.
std::string g_debugText;

void recordDebug(LogMessageType::Type type, int, uint32, const char *message) {
	if (type == LogMessageType::kDebug)
		g_debugText += message;
}

// Hexdump shows what is left from the current position, at most len plus
// startOffset bytes, and leaves the position where it was.
TEST(SeekableReadStreamTest, hexdumpShowsTheBytesAheadAndKeepsThePosition) {
	std::unique_ptr<MemoryReadStream> s(streamOf("ABCDEFGH"));
	g_debugText.clear();
	Common::setLogWatcher(recordDebug);

	s->seek(2);
	s->hexdump(4, 8, 0);
	EXPECT_EQ(s->pos(), 2);
	EXPECT_NE(g_debugText.find("000000: 43 44 45 46 "), std::string::npos) << g_debugText;
	EXPECT_NE(g_debugText.find("|CDEF    |"), std::string::npos) << g_debugText;

	g_debugText.clear();
	// The 3 serves twice: the printed offsets start at 000003, and it is added to the length, so 2
	// + 3 = 5 bytes appear, C to G.
	s->hexdump(2, 8, 3);
	EXPECT_NE(g_debugText.find("000003: 43 44 45 46  47 "), std::string::npos) << g_debugText;
	EXPECT_NE(g_debugText.find("|CDEFG   |"), std::string::npos) << g_debugText;

	// Near the end only the remaining bytes are read; the end-of-stream
	// flag a short read would set is cleared by the seek back.
	g_debugText.clear();
	s->seek(6);
	s->hexdump(16, 8, 0);
	EXPECT_EQ(s->pos(), 6);
	EXPECT_FALSE(s->eos());
	EXPECT_NE(g_debugText.find("|GH      |"), std::string::npos) << g_debugText;

	// The watcher is global and would go on collecting messages from later tests.
	Common::setLogWatcher(nullptr);
}

TEST(ReadStreamTest, readStreamIsBoundedByWhatIsLeft) {
	MemoryReadStream s(kTen, 10);
	s.seek(6);
	// A length field of a damaged file asking for 4 GiB gets the 4 bytes left.
	Common::SeekableReadStream *sub = s.readStream(0xFFFFFFF0u);
	ASSERT_NE(sub, nullptr);
	EXPECT_EQ(sub->size(), 4);
	EXPECT_EQ(sub->readByte(), 6);
	delete sub;

	// Nothing is left at this point. The result is an empty stream, not null, and the caller still
	// has to delete it.
	Common::SeekableReadStream *empty = s.readStream(5);
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->size(), 0);
	delete empty;

	s.seek(2);
	Common::SeekableReadStream *two = s.readStream(2);
	EXPECT_EQ(two->size(), 2);
	EXPECT_EQ(two->readUint16BE(), 0x0203);
	// The parent has moved past the bytes it handed out: 2 + 2 = 4.
	EXPECT_EQ(s.pos(), 4);
	delete two;
}

TEST(ReadStreamTest, readStringAndPascalString) {
	std::unique_ptr<MemoryReadStream> s(streamOf(std::string("ab\0cd", 5)));
	// With a length, the whole field of 5 bytes is consumed although the text ends at the NUL.
	// Without one, reading stops just after the terminator, at 3.
	EXPECT_STREQ(s->readString('\0', 5).c_str(), "ab");
	EXPECT_EQ(s->pos(), 5);
	s->seek(0);
	EXPECT_STREQ(s->readString().c_str(), "ab");
	EXPECT_EQ(s->pos(), 3);
	// Unterminated at the end: what was read.
	EXPECT_STREQ(s->readString().c_str(), "cd");

	// The literal is split because 'a' is a hex digit and would otherwise join the escape. The
	// first byte is the length, and true turns '\r' into '\n'.
	std::unique_ptr<MemoryReadStream> p(streamOf("\x03" "a\rb"));
	EXPECT_STREQ(p->readPascalString(true).c_str(), "a\nb");
	// A length past the end reads zeros, which end the text.
	std::unique_ptr<MemoryReadStream> t(streamOf("\xFF" "xy"));
	EXPECT_STREQ(t->readPascalString(false).c_str(), "xy");
}

TEST(SeekableReadStreamTest, readLineHandlesEveryLineEnd) {
	// A carriage return, a line feed and the pair of both each end one line. A terminator at the
	// very end does not open another, so "one\r" is a single line.
	struct Case {
		std::string text;
		std::vector<std::string> lines;
	} const cases[] = {
	    {"a\rb", {"a", "b"}},
	    {"a\r\nb", {"a", "b"}},
	    {"a\nb\n", {"a", "b"}},
	    {"one\r", {"one"}},
	    {"", {}},
	};
	for (const Case &c : cases) {
		std::unique_ptr<MemoryReadStream> s(streamOf(c.text));
		std::vector<std::string> got;
		char buf[64];
		// This form returns null once nothing is left to read.
		while (char *line = s->readLine(buf, sizeof(buf), true)) {
			std::string l(line);
			// It also keeps the line end, as '\n' whatever the source had, so that is removed
			// before comparing.
			if (!l.empty() && l.back() == '\n')
				l.pop_back();
			got.push_back(l);
		}
		EXPECT_EQ(got, c.lines) << c.text;

		std::unique_ptr<MemoryReadStream> t(streamOf(c.text));
		std::vector<std::string> got2;
		while (!t->eos()) {
			const Common::String l = t->readLine(true);
			// This form has no null result. An empty line together with eos means the end, while a
			// last line without a terminator also sets eos but has text and must be kept.
			if (t->eos() && l.empty())
				break;
			got2.push_back(l.c_str());
		}
		EXPECT_EQ(got2, c.lines) << c.text;
	}
}

TEST(SeekableReadStreamTest, readLineKeepsNewlineAndSplitsLongLines) {
	std::unique_ptr<MemoryReadStream> s(streamOf("abcd"));
	// Room for two characters and the NUL, so "abcd" arrives in two pieces and nothing is lost
	// between the calls.
	char buf[3];
	EXPECT_STREQ(s->readLine(buf, 3, false), "ab");
	EXPECT_STREQ(s->readLine(buf, 3, false), "cd");
	EXPECT_EQ(s->readLine(buf, 3, false), nullptr);

	std::unique_ptr<MemoryReadStream> t(streamOf("x\ny"));
	char big[16];
	EXPECT_STREQ(t->readLine(big, sizeof(big), true), "x\n");
	// The String form drops the line end, unlike the buffer form above.
	EXPECT_STREQ(t->readLine(true).c_str(), "y");
	EXPECT_STREQ(t->readLine(true).c_str(), "");
}

TEST(SubReadStreamTest, readIsCutAtTheEnd) {
	MemoryReadStream *parent = new MemoryReadStream(kTen, 10);
	Common::SubReadStream sub(parent, 3, DisposeAfterUse::YES);
	byte buf[5] = {};
	EXPECT_EQ(sub.read(buf, 5), 3u);
	// The window of three bytes is used up, while the parent still has seven left and reports no
	// end.
	EXPECT_TRUE(sub.eos());
	EXPECT_FALSE(parent->eos());
	EXPECT_EQ(buf[2], 2);
	EXPECT_EQ(sub.read(buf, 1), 0u);
}

TEST(SeekableSubReadStreamTest, windowPositionsAndRefusedSeeks) {
	MemoryReadStream parent(kTen, 10);
	// The end is exclusive: parent offsets 2 to 5, which the window numbers 0 to 3.
	Common::SeekableSubReadStream sub(&parent, 2, 6);
	EXPECT_EQ(sub.size(), 4);
	EXPECT_EQ(sub.pos(), 0);
	EXPECT_TRUE(sub.seek(-1, 2));
	EXPECT_EQ(sub.readByte(), 5);
	// Position 4 equals the size and is not yet the end of the stream; only the next read sets
	// eos.
	EXPECT_EQ(sub.pos(), 4);
	EXPECT_EQ(sub.readByte(), 0);
	EXPECT_TRUE(sub.eos());

	// Targets outside the window are refused and nothing moves.
	struct Case {
		// Tried from position 1, so -5 relative means -4. Offset 5 is one beyond the last legal
		// target, 4.
		int64 offset;
		int whence;
	} const refused[] = {{-1, 0}, {5, 0}, {1, 2}, {-5, 1}, {0x100000000LL, 0}, {INT64_MIN, 1}};
	for (const Case &c : refused) {
		ASSERT_TRUE(sub.seek(1, 0));
		// A refused seek returns false and keeps the position, where the memory stream would have
		// gone to its end.
		EXPECT_FALSE(sub.seek(c.offset, c.whence)) << c.offset << " " << c.whence;
		EXPECT_EQ(sub.pos(), 1);
		EXPECT_EQ(sub.readByte(), 3);
	}
	EXPECT_TRUE(sub.seek(4, 0));
	EXPECT_TRUE(sub.seek(0, 0));
	EXPECT_FALSE(sub.eos());
}

TEST(SeekableSubReadStreamTest, safeWindowsShareOneParent) {
	MemoryReadStream parent(kTen, 10);
	Common::SafeSeekableSubReadStream a(&parent, 0, 5);
	Common::SafeSeekableSubReadStream b(&parent, 5, 10);
	EXPECT_EQ(a.readByte(), 0);
	EXPECT_EQ(b.readByte(), 5);
	// The parent was left at offset 6 by the read from b, so this window has to put it back at 1
	// before reading.
	EXPECT_EQ(a.readByte(), 1);
	EXPECT_EQ(b.readByte(), 6);
}

TEST(BufferedReadStreamTest, smallReadsRefillAndLargeReadsBypass) {
	CountingStream *parent = new CountingStream(kTen, 10);
	std::unique_ptr<Common::ReadStream> s(Common::wrapBufferedReadStream(parent, 4, DisposeAfterUse::YES));
	byte buf[10];
	EXPECT_EQ(s->read(buf, 3), 3u);
	// Crosses a buffer boundary: byte 3 is the last of the first four, and 4 and 5 need a refill.
	EXPECT_EQ(s->read(buf, 3), 3u);
	EXPECT_EQ(buf[0], 3);
	EXPECT_EQ(s->read(buf, 3), 3u);
	EXPECT_EQ(buf[2], 8);
	// Byte 9 is still to come. The flag is set only when a request cannot be met in full.
	EXPECT_FALSE(s->eos());
	EXPECT_EQ(s->read(buf, 3), 1u);
	EXPECT_EQ(buf[0], 9);
	EXPECT_TRUE(s->eos());

	// The plain pointer is kept to look at the counter; the wrapper owns the stream.
	CountingStream *p2 = new CountingStream(kTen, 10);
	std::unique_ptr<Common::ReadStream> big(Common::wrapBufferedReadStream(p2, 4, DisposeAfterUse::YES));
	EXPECT_EQ(big->read(buf, 8), 8u);
	// Eight bytes through a buffer of four would take two reads. A single read shows that the
	// large request went straight to the parent.
	EXPECT_EQ(p2->reads, 1);
	EXPECT_EQ(buf[7], 7);

	// A null parent gives a null wrapper.
	EXPECT_EQ(Common::wrapBufferedReadStream(nullptr, 4, DisposeAfterUse::NO), nullptr);
}

TEST(BufferedSeekableReadStreamTest, seekInsideBufferStaysOffTheParent) {
	CountingStream parent(kTen, 10);
	std::unique_ptr<Common::SeekableReadStream> s(
	    Common::wrapBufferedSeekableReadStream(&parent, 4, DisposeAfterUse::NO));
	EXPECT_EQ(s->readByte(), 0);
	EXPECT_EQ(s->readByte(), 1);
	// Bytes 0 to 3 are buffered by now, so neither seek below should add to this count.
	const int seeksBefore = parent.seeks;
	EXPECT_TRUE(s->seek(0, 0));
	EXPECT_TRUE(s->seek(3, 0));
	EXPECT_EQ(parent.seeks, seeksBefore);
	EXPECT_EQ(s->pos(), 3);
	EXPECT_EQ(s->readByte(), 3);
	// Relative to the reader's own position, 4 after the last byte, and not to the parent's, which
	// is ahead because of buffering.
	EXPECT_TRUE(s->seek(2, 1));
	EXPECT_EQ(s->pos(), 6);
	EXPECT_EQ(s->readByte(), 6);
	EXPECT_TRUE(s->seek(-1, 2));
	EXPECT_EQ(s->readByte(), 9);
	EXPECT_EQ(s->size(), 10);
}

TEST(BufferedWriteStreamTest, buffersUntilFullAndFlushesOnDestruction) {
	RecordingWriteStream *parent = new RecordingWriteStream();
	bool destroyed = false;
	parent->destroyed = &destroyed;
	Common::SeekableWriteStream *s = Common::wrapBufferedWriteStream(parent, 4);
	EXPECT_EQ(s->write("abc", 3), 3u);
	EXPECT_TRUE(parent->writes.empty());
	// Position and size include the bytes that are still waiting in the buffer.
	EXPECT_EQ(s->pos(), 3);
	// 3 + 3 does not fit into 4, so "abc" goes to the parent first and "def" takes its place.
	EXPECT_EQ(s->write("def", 3), 3u);
	ASSERT_EQ(parent->writes.size(), 1u);
	EXPECT_EQ(parent->bytes, "abc");
	EXPECT_EQ(s->size(), 6);
	// The wrapper owns the parent and deletes it here, so only the outside flag may be looked at
	// afterwards.
	delete s;
	EXPECT_TRUE(destroyed);
}

TEST(BufferedWriteStreamTest, refusedFlushIsNotReportedAsWritten) {
	RecordingWriteStream *parent = new RecordingWriteStream();
	parent->limit = 2;
	// The cast picks the overload for plain write streams, since the parent is also seekable.
	Common::WriteStream *s = Common::wrapBufferedWriteStream(static_cast<Common::WriteStream *>(parent), 4);
	EXPECT_EQ(s->write("abc", 3), 3u);
	// Making room means flushing "abc", of which the parent accepts only two bytes. The new data
	// is then not taken, and the call returns 0. The first call had already reported 3, so a
	// failure shows up one write late.
	EXPECT_EQ(s->write("def", 3), 0u);
	EXPECT_EQ(parent->bytes, "ab");
	delete s;
}

TEST(WriteStreamTest, writersAndStreamCopies) {
	RecordingWriteStream out;
	out.writeUint16LE(0x1234);
	out.writeUint16BE(0x1234);
	out.writeUint32LE(0x01020304);
	out.writeUint32BE(0x01020304);
	out.writeString("hi");
	// 2 + 2 + 4 + 4 + 2 = 14 bytes: writeString adds neither a length nor a NUL.
	EXPECT_EQ(out.bytes, std::string("\x34\x12\x12\x34\x04\x03\x02\x01\x01\x02\x03\x04hi", 14));

	RecordingWriteStream copy;
	std::vector<byte> big(200000);
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = (byte)(i * 7);
	MemoryReadStream src(big.data(), (uint32)big.size());
	// Without a size, the copy runs until the source has no more.
	EXPECT_EQ(copy.writeStream(&src), 200000u);
	EXPECT_EQ(0, memcmp(copy.bytes.data(), big.data(), big.size()));

	MemoryReadStream shortSrc(kTen, 10);
	RecordingWriteStream part;
	// Asks for more than the source has: only what arrived is written.
	EXPECT_EQ(part.writeStream(&shortSrc, 0x7FFFFFFF), 10u);
	// The source is used up, so nothing is copied and the result is 0.
	EXPECT_EQ(part.writeStream(&shortSrc, 5), 0u);
}

TEST(EndianWrapperTest, readsInChosenOrderAndForwardsSeek) {
	MemoryReadStream parent(kTen, 10);
	// True selects big-endian order, so the bytes 00 01 read as 1.
	Common::SeekableReadStreamEndianWrapper be(&parent, true);
	EXPECT_EQ(be.readUint16(), 0x0001);
	EXPECT_TRUE(be.seek(2, 0));
	EXPECT_EQ(parent.pos(), 2);
	EXPECT_EQ(be.readUint32(), 0x02030405u);
	Common::SeekableReadStreamEndianWrapper le(&parent, false);
	// Both wrappers move the same parent, which stands at 6 after the reads above.
	le.seek(0);
	EXPECT_EQ(le.readUint16(), 0x0100);
}

} // namespace
