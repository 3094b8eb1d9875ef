// The synthetic region loads through the real world, map, object and event
// readers with the layout the journey tests rely on.
#include <gtest/gtest.h>

#include "model/movement.h"
#include "rules/actor_approach.h"
#include "rules/regional_events.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;

TEST(SyntheticRegion, loadsTheRegionThroughTheWorld) {
    const SyntheticRegion region;
    const auto world = region.world();
    const VornMap& map = world->map(SyntheticRegion::kRegion);
    EXPECT_TRUE(map.geometry.outdoor());
    EXPECT_EQ(map.geometry.flags, 0);
    const VornObjectFile& objects = world->objectFile(SyntheticRegion::kRegion);
    EXPECT_TRUE(objects.present);
    EXPECT_EQ(objects.resourceName, "maze0023.mob");
    // ASSERT ends the test on a wrong count, since the next check indexes into the list.
    ASSERT_EQ(objects.entities.monsters.size(), 5u);
    EXPECT_EQ(objects.entities.monsters[1].spriteId, SyntheticRegion::kArcher);

    // Actors come out in the order of the object file, so index 1 is the archer in both lists, and
    // its record is the one expected to be ranged.
    const std::vector<VornActor> actors = VornActorApproach::actorsFromResources(objects, region.catalogue());
    ASSERT_EQ(actors.size(), 5u);
    EXPECT_EQ(actors[1].record->ranged(), 1);
    EXPECT_EQ(actors[0].record->baseHp(), 30);
}

TEST(SyntheticRegion, mainlandEndsAtTheWater) {
    const SyntheticRegion region;
    const VornMap map = region.map(SyntheticRegion::kRegion);
    // The result holds the cells connected to the entry cell, with bit x + 16 * y for each.
    const auto mainland = VornMovement::component(map, SyntheticRegion::kEntryX, SyntheticRegion::kEntryY, {});
    // (12, 3) is bit 60 and its eastern neighbour, the water, is bit 61, so this pair pins the
    // shoreline.
    EXPECT_TRUE(mainland.test(12 + 16 * 3));
    EXPECT_FALSE(mainland.test(13 + 16 * 3));  // water
    EXPECT_FALSE(mainland.test(15 + 16 * 15));  // the island
    EXPECT_FALSE(mainland.test(11 + 16 * 11));  // the mountain
    EXPECT_TRUE(mainland.test(9 + 16 * 14));
}

TEST(SyntheticRegion, eventsAnswerTheRegionalLookups) {
    const SyntheticRegion region;
    const VornEventFile events = region.events(SyntheticRegion::kRegion);
    // The cell is the same in both calls: the sign answers to the party facing north and not to
    // the east.
    EXPECT_TRUE(vornRegionalSign(events, VornCamera{SyntheticRegion::kRegion, 5, 9, VornDirection::North}));
    EXPECT_FALSE(vornRegionalSign(events, VornCamera{SyntheticRegion::kRegion, 5, 9, VornDirection::East}));
    EXPECT_NE(vornRegionalInteraction(events, VornCamera{SyntheticRegion::kRegion, 3, 5, VornDirection::South}),
              VornRegionalInteraction::None);
    // Cell 3 + 16 * 5 = 83 is the (3, 5) of the interaction above, so the map's flag and the event
    // have to be moved together.
    EXPECT_TRUE(region.map(SyntheticRegion::kRegion).geometry.cells[3 + 16 * 5].rawFlags & 0x10);
}

TEST(SyntheticRegion, townStagesItsPlacementsAndPartyIsTheNewGame) {
    const SyntheticRegion region;
    const auto world = region.world();
    world->detached = true;
    world->stageMapMonsters(world->objectFile(SyntheticRegion::kTown), region.catalogue());
    // actors is dereferenced without a check, so the staging call has to come first.
    EXPECT_EQ(world->session.maps.state(SyntheticRegion::kTown).actors->size(), SyntheticRegion::kTownPlacements);

    const VornPartyState party = region.partyState();
    EXPECT_EQ(party.party.members.size(), 6u);
    EXPECT_TRUE(party.worldFlags.has_value());
    // The party state carries no gameplay context; the region hands that out separately, with 480
    // minutes making 8 hours.
    EXPECT_FALSE(party.gameplayContext.has_value());
    const VornGameplayContext context = region.context();
    EXPECT_EQ(context.year, 610);
    EXPECT_EQ(context.day, 1);
    EXPECT_EQ(context.minutes, 480);
    EXPECT_EQ(region.roster.bytes().size(), 10620u);
}

}  // namespace
}  // namespace kestrin
