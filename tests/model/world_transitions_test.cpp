// Map transitions and arrivals: the detached candidate, checking and loading
// a destination, leaving a map, the main-map rules, the map music and the
// arrival on a cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "model/game_flags.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;

constexpr VornMapIdentity kTransitionHollin{VornSide::Hollin, 4};
constexpr VornMapIdentity kTransitionUmbraneIndoor{VornSide::Umbrane, 40};
constexpr VornMapIdentity kTransitionUmbraneOutdoor{VornSide::Umbrane, 9};

VornJourneyRandomState transitionRandom(std::uint32_t state) {
    VornJourneyRandomState random;
    random.valid = true;
    random.state = state;
    return random;
}

CountingLoaders transitionLoaders() {
    CountingLoaders loaders;
    loaders.maps[kTransitionHollin] = MapValue::indoor(kTransitionHollin).build();
    MapValue indoor = MapValue::indoor(kTransitionUmbraneIndoor);
    indoor.dat.wallKind = 4;
    loaders.maps[kTransitionUmbraneIndoor] = indoor.build();
    loaders.maps[kTransitionUmbraneOutdoor] = MapValue::outdoor(kTransitionUmbraneOutdoor).build();
    loaders.objects[kTransitionHollin] = fixtures::objectFileValue(kTransitionHollin);
    return loaders;
}

// A world in a journey, which admits event destinations.
std::unique_ptr<VornWorld> transitionJourneyWorld(CountingLoaders& loaders) {
    auto world = loaders.world();
    world->session.journeyMode = 3;
    return world;
}

TEST(VornWorldTransitions, onlyEventWorldsMakeCandidates) {
    CountingLoaders loaders = transitionLoaders();
    const auto live = loaders.world();
    EXPECT_FALSE(live->admitsEventDestinations());
    EXPECT_EQ(test::thrownBy([&] { live->transitionCandidate(); }), "Zizezur candidate requires admitted city content");
    live->detached = true;
    EXPECT_TRUE(live->admitsEventDestinations());
    EXPECT_TRUE(live->transitionCandidate()->detached);
}

