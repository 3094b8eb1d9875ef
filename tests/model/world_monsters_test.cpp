// Map monsters in the world: staging under the check of the built table (and
// a refused staging that changes nothing), the forms an actor may take, the
// reset of a visit, spawning and the presentation of a spawn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/world.h"
#include "rules/actor_approach.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;
using fixtures::MonRecord;

constexpr VornMapIdentity kMonstersMap{VornSide::Hollin, 4};
constexpr VornMapIdentity kMonstersOutdoor{VornSide::Hollin, 6};
constexpr VornMapIdentity kMonstersArena{VornSide::Hollin, 85};
constexpr VornMapIdentity kMonstersUmbrane{VornSide::Umbrane, 30};

// Placement indices of the indoor map.
constexpr std::size_t kMonstersLiveSlot = 0;         // (2, 3), record 0
constexpr std::size_t kMonstersGapSlot = 1;          // no record
constexpr std::size_t kMonstersDisabledSlot = 2;     // x -128, record 1
constexpr std::size_t kMonstersPlaceholderSlot = 3;  // x -128, no record
constexpr std::size_t kMonstersUnlinkedSlot = 4;     // home (20, 20): no cell of the map, record 0

// Record 0 has 20 hit points at full health and record 1 has 30; many expectations below rest on
// these two numbers. The records go through the real parser, so they have the form read from a
// file.
std::vector<VornMonsterRecord> monstersRecords() {
    MonRecord second = MonRecord::combatProfileA();
    // The image number is set explicitly on the second record, which also keeps the two records
    // apart in comparisons.
    second.image = 3;
    return VornMonsterFormat::parse(fixtures::monFile({MonRecord::combatProfileB(), second}));
}

// The order of these calls gives the placement indices, so it must match the slot constants above.
// A placement inserted in the middle would shift the later slots and quietly change what the tests
// cover.
MapValue monstersIndoorValue() {
    return MapValue::indoor(kMonstersMap)
        .monster(2, 3, 0, 0, 7)
        .monster(5, 6, 5, fixtures::MobFile::kEmpty)  // beyond the used entries: no id
        .monster(-128, 7, 1, 1)
        .monster(-128, 9, 6, fixtures::MobFile::kEmpty)
        .monster(20, 20, 0, 0);
}

// An open outdoor map cut in two by a closed column at x 8.
MapValue monstersOutdoorValue() {
    MapValue value = MapValue::outdoor(kMonstersOutdoor).surfaceKind(0, 1).monster(2, 2, 0, 0);
    // Closing all sixteen rows of the column leaves no way around it. The monster at home in (2,
    // 2) can reach columns 0 to 7 but not 9 to 15.
    for (int y = 0; y < 16; ++y) {
        value.outdoorLayers(8, y, {0, 1, 0, 0});
    }
    return value;
}

// A detached world with four loaded maps: an indoor one, an outdoor one, the arena, and one on the
// other side. The helpers stage a map, reach its actors, or run the check on a table that was
// never staged.
struct MonstersWorld {
    CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    // The records are set by the member initializer, before the constructor body runs. Tests may
    // change this copy before staging to make it disagree with the maps.
    std::vector<VornMonsterRecord> records = monstersRecords();

    MonstersWorld() {
        for (const MapValue& value :
             {monstersIndoorValue(), monstersOutdoorValue(), MapValue::indoor(kMonstersArena).monster(4, 4, 0, 1),
              MapValue::indoor(kMonstersUmbrane).monster(1, 1, 0, 1)}) {
            // The map and its object file come from the same value, so their placements agree
            // unless a test alters one of them.
            loaders.maps[value.identity] = value.build();
            loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        }
        world = loaders.world();
        // Staging, spawning and reloading ask for a detached world, so this is the starting state.
        // Tests of refusals turn it off again.
        world->detached = true;
    }

    const VornObjectFile& objects(VornMapIdentity map) { return loaders.objects.at(map); }
    void stage(VornMapIdentity map = kMonstersMap) { world->stageMapMonsters(objects(map), records); }
    // Hands out the world's own table, not a copy, so edits made through it are what the next
    // world operation sees.
    std::vector<VornActor>& actors(VornMapIdentity map = kMonstersMap) { return world->session.mutableMonsters(map); }
    // The built table of a map, with the records in place for checking it.
    std::vector<VornActor> fresh(VornMapIdentity map = kMonstersMap) {
        // The check compares actors with the records held by the world, so they must be in place
        // before it runs. Index 0 belongs to the Hollin side, so this does not prepare the Umbrane
        // map.
        world->monsterRecords[0] = records;
        return VornActorApproach::actorsFromResources(objects(map), records);
    }
    // Returns the text of the refusal, or the accepted marker when nothing was thrown, so one
    // comparison covers both outcomes.
    std::string check(const std::vector<VornActor>& actors, VornMapIdentity map = kMonstersMap) {
        return test::thrownBy([&] { vornValidateIndoorActors(*world, map, actors); });
    }
};

TEST(WorldMonsters, stagingInstallsTheBuiltTableAndTheArchiveRecords) {
    MonstersWorld m;
    m.stage();
    const VornMapState& state = *m.world->session.maps.find(kMonstersMap);
    ASSERT_TRUE(state.actors.has_value());
    // Staging must install just what the resource builder makes of the same inputs. Comparing
    // whole tables also covers fields that no test names.
    EXPECT_EQ(*state.actors, VornActorApproach::actorsFromResources(m.objects(kMonstersMap), m.records));
    // All five placements count, including the gap and the two disabled ones.
    EXPECT_EQ(state.mobMonsterCount, 5u);
    EXPECT_FALSE(state.outdoorMonsters);
    EXPECT_EQ(m.world->monsterRecords[0], m.records);
    // Staging a Hollin map fills the first archive's records only. The second stays empty until an
    // Umbrane map is staged further down.
    EXPECT_TRUE(m.world->monsterRecords[1].empty());

    m.world->stageMapMonsters(m.objects(kMonstersOutdoor), m.records);
    EXPECT_TRUE(m.world->session.maps.find(kMonstersOutdoor)->outdoorMonsters);

    m.world->stageMapMonsters(m.objects(kMonstersUmbrane), m.records);  // the second archive
    EXPECT_EQ(m.world->monsterRecords[1], m.records);
}

