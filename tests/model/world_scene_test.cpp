// The scene's light and exploration: black scenes, the light after a pending
// step, the explored tile a step adds (also in a neighbouring quarter), the
// recording that publishes only a change, and the strict restore of a saved
// game's explored tiles.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// Two of the three maps share the number 40 and differ only in side, so a lookup by number alone
// would mix them up. Hollin maps sort before Umbrane ones, which puts kSceneLit ahead of
// kSceneHome in the tile lists below.
constexpr VornMapIdentity kSceneHome{VornSide::Umbrane, 40};
constexpr VornMapIdentity kSceneEast{VornSide::Umbrane, 41};
constexpr VornMapIdentity kSceneLit{VornSide::Hollin, 40};

// Home: unlit, indoor, east neighbour 41; its cell (2, 2) dims the light and
// its cell (5, 5) is explored in the map data. The lit map has no flags.
CountingLoaders sceneMaps() {
    CountingLoaders loaders;
    MapValue home =
        MapValue::indoor(kSceneHome).neighbour(VornDirection::East, kSceneEast.number).cellFlags(2, 2, 0x20);
    home.dat.flags2 = 0x4000;
    // Cells are numbered x + 16 * y, so (5, 5) is cell 85.
    home.dat.setExplored(5 + 16 * 5);
    loaders.maps[kSceneHome] = home.build();
    loaders.maps[kSceneEast] = MapValue::indoor(kSceneEast).build();
    loaders.maps[kSceneLit] = MapValue::indoor(kSceneLit).build();
    return loaders;
}

// Character 2 is always a member and is given no skill here, so an empty explorers list still
// makes a party with somebody in it. Ids in explorers get skills[4] = 1, the skill that
// exploration looks for, and join after character 2; an id past the roster's end throws from at().
VornPartyState sceneParty(std::optional<std::uint16_t> light, std::vector<std::uint8_t> explorers = {}) {
    VornPartyState party;
    // No light and a light of 0 are distinct inputs: nullopt leaves gameplayContext absent, while
    // 0 creates it with a zero in entry 0.
    if (light) {
        party.gameplayContext.emplace().lightResistances[0] = *light;
    }
    std::vector<std::uint8_t> members{2};
    for (const std::uint8_t id : explorers) {
        party.roster.characters.at(id).skills[4] = 1;
        members.push_back(id);
    }
    party.party.members = members;
    return party;
}

// A step is pending when a refresh is requested and not yet under way. With refreshing set, the
// preparation costs no light, as the cases below show.
void scenePendStep(VornWorld& world) {
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
}

// A tile with a single explored cell, kept as bit cell % 8 of byte cell / 8. Cell 49 sets bit 1 of
// byte 6, and cell 9 sets bit 1 of byte 1.
VornExploredTile sceneTile(VornMapIdentity map, std::size_t cell) {
    VornExploredTile tile{map, {}};
    tile.bits[cell / 8] = static_cast<std::uint8_t>(1u << (cell % 8));
    return tile;
}

TEST(VornWorldScene, anUnlitMapIsBlackOnlyWithoutLight) {
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    const VornCamera unlit(kSceneHome, 1, 1, VornDirection::North);
    const VornCamera lit(kSceneLit, 1, 1, VornDirection::North);
    // Light matters on the unlit map alone: an absent context and a light of 0 both give black
    // there, while the lit map is not black even without a context.
    EXPECT_FALSE(world->sceneIsBlack(sceneParty(3), unlit));
    EXPECT_TRUE(world->sceneIsBlack(sceneParty(std::nullopt), unlit));
    EXPECT_TRUE(world->sceneIsBlack(sceneParty(0), unlit));
    EXPECT_FALSE(world->sceneIsBlack(sceneParty(std::nullopt), lit));
    // Home is 16 cells wide, so x = 17 falls on column 1 of its east neighbour.
    const auto cell = world->sceneCell(kSceneHome, 17, 0);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->identity, kSceneEast);
}