TEST(VornWorldTransitions, aCandidateCopiesTheStateAndLeavesTheJourney) {
    CountingLoaders loaders = transitionLoaders();
    const auto live = transitionJourneyWorld(loaders);
    live->map(kTransitionHollin);
    live->objectFile(kTransitionHollin);
    live->session.journeyPhase = 4;
    live->session.worldGeneration = 8;
    live->session.gameplayRandom = transitionRandom(5);
    live->session.mapMusic = std::uint8_t{12};
    live->session.accountedMonsters.insert({kTransitionHollin, 2});
    live->session.approachRevision = 3;
    live->session.maps.state(kTransitionHollin).tavernTip = std::uint8_t{6};
    live->session.heads.emplace().map = kTransitionHollin;
    live->setupMap = VornMapIdentity{VornSide::Hollin, 120};
    live->mapInputGeneration = 17;
    live->pendingSide = VornSide::Umbrane;
    live->mapRuleView = std::uint16_t{0x0804};
    live->monsterRecords[1].resize(3);
    live->presentation.objectFrames[{kTransitionHollin, 1}] = 5;
    live->presentation.refreshRequested = true;
    live->spawnedMonsters.insert({kTransitionHollin, 0});
    live->sceneActorCache[kTransitionHollin];
    live->changeHook = [] {};
    live->ownerCheck = [] { return true; };
    live->ownStaging.staging.gold = 30;
    live->ownStaging.revision = 4;

    const auto candidate = live->transitionCandidate();
    EXPECT_NE(candidate->incarnation, live->incarnation);
    EXPECT_TRUE(candidate->detached);
    EXPECT_EQ(candidate->session.journeyMode, 0u);
    EXPECT_EQ(candidate->session.journeyPhase, 4u);
    EXPECT_EQ(candidate->session.worldGeneration, 8u);
    EXPECT_EQ(*candidate->session.gameplayRandom, transitionRandom(5));
    EXPECT_EQ(*candidate->session.mapMusic, 12);
    EXPECT_EQ(candidate->session.accountedMonsters, live->session.accountedMonsters);
    EXPECT_EQ(candidate->session.approachRevision, 3u);
    EXPECT_EQ(*candidate->session.maps.find(kTransitionHollin)->tavernTip, 6);
    EXPECT_EQ(candidate->session.heads->map, kTransitionHollin);
    EXPECT_EQ(*candidate->setupMap, (VornMapIdentity{VornSide::Hollin, 120}));
    EXPECT_EQ(candidate->mapInputGeneration, 17u);
    EXPECT_EQ(candidate->pendingSide, VornSide::Umbrane);
    EXPECT_EQ(candidate->mapRuleView, 0x0804);
    EXPECT_EQ(candidate->monsterRecords[1].size(), 3u);
    EXPECT_EQ(candidate->presentation.objectFrames, live->presentation.objectFrames);
    EXPECT_TRUE(candidate->presentation.refreshRequested);
    EXPECT_EQ(candidate->presentation.random, live->presentation.random);

    // The caches come along: the candidate loads nothing again.
    candidate->map(kTransitionHollin);
    candidate->objectFile(kTransitionHollin);
    EXPECT_EQ(loaders.mapCalls[kTransitionHollin], 1);
    EXPECT_EQ(loaders.objectCalls[kTransitionHollin], 1);

    // Left behind.
    EXPECT_TRUE(candidate->spawnedMonsters.empty());
    EXPECT_TRUE(candidate->sceneActorCache.empty());
    EXPECT_FALSE(candidate->changeHook);
    EXPECT_FALSE(candidate->ownerCheck);

    // The pending treasure: the candidate's own, one revision on, with the
    // live one as baseline.
    EXPECT_EQ(candidate->activeStaging, &candidate->ownStaging);
    EXPECT_EQ(candidate->ownStaging.staging.gold, 30u);
    EXPECT_EQ(candidate->ownStaging.revision, 1u);
    EXPECT_EQ(candidate->stagingSourceRevision, 4u);
    EXPECT_EQ(candidate->stagingBaseline.gold, 30u);
    EXPECT_EQ(candidate->stagingBaselineRevision, 1u);
}

TEST(VornWorldTransitions, aCandidatesChangesStayOffTheLiveWorld) {
    CountingLoaders loaders = transitionLoaders();
    const auto live = transitionJourneyWorld(loaders);
    live->session.maps.state(kTransitionHollin);
    const auto candidate = live->transitionCandidate();
    candidate->session.maps.state(kTransitionHollin).disabledEvents.insert({kTransitionHollin, 1});
    candidate->session.maps.state(kTransitionUmbraneIndoor);
    candidate->presentation.objectFrames[{kTransitionHollin, 0}] = 1;
    EXPECT_TRUE(live->session.maps.find(kTransitionHollin)->disabledEvents.empty());
    EXPECT_EQ(live->session.maps.find(kTransitionUmbraneIndoor), nullptr);
    EXPECT_TRUE(live->presentation.objectFrames.empty());
    EXPECT_EQ(live->session.journeyMode, 3u);
}

TEST(VornWorldTransitions, musicIsDrawnFromTheGameplayRandomByWallKind) {
    struct Case {
        std::uint32_t state;
        VornMapIdentity map;
        std::uint8_t music;
    };
    // xorshift32 from 1 gives 270369, 1 modulo 7; from 2 twice that, 2.
    const Case cases[] = {
        {1, kTransitionUmbraneIndoor, 22},
        {1, kTransitionUmbraneOutdoor, 1},
        {2, kTransitionUmbraneIndoor, 23},
        {2, kTransitionUmbraneOutdoor, 2},
    };
    CountingLoaders loaders = transitionLoaders();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " map " << c.map.number);
        const auto world = loaders.world();
        world->session.gameplayRandom = transitionRandom(c.state);
        world->selectMapMusic(c.map);
        ASSERT_TRUE(world->session.mapMusic.has_value());
        EXPECT_EQ(*world->session.mapMusic, c.music);
        EXPECT_EQ(world->session.gameplayRandom->state, c.state * 270369u);
        EXPECT_EQ(world->session.gameplayRandom->draws, 1u);
    }
}

