// The world core: incarnations, the two resource caches and their watched
// memory, the detached-only members, lending and the exchanges between a
// candidate and the live world.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;

constexpr VornMapIdentity kWorldMap{VornSide::Hollin, 4};
constexpr VornMapIdentity kWorldOtherMap{VornSide::Umbrane, 9};

// kWorldMap is indoor and has one event and an object file. kWorldOtherMap is outdoor and has no
// object file, so the test that asks for its objects uses a world without an object loader.
// Callers get a copy of their own, because the loaders also count calls and some tests overwrite
// their maps.
CountingLoaders worldLoaders() {
    CountingLoaders loaders;
    // The event carries two parameters, 1 and 10. Their storage is what the watch test below
    // counts as a range of its own.
    loaders.maps[kWorldMap] = MapValue::indoor(kWorldMap).event(1, 1, 0, 0, 0x14, {1, 10}).build();
    loaders.maps[kWorldOtherMap] = MapValue::outdoor(kWorldOtherMap).build();
    loaders.objects[kWorldMap] = fixtures::objectFileValue(kWorldMap);
    return loaders;
}

TEST(VornWorld, incarnationsAreConsecutiveAndAnEmptyMapLoaderIsRefused) {
    CountingLoaders loaders = worldLoaders();
    const auto first = loaders.world();
    const auto second = loaders.world();
    // Only the difference is compared, so the result does not depend on where the numbering stands
    // when this test runs.
    EXPECT_EQ(second->incarnation, first->incarnation + 1);
    // Only the map loader is mandatory: the next test leaves the second argument empty as well and
    // still gets a world.
    EXPECT_EQ(test::thrownBy([] { VornWorld world({}, {}, [] { return 1u; }); }),
              "VornWorld requires a map loader");
}

TEST(VornWorld, thePresentationSeedComesFromTheGivenSource) {
    CountingLoaders loaders = worldLoaders();
    int calls = 0;
    VornWorld seeded(loaders.mapLoader(), {}, [&calls] {
        ++calls;
        return 77u;
    });
    // A second generator with the same seed must give the same first number, which shows that 77
    // reached the world's generator unchanged. The seed source is asked once, during construction.
    std::mt19937 expected(77);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seeded.presentation.random(), expected());
    // The seed cannot be foreseen here, so no random number is compared; the world only has to be
    // constructed.
    VornWorld fromDevice(loaders.mapLoader(), {});  // the operating system's device
    EXPECT_TRUE(fromDevice.presentation.monsters.empty());
}

TEST(VornWorld, aMapIsLoadedOnceAndKeptAtOnePlace) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    int hooks = 0;
    world->changeHook = [&hooks] { ++hooks; };
    // The first call loads the map, runs the hook and raises the revision. The second finds the
    // map in the cache and does none of this, and the reference from the first call stays good.
    const VornMap& first = world->map(kWorldMap);
    const VornMap& second = world->map(kWorldMap);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(loaders.mapCalls[kWorldMap], 1);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(world->cacheRevision, 1u);
    EXPECT_EQ(first.events.size(), 1u);
}

TEST(VornWorld, invalidIdentitiesAreRefusedBeforeAnyLoad) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    // Number 0 and side 2 both fail the identity check before a loader runs. The message from map
    // speaks of zero even when the side is at fault.
    for (const VornMapIdentity& bad : {VornMapIdentity{VornSide::Hollin, 0}, VornMapIdentity{VornSide{2}, 4}}) {
        EXPECT_EQ(test::thrownBy([&] { world->map(bad); }), "ID zero does not represent a Vorn map");
        EXPECT_EQ(test::thrownBy([&] { world->objectFile(bad); }), "invalid object map identity");
    }
    EXPECT_EQ(loaders.totalMapCalls(), 0);
    EXPECT_TRUE(loaders.objectCalls.empty());
}