TEST(VornWorldScene, aPendingStepOnADimmingCellCostsOneLight) {
    struct Case {
        std::optional<std::uint16_t> light;
        std::int32_t x;  // 2: the dimming cell
        bool pending;
        bool prepared;
        std::uint16_t result;
    };
    // Light is spent only if the step is pending, not yet prepared and on the dimming cell: 3
    // becomes 2. A light of 0 stays 0 instead of wrapping to 65535, and an absent light is
    // reported as 0.
    const std::vector<Case> cases{
        {3, 2, true, false, 2}, {0, 2, true, false, 0}, {3, 2, false, false, 3},
        {3, 2, true, true, 3},  {3, 1, true, false, 3}, {std::nullopt, 2, true, false, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CountingLoaders loaders = sceneMaps();
        const auto world = loaders.world();
        world->presentation.refreshRequested = c.pending;
        world->presentation.refreshing = c.prepared;
        const VornSceneLight light = world->lightAfterScenePreparation(
            sceneParty(c.light), VornCamera(kSceneHome, c.x, 2, VornDirection::North));
        EXPECT_EQ(light.light, c.result) << "case " << i;
        // sceneParty gets no explorers in these cases, so none of them yields a tile.
        EXPECT_TRUE(light.exploredTiles.empty());
    }
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    // Row 16 lies past home's last row, and home has a neighbour only to the east, so there is no
    // cell to take the light from.
    EXPECT_EQ(test::thrownBy([&] {
                  world->lightAfterScenePreparation(sceneParty(1), VornCamera(kSceneHome, 1, 16, VornDirection::North));
              }),
              "Lighting has no occupied physical cell");
}

TEST(VornWorldScene, aStepInTheEastQuarterMarksTheNeighboursTileWithoutRecordingIt) {
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    // The mark alone puts a map on the explored list, with its bits still zero; hence the
    // {kSceneLit, {}} entry expected below.
    world->session.maps.state(kSceneLit).hasExplored = true;  // a lower map already explored
    scenePendStep(*world);
    const VornSceneLight light =
        world->lightAfterScenePreparation(sceneParty(1, {7}), VornCamera(kSceneHome, 17, 3, VornDirection::East));
    // x = 17 is column 1 of the east map, so the new bit is cell 1 + 16 * 3 = 49. The result is
    // the complete list in map order, earlier tiles included, and not just the addition.
    const std::vector<VornExploredTile> expected{{kSceneLit, {}}, sceneTile(kSceneEast, 1 + 16 * 3)};
    EXPECT_EQ(light.exploredTiles, expected);
    ASSERT_NE(world->session.maps.find(kSceneEast), nullptr);  // ready to be published
    EXPECT_FALSE(world->session.maps.find(kSceneEast)->hasExplored);
    // Only the lit map counts so far: the returned list is a proposal until recordExploration
    // takes it.
    EXPECT_EQ(world->session.exploredTiles().size(), 1u);

    world->recordExploration(light.exploredTiles);
    EXPECT_EQ(world->session.exploredTiles(), expected);
    // The sampled cell carries the recorded bit although the east map's own data does not mark it.
    EXPECT_EQ(world->sampleCell(kSceneHome, 17, 3)->cell->exploredBit, 1);
    // Explored now: the same step adds nothing.
    EXPECT_EQ(world->explorationForOccupiedCell(sceneParty(1, {7}), VornCamera(kSceneHome, 17, 3, VornDirection::East)),
              expected);
}

TEST(VornWorldScene, onlyAPartyWithTheSkillExploresAndOnlyUnexploredCells) {
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    // Nobody holds the skill: the cell is not even sampled.
    const VornCamera nowhere(kSceneHome, 3, 20, VornDirection::North);
    EXPECT_TRUE(world->explorationForOccupiedCell(sceneParty(1), nowhere).empty());
    // The same camera outside the map throws once character 4 holds the skill, which shows that
    // the empty result above came from the skill check running first.
    EXPECT_EQ(test::thrownBy([&] { world->explorationForOccupiedCell(sceneParty(1, {4}), nowhere); }),
              "Exploration has no physical occupied cell");
    // The map data marks (5, 5) explored already.
    EXPECT_TRUE(
        world->explorationForOccupiedCell(sceneParty(1, {4}), VornCamera(kSceneHome, 5, 5, VornDirection::North))
            .empty());
    // None of the three calls above has created a map state, the one that threw included.
    EXPECT_TRUE(world->session.maps.empty());

    VornPartyState broken = sceneParty(1);
    // The roster's array has 30 entries, 0 to 29, so 30 is the first invalid id.
    broken.party.members = std::vector<std::uint8_t>{30};
    // The expected text is libstdc++'s own message for std::array::at, which ties this check to
    // that standard library.
    EXPECT_EQ(test::thrownBy([&] {
                  world->explorationForOccupiedCell(broken, VornCamera(kSceneHome, 1, 1, VornDirection::North));
              }),
              "array::at: __n (which is 30) >= _Nm (which is 30)");
}

// `count` maps of the first half, numbers 1 upward, with recorded exploration.
void sceneExploreMaps(VornWorld& world, std::uint16_t count) {
    // Numbers start at 1 because a map state refuses number 0. All of them lie on the Hollin side,
    // so none is the Umbrane map the camera stands on, which needs an entry of its own.
    for (std::uint16_t number = 1; number <= count; ++number) {
        world.session.maps.state({VornSide::Hollin, number}).hasExplored = true;
    }
}

TEST(VornWorldScene, aFiveHundredThirteenthExploredMapIsRefused) {
    for (const std::uint16_t recorded : {511, 512}) {
        CountingLoaders loaders = sceneMaps();
        const auto world = loaders.world();
        sceneExploreMaps(*world, recorded);
        const VornCamera camera(kSceneHome, 1, 1, VornDirection::North);
        // From 511 recorded maps, home becomes the 512th and gets a state. From 512, the refusal
        // speaks of explored tiles and not of map states, so the tile count is checked before the
        // table is asked for a new state.
        if (recorded == 511) {
            EXPECT_EQ(world->explorationForOccupiedCell(sceneParty(1, {4}), camera).size(), 512u);
            EXPECT_EQ(world->session.maps.size(), 512u);
        } else {
            EXPECT_EQ(test::thrownBy([&] { world->explorationForOccupiedCell(sceneParty(1, {4}), camera); }),
                      "Too many explored tiles");
        }
    }
}

TEST(VornWorldScene, recordingTheCurrentTilesChangesNothing) {
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    world->session.maps.state(kSceneHome).hasExplored = true;
    int hooks = 0;
    world->changeHook = [&hooks] { ++hooks; };
    test::WatchProbe probe(*world);
    // The argument equals what is already recorded, so neither the hook nor the watch fires;
    // handing back an unchanged list does not count as a change.
    world->recordExploration(world->session.exploredTiles());
    EXPECT_EQ(hooks, 0);
    EXPECT_FALSE(probe.dirty());

    // The map was already marked as explored, so only its bits differ. That is enough for one hook
    // call and a dirty watch.
    world->recordExploration({sceneTile(kSceneHome, 9)});
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(world->session.exploredTiles(), std::vector<VornExploredTile>{sceneTile(kSceneHome, 9)});
    // An empty list means that no map is explored, not that there is nothing to do.
    world->recordExploration({});
    EXPECT_TRUE(world->session.exploredTiles().empty());
}

TEST(VornWorldScene, restoringRefusesBadListsBeforeAnyMapStateChanges) {
    const VornExploredTile home = sceneTile(kSceneHome, 3);
    const VornExploredTile east = sceneTile(kSceneEast, 4);
    const VornExploredTile lit = sceneTile(kSceneLit, 5);
    // The owner message covers a world that cannot take a restore now and a list that is too long;
    // the order message covers a faulty entry in the list.
    const std::string owner = "Invalid exploration restoration owner/count";
    const std::string order = "Invalid explored tile identity/order/bitset";
    struct Case {
        std::string name;
        std::vector<VornExploredTile> tiles;
        std::function<void(VornWorld&)> prepare;
        std::string message;
    };
    // The list must ascend strictly, so a repeated map fails like a descending pair. In the side
    // two case the entries do ascend, because the side is compared before the number, and the
    // invalid side is the only fault.
    const std::vector<Case> cases{
        {"descending", {east, home}, {}, order},
        {"repeated", {home, home}, {}, order},
        {"map zero", {VornExploredTile{{VornSide::Hollin, 0}, {}}}, {}, order},
        {"side two", {lit, VornExploredTile{{VornSide{2}, 1}, {}}}, {}, order},
        {"approach ready", {home}, [](VornWorld& w) { w.session.approachReady[1] = true; }, owner},
        {"staged actors",
         {home},
         [](VornWorld& w) {
             // emplace(1) makes a list holding one actor. An empty staged list would be accepted,
             // as the next test shows.
             w.session.maps.state({VornSide::Hollin, 9}).actors.emplace(1);
         },
         owner},
        {"table full",
         {lit},
         [](VornWorld& w) {
             // The filler maps are all Umbrane, so the lit Hollin map has no state yet and
             // restoring it would need one more than kMaxStates.
             for (std::uint16_t number = 100; number < 100 + VornMapTable::kMaxStates; ++number) {
                 w.session.maps.state({VornSide::Umbrane, number});
             }
         },
         "Too many map states"},
        {"ready while loading",
         {lit, home},
         [](VornWorld& w) { w.changeHook = [&w] { w.session.approachReady[0] = true; }; },
         "Explored tile original resource mismatch"},
    };
    // In the last case the change hook, which runs when a map enters the cache, sets approachReady
    // after the first checks have passed. The different message shows that the world is checked
    // again once the maps are loaded.
    for (const Case& c : cases) {
        CountingLoaders loaders = sceneMaps();
        const auto world = loaders.world();
        // A case without preparation holds an empty std::function, which tests false here; calling
        // it would throw std::bad_function_call.
        if (c.prepare) {
            c.prepare(*world);
        }
        // Counted after prepare, since two of the cases add states themselves.
        const std::size_t states = world->session.maps.size();
        EXPECT_EQ(test::thrownBy([&] { world->restoreExploredTiles(c.tiles); }), c.message) << c.name;
        EXPECT_EQ(world->session.maps.size(), states) << c.name;
        EXPECT_TRUE(world->session.exploredTiles().empty()) << c.name;
    }
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    // 513 copies of one tile break the order rule as well, yet the owner message comes out: the
    // length is checked first, and before a map is loaded.
    std::vector<VornExploredTile> tooMany(513, lit);
    EXPECT_EQ(test::thrownBy([&] { world->restoreExploredTiles(tooMany); }), owner);
    EXPECT_EQ(loaders.totalMapCalls(), 0);
}

TEST(VornWorldScene, restoringInstallsTheTilesAndKeepsTheLoadedMaps) {
    CountingLoaders loaders = sceneMaps();
    const auto world = loaders.world();
    world->session.maps.state({VornSide::Hollin, 9}).actors.emplace();  // staged but empty: allowed
    world->session.maps.state({VornSide::Hollin, 9}).hasExplored = true;
    VornExploredTile anyBits{kSceneHome, {}};
    // A tile with every bit set is accepted and comes back unchanged.
    anyBits.bits.fill(0xFF);
    const std::vector<VornExploredTile> tiles{sceneTile(kSceneLit, 5), anyBits};
    test::WatchProbe probe(*world);
    world->restoreExploredTiles(tiles);
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(world->session.exploredTiles(), tiles);  // map 9's exploration is gone
    // Restoring loads the map behind each listed tile, and both maps are still cached afterwards.
    EXPECT_EQ(world->maps().count(kSceneLit), 1u);
    EXPECT_EQ(world->maps().count(kSceneHome), 1u);
    // An empty list is valid too and clears what the first restore installed.
    world->restoreExploredTiles({});
    EXPECT_TRUE(world->session.exploredTiles().empty());
}

}  // namespace
}  // namespace kestrin
