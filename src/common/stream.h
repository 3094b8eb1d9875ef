// The core library's byte-stream family: the read and write interfaces with
// their non-virtual endian readers and writers, the in-memory read stream,
// the endian-selecting wrapper and the factories of the buffering wrappers.
// Archives, files and the game-data readers all hand out and consume these.
#ifndef KESTRIN_COMMON_STREAM_H
#define KESTRIN_COMMON_STREAM_H

#include "common/ptr.h"
#include "common/str.h"
#include "common/types.h"

#include <cstddef>

namespace Common {

// Root of every stream: error state only.
class Stream {
public:
	virtual ~Stream() {}
	virtual bool err() const { return false; }
	virtual void clearErr() {}
};

class SeekableReadStream;

class ReadStream : virtual public Stream {
public:
	virtual bool eos() const = 0;
	virtual uint32 read(void *dataPtr, uint32 dataSize) = 0;

	// Fixed-size readers issue exactly one read each; bytes missing at the
	// end of the stream count as 0.
	byte readByte() {
		byte b = 0;
		read(&b, 1);
		return b;
	}
	int8 readSByte() { return (int8)readByte(); }
	uint16 readUint16LE() {
		byte b[2] = {0, 0};
		read(b, 2);
		return (uint16)(b[0] | (b[1] << 8));
	}
	uint16 readUint16BE() {
		byte b[2] = {0, 0};
		read(b, 2);
		return (uint16)((b[0] << 8) | b[1]);
	}
	uint32 readUint32LE() {
		byte b[4] = {0, 0, 0, 0};
		read(b, 4);
		return (uint32)b[0] | ((uint32)b[1] << 8) | ((uint32)b[2] << 16) | ((uint32)b[3] << 24);
	}
	uint32 readUint32BE() {
		byte b[4] = {0, 0, 0, 0};
		read(b, 4);
		return ((uint32)b[0] << 24) | ((uint32)b[1] << 16) | ((uint32)b[2] << 8) | (uint32)b[3];
	}
	int16 readSint16LE() { return (int16)readUint16LE(); }
	int16 readSint16BE() { return (int16)readUint16BE(); }
	int32 readSint32LE() { return (int32)readUint32LE(); }
	int32 readSint32BE() { return (int32)readUint32BE(); }

	// Reads up to dataSize bytes into a new owning memory stream. The count
	// is cut to what a seekable stream has left, so a size taken from a
	// damaged file cannot ask for an absurd allocation; null when the
	// allocation fails.
	SeekableReadStream *readStream(uint32 dataSize);

	String readString(char terminator = 0, size_t len = 0xFFFFFFFF);
	String readPascalString(bool transformCR = true);
};

class SeekableReadStream : virtual public ReadStream {
public:
	virtual int64 pos() const = 0;
	virtual int64 size() const = 0;
	virtual bool seek(int64 offset, int whence = 0) = 0;
	virtual bool skip(uint32 offset) { return seek(offset, 1); }
	virtual char *readLine(char *buf, size_t bufSize, bool handleCR = true);
	virtual String readLine(bool handleCR = true);

	void hexdump(int len, int bytesPerLine = 16, int startOffset = 0);
};

class WriteStream : virtual public Stream {
public:
	virtual uint32 write(const void *dataPtr, uint32 dataSize) = 0;
	virtual bool flush() { return true; }
	virtual void finalize() { flush(); }
	virtual int64 pos() const = 0;

	void writeByte(byte value) { write(&value, 1); }
	void writeSByte(int8 value) { write(&value, 1); }
	void writeUint16LE(uint16 value) {
		const byte b[2] = {(byte)(value & 0xFF), (byte)(value >> 8)};
		write(b, 2);
	}
	void writeUint16BE(uint16 value) {
		const byte b[2] = {(byte)(value >> 8), (byte)(value & 0xFF)};
		write(b, 2);
	}
	void writeUint32LE(uint32 value) {
		const byte b[4] = {(byte)value, (byte)(value >> 8), (byte)(value >> 16), (byte)(value >> 24)};
		write(b, 4);
	}
	void writeUint32BE(uint32 value) {
		const byte b[4] = {(byte)(value >> 24), (byte)(value >> 16), (byte)(value >> 8), (byte)value};
		write(b, 4);
	}
	void writeSint16LE(int16 value) { writeUint16LE((uint16)value); }
	void writeSint16BE(int16 value) { writeUint16BE((uint16)value); }
	void writeSint32LE(int32 value) { writeUint32LE((uint32)value); }
	void writeSint32BE(int32 value) { writeUint32BE((uint32)value); }

