// The stream family's shared algorithms (line and string readers, stream
// copies), the in-memory read stream and the library-private buffering
// wrappers behind the wrapBuffered* factories.
#include "common/stream.h"

#include "common/util.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace Common {

// ---------------------------------------------------------------------------
// ReadStream

SeekableReadStream *ReadStream::readStream(uint32 dataSize) {
	// A size read from a damaged file must not become a huge allocation:
	// a seekable stream can deliver no more than it has left.
	if (SeekableReadStream *seekable = dynamic_cast<SeekableReadStream *>(this)) {
		// The difference is signed, so a position at or past the end counts as nothing left rather
		// than wrapping to a huge count.
		const int64 left = seekable->size() - seekable->pos();
		if (left <= 0)
			dataSize = 0;
		else if ((int64)dataSize > left)
			dataSize = (uint32)left;
	}
	// An empty request still yields a valid, empty stream, so a null result can only mean that the
	// allocation failed.
	if (dataSize == 0)
		return new MemoryReadStream(nullptr, 0, DisposeAfterUse::NO);

	byte *buf = (byte *)malloc(dataSize);
	if (!buf)
		return nullptr;
	const uint32 got = read(buf, dataSize);
	if (got == 0) {
		free(buf);
		return new MemoryReadStream(nullptr, 0, DisposeAfterUse::NO);
	}
	// The new stream is sized by what actually arrived, not by what was asked for, and takes over
	// the buffer. It must come from malloc because the stream's deleter calls free.
	return new MemoryReadStream(buf, got, DisposeAfterUse::YES);
}

// Works in two modes. With the default len it stops right after the terminator; with any other len
// it treats the data as a fixed-size field and consumes all len bytes, dropping what follows the
// terminator. For len 8 and the bytes "AB", 0 and five more, the result is "AB" and the stream has
// advanced by 8.
String ReadStream::readString(char terminator, size_t len) {
	String result;
	bool terminated = false;
	for (size_t i = 0; i < len; ++i) {
		const char c = (char)readByte();
		// The end shows only after a read has failed, so this test must come after readByte and
		// before c is used; otherwise a made-up 0 would be taken for data.
		if (eos())
			break;
		if (c == terminator) {
			if (len == 0xFFFFFFFF)
				break;
			terminated = true;
		}
		if (!terminated)
			result += c;
	}
	return result;
}

// Reads a length byte and then that many characters. The length is at most 255, so 256 bytes leave
// room for the closing zero. The text is passed on without its length, so a zero byte inside it
// ends the result early although all the bytes are consumed.
String ReadStream::readPascalString(bool transformCR) {
	const uint32 len = readByte();
	char buf[256];
	for (uint32 i = 0; i < len; ++i) {
		char c = (char)readByte();
		if (transformCR && c == '\r')
			c = '\n';
		buf[i] = c;
	}
	buf[len] = 0;
	return String(buf);
}

// ---------------------------------------------------------------------------
// SeekableReadStream

char *SeekableReadStream::readLine(char *buf, size_t bufSize, bool handleCR) {
	// At least two bytes are needed: one character and the closing zero. With less room the loop
	// could not make progress.
	assert(buf != nullptr && bufSize > 1);
	char *p = buf;
	size_t len = 0;
	char c = 0;

	if (eos() || err())
		return nullptr;

	// Stops one short of bufSize to keep room for the closing zero. A line that does not fit is
	// returned without a line feed, and the next call continues it.
	while (len + 1 < bufSize && c != '\n') {
		c = (char)readByte();
		if (eos()) {
			// Null means that there was nothing left to read. A last line without a line feed is
			// still returned, just without one.
			if (len == 0)
				return nullptr;
			break;
		}
		if (err())
			return nullptr;

		// CR LF and a lone CR both end up as one line feed. Telling them apart takes one byte of
		// lookahead, which is given back when it belongs to the next line: "a\rb" returns "a\n"
		// and leaves the stream at 'b'.
		if (handleCR && c == '\r') {
			c = (char)readByte();
			if (err())
				return nullptr;
			if (eos()) {
				// Only the lookahead ran into the end, and the line itself is complete. The end
				// state is cleared here and comes back when the next call finds nothing to read.
				clearErr();
			} else if (c != '\n') {
				seek(-1, 1);
			}
			c = '\n';
		}
		*p++ = c;
		++len;
	}
	*p = 0;
	return buf;
}