TEST(VornWorld, aResourceOfAnotherIdentityIsNotCached) {
    CountingLoaders loaders = worldLoaders();
    // The side is falsified through the identity and the number through dat.mapId, so both parts
    // of the comparison with the requested map are exercised.
    MapValue wrongSide = MapValue::indoor(kWorldMap);
    wrongSide.identity.side = VornSide::Umbrane;
    MapValue wrongNumber = MapValue::indoor(kWorldMap);
    wrongNumber.dat.mapId = 5;
    for (const VornMap& loaded : {wrongSide.build(), wrongNumber.build()}) {
        loaders.maps[kWorldMap] = loaded;
        // A new world in each round means that the empty cache and the revision of 0 belong to
        // this refusal alone.
        const auto world = loaders.world();
        EXPECT_EQ(test::thrownBy([&] { world->map(kWorldMap); }), "resource identity differs from requested map");
        EXPECT_TRUE(world->maps().empty());
        EXPECT_EQ(world->cacheRevision, 0u);
    }
    // An object file is held to the same rule as a map: it must name the map it was requested for.
    loaders.objects[kWorldMap] = fixtures::objectFileValue(kWorldOtherMap);
    const auto world = loaders.world();
    EXPECT_EQ(test::thrownBy([&] { world->objectFile(kWorldMap); }), "resource identity differs from requested map");
    EXPECT_TRUE(world->objectFiles().empty());
}

TEST(VornWorld, aLoaderFailurePassesThroughAndLeavesNothingCached) {
    // These loaders hold no maps, so the loader itself throws, and the world passes its message on
    // unchanged. The revision stays 0 because a failed load changes nothing in the cache.
    CountingLoaders loaders;
    const auto world = loaders.world();
    EXPECT_EQ(test::thrownBy([&] { world->map(kWorldMap); }), "no test map 4");
    EXPECT_TRUE(world->maps().empty());
    EXPECT_EQ(world->cacheRevision, 0u);
}

TEST(VornWorld, withoutAnObjectLoaderAnEmptyObjectFileIsCached) {
    CountingLoaders loaders = worldLoaders();
    // false leaves the object loader out. The world then makes an object file with the requested
    // identity and present unset, and caches it like a loaded one: the revision rises once, and
    // the second call returns the same object.
    const auto world = loaders.world(false);
    const VornObjectFile& objects = world->objectFile(kWorldOtherMap);
    EXPECT_EQ(objects.identity, kWorldOtherMap);
    EXPECT_TRUE(objects.resourceName.empty());
    EXPECT_FALSE(objects.present);
    EXPECT_TRUE(objects.entities.objects.empty());
    EXPECT_EQ(&world->objectFile(kWorldOtherMap), &objects);
    EXPECT_EQ(world->cacheRevision, 1u);
}

TEST(VornWorld, discardingAndReloadingRaisesTheCacheRevisionByTwo) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    world->map(kWorldMap);
    world->objectFile(kWorldMap);
    // Scene actors are derived from cached resources, so they have to go when those are discarded.
    // An empty entry is enough to see that.
    world->sceneActorCache[kWorldMap] = {};
    const std::uint64_t before = world->cacheRevision;
    world->discardMapCache();
    EXPECT_TRUE(world->maps().empty());
    EXPECT_TRUE(world->objectFiles().empty());
    EXPECT_TRUE(world->sceneActorCache.empty());
    world->map(kWorldMap);
    // Discarding adds one and loading the map again adds another. The map is back in the cache,
    // but a reader that kept the old revision can still tell that its references are stale.
    EXPECT_EQ(world->cacheRevision, before + 2);
    EXPECT_EQ(loaders.mapCalls[kWorldMap], 2);
}

TEST(VornWorld, watchesOverTheWorldCoverCachedMemoryUntilItIsDiscarded) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    test::WatchProbe probe(*world);
    // The bystander covers one byte of itself and nothing of the world. It must gain no ranges
    // when the world loads a map, and stay unmarked when cached memory is written.
    test::WatchProbe bystander;
    bystander.cover(&bystander, 1);

    const VornMap& map = world->map(kWorldMap);
    // The map value, its event list and the one record's parameters; the
    // empty entity lists add nothing.
    EXPECT_EQ(probe.watch().rangesInForce(), 4u);
    EXPECT_EQ(bystander.watch().rangesInForce(), 1u);
    // The address is that of the second parameter, which lies in storage outside the world object.
    // The probe sees the write only because loading the map extended its watch to that memory.
    VornMutationWatch::write(map.events[0].parameters.data() + 1);
    EXPECT_TRUE(probe.dirty());
    EXPECT_FALSE(bystander.dirty());

    world->objectFile(kWorldMap);
    // The object file adds one range to the four. Discarding then removes the map's three and this
    // one, which leaves the range over the world itself, so the watch no longer covers freed
    // memory.
    EXPECT_EQ(probe.watch().rangesInForce(), 5u);
    world->discardMapCache();
    EXPECT_EQ(probe.watch().rangesInForce(), 1u);
}

