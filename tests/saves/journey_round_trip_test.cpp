// A live journey with every kind of saved change captured, carried through
// the save file and restored into fresh owners, which the restoring journey
// owner then takes over.
#include <gtest/gtest.h>

#include <memory>

#include "flow/journey/encounter_flow.h"
#include "model/restore_guard.h"
#include "saves/save_format.h"
#include "saves/save_state.h"
#include "support/host/thrown_message.h"
#include "support/saves/saved_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SavedJourney;
using fixtures::SavedJourneyFiles;
using fixtures::SyntheticRegion;

constexpr VornMapIdentity kTripRegion = SyntheticRegion::kRegion;
constexpr VornMapIdentity kTripTown = SyntheticRegion::kTown;
constexpr VornMapIdentity kTripUmbrane = SavedJourneyFiles::kUmbrane;

void roundTripNoCallback(VornWorld&, const VornPartyState&, const VornCamera&, const VornGameFlags&) {}

// Stages a map's monsters from its files as a visit would.
void roundTripStage(SavedJourney& saved, VornMapIdentity map) {
    VornWorld& world = *saved.journey.world;
    const VornObjectFile objects = world.objectFile(map);
    std::vector<VornActor> actors = VornActorApproach::actorsFromResources(objects, saved.journey.files.statistics);
    const std::size_t count = actors.size();
    world.session.stageMonsters(map, std::move(actors), count, world.map(map).geometry.outdoor());
}

// Everything a journey changes, written into the live world and party as
// the world edits and flows leave it, then published as a step publishes.
void roundTripGather(SavedJourney& saved) {
    FlowJourney& journey = saved.journey;
    VornWorld& world = *journey.world;
    VornSessionWorldState& session = world.session;

    // Member 5 dismissed at an Inn, waiting to be lodged.
    journey.party.party = journey.party.party.dismissed(5);
    journey.party.headerMemberCount = 5;
    journey.party.headerMemberCountMirror = 5;

    // The region: one monster moved, one defeated.
    std::vector<VornActor>& region = session.mutableMonsters(kTripRegion);
    region[2].x = 3;
    region[2].y = 4;
    region[4].life = VornActor::kDefeated;
    region[4].x = VornActor::kOffMap;
    region[4].y = VornActor::kOffMap;
    region[4].hp = 0;
    session.accountedMonsters.insert(region[4].identity);
    // The town's monsters, one of them defeated.
    roundTripStage(saved, kTripTown);
    std::vector<VornActor>& town = session.mutableMonsters(kTripTown);
    town[7].life = VornActor::kDefeated;
    town[7].x = VornActor::kOffMap;
    town[7].y = VornActor::kOffMap;
    town[7].hp = 0;
    session.accountedMonsters.insert(town[7].identity);

    VornMapState& regionState = session.maps.state(kTripRegion);
    regionState.objectOverrides.push_back(VornObjectOverride{{kTripRegion, 0}, 8, 9, false, 0, false});
    regionState.disabledObjects.insert(VornObjectIdentity{kTripRegion, 1});
    regionState.wallItemOverrides.push_back(VornWallItemOverride{{kTripRegion, 1}, 4, -3});
    regionState.eventOverrides.push_back(VornEventOverride{{kTripRegion, 0}, 3});
    regionState.disabledEvents.insert(VornEventIdentity{kTripRegion, 1});
    regionState.explored[0] = 0x81;
    regionState.hasExplored = true;
    regionState.tavernTip = 6;

    VornMapState& townState = session.maps.state(kTripTown);
    VornBarrierOverride barrier;
    barrier.map = kTripTown;
    barrier.cell = SavedJourneyFiles::kWalledCell;
    barrier.wallMask = 4;
    barrier.walls = {0, 0, 3, 0};
    barrier.loadedWalls = SavedJourneyFiles::kWalledCellWalls;
    barrier.loadedFlags = SavedJourneyFiles::kWalledCellFlags;
    barrier.markFlag7 = true;
    townState.barriers.push_back(barrier);

    // The party went on to the Umbrane map (whose third placement is
    // disabled), which plays song 9 of its group, and its heads changed there.
    roundTripStage(saved, kTripUmbrane);
    session.maps.state(kTripUmbrane).tavernTip = 2;
    session.mapMusic = 9;
    world.pendingSide = VornSide::Umbrane;
    journey.camera = VornCamera(kTripUmbrane, 5, 5, VornDirection::North);
    VornHeadCache heads;
    heads.map = kTripUmbrane;
    heads.entries[5 * 16 + 5] = VornHeadIndicators{4, 5};
    session.heads = heads;

    journey.flow->retainJourney();
    journey.flow->holdJourneyFrame();
}