TEST(VornWorldTransitions, musicGroupsFollowTheWallKindTable) {
    const std::uint8_t groups[] = {1, 2, 3, 4, 3, 5};
    CountingLoaders loaders = transitionLoaders();
    for (std::uint8_t kind = 0; kind < 6; ++kind) {
        MapValue indoor = MapValue::indoor(kTransitionUmbraneIndoor);
        indoor.dat.wallKind = kind;
        loaders.maps[kTransitionUmbraneIndoor] = indoor.build();
        const auto world = loaders.world();
        world->session.gameplayRandom = transitionRandom(1);
        world->selectMapMusic(kTransitionUmbraneIndoor);
        EXPECT_EQ(*world->session.mapMusic, groups[kind] * 7 + 1) << "wall kind " << int(kind);
    }
}

TEST(VornWorldTransitions, mapsWithoutDrawnMusicClearItAndDrawNothing) {
    CountingLoaders loaders = transitionLoaders();
    for (const VornMapIdentity& map : {kTransitionHollin, VornMapIdentity{VornSide::Umbrane, 125},
                                      VornMapIdentity{VornSide::Umbrane, 127}}) {
        const auto world = loaders.world();
        world->session.mapMusic = std::uint8_t{9};
        world->selectMapMusic(map);
        EXPECT_FALSE(world->session.mapMusic.has_value()) << map.number;
        EXPECT_FALSE(world->session.gameplayRandom.has_value());
    }
    EXPECT_EQ(loaders.totalMapCalls(), 0);
}

TEST(VornWorldTransitions, drawnMusicRefusals) {
    CountingLoaders loaders = transitionLoaders();
    const auto world = loaders.world();
    EXPECT_EQ(test::thrownBy([&] { world->selectMapMusic(kTransitionUmbraneOutdoor); }),
              "Umbrane arrival requires gameplay RNG");

    MapValue odd = MapValue::indoor(kTransitionUmbraneIndoor);
    odd.dat.wallKind = 6;
    loaders.maps[kTransitionUmbraneIndoor] = odd.build();
    const auto oddWorld = loaders.world();
    oddWorld->session.gameplayRandom = transitionRandom(1);
    oddWorld->session.mapMusic = std::uint8_t{3};
    EXPECT_EQ(test::thrownBy([&] { oddWorld->selectMapMusic(kTransitionUmbraneIndoor); }),
              "Invalid map music wall kind");
    EXPECT_EQ(*oddWorld->session.mapMusic, 3);
    EXPECT_EQ(*oddWorld->session.gameplayRandom, transitionRandom(1));
}

TEST(VornWorldTransitions, aFallLandsOnThePendingSideExceptFromTheCrossingMaps) {
    CountingLoaders loaders = transitionLoaders();
    const auto world = loaders.world();
    world->pendingSide = VornSide::Umbrane;
    const VornCamera fromHollin({VornSide::Hollin, 85}, 3, 3, VornDirection::East);
    EXPECT_EQ(world->terrainFallDestination(fromHollin),
              VornCamera({VornSide::Umbrane, 6}, 12, 3, VornDirection::North));
    world->pendingSide = VornSide::Hollin;
    const VornCamera fromUmbrane({VornSide::Umbrane, 100}, 3, 4, VornDirection::East);
    EXPECT_EQ(world->terrainFallDestination(fromUmbrane),
              VornCamera({VornSide::Hollin, 12}, 3, 4, VornDirection::East));
    // From Umbrane 128 the table's first side stays, whatever is pending.
    world->pendingSide = VornSide::Umbrane;
    const VornCamera fromCrossing({VornSide::Umbrane, 128}, 1, 1, VornDirection::South);
    EXPECT_EQ(world->terrainFallDestination(fromCrossing),
              VornCamera({VornSide::Hollin, 8}, 11, 15, VornDirection::North));
}

}  // namespace
}  // namespace kestrin