TEST(WorldMonsters, theArenaIsCheckedButStagedEmpty) {
    MonstersWorld m;
    // This map does have one placement, so the empty table below is a result of the arena rule and
    // not of an empty file.
    m.stage(kMonstersArena);
    const VornMapState& arena = *m.world->session.maps.find(kMonstersArena);
    ASSERT_TRUE(arena.actors.has_value());
    EXPECT_TRUE(arena.actors->empty());
    EXPECT_EQ(arena.mobMonsterCount, 0u);
}

TEST(WorldMonsters, stagingRefusesJourneysInvalidIdentitiesStagedMapsAndOutdoorIndoorStaging) {
    // Every entry must end in the same message. They cover a journey, a map number of 0, an
    // unknown side, a second staging, and an outdoor map given to the indoor function.
    const std::vector<std::function<void(MonstersWorld&)>> refusals = {
        [](MonstersWorld& m) {
            m.world->session.journeyMode = 3;
            m.stage();
        },
        [](MonstersWorld& m) {
            VornObjectFile nowhere = m.objects(kMonstersMap);
            nowhere.identity.number = 0;
            m.world->stageMapMonsters(nowhere, m.records);
        },
        [](MonstersWorld& m) {
            VornObjectFile thirdSide = m.objects(kMonstersMap);
            // The records are kept for two sides, 0 and 1, so side 2 has no archive to go to.
            thirdSide.identity.side = VornSide{2};
            m.world->stageIndoorMonsters(thirdSide, m.records);
        },
        [](MonstersWorld& m) {
            m.stage();
            // The first call succeeds and the second is refused, because the map already has its
            // actors.
            m.stage();
        },
        [](MonstersWorld& m) { m.world->stageIndoorMonsters(m.objects(kMonstersOutdoor), m.records); },
    };
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        SCOPED_TRACE(i);
        MonstersWorld m;
        EXPECT_EQ(test::thrownBy([&] { refusals[i](m); }), "Indoor monster staging is unavailable");
        // Matters most for the last entry, which tries to stage the outdoor map: the refusal must
        // not leave actors behind there.
        EXPECT_FALSE(m.world->session.hasRegionalActors(kMonstersOutdoor));
    }
    MonstersWorld indoor;
    // The counterpart to the last refusal: the same function accepts an indoor map.
    indoor.world->stageIndoorMonsters(indoor.objects(kMonstersMap), indoor.records);
    EXPECT_TRUE(indoor.world->session.hasRegionalActors(kMonstersMap));
}

