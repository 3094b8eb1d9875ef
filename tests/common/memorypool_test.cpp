// Memory pools: chunk size rounding, page growth 8, 16, 32, ..., the
// last-freed-first-reused order, releasing wholly free pages and the
// internal page of the fixed-size pool.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/memorypool.h"

namespace {

using Common::MemoryPool;

// Exposes the page list and the next page size.
class ProbedPool : public MemoryPool {
public:
	explicit ProbedPool(size_t chunkSize) : MemoryPool(chunkSize) {}
	uint32 pageCount() const { return _pages.size(); }
	size_t pageChunks(uint32 i) const { return _pages[i].numChunks; }
	size_t nextPageChunks() const { return _chunksPerPage; }
};

template<size_t N, size_t INTERNAL>
class ProbedFixedPool : public Common::FixedSizeMemoryPool<N, INTERNAL> {
public:
	uint32 pageCount() const { return this->_pages.size(); }
	size_t nextPageChunks() const { return this->_chunksPerPage; }
};

// A request of 0 still yields an 8-byte chunk, 9 and 12 both go up to 16, and exact multiples such
// as 8 and 48 stay as they are.
TEST(MemoryPoolTest, chunkSizesRoundUpToMultiplesOfEight) {
	const struct {
		size_t requested;
		size_t real;
	} cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {12, 16}, {48, 48}};
	for (const auto &c : cases)
		EXPECT_EQ(MemoryPool(c.requested).getChunkSize(), c.real) << c.requested;
}

TEST(MemoryPoolTest, pagesGrowAndHandOutLowestChunkFirst) {
	ProbedPool pool(12);
	std::vector<byte *> chunks;
	for (int i = 0; i < 8; ++i)
		chunks.push_back(static_cast<byte *>(pool.allocChunk()));
	EXPECT_EQ(pool.pageCount(), 1u);
	EXPECT_EQ(pool.pageChunks(0), 8u);
	// The 12-byte request became 16, so neighbours lie 16 bytes apart: chunk 3 starts 48 bytes
	// after chunk 0. A fresh page is therefore handed out in rising address order.
	for (int i = 1; i < 8; ++i)
		EXPECT_EQ(chunks[i], chunks[0] + 16 * i);

	// The first page's 8 chunks are used up, so this ninth allocation adds a page of 16 and
	// doubles the next size to 32.
	chunks.push_back(static_cast<byte *>(pool.allocChunk()));
	EXPECT_EQ(pool.pageCount(), 2u);
	EXPECT_EQ(pool.pageChunks(1), 16u);
	EXPECT_EQ(pool.nextPageChunks(), 32u);
}

TEST(MemoryPoolTest, lastFreedIsFirstReused) {
	MemoryPool pool(16);
	void *a = pool.allocChunk();
	void *b = pool.allocChunk();
	pool.freeChunk(a);
	pool.freeChunk(b);
	EXPECT_EQ(pool.allocChunk(), b);
	EXPECT_EQ(pool.allocChunk(), a);
}

TEST(MemoryPoolTest, freeUnusedPagesReleasesWhollyFreePages) {
	ProbedPool pool(8);
	std::vector<void *> chunks;
	// 24 is exactly 8 + 16, so two pages are full and no free chunk is left over.
	for (int i = 0; i < 24; ++i)
		chunks.push_back(pool.allocChunk());
	ASSERT_EQ(pool.pageCount(), 2u);
	for (void *c : chunks)
		pool.freeChunk(c);
	pool.freeUnusedPages();
	EXPECT_EQ(pool.pageCount(), 0u);
	// Releasing pages also takes back the growth: the next page has 8 chunks again, not the 32
	// that would have followed.
	EXPECT_EQ(pool.nextPageChunks(), 8u);
	pool.allocChunk();
	EXPECT_EQ(pool.pageCount(), 1u);
	EXPECT_EQ(pool.pageChunks(0), 8u);
}

