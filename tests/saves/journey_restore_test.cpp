// The restore of a saved journey: its refusals, each leaving the destination
// as it was and ready for a valid restore, the guarded loads, the saved
// cells, the fresh or saved actors of the camera map and the quiet start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "flow/journey/encounter_flow.h"
#include "model/restore_guard.h"
#include "saves/save_format.h"
#include "saves/save_state.h"
#include "support/host/thrown_message.h"
#include "support/saves/saved_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::MobPlacement;
using fixtures::SavedJourney;
using fixtures::SavedJourneyFiles;
using fixtures::SyntheticRegion;

// The journey just started at the region's entry and shown once, and its
// capture: no map state (the region's monsters stand on their placements).
struct RestoreSource {
    // The frame has to be shown before the capture, since only a journey at rest may be captured.
    // The snapshot is therefore filled in the body and not by an initializer.
    RestoreSource() {
        saved.showFrame();
        FlowJourney& live = saved.journey;
        snapshot = VornSaveState::capture(SavedJourney::signature(), live.party, live.camera, live.flags, *live.world);
    }

    // Kept beside the snapshot because the tests take new owners, the resources and the expected
    // camera from it.
    SavedJourney saved;
    VornSaveSnapshot snapshot;
};

// The source is built on the first call and shared by the tests that run in the same process. It
// is handed out as const, so a test copies the snapshot before changing it.
const RestoreSource& restoreSource() {
    static const RestoreSource source;
    return source;
}

// Serves where the callback is not under test. It has to be a real function, because a restore
// given a null callback is refused.
void restoreQuietCallback(VornWorld&, const VornPartyState&, const VornCamera&, const VornGameFlags&) {}

// The restore writes straight into the owners passed here. After a success they hold the journey,
// and a further restore into them is refused.
void restoreInto(FlowJourney& owners, const VornSaveSnapshot& snapshot, const VornSaveState::Resources& resources,
                 const VornSaveState::Callback& callback = restoreQuietCallback) {
    VornSaveState::restoreBeforeGameplay(snapshot, resources, owners.party, owners.camera, owners.flags,
                                         *owners.world, callback);
}

// The region's state with its monsters on their placements, changed by `change`.
VornSaveMapState restoreRegionState(const std::function<void(VornSaveMapState&)>& change) {
    VornSaveMapState state;
    state.map = SyntheticRegion::kRegion;
    // The count 5 has to equal the number of monsters in the region's MOB. The entries are matched
    // by position: entry 2 belongs to actor 2.
    state.monsters = VornSaveMonsterTable{5, {{9, 14, 0}, {4, 11, 0}, {2, 3, 0}, {15, 15, 0}, {12, 11, 0}}};
    change(state);
    return state;
}

// One refusal: what the case changes, and the message.
struct RestoreRefusal {
    const char* message;
    // Edits the case's own copy of the snapshot. The empty defaults here and below let a case name
    // only the part it changes.
    std::function<void(VornSaveSnapshot&)> snapshot = [](VornSaveSnapshot&) {};
    // Also receives the owners, because a provider put in by a case may need to reach the
    // destination while it loads.
    std::function<void(VornSaveState::Resources&, FlowJourney&)> resources = [](VornSaveState::Resources&,
                                                                                FlowJourney&) {};
    // Spoils the destination before the witness guard is made, so the spoiled state is what the
    // witness takes as its starting point.
    std::function<void(FlowJourney&)> owners = [](FlowJourney&) {};
    // Has to reverse the owners step in full, since the same owners must accept a valid restore
    // afterwards.
    std::function<void(FlowJourney&)> undo = [](FlowJourney&) {};
    // The case itself stores into the destination during the restore: the
    // witness guard sees that store, so only the restore's own are compared.
    std::function<void(FlowJourney&)> repair = nullptr;
    VornSaveState::Callback callback = restoreQuietCallback;
};

