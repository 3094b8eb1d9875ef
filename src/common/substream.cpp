// Sub-stream reads and seeks: every read is cut at the window's end, and a
// seek never leaves the window.
#include "common/substream.h"

#include <cassert>

namespace Common {

SubReadStream::SubReadStream(ReadStream *parentStream, uint32 end, DisposeAfterUse::Flag disposeParentStream)
    : _parentStream(parentStream, disposeParentStream), _pos(0), _end(end), _eos(false) {
	assert(parentStream);
}

uint32 SubReadStream::read(void *dataPtr, uint32 dataSize) {
	if (dataSize > _end - _pos) {
		dataSize = _end - _pos;
		_eos = true;
	}
	const uint32 got = dataSize ? _parentStream->read(dataPtr, dataSize) : 0;
	_pos += got;
	return got;
}

SeekableSubReadStream::SeekableSubReadStream(SeekableReadStream *parentStream, uint32 begin, uint32 end,
                                             DisposeAfterUse::Flag disposeParentStream)
    : SubReadStream(parentStream, end, disposeParentStream), _parentStream(parentStream), _begin(begin) {
	assert(_begin <= _end);
	_pos = _begin;
	_parentStream->seek(_pos, 0);
	_eos = false;
}

bool SeekableSubReadStream::seek(int64 offset, int whence) {
	assert(_pos >= _begin);
	assert(_pos <= _end);

	int64 target;
	bool overflow;
	if (whence == 1)
		overflow = __builtin_add_overflow((int64)_pos, offset, &target);
	else if (whence == 2)
		overflow = __builtin_add_overflow((int64)_end, offset, &target);
	else
		overflow = __builtin_add_overflow((int64)_begin, offset, &target);

	// Leaving the window is refused rather than fatal: offsets often come
	// from the data being read.
	if (overflow || target < (int64)_begin || target > (int64)_end)
		return false;

	_pos = (uint32)target;
	const bool ok = _parentStream->seek(_pos, 0);
	if (ok)
		_eos = false;
	return ok;
}

uint32 SafeSeekableSubReadStream::read(void *dataPtr, uint32 dataSize) {
	seek(0, 1);
	return SeekableSubReadStream::read(dataPtr, dataSize);
}

uint32 SafeMutexedSeekableSubReadStream::read(void *dataPtr, uint32 dataSize) {
	StackLock lock(_mutex);
	return SafeSeekableSubReadStream::read(dataPtr, dataSize);
}

} // End of namespace Common