// The caches are read only from outside: neither the members nor what the
// readers return can be written, so every change goes through the world.
template <typename World>
concept worldCachesWritable =
    requires(World& world) { world.maps.clear(); } || requires(World& world) { world.objectFiles.clear(); } ||
    requires(World& world) { world.maps().clear(); } || requires(World& world) { world.objectFiles().clear(); };
// As World is a template parameter, a clear() that does not compile makes its requirement false
// instead of stopping the build. If one of the four did compile, the concept would be true and
// this assertion would fail.
static_assert(!worldCachesWritable<VornWorld>);

// A copy of the cached map with its trap damage set.
VornMap worldTrapped(const VornWorld& world, VornMapIdentity identity, std::uint8_t damage) {
    // at() throws for a map that is not cached, so the caller has to load it first. Changing the
    // result leaves the cache alone until it is passed to replaceCachedMap.
    VornMap map = world.maps().at(identity);
    map.geometry.trapDamage = damage;
    return map;
}

// The shared copies of the caches follow every load and discard, and a
// replaced entry at the next look: an entry still equal to its copy keeps it,
// one that differs gets a new copy.
TEST(VornWorld, cacheCopiesFollowTheCachesAndKeepWhatStillMatches) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    world->map(kWorldMap);
    world->map(kWorldOtherMap);
    world->objectFile(kWorldMap);
    // Keeping the pointer and not just the value lets the later comparison tell a kept copy from a
    // new one with equal contents.
    const auto kept = world->cacheCopies().maps.entry(kWorldMap);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, world->maps().at(kWorldMap));
    EXPECT_EQ(world->cacheCopies().objects.size(), 1u);

    // This value differs from the cached map only in the flags of one cell, which is enough to
    // require a new copy.
    const VornMap other = MapValue::outdoor(kWorldOtherMap).cellFlags(2, 2, 1).build();
    world->replaceCachedMap(kWorldOtherMap, other);
    EXPECT_EQ(world->cacheCopies().maps.at(kWorldOtherMap), other);
    // The same pointer as before: replacing one map leaves the copy of the other alone.
    EXPECT_EQ(world->cacheCopies().maps.entry(kWorldMap), kept);

    world->discardMapCache();
    EXPECT_TRUE(world->cacheCopies().maps.empty());
    EXPECT_TRUE(world->cacheCopies().objects.empty());
    // Three loads and a discard have happened as well, but only the replacement counts as a store.
    EXPECT_EQ(world->cacheCopies().stores, 1u);
}

// A store into a cached resource, by replacement or announced by another
// writer, is counted once, however often the count is read.
TEST(VornWorld, storesIntoCachedResourcesAreCountedOnce) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    const VornMap& map = world->map(kWorldMap);
    // Loading a map does not count as a store into it.
    EXPECT_EQ(world->cacheStores(), 0u);
    world->replaceCachedMap(kWorldMap, worldTrapped(*world, kWorldMap, 7));
    EXPECT_EQ(world->cacheStores(), 1u);
    // Either reader may be asked first and gives the same number. After the first replacement
    // cacheStores is read before cacheCopies, and after the second the order is reversed.
    EXPECT_EQ(world->cacheCopies().stores, 1u);
    EXPECT_EQ(world->cacheCopies().maps.at(kWorldMap).geometry.trapDamage, 7);
    world->replaceCachedMap(kWorldMap, worldTrapped(*world, kWorldMap, 8));
    EXPECT_EQ(world->cacheCopies().stores, 2u);
    EXPECT_EQ(world->cacheStores(), 2u);
    // An announced write counts even though no value has changed, as trapDamage is still 8 at the
    // end. The count goes by announcements and not by comparing contents.
    VornMutationWatch::write(&map.geometry.trapDamage);
    EXPECT_EQ(world->cacheStores(), 3u);
    EXPECT_EQ(world->cacheCopies().stores, 3u);
    EXPECT_EQ(&world->map(kWorldMap), &map);  // replaced in place
    EXPECT_EQ(map.geometry.trapDamage, 8);
}

