// Fixed-size chunk pools: chunks come from pages of 8, 16, 32, ... chunks and
// return to a free list (last freed, first reused). FixedSizeMemoryPool keeps
// a first page inside the pool object, ObjectPool builds objects of one type
// in it. Hash maps take their nodes from such pools and the strings' shared
// reference counts from the global pool declared here.
#ifndef COMMON_MEMORYPOOL_H
#define COMMON_MEMORYPOOL_H

#include <cstddef>
#include <new>

#include "common/array.h"
#include "common/types.h"

namespace Common {

class Mutex;

class MemoryPool : NonCopyable {
public:
	struct Page {
		void *start;
		size_t numChunks;
	};

protected:
	size_t _chunkSize;
	Array<Page> _pages;
	// Head of the free list; every free chunk starts with the next link.
	void *_next;
	// Chunks of the next page; doubles with every page.
	size_t _chunksPerPage;

	void allocPage();
	void addPageToPool(const Page &page);
	bool isPointerInPage(void *ptr, const Page &page) const;

public:
	explicit MemoryPool(size_t chunkSize);
	// Frees every page the pool allocated, whatever chunks are still in use.
	~MemoryPool();

	void *allocChunk();
	void freeChunk(void *ptr);
	// Returns wholly free pages to the C allocator.
	void freeUnusedPages();

	size_t getChunkSize() const { return _chunkSize; }
};

// A pool whose first NUM_INTERNAL_CHUNKS chunks live inside the object; that
// page is never listed, so it is neither freed nor counted.
template<size_t CHUNK_SIZE, size_t NUM_INTERNAL_CHUNKS = 32>
class FixedSizeMemoryPool : public MemoryPool {
private:
	enum { REAL_CHUNK_SIZE = (CHUNK_SIZE + 7) & ~(size_t)7 };

	alignas(8) byte _storage[NUM_INTERNAL_CHUNKS * REAL_CHUNK_SIZE];

public:
	FixedSizeMemoryPool() : MemoryPool(CHUNK_SIZE) {
		assert(REAL_CHUNK_SIZE == _chunkSize);
		Page internalPage = {_storage, NUM_INTERNAL_CHUNKS};
		addPageToPool(internalPage);
	}
};

// Chunks are 8-byte aligned, so T may not need more.
template<class T, size_t NUM_INTERNAL_CHUNKS = 32>
class ObjectPool : public FixedSizeMemoryPool<sizeof(T), NUM_INTERNAL_CHUNKS> {
	static_assert(alignof(T) <= 8, "pool chunks are aligned to 8 bytes");

public:
	// Destroys the object and returns its chunk; ptr must not be null.
	void deleteChunk(T *ptr) {
		ptr->~T();
		this->freeChunk(ptr);
	}
};

// The pool of the strings' shared reference counts, created by the string
// code on first need, and the lock that guards it once a host exists.
extern MemoryPool *g_refCountPool;
extern Mutex *g_refCountPoolMutex;

// Both do nothing until the host system object exists and reports its
// backend initialised; this program never has one.
void lockMemoryPoolMutex();
void unlockMemoryPoolMutex();

} // namespace Common

// Placement allocation in a pool: `new (pool) T(...)`.
inline void *operator new(size_t nbytes, Common::MemoryPool &pool) {
	assert(nbytes <= pool.getChunkSize());
	(void)nbytes;
	return pool.allocChunk();
}

inline void operator delete(void *p, Common::MemoryPool &pool) {
	pool.freeChunk(p);
}

#endif