TEST(WorldMonsters, aRefusedStagingChangesNothing) {
    // Holds the second record alone, so it differs from the two records being staged. If the new
    // records were left in place, the comparison would show it.
    const std::vector<VornMonsterRecord> earlier(1, monstersRecords()[1]);
    struct Case {
        const char* message;
        std::function<void(MonstersWorld&, VornObjectFile&)> arrange;
    };
    const Case cases[] = {
        // A live world outside a journey admits no destination.
        {"Invalid resource-bound city actor collection",
         [](MonstersWorld& m, VornObjectFile&) { m.world->detached = false; }},
        // The staged object file has a placement more than the map's own.
        {"Invalid resource-bound city actor collection",
         [](MonstersWorld&, VornObjectFile& objects) {
             // Adds a sixth placement to the file being staged, while the world's own copy of the
             // map still has five.
             objects.entities.monsters.push_back(objects.entities.monsters[0]);
         }},
        // The built table no longer matches the records the check reads.
        {"missing monster type statistics", [](MonstersWorld& m, VornObjectFile&) { m.records.resize(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MonstersWorld m;
        m.world->monsterRecords[0] = earlier;
        // A copy, so that a case can alter the staged file without altering what the loaders give
        // the world.
        VornObjectFile objects = m.objects(kMonstersMap);
        c.arrange(m, objects);
        EXPECT_EQ(test::thrownBy([&] { m.world->stageMapMonsters(objects, m.records); }), c.message);
        EXPECT_EQ(m.world->monsterRecords[0], earlier);
        // No empty state may remain either. A leftover entry would take up one of the limited map
        // states.
        EXPECT_EQ(m.world->session.maps.find(kMonstersMap), nullptr);
    }
}

TEST(WorldMonsters, aFailureAfterTheCheckAlsoRestoresTheRecords) {
    MonstersWorld m;
    const std::vector<VornMonsterRecord> earlier(1, m.records[1]);
    m.world->monsterRecords[0] = earlier;
    // Every map state is taken: the table can't be installed.
    for (std::uint16_t number = 200; number < 200 + VornMapTable::kMaxStates; ++number) {
        // Asking for a state creates it, which is how the loop uses up the places.
        m.world->session.maps.state({VornSide::Umbrane, number});
    }
    EXPECT_EQ(test::thrownBy([&] { m.stage(); }), "Too many map states");
    // The records were already replaced for the check by this time, so this late failure has to
    // put them back as well.
    EXPECT_EQ(m.world->monsterRecords[0], earlier);
}

// One change to a freshly built table and what the check says of it;
// "<no exception>" where the change leaves an accepted form.
struct MonstersCheckCase {
    const char* name;
    // The change gets the world as well as the actors, because some rules join the two: a defeated
    // actor, for example, must also be accounted for in the session.
    std::function<void(std::vector<VornActor>&, VornWorld&)> change;
    const char* message;
};

// Brings an actor into the complete defeated form. Position, hit points, life and accounting have
// to agree, and the cases that break just one of them are refused.
void monstersDefeat(VornActor& actor, VornWorld& world) {
    actor.x = VornActor::kOffMap;
    actor.y = VornActor::kOffMap;
    actor.hp = 0;
    actor.life = VornActor::kDefeated;
    // The identity must still be the correct one at this point, since it is the key the check
    // looks up.
    world.session.accountedMonsters.insert(actor.identity);
}

constexpr const char* kMonstersAccepted = "<no exception>";

TEST(WorldMonsters, theCheckAcceptsOnlyTheCanonicalFormsOfEachActor) {
    // Most rows disturb a single property, so the message shows which rule caught it. The order of
    // the checks matters too: a change that breaks several rules is reported by the first one
    // reached.
    const MonstersCheckCase cases[] = {
        {"fresh", [](auto&, auto&) {}, kMonstersAccepted},
        {"other index", [](auto& a, auto&) { a[kMonstersLiveSlot].identity.index = 7; },
         "Zizezur actor identity/status changed"},
        {"other map", [](auto& a, auto&) { a[kMonstersLiveSlot].identity.map = kMonstersOutdoor; },
         "Zizezur actor identity/status changed"},
        {"condition 1", [](auto& a, auto&) { a[kMonstersLiveSlot].condition = VornActorStatus{1}; },
         "Zizezur actor identity/status changed"},
        {"condition 6", [](auto& a, auto&) { a[kMonstersGapSlot].condition = VornActorStatus{6}; },
         "Zizezur actor identity/status changed"},
        {"condition 5", [](auto& a, auto&) { a[kMonstersLiveSlot].condition = VornActorStatus{5}; }, kMonstersAccepted},
        {"home moved", [](auto& a, auto&) { a[kMonstersLiveSlot].homeY = 4; },
         "Original Zizezur actor identity changed"},
        {"slot", [](auto& a, auto&) { a[kMonstersLiveSlot].slot = 1; }, "Original Zizezur actor identity changed"},
        {"fourth byte", [](auto& a, auto&) { a[kMonstersLiveSlot].placementByte = 0; },
         "Original Zizezur actor identity changed"},
        {"species", [](auto& a, auto&) { a[kMonstersLiveSlot].monsterId = 1; },
         "Original Zizezur actor identity changed"},
        {"gap with hit points", [](auto& a, auto&) { a[kMonstersGapSlot].hp = 1; }, "Zizezur gap slot is materialized"},
        {"gap moved", [](auto& a, auto&) { a[kMonstersGapSlot].x = 6; }, "Zizezur gap slot is materialized"},
        {"gap accounted",
         [](auto& a, VornWorld& w) { w.session.accountedMonsters.insert(a[kMonstersGapSlot].identity); },
         "Zizezur gap slot is materialized"},
        {"placeholder alerted", [](auto& a, auto&) { a[kMonstersPlaceholderSlot].alerted = 1; },
         "Disabled original placeholder changed"},
        {"placeholder moved", [](auto& a, auto&) { a[kMonstersPlaceholderSlot].y = 8; },
         "Disabled original placeholder changed"},
        {"live without record", [](auto& a, auto&) { a[kMonstersLiveSlot].record = std::nullopt; },
         "Zizezur actor statistics are absent"},
        {"live that can't be drawn",
         [](auto& a, auto&) {
             // The actor's own copy of the record is altered, not the world's. The result says
             // that its mechanics are unavailable, not that the binding changed, so this rule is
             // tested before the binding.
             a[kMonstersLiveSlot].record->bytes[VornMonsterRecord::kImageOffset] = VornMonsterRecord::kNoImage;
         },
         "Map actor mechanics are unavailable"},
        {"live that can't move",
         [](auto& a, auto&) {
             // Base hit points take up two bytes, so both are cleared to bring the value to 0.
             a[kMonstersLiveSlot].record->bytes[VornMonsterRecord::kBaseHpOffset] = 0;
             a[kMonstersLiveSlot].record->bytes[VornMonsterRecord::kBaseHpOffset + 1] = 0;
         },
         "Map actor mechanics are unavailable"},
        {"record bytes", [](auto& a, auto&) { a[kMonstersLiveSlot].record->bytes[59] = 1; },
         "City actor MON resource binding changed"},
        {"gap made live",
         [](auto& a, auto&) {
             // A valid record and a live state do not help here, because the placement in the map
             // names no record for this slot.
             a[kMonstersGapSlot].record = monstersRecords()[0];
             a[kMonstersGapSlot].life = VornActor::kLive;
         },
         "City actor MON resource binding changed"},
        {"disabled with other record", [](auto& a, auto&) { a[kMonstersDisabledSlot].record = monstersRecords()[0]; },
         "City actor MON resource binding changed"},
        {"hurt at a cell of the map", [](auto& a, auto&) { a[kMonstersLiveSlot].hp = 1; }, kMonstersAccepted},
        {"wandered",
         [](auto& a, auto&) { a[kMonstersLiveSlot].x = 15, a[kMonstersLiveSlot].y = 0, a[kMonstersLiveSlot].hp = 7; },
         kMonstersAccepted},
        {"wandered off the map", [](auto& a, auto&) { a[kMonstersLiveSlot].x = 16; }, "Invalid live city actor value"},
        {"above full health", [](auto& a, auto&) { a[kMonstersLiveSlot].hp = 21; }, "Invalid live city actor value"},
        {"no hit points", [](auto& a, auto&) { a[kMonstersLiveSlot].hp = 0; }, "Invalid live city actor value"},
        {"live accounted",
         [](auto& a, VornWorld& w) { w.session.accountedMonsters.insert(a[kMonstersLiveSlot].identity); },
         "Invalid live city actor value"},
        {"unlinked home, fresh and alerted 2", [](auto& a, auto&) { a[kMonstersUnlinkedSlot].alerted = 2; },
         kMonstersAccepted},
        {"unlinked home, alerted", [](auto& a, auto&) { a[kMonstersUnlinkedSlot].alerted = 1; },
         "Invalid live city actor value"},
        {"unlinked home, hurt", [](auto& a, auto&) { a[kMonstersUnlinkedSlot].hp = 19; },
         "Invalid live city actor value"},
        {"waiting cell", [](auto& a, auto&) { a[kMonstersLiveSlot].x = 100, a[kMonstersLiveSlot].y = 100; },
         kMonstersAccepted},
        {"waiting cell, hurt",
         [](auto& a, auto&) {
             // An actor waiting at (100, 100) is accepted at full health in the row above. With 3
             // hit points it is not, so the waiting cell is reserved for unhurt actors.
             a[kMonstersLiveSlot].x = 100, a[kMonstersLiveSlot].y = 100, a[kMonstersLiveSlot].hp = 3;
         },
         "Invalid live city actor value"},
        {"disabled hurt", [](auto& a, auto&) { a[kMonstersDisabledSlot].hp = 29; },
         "Disabled city actor is noncanonical"},
        {"disabled alerted", [](auto& a, auto&) { a[kMonstersDisabledSlot].alerted = 1; },
         "Disabled city actor is noncanonical"},
        {"defeated", [](auto& a, VornWorld& w) { monstersDefeat(a[kMonstersLiveSlot], w); }, kMonstersAccepted},
        {"defeated unaccounted",
         [](auto& a, VornWorld& w) {
             monstersDefeat(a[kMonstersLiveSlot], w);
             // Removes only the accounting, so the actor has every other mark of a defeated one.
             w.session.accountedMonsters.clear();
         },
         "Defeated city actor is noncanonical"},
        {"defeated on the map",
         [](auto& a, VornWorld& w) {
             monstersDefeat(a[kMonstersLiveSlot], w);
             // One coordinate back on the map is enough to spoil the defeated form, even though y
             // is still off the map.
             a[kMonstersLiveSlot].x = 2;
         },
         "Defeated city actor is noncanonical"},
        {"life 4", [](auto& a, auto&) { a[kMonstersLiveSlot].life = 4; }, "Invalid live city actor value"},
        {"accounted beyond the actors",
         [](auto&, VornWorld& w) {
             // The five actors have indices 0 to 4, so 5 is the first that belongs to no actor.
             w.session.accountedMonsters.insert({kMonstersMap, 5});
         },
         "Zizezur accounting source changed"},
        {"accounted on another map",
         [](auto&, VornWorld& w) {
             // Index 0 of another map is accepted, because the check looks at the accounting of
             // the map it was asked about.
             w.session.accountedMonsters.insert({kMonstersOutdoor, 0});
         },
         kMonstersAccepted},
        {"journey world", [](auto&, VornWorld& w) { w.detached = false, w.session.journeyMode = 3; },
         kMonstersAccepted},
        {"live world", [](auto&, VornWorld& w) { w.detached = false; }, "Invalid resource-bound city actor collection"},
        {"no records", [](auto&, VornWorld& w) { w.monsterRecords[0].clear(); },
         "Invalid resource-bound city actor collection"},
        {"an actor short", [](auto& a, auto&) { a.pop_back(); }, "Invalid resource-bound city actor collection"},
    };
    for (const MonstersCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        MonstersWorld m;
        // Must come before the change: it also places the records in the world, and the row
        // without records clears them again.
        std::vector<VornActor> actors = m.fresh();
        c.change(actors, *m.world);
        EXPECT_EQ(m.check(actors), c.message);
    }
}

TEST(WorldMonsters, anOutdoorWandererMustStayInItsTerrainClosure) {
    MonstersWorld m;
    std::vector<VornActor> actors = m.fresh(kMonstersOutdoor);
    // Column 7 is the last one before the closed column, and row 15 is the far edge. The actor may
    // thus stray far from its home at (2, 2) while it stays on its own side.
    actors[0].x = 7;
    actors[0].y = 15;
    EXPECT_EQ(m.check(actors, kMonstersOutdoor), kMonstersAccepted);
    actors[0].x = 9;  // beyond the closed column
    EXPECT_EQ(m.check(actors, kMonstersOutdoor), "Outdoor actor outside its resource terrain closure");
}

TEST(WorldMonsters, theArenaHoldsGeneratedMonstersWithinItsBounds) {
    MonstersWorld m;
    m.stage(kMonstersArena);  // the arena's state now holds (no) actors
    // Builds arena monsters that satisfy the check, so that a test can vary the count or spoil one
    // field. Staging gives the arena none, so they have to be made by hand.
    const auto generated = [](std::size_t count) {
        std::vector<VornActor> actors(count);
        const std::vector<VornMonsterRecord> records = monstersRecords();
        for (std::size_t i = 0; i < count; ++i) {
            // The identity index repeats the position in the table.
            actors[i].identity = {kMonstersArena, i};
            // Homes run over nine columns from 3 to 11 and then start again: actor 8 stands at 11
            // and actor 9 at 3. Column 12, used as a refusal below, is the next one along.
            actors[i].homeX = actors[i].x = 3 + static_cast<std::int32_t>(i % 9);
            actors[i].homeY = actors[i].y = 10;
            // Slot 4 is accepted and slot 5 is refused below, which pins the upper limit.
            actors[i].slot = 4;
            actors[i].monsterId = 1;
            // The record must be the one that monsterId names, and the hit points are its full
            // value.
            actors[i].record = records[1];
            actors[i].hp = records[1].baseHp();
        }
        return actors;
    };
    // Twenty monsters are the most the arena takes. The twenty-first is refused although it is
    // well formed itself.
    EXPECT_EQ(m.check(generated(20), kMonstersArena), kMonstersAccepted);
    EXPECT_EQ(m.check(generated(21), kMonstersArena), "Invalid generated Arena monster binding");
    const std::vector<std::function<void(VornActor&)>> outside = {
        [](VornActor& a) { a.slot = 5; },      [](VornActor& a) { a.monsterId = 28; },
        [](VornActor& a) { a.monsterId = 0; }, [](VornActor& a) { a.homeX = 12; },
        [](VornActor& a) { a.homeY = 1; },
    };
    for (const auto& change : outside) {
        std::vector<VornActor> actors = generated(2);
        // The second actor is spoiled, not the first, so a check that stopped after one actor
        // would fail here.
        change(actors[1]);
        EXPECT_EQ(m.check(actors, kMonstersArena), "Invalid generated Arena monster binding");
    }
}

TEST(WorldMonsters, aVisitResetsStatusesAndHealsOnlyLiveActorsWithRecords) {
    MonstersWorld m;
    EXPECT_EQ(test::thrownBy([&] { m.world->reloadMapMonsters(kMonstersMap); }), "Regional actor collection is absent");
    m.stage();
    // The reference is taken before the reload and read after it, so the reload has to work on the
    // table in place. Replacing the table would leave this reference unusable.
    std::vector<VornActor>& actors = m.actors();
    actors[kMonstersLiveSlot].hp = 4;
    actors[kMonstersLiveSlot].alerted = 1;
    actors[kMonstersLiveSlot].condition = VornActorStatus{3};
    // Defeated and then given a condition, to show which of the two the visit undoes.
    monstersDefeat(actors[kMonstersUnlinkedSlot], *m.world);
    actors[kMonstersUnlinkedSlot].condition = VornActorStatus{2};
    // Neither value is one the builder would give this slot, so either being reset would show.
    actors[kMonstersDisabledSlot].hp = 1;
    actors[kMonstersDisabledSlot].alerted = 1;

    m.world->reloadMapMonsters(kMonstersMap);
    // Healing goes back to the full 20 of record 0, not to the value before the last wound.
    EXPECT_EQ(actors[kMonstersLiveSlot].hp, 20u);
    EXPECT_EQ(actors[kMonstersLiveSlot].alerted, 0u);
    EXPECT_EQ(actors[kMonstersLiveSlot].condition, VornActorStatus::Unaffected);
    // A visit does not bring a defeated monster back, although the next line shows that its
    // condition is cleared.
    EXPECT_EQ(actors[kMonstersUnlinkedSlot].hp, 0u);
    EXPECT_EQ(actors[kMonstersUnlinkedSlot].condition, VornActorStatus::Unaffected);
    EXPECT_EQ(actors[kMonstersDisabledSlot].hp, 1u);  // not live: kept
    EXPECT_EQ(actors[kMonstersDisabledSlot].alerted, 1u);

    m.world->detached = false;
    EXPECT_EQ(test::thrownBy([&] { m.world->reloadMapMonsters(kMonstersMap); }),
              "Map load requires a detached transition");
}

TEST(WorldMonsters, aVisitOfTheArenaDropsItsActors) {
    MonstersWorld m;
    m.stage(kMonstersArena);
    VornMapState& arena = *m.world->session.maps.find(kMonstersArena);
    // Three actors and the matching count are put in by hand, because staging leaves the arena
    // empty and there would be nothing to drop.
    arena.actors->resize(3);
    arena.mobMonsterCount = 3;
    m.world->reloadMapMonsters(kMonstersArena);
    // The table must still be present but empty. An absent table would mean that the arena was
    // never staged.
    ASSERT_TRUE(arena.actors.has_value());
    EXPECT_TRUE(arena.actors->empty());
    EXPECT_EQ(arena.mobMonsterCount, 0u);
}

TEST(WorldMonsters, spawnRefusesBadOperandsAndOwners) {
    // Coordinates must fit a signed byte, -128 to 127, so 128 and -129 are the nearest values
    // outside. Slot 107 is refused here, while the next test shows 106 passing.
    const std::vector<std::function<void(MonstersWorld&)>> refusals = {
        [](MonstersWorld& m) { m.world->applySpawn(kMonstersOutdoor, 0, 1, 1, 0); },  // no actors
        [](MonstersWorld& m) {
            m.world->detached = false;
            m.world->applySpawn(kMonstersMap, 0, 1, 1, 0);
        },
        [](MonstersWorld& m) {
            m.world->session.journeyMode = 3;
            m.world->applySpawn(kMonstersMap, 0, 1, 1, 0);
        },
        [](MonstersWorld& m) { m.world->applySpawn(kMonstersMap, 0, 128, 1, 0); },
        [](MonstersWorld& m) { m.world->applySpawn(kMonstersMap, 0, 1, -129, 0); },
        [](MonstersWorld& m) { m.world->applySpawn(kMonstersMap, 107, 1, 1, 0); },
        [](MonstersWorld& m) {
            m.world->monsterRecords[0].clear();
            m.world->applySpawn(kMonstersMap, 0, 1, 1, 0);
        },
    };
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        SCOPED_TRACE(i);
        MonstersWorld m;
        m.stage();
        // A copy taken after staging, so any actor altered before the refusal would show in the
        // comparison.
        const std::vector<VornActor> before = m.actors();
        EXPECT_EQ(test::thrownBy([&] { refusals[i](m); }), "Invalid Spawn operands or owner");
        EXPECT_EQ(m.world->session.monsters(kMonstersMap), before);
        // The list of spawned monsters must stay empty too, since the spawn presentation is later
        // built from it.
        EXPECT_TRUE(m.world->spawnedMonsters.empty());
    }
}

TEST(WorldMonsters, spawnIgnoresSlotsBeyondThePlacementsAndChecksTheRest) {
    MonstersWorld m;
    m.stage();
    const std::vector<VornActor> before = m.actors();
    // The highest accepted slot with both extreme coordinates. No placement has this index, so the
    // call does nothing and raises no error.
    m.world->applySpawn(kMonstersMap, 106, -128, 127, 0);
    // Slot 5 is the first one after the five placements and is ignored in the same way.
    m.world->applySpawn(kMonstersMap, 5, 1, 1, 0);
    EXPECT_EQ(m.actors(), before);
    EXPECT_TRUE(m.world->spawnedMonsters.empty());

    // Claims ten placements while the table holds five. Slot 5 now passes the count and fails on
    // the access to the table, which shows that the count decides what is ignored.
    m.world->session.maps.find(kMonstersMap)->mobMonsterCount = 10;
    EXPECT_THROW(m.world->applySpawn(kMonstersMap, 5, 1, 1, 0), std::out_of_range);

    m.world->monsterRecords[0].resize(1);  // record 1 of the disabled actor is gone
    EXPECT_EQ(test::thrownBy([&] { m.world->applySpawn(kMonstersMap, kMonstersDisabledSlot, 1, 1, 0); }),
              "Spawn monster type is absent");
}

TEST(WorldMonsters, spawnOnAGapSlotTakesTheFirstRecord) {
    MonstersWorld m;
    m.stage();
    // The target column -3 lies off the map and is accepted: a spawn limits coordinates to the
    // byte range, not to the map's cells.
    m.world->applySpawn(kMonstersMap, kMonstersGapSlot, -3, 9, 77);
    const VornActor& actor = m.actors()[kMonstersGapSlot];
    // The gap has no species of its own, so the spawn falls back to record 0. That also explains
    // the 20 hit points below.
    EXPECT_EQ(actor.monsterId, 0);
    ASSERT_TRUE(actor.record.has_value());
    EXPECT_EQ(*actor.record, m.records[0]);
    EXPECT_EQ(actor.x, -3);
    EXPECT_EQ(actor.y, 9);
    EXPECT_EQ(actor.hp, 20u);
    EXPECT_EQ(actor.life, VornActor::kLive);
    EXPECT_EQ(actor.homeX, 5);  // the placement stays
    // A gap has nothing to draw and so no animation entry. The spawn has to create one along with
    // the actor.
    EXPECT_TRUE(m.world->presentation.monsters.contains(actor.identity));
    EXPECT_EQ(m.world->spawnedMonsters, std::set<VornMonsterIdentity>{actor.identity});
}

TEST(WorldMonsters, spawnRevivesADefeatedMonsterAndRestartsItsAnimation) {
    MonstersWorld m;
    m.stage();
    // Refers to the actor inside the world's table, so the checks after the spawn read the revived
    // actor itself.
    VornActor& actor = m.actors()[kMonstersLiveSlot];
    // Creates the animation entry first, so that the spawn meets an existing entry and not a
    // missing one.
    m.world->presentation.include({actor});
    VornScenePresentation::Entry& entry = m.world->presentation.monsters.at(actor.identity);
    entry.attackRepeats = 2;
    monstersDefeat(actor, *m.world);
    // Set after the defeat, so the spawn has leftovers from the earlier life to clear.
    actor.alerted = 1;
    actor.condition = VornActorStatus{4};

    m.world->applySpawn(kMonstersMap, kMonstersLiveSlot, 6, 6, 0);
    EXPECT_EQ(actor.life, VornActor::kLive);
    EXPECT_EQ(actor.hp, 20u);
    EXPECT_EQ(actor.alerted, 0u);
    EXPECT_EQ(actor.condition, VornActorStatus::Unaffected);
    EXPECT_EQ(actor.x, 6);
    // The accounting has to go as well. A live actor that is still accounted for would fail the
    // table check.
    EXPECT_FALSE(m.world->session.accountedMonsters.contains(actor.identity));
    // The entry was left with two pending repeats. Reading 0 through the old reference shows that
    // the same entry was started afresh.
    EXPECT_EQ(entry.attackRepeats, 0u);
    EXPECT_EQ(entry.status, 0u);
}

TEST(WorldMonsters, stagingAndSpawningAnnounceAStoreAtTheWorldEvenWhenRefused) {
    // One successful operation and two refused ones. The last is refused because the map was never
    // staged.
    const std::vector<std::function<void(MonstersWorld&)>> operations = {
        [](MonstersWorld& m) { m.stage(); },
        [](MonstersWorld& m) {
            m.world->session.journeyMode = 3;
            // The message is dropped on purpose, since other tests check it. What counts here is
            // that a refused call still announces its store.
            test::thrownBy([&] { m.stage(); });
        },
        [](MonstersWorld& m) { test::thrownBy([&] { m.world->applySpawn(kMonstersMap, 0, 1, 1, 0); }); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        MonstersWorld m;
        test::WatchProbe probe;
        // Covers a single byte at the start of the world object, so a store announced only for one
        // of the inner containers would not satisfy the test.
        probe.cover(m.world.get(), 1);  // the world's own address only
        operations[i](m);
        EXPECT_TRUE(probe.dirty());
    }
}

// A live world and a prepared candidate of it that spawned the live monster.
struct MonstersSpawnPair {
    MonstersWorld live;
    MonstersWorld prepared;

    MonstersSpawnPair() {
        // The receiving world is live and never staged, so the actors of the spawned monsters can
        // only come from the prepared one.
        live.world->detached = false;
        prepared.stage();
        // Follows the staging because a spawn needs the actors in place. It fills both the spawned
        // list and the animation entry that the tests read.
        prepared.world->applySpawn(kMonstersMap, kMonstersLiveSlot, 1, 1, 0);
    }
};

TEST(WorldMonsters, theSpawnPresentationTakesTheCandidatesObjectsFlagsAndSpawnedMonsters) {
    MonstersSpawnPair pair;
    VornScenePresentation& mine = pair.live.world->presentation;
    VornScenePresentation& theirs = pair.prepared.world->presentation;
    const VornObjectIdentity object{kMonstersMap, 2};
    // From here on the candidate's fields are set so that they differ from the untouched live
    // side, and each copied field can be recognised in the result.
    theirs.objectMirrors[object] = true;
    theirs.objectFrames[object] = 3;
    theirs.animatedObject = object;
    theirs.objectStepDue = true;
    theirs.dangerSensed = true;
    theirs.thinWallInView = true;
    theirs.refreshRequested = true;
    theirs.refreshing = true;
    // Has no counterpart set in the candidate. The result must keep 41, so the draw count belongs
    // to the live side.
    mine.drawCount = 41;
    mine.monsters[{kMonstersMap, kMonstersLiveSlot}].animation = 6;  // overwritten
    mine.monsters[{kMonstersMap, kMonstersGapSlot}].animation = 5;   // kept: not spawned
    // Advances the candidate's generator, so that the two worlds can be told apart by it.
    theirs.random.discard(3);

    const VornScenePresentation result = pair.live.world->prepareSpawnPresentation(*pair.prepared.world);
    EXPECT_EQ(result.objectMirrors, theirs.objectMirrors);
    EXPECT_EQ(result.objectFrames, theirs.objectFrames);
    EXPECT_EQ(result.animatedObject, theirs.animatedObject);
    EXPECT_TRUE(result.objectStepDue);
    EXPECT_TRUE(result.dangerSensed);
    EXPECT_TRUE(result.thinWallInView);
    EXPECT_TRUE(result.refreshRequested.get());
    EXPECT_TRUE(result.refreshing.get());
    EXPECT_EQ(result.drawCount, 41u);
    // The spawned monster's entry comes from the candidate, replacing the animation of 6 that was
    // set on the live side.
    EXPECT_EQ(result.monsters.at({kMonstersMap, kMonstersLiveSlot}),
              theirs.monsters.at({kMonstersMap, kMonstersLiveSlot}));
    EXPECT_EQ(result.monsters.at({kMonstersMap, kMonstersGapSlot}).animation, 5u);
    EXPECT_EQ(result.random, theirs.random);
    // The live presentation still has its own generator. Preparing returns a new value and leaves
    // it to the caller to install it.
    EXPECT_NE(mine.random, theirs.random);
}

TEST(WorldMonsters, withoutSpawnsTheSpawnPresentationKeepsTheLiveGenerator) {
    MonstersWorld live;
    MonstersWorld prepared;
    // Makes the generators differ, so that the check below can tell which one was kept. With
    // nothing spawned, it must be the live one.
    prepared.world->presentation.random.discard(1);
    const VornScenePresentation result = live.world->prepareSpawnPresentation(*prepared.world);
    EXPECT_EQ(result.random, live.world->presentation.random);
}

TEST(WorldMonsters, theSpawnPresentationRefusesSpawnsWithoutActorOrAnimation) {
    MonstersSpawnPair pair;
    VornWorld& prepared = *pair.prepared.world;
    // The monster is still listed as spawned and its actor is still there. Just the animation
    // entry is missing.
    prepared.presentation.monsters.clear();
    EXPECT_EQ(test::thrownBy([&] { pair.live.world->prepareSpawnPresentation(prepared); }),
              "Spawn animation is absent");
    // Index 9 is past the five staged actors, so looking up the actor fails before an animation
    // matters.
    prepared.spawnedMonsters = {{kMonstersMap, 9}};
    EXPECT_THROW(pair.live.world->prepareSpawnPresentation(prepared), std::out_of_range);
    // The prepared world never staged the outdoor map, so here the whole table is absent, not just
    // one actor in it.
    prepared.spawnedMonsters = {{kMonstersOutdoor, 0}};
    EXPECT_EQ(test::thrownBy([&] { pair.live.world->prepareSpawnPresentation(prepared); }),
              "Regional actor collection is absent");
}

// A statistics source that counts its calls.
struct MonstersStatistics {
    std::vector<VornMonsterRecord> records = monstersRecords();
    int calls = 0;

    // The returned function holds a pointer to this object, so the object must outlive it and stay
    // where it is. It hands out a copy of the records and counts each call.
    VornWorld::MonsterStatistics source() {
        return [this] {
            ++calls;
            return records;
        };
    }
};

TEST(WorldSceneActors, areBuiltOnceFromThePlacementsWithStatisticsFetchedOncePerArchive) {
    MonstersWorld m;
    MonstersStatistics statistics;
    const std::vector<VornActor> actors = m.world->sceneActors(kMonstersMap, statistics.source());
    ASSERT_EQ(actors.size(), 5u);
    // Four of the five placements would be handled after the first, yet the records are fetched
    // once for the whole map.
    EXPECT_EQ(statistics.calls, 1);

    const VornActor& live = actors[kMonstersLiveSlot];
    EXPECT_EQ(live.identity, (VornMonsterIdentity{kMonstersMap, kMonstersLiveSlot}));
    EXPECT_EQ(live.homeX, 2);
    EXPECT_EQ(live.y, 3);
    EXPECT_EQ(live.placementByte, 7u);
    EXPECT_EQ(live.record, VornMutableOptional<VornMonsterRecord>(statistics.records[0]));
    EXPECT_EQ(live.hp, 20u);
    EXPECT_EQ(live.life, VornActor::kLive);
    // A gap and a disabled placement end in different states. The gap has no record, while the
    // disabled one counts as removed and still carries its record's full 30 hit points.
    EXPECT_EQ(actors[kMonstersGapSlot].life, VornActor::kNoRecord);
    EXPECT_FALSE(actors[kMonstersGapSlot].record.has_value());
    EXPECT_EQ(actors[kMonstersGapSlot].hp, 0u);
    EXPECT_EQ(actors[kMonstersDisabledSlot].life, VornActor::kRemoved);
    EXPECT_EQ(actors[kMonstersDisabledSlot].hp, 30u);
    // This slot has no record either, but the x of -128 decides and makes it removed, unlike the
    // gap.
    EXPECT_EQ(actors[kMonstersPlaceholderSlot].life, VornActor::kRemoved);
    // Drawable actors have an animation entry.
    EXPECT_EQ(m.world->presentation.monsters.size(), 3u);

    EXPECT_EQ(m.world->sceneActors(kMonstersMap, statistics.source()), actors);  // from the cache
    m.world->sceneActors(kMonstersOutdoor, statistics.source());                 // same archive
    EXPECT_EQ(statistics.calls, 1);
    // The Umbrane map belongs to the other archive, so this is the first call that needs a second
    // fetch.
    m.world->sceneActors(kMonstersUmbrane, statistics.source());
    EXPECT_EQ(statistics.calls, 2);
    EXPECT_TRUE(m.world->sceneMonsterStatistics[1].has_value());
}

TEST(WorldSceneActors, stagedActorsComeFirstAndNoStatisticsMeansNoActors) {
    MonstersWorld m;
    // An empty function stands for statistics that can't be had. The result is empty but not
    // cached, so a later call with a source can still build the actors.
    EXPECT_TRUE(m.world->sceneActors(kMonstersMap, {}).empty());
    EXPECT_TRUE(m.world->sceneActorCache.empty());
    EXPECT_TRUE(m.world->presentation.monsters.empty());

    MonstersStatistics statistics;
    m.stage();
    // Moves the staged actor away from its placement at x 2, so actors rebuilt from the map would
    // not match.
    m.actors()[kMonstersLiveSlot].x = 9;
    const std::vector<VornActor> actors = m.world->sceneActors(kMonstersMap, statistics.source());
    EXPECT_EQ(actors, m.actors());
    EXPECT_EQ(statistics.calls, 0);
    // Staged actors can change at any time, so keeping a copy of them here would soon be out of
    // date.
    EXPECT_TRUE(m.world->sceneActorCache.empty());
    // The staged path has to provide animation entries too, not just the path that builds from
    // placements.
    EXPECT_TRUE(m.world->presentation.monsters.contains({kMonstersMap, kMonstersLiveSlot}));
}

TEST(WorldSceneActors, aMapWithoutPlacementsNeverAsksForStatistics) {
    MonstersWorld m;
    // Swaps in an object file without placements before the world asks for this map.
    m.loaders.objects[kMonstersMap] = fixtures::objectFileValue(kMonstersMap);
    MonstersStatistics statistics;
    EXPECT_TRUE(m.world->sceneActors(kMonstersMap, statistics.source()).empty());
    EXPECT_EQ(statistics.calls, 0);
    // An empty result is cached like any other, in contrast to the call without statistics above.
    EXPECT_TRUE(m.world->sceneActorCache.contains(kMonstersMap));
}

TEST(WorldSceneActors, aChangeOfMapDropsTheRequestedMapsEntriesAndStampsTheDrawCount) {
    MonstersWorld m;
    MonstersStatistics statistics;
    VornScenePresentation& presentation = m.world->presentation;
    // Index 40 is beyond the map's five actors, so its entry can't be put back by the rebuild and
    // stays gone once dropped.
    const VornMonsterIdentity stale{kMonstersMap, 40};
    // Belongs to a map that is not being requested, so it must survive the change.
    const VornMonsterIdentity elsewhere{kMonstersOutdoor, 0};
    presentation.monsters[stale].animation = 1;
    presentation.monsters[elsewhere].animation = 2;
    presentation.regionalMark = VornScenePresentation::RegionalMark{1, 2, 3, 4};
    presentation.drawCount = 17;

    m.world->sceneActors(kMonstersMap, statistics.source());
    EXPECT_FALSE(presentation.monsters.contains(stale));
    EXPECT_TRUE(presentation.monsters.contains(elsewhere));
    EXPECT_EQ(presentation.sceneMap, kMonstersMap);
    EXPECT_FALSE(presentation.regionalMark.has_value());
    // The generation takes the draw count at the moment of the change, here 17.
    EXPECT_EQ(presentation.sceneGeneration, 17u);

    // The same map again changes no bookkeeping.
    presentation.monsters[stale].animation = 1;
    presentation.regionalMark = VornScenePresentation::RegionalMark{};
    // A different draw count, so a second stamp would show up as 30 in place of 17.
    presentation.drawCount = 30;
    m.world->sceneActors(kMonstersMap, statistics.source());
    EXPECT_TRUE(presentation.monsters.contains(stale));
    EXPECT_TRUE(presentation.regionalMark.has_value());
    EXPECT_EQ(presentation.sceneGeneration, 17u);
}

TEST(WorldSceneActors, missingOrUndrawableStatisticsFailAndCacheNothing) {
    MonstersWorld m;
    MonstersStatistics statistics;
    statistics.records.resize(1);  // the disabled placement's record 1 is missing
    EXPECT_EQ(test::thrownBy([&] { m.world->sceneActors(kMonstersMap, statistics.source()); }),
              "Missing monster statistics in maze0004.mob record 2");
    // The failure comes partway through the build, and no partly built table may be left for the
    // next call to find.
    EXPECT_TRUE(m.world->sceneActorCache.empty());
    EXPECT_TRUE(m.world->sceneMonsterStatistics[0].has_value());  // the fetch stays

    MonstersWorld undrawable;
    MonstersStatistics invisible;
    // The record exists but has no image, so the build gets as far as the drawing data before it
    // fails.
    invisible.records[0].bytes[VornMonsterRecord::kImageOffset] = VornMonsterRecord::kNoImage;
    EXPECT_EQ(test::thrownBy([&] { undrawable.world->sceneActors(kMonstersMap, invisible.source()); }),
              "Invalid monster image/effect metadata");
    EXPECT_EQ(undrawable.world->presentation.sceneMap, kMonstersMap);  // bookkeeping done first
}

}  // namespace
}  // namespace kestrin
