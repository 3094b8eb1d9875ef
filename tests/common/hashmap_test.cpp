// Tests of Common::HashMap and its key functions: growth steps, the probe
// sequence that fixes iteration order, reuse of erased slots, copies that keep
// the layout, lookups that do or do not create entries, the C-string hashes
// and the fatal report of a missing key.
#include "common/hashmap.h"
#include "support/common/warning_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using Common::HashMap;
using Common::String;

// Exposes the slot counts of a map.
template<class Map>
struct Slots : Map {
	uint32 capacity() const { return this->_mask + 1; }
	uint32 deleted() const { return this->_deleted; }
};

typedef Slots<HashMap<int, int>> IntMap;

// Every key lands on the same probe path, so slots follow the probe order.
struct FixedHash {
	uint operator()(int) const { return 0x25; }
};

TEST(HashMapGrowth, capacityStepsFourfoldThenDouble) {
	IntMap map;
	EXPECT_EQ(16u, map.capacity());
	struct Step {
		int entries;
		uint32 capacity;
	} steps[] = {{10, 16}, {11, 64}, {42, 64}, {43, 256}, {170, 256}, {171, 1024}, {682, 1024}, {683, 2048}};
	int inserted = 0;
	for (const Step &s : steps) {
		while (inserted < s.entries) {
			map[inserted * 7919] = inserted;
			++inserted;
		}
		EXPECT_EQ(s.capacity, map.capacity()) << s.entries << " entries";
	}
	for (int i = 0; i < inserted; ++i)
		ASSERT_EQ(i, map.getVal(i * 7919));
}

TEST(HashMapGrowth, nodesKeepTheirAddressWhenTheTableGrows) {
	HashMap<int, String> map;
	String *first = &map[1];
	*first = "one";
	for (int i = 2; i < 300; ++i)
		map[i] = String::format("%d", i);
	EXPECT_EQ(first, &map[1]);
	EXPECT_EQ("one", map[1]);
}

TEST(HashMapProbe, collidingKeysFollowThePerturbedSequence) {
	// Hash 0x25 in 16 slots visits 5, 15, 13: iteration (slot order) gives 1, 3, 2.
	HashMap<int, int, FixedHash> map;
	map[1] = 10;
	map[2] = 20;
	map[3] = 30;
	std::vector<int> keys;
	for (auto it = map.begin(); it != map.end(); ++it)
		keys.push_back(it->_key);
	EXPECT_EQ((std::vector<int>{1, 3, 2}), keys);
	EXPECT_EQ(30, map.getVal(3));

	// Erasing the middle of a probe path keeps the later keys reachable.
	map.erase(2);
	EXPECT_TRUE(map.contains(3));
	EXPECT_FALSE(map.contains(2));
}

TEST(HashMapErase, reinsertReusesTheFirstErasedSlot) {
	Slots<HashMap<int, int, FixedHash>> map;
	map[1] = 1;
	map[2] = 2;
	map[3] = 3;
	map.erase(1);
	map.erase(2);
	EXPECT_EQ(2u, map.deleted());
	map[4] = 4;
	EXPECT_EQ(1u, map.deleted());
	EXPECT_EQ(2u, map.size());
	// Key 4 took slot 5, the first dummy on its path, so it now iterates first.
	EXPECT_EQ(4, map.begin()->_key);

	IntMap big;
	for (int i = 0; i < 40; ++i)
		big[i] = i;
	const uint32 cap = big.capacity();
	for (int i = 0; i < 40; ++i)
		big.erase(i);
	EXPECT_EQ(cap, big.capacity());
	EXPECT_EQ(40u, big.deleted());
	EXPECT_TRUE(big.begin() == big.end());
	// Erased-then-reinserted keys do not add to the load.
	for (int round = 0; round < 5; ++round) {
		big[7] = round;
		big.erase(7);
	}
	EXPECT_EQ(cap, big.capacity());
	// Fill until the table grows: growth drops every dummy.
	int k = 1000;
	while (big.capacity() == cap)
		big[k++] = 0;
	EXPECT_EQ(0u, big.deleted());
	EXPECT_EQ((uint32)(k - 1000), big.size());
}

TEST(HashMapCopy, copyIteratesInTheSameOrderAndIsIndependent) {
	HashMap<String, int> map;
	for (int i = 0; i < 30; ++i)
		map[String::format("key%d", i)] = i;
	for (int i = 0; i < 30; i += 3)
		map.erase(String::format("key%d", i));

	HashMap<String, int> copy(map);
	HashMap<String, int> assigned;
	assigned["other"] = 1;
	assigned = map;

	std::vector<std::string> a, b, c;
	for (auto it = map.begin(); it != map.end(); ++it)
		a.push_back(it->_key.c_str());
	for (auto it = copy.begin(); it != copy.end(); ++it)
		b.push_back(it->_key.c_str());
	for (auto it = assigned.begin(); it != assigned.end(); ++it)
		c.push_back(it->_key.c_str());
	EXPECT_EQ(a, b);
	EXPECT_EQ(a, c);
	EXPECT_FALSE(assigned.contains("other"));

	// Dummies are copied too, so a reinserted key lands in the same slot in both.
	map["key0"] = 100;
	copy["key0"] = 100;
	a.clear();
	b.clear();
	for (auto it = map.begin(); it != map.end(); ++it)
		a.push_back(it->_key.c_str());
	for (auto it = copy.begin(); it != copy.end(); ++it)
		b.push_back(it->_key.c_str());
	EXPECT_EQ(a, b);

	copy["key1"] = -1;
	EXPECT_EQ(1, map["key1"]);

	HashMap<String, int> &self = map;
	map = self;
	EXPECT_EQ(21u, map.size());
}