String SeekableReadStream::readLine(bool handleCR) {
	char buf[256];
	String line;
	// The line is gathered in pieces of up to 255 characters until one ends in a line feed. A
	// 300-character line takes two rounds: 255 characters, then 45 and the line feed.
	while (line.empty() || line.lastChar() != '\n') {
		if (!readLine(buf, sizeof(buf), handleCR))
			break;
		line += buf;
	}
	// Removes the line feed, so an empty line and the end of the stream both give an empty string;
	// callers tell them apart with eos().
	if (!line.empty() && line.lastChar() == '\n')
		line.deleteLastChar();
	return line;
}

void SeekableReadStream::hexdump(int len, int bytesPerLine, int startOffset) {
	const int64 oldPos = pos();
	int64 want = (int64)len + startOffset;
	const int64 left = size() - oldPos;
	if (want > left)
		want = left;
	if (want <= 0)
		return;
	// Zeroed memory keeps the dump defined even if the read below delivers fewer bytes than
	// wanted.
	byte *data = (byte *)calloc((size_t)want, 1);
	if (!data)
		return;
	read(data, (uint32)want);
	Common::hexdump(data, (int)want, bytesPerLine, startOffset);
	free(data);
	// Dumping leaves the caller's read position where it was.
	seek(oldPos, 0);
}

// ---------------------------------------------------------------------------
// WriteStream

uint32 WriteStream::writeStream(ReadStream *stream, uint32 dataSize) {
	if (!stream || dataSize == 0)
		return 0;
	// The source may be shorter than announced; never allocate more than a
	// seekable source can still deliver.
	if (SeekableReadStream *seekable = dynamic_cast<SeekableReadStream *>(stream)) {
		const int64 left = seekable->size() - seekable->pos();
		if (left <= 0)
			return 0;
		if ((int64)dataSize > left)
			dataSize = (uint32)left;
	}
	byte *buf = (byte *)malloc(dataSize);
	if (!buf)
		return 0;
	const uint32 got = stream->read(buf, dataSize);
	const uint32 written = got ? write(buf, got) : 0;
	free(buf);
	return written;
}

uint32 WriteStream::writeStream(ReadStream *stream) {
	if (!stream)
		return 0;
	const uint32 kChunk = 65536;
	byte *buf = (byte *)malloc(kChunk);
	if (!buf)
		return 0;
	uint32 total = 0;
	for (;;) {
		const uint32 got = stream->read(buf, kChunk);
		const uint32 written = got ? write(buf, got) : 0;
		total += written;
		// A short read means the source is used up, and a short write means the target refuses
		// more. If the length is an exact multiple of the chunk size, one further read returning 0
		// ends the loop.
		if (got != kChunk || written != got)
			break;
	}
	free(buf);
	return total;
}

// Writes the characters alone, with neither a length nor a closing zero, so the reader must know
// where the text ends.
void WriteStream::writeString(const String &str) {
	if (!str.empty())
		write(str.c_str(), str.size());
}

// ---------------------------------------------------------------------------
// MemoryReadStream

void MemoryReadStream::CastFreeDeleter::operator()(const byte *ptr) const {
	free(const_cast<byte *>(ptr));
}

MemoryReadStream::MemoryReadStream(const byte *dataPtr, uint32 dataSize, DisposeAfterUse::Flag disposeMemory)
    : _ptrOrig(dataPtr, disposeMemory), _ptr(dataPtr), _size(dataSize), _pos(0), _eos(false) {}

// Holding a share of the buffer keeps it alive for as long as this stream exists, even after the
// caller has dropped its own pointer.
MemoryReadStream::MemoryReadStream(SharedPtr<byte> dataPtr, uint32 dataSize)
    : _ptrOrig(SharedPtr<const byte>(dataPtr)), _ptr(dataPtr.get()), _size(dataSize), _pos(0), _eos(false) {}

uint32 MemoryReadStream::read(void *dataPtr, uint32 dataSize) {
	if (!dataPtr)
		return 0;
	// Reading exactly up to the end does not set the end state; only asking for more than is left
	// does. The subtraction cannot wrap because _pos never exceeds _size.
	if (dataSize > _size - _pos) {
		dataSize = _size - _pos;
		_eos = true;
	}
	if (dataSize) {
		memcpy(dataPtr, _ptr, dataSize);
		_ptr += dataSize;
		_pos += dataSize;
	}
	return dataSize;
}

bool MemoryReadStream::seek(int64 offset, int whence) {
	// Computed in 64 bits: a target before the start or past the end lands
	// at the end instead of wrapping back into the buffer.
	int64 target = offset;
	bool overflow = false;
	if (whence == 1)
		overflow = __builtin_add_overflow((int64)_pos, offset, &target);
	else if (whence == 2)
		overflow = __builtin_add_overflow((int64)_size, offset, &target);
	if (overflow || target < 0 || target > (int64)_size)
		target = _size;
	_pos = (uint32)target;
	// Rebuilt from the start of the buffer because _ptr moves with each read; _ptr and _pos must
	// always describe the same place.
	_ptr = _ptrOrig.get() + _pos;
	_eos = false;
	return true;
}

