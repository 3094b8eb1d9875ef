// Common::List: insertion points, erasure, clearing, copying and the checked
// preconditions; node addresses stay put while other elements come and go.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "common/list.h"

namespace {

using Common::List;

std::string joined(const List<int> &l) {
	std::string s;
	for (List<int>::const_iterator it = l.begin(); it != l.end(); ++it)
		s += std::to_string(*it) + ",";
	return s;
}

TEST(ListTest, insertionPointsAndQueueUse) {
	List<int> l;
	EXPECT_TRUE(l.empty());
	l.push_back(2);
	l.push_back(3);
	l.push_front(1);
	List<int>::iterator pos = l.begin();
	++pos;
	List<int>::iterator inserted = l.insert(pos, 9);
	EXPECT_EQ(*inserted, 9);
	EXPECT_EQ(joined(l), "1,9,2,3,");
	EXPECT_EQ(l.front(), 1);
	EXPECT_EQ(l.back(), 3);
	EXPECT_EQ(l.size(), 4u);

	l.pop_front();
	l.pop_back();
	EXPECT_EQ(joined(l), "9,2,");
}

TEST(ListTest, eraseReturnsTheFollowingElement) {
	List<int> l = {1, 2, 3};
	List<int>::iterator it = l.begin();
	++it;
	it = l.erase(it);
	EXPECT_EQ(*it, 3);
	it = l.erase(it); // the last element
	EXPECT_TRUE(it == l.end());
	EXPECT_EQ(joined(l), "1,");
}

TEST(ListTest, valuesKeepTheirAddressWhileOthersChange) {
	List<std::string> l;
	l.push_back("keep");
	std::string *kept = &l.front();
	for (int i = 0; i < 100; ++i) {
		l.push_front("x");
		l.push_back("y");
	}
	l.remove("x");
	EXPECT_EQ(kept, &l.front());
	EXPECT_EQ(*kept, "keep");
	EXPECT_EQ(l.size(), 101u);
}

TEST(ListTest, clearAndCopy) {
	List<int> empty;
	empty.clear();
	EXPECT_TRUE(empty.empty());
	EXPECT_TRUE(empty.begin() == empty.end());

	List<int> a = {1, 2, 3};
	List<int> b(a);
	b.push_back(4);
	EXPECT_EQ(joined(a), "1,2,3,");
	EXPECT_EQ(joined(b), "1,2,3,4,");
	b = a; // shorter source: surplus erased
	EXPECT_TRUE(b == a);
	List<int> c = {7};
	c = b; // longer source: missing ones inserted
	EXPECT_EQ(joined(c), "1,2,3,");
	c.clear();
	EXPECT_TRUE(c.empty());
}

TEST(ListTest, iteratorsStepBothWaysAndNullStaysNull) {
	List<int> l = {1, 2, 3};
	List<int>::iterator it = l.end();
	--it;
	EXPECT_EQ(*it, 3);
	--it;
	--it;
	EXPECT_EQ(*it, 1);
	--it;
	EXPECT_TRUE(it == l.end()); // circular: before the first is the anchor

	List<int>::iterator none;
	++none;
	--none;
	EXPECT_TRUE(none == List<int>::iterator());
}

// A mutable iterator turns into a const one and the two compare either way round;
// only the mutable one hands out a writable value.
TEST(ListTest, mutableAndConstIteratorsMeet) {
	static_assert(std::is_same_v<decltype(*List<int>::iterator()), int &>);
	static_assert(std::is_same_v<decltype(*List<int>::const_iterator()), const int &>);
	static_assert(!std::is_convertible_v<List<int>::const_iterator, List<int>::iterator>);

	List<int> l = {1, 2};
	List<int>::iterator it = l.begin();
	List<int>::const_iterator cit = it;
	EXPECT_TRUE(it == cit);
	EXPECT_TRUE(cit == it);
	++cit;
	EXPECT_TRUE(it != cit);
	EXPECT_TRUE(cit != it);
	EXPECT_EQ(*cit, 2);
	*it = 7;
	EXPECT_EQ(*l.begin(), 7);

	List<int>::const_iterator copied = cit;
	EXPECT_TRUE(copied == cit);
}

TEST(ListDeathTest, checkedPreconditionsEndTheProgram) {
	List<int> l;
	EXPECT_DEATH(l.pop_front(), "empty");
	EXPECT_DEATH(l.pop_back(), "empty");
	EXPECT_DEATH(l.erase(l.end()), "end");
	List<int>::iterator none;
	EXPECT_DEATH(*none, "_node");
}

} // namespace