TEST(VornSaveRestore, eachRefusalLeavesTheDestinationAsItWasAndReadyForARestore) {
    const RestoreSource& source = restoreSource();
    const std::vector<RestoreRefusal> cases = {
        {.message = "Kestrin save: cannot restore into encounter owners",
         .owners = [](FlowJourney& o) { o.party.purse = VornPurse{}; },
         .undo = [](FlowJourney& o) { o.party.purse.reset(); }},
        {.message = "Kestrin save: archive/data-edition incompatibility (original archive contents differ)",
         .resources = [](VornSaveState::Resources& r, FlowJourney&) { r.editionSignature.umbrCrc ^= 1; }},
        {.message = "Unsupported Journey durable state",
         .snapshot = [](VornSaveSnapshot& s) { s.signature.umbrPresent = false; },
         .resources = [](VornSaveState::Resources& r, FlowJourney&) { r.editionSignature.umbrPresent = false; }},
        {.message = "Journey restoration requires MON/MOB/EVT and presentation providers",
         .resources = [](VornSaveState::Resources& r, FlowJourney&) { r.eventFileProvider = nullptr; }},
        {.message = "Journey restoration requires MON/MOB/EVT and presentation providers", .callback = nullptr},
        {.message = "Journey restoration requires fresh unborrowed destinations",
         .owners = [](FlowJourney& o) { o.world->journeyRestoration = std::make_shared<VornJourneyRestoration>(); },
         .undo = [](FlowJourney& o) { o.world->journeyRestoration.reset(); }},
        {.message = "Journey restoration requires fresh unborrowed destinations",
         .owners = [](FlowJourney& o) { o.camera.borrowState.token()->activeBorrows = 1; },
         .undo = [](FlowJourney& o) { o.camera.borrowState.token()->activeBorrows = 0; }},
        {.message = "Journey destination has detached supplements",
         .owners = [](FlowJourney& o) { o.party.roster.combatInputs[3] = VornCombatInputs{}; },
         .undo = [](FlowJourney& o) { o.party.roster.combatInputs[3].reset(); }},
        {.message = "Conflicting Hollin monster-statistics providers",
         .resources =
             [](VornSaveState::Resources& r, FlowJourney&) {
                 // The old provider is copied before the member is replaced. A lambda that read
                 // r.monstersBySideProvider when called would find itself there and never end.
                 const auto bySide = r.monstersBySideProvider;
                 r.monstersBySideProvider = [bySide](VornSide side) {
                     std::vector<VornMonsterRecord> records = bySide(side);
                     // One flipped bit is enough to make the by-side records differ from those of
                     // the separate Hollin provider, which is left as it was.
                     records[1].bytes[7] ^= 1;
                     return records;
                 };
             }},
        {.message = "Missing Training restoration resources",
         .resources = [](VornSaveState::Resources& r, FlowJourney&) { r.trainingSourceProvider = nullptr; }},
        {.message = "Training requires thirty complete original characters",
         .resources =
             [](VornSaveState::Resources& r, FlowJourney&) {
                 // A hundred bytes are only about three for each of thirty characters, so the data
                 // cannot be complete.
                 r.trainingSourceProvider = [] { return std::vector<std::uint8_t>(100); };
             }},
        {.message = "Missing regional text restoration provider",
         .resources = [](VornSaveState::Resources& r, FlowJourney&) { r.eventTextProvider = nullptr; }},
        {.message = "Missing learned spell names restoration provider",
         .resources = [](VornSaveState::Resources& r, FlowJourney&) { r.learnedSpellNamesProvider = nullptr; }},
        // A provider that stores into the destination while it loads.
        {.message = "preparation owner preimage changed",
         .resources =
             [](VornSaveState::Resources& r, FlowJourney& o) {
                 const auto texts = r.eventTextProvider;
                 r.eventTextProvider = [texts, &o](VornMapIdentity map) {
                     // The sum is cast back because adding to a 16-bit value gives an int. The
                     // store happens while the restore is loading its resources, and the restore
                     // has to notice it before it publishes anything.
                     o.party.food = static_cast<std::uint16_t>(o.party.food + 1);
                     return texts(map);
                 };
             },
         .repair = [](FlowJourney& o) { o.party.food = static_cast<std::uint16_t>(o.party.food - 1); }},
        {.message = "callback refused",
         .callback = [](VornWorld&, const VornPartyState&, const VornCamera&,
                        const VornGameFlags&) { throw std::runtime_error("callback refused"); }},
        {.message = "Saved original monster count differs from MOB",
         .snapshot =
             [](VornSaveSnapshot& s) {
                 VornSaveMapState state;
                 state.map = SyntheticRegion::kRegion;
                 // Four entries with the count 4 agree among themselves; the refusal comes from
                 // comparing them with the five monsters in the region's MOB.
                 state.monsters = VornSaveMonsterTable{4, {{9, 14, 0}, {4, 11, 0}, {2, 3, 0}, {15, 15, 0}}};
                 s.mapStates = {state};
             }},
        {.message = "Saved actor table is not a primary gameplay map",
         .snapshot =
             [](VornSaveSnapshot& s) {
                 // The region keeps a valid table because the camera stands there. Only the second
                 // state, for map 150, is at fault.
                 VornSaveMapState region;
                 region.map = SyntheticRegion::kRegion;
                 region.monsters = VornSaveMonsterTable{5, {{9, 14, 0}, {4, 11, 0}, {2, 3, 0}, {15, 15, 0}, {12, 11, 0}}};
                 VornSaveMapState far;
                 far.map = VornMapIdentity{VornSide::Hollin, 150};
                 far.monsters = VornSaveMonsterTable{};
                 s.mapStates = {region, far};
             }},
        {.message = "Restored original wall-item identity does not exist",
         .snapshot = [](VornSaveSnapshot& s) { s.mapStates = {restoreRegionState([](VornSaveMapState& m) {
                                                   // The index 7 names no wall item of the region. A
                                                   // saved override refers to an original thing of the
                                                   // map and cannot add a new one.
                                                   m.wallItemOverrides = {{7, 1, 1}};
                                               })}; }},
        {.message = "restored original event identity does not exist",
         .snapshot = [](VornSaveSnapshot& s) { s.mapStates = {restoreRegionState([](VornSaveMapState& m) {
                                                   // Value 0 is the form in which a capture saves a
                                                   // disabled event. The next case names the same
                                                   // absent event 9 with the value 4, and is refused
                                                   // with a differently worded message.
                                                   m.eventOverrides = {{9, 0}};
                                               })}; }},
        {.message = "Restored original Event identity does not exist",
         .snapshot = [](VornSaveSnapshot& s) { s.mapStates = {restoreRegionState([](VornSaveMapState& m) {
                                                   m.eventOverrides = {{9, 4}};
                                               })}; }},
        {.message = "Invalid object picture-table index",
         .snapshot = [](VornSaveSnapshot& s) { s.mapStates = {restoreRegionState([](VornSaveMapState& m) {
                                                   // Object 0 exists and its cell is acceptable, so the
                                                   // refusal is due to the last value, the picture
                                                   // index 5.
                                                   m.objectOverrides = {{0, 2, 2, false, 5}};
                                               })}; }},
        {.message = "Saved cell flag change is not supported yet",
         .snapshot =
             [](VornSaveSnapshot& s) {
                 VornSaveMapState town;
                 town.map = SyntheticRegion::kTown;
                 // The walls are equal at 0x1204. The flags go from 0x01 to 0x11, which changes
                 // bit 4, one of the bits a restore cannot carry over.
                 town.cellOverrides = {{SavedJourneyFiles::kWalledCell, 0x1204, 0x11, 0x1204, 0x01}};
                 s.mapStates = {town};
             }},
        {.message = "Saved Umbrane song does not belong to camera map table or retained map table",
         .snapshot =
             [](VornSaveSnapshot& s) {
                 // The camera has to move to the Umbrane map for the song to be judged against
                 // that map's music group.
                 s.camera = VornCamera(SavedJourneyFiles::kUmbrane, 5, 5, VornDirection::North);
                 s.umbraneSong = 30;  // group 4; the map's wall kind 0 plays group 1
             }},
    };
    for (const RestoreRefusal& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh copy for each case keeps one case's damage out of the shared source and out of
        // the next case.
        VornSaveSnapshot snapshot = source.snapshot;
        c.snapshot(snapshot);
        std::unique_ptr<FlowJourney> owners = source.saved.restoreOwners();
        VornSaveState::Resources resources = source.saved.resources();
        c.owners(*owners);
        c.resources(resources, *owners);
        // Made after the case has changed the owners and before the restore runs, so current()
        // reports only what was stored in between.
        const VornRestoreGuard witness(*owners->world, owners->party, owners->camera, owners->flags);

        EXPECT_EQ(test::thrownBy([&] { restoreInto(*owners, snapshot, resources, c.callback); }), c.message);
        if (c.repair) {
            c.repair(*owners);
        } else {
            EXPECT_TRUE(witness.current());
        }
        // Comes after the witness check, because undoing the change is itself a store the witness
        // would see.
        c.undo(*owners);
        // Checked after the undo, since one case puts a journeyRestoration there itself. What is
        // asked is that the refused restore left none of its own and did not start Journey mode.
        EXPECT_EQ(owners->world->journeyRestoration, nullptr);
        EXPECT_EQ(owners->world->session.journeyMode, 0u);

        // The same owners are used again with the unchanged snapshot and new resources. A leftover
        // from the refused attempt would make this restore throw and fail the test.
        restoreInto(*owners, source.snapshot, source.saved.resources());
        EXPECT_EQ(owners->camera, source.saved.journey.camera);
    }
}