// ---------------------------------------------------------------------------
// SeekableReadStreamEndianWrapper

SeekableReadStreamEndianWrapper::SeekableReadStreamEndianWrapper(SeekableReadStream *parentStream, bool bigEndian,
                                                                 DisposeAfterUse::Flag disposeParentStream)
    : ReadStreamEndian(bigEndian), _parentStream(parentStream, disposeParentStream) {
	assert(parentStream);
}

// ---------------------------------------------------------------------------
// Buffered wrappers

namespace {

// Serves small reads from a block fetched from the parent. Bytes from _pos to _bufSize are fetched
// but not yet delivered, and the parent stands at the end of the block. The seekable subclass
// relies on this to work out positions.
class BufferedReadStream : virtual public ReadStream {
public:
	BufferedReadStream(ReadStream *parentStream, uint32 bufSize, DisposeAfterUse::Flag disposeParentStream)
	    : _parentStream(parentStream, disposeParentStream), _pos(0), _eos(false), _bufSize(0),
	      _realBufSize(bufSize) {
		assert(parentStream);
		// A size of 0 still allocates one byte, but _realBufSize stays 0, so any non-empty read
		// goes straight to the parent.
		_buf = new byte[bufSize ? bufSize : 1];
	}
	~BufferedReadStream() override { delete[] _buf; }

	bool err() const override { return _parentStream->err(); }
	void clearErr() override {
		_eos = false;
		_parentStream->clearErr();
	}
	bool eos() const override { return _eos; }

	uint32 read(void *dataPtr, uint32 dataSize) override {
		byte *dst = (byte *)dataPtr;
		const uint32 inBuffer = _bufSize - _pos;
		if (dataSize <= inBuffer) {
			memcpy(dst, _buf + _pos, dataSize);
			_pos += dataSize;
			return dataSize;
		}
		memcpy(dst, _buf + _pos, inBuffer);
		_pos = _bufSize;
		dst += inBuffer;
		uint32 rest = dataSize - inBuffer;

		if (rest > _realBufSize) {
			// Large reads bypass the buffer but keep their tail so that a
			// short seek back stays cheap.
			const uint32 n = _parentStream->read(dst, rest);
			if (_parentStream->eos())
				_eos = true;
			// With a 16-byte buffer and 100 bytes read, the last 16 are kept and marked as already
			// delivered, so the block again ends where the parent stands.
			const uint32 keep = n < _realBufSize ? n : _realBufSize;
			memcpy(_buf, dst + n - keep, keep);
			_bufSize = _pos = keep;
			return inBuffer + n;
		}

		_bufSize = _parentStream->read(_buf, _realBufSize);
		_pos = 0;
		if (_bufSize < rest) {
			// The parent may hit its end while filling the block although this request is
			// satisfied. The end is passed on only when the caller really got too few bytes.
			if (_parentStream->eos())
				_eos = true;
			rest = _bufSize;
		}
		memcpy(dst, _buf, rest);
		_pos += rest;
		return inBuffer + rest;
	}

protected:
	DisposablePtr<ReadStream> _parentStream;
	byte *_buf;
	uint32 _pos;
	bool _eos;
	uint32 _bufSize;
	uint32 _realBufSize;
};

class BufferedSeekableReadStream : public BufferedReadStream, public SeekableReadStream {
public:
	BufferedSeekableReadStream(SeekableReadStream *parentStream, uint32 bufSize, DisposeAfterUse::Flag dispose)
	    : BufferedReadStream(parentStream, bufSize, dispose), _parentStream(parentStream) {}

	// The parent has run ahead by the undelivered bytes: with the parent at 16, _bufSize 16 and
	// _pos 4, the logical position is 4.
	int64 pos() const override { return _parentStream->pos() - (int64)(_bufSize - BufferedReadStream::_pos); }
	int64 size() const override { return _parentStream->size(); }

