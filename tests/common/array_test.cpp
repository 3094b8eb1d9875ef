// Common::Array: its visible growth rule, insertion in all its branches
// (including inserting the array into itself), value initialisation and the
// checked preconditions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/array.h"
#include "support/common/warning_capture.h"

namespace {

using Common::Array;

// Counts live instances so that leaks and double destruction show up as a
// wrong count, and carries a value so moved-from copies are visible.
struct Tracked {
	static int live;
	std::string value;
	Tracked() : value("default") { ++live; }
	Tracked(const char *v) : value(v) { ++live; }
	Tracked(const Tracked &o) : value(o.value) { ++live; }
	Tracked(Tracked &&o) noexcept : value(std::move(o.value)) { ++live; }
	Tracked &operator=(const Tracked &) = default;
	Tracked &operator=(Tracked &&) = default;
	~Tracked() { --live; }
	bool operator==(const Tracked &o) const { return value == o.value; }
};
int Tracked::live = 0;

std::string joined(const Array<Tracked> &a) {
	std::string s;
	for (const Tracked &t : a)
		s += t.value;
	return s;
}

Array<Tracked> letters(const char *text) {
	Array<Tracked> a;
	for (const char *p = text; *p; ++p) {
		const char one[2] = {*p, 0};
		a.push_back(Tracked(one));
	}
	return a;
}

TEST(ArrayTest, pushBackGrowsInPowersOfTwoFromEight) {
	Array<int> a;
	EXPECT_EQ(a.capacity(), 0u);
	const struct {
		int pushes;
		uint32 capacity;
	} cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}};
	int pushed = 0;
	for (const auto &c : cases) {
		while (pushed < c.pushes)
			a.push_back(pushed++);
		EXPECT_EQ(a.capacity(), c.capacity) << "after " << c.pushes << " pushes";
	}
	for (int i = 0; i < pushed; ++i)
		EXPECT_EQ(a[i], i);
}

TEST(ArrayTest, insertBeforeEndReallocatesToRoundedSize) {
	Array<int> a;
	a.reserve(100);
	EXPECT_EQ(a.capacity(), 100u);
	a.push_back(1);
	a.push_back(3);
	EXPECT_EQ(a.capacity(), 100u); // room at the end: built in place
	a.emplace(a.begin() + 1, 2);
	EXPECT_EQ(a.capacity(), 8u);
	ASSERT_EQ(a.size(), 3u);
	EXPECT_EQ(a[0], 1);
	EXPECT_EQ(a[1], 2);
	EXPECT_EQ(a[2], 3);
}

TEST(ArrayTest, pushBackOfOwnElementSurvivesReallocation) {
	Array<Tracked> a = letters("abcdefgh");
	ASSERT_EQ(a.capacity(), 8u);
	a.push_back(a[0]); // the argument lives in the block being replaced
	EXPECT_EQ(joined(a), "abcdefgha");
	a.clear();
	EXPECT_EQ(Tracked::live, 0);
}

TEST(ArrayTest, appendingToItselfDoublesTheElements) {
	{
		Array<Tracked> full = letters("abcdefgh"); // no room left
		full.push_back(full);
		EXPECT_EQ(joined(full), "abcdefghabcdefgh");

		Array<Tracked> roomy = letters("abc");
		roomy.reserve(10); // room for the copy
		roomy.push_back(roomy);
		EXPECT_EQ(joined(roomy), "abcabc");
		EXPECT_EQ(roomy.capacity(), 10u);

		Array<Tracked> tight = letters("abcde");
		ASSERT_EQ(tight.capacity(), 8u); // self-insert always rebuilds
		tight.push_back(tight);
		EXPECT_EQ(joined(tight), "abcdeabcde");
		EXPECT_EQ(tight.capacity(), 16u);
	}
	EXPECT_EQ(Tracked::live, 0);
}

