// The range algorithms, above all the quicksort: its result, its pivot
// choice, and that runs of equal elements no longer recurse once per element.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/algorithm.h"
#include "common/array.h"
#include "common/list.h"

namespace {

// Records the pivot chosen for each partition through the comparisons made.
struct RecordingLess {
	std::vector<std::pair<int, int>> *calls;
	bool operator()(int a, int b) const {
		calls->push_back({a, b});
		return a < b;
	}
};

TEST(SortTest, firstPivotIsTheMiddleElement) {
	int values[] = {3, 1, 2};
	std::vector<std::pair<int, int>> calls;
	Common::sort(values, values + 3, RecordingLess{&calls});
	ASSERT_FALSE(calls.empty());
	EXPECT_EQ(calls[0].first, 1); // comp(pivot, e) with pivot 1 from index 1
	EXPECT_EQ(values[0], 1);
	EXPECT_EQ(values[1], 2);
	EXPECT_EQ(values[2], 3);
}

TEST(SortTest, sortsVariousShapes) {
	const std::vector<std::vector<int>> inputs = {
		{}, {5}, {2, 1}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {4, 4, 4, 4},
		{9, -3, 7, 7, 0, -3, 12, 5, 5, 1, 8}, {1, 3, 2, 3, 1, 2, 3, 1},
	};
	for (const std::vector<int> &input : inputs) {
		std::vector<int> expected = input;
		std::sort(expected.begin(), expected.end());

		std::vector<int> ascending = input;
		Common::sort(ascending.data(), ascending.data() + ascending.size());
		EXPECT_EQ(ascending, expected);

		std::vector<int> descending = input;
		Common::sort(descending.data(), descending.data() + descending.size(), Common::Greater<int>());
		EXPECT_EQ(descending, std::vector<int>(expected.rbegin(), expected.rend()));
	}
}

TEST(SortTest, listIteratorsGiveTheSameOrderAsPointers) {
	const int input[] = {5, 3, 8, 1, 9, 2, 7};
	Common::List<int> l;
	for (int v : input)
		l.push_back(v);
	Common::sort(l.begin(), l.end());
	std::vector<int> fromList;
	for (int v : l)
		fromList.push_back(v);
	EXPECT_EQ(fromList, (std::vector<int>{1, 2, 3, 5, 7, 8, 9}));
}

// Unstable order made visible: pairs compared by key only. The loop that
// replaced one of the recursions must leave exactly the order the fully
// recursive quicksort gives.
struct Keyed {
	int key;
	char tag;
	bool operator<(const Keyed &o) const { return key < o.key; }
};

void recursiveReference(Keyed *first, Keyed *last) {
	if (first == last)
		return;
	Common::Less<Keyed> comp;
	Keyed *pivot = Common::sortPartition(first, last, Common::sortChoosePivot(first, last), comp);
	recursiveReference(first, pivot);
	recursiveReference(pivot + 1, last);
}

TEST(SortTest, orderOfEqualKeysMatchesThePlainRecursion) {
	std::vector<Keyed> input;
	const char *tags = "abcdefghijklmnopqrstuvwxyz";
	for (int i = 0; i < 26; ++i)
		input.push_back({(i * 7) % 5, tags[i]});
	std::vector<Keyed> expected = input;
	recursiveReference(expected.data(), expected.data() + expected.size());
	Common::sort(input.data(), input.data() + input.size());
	std::string got, want;
	for (size_t i = 0; i < input.size(); ++i) {
		got += input[i].tag;
		want += expected[i].tag;
	}
	EXPECT_EQ(got, want);
}

// The fully recursive form went one stack frame deep per element here: on a
// 128 KiB thread stack, 10000 frames of at least 16 bytes cannot fit, while
// the bounded form needs about 14.
void *sortEqualRun(void *arg) {
	std::vector<int> &values = *static_cast<std::vector<int> *>(arg);
	Common::sort(values.data(), values.data() + values.size());
	return nullptr;
}

TEST(SortTest, longRunOfEqualElementsFitsASmallStack) {
	std::vector<int> values(10000, 7);
	values[0] = 8;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attr, sortEqualRun, &values), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	EXPECT_EQ(values.back(), 8);
	EXPECT_EQ(values.front(), 7);
	EXPECT_EQ(values[5000], 7);
}

TEST(AlgorithmTest, copyFillFindDistance) {
	int src[] = {1, 2, 3, 4};
	int dst[4] = {};
	EXPECT_EQ(Common::copy(src, src + 4, dst), dst + 4);
	EXPECT_EQ(dst[3], 4);

	Common::fill(dst, dst + 2, 9);
	EXPECT_EQ(dst[0], 9);
	EXPECT_EQ(dst[1], 9);
	EXPECT_EQ(dst[2], 3);

	EXPECT_EQ(Common::find(src, src + 4, 3), src + 2);
	EXPECT_EQ(Common::find(src, src + 4, 5), src + 4);

	Common::List<int> l = {1, 2, 3};
	EXPECT_EQ(Common::distance(l.begin(), l.end()), 3u);
	EXPECT_EQ(Common::distance(src, src + 4), 4u);

	// Overlapping move to the right, as an array opens a gap.
	int gap[] = {1, 2, 3, 0};
	Common::move_backward(gap, gap + 3, gap + 4);
	EXPECT_EQ(gap[1], 1);
	EXPECT_EQ(gap[3], 3);
}

TEST(AlgorithmTest, swapExchangesValuesAndClasses) {
	int a = 1, b = 2;
	SWAP(a, b);
	EXPECT_EQ(a, 2);
	EXPECT_EQ(b, 1);
	std::string s = "left", t = "right";
	SWAP(s, t);
	EXPECT_EQ(s, "right");
	EXPECT_EQ(t, "left");
}

} // namespace