TEST(VornWorld, aReplacementNeedsACachedResourceOfItsIdentity) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    world->map(kWorldMap);
    world->objectFile(kWorldMap);
    world->sceneActorCache[kWorldMap] = {};
    const VornMap loaded = world->maps().at(kWorldMap);
    // Three refusals follow: no entry to replace, a map of another identity and an object file of
    // another identity. They come before anything is written, so the cached map, the store count
    // and the scene actors are as they were.
    EXPECT_EQ(test::thrownBy([&] { world->replaceCachedMap(kWorldOtherMap, MapValue::outdoor(kWorldOtherMap).build()); }),
              "replaced resource is not cached");
    EXPECT_EQ(test::thrownBy([&] { world->replaceCachedMap(kWorldMap, MapValue::outdoor(kWorldOtherMap).build()); }),
              "resource identity differs from requested map");
    EXPECT_EQ(test::thrownBy([&] { world->replaceCachedObjects(kWorldMap, fixtures::objectFileValue(kWorldOtherMap)); }),
              "resource identity differs from requested map");
    EXPECT_EQ(world->maps().at(kWorldMap), loaded);
    EXPECT_EQ(world->cacheStores(), 0u);
    EXPECT_TRUE(world->sceneActorCache.contains(kWorldMap));

    // The scene actors built from the replaced objects are built again.
    VornObjectFile objects = world->objectFiles().at(kWorldMap);
    // Flipping the flag makes the new value differ from the cached one, whatever the fixture has
    // set.
    objects.present = !objects.present;
    world->replaceCachedObjects(kWorldMap, objects);
    EXPECT_EQ(world->objectFiles().at(kWorldMap), objects);
    EXPECT_FALSE(world->sceneActorCache.contains(kWorldMap));
    // The three refused calls are not counted, only the replacement that succeeded.
    EXPECT_EQ(world->cacheStores(), 1u);
}

TEST(VornWorld, detachedOnlyMembersRefuseOtherWorlds) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    // This world is not detached, so a valid side is refused. Once it is detached, an invalid side
    // still fails, with the same message.
    EXPECT_EQ(test::thrownBy([&] { world->stageLoadSide(VornSide::Umbrane); }),
              "Pending side requires a detached world");
    world->detached = true;
    EXPECT_EQ(test::thrownBy([&] { world->stageLoadSide(VornSide{2}); }), "Pending side requires a detached world");
    // Being detached is not enough here: session.gameplayRandom must already exist, since this
    // member replaces a random state and does not introduce one.
    EXPECT_EQ(test::thrownBy([&] { world->retainEventRandom({}); }),
              "Event RNG requires retained detached Journey state");
    world->stageLoadSide(VornSide::Umbrane);
    EXPECT_EQ(world->pendingSide, VornSide::Umbrane);

    world->session.gameplayRandom.emplace();
    VornJourneyRandomState next;
    next.valid = true;
    next.state = 0x1234;
    next.draws = 9;
    world->retainEventRandom(next);
    EXPECT_EQ(*world->session.gameplayRandom, next);

    // With journeyMode at 3 both members refuse again, although the world is still detached and
    // both succeeded just before.
    world->session.journeyMode = 3;
    EXPECT_EQ(test::thrownBy([&] { world->stageLoadSide(VornSide::Hollin); }),
              "Pending side requires a detached world");
    EXPECT_EQ(test::thrownBy([&] { world->retainEventRandom(next); }),
              "Event RNG requires retained detached Journey state");
}

