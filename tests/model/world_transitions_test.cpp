// Map transitions and arrivals: the detached candidate, checking and loading
// a destination, leaving a map, the main-map rules, the map music and the
// arrival on a cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "model/character.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/gameplay_context.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;

// Hollin 4 and Umbrane 40 are registered as indoor maps and Umbrane 9 as an outdoor one. The kind
// matters to the tests: the expected cell limits differ (x 32 is refused indoors, y 16 outdoors),
// and so do the music groups.
constexpr VornMapIdentity kTransitionHollin{VornSide::Hollin, 4};
constexpr VornMapIdentity kTransitionUmbraneIndoor{VornSide::Umbrane, 40};
constexpr VornMapIdentity kTransitionUmbraneOutdoor{VornSide::Umbrane, 9};

// The draw counter keeps its default, so whole-state comparisons in the tests mean that nothing
// was drawn since, and a state used for one draw reads draws 1.
VornJourneyRandomState transitionRandom(std::uint32_t state) {
    VornJourneyRandomState random;
    random.valid = true;
    random.state = state;
    return random;
}

// Maps are registered for three identities but an object file just for Hollin 4. A test that sends
// an event world to one of the Umbrane maps has to add that map's object file itself.
CountingLoaders transitionLoaders() {
    CountingLoaders loaders;
    loaders.maps[kTransitionHollin] = MapValue::indoor(kTransitionHollin).build();
    MapValue indoor = MapValue::indoor(kTransitionUmbraneIndoor);
    // Wall kind 4 belongs to music group 3, so a draw that leaves 1 modulo 7 gives track 3 * 7 + 1
    // = 22.
    indoor.dat.wallKind = 4;
    loaders.maps[kTransitionUmbraneIndoor] = indoor.build();
    loaders.maps[kTransitionUmbraneOutdoor] = MapValue::outdoor(kTransitionUmbraneOutdoor).build();
    loaders.objects[kTransitionHollin] = fixtures::objectFileValue(kTransitionHollin);
    return loaders;
}

// A world in a journey, which admits event destinations.
std::unique_ptr<VornWorld> transitionJourneyWorld(CountingLoaders& loaders) {
    auto world = loaders.world();
    // The mode makes this a journey without making it detached, so it can prepare event
    // destinations but is still refused by leaveMap and loadEventDestination.
    world->session.journeyMode = 3;
    return world;
}

// The record goes through its file bytes, so it is parsed like a real one and differs from combat
// profile B just in its base hit points. The copy has no bounds check: the byte vector must not be
// longer than kSize.
VornMonsterRecord transitionRecord(std::uint16_t baseHp) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.baseHp = baseHp;
    const std::vector<std::uint8_t> bytes = record.bytes();
    std::array<std::uint8_t, VornMonsterRecord::kSize> values{};
    std::copy(bytes.begin(), bytes.end(), values.begin());
    return VornMonsterRecord(values);
}

// The object file of a map without a MOB resource, as the loader gives it.
VornObjectFile transitionAbsentObjects(VornMapIdentity map) {
    // Only the identity is set. Such a file loads without error yet counts as having no MOB, which
    // event worlds refuse with a different reason from a file that fails to load.
    VornObjectFile objects;
    objects.identity = map;
    return objects;
}

// An actor of the map at a cell; off the map at -128.
VornActor transitionActor(VornMapIdentity map, std::uint64_t index, std::int32_t x, std::int32_t y) {
    // The index is part of the actor's identity, so actors staged together on one map are given
    // different ones.
    VornActor actor;
    actor.identity = {map, index};
    actor.x = x;
    actor.y = y;
    return actor;
}

// The flag is set by hand instead of through transitionCandidate(), so the world starts without
// journey state, heads, random state or staged monsters. Each test adds exactly what it needs.
std::unique_ptr<VornWorld> transitionCandidateWorld(CountingLoaders& loaders) {
    auto world = loaders.world();
    world->detached = true;
    return world;
}

// A world that is neither detached nor in a journey refuses to make a candidate by throwing.
// Setting the detached flag alone is enough to admit it, and the candidate made from it is
// detached as well.
TEST(VornWorldTransitions, onlyEventWorldsMakeCandidates) {
    CountingLoaders loaders = transitionLoaders();
    const auto live = loaders.world();
    EXPECT_FALSE(live->admitsEventDestinations());
    EXPECT_EQ(test::thrownBy([&] { live->transitionCandidate(); }), "Zizezur candidate requires admitted city content");
    live->detached = true;
    EXPECT_TRUE(live->admitsEventDestinations());
    EXPECT_TRUE(live->transitionCandidate()->detached);
}