// insert_at of a whole array reaches each branch of the gap-opening step.
TEST(ArrayTest, insertingARangeKeepsOrderInEveryBranch) {
	const struct {
		const char *base;
		uint32 reserve;
		uint32 at;
		const char *inserted;
		const char *expected;
	} cases[] = {
		{"abcdef", 20, 1, "XY", "aXYbcdef"},  // gap inside the old elements
		{"abcdef", 20, 5, "XYZ", "abcdeXYZf"}, // gap reaches past the old end
		{"abcdef", 20, 6, "XY", "abcdefXY"},   // at the end
		{"abcdef", 0, 2, "XYZ", "abXYZcdef"},  // no room: new block
		{"abc", 0, 0, "", "abc"},              // nothing to insert
	};
	for (const auto &c : cases) {
		{
			Array<Tracked> a = letters(c.base);
			a.reserve(c.reserve);
			a.insert_at(c.at, letters(c.inserted));
			EXPECT_EQ(joined(a), c.expected) << c.base << " at " << c.at;
		}
		EXPECT_EQ(Tracked::live, 0);
	}
}

TEST(ArrayTest, resizeValueInitialisesAndShrinks) {
	Array<int> a;
	a.resize(1);
	a[0] = 7;
	a.resize(5);
	EXPECT_EQ(a.capacity(), 5u); // exact, no rounding
	ASSERT_EQ(a.size(), 5u);
	EXPECT_EQ(a[0], 7);
	for (uint32 i = 1; i < 5; ++i)
		EXPECT_EQ(a[i], 0);
	a.resize(2);
	EXPECT_EQ(a.size(), 2u);
	EXPECT_EQ(a.capacity(), 5u);

	Array<int *> p;
	p.resize(3);
	EXPECT_EQ(p[2], nullptr);
}

TEST(ArrayTest, assignmentCopiesWithCapacityEqualToSize) {
	Array<Tracked> a = letters("abc");
	Array<Tracked> b;
	b.reserve(50);
	b = a;
	EXPECT_EQ(b.capacity(), 3u);
	EXPECT_EQ(joined(b), "abc");
	const Array<Tracked> &sameB = b; // self-assignment, through an alias
	b = sameB;
	EXPECT_EQ(joined(b), "abc");
	Array<Tracked> c(a);
	EXPECT_EQ(c.capacity(), 3u);
	EXPECT_TRUE(c == a);
}

TEST(ArrayTest, popBackKeepsCapacityAndClearFreesAll) {
	Array<int> a = {1, 2, 3};
	const uint32 capa = a.capacity();
	a.pop_back();
	EXPECT_EQ(a.size(), 2u);
	EXPECT_EQ(a.capacity(), capa);
	EXPECT_EQ(a.back(), 2);
	a.clear();
	EXPECT_TRUE(a.empty());
	EXPECT_EQ(a.capacity(), 0u);
	EXPECT_EQ(a.begin(), nullptr);
}

TEST(ArrayTest, removeAtAndEraseCloseTheGap) {
	Array<Tracked> a = letters("abcd");
	EXPECT_EQ(a.remove_at(1).value, "b");
	EXPECT_EQ(joined(a), "acd");
	Array<Tracked>::iterator next = a.erase(a.begin());
	EXPECT_EQ(next->value, "c");
	EXPECT_EQ(joined(a), "cd");
}

TEST(ArrayDeathTest, checkedPreconditionsEndTheProgram) {
	Array<int> a;
	EXPECT_DEATH(a[0], "idx < _size");
	EXPECT_DEATH(a.pop_back(), "_size > 0");
	EXPECT_DEATH(a.front(), "_size > 0");
	a.push_back(1);
	EXPECT_DEATH(a[1], "idx < _size");
	EXPECT_DEATH(a.emplace(a.begin() + 2, 5), "pos");
}

// One megabyte per element: no allocator can give 2^32 - 1 of them.
struct Megabyte {
	char bytes[1 << 20];
};

TEST(ArrayDeathTest, failedAllocationEndsTheProgramWithTheSize) {
	// The child runs as a fresh process so that the address sanitizer, if
	// present, lets the allocation fail instead of reporting it itself.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const char *old = getenv("ASAN_OPTIONS");
	const std::string saved = old ? old : "";
	setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "allocator_may_return_null=1").c_str(), 1);
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			Array<Megabyte> a;
			a.reserve(0xFFFFFFFFu);
		},
		testing::ExitedWithCode(1), "Common::Array: failure to allocate [0-9]+ bytes!");
	if (old)
		setenv("ASAN_OPTIONS", saved.c_str(), 1);
	else
		unsetenv("ASAN_OPTIONS");
	GTEST_FLAG_SET(death_test_style, "fast");
}

} // namespace
