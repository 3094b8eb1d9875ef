// Restore guards: the preimage of world, party state, camera and flags, the
// lend tokens they co-own, the watch over the owners' memory, the lighting
// observation and the cache tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;

constexpr VornMapIdentity kGuardMap{VornSide::Hollin, 4};
constexpr VornMapIdentity kGuardMiddleMap{VornSide::Hollin, 7};
constexpr VornMapIdentity kGuardOtherMap{VornSide::Umbrane, 9};

// The four owners a guard watches, over loaders holding three maps.
struct GuardOwners {
    GuardOwners() {
        loaders.maps[kGuardMap] = MapValue::indoor(kGuardMap).event(1, 1, 0, 0, 0x14, {1, 10}).build();
        loaders.maps[kGuardMiddleMap] = MapValue::indoor(kGuardMiddleMap).build();
        loaders.maps[kGuardOtherMap] = MapValue::outdoor(kGuardOtherMap).build();
        world = loaders.world(false);
    }

    CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera{kGuardMap, 3, 4, VornDirection::East};
    VornGameFlags flags;

    VornRestoreGuard guard(bool strict = false) const { return VornRestoreGuard(*world, party, camera, flags, strict); }
};

// Replaces a cached map with itself but for one more point of trap damage.
void guardRetrap(VornWorld& world, VornMapIdentity identity) {
    VornMap map = world.maps().at(identity);
    map.geometry.trapDamage = static_cast<std::uint8_t>(map.geometry.trapDamage + 1);
    world.replaceCachedMap(identity, map);
}

TEST(VornRestoreGuard, aGuardCreatesMissingTokensAndASecondGuardSharesThem) {
    GuardOwners owners;
    ASSERT_TRUE(owners.world->borrowState.empty());
    const VornRestoreGuard first(*owners.world, owners.party, owners.camera, owners.flags, false);
    const VornRestoreGuard second(*owners.world, owners.party, owners.camera, owners.flags, false);
    EXPECT_TRUE(first.current());
    EXPECT_TRUE(second.current());
    for (std::size_t slot = 0; slot < VornRestoreGuard::kTokenCount; ++slot) {
        ASSERT_NE(first.tokens[slot], nullptr);
        EXPECT_EQ(first.tokens[slot], second.tokens[slot]);
    }
    EXPECT_EQ(first.tokens[0], owners.world->borrowState.reference);
    EXPECT_EQ(first.tokens[4], owners.flags.borrowOwner.reference);
}