// Nearly every field gets a value that differs from its default before the copy, so a field that
// the copy forgets shows up as a mismatch. A new world field that must survive a transition
// belongs in both halves of this test.
TEST(VornWorldTransitions, aCandidateCopiesTheStateAndLeavesTheJourney) {
    CountingLoaders loaders = transitionLoaders();
    const auto live = transitionJourneyWorld(loaders);
    // Loading the map and its object file here brings both call counts to 1. The candidate reads
    // the same two later, and the counts must still be 1.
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
    // From here to the owner check the values belong to the live world alone; the candidate has to
    // start with them empty.
    live->spawnedMonsters.insert({kTransitionHollin, 0});
    live->sceneActorCache[kTransitionHollin];
    live->changeHook = [] {};
    live->ownerCheck = [] { return true; };
    live->ownStaging.staging.gold = 30;
    // Revision 4 is the live world's count. The candidate remembers it as its source revision,
    // while its own staging is expected to stand at 1.
    live->ownStaging.revision = 4;

    const auto candidate = live->transitionCandidate();
    // The incarnation is the one identifying value that must differ, so a candidate can be told
    // from the world it was copied from.
    EXPECT_NE(candidate->incarnation, live->incarnation);
    EXPECT_TRUE(candidate->detached);
    // The live world is in mode 3. The candidate drops the mode but keeps the phase, the
    // generation and the random state, because publishing an arrival refuses a world that is still
    // in a journey.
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

// The candidate must own its map states and presentation outright. If any container were shared,
// an abandoned transition would still have altered the live world.
TEST(VornWorldTransitions, aCandidatesChangesStayOffTheLiveWorld) {
    CountingLoaders loaders = transitionLoaders();
    const auto live = transitionJourneyWorld(loaders);
    live->session.maps.state(kTransitionHollin);
    const auto candidate = live->transitionCandidate();
    candidate->session.maps.state(kTransitionHollin).disabledEvents.insert({kTransitionHollin, 1});
    // Asking for the state of a map that has none creates it. That must happen in the candidate
    // alone, so the live lookup below still finds nothing.
    candidate->session.maps.state(kTransitionUmbraneIndoor);
    candidate->presentation.objectFrames[{kTransitionHollin, 0}] = 1;
    EXPECT_TRUE(live->session.maps.find(kTransitionHollin)->disabledEvents.empty());
    EXPECT_EQ(live->session.maps.find(kTransitionUmbraneIndoor), nullptr);
    EXPECT_TRUE(live->presentation.objectFrames.empty());
    EXPECT_EQ(live->session.journeyMode, 3u);
}

// The track is group * 7 plus the drawn value modulo 7. Outdoor maps use group 0 and the indoor
// map here uses group 3, so state 1 gives 0 * 7 + 1 = 1 and 3 * 7 + 1 = 22.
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
        // A new world for each case keeps the random state and the music of the case before out of
        // the result.
        const auto world = loaders.world();
        world->session.gameplayRandom = transitionRandom(c.state);
        world->selectMapMusic(c.map);
        ASSERT_TRUE(world->session.mapMusic.has_value());
        EXPECT_EQ(*world->session.mapMusic, c.music);
        // The product equals the xorshift result for states 1 and 2 because no bit is shifted out
        // of the word. It is no general formula: a case with a large state needs its own expected
        // value.
        EXPECT_EQ(world->session.gameplayRandom->state, c.state * 270369u);
        EXPECT_EQ(world->session.gameplayRandom->draws, 1u);
    }
}

TEST(VornWorldTransitions, musicGroupsFollowTheWallKindTable) {
    // Indexed by wall kind; kinds 2 and 4 share group 3. With state 1 the draw is 1 modulo 7, so
    // kind 0 gives 1 * 7 + 1 = 8 and kind 5 gives 5 * 7 + 1 = 36.
    const std::uint8_t groups[] = {1, 2, 3, 4, 3, 5};
    CountingLoaders loaders = transitionLoaders();
    for (std::uint8_t kind = 0; kind < 6; ++kind) {
        MapValue indoor = MapValue::indoor(kTransitionUmbraneIndoor);
        indoor.dat.wallKind = kind;
        // The map is replaced on every pass and read through a new world, since a world keeps a
        // map once it has loaded it and would go on seeing the first wall kind.
        loaders.maps[kTransitionUmbraneIndoor] = indoor.build();
        const auto world = loaders.world();
        world->session.gameplayRandom = transitionRandom(1);
        world->selectMapMusic(kTransitionUmbraneIndoor);
        // The cast prints the kind as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(*world->session.mapMusic, groups[kind] * 7 + 1) << "wall kind " << int(kind);
    }
}

// For a Hollin map and for Umbrane 125 and 127 the choice depends on the identity alone. No random
// state is needed, none is created, and the map itself is never loaded.
TEST(VornWorldTransitions, mapsWithoutDrawnMusicClearItAndDrawNothing) {
    CountingLoaders loaders = transitionLoaders();
    for (const VornMapIdentity& map : {kTransitionHollin, VornMapIdentity{VornSide::Umbrane, 125},
                                      VornMapIdentity{VornSide::Umbrane, 127}}) {
        const auto world = loaders.world();
        // An old track is set first, so the check shows that it is cleared and not merely left
        // unset.
        world->session.mapMusic = std::uint8_t{9};
        world->selectMapMusic(map);
        EXPECT_FALSE(world->session.mapMusic.has_value()) << map.number;
        EXPECT_FALSE(world->session.gameplayRandom.has_value());
    }
    EXPECT_EQ(loaders.totalMapCalls(), 0);
}

// Drawing needs an existing gameplay random state and a wall kind from 0 to 5. Either failure
// throws.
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
    // The old track and a seeded state are in place so that the checks after the throw can show
    // both untouched. The wall kind is therefore checked before the draw, or a refusal would use
    // up a random number.
    oddWorld->session.mapMusic = std::uint8_t{3};
    EXPECT_EQ(test::thrownBy([&] { oddWorld->selectMapMusic(kTransitionUmbraneIndoor); }),
              "Invalid map music wall kind");
    EXPECT_EQ(*oddWorld->session.mapMusic, 3);
    EXPECT_EQ(*oddWorld->session.gameplayRandom, transitionRandom(1));
}