TEST(VornSaveRestore, aMapThatChangedSinceItsAdmissionIsRefused) {
    // The camera's map loads differently the second time; the callback loads
    // it again through the prepared world. The admission refuses it and
    // poisons the prepared guard, whose refusal then ends the restore.
    const RestoreSource& source = restoreSource();
    std::unique_ptr<FlowJourney> owners = source.saved.restoreOwners();
    // The counter is shared because the loader is stored as a std::function, which may be copied;
    // the copies then count the same loads.
    auto loads = std::make_shared<int>(0);
    // The base loader is copied out first because the world that holds it is replaced by the next
    // statement.
    const VornWorld::MapLoader base = owners->world->baseMapLoader;
    // The new world is complete before the assignment destroys the old one, so the old world's
    // object loader can still be read as an argument.
    owners->world = std::make_unique<VornWorld>(
        [base, loads](VornMapIdentity map) {
            VornMap loaded = base(map);
            // Only loads of the region are counted. The first returns the map as it is, and the
            // second and later ones return it with wall kind 3.
            if (map == SyntheticRegion::kRegion && ++*loads > 1) {
                loaded.geometry.wallKind = 3;
            }
            return loaded;
        },
        owners->world->baseObjectLoader);
    // Declared outside the callback so that the loader's message can still be checked after the
    // restore has ended with another one.
    std::string admission;
    const VornSaveState::Callback reload = [&](VornWorld& world, const VornPartyState&, const VornCamera& camera,
                                               const VornGameFlags&) {
        // The loader's refusal is caught to keep its text and then thrown on as a new error. The
        // caller nevertheless sees the guard's message, so the two are checked separately below.
        admission = test::thrownBy([&] { world.mapLoader(camera.map); });
        throw std::runtime_error(admission);
    };
    EXPECT_EQ(test::thrownBy([&] { restoreInto(*owners, source.snapshot, source.saved.resources(), reload); }),
              "preparation owner preimage changed");
    EXPECT_EQ(admission, "prepared map resource changed during reconstruction");
    // Even with a poisoned guard, the destination is left without a restoration in progress.
    EXPECT_EQ(owners->world->journeyRestoration, nullptr);
}

