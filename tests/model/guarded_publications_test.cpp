// Guarded publications: a guard's preimage brought to what a publication
// stores, so that after the stores and a renew it is current again; and the
// Zizezur refusals, which leave the preimage as it was.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/state_comparison.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

// The first map is the one the loaders can build and the camera stands on. The second, on the same
// side, is where the fresh journey test looks for the regional actors.
constexpr VornMapIdentity kPublishMap{VornSide::Hollin, 4};
constexpr VornMapIdentity kPublishRegional{VornSide::Hollin, 23};

// Live owners and a detached candidate world with an event party copy.
struct PublishOwners {
    // The copy into prepared comes last, once live has its roster, its two members and its food of
    // 30. Moving it up would leave prepared behind, and the tests would then compare parties that
    // differ by more than their own edits.
    PublishOwners() {
        loaders.maps[kPublishMap] = fixtures::MapValue::indoor(kPublishMap).build();
        world = loaders.world(false);
        candidateWorld = loaders.world(false);
        candidateWorld->detached = true;
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            live.roster.characters[slot] = test::plainCharacter();
        }
        live.party.members = std::vector<std::uint8_t>{0, 1};
        live.food = 30;
        candidateWorld->copyEventParty(live, prepared);
    }

    // A guard takes its preimage when it is built, so a test decides by the place of this call
    // which changes count as made before the guard and which make it stale. The guard keeps
    // watching the world, so the owners must outlive it.
    std::unique_ptr<VornRestoreGuard> liveGuard() const {
        return std::make_unique<VornRestoreGuard>(*world, live, camera, flags);
    }
    // Shares the camera and flags with the live guard, so the two can differ only through their
    // world and party.
    std::unique_ptr<VornRestoreGuard> candidateGuard() const {
        return std::make_unique<VornRestoreGuard>(*candidateWorld, prepared, camera, flags);
    }

    // Declared before both worlds, and so destroyed after them, since members go in reverse order.
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    std::unique_ptr<VornWorld> candidateWorld;
    VornPartyState live;
    VornPartyState prepared;
    VornCamera camera{kPublishMap, 2, 2, VornDirection::South};
    VornGameFlags flags;
};

TEST(VornGuardedPublications, adoptingCoordinationKeepsTheGuardButNotOtherJourneyMembers) {
    PublishOwners owners;
    const auto guard = owners.liveGuard();
    // Changed after the guard was built, so its preimage is stale until it adopts the two
    // coordination values.
    owners.world->session.journeyPhase = 4;
    owners.world->session.approachRevision = 2;
    EXPECT_FALSE(guard->current());
    guard->adoptJourneyCoordination();
    EXPECT_TRUE(guard->current());

    // The mode is not among the adopted values: a second adoption leaves the old one in the
    // preimage, and the guard stays stale.
    owners.world->session.journeyMode = 3;
    guard->adoptJourneyCoordination();
    EXPECT_FALSE(guard->current());
}

TEST(VornGuardedPublications, aZizezurCandidateIsPublishedAndTheRenewedGuardIsCurrent) {
    PublishOwners owners;
    // Only the candidate world is asked for the map, and before the guards are built, so the
    // admission checked below comes from the preparation.
    owners.candidateWorld->map(kPublishMap);
    owners.prepared.food = 12;
    owners.prepared.roster.characters[1].currentHp = 3;
    const auto guard = owners.liveGuard();
    const auto candidate = owners.candidateGuard();
    guard->prepareZizezurPublication(*candidate);
    EXPECT_EQ(guard->admittedMaps.count(kPublishMap), 1u);

    // The order matters: prepare checks the candidate against the still untouched live state, then
    // both stores run, and only then does the guard renew.
    owners.world->publishTransition(*owners.candidateWorld);
    owners.world->publishEventParty(owners.live, owners.prepared);
    guard->renew();
    EXPECT_TRUE(guard->current());
    EXPECT_EQ(owners.live.food, 12);
}