// The pending side decides which world a fall lands in, and the map left decides the rest. From
// Hollin 85 the landing has a fixed cell and facing, while from Umbrane 100 the party keeps its
// cell and facing.
TEST(VornWorldTransitions, aFallLandsOnThePendingSideExceptFromTheCrossingMaps) {
    CountingLoaders loaders = transitionLoaders();
    const auto world = loaders.world();
    world->pendingSide = VornSide::Umbrane;
    const VornCamera fromHollin({VornSide::Hollin, 85}, 3, 3, VornDirection::East);
    EXPECT_EQ(world->terrainFallDestination(fromHollin),
              VornCamera({VornSide::Umbrane, 6}, 12, 3, VornDirection::North));
    // From Umbrane 100 the landing map is number 12 and the side comes from the pending one:
    // Hollin 12 here, Umbrane 12 in the arrival tests further down.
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

// Checking a destination.
TEST(VornWorldTransitions, destinationRefusalsAreResults) {
    // A bad destination comes back as an unsupported result with a reason, not as an exception.
    // The rows cover the stages in turn: map number, map resources, object file and cell.
    CountingLoaders loaders = transitionLoaders();
    MapValue run = MapValue::indoor(kTransitionHollin);
    // The arrival byte is read as signed, so 0xFF becomes -1 and the run destination lies off the
    // map.
    run.dat.arrivalX = 0xFF;  // -1
    run.dat.arrivalY = 5;
    loaders.maps[kTransitionHollin] = run.build();
    struct Case {
        const char* name;
        VornCamera destination;
        bool toRun;
        const char* reason;
        std::int32_t x;
        std::int32_t y;
    };
    // The last two columns are the cell expected in the result. It equals the requested cell
    // except for the run case, where the map's own arrival cell (-1, 5) replaces it even though
    // the destination is refused.
    const Case cases[] = {
        {"map 0", VornCamera({VornSide::Hollin, 0}, 1, 2, VornDirection::North), false,
         "Destination map is not supported yet", 1, 2},
        {"side 2", VornCamera({VornSide{2}, 4}, 1, 2, VornDirection::North), false,
         "Destination map is not supported yet", 1, 2},
        {"Hollin 100 and above", VornCamera({VornSide::Hollin, 100}, 1, 2, VornDirection::North), false,
         "Destination map is not supported yet", 1, 2},
        {"unloadable map", VornCamera({VornSide::Hollin, 7}, 1, 2, VornDirection::North), false,
         "Destination resources are not supported yet", 1, 2},
        {"Umbrane map without MOB", VornCamera(kTransitionUmbraneIndoor, 1, 2, VornDirection::North), false,
         "Destination main-map MOB is not supported yet", 1, 2},
        {"negative run destination", VornCamera(kTransitionHollin, 1, 2, VornDirection::North), true,
         "Destination has no map cell", -1, 5},
        {"facing 4", VornCamera(kTransitionHollin, 1, 2, VornDirection{4}), false, "Destination has no map cell", 1, 2},
        {"indoor x 32", VornCamera(kTransitionHollin, 32, 2, VornDirection::North), false,
         "Destination has no map cell", 32, 2},
        {"outdoor y 16", VornCamera(kTransitionUmbraneOutdoor, 2, 16, VornDirection::North), false,
         "Destination has no map cell", 2, 16},
        {"quarter without neighbour", VornCamera(kTransitionHollin, 20, 20, VornDirection::North), false,
         "Destination has no map cell", 20, 20},
    };
    // The outdoor map needs a usable object file, or its row would stop at the object file check
    // and never reach the one for y 16. The indoor map gets an empty one to produce the MOB
    // refusal.
    loaders.objects[kTransitionUmbraneOutdoor] = fixtures::objectFileValue(kTransitionUmbraneOutdoor);
    loaders.objects[kTransitionUmbraneIndoor] = transitionAbsentObjects(kTransitionUmbraneIndoor);
    const auto world = transitionJourneyWorld(loaders);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornTransitionTarget target = world->prepareEventTransition(c.destination, c.toRun);
        EXPECT_EQ(target.status, VornTransitionTarget::kUnsupported);
        EXPECT_EQ(target.reason, c.reason);
        // The map and facing of the request come back unchanged on a refusal, so the caller can
        // still say where the party was headed.
        EXPECT_EQ(target.destination.map, c.destination.map);
        EXPECT_EQ(target.destination.x, c.x);
        EXPECT_EQ(target.destination.y, c.y);
        EXPECT_EQ(target.destination.facing, c.destination.facing);
    }
    // An object file that fails to load refuses like a map that does.
    const VornCamera unreadable(kTransitionUmbraneOutdoor, 1, 1, VornDirection::North);
    // The file is removed and a new world is made for the next call, because the first world has
    // already loaded and kept this object file.
    loaders.objects.erase(kTransitionUmbraneOutdoor);
    EXPECT_EQ(transitionJourneyWorld(loaders)->prepareEventTransition(unreadable, false).reason,
              "Destination resources are not supported yet");
    // Maps 0 and 100 are turned down by number before the loader is asked, so no call for them is
    // counted.
    EXPECT_EQ(loaders.mapCalls.count({VornSide::Hollin, 0}), 0u);
    EXPECT_EQ(loaders.mapCalls.count({VornSide::Hollin, 100}), 0u);
}

// The counterpart of the refusals: the setup map, a run to a map's own arrival cell and a cell in
// a neighbouring quarter are accepted with an empty reason.
TEST(VornWorldTransitions, supportedDestinations) {
    CountingLoaders loaders = transitionLoaders();
    constexpr VornMapIdentity setup{VornSide::Hollin, 120};
    loaders.maps[setup] = MapValue::outdoor(setup).build();
    MapValue run = MapValue::outdoor(kTransitionUmbraneOutdoor);
    run.dat.arrivalX = 3;
    run.dat.arrivalY = 14;
    loaders.maps[kTransitionUmbraneOutdoor] = run.build();
    loaders.objects[kTransitionUmbraneOutdoor] = fixtures::objectFileValue(kTransitionUmbraneOutdoor);
    loaders.maps[{VornSide::Hollin, 5}] = MapValue::indoor({VornSide::Hollin, 5}).build();
    loaders.maps[{VornSide::Hollin, 6}] = MapValue::indoor({VornSide::Hollin, 6}).build();
    loaders.maps[{VornSide::Hollin, 7}] = MapValue::indoor({VornSide::Hollin, 7}).build();
    // Cell (20, 20) lies past 15 on both axes, so it belongs to the diagonal quarter. That one is
    // found in two steps, north to map 5 and from there east to map 7; without these links the
    // same cell is refused.
    MapValue quarters = MapValue::indoor(kTransitionHollin);
    quarters.neighbour(VornDirection::North, 5).neighbour(VornDirection::East, 6);
    loaders.maps[kTransitionHollin] = quarters.build();
    MapValue north = MapValue::indoor({VornSide::Hollin, 5});
    north.neighbour(VornDirection::East, 7);
    loaders.maps[{VornSide::Hollin, 5}] = north.build();

    const auto world = transitionJourneyWorld(loaders);
    // Hollin 120 would be refused as 100 or above. Naming it as the setup map admits it, and it
    // passes here with no object file registered.
    world->setupMap = setup;
    struct Case {
        VornCamera destination;
        bool toRun;
        VornCamera expected;
    };
    // The run row asks for (0, 0) and expects the map's arrival cell (3, 14), with the requested
    // facing kept. The other two rows expect their destination back unchanged.
    const Case cases[] = {
        {VornCamera(setup, 4, 4, VornDirection::East), false, VornCamera(setup, 4, 4, VornDirection::East)},
        {VornCamera(kTransitionUmbraneOutdoor, 0, 0, VornDirection::South), true,
         VornCamera(kTransitionUmbraneOutdoor, 3, 14, VornDirection::South)},
        {VornCamera(kTransitionHollin, 20, 20, VornDirection::West), false,
         VornCamera(kTransitionHollin, 20, 20, VornDirection::West)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.map.number);
        const VornTransitionTarget target = world->prepareEventTransition(c.destination, c.toRun);
        EXPECT_EQ(target.status, VornTransitionTarget::kSupported);
        EXPECT_TRUE(target.reason.empty());
        EXPECT_EQ(target.destination, c.expected);
    }
}