TEST(VornWorld, borrowsOnePristineTreasureStaging) {
    CountingLoaders loaders = worldLoaders();
    const auto world = loaders.world();
    VornTreasureStagingState program;
    VornTreasureStagingState another;
    world->borrowTreasureStaging(program);
    // Borrowing the same owner again changes nothing and is allowed. A different one is refused,
    // because activeStaging can point to only one borrowed owner.
    world->borrowTreasureStaging(program);
    EXPECT_EQ(world->activeStaging, &program);
    EXPECT_EQ(test::thrownBy([&] { world->borrowTreasureStaging(another); }),
              "World already borrows another pending treasure owner");

    // The world's own staging stops being pristine through its gold, its revision or a single
    // item. Redirecting activeStaging would leave such content behind, so the borrow is refused
    // and the pointer stays on ownStaging. The unary plus turns the lambdas into plain function
    // pointers, which gives the braced list one type.
    for (const auto& spoil : {+[](VornTreasureStagingState& s) { s.staging.gold = 1; },
                              +[](VornTreasureStagingState& s) { s.revision = 1; },
                              +[](VornTreasureStagingState& s) { s.staging.miscellaneous[9].id = 3; }}) {
        const auto fresh = loaders.world();
        spoil(fresh->ownStaging);
        EXPECT_EQ(test::thrownBy([&] { fresh->borrowTreasureStaging(program); }),
                  "World pending treasure changed before the session borrowed it");
        EXPECT_EQ(fresh->activeStaging, &fresh->ownStaging);
    }
}

TEST(VornWorld, aGameplayBorrowCountsOnEveryOwnersToken) {
    CountingLoaders loaders = worldLoaders();
    auto world = loaders.world();
    VornPartyState party;
    VornCamera camera;
    VornGameFlags flags;
    // Declared outside the block so that the token can be read after the borrow has ended and even
    // after the world is gone; the shared pointer keeps the state alive.
    std::shared_ptr<VornGameplayBorrowOwner::State> worldToken;
    {
        VornWorld::GameplayBorrow borrow(*world, party, camera, flags);
        ASSERT_FALSE(camera.borrowState.empty());
        // The order of the tokens is fixed: 3 belongs to the camera, 2 to the party's roster, and
        // 0 to the world, as its alive flag shows at the end.
        EXPECT_EQ(borrow.tokens[3].get(), camera.borrowState.state);
        EXPECT_EQ(borrow.tokens[2].get(), party.roster.borrowOwner.state);
        for (const auto& token : borrow.tokens) {
            EXPECT_EQ(token->activeBorrows, 1u);
            EXPECT_EQ(token->generation, 1u);
        }
        worldToken = borrow.tokens[0];
    }
    // The generation rises at the end of a borrow as well as at its start, first to 1 and then to
    // 2. Comparing it reveals a borrow that came and went in between, when activeBorrows is back
    // at 0.
    EXPECT_EQ(worldToken->activeBorrows, 0u);
    EXPECT_EQ(worldToken->generation, 2u);
    EXPECT_EQ(camera.borrowState.state->generation, 2u);
    EXPECT_TRUE(worldToken->alive);
    // Destroying the world clears alive in the surviving token, so a holder can find out without
    // touching the world.
    world.reset();
    EXPECT_FALSE(worldToken->alive);
}

TEST(VornWorld, swapPreparedStateExchangesStateAndCachesInPlace) {
    CountingLoaders loaders = worldLoaders();
    const auto live = loaders.world();
    const auto prepared = loaders.world();
    // The two worlds cache different maps, so after the exchange the contents of each cache show
    // where it came from.
    live->map(kWorldMap);
    const VornMap& preparedMap = prepared->map(kWorldOtherMap);
    prepared->session.maps.state(kWorldOtherMap).hasExplored = true;
    prepared->session.heads.emplace().map = kWorldOtherMap;
    prepared->presentation.objectFrames[{kWorldOtherMap, 1}] = 2;
    prepared->presentation.animatedObject = VornObjectIdentity{kWorldOtherMap, 1};
    prepared->mapRuleView = 0x400;
    // Set on the live world alone. The exchange brings in the prepared world's unset flags, so the
    // refresh that was pending before is gone.
    live->presentation.refreshRequested = true;
    live->presentation.refreshing = true;

    live->swapPreparedState(*prepared);

    EXPECT_FALSE(live->presentation.refreshRequested);
    EXPECT_FALSE(live->presentation.refreshing);
    // The address was taken from the prepared world, so the cached map was handed over and not
    // copied. The call count at the end confirms that this lookup loaded nothing, since both
    // worlds share one set of loaders.
    EXPECT_EQ(&live->map(kWorldOtherMap), &preparedMap);
    EXPECT_TRUE(prepared->maps().contains(kWorldMap));
    EXPECT_TRUE(live->session.maps.find(kWorldOtherMap)->hasExplored);
    EXPECT_TRUE(prepared->session.maps.empty());
    ASSERT_TRUE(live->session.heads.has_value());
    EXPECT_FALSE(prepared->session.heads.has_value());
    EXPECT_EQ(live->presentation.objectFrames.size(), 1u);
    EXPECT_TRUE(live->presentation.animatedObject.has_value());
    EXPECT_FALSE(prepared->presentation.animatedObject.has_value());
    EXPECT_EQ(live->mapRuleView, 0x400);
    // Both worlds have received new state, so both revisions rise by one.
    EXPECT_EQ(live->stateRevision, 1u);
    EXPECT_EQ(prepared->stateRevision, 1u);
    EXPECT_EQ(loaders.mapCalls[kWorldOtherMap], 1);
}