TEST(VornSaveRestore, aMonsterInContactRefusesTheRestore) {
    // An unresolved placement (no species) on the region's entry cell stands
    // in the party's own cell when the fresh actors are classified.
    SavedJourneyFiles contact;
    contact.region.regionMob.monsters.push_back(MobPlacement{9, 11, 3, 0});
    // Owners and resources are built over the same files, so that both see the added placement.
    const auto files = std::make_shared<const SavedJourneyFiles>(contact);
    std::unique_ptr<FlowJourney> owners = SavedJourney::restoreOwnersOver(files);
    EXPECT_EQ(test::thrownBy([&] {
                  // The shared snapshot has no map states, so the region's actors are made fresh
                  // from the altered MOB. A saved table of five would instead have been compared
                  // with its changed monster count.
                  VornSaveSnapshot snapshot = restoreSource().snapshot;
                  restoreInto(*owners, snapshot, SavedJourney::resourcesOver(files));
              }),
              "Quiet restore has active contact");
}

TEST(VornSaveRestore, aSecondRestoreIntoFilledOwnersIsRefused) {
    const RestoreSource& source = restoreSource();
    std::unique_ptr<FlowJourney> owners = source.saved.restoreOwners();
    // This restore has to succeed. It stands outside thrownBy, so a throw here fails the test and
    // is not mistaken for the expected refusal.
    restoreInto(*owners, source.snapshot, source.saved.resources());
    EXPECT_EQ(test::thrownBy([&] { restoreInto(*owners, source.snapshot, source.saved.resources()); }),
              "Kestrin save: cannot restore into encounter owners");
}