// Each change ends currency: watched stores (even into members no
// comparison covers) through the watch, plain stores through the comparison.
TEST(VornRestoreGuard, anyChangeToAnOwnerEndsCurrency) {
    const std::vector<std::pair<std::string, std::function<void(GuardOwners&)>>> changes = {
        {"detached flag", [](GuardOwners& o) { vornWatchedStore(o.world->detached, true); }},
        {"map-rule view", [](GuardOwners& o) { o.world->mapRuleView = 7; }},
        {"state revision (unannounced)", [](GuardOwners& o) { ++o.world->stateRevision; }},
        {"journey seed", [](GuardOwners& o) { o.world->session.journeySeed = 99; }},
        {"map music", [](GuardOwners& o) { o.world->session.mapMusic = std::uint8_t{3}; }},
        {"party food", [](GuardOwners& o) { o.party.food = 12; }},
        {"character name", [](GuardOwners& o) { o.party.roster.characters[5].name = "Ossa"; }},
        {"active party", [](GuardOwners& o) { o.party.party.members = std::vector<std::uint8_t>{2}; }},
        {"camera", [](GuardOwners& o) { o.camera = VornCamera(kGuardMap, 3, 5, VornDirection::East); }},
        {"game flag", [](GuardOwners& o) { o.flags.set(1, 200); }},
        {"treasure staging", [](GuardOwners& o) { ++o.world->activeStaging->revision; }},
        {"change hook", [](GuardOwners& o) { o.world->changeHook = [] {}; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        GuardOwners owners;
        const VornRestoreGuard guard = owners.guard();
        ASSERT_TRUE(guard.current());
        change(owners);
        EXPECT_FALSE(guard.current());
    }
}

TEST(VornRestoreGuard, stepFlagsAreWatchedOnlyInsideALightingObservation) {
    GuardOwners owners;
    const VornRestoreGuard outside = owners.guard();
    owners.world->presentation.refreshRequested = true;
    owners.world->presentation.refreshing = true;
    EXPECT_TRUE(outside.current());

    const VornRestoreGuard inside = owners.guard();
    {
        const VornRestoreGuard::LightingObservation observation(inside);
        EXPECT_TRUE(inside.current());
        owners.world->presentation.refreshing = false;
    }
    EXPECT_FALSE(inside.current());
    EXPECT_EQ(inside.lightingObservers, 0u);
}

TEST(VornRestoreGuard, destroyingTheWorldOrBorrowingAgainEndsCurrency) {
    GuardOwners owners;
    const VornRestoreGuard borrowed = owners.guard();
    { const VornWorld::GameplayBorrow borrow(*owners.world, owners.party, owners.camera, owners.flags); }
    EXPECT_FALSE(borrowed.current());
    const VornRestoreGuard afterBorrow = owners.guard();
    EXPECT_TRUE(afterBorrow.current());

    owners.world.reset();
    EXPECT_FALSE(afterBorrow.current());
    EXPECT_FALSE(afterBorrow.cachesCurrent());
}

TEST(VornRestoreGuard, checkPoisonsAndARestoredStateDoesNotRevive) {
    GuardOwners owners;
    const VornRestoreGuard guard = owners.guard();
    EXPECT_NO_THROW(guard.check());
    owners.flags.set(0, 9);
    EXPECT_EQ(test::thrownBy([&] { guard.check(); }), "preparation owner preimage changed");
    EXPECT_TRUE(guard.poisoned);
    owners.flags.clear(0, 9);
    guard.watch.renew();
    EXPECT_FALSE(guard.current());
    EXPECT_TRUE(owners.guard().current());
}

TEST(VornRestoreGuard, anEmptyMapStateAddedToTheTableEqualsThePreimage) {
    GuardOwners owners;
    const VornRestoreGuard guard = owners.guard();
    owners.world->session.maps.state(kGuardOtherMap);
    EXPECT_TRUE(guard.current());
}

TEST(VornRestoreGuard, strictGuardFollowsAdmittedLoadsButNotADiscardedCache) {
    GuardOwners owners;
    owners.world->map(kGuardMap);
    const VornRestoreGuard guard = owners.guard(true);
    owners.world->map(kGuardOtherMap);
    EXPECT_EQ(guard.cacheRevision, owners.world->cacheRevision);
    EXPECT_EQ(guard.admittedMaps.size(), 2u);
    EXPECT_TRUE(guard.current());

    owners.world->discardMapCache();
    EXPECT_FALSE(guard.current());
    owners.world->map(kGuardMap);
    EXPECT_FALSE(guard.current());  // one insertion behind for good
}

// A replaced entry between two others keeps the caches' count, their first
// and last entries and the cache revision as they were; the replacement is
// announced, so the guard still notices it, and a guard made after it admits
// the entry as it now is.
TEST(VornRestoreGuard, aReplacedMiddleCacheEntryEndsCurrency) {
    GuardOwners owners;
    for (const VornMapIdentity& identity : {kGuardMap, kGuardMiddleMap, kGuardOtherMap}) {
        owners.world->map(identity);
    }
    const VornRestoreGuard guard = owners.guard(true);
    ASSERT_TRUE(guard.current());
    const std::uint64_t revision = owners.world->cacheRevision;
    guardRetrap(*owners.world, kGuardMiddleMap);
    EXPECT_EQ(owners.world->cacheRevision, revision);
    EXPECT_FALSE(guard.cachesCurrent());
    EXPECT_FALSE(guard.current());

    const VornRestoreGuard later = owners.guard(true);
    EXPECT_TRUE(later.current());
    EXPECT_EQ(later.admittedMaps.at(kGuardMiddleMap), owners.world->maps().at(kGuardMiddleMap));
}

// The cached maps are compared in full only when something says they may
// have changed; each change here follows a check that matched, and each is
// caught whether it raises a revision the guard follows or none at all.
TEST(VornRestoreGuard, cacheChangesAfterAMatchAreCaughtWithOrWithoutARevision) {
    const std::vector<std::pair<std::string, std::function<void(GuardOwners&, VornRestoreGuard&)>>> changes = {
        {"a cached map replaced (no revision, same count)",
         [](GuardOwners& o, VornRestoreGuard&) { guardRetrap(*o.world, kGuardMap); }},
        {"a store announced into a cached map's memory",
         [](GuardOwners& o, VornRestoreGuard&) {
             VornMutationWatch::write(&o.world->maps().at(kGuardMap).geometry.trapDamage);
         }},
        {"the caches exchanged with a prepared world's (state revision)",
         [](GuardOwners& o, VornRestoreGuard&) {
             auto prepared = o.loaders.world(false);
             prepared->map(kGuardOtherMap);
             o.world->swapPreparedState(*prepared);
         }},
        {"a cached map replaced, then the caches discarded",
         [](GuardOwners& o, VornRestoreGuard&) {
             guardRetrap(*o.world, kGuardMap);
             o.world->discardMapCache();
         }},
        {"a cached map replaced, then the guard renewed",
         [](GuardOwners& o, VornRestoreGuard& guard) {
             guardRetrap(*o.world, kGuardMap);
             guard.renew();  // a clean watch, but the admitted copy still differs
         }},
        {"an object file loaded after the match, then replaced",
         [](GuardOwners& o, VornRestoreGuard& guard) {
             VornObjectFile objects = o.world->objectFile(kGuardOtherMap);
             EXPECT_TRUE(guard.current());
             objects.present = true;
             o.world->replaceCachedObjects(kGuardOtherMap, objects);
         }},
        {"a map loaded after the match, then replaced",
         [](GuardOwners& o, VornRestoreGuard& guard) {
             o.world->map(kGuardOtherMap);
             EXPECT_TRUE(guard.current());  // the load was admitted: the match stands
             guardRetrap(*o.world, kGuardOtherMap);
         }},
        {"the admitted copy replaced (a rewrite)",
         [](GuardOwners&, VornRestoreGuard& guard) {
             VornMap altered = guard.admittedMaps.at(kGuardMap);
             altered.geometry.trapDamage = 9;
             guard.admittedMaps.assign(kGuardMap, altered);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        GuardOwners owners;
        owners.world->map(kGuardMap);
        VornRestoreGuard guard = owners.guard();
        ASSERT_TRUE(guard.current());
        ASSERT_TRUE(guard.current());  // a second, unchanged check
        change(owners, guard);
        EXPECT_FALSE(guard.current());
    }
}

// A guard holds the very copies the world keeps of its caches, a successor
// the very copies its predecessor admitted, and a load the copy a guard
// already holds: nothing is copied per guard.
TEST(VornRestoreGuard, guardsShareTheWorldsCopiesAndTheirPredecessorsAdmissions) {
    GuardOwners owners;
    owners.world->map(kGuardMap);
    const VornMap* cached = &owners.world->cacheCopies().maps.at(kGuardMap);
    const VornRestoreGuard first = owners.guard();
    const VornRestoreGuard second = owners.guard();
    EXPECT_EQ(&first.admittedMaps.at(kGuardMap), cached);
    EXPECT_EQ(&second.admittedMaps.at(kGuardMap), cached);

    VornRestoreGuard previous = owners.guard();
    previous.admitMap(kGuardOtherMap, owners.loaders.maps[kGuardOtherMap]);
    VornRestoreGuard successor = owners.guard();
    successor.retainResources(previous);
    const VornMap* admitted = &previous.admittedMaps.at(kGuardOtherMap);
    EXPECT_EQ(&successor.admittedMaps.at(kGuardOtherMap), admitted);
    EXPECT_EQ(&successor.admittedMaps.at(kGuardMap), cached);
    EXPECT_TRUE(successor.current());

    owners.world->map(kGuardOtherMap);
    EXPECT_EQ(&owners.world->cacheCopies().maps.at(kGuardOtherMap), admitted);
    EXPECT_TRUE(previous.current());
    EXPECT_TRUE(successor.current());
    EXPECT_EQ(&first.admittedMaps.at(kGuardOtherMap), admitted);
}

// A store into a cached resource ends the currency of the guards made
// before it; a guard made after it admits the resource as it now is, not as
// the world's copies held it before the store.
TEST(VornRestoreGuard, aGuardMadeAfterAStoreIntoACachedMapTakesTheMapAsItIs) {
    GuardOwners owners;
    const VornMap& map = owners.world->map(kGuardMap);
    const VornRestoreGuard older = owners.guard();
    guardRetrap(*owners.world, kGuardMap);
    const VornRestoreGuard newer = owners.guard();
    EXPECT_FALSE(older.current());
    EXPECT_TRUE(newer.current());
    EXPECT_EQ(newer.admittedMaps.at(kGuardMap), map);
    EXPECT_EQ(map.geometry.trapDamage, owners.loaders.maps[kGuardMap].geometry.trapDamage + 1);
    guardRetrap(*owners.world, kGuardMap);
    EXPECT_FALSE(newer.current());
}

// Caches a world holds without having loaded them (exchanged with a
// prepared world or a transition's candidate, copied into a candidate) are
// watched as soon as they arrive.
TEST(VornRestoreGuard, storesIntoCachesThatArrivedWithoutALoadAreCaught) {
    using Arrival = std::function<VornWorld&(GuardOwners&, std::unique_ptr<VornWorld>&)>;
    const std::vector<std::pair<std::string, Arrival>> arrivals = {
        {"an exchange of prepared state",
         [](GuardOwners& o, std::unique_ptr<VornWorld>& other) -> VornWorld& {
             other = o.loaders.world(false);
             other->map(kGuardOtherMap);
             o.world->swapPreparedState(*other);
             return *o.world;
         }},
        {"a published transition",
         [](GuardOwners& o, std::unique_ptr<VornWorld>& other) -> VornWorld& {
             other = o.loaders.world(false);
             other->map(kGuardOtherMap);
             o.world->publishTransition(*other);
             return *o.world;
         }},
        {"a transition candidate's copy",
         [](GuardOwners& o, std::unique_ptr<VornWorld>& other) -> VornWorld& {
             o.world->map(kGuardOtherMap);
             o.world->detached = true;
             other = o.world->transitionCandidate();
             return *other;
         }},
    };
    for (const auto& [name, arrive] : arrivals) {
        SCOPED_TRACE(name);
        GuardOwners owners;
        std::unique_ptr<VornWorld> other;
        VornWorld& holder = arrive(owners, other);
        const VornRestoreGuard guard(holder, owners.party, owners.camera, owners.flags);
        ASSERT_TRUE(guard.current());
        // Announced into the memory the world watches, not through its own
        // replacement, which counts the store itself.
        VornMutationWatch::write(&holder.maps().at(kGuardOtherMap).geometry.trapDamage);
        EXPECT_FALSE(guard.current());
    }
}

// A guard grows its watch when the owners need more ranges than at its
// construction, instead of reserving for every map state there could be.
TEST(VornRestoreGuard, aGuardGrowsItsWatchForStateAddedLater) {
    GuardOwners owners;
    const VornRestoreGuard guard = owners.guard();
    EXPECT_LT(guard.watch.rangeCapacity(), VornRestoreGuard::kFixedRanges);
    for (std::uint16_t number = 1; number <= 200; ++number) {
        owners.world->session.maps.state(VornMapIdentity{VornSide::Umbrane, number});
    }
    EXPECT_TRUE(guard.current());  // empty states equal the preimage
    EXPECT_GE(guard.watch.rangesInForce(), 200u);
    vornWatchedStore(owners.world->session.maps.find(VornMapIdentity{VornSide::Umbrane, 150})->hasExplored, true);
    EXPECT_FALSE(guard.current());
}

TEST(VornRestoreGuard, aRestoredJourneysGuardFollowsABorrowedStaging) {
    GuardOwners owners;
    const auto guard = std::make_shared<VornRestoreGuard>(*owners.world, owners.party, owners.camera, owners.flags);
    owners.world->journeyRestoration = std::make_shared<VornJourneyRestoration>();
    owners.world->journeyRestoration->guard = guard;
    VornTreasureStagingState session;
    session.staging.gold = 40;
    session.revision = 3;
    owners.world->borrowTreasureStaging(session);
    EXPECT_EQ(guard->stagingSource, &session);
    EXPECT_EQ(guard->stagingRevision, 3u);
    EXPECT_TRUE(guard->current());
    ++session.revision;
    EXPECT_FALSE(guard->current());
}

TEST(VornRestoreGuard, theRegistryListsLiveGuardsInOrder) {
    GuardOwners owners;
    auto first = std::make_unique<VornRestoreGuard>(*owners.world, owners.party, owners.camera, owners.flags);
    const VornRestoreGuard second = owners.guard();
    const auto position = [](const VornRestoreGuard* guard) {
        const auto& observers = VornRestoreGuard::resourceObservers();
        return std::find(observers.begin(), observers.end(), guard) - observers.begin();
    };
    EXPECT_LT(position(first.get()), position(&second));
    const VornRestoreGuard* gone = first.get();
    first.reset();
    EXPECT_EQ(position(gone), static_cast<std::ptrdiff_t>(VornRestoreGuard::resourceObservers().size()));
}

}  // namespace
}  // namespace kestrin