TEST(HashMapLookup, defaultsCreationAndClearing) {
	IntMap map;
	EXPECT_EQ(0, map.getValOrDefault(5));
	EXPECT_EQ(9, map.getValOrDefault(5, 9));
	EXPECT_EQ(0u, map.size());
	EXPECT_FALSE(map.contains(5));

	EXPECT_EQ(0, map[5]);
	EXPECT_EQ(1u, map.size());
	EXPECT_TRUE(map.contains(5));

	map.setVal(6, 60);
	map.setVal(6, 61);
	EXPECT_EQ(61, map.getVal(6));
	EXPECT_EQ(61, map.getValOrDefault(6, 9));
	EXPECT_TRUE(map.find(6) != map.end());
	EXPECT_TRUE(map.find(7) == map.end());
	const IntMap &constMap = map;
	EXPECT_EQ(61, constMap[6]);
	EXPECT_EQ(61, constMap.find(6)->_value);

	map.erase(map.find(6));
	EXPECT_FALSE(map.contains(6));

	for (int i = 0; i < 100; ++i)
		map[i] = i;
	const uint32 grown = map.capacity();
	map.clear();
	EXPECT_TRUE(map.empty());
	EXPECT_EQ(grown, map.capacity());
	map[1] = 1;
	map.clear(true);
	EXPECT_EQ(16u, map.capacity());
	EXPECT_EQ(0u, map.deleted());
}

TEST(HashMapKeys, caseInsensitiveStringKeys) {
	HashMap<String, bool, Common::IgnoreCase_Hash, Common::IgnoreCase_EqualTo> names;
	names["Readme.TXT"] = true;
	EXPECT_TRUE(names.contains("README.txt"));
	EXPECT_FALSE(names.contains("readme.tx"));
	names["readme.txt"] = false;
	EXPECT_EQ(1u, names.size());
	EXPECT_EQ("Readme.TXT", names.begin()->_key);

	HashMap<String, int> exact;
	exact["Readme"] = 1;
	EXPECT_FALSE(exact.contains("readme"));
}

TEST(HashMapKeys, stringHashFunctions) {
	EXPECT_EQ(0u, Common::hashit(""));
	EXPECT_EQ(0xA093D0A3u, Common::hashit("abc"));
	EXPECT_EQ(0xA093D0A3u, Common::hashit_lower("ABC"));
	EXPECT_EQ(0x313BD9C3u, Common::hashit("ABC"));
	EXPECT_EQ(Common::hashit("ab"), Common::hashit(String("ab\0cd", 5)));
	// The first byte enters signed here, unsigned in String::hash.
	const uint32 signedFirst = (((uint32)(int)(signed char)0xE9 << 7) * 1000003u ^ 0xE9u) ^ 1u;
	EXPECT_EQ(signedFirst, Common::hashit("\xE9"));
	EXPECT_NE(String("\xE9").hash(), Common::hashit("\xE9"));
	EXPECT_EQ(Common::hashit_lower("\xC9x"), Common::hashit("\xC9x"));
	EXPECT_EQ(String("abc").hash(), Common::Hash<String>()(String("abc")));
	EXPECT_EQ(7u, Common::Hash<int>()(7));
	EXPECT_EQ(0xFFFFFFFFu, Common::Hash<int>()(-1));
	EXPECT_EQ(42u, Common::Hash<unsigned int>()(42u));
}

TEST(HashMapKeys, missingKeyEndsTheProgramWithTheKey) {
	const HashMap<int, byte> ints;
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			(void)ints[12];
		},
		testing::ExitedWithCode(1), "Unknown key \"12\"!");
	HashMap<String, int> strings;
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			(void)strings.getVal("absent");
		},
		testing::ExitedWithCode(1), "Unknown key \"absent\"!");
}

} // namespace

namespace {

TEST(HashMapDeathTest, dereferencingAnIteratorOffALiveEntryEndsTheProgram) {
	HashMap<int, int> map;
	map[7] = 1;
	EXPECT_DEATH((void)map.end()->_value, "_idx <= _hashmap->_mask");
	HashMap<int, int>::iterator it = map.find(7);
	map.erase(7);
	EXPECT_DEATH((void)it->_value, "node != \\(NodeType \\*\\)1");
	HashMap<int, int>::iterator none;
	EXPECT_DEATH((void)*none, "_hashmap != nullptr");
}

} // namespace