TEST(VornSaveRestore, aCameraMapWithoutASavedTableGetsFreshActors) {
    const RestoreSource& source = restoreSource();
    // The first half of the test depends on this: with a saved table the actors would not be made
    // fresh.
    ASSERT_TRUE(source.snapshot.mapStates.empty());
    std::unique_ptr<FlowJourney> owners = source.saved.restoreOwners();
    restoreInto(*owners, source.snapshot, source.saved.resources());

    const VornMapState& region = *owners->world->session.maps.find(SyntheticRegion::kRegion);
    // The mark tells fresh actors from saved ones: it is set here and stays clear in the second
    // half.
    EXPECT_TRUE(region.monstersRestored);
    // The expected actors are made from the same files, so the comparison does not repeat the
    // placements as numbers.
    const std::vector<VornActor> fresh = VornActorApproach::actorsFromResources(
        source.saved.files->objects(SyntheticRegion::kRegion), source.saved.files->region.catalogue());
    // Stops the test if the sizes differ, because the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(region.actors->size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ((*region.actors)[i].x, fresh[i].x);
        EXPECT_EQ((*region.actors)[i].y, fresh[i].y);
        EXPECT_EQ((*region.actors)[i].alerted, 0) << i;  // none within three cells ahead
    }

    // With the region's table saved, the saved actors are used and the mark
    // stays clear; the walker moved two cells ahead of the party is activated.
    VornSaveSnapshot saved = source.snapshot;
    VornSaveMapState state;
    state.map = SyntheticRegion::kRegion;
    // The party is at (9, 11). Actor 0 at (7, 11) is two cells away and wakes; actor 1 at (4, 11)
    // is five away and does not. The last entry is marked defeated and has -128, -128 for its
    // cell.
    state.monsters = VornSaveMonsterTable{5, {{7, 11, 0}, {4, 11, 0}, {2, 5, 0}, {15, 15, 0}, {-128, -128, 3, false, true}}};
    saved.mapStates = {state};
    std::unique_ptr<FlowJourney> second = source.saved.restoreOwners();
    restoreInto(*second, saved, source.saved.resources());
    const VornMapState& kept = *second->world->session.maps.find(SyntheticRegion::kRegion);
    EXPECT_FALSE(kept.monstersRestored);
    EXPECT_EQ((*kept.actors)[2].x, 2);
    EXPECT_EQ((*kept.actors)[2].y, 5);
    EXPECT_EQ((*kept.actors)[4].hp, 0u);  // defeated
    // A saved entry here carries no hit points, so a monster that was not defeated starts again
    // with the base value of its record.
    EXPECT_EQ((*kept.actors)[2].hp, (*kept.actors)[2].record->baseHp());
    EXPECT_EQ((*kept.actors)[0].alerted, 1);
    EXPECT_EQ((*kept.actors)[1].alerted, 0);
    // The defeated actor 4 is also entered as accounted for, and it is the only one.
    EXPECT_EQ(second->world->session.accountedMonsters,
              (std::set<VornMonsterIdentity>{VornMonsterIdentity{SyntheticRegion::kRegion, 4}}));
}

TEST(VornSaveRestore, anUmbraneSongMustBelongToTheCameraMapsGroup) {
    const RestoreSource& source = restoreSource();
    VornSaveSnapshot snapshot = source.snapshot;
    snapshot.camera = VornCamera(SavedJourneyFiles::kUmbrane, 5, 5, VornDirection::North);
    snapshot.umbraneSong = 9;  // group 1, as wall kind 0 plays
    std::unique_ptr<FlowJourney> owners = source.saved.restoreOwners();
    restoreInto(*owners, snapshot, source.saved.resources());
    // The saved song becomes the session's map music once its group agrees with the map's. Song 30
    // on the same map is refused in the table of refusals above.
    EXPECT_EQ(owners->world->session.mapMusic, std::optional<std::uint8_t>(9));

    // Without the by-side provider the Umbrane map has no monster records.
    VornSaveState::Resources hollinOnly = source.saved.resources();
    // The separate Hollin provider stays in place, which shows that it is not used for an Umbrane
    // map.
    hollinOnly.monstersBySideProvider = nullptr;
    std::unique_ptr<FlowJourney> second = source.saved.restoreOwners();
    EXPECT_EQ(test::thrownBy([&] { restoreInto(*second, snapshot, hollinOnly); }),
              "Umbrane monster resources: not supported yet");
}