// A world that is neither detached nor in a journey skips the limits on map numbers and object
// files. The loader's own exception reaches the caller there, where an event world would turn it
// into an unsupported result.
TEST(VornWorldTransitions, outsideEventWorldsHighMapsAreOrdinaryAndLoadErrorsPassThrough) {
    CountingLoaders loaders = transitionLoaders();
    constexpr VornMapIdentity high{VornSide::Hollin, 130};
    loaders.maps[high] = MapValue::indoor(high).build();
    const auto live = loaders.world();
    EXPECT_EQ(live->prepareEventTransition(VornCamera(high, 1, 1, VornDirection::North), false).status,
              VornTransitionTarget::kSupported);
    // No object file check outside event worlds either.
    EXPECT_EQ(live->prepareEventTransition(VornCamera(kTransitionUmbraneIndoor, 1, 1, VornDirection::North), false)
                  .status,
              VornTransitionTarget::kSupported);
    EXPECT_EQ(test::thrownBy([&] {
                  live->prepareEventTransition(VornCamera({VornSide::Hollin, 7}, 1, 1, VornDirection::North), false);
              }),
              "no test map 7");
}

// Leaving a map.
TEST(VornWorldTransitions, leavingClearsExactlyTheVisitWallsOfTheMapLeft) {
    // Overrides are matched by the map their visit came from, not by the map that holds them.
    // Leaving Hollin 4 therefore has to search the barrier lists of other maps, here Hollin 6 and
    // Umbrane 2.
    CountingLoaders loaders = transitionLoaders();
    const auto candidate = transitionCandidateWorld(loaders);
    constexpr VornMapIdentity other{VornSide::Hollin, 5};
    // Each override starts with visit data alone: two sides in the mask and their two wall values.
    // Such an override has no further purpose once its source map is left.
    const auto barrier = [](std::uint8_t cell, VornMapIdentity source) {
        VornBarrierOverride override;
        override.map = {VornSide::Hollin, 6};
        override.cell = cell;
        override.visitSource = source;
        override.visitMask = 0b0101;
        override.visitWalls = {3, 0, 4, 0};
        return override;
    };
    // This one is expected to vanish. The next three each carry one lasting change (a wall, a mark
    // or a surface), so they stay in the list and lose just their visit fields.
    VornBarrierOverride visitOnly = barrier(1, kTransitionHollin);
    VornBarrierOverride withWalls = barrier(2, kTransitionHollin);
    withWalls.wallMask = 1;
    withWalls.walls = {9, 0, 0, 0};
    VornBarrierOverride withMark = barrier(3, kTransitionHollin);
    withMark.markFlag7 = true;
    VornBarrierOverride withSurface = barrier(4, kTransitionHollin);
    withSurface.surfaceSet = true;
    VornBarrierOverride otherSource = barrier(5, other);
    VornBarrierOverride idle = barrier(6, other);  // kept while it names another map
    candidate->session.maps.state({VornSide::Hollin, 6}).barriers = {visitOnly, withWalls, withMark, withSurface,
                                                                      otherSource};
    candidate->session.maps.state({VornSide::Umbrane, 2}).barriers = {barrier(7, kTransitionHollin), idle};

    // The reference is taken after both map states exist, so that adding a state cannot come
    // between taking the address and the call being watched.
    const std::vector<VornBarrierOverride>& barriers = candidate->session.maps.find({VornSide::Hollin, 6})->barriers;
    test::WatchProbe probe;
    // The watched value is 0 before and after the call, so comparing the lists cannot show whether
    // it was written. The probe checks that the write itself is noticed.
    probe.cover(&barriers[1].visitWalls[3], 1);  // the last store into a kept override
    candidate->leaveMap(kTransitionHollin, nullptr);
    EXPECT_TRUE(probe.dirty());

    VornBarrierOverride clearedWalls = withWalls;
    VornBarrierOverride clearedMark = withMark;
    VornBarrierOverride clearedSurface = withSurface;
    // The expected values are built from the originals by resetting exactly the three visit
    // fields. If leaving touched a lasting wall, mark or surface as well, the comparison below
    // would fail.
    for (VornBarrierOverride* cleared : {&clearedWalls, &clearedMark, &clearedSurface}) {
        cleared->visitSource = {};
        cleared->visitMask = 0;
        cleared->visitWalls = {};
    }
    EXPECT_EQ(candidate->session.maps.find({VornSide::Hollin, 6})->barriers,
              (std::vector<VornBarrierOverride>{clearedWalls, clearedMark, clearedSurface, otherSource}));
    EXPECT_EQ(candidate->session.maps.find({VornSide::Umbrane, 2})->barriers, std::vector<VornBarrierOverride>{idle});
}

// Frames are dropped by the map in their key, so those of another map survive. An animated object
// is forgotten if it belongs to the map left.
TEST(VornWorldTransitions, leavingDropsTheObjectFramesOfTheMapLeft) {
    CountingLoaders loaders = transitionLoaders();
    const auto candidate = transitionCandidateWorld(loaders);
    constexpr VornMapIdentity other{VornSide::Umbrane, 4};
    candidate->presentation.objectFrames = {{{kTransitionHollin, 0}, 1}, {{kTransitionHollin, 3}, 0}, {{other, 0}, 1}};
    candidate->presentation.objectMirrors = {{{kTransitionHollin, 0}, true}};
    candidate->presentation.animatedObject = VornObjectIdentity{kTransitionHollin, 3};
    candidate->leaveMap(kTransitionHollin, nullptr);
    EXPECT_EQ(candidate->presentation.objectFrames, (std::map<VornObjectIdentity, std::uint32_t>{{{other, 0}, 1}}));
    // The mirror entry also names the map left, yet it is kept: leaving clears frames, not
    // mirrors.
    EXPECT_EQ(candidate->presentation.objectMirrors.size(), 1u);
    EXPECT_FALSE(candidate->presentation.animatedObject.has_value());

    // With the animated object on another map, leaving Hollin 4 again must not stop it.
    candidate->presentation.animatedObject = VornObjectIdentity{other, 0};
    candidate->leaveMap(kTransitionHollin, nullptr);
    EXPECT_TRUE(candidate->presentation.animatedObject.has_value());
}