// The party state as a guard compares it, less the load notices a restore
// has no part in.
void roundTripExpectParty(const VornPartyState& restored, const VornPartyState& live) {
    const VornRestoreGuard::PartyPreimage a(restored);
    const VornRestoreGuard::PartyPreimage b(live);
    EXPECT_EQ(a.characters, b.characters);
    EXPECT_EQ(a.inputs, b.inputs);
    EXPECT_EQ(a.rosterMarked, b.rosterMarked);
    EXPECT_EQ(a.members, b.members);
    EXPECT_EQ(a.dismissed, b.dismissed);
    EXPECT_EQ(a.context, b.context);
    EXPECT_EQ(a.purse, b.purse);
    EXPECT_EQ(a.playTimeSeconds, b.playTimeSeconds);
    EXPECT_EQ(a.completed, b.completed);
    EXPECT_EQ(a.economy, b.economy);
    EXPECT_EQ(a.questItems, b.questItems);
    EXPECT_EQ(a.questFlags, b.questFlags);
    EXPECT_EQ(a.worldFlags, b.worldFlags);
    EXPECT_EQ(a.headerCounts, b.headerCounts);
    EXPECT_EQ(a.innSignedIn, b.innSignedIn);
    EXPECT_EQ(a.food, b.food);
    EXPECT_EQ(a.soundOptions, b.soundOptions);
}

void roundTripExpectMap(const VornMapState& restored, const VornMapState& live) {
    EXPECT_EQ(restored.objectOverrides, live.objectOverrides);
    EXPECT_EQ(restored.disabledObjects, live.disabledObjects);
    EXPECT_EQ(restored.wallItemOverrides, live.wallItemOverrides);
    EXPECT_EQ(restored.eventOverrides, live.eventOverrides);
    EXPECT_EQ(restored.disabledEvents, live.disabledEvents);
    EXPECT_EQ(restored.barriers, live.barriers);
    EXPECT_EQ(restored.hasExplored, live.hasExplored);
    EXPECT_EQ(restored.explored, live.explored);
    EXPECT_EQ(restored.tavernTip, live.tavernTip);
    ASSERT_EQ(restored.actors.has_value(), live.actors.has_value());
    if (!live.actors.has_value()) {
        return;
    }
    EXPECT_EQ(restored.mobMonsterCount, live.mobMonsterCount);
    EXPECT_EQ(restored.outdoorMonsters, live.outdoorMonsters);
    ASSERT_EQ(restored.actors->size(), live.actors->size());
    for (std::size_t i = 0; i < live.actors->size(); ++i) {
        SCOPED_TRACE(i);
        const VornActor& a = (*restored.actors)[i];
        const VornActor& b = (*live.actors)[i];
        EXPECT_EQ(a.identity, b.identity);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.life, b.life);
        EXPECT_EQ(a.condition, VornActorStatus::Unaffected);
        const bool keepsHp = b.life == VornActor::kLive || b.life == VornActor::kRemoved;
        EXPECT_EQ(a.hp, keepsHp && a.record.has_value() ? a.record->baseHp() : 0u);
    }
}