TEST(VornSaveRestore, aSongTableMapNeedsAKnownMusicWallKind) {
    SavedJourneyFiles odd;
    // The previous test accepts song 9 on this map with wall kind 0, so the changed wall kind
    // alone causes the refusal.
    odd.umbraneDat.wallKind = 6;
    const auto files = std::make_shared<const SavedJourneyFiles>(odd);
    VornSaveSnapshot snapshot = restoreSource().snapshot;
    snapshot.camera = VornCamera(SavedJourneyFiles::kUmbrane, 5, 5, VornDirection::North);
    snapshot.umbraneSong = 9;
    std::unique_ptr<FlowJourney> owners = SavedJourney::restoreOwnersOver(files);
    EXPECT_EQ(test::thrownBy([&] { restoreInto(*owners, snapshot, SavedJourney::resourcesOver(files)); }),
              "Invalid map music wall kind");
}

TEST(VornSaveRestore, monsterStatisticsComeFromTheBySideProviderOrHollins) {
    const RestoreSource& source = restoreSource();
    VornSaveState::Resources resources = source.saved.resources();
    const std::vector<VornMonsterRecord> catalogue = source.saved.files->region.catalogue();
    EXPECT_EQ(resources.monsterStatistics(VornSide::Hollin), catalogue);
    // Without the by-side provider, Hollin still has its own provider to fall back on and yields
    // the same records, while Umbrane has none.
    resources.monstersBySideProvider = nullptr;
    EXPECT_EQ(resources.monsterStatistics(VornSide::Hollin), catalogue);
    EXPECT_EQ(test::thrownBy([&] { resources.monsterStatistics(VornSide::Umbrane); }),
              "Umbrane monster resources: not supported yet");
    // With both providers gone the fallback ends too, and a request for Hollin is refused with the
    // same text.
    resources.hollinMonstersProvider = nullptr;
    EXPECT_EQ(test::thrownBy([&] { resources.monsterStatistics(VornSide::Hollin); }),
              "Umbrane monster resources: not supported yet");
}

TEST(VornSaveRestore, savedCellsBecomeBarriers) {
    struct Case {
        VornSaveCellOverride cell;
        // Bit i of the mask says that walls[i] replaces the loaded wall. Sides whose bit is clear
        // keep 0 in walls.
        std::uint8_t wallMask;
        std::array<std::uint8_t, 4> walls;
        bool flag7;
        bool surfaceSet;
        std::uint8_t surface;
    };
    // Walls are compared by hex digit, the leftmost being side 0. In the first row 0x1204 becomes
    // 0x1234: digit 2 goes from 0 to 3, giving mask 4 and walls[2] = 3. In the second, digit 0
    // goes from 1 to 5 and flag bit 7 is newly set. In the third, the low three flag bits go from
    // 1 to 6, which becomes the surface. In the last, bit 7 was set already, so nothing is marked.
    const std::vector<Case> cases = {
        {{0, 0x1234, 0x01, 0x1204, 0x01}, 4, {0, 0, 3, 0}, false, false, 0},
        {{0, 0x5204, 0x81, 0x1204, 0x01}, 1, {5, 0, 0, 0}, true, false, 0},
        {{0, 0x1204, 0x06, 0x1204, 0x01}, 0, {0, 0, 0, 0}, false, true, 6},
        {{0, 0x1204, 0x81, 0x1204, 0x81}, 0, {0, 0, 0, 0}, false, false, 0},
    };
    const VornMapIdentity map = SyntheticRegion::kTown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.walls);
        const VornBarrierOverride barrier = VornSaveState::restoredBarrier(map, c.cell);
        EXPECT_EQ(barrier.map, map);
        EXPECT_EQ(barrier.loadedWalls, c.cell.originalWalls);
        EXPECT_EQ(barrier.loadedFlags, c.cell.originalFlags);
        EXPECT_EQ(barrier.wallMask, c.wallMask);
        EXPECT_EQ(barrier.walls, c.walls);
        EXPECT_EQ(barrier.markFlag7, c.flag7);
        EXPECT_EQ(barrier.surfaceSet, c.surfaceSet);
        EXPECT_EQ(barrier.surface, c.surface);
    }
    // Clearing bit 7 or changing bits 3 to 6 is refused.
    for (const VornSaveCellOverride cell : {VornSaveCellOverride{0, 0x1204, 0x01, 0x1204, 0x81},
                                            VornSaveCellOverride{0, 0x1204, 0x09, 0x1204, 0x01},
                                            VornSaveCellOverride{0, 0x1204, 0x41, 0x1204, 0x01}}) {
        // From 0x81 to 0x01 clears bit 7, 0x09 sets bit 3 and 0x41 sets bit 6. Bit 7 can be set by
        // a saved cell but not taken away.
        EXPECT_EQ(test::thrownBy([&] { VornSaveState::restoredBarrier(map, cell); }),
                  "Saved cell flag change is not supported yet");
    }
}