// Hollin 85 is the exception among the maps left here: its whole state goes, together with its
// entries in the set of accounted monsters, so the next visit starts from nothing. Entries of
// other maps stay.
TEST(VornWorldTransitions, leavingTheArenaErasesItsStateAndAccounting) {
    CountingLoaders loaders = transitionLoaders();
    const auto candidate = transitionCandidateWorld(loaders);
    constexpr VornMapIdentity arena{VornSide::Hollin, 85};
    candidate->session.maps.state(arena).tavernTip = std::uint8_t{1};
    candidate->session.maps.state(kTransitionHollin);
    candidate->session.accountedMonsters = {{arena, 0}, {arena, 4}, {kTransitionHollin, 1}};
    candidate->leaveMap(arena, nullptr);
    EXPECT_EQ(candidate->session.maps.find(arena), nullptr);
    EXPECT_NE(candidate->session.maps.find(kTransitionHollin), nullptr);
    EXPECT_EQ(candidate->session.accountedMonsters, (std::set<VornMonsterIdentity>{{kTransitionHollin, 1}}));
    // Leaving any other map keeps its state.
    candidate->leaveMap(kTransitionHollin, nullptr);
    EXPECT_NE(candidate->session.maps.find(kTransitionHollin), nullptr);
}

// An actor counts as gone when its cell is outside 0 to 31 on either axis, not just at -128. So
// (3, 40) and (32, 1) are gone too, while (3, 4) is still on the map and keeps the flag unset.
TEST(VornWorldTransitions, leavingTheLakeAfterItsDragonsSetsFlag56) {
    CountingLoaders loaders = transitionLoaders();
    constexpr VornMapIdentity lake{VornSide::Hollin, 15};
    struct Case {
        const char* name;
        std::vector<VornActor> actors;
        bool set;
    };
    // The last row shows that a map with two actors does not qualify even when both are gone; the
    // rule looks for three.
    const Case cases[] = {
        {"three gone", {transitionActor(lake, 0, -128, -128), transitionActor(lake, 1, 3, 40),
                        transitionActor(lake, 2, 32, 1)}, true},
        {"one left", {transitionActor(lake, 0, -128, -128), transitionActor(lake, 1, 3, 4),
                      transitionActor(lake, 2, 32, 1)}, false},
        {"two actors", {transitionActor(lake, 0, -128, -128), transitionActor(lake, 1, -128, -128)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto candidate = transitionCandidateWorld(loaders);
        candidate->session.stageMonsters(lake, c.actors, c.actors.size(), true);
        VornGameFlags flags;
        candidate->leaveMap(lake, &flags);
        EXPECT_EQ(flags.isSet(56), c.set);
        candidate->leaveMap(lake, nullptr);  // no flags: nothing to set
    }
}

// Being in a journey is not enough to leave or load a map. The world must be detached, and the
// refusal comes before any change, so the object frame set here is still present afterwards.
TEST(VornWorldTransitions, leavingAndLoadingRequireACandidate) {
    CountingLoaders loaders = transitionLoaders();
    const auto journey = transitionJourneyWorld(loaders);
    journey->presentation.objectFrames[{kTransitionHollin, 0}] = 1;
    VornGameFlags flags;
    EXPECT_EQ(test::thrownBy([&] { journey->leaveMap(kTransitionHollin, &flags); }),
              "Map exit requires a detached transition");
    const auto load = [&flags](VornWorld& world) {
        world.loadEventDestination(kTransitionHollin, kTransitionUmbraneOutdoor, true, flags);
    };
    EXPECT_EQ(test::thrownBy([&] { load(*journey); }), "Event map load requires a detached candidate");
    EXPECT_EQ(journey->presentation.objectFrames.size(), 1u);

    const auto candidate = transitionCandidateWorld(loaders);
    // The load below is asked to advance the generation, which would wrap to 0 from its maximum.
    // It throws first: the pending side has not moved to Umbrane and the destination has no state.
    candidate->mapInputGeneration = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(test::thrownBy([&] { load(*candidate); }), "Map input generation exhausted");
    EXPECT_EQ(candidate->pendingSide, VornSide::Hollin);
    EXPECT_EQ(candidate->session.maps.find(kTransitionUmbraneOutdoor), nullptr);
}

// Loading a destination.
// A candidate ready to load Umbrane 50 from Hollin 4: the destination's
// monsters already staged (one hurt, alerted and held actor), gameplay random
// state for its music, and heads of the map left.
struct TransitionLoad {
    // Umbrane 50 is chosen because entering it marks the whole map as explored, which the load
    // tests check.
    static constexpr VornMapIdentity kDestination{VornSide::Umbrane, 50};

    // Declared before the candidate and so destroyed after it. The candidate's loads are counted
    // in this object, so the order must stay.
    CountingLoaders loaders = transitionLoaders();
    std::unique_ptr<VornWorld> candidate;

    TransitionLoad() {
        MapValue destination = MapValue::indoor(kDestination);
        // Wall kind 1 belongs to music group 2, so random state 1 leads to track 2 * 7 + 1 = 15.
        destination.dat.wallKind = 1;
        loaders.maps[kDestination] = destination.build();
        loaders.objects[kDestination] = fixtures::objectFileValue(kDestination);
        candidate = transitionCandidateWorld(loaders);
        // The actor has 5 hit points against a base of 20 in its record, so a restored actor is
        // easy to tell from one left as it was.
        VornActor actor = transitionActor(kDestination, 0, 3, 3);
        actor.record = transitionRecord(20);
        actor.hp = 5;
        actor.alerted = 1;
        actor.condition = VornActorStatus{2};
        candidate->session.stageMonsters(kDestination, {actor}, 1, false);
        candidate->session.gameplayRandom = transitionRandom(1);
        candidate->session.heads.emplace().map = kTransitionHollin;
    }
};

// One load is followed through its effects: the old map's frames and heads go, the staged monsters
// recover, and the rule view, exploration, music and input generation are updated for the new map.
TEST(VornWorldTransitions, loadingADestinationRunsTheRulesOfLeavingAndEntering) {
    TransitionLoad load;
    VornWorld& candidate = *load.candidate;
    candidate.presentation.objectFrames[{kTransitionHollin, 2}] = 1;
    candidate.mapInputGeneration = 4;
    VornGameFlags flags;
    flags.set(1, 7);
    flags.set(63);

    // The flags come back as a new value and the argument may be const, so the caller has to take
    // over the result. Neither map here is Hollin 15, so the flag 56 rules do not apply and the
    // result equals the input.
    const VornGameFlags result =
        candidate.loadEventDestination(kTransitionHollin, TransitionLoad::kDestination, true, flags);

    EXPECT_EQ(result.flags.plain(), flags.flags.plain());
    EXPECT_EQ(candidate.pendingSide, VornSide::Umbrane);
    EXPECT_TRUE(candidate.presentation.objectFrames.empty());
    const VornActor& actor = candidate.session.regionalActors(TransitionLoad::kDestination)[0];
    // The hit points come from the record's base value, 20, and the alert and the condition are
    // reset. Monsters staged on an earlier visit are healed, not staged anew.
    EXPECT_EQ(actor.hp, 20u);
    EXPECT_EQ(actor.alerted, 0);
    EXPECT_EQ(actor.condition, VornActorStatus::Unaffected);
    EXPECT_EQ(candidate.mapRuleView & 1, 1);  // flag 63, row 0 of the scripted objects
    const VornMapState& state = *candidate.session.maps.find(TransitionLoad::kDestination);
    EXPECT_TRUE(state.hasExplored);
    VornExploredBits all;
    all.fill(0xFF);
    EXPECT_EQ(state.explored, all);
    EXPECT_FALSE(candidate.session.heads.has_value());
    EXPECT_EQ(*candidate.session.mapMusic, 2 * 7 + 1);
    // The load asks for a refresh but does not start one.
    EXPECT_TRUE(candidate.presentation.refreshRequested);
    EXPECT_FALSE(candidate.presentation.refreshing);
    EXPECT_EQ(candidate.mapInputGeneration, 5u);
    EXPECT_EQ(load.loaders.objectCalls[TransitionLoad::kDestination], 0);  // staged before: not again
}

// A first visit stages the map's monsters from its object file, and a later load finds them staged
// and does not read the file again. Passing false leaves the input generation at 4.
TEST(VornWorldTransitions, aNewDestinationIsStagedOnceAndOnlyUmbrane50IsExplored) {
    CountingLoaders loaders = transitionLoaders();
    loaders.objects[kTransitionUmbraneOutdoor] = fixtures::objectFileValue(kTransitionUmbraneOutdoor);
    const auto candidate = transitionCandidateWorld(loaders);
    candidate->monsterRecords[1] = {transitionRecord(20)};
    candidate->session.gameplayRandom = transitionRandom(2);
    candidate->mapInputGeneration = 4;
    const VornGameFlags flags;
    candidate->loadEventDestination(kTransitionHollin, kTransitionUmbraneOutdoor, false, flags);
    const VornMapState* state = candidate->session.maps.find(kTransitionUmbraneOutdoor);
    ASSERT_NE(state, nullptr);
    // A present but empty list means that the map was staged and has no monsters. It must stay
    // distinct from an absent list, or the map would be staged again on each visit.
    ASSERT_TRUE(state->actors.has_value());
    EXPECT_TRUE(state->actors->empty());
    EXPECT_TRUE(state->outdoorMonsters);
    EXPECT_FALSE(state->hasExplored);
    // Outdoor maps use group 0 and state 2 leaves 2 modulo 7, so the track is 0 * 7 + 2 = 2.
    EXPECT_EQ(*candidate->session.mapMusic, 2);
    EXPECT_EQ(candidate->mapInputGeneration, 4u);
    candidate->loadEventDestination(kTransitionUmbraneOutdoor, kTransitionUmbraneOutdoor, false, flags);
    EXPECT_EQ(loaders.objectCalls[kTransitionUmbraneOutdoor], 1);
}

// loadEventDestination has to run the leaving rules on the map it comes from, so the special case
// of Hollin 85 applies here too. The destination is on the Hollin side, so no random state is
// needed for music.
TEST(VornWorldTransitions, leavingHollin85ThroughALoadErasesIt) {
    CountingLoaders loaders = transitionLoaders();
    constexpr VornMapIdentity arena{VornSide::Hollin, 85};
    const auto candidate = transitionCandidateWorld(loaders);
    candidate->session.stageMonsters(arena, {}, 0, false);
    candidate->session.stageMonsters(kTransitionHollin, {}, 0, false);
    candidate->loadEventDestination(arena, kTransitionHollin, false, VornGameFlags{});
    EXPECT_EQ(candidate->session.maps.find(arena), nullptr);
    EXPECT_FALSE(candidate->session.mapMusic.has_value());
}


// The main-map rules.
TEST(VornWorldTransitions, mainMapRulesStoreTheFlagsViewWithTheRuleBit) {
    CountingLoaders loaders = transitionLoaders();
    const auto world = loaders.world();
    // The view is the sum of four bits: 0x0002 for row 1, 0x0200 for bit 9, 0x0400 for bit 10 and
    // 0x0800 for the rule bit, together 0x0E02.
    VornGameFlags flags;
    flags.set(39);  // row 1
    flags.set(43);  // bit 9
    flags.set(25);  // bit 10
    world->applyMainMapRules(kTransitionHollin, flags, true);
    EXPECT_EQ(world->mapRuleView, 0x0E02);
    flags.clear(43);
    world->applyMainMapRules(kTransitionHollin, flags);  // the rule bit stays
    EXPECT_EQ(world->mapRuleView, 0x0C02);
    // Passing false removes 0x0800 and leaves 0x0402. The call after it omits the argument and
    // gets the same view, so an omitted argument keeps the stored bit whether it is set or clear.
    world->applyMainMapRules(kTransitionHollin, flags, false);
    EXPECT_EQ(world->mapRuleView, 0x0402);
    world->applyMainMapRules(kTransitionHollin, flags);
    EXPECT_EQ(world->mapRuleView, 0x0402);
}

// The mirror of the rule for leaving: flag 56 is cleared in the caller's flags when Hollin 15 is
// entered with its three actors gone. A map without staged actors does not count as emptied.
TEST(VornWorldTransitions, enteringTheLakeAfterItsDragonsClearsFlag56) {
    CountingLoaders loaders = transitionLoaders();
    constexpr VornMapIdentity lake{VornSide::Hollin, 15};
    const auto world = loaders.world();
    VornGameFlags flags;
    flags.set(56);
    world->applyMainMapRules(lake, flags);  // no actors staged: the flag stays
    EXPECT_TRUE(flags.isSet(56));
    const std::vector<VornActor> gone{transitionActor(lake, 0, -128, -128), transitionActor(lake, 1, 40, 0),
                                      transitionActor(lake, 2, 0, 33)};
    world->session.stageMonsters(lake, gone, gone.size(), true);
    // Umbrane 15 shares the number but not the side, so the flag must survive this call.
    world->applyMainMapRules({VornSide::Umbrane, 15}, flags);
    EXPECT_TRUE(flags.isSet(56));
    world->applyMainMapRules(lake, flags);
    EXPECT_FALSE(flags.isSet(56));
}

// Arriving on a cell.
struct TransitionArrival {
    // A fall from Umbrane 100 lands on Umbrane 12, keeping cell and facing.
    static constexpr VornMapIdentity kFrom{VornSide::Umbrane, 100};
    static constexpr VornMapIdentity kLanding{VornSide::Umbrane, 12};

    CountingLoaders loaders = transitionLoaders();
    VornPartyLanes<VornCharacter> lanes;
    VornGameplayContext context;

    // Cell (2, 3) of the outdoor map has surface id 4, of kind `kind`.
    explicit TransitionArrival(std::uint8_t kind) {
        // The kind is given to the surface id and the id to the cell, so the arrival has to look
        // up one through the other. Using the id 4 as the kind would give wrong results in the
        // tests.
        MapValue outdoor = MapValue::outdoor(kFrom);
        outdoor.outdoorLayers(2, 3, {4, 0, 0, 0}).surfaceKind(4, kind);
        loaders.maps[kFrom] = outdoor.build();
        loaders.maps[kLanding] = MapValue::outdoor(kLanding).build();
        // The landing map has no MOB. A world outside a journey does not look at this, but a
        // journey refuses the landing because of it.
        loaders.objects[kLanding] = transitionAbsentObjects(kLanding);
        lanes.setCount(2);
    }
    VornTerrainArrival arrive(VornWorld& world, bool exemption = false) {
        return world.prepareTerrainArrival(VornCamera(kFrom, 2, 3, VornDirection::East), lanes, context, exemption);
    }
};

// Crossing kind 6 takes 170 minutes unless a member in an active lane has skill 10; one such
// member is enough to bring the time to 0.
TEST(VornWorldTransitions, anArrivalReadsTheCellsSurfaceKindAndTheParty) {
    TransitionArrival desert(6);
    const auto world = desert.loaders.world();
    EXPECT_EQ(desert.arrive(*world).minutes, 170u);
    // The party count is 2, so lanes 0 and 1 are active. Lane 2 may hold leftover data, which must
    // not help the party.
    desert.lanes.lanes[2].skills[10] = 1;  // beyond the active lanes
    EXPECT_EQ(desert.arrive(*world).minutes, 170u);
    desert.lanes.lanes[1].skills[10] = 1;
    EXPECT_EQ(desert.arrive(*world).minutes, 0u);

    TransitionArrival cloud(13);
    const auto cloudWorld = cloud.loaders.world();
    // With this effect set the party does not fall on kind 13, and the result names the arrival
    // cell itself as the destination.
    cloud.context.effects[0] = 1;
    const VornTerrainArrival floating = cloud.arrive(*cloudWorld);
    EXPECT_FALSE(floating.falls);
    EXPECT_EQ(floating.surface, 13u);
    EXPECT_EQ(floating.transition.destination, VornCamera(TransitionArrival::kFrom, 2, 3, VornDirection::East));
}

// The arrival result already contains the prepared landing, so the caller need not work it out
// again. Falling on kind 10 costs 100 damage whether or not the landing is supported.
TEST(VornWorldTransitions, aFallCarriesThePreparedLanding) {
    TransitionArrival sky(10);
    const VornCamera landing(TransitionArrival::kLanding, 2, 3, VornDirection::East);
    const auto live = sky.loaders.world();
    // The default pending side is Hollin, which would send the fall to Hollin 12, a map the
    // loaders do not have.
    live->pendingSide = VornSide::Umbrane;
    const VornTerrainArrival falling = sky.arrive(*live);
    EXPECT_TRUE(falling.falls);
    EXPECT_EQ(falling.damage, 100);
    EXPECT_EQ(falling.transition.status, VornTransitionTarget::kSupported);
    EXPECT_TRUE(falling.transition.reason.empty());
    EXPECT_EQ(falling.transition.destination, landing);

    // In a journey the landing map needs its object file: the refusal rides
    // along with the landing place.
    const auto journey = transitionJourneyWorld(sky.loaders);
    journey->pendingSide = VornSide::Umbrane;
    const VornTerrainArrival refused = sky.arrive(*journey);
    EXPECT_TRUE(refused.falls);
    EXPECT_EQ(refused.transition.status, VornTransitionTarget::kUnsupported);
    EXPECT_EQ(refused.transition.reason, "Destination main-map MOB is not supported yet");
    EXPECT_EQ(refused.transition.destination, landing);

    // The exemption is decided before the landing: there is no fall, and the destination is the
    // arrival cell, not the landing map.
    const VornTerrainArrival exempt = sky.arrive(*journey, true);
    EXPECT_FALSE(exempt.falls);
    EXPECT_EQ(exempt.transition.destination, VornCamera(TransitionArrival::kFrom, 2, 3, VornDirection::East));
}

// Outdoor maps have no row 40. An arrival on a missing cell throws, while prepareEventTransition
// reports a missing cell as a result.
TEST(VornWorldTransitions, anArrivalOffTheMapsIsRefused) {
    TransitionArrival grass(2);
    const auto world = grass.loaders.world();
    EXPECT_EQ(test::thrownBy([&] {
                  world->prepareTerrainArrival(VornCamera(TransitionArrival::kFrom, 2, 40, VornDirection::East),
                                               grass.lanes, grass.context, false);
              }),
              "Arrival cell is absent");
}

// A served arrival over members 3 and 8 of a party state, with the changes
// a time step and a burn would have made.
struct TransitionPublication {
    std::unique_ptr<VornPartyState> party = std::make_unique<VornPartyState>();
    std::unique_ptr<VornTerrainArrivalCandidate> candidate;

    TransitionPublication() {
        VornPartyLanes<VornCharacter> lanes;
        VornPartyLanes<VornCombatInputs> inputs;
        for (const std::uint8_t identity : {3, 8}) {
            // The identity ties a lane back to its roster slot: lane 0 is slot 3 and lane 1 is
            // slot 8. Publishing must follow it, as the lane number is not the slot.
            party->roster.characters[identity].identity = identity;
            party->roster.characters[identity].currentHp = 90;
            const std::size_t lane = identity == 3 ? 0 : 1;
            lanes.lanes[lane] = party->roster.characters[identity];
            inputs.lanes[lane] = vornDeletedCombatInputs();
        }
        lanes.setCount(2);
        inputs.setCount(2);
        // Member 8 already has combat inputs in the party and member 3 has none, so publishing is
        // tested both for updating inputs and for installing them.
        party->roster.combatInputs[8] = vornDeletedCombatInputs();
        VornGameplayContext context;
        context.day = 4;
        VornServiceEconomy economy;
        economy.bank.gold = 77;
        const VornTerrainArrival grass = vornTerrainArrival(2, false, false, false,
                                                            VornCamera(kTransitionHollin, 1, 1, VornDirection::North),
                                                            false);
        candidate = std::make_unique<VornTerrainArrivalCandidate>(grass, lanes, inputs, context, &economy);
        // The candidate holds its own copies, so these changes leave the party at 90 hit points
        // until the arrival is published.
        candidate->members.lanes[0].currentHp = 40;
        candidate->members.lanes[1].currentHp = 12;
        candidate->inputs.lanes[1].experience = 500;
        candidate->context.minutes = 777;
    }
};

std::unique_ptr<VornWorld> transitionPublishingWorld(CountingLoaders& loaders) {
    auto world = transitionCandidateWorld(loaders);
    // Publishing requires a random state to be present but replaces its value, so a default one is
    // enough.
    world->session.gameplayRandom.emplace();
    return world;
}

// Publishing writes members, combat inputs, context, economy and random state in one call, then
// asks for a refresh. The experience of 500 comes from the candidate's lane 1 and must arrive in
// slot 8.
TEST(VornWorldTransitions, aTerrainArrivalIsPublishedIntoTheDetachedParty) {
    CountingLoaders loaders = transitionLoaders();
    const auto world = transitionPublishingWorld(loaders);
    TransitionPublication arrival;
    arrival.party->serviceEconomy = VornServiceEconomy{};
    world->publishTerrainArrival(*arrival.party, *arrival.candidate, transitionRandom(0x51));

    EXPECT_EQ(arrival.party->roster.characters[3].currentHp, 40);
    EXPECT_EQ(arrival.party->roster.characters[8].currentHp, 12);
    ASSERT_TRUE(arrival.party->roster.combatInputs[3].has_value());  // installed whole
    EXPECT_EQ(arrival.party->roster.combatInputs[8]->experience, 500u);
    ASSERT_TRUE(arrival.party->gameplayContext.has_value());
    EXPECT_EQ(arrival.party->gameplayContext->minutes, 777);
    ASSERT_TRUE(arrival.party->serviceEconomy.has_value());
    EXPECT_EQ(arrival.party->serviceEconomy->bank.gold, 77u);
    EXPECT_EQ(*world->session.gameplayRandom, transitionRandom(0x51));
    EXPECT_TRUE(world->presentation.refreshRequested);
    EXPECT_FALSE(world->presentation.refreshing);

    // An absent economy is a value too: publishing it removes the one the party had, instead of
    // leaving the old one in place.
    arrival.candidate->economy = std::nullopt;
    world->publishTerrainArrival(*arrival.party, *arrival.candidate, transitionRandom(0x52));
    EXPECT_FALSE(arrival.party->serviceEconomy.has_value());
}

TEST(VornWorldTransitions, aTerrainArrivalIsRefusedBeforeAnythingIsStored) {
    CountingLoaders loaders = transitionLoaders();
    TransitionPublication arrival;
    const auto live = loaders.world();
    const auto journey = transitionJourneyWorld(loaders);
    // Detached alone does not suffice. This world is still in journey mode 3, so it is refused
    // with the same message as the live one.
    journey->detached = true;
    const auto unseeded = transitionCandidateWorld(loaders);
    for (VornWorld* world : {live.get(), journey.get()}) {
        EXPECT_EQ(test::thrownBy([&] {
                      world->publishTerrainArrival(*arrival.party, *arrival.candidate, transitionRandom(1));
                  }),
                  "Terrain arrival requires detached publication");
    }
    // The probe covers the whole party from here on and is read once after both remaining
    // refusals, so a store made by either of them would show.
    test::WatchProbe probe(*arrival.party);
    EXPECT_EQ(test::thrownBy([&] {
                  unseeded->publishTerrainArrival(*arrival.party, *arrival.candidate, transitionRandom(1));
              }),
              "Event RNG requires retained detached Journey state");
    const auto world = transitionPublishingWorld(loaders);
    // The members still fill two lanes while the inputs now have one, so lane 1 has no inputs to
    // publish. The mismatch must be found before lane 0 is stored, or the party would be left half
    // updated.
    arrival.candidate->inputs.setCount(1);
    EXPECT_EQ(test::thrownBy([&] {
                  world->publishTerrainArrival(*arrival.party, *arrival.candidate, transitionRandom(1));
              }),
              "Inactive party lane");
    EXPECT_FALSE(probe.dirty());
    EXPECT_FALSE(world->presentation.refreshRequested);
}

}  // namespace
}  // namespace kestrin