	bool seek(int64 offset, int whence = 0) override {
		_eos = false;
		int64 relative;
		if (whence == 0)
			relative = offset - pos();
		else if (whence == 1)
			relative = offset;
		else if (whence == 2)
			relative = offset + size() - pos();
		else
			relative = 0;

		// A target inside the block, its end included, only moves _pos and leaves the parent
		// alone. Otherwise the block is dropped and the parent seeks. With _pos 4 of 16, a
		// relative seek by 20 misses the block, and the parent, 12 ahead, moves by 8 to reach 24.
		const int64 target = (int64)BufferedReadStream::_pos + relative;
		if (target >= 0 && target <= (int64)_bufSize) {
			BufferedReadStream::_pos = (uint32)target;
			return true;
		}
		// The parent is ahead of our logical position by what is still
		// unread in the buffer.
		if (whence == 1)
			offset -= (int64)(_bufSize - BufferedReadStream::_pos);
		_bufSize = BufferedReadStream::_pos = 0;
		return _parentStream->seek(offset, whence);
	}

private:
	// Hides the base member of the same name to give access to the seekable interface. It is the
	// same object, and the base's pointer alone decides about its disposal.
	SeekableReadStream *_parentStream;
};

class BufferedWriteStream : public SeekableWriteStream {
public:
	BufferedWriteStream(WriteStream *parentStream, uint32 bufSize)
	    : _parentStream(parentStream), _bufSize(bufSize), _pos(0) {
		assert(parentStream);
		_buf = new byte[bufSize ? bufSize : 1];
	}
	~BufferedWriteStream() override {
		// Pending bytes must go out while the parent still exists, so this comes before the
		// delete.
		flushBuffer();
		delete _parentStream;
		delete[] _buf;
	}

	bool err() const override { return _parentStream->err(); }
	void clearErr() override { _parentStream->clearErr(); }

	uint32 write(const void *dataPtr, uint32 dataSize) override {
		if (dataSize <= _bufSize - _pos) {
			memcpy(_buf + _pos, dataPtr, dataSize);
			_pos += dataSize;
			return dataSize;
		}
		// A parent that refuses the buffered bytes must not make us claim
		// that the new bytes were written.
		if (!flushBuffer())
			return 0;
		// Data larger than the whole buffer goes directly to the parent. The flush above has to
		// come first so that the bytes keep their order.
		if (dataSize > _bufSize)
			return _parentStream->write(dataPtr, dataSize);
		memcpy(_buf, dataPtr, dataSize);
		_pos = dataSize;
		return dataSize;
	}

	bool flush() override { return flushBuffer(); }
	int64 pos() const override { return _parentStream->pos() + _pos; }

	bool seek(int64 offset, int whence = 0) override {
		// Pending bytes belong to the old position and must be written before the parent moves.
		flushBuffer();
		if (SeekableWriteStream *s = dynamic_cast<SeekableWriteStream *>(_parentStream))
			return s->seek(offset, whence);
		return false;
	}
	int64 size() const override {
		if (SeekableWriteStream *s = dynamic_cast<SeekableWriteStream *>(_parentStream)) {
			// Buffered bytes may overwrite existing data or extend it. With a parent of size 100,
			// 20 pending bytes at position 90 give 110, while at position 10 the size remains 100.
			const int64 end = s->pos() + _pos;
			const int64 parentSize = s->size();
			return end > parentSize ? end : parentSize;
		}
		return -1;
	}

private:
	bool flushBuffer() {
		if (_pos == 0)
			return true;
		const uint32 n = _pos;
		// The buffer counts as empty whether or not the write succeeds, so refused bytes are not
		// offered again.
		_pos = 0;
		return _parentStream->write(_buf, n) == n;
	}

	WriteStream *_parentStream;
	byte *_buf;
	uint32 _bufSize;
	uint32 _pos;
};

} // End of anonymous namespace

ReadStream *wrapBufferedReadStream(ReadStream *parentStream, uint32 bufSize, DisposeAfterUse::Flag disposeParentStream) {
	if (!parentStream)
		return nullptr;
	return new BufferedReadStream(parentStream, bufSize, disposeParentStream);
}

SeekableReadStream *wrapBufferedSeekableReadStream(SeekableReadStream *parentStream, uint32 bufSize,
                                                   DisposeAfterUse::Flag disposeParentStream) {
	if (!parentStream)
		return nullptr;
	return new BufferedSeekableReadStream(parentStream, bufSize, disposeParentStream);
}

SeekableWriteStream *wrapBufferedWriteStream(SeekableWriteStream *parentStream, uint32 bufSize) {
	if (!parentStream)
		return nullptr;
	return new BufferedWriteStream(parentStream, bufSize);
}

WriteStream *wrapBufferedWriteStream(WriteStream *parentStream, uint32 bufSize) {
	if (!parentStream)
		return nullptr;
	return new BufferedWriteStream(parentStream, bufSize);
}

} // End of namespace Common