TEST(VornGuardedPublications, zizezurRefusalsLeaveThePreimageUnchanged) {
    // The change is a plain function pointer, so its lambda can capture nothing and must reach
    // everything through the owners it is given.
    struct Case {
        const char* message;
        void (*change)(PublishOwners&);
    };
    // Character 4 is not in the party of 0 and 1, so the character check covers the whole roster.
    // The last row alters the live world, the others the candidate side.
    const std::vector<Case> cases = {
        {"Event candidate changed an unowned party or RNG field",
         [](PublishOwners& o) { o.prepared.party.members = std::vector<std::uint8_t>{0}; }},
        {"Event candidate changed character inputs without a capability",
         [](PublishOwners& o) { o.prepared.roster.characters[4].name = "Other"; }},
        {"Zizezur map preimage changed",
         [](PublishOwners& o) {
             // Loaded first so that there is a cached map to replace; the replacement differs from
             // the live map in the flags of one cell.
             o.candidateWorld->map(kPublishMap);
             o.candidateWorld->replaceCachedMap(kPublishMap,
                                                fixtures::MapValue::indoor(kPublishMap).cellFlags(1, 1, 2).build());
         }},
        {"Event treasure snapshot changed", [](PublishOwners& o) { o.world->ownStaging.staging.gold = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PublishOwners owners;
        // Gives the live guard exactly one admitted map to start with, the count that must still
        // hold after the refusal.
        owners.world->map(kPublishMap);
        // A food change alone is publishable, so finding 30 in the preimage afterwards shows that
        // no part of the candidate was taken over before the refusal.
        owners.prepared.food = 9;
        c.change(owners);
        const auto guard = owners.liveGuard();
        const auto candidate = owners.candidateGuard();
        const std::uint64_t revision = guard->stateRevision;
        EXPECT_EQ(test::thrownBy([&] { guard->prepareZizezurPublication(*candidate); }), c.message);
        // The refusal still has one lasting effect: the guard is poisoned, although its revision,
        // party and maps are as before.
        EXPECT_TRUE(guard->poisoned);
        EXPECT_EQ(guard->stateRevision, revision);
        EXPECT_EQ(guard->partyPreimage.food, 30);
        EXPECT_EQ(guard->admittedMaps.size(), 1u);
    }
}

TEST(VornGuardedPublications, aSpellMapPublicationIsCurrentAfterTheRenew) {
    PublishOwners owners;
    owners.candidateWorld->map(kPublishMap);
    owners.candidateWorld->session.mapMusic = std::uint8_t{4};
    const auto guard = owners.liveGuard();
    // Takes the candidate world itself, not a guard over it, as no party is published here.
    guard->prepareSpellMapPublication(*owners.candidateWorld);
    owners.world->publishTransition(*owners.candidateWorld);
    guard->renew();
    EXPECT_TRUE(guard->current());
}

TEST(VornGuardedPublications, aRestoredJourneyPublicationIsCurrentAfterTheRenew) {
    PublishOwners owners;
    owners.candidateWorld->session.maps.state(kPublishMap).tavernTip = std::uint8_t{2};
    owners.candidateWorld->map(kPublishMap);
    owners.prepared.food = 44;
    const auto candidate = owners.candidateGuard();
    const auto guard = owners.liveGuard();
    EXPECT_TRUE(guard->prepareJourneyPublication(*candidate));
    // Both guards exist and the preparation has succeeded before this swap; the candidate guard is
    // not consulted again.
    owners.world->swapPreparedState(*owners.candidateWorld);
    owners.live.publishCompleted(owners.prepared);
    guard->partyPreimage.rosterMarked = true;  // the restore marks the published roster as the combat roster
    guard->renew();
    EXPECT_TRUE(guard->current());
    EXPECT_EQ(guard->stateRevision, owners.world->stateRevision);
    EXPECT_EQ(owners.live.food, 44);
}

TEST(VornGuardedPublications, aFreshJourneyGetsTheRegionalActorsOnlyWhenItHasNone) {
    PublishOwners owners;
    const std::vector<VornActor> actors(2);
    const std::vector<VornMonsterRecord> records(1);
    const auto guard = owners.liveGuard();
    guard->prepareFreshJourneyPublication(owners.live, actors, std::nullopt, VornMapTable{}, records);
    const VornMapState* regional = guard->session.maps.find(kPublishRegional);
    ASSERT_NE(regional, nullptr);
    EXPECT_EQ(regional->actors->size(), 2u);
    // Two actors and one record went in, so the count follows the actors, not the records.
    EXPECT_EQ(regional->mobMonsterCount, 2);
    EXPECT_EQ(guard->session.journeyMode, 3u);

    VornMapTable staged;
    // Five differs from the two actors passed in, so the size shows which list won: actors already
    // staged for the regional map are kept.
    staged.state(kPublishRegional).actors = std::vector<VornActor>(5);
    const auto second = owners.liveGuard();
    second->prepareFreshJourneyPublication(owners.live, actors, std::nullopt, staged, records);
    EXPECT_EQ(second->session.maps.find(kPublishRegional)->actors->size(), 5u);
}

}  // namespace
}  // namespace kestrin