	// Copies up to dataSize bytes; returns the number written.
	uint32 writeStream(ReadStream *stream, uint32 dataSize);
	// Copies the whole rest of the stream in 64 KiB chunks.
	uint32 writeStream(ReadStream *stream);
	void writeString(const String &str);
};

class SeekableWriteStream : public WriteStream {
public:
	virtual bool seek(int64 offset, int whence = 0) = 0;
	virtual int64 size() const = 0;
};

// A seekable stream over a byte buffer, either owned (freed with free),
// borrowed, or shared with other streams.
class MemoryReadStream : virtual public SeekableReadStream {
public:
	struct CastFreeDeleter {
		void operator()(const byte *ptr) const;
	};

	MemoryReadStream(const byte *dataPtr, uint32 dataSize, DisposeAfterUse::Flag disposeMemory = DisposeAfterUse::NO);
	MemoryReadStream(SharedPtr<byte> dataPtr, uint32 dataSize);

	void clearErr() override { _eos = false; }
	bool eos() const override { return _eos; }
	uint32 read(void *dataPtr, uint32 dataSize) override;
	int64 pos() const override { return _pos; }
	int64 size() const override { return _size; }
	bool seek(int64 offset, int whence = 0) override;

private:
	DisposablePtr<const byte, CastFreeDeleter> _ptrOrig;
	const byte *_ptr;
	const uint32 _size;
	uint32 _pos;
	bool _eos;
};

// Reads 16- and 32-bit values in the byte order chosen at construction.
class ReadStreamEndian {
public:
	explicit ReadStreamEndian(bool bigEndian) : _bigEndian(bigEndian) {}
	virtual ~ReadStreamEndian() {}
	bool isBE() const { return _bigEndian; }

	uint16 readUint16() {
		byte b[2] = {0, 0};
		readRaw(b, 2);
		return _bigEndian ? (uint16)((b[0] << 8) | b[1]) : (uint16)(b[0] | (b[1] << 8));
	}
	uint32 readUint32() {
		byte b[4] = {0, 0, 0, 0};
		readRaw(b, 4);
		if (_bigEndian)
			return ((uint32)b[0] << 24) | ((uint32)b[1] << 16) | ((uint32)b[2] << 8) | (uint32)b[3];
		return (uint32)b[0] | ((uint32)b[1] << 8) | ((uint32)b[2] << 16) | ((uint32)b[3] << 24);
	}
	int16 readSint16() { return (int16)readUint16(); }
	int32 readSint32() { return (int32)readUint32(); }

protected:
	virtual uint32 readRaw(void *dataPtr, uint32 dataSize) = 0;

private:
	const bool _bigEndian;
};

// Presents a seekable stream with a chosen byte order; every operation is
// forwarded to the wrapped stream.
class SeekableReadStreamEndianWrapper : virtual public SeekableReadStream, public ReadStreamEndian {
public:
	SeekableReadStreamEndianWrapper(SeekableReadStream *parentStream, bool bigEndian,
	                                DisposeAfterUse::Flag disposeParentStream = DisposeAfterUse::NO);

	bool err() const override { return _parentStream->err(); }
	void clearErr() override { _parentStream->clearErr(); }
	bool eos() const override { return _parentStream->eos(); }
	uint32 read(void *dataPtr, uint32 dataSize) override { return _parentStream->read(dataPtr, dataSize); }
	int64 pos() const override { return _parentStream->pos(); }
	int64 size() const override { return _parentStream->size(); }
	bool seek(int64 offset, int whence = 0) override { return _parentStream->seek(offset, whence); }
	bool skip(uint32 offset) override { return _parentStream->skip(offset); }

protected:
	uint32 readRaw(void *dataPtr, uint32 dataSize) override { return read(dataPtr, dataSize); }

private:
	DisposablePtr<SeekableReadStream> _parentStream;
};

// Buffering wrappers. Each returns null for a null parent; the buffer holds
// exactly bufSize bytes. A write wrapper always owns its parent.
ReadStream *wrapBufferedReadStream(ReadStream *parentStream, uint32 bufSize, DisposeAfterUse::Flag disposeParentStream);
SeekableReadStream *wrapBufferedSeekableReadStream(SeekableReadStream *parentStream, uint32 bufSize,
                                                   DisposeAfterUse::Flag disposeParentStream);
SeekableWriteStream *wrapBufferedWriteStream(SeekableWriteStream *parentStream, uint32 bufSize);
WriteStream *wrapBufferedWriteStream(WriteStream *parentStream, uint32 bufSize);

} // End of namespace Common

#endif