TEST(VornSaveRoundTrip, aGatheredJourneySurvivesCaptureFileAndRestore) {
    SavedJourney saved;
    ASSERT_NO_THROW(saved.showFrame());
    roundTripGather(saved);
    ASSERT_NO_THROW(saved.showFrame());
    FlowJourney& live = saved.journey;
    ASSERT_TRUE(VornSaveState::canCapture(live.party, live.camera, *live.world));

    const VornSaveSnapshot snapshot =
        VornSaveState::capture(SavedJourney::signature(), live.party, live.camera, live.flags, *live.world);
    EXPECT_EQ(VornSaveFormat::decode(VornSaveFormat::encode(snapshot)), snapshot);
    // The dismissed member was lodged at the Umbrane Inn before the capture.
    EXPECT_TRUE(live.party.party.dismissedList.empty());
    EXPECT_EQ(live.party.roster.at(5).lodgingSide, 1);
    EXPECT_EQ(live.party.roster.at(5).lodgingMap, 29);
    // Region, town and Umbrane map; the town's eastern quarter kept nothing.
    ASSERT_EQ(snapshot.mapStates.size(), 3u);
    EXPECT_EQ(snapshot.mapStates[1].cellOverrides,
              (std::vector<VornSaveCellOverride>{{SavedJourneyFiles::kWalledCell, 0x1234, 0x81, 0x1204, 0x01}}));
    EXPECT_EQ(snapshot.mapStates[0].eventOverrides, (std::vector<VornSaveEventOverride>{{0, 3}, {1, 0}}));

    std::unique_ptr<FlowJourney> restored = saved.restoreOwners();
    VornSaveState::restoreBeforeGameplay(snapshot, saved.resources(), restored->party, restored->camera,
                                         restored->flags, *restored->world, roundTripNoCallback);
    ASSERT_NE(restored->world->journeyRestoration, nullptr);
    EXPECT_TRUE(restored->world->journeyRestoration->guard->current());

    roundTripExpectParty(restored->party, live.party);
    EXPECT_EQ(restored->camera, live.camera);
    EXPECT_EQ(restored->flags.flags, live.flags.flags);
    const VornSessionWorldState& a = restored->world->session;
    const VornSessionWorldState& b = live.world->session;
    EXPECT_EQ(a.journeyMode, b.journeyMode);
    EXPECT_EQ(a.approachReady, b.approachReady);
    EXPECT_EQ(a.journeySeed, b.journeySeed);
    EXPECT_EQ(a.gameplayRandom, b.gameplayRandom);
    EXPECT_EQ(a.mapMusic, b.mapMusic);
    EXPECT_EQ(a.heads, b.heads);
    EXPECT_EQ(a.accountedMonsters, b.accountedMonsters);
    EXPECT_EQ(restored->world->pendingSide, live.world->pendingSide);
    for (const VornSaveMapState& state : snapshot.mapStates) {
        SCOPED_TRACE(state.map.number);
        ASSERT_NE(a.maps.find(state.map), nullptr);
        roundTripExpectMap(*a.maps.find(state.map), *b.maps.find(state.map));
    }

    // The restoring owner takes the journey over; once it has shown a frame
    // the journey captures as it was saved.
    restored->restore();
    EXPECT_EQ(restored->world->journeyRestoration, nullptr);
    ASSERT_NO_THROW(fixtures::showJourneyFrame(*restored));
    EXPECT_EQ(VornSaveState::capture(SavedJourney::signature(), restored->party, restored->camera, restored->flags,
                                     *restored->world),
              snapshot);
}

// A new game saved before anything moved keeps no map state: the region's
// and the town's monsters stand as placed. Restored, the journey holds the
// town's monsters only (the region's are staged on arrival), and it is quiet,
// takes input and saves the same snapshot again.
TEST(VornSaveRoundTrip, anUntouchedNewGameRestoresQuietWithoutTheRegionsState) {
    SavedJourney saved(fixtures::JourneyStart::NewGame);
    ASSERT_NO_THROW(saved.showFrame());
    FlowJourney& live = saved.journey;
    ASSERT_TRUE(live.flow->journeyQuiet());
    const VornSaveSnapshot snapshot =
        VornSaveState::capture(SavedJourney::signature(), live.party, live.camera, live.flags, *live.world);
    EXPECT_TRUE(snapshot.mapStates.empty());

    std::unique_ptr<FlowJourney> restored = saved.restoreOwners();
    VornSaveState::restoreBeforeGameplay(snapshot, saved.resources(), restored->party, restored->camera,
                                         restored->flags, *restored->world, roundTripNoCallback);
    const VornSessionWorldState& session = restored->world->session;
    EXPECT_TRUE(session.hasRegionalActors(kTripTown));
    EXPECT_EQ(session.maps.find(kTripRegion), nullptr);

    VornEncounterFlow& flow = restored->restore();
    ASSERT_NO_THROW(fixtures::showJourneyFrame(*restored));
    EXPECT_TRUE(flow.journeyQuiet());
    EXPECT_TRUE(flow.journeyMutable());
    EXPECT_TRUE(VornSaveState::canCapture(restored->party, restored->camera, *restored->world));
    EXPECT_EQ(VornSaveState::capture(SavedJourney::signature(), restored->party, restored->camera, restored->flags,
                                     *restored->world),
              snapshot);
}

}  // namespace
}  // namespace kestrin
