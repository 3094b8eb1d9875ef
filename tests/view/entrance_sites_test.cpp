// Entrance sites: the lookup by side, scene, map and column, and the
// destination with and without the key item.
#include <gtest/gtest.h>

#include "view/entrance_sites.h"

namespace kestrin {
namespace {

// Row 4 and facing South are the same in every camera made here, so the lookup cases differ only
// in side, map and column.
VornCamera at(VornSide side, std::uint16_t map, std::int32_t x) {
    return VornCamera{{side, map}, x, 4, VornDirection::South};
}

TEST(EntranceSites, lookupFollowsSideSceneMapAndColumn) {
    const auto& sites = vornEntranceSites();
    ASSERT_EQ(sites.size(), 30u);
    // Sites are compared by address, so the lookup has to return a pointer into the table itself.
    // On map 18, column 9 picks entry 10 and column 3 picks entry 11.
    EXPECT_EQ(vornEntranceSite(10, at(VornSide::Hollin, 18, 9)), &sites[10]);
    EXPECT_EQ(vornEntranceSite(10, at(VornSide::Hollin, 18, 3)), &sites[11]);
    EXPECT_EQ(vornEntranceSite(10, at(VornSide::Hollin, 17, 9)), nullptr);
    EXPECT_EQ(vornEntranceSite(10, at(VornSide::Umbrane, 18, 9)), nullptr);
    // The shared site of both halves is found from each.
    EXPECT_EQ(vornEntranceSite(9, at(VornSide::Hollin, 19, 0)), &sites[8]);
    EXPECT_EQ(vornEntranceSite(9, at(VornSide::Umbrane, 19, 0)), &sites[24]);
    const VornCamera& last = sites[29].destination;
    EXPECT_EQ(last.map, (VornMapIdentity{VornSide::Umbrane, 37}));
    EXPECT_EQ(last.x, 7);
    EXPECT_EQ(last.y, 0);
}

TEST(EntranceSites, destinationNeedsTheKeyItem) {
    const auto& sites = vornEntranceSites();
    const VornCamera here = at(VornSide::Hollin, 12, 5);
    VornQuestItems items;
    // Without the item the party stays put: the result repeats the map, column 5 and the South
    // facing, and its borrowState is empty.
    const VornCamera refused = vornEntranceDestination(sites[0], here, items);
    EXPECT_EQ(refused.map, here.map);
    EXPECT_EQ(refused.x, 5);
    EXPECT_EQ(refused.facing, VornDirection::South);
    EXPECT_TRUE(refused.borrowState.empty());

    // A count of one for item 3 is enough for site 0. The destination then brings its own facing,
    // East in place of South.
    items.counts[3] = 1;
    const VornCamera opened = vornEntranceDestination(sites[0], here, items);
    EXPECT_EQ(opened.map, (VornMapIdentity{VornSide::Hollin, 55}));
    EXPECT_EQ(opened.x, 3);
    EXPECT_EQ(opened.y, 8);
    EXPECT_EQ(opened.facing, VornDirection::East);
    // No key needed.
    EXPECT_EQ(vornEntranceDestination(sites[9], here, VornQuestItems{}).map.number, 37);
}

}  // namespace
}  // namespace kestrin
