// The arrival of a detached candidate: the monsters in view of the arrival
// cell become alerted, indoors as the walls let the party see them and
// outdoors by the open classification; a live world or a map without staged
// monsters is refused.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/world.h"
#include "rules/actor_approach.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"
#include "view/indoor_scene.h"

namespace kestrin {
namespace {

using fixtures::MapValue;

constexpr VornMapIdentity kArrivalIndoor{VornSide::Hollin, 7};
constexpr VornMapIdentity kArrivalOutdoor{VornSide::Hollin, 8};

// Facing north from (5, 5), the party's own north wall is a solid front wall:
// the monster one ahead is sensed through it, the one two ahead and one to
// the left is hidden, the one beside the party stands outside the view.
MapValue arrivalIndoorValue() {
    return MapValue::indoor(kArrivalIndoor)
        .indoorWalls(5, 5, {5, 0, 0, 0})
        .monster(5, 6, 0, 0)
        .monster(4, 7, 0, 0)
        .monster(5, 5, 0, 0)
        .monster(6, 5, 0, 0);
}

MapValue arrivalOutdoorValue() {
    return MapValue::outdoor(kArrivalOutdoor).surfaceKind(0, 1).monster(5, 6, 0, 0).monster(5, 12, 0, 0);
}

struct ArrivalWorld {
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;

    ArrivalWorld() {
        for (const MapValue& value : {arrivalIndoorValue(), arrivalOutdoorValue()}) {
            loaders.maps[value.identity] = value.build();
            loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        }
        world = loaders.world();
        world->detached = true;
        const auto records =
            VornMonsterFormat::parse(fixtures::monFile({fixtures::MonRecord::combatProfileB()}));
        for (const VornMapIdentity& map : {kArrivalIndoor, kArrivalOutdoor}) {
            world->stageMapMonsters(loaders.objects.at(map), records);
        }
    }

    std::vector<std::uint8_t> alerted(VornMapIdentity map) {
        std::vector<std::uint8_t> flags;
        for (const VornActor& actor : world->session.mutableMonsters(map)) {
            flags.push_back(actor.alerted);
        }
        return flags;
    }
};

TEST(WorldArrival, alertsTheIndoorMonstersTheWallsLetThePartySense) {
    ArrivalWorld a;
    const VornCamera camera(kArrivalIndoor, 5, 5, VornDirection::North);
    const VornActorView view = a.world->prepareTransitionArrival(camera);

    EXPECT_EQ(a.alerted(kArrivalIndoor), (std::vector<std::uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(view.range[0], 1u);
    EXPECT_FALSE(view.slots[3]);  // sensed through the wall, not seen
    EXPECT_EQ(view.slots[0], (VornMonsterIdentity{kArrivalIndoor, 2}));
    EXPECT_EQ(view, VornIndoorScene{}.classifyActors(*a.world, camera, a.world->session.mutableMonsters(kArrivalIndoor)));
}

TEST(WorldArrival, alertsTheOutdoorMonstersOfTheOpenClassification) {
    ArrivalWorld a;
    const VornCamera camera(kArrivalOutdoor, 5, 5, VornDirection::North);
    const VornActorView view = a.world->prepareTransitionArrival(camera);

    EXPECT_EQ(view, VornActorApproach::classify(a.world->session.mutableMonsters(kArrivalOutdoor), camera));
    EXPECT_EQ(a.alerted(kArrivalOutdoor), (std::vector<std::uint8_t>{1, 0}));
}

TEST(WorldArrival, refusesALiveWorldAndAMapWithoutStagedMonsters) {
    ArrivalWorld a;
    a.world->detached = false;
    const VornCamera camera(kArrivalIndoor, 5, 5, VornDirection::North);
    EXPECT_THROW(a.world->prepareTransitionArrival(camera), std::logic_error);
    EXPECT_EQ(test::thrownBy([&] { a.world->prepareTransitionArrival(camera); }),
              "Arrival requires a detached transition");
    EXPECT_EQ(a.alerted(kArrivalIndoor), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    a.world->detached = true;
    const VornCamera elsewhere({VornSide::Hollin, 9}, 5, 5, VornDirection::North);
    EXPECT_THROW(a.world->prepareTransitionArrival(elsewhere), std::out_of_range);
    EXPECT_EQ(test::thrownBy([&] { a.world->prepareTransitionArrival(elsewhere); }),
              "Regional actor collection is absent");
}

}  // namespace
}  // namespace kestrin