TEST(MemoryPoolTest, freeUnusedPagesKeepsPagesInUseAndTheirFreeChunks) {
	ProbedPool pool(8);
	std::vector<void *> chunks;
	for (int i = 0; i < 24; ++i)
		chunks.push_back(pool.allocChunk());
	// Free the whole 16-chunk page and two chunks of the first page.
	for (int i = 8; i < 24; ++i)
		pool.freeChunk(chunks[i]);
	// Chunks 0 to 7 came from the first page. Six of them stay in use, which pins that page while
	// the other one can go.
	pool.freeChunk(chunks[1]);
	pool.freeChunk(chunks[5]);
	pool.freeUnusedPages();
	ASSERT_EQ(pool.pageCount(), 1u);
	EXPECT_EQ(pool.pageChunks(0), 8u);
	EXPECT_EQ(pool.nextPageChunks(), 8u);
	// The free list now holds exactly the two chunks of the kept page.
	std::set<void *> reused = {pool.allocChunk(), pool.allocChunk()};
	// Compared as a set because the order in which the two chunks come back is not part of the
	// test.
	EXPECT_EQ(reused, (std::set<void *>{chunks[1], chunks[5]}));
	// Both kept chunks are taken now, so this request has to open a page. A leftover free-list
	// entry from the released page would be handed out here instead and leave the count at 1.
	pool.allocChunk();
	EXPECT_EQ(pool.pageCount(), 2u);
}

TEST(MemoryPoolTest, fixedPoolServesItsInternalChunksFirst) {
	ProbedFixedPool<24, 10> pool;
	std::vector<byte *> chunks;
	for (int i = 0; i < 10; ++i)
		chunks.push_back(static_cast<byte *>(pool.allocChunk()));
	EXPECT_EQ(pool.pageCount(), 0u);
	const byte *self = reinterpret_cast<const byte *>(&pool);
	for (byte *c : chunks) {
		// An address within the pool object itself shows that the chunk is part of the object and
		// not of a separately allocated page.
		EXPECT_GE(c, self);
		EXPECT_LT(c, self + sizeof(pool));
	}
	void *eleventh = pool.allocChunk();
	EXPECT_EQ(pool.pageCount(), 1u);
	pool.freeChunk(eleventh);
	for (byte *c : chunks)
		pool.freeChunk(c);
	// Only the page opened for the eleventh chunk can be released; the internal chunks are free as
	// well but must stay on the free list.
	pool.freeUnusedPages();
	EXPECT_EQ(pool.pageCount(), 0u);
	// The internal chunks are still there for the next ten.
	for (int i = 0; i < 10; ++i)
		pool.allocChunk();
	EXPECT_EQ(pool.pageCount(), 0u);
}

struct Counted {
	static int live;
	int value;
	explicit Counted(int v) : value(v) { ++live; }
	~Counted() { --live; }
};
int Counted::live = 0;

TEST(MemoryPoolTest, objectPoolBuildsAndDestroysObjects) {
	Common::ObjectPool<Counted, 10> pool;
	// Placement new takes the storage from the pool, so the object has to go back through
	// deleteChunk, which also runs the destructor; a plain delete would hand pool memory to the
	// global heap.
	Counted *c = new (pool) Counted(42);
	EXPECT_EQ(c->value, 42);
	EXPECT_EQ(Counted::live, 1);
	pool.deleteChunk(c);
	EXPECT_EQ(Counted::live, 0);
}

TEST(MemoryPoolDeathTest, oversizedPagesAndRequestsEndTheProgram) {
	// Eight 1 MiB chunks fill the first page, and the ninth allocation asks for the 16 MiB page
	// that the limit refuses. The expected text is matched against what the dying child process
	// prints.
	EXPECT_DEATH(
		{
			MemoryPool pool(1024 * 1024); // first page 8 MiB, second 16 MiB
			for (int i = 0; i < 9; ++i)
				pool.allocChunk();
		},
		"kMaxPageBytes");
	// 16 bytes do not fit the 8-byte chunks. The parentheses are escaped because the expected text
	// is a regular expression.
	EXPECT_DEATH(
		{
			MemoryPool pool(8);
			(void)operator new(16, pool);
		},
		"nbytes <= pool.getChunkSize\\(\\)");
}

TEST(MemoryPoolTest, poolLockDoesNothingWithoutAHost) {
	Common::lockMemoryPoolMutex();
	Common::unlockMemoryPoolMutex();
	// With this pointer null, both calls above have to return without touching a mutex.
	EXPECT_EQ(Common::g_refCountPoolMutex, nullptr);
}

} // namespace