TEST(VornWorld, publishTransitionHandsTheCandidateTheLiveState) {
    CountingLoaders loaders = worldLoaders();
    const auto live = loaders.world();
    const auto candidate = loaders.world();
    candidate->detached = true;
    live->map(kWorldMap);
    live->session.maps.state(kWorldMap).tavernTip = std::uint8_t{1};
    candidate->map(kWorldOtherMap);
    candidate->session.maps.state(kWorldOtherMap);
    // The live world is given no counterpart to the values from here to mapInputGeneration, so
    // what it shows after the call came from the candidate.
    candidate->session.gameplayRandom.emplace().state = 5;
    candidate->session.mapMusic = std::uint8_t{3};
    candidate->session.accountedMonsters.insert({kWorldOtherMap, 0});
    candidate->monsterRecords[1].resize(2);
    candidate->presentation.refreshRequested = true;
    candidate->pendingSide = VornSide::Umbrane;
    candidate->mapInputGeneration = 6;

    live->publishTransition(*candidate);

    // The caches and the map states are exchanged, so each world now has the other's map. The
    // random state changes hands too, which leaves the candidate with the live world's absent one.
    EXPECT_TRUE(candidate->maps().contains(kWorldMap));
    EXPECT_TRUE(live->maps().contains(kWorldOtherMap));
    EXPECT_NE(candidate->session.maps.find(kWorldMap), nullptr);
    EXPECT_NE(live->session.maps.find(kWorldOtherMap), nullptr);
    ASSERT_TRUE(live->session.gameplayRandom.has_value());
    EXPECT_EQ(live->session.gameplayRandom->state, 5u);
    EXPECT_FALSE(candidate->session.gameplayRandom.has_value());
    EXPECT_EQ(*live->session.mapMusic, 3);
    EXPECT_EQ(live->session.accountedMonsters.size(), 1u);
    EXPECT_EQ(live->monsterRecords[1].size(), 2u);
    EXPECT_TRUE(live->presentation.refreshRequested);
    EXPECT_EQ(live->pendingSide, VornSide::Umbrane);
    EXPECT_EQ(live->mapInputGeneration, 6u);
    // Only the live world's revision rises here, unlike after swapPreparedState, where both do.
    EXPECT_EQ(live->stateRevision, 1u);
    EXPECT_EQ(candidate->stateRevision, 0u);
}

TEST(VornWorld, publishTransitionCarriesTreasureOnlyWhenTheCandidateChangedIt) {
    CountingLoaders loaders = worldLoaders();
    const auto live = loaders.world();
    VornTreasureStagingState program;
    program.revision = 7;
    // The live world works on the borrowed program, so the candidate's treasure has to arrive
    // there and not in the live world's own staging.
    live->borrowTreasureStaging(program);
    // Both rounds share the program, so the unchanged case runs first, while its gold is still 0.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        const auto candidate = loaders.world();
        candidate->detached = true;
        candidate->ownStaging.staging.gold = 40;
        candidate->ownStaging.revision = 3;
        // The candidate's treasure counts as changed when its revision differs from this baseline.
        // With 3 against 3 its 40 gold is ignored; with 3 against 2 it is carried over.
        candidate->stagingBaselineRevision = changed ? 2 : 3;
        const std::uint64_t before = program.revision;
        live->publishTransition(*candidate);
        EXPECT_EQ(program.staging.gold, changed ? 40u : 0u);
        // The program's own revision moves on by one, from 7 to 8. Copying the candidate's 3 would
        // make it run backwards.
        EXPECT_EQ(program.revision, changed ? before + 1 : before);
    }
}

}  // namespace
}  // namespace kestrin
