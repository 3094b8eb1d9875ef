// Windows onto a parent stream: a plain read window, a seekable window, one
// that re-seeks the parent before every read so several windows can share a
// parent, and one that also serialises that re-seek and read with a mutex.
#ifndef KESTRIN_COMMON_SUBSTREAM_H
#define KESTRIN_COMMON_SUBSTREAM_H

#include "common/mutex.h"
#include "common/ptr.h"
#include "common/stream.h"
#include "common/types.h"

namespace Common {

// Reads the parent from its current position up to `end` bytes further.
class SubReadStream : virtual public ReadStream {
public:
	SubReadStream(ReadStream *parentStream, uint32 end, DisposeAfterUse::Flag disposeParentStream = DisposeAfterUse::NO);

	bool err() const override { return _parentStream->err(); }
	void clearErr() override {
		_eos = false;
		_parentStream->clearErr();
	}
	bool eos() const override { return _eos || _parentStream->eos(); }
	uint32 read(void *dataPtr, uint32 dataSize) override;

protected:
	DisposablePtr<ReadStream> _parentStream;
	uint32 _pos;
	uint32 _end;
	bool _eos;
};

// The window [begin, end] of a seekable parent; positions are kept in the
// parent's coordinates and reported relative to begin.
class SeekableSubReadStream : public SubReadStream, virtual public SeekableReadStream {
public:
	SeekableSubReadStream(SeekableReadStream *parentStream, uint32 begin, uint32 end,
	                      DisposeAfterUse::Flag disposeParentStream = DisposeAfterUse::NO);

	int64 pos() const override { return _pos - _begin; }
	int64 size() const override { return _end - _begin; }
	// A target outside the window is refused (false) and nothing moves.
	bool seek(int64 offset, int whence = 0) override;

protected:
	SeekableReadStream *_parentStream;
	uint32 _begin;
};

// Re-seeks the shared parent to this window's position before each read.
class SafeSeekableSubReadStream : public SeekableSubReadStream {
public:
	SafeSeekableSubReadStream(SeekableReadStream *parentStream, uint32 begin, uint32 end,
	                          DisposeAfterUse::Flag disposeParentStream = DisposeAfterUse::NO)
	    : SeekableSubReadStream(parentStream, begin, end, disposeParentStream) {}

	uint32 read(void *dataPtr, uint32 dataSize) override;
};

// As above, holding a mutex shared with the parent's other users for the
// whole re-seek and read.
class SafeMutexedSeekableSubReadStream : public SafeSeekableSubReadStream {
public:
	SafeMutexedSeekableSubReadStream(SeekableReadStream *parentStream, uint32 begin, uint32 end,
	                                 DisposeAfterUse::Flag disposeParentStream, Mutex &mutex)
	    : SafeSeekableSubReadStream(parentStream, begin, end, disposeParentStream), _mutex(mutex) {}

	uint32 read(void *dataPtr, uint32 dataSize) override;

protected:
	Mutex &_mutex;
};

} // End of namespace Common

#endif