TEST(VornSaveRestore, journeyValuesARestoreReliesOn) {
    const VornSaveSnapshot& valid = restoreSource().snapshot;
    // The unchanged snapshot has to pass first, so that each refusal below is due to the one
    // change made to it.
    VornSaveState::validateJourneyValues(valid);
    const std::vector<std::pair<std::function<void(VornSaveSnapshot&)>, const char*>> cases = {
        {[](VornSaveSnapshot& s) { s.journey->content = 13; }, "Unsupported Journey durable state"},
        {[](VornSaveSnapshot& s) { s.journey->context.reset(); }, "Unsupported Journey durable state"},
        {[](VornSaveSnapshot& s) { s.journey->economy.reset(); }, "Unsupported Journey durable state"},
        {[](VornSaveSnapshot& s) { s.signature.umbrPresent = false; }, "Unsupported Journey durable state"},
        {[](VornSaveSnapshot& s) { s.camera.map.number = 0; }, "Map resources: not supported yet"},
        {[](VornSaveSnapshot& s) { s.headOverrides = VornHeadCache{SyntheticRegion::kRegion, {}}; },
         "Unsupported Journey durable state"},
        {[](VornSaveSnapshot& s) {
             VornSaveMapState state;
             // This is the map whose state a capture leaves out, so a snapshot that contains one
             // did not come from a capture.
             state.map = VornMapIdentity{VornSide::Hollin, 85};
             state.tavernTip = 1;
             s.mapStates = {state};
         },
         "Saved Duzevar state is not part of a save"},
        // A camera map's state without its monster table.
        {[](VornSaveSnapshot& s) {
             VornSaveMapState state;
             state.map = SyntheticRegion::kRegion;
             state.tavernTip = 1;
             s.mapStates = {state};
         },
         "Unsupported Journey durable state"},
        // Head overrides with map states but none for the camera's map.
        {[](VornSaveSnapshot& s) {
             VornSaveMapState state;
             state.map = SyntheticRegion::kTown;
             state.tavernTip = 1;
             s.mapStates = {state};
             s.headOverrides = VornHeadCache{SyntheticRegion::kRegion, {}};
         },
         "Unsupported Journey durable state"},
        {[](VornSaveSnapshot& s) {
             VornSaveMapState state;
             state.map = SyntheticRegion::kTown;
             state.monsters = VornSaveMonsterTable{1, {{1, 1, 0, true}}};
             s.mapStates = {state};
         },
         "Unsupported Journey durable state"},
        // A live monster on the party's own cell.
        {[](VornSaveSnapshot& s) {
             VornSaveMapState state;
             state.map = SyntheticRegion::kRegion;
             // The cell (9, 11) is the party's own. Validation is given only the snapshot and no
             // MOB, so a table of one entry serves here although the region places five monsters.
             state.monsters = VornSaveMonsterTable{1, {{9, 11, 0}}};
             s.mapStates = {state};
         },
         "Unsupported Journey durable state"},
    };
    for (const auto& [change, message] : cases) {
        SCOPED_TRACE(message);
        // Each change works on its own copy, since some of them reset parts that the next case
        // needs.
        VornSaveSnapshot snapshot = valid;
        change(snapshot);
        EXPECT_EQ(test::thrownBy([&] { VornSaveState::validateJourneyValues(snapshot); }), message);
    }
}

}  // namespace
}  // namespace kestrin
