// The general chunk pool and the global lock of the strings' reference-count
// pool.
#include "common/memorypool.h"

#include <cstdlib>

#include "common/mutex.h"
#include "common/system.h"

namespace Common {

namespace {

// At least 8 bytes and a multiple of 8, so a free chunk holds its link.
size_t adjustChunkSize(size_t chunkSize) {
	chunkSize = MAX(chunkSize, (size_t)8);
	// Adding 7 and clearing the low three bits rounds up to a multiple of 8: 20 becomes 27, then
	// 24, while 24 stays 24.
	return (chunkSize + 7) & ~(size_t)7;
}

// A page must stay below 16 MiB.
const size_t kMaxPageBytes = 16 * 1024 * 1024;

// Returns a reference, so one helper both reads and writes the link. The link overlays the chunk's
// first bytes and has meaning only while the chunk is free.
inline void *&linkOf(void *chunk) {
	return *static_cast<void **>(chunk);
}

} // namespace

MemoryPool *g_refCountPool = nullptr;
Mutex *g_refCountPoolMutex = nullptr;

MemoryPool::MemoryPool(size_t chunkSize)
	: _chunkSize(adjustChunkSize(chunkSize)), _next(nullptr), _chunksPerPage(8) {
}

MemoryPool::~MemoryPool() {
	for (uint32 i = 0; i < _pages.size(); ++i)
		std::free(_pages[i].start);
}

void MemoryPool::allocPage() {
	Page page;
	page.numChunks = _chunksPerPage;
	assert(page.numChunks * _chunkSize < kMaxPageBytes);
	page.start = std::malloc(page.numChunks * _chunkSize);
	assert(page.start);
	_pages.push_back(page);
	_chunksPerPage *= 2;
	addPageToPool(page);
}

// Links the chunks in address order and hangs the old free list behind the last one, so a new page
// is handed out from its lowest address up.
void MemoryPool::addPageToPool(const Page &page) {
	byte *current = static_cast<byte *>(page.start);
	for (size_t i = 1; i < page.numChunks; ++i) {
		linkOf(current) = current + _chunkSize;
		current += _chunkSize;
	}
	linkOf(current) = _next;
	_next = page.start;
}

bool MemoryPool::isPointerInPage(void *ptr, const Page &page) const {
	const byte *p = static_cast<const byte *>(ptr);
	const byte *start = static_cast<const byte *>(page.start);
	return start <= p && p < start + page.numChunks * _chunkSize;
}

void *MemoryPool::allocChunk() {
	if (!_next)
		allocPage();
	assert(_next);
	void *result = _next;
	_next = linkOf(result);
	return result;
}

// ptr must be a non-null chunk of this pool; the link overwrites its first bytes at once.
void MemoryPool::freeChunk(void *ptr) {
	linkOf(ptr) = _next;
	_next = ptr;
}

void MemoryPool::freeUnusedPages() {
	const uint32 numPages = _pages.size();
	Array<unsigned long long> freeCount;
	freeCount.resize(numPages);

	// Free chunks from a page not listed in _pages, such as internal storage, match nothing here
	// and simply stay on the free list.
	for (void *iter = _next; iter; iter = linkOf(iter)) {
		for (uint32 i = 0; i < numPages; ++i) {
			if (isPointerInPage(iter, _pages[i])) {
				++freeCount[i];
				break;
			}
		}
	}

	uint32 kept = 0;
	for (uint32 i = 0; i < numPages; ++i) {
		if (freeCount[i] == _pages[i].numChunks) {
			// Unlink every free chunk of this page before releasing it.
			void **link = &_next;
			// After an unlink, link stays where it is, so the chunk that moved up is tested too.
			while (*link) {
				if (isPointerInPage(*link, _pages[i]))
					*link = linkOf(*link);
				else
					link = &linkOf(*link);
			}
			std::free(_pages[i].start);
			_pages[i].start = nullptr;
		} else {
			// kept never exceeds i, so compacting overwrites no page still to be examined.
			_pages[kept++] = _pages[i];
		}
	}
	_pages.resize(kept);

	// Growth resumes from the largest page left: if pages of 8 and 16 remain, the next one has 16
	// chunks.
	_chunksPerPage = 8;
	for (uint32 i = 0; i < _pages.size(); ++i)
		_chunksPerPage = MAX(_chunksPerPage, _pages[i].numChunks);
}

void lockMemoryPoolMutex() {
	if (!g_system || !g_system->backendInitialized())
		return;
	if (!g_refCountPoolMutex)
		g_refCountPoolMutex = new Mutex();
	g_refCountPoolMutex->lock();
}

void unlockMemoryPoolMutex() {
	if (g_refCountPoolMutex)
		g_refCountPoolMutex->unlock();
}

} // namespace Common
