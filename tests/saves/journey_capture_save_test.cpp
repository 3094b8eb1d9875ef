// Capturing a live journey: when it is allowed, the lodging of dismissed
// members, which map states are saved and how, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_capture.h"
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

// A developer journey shown once, changed by `change` and published as a
// step publishes, then shown again: at rest, ready to be captured.
struct CaptureJourney {
    // The change runs between the two frames, and retainJourney and holdJourneyFrame follow it, so
    // the second frame shows a journey already retained with the change in it. A test that edits
    // the journey after construction has to call retainJourney itself before it captures.
    explicit CaptureJourney(const std::function<void(FlowJourney&)>& change = [](FlowJourney&) {}) {
        saved.showFrame();
        change(saved.journey);
        flow().retainJourney();
        flow().holdJourneyFrame();
        saved.showFrame();
    }

    VornEncounterFlow& flow() { return *saved.journey.flow; }
    FlowJourney& live() { return saved.journey; }
    VornSaveSnapshot capture() {
        // live() returns a mutable journey, so this call passes a party that capture may write to;
        // lodging dismissed members depends on that.
        return VornSaveState::capture(SavedJourney::signature(), live().party, live().camera, live().flags,
                                      *live().world);
    }
    VornSaveSnapshot captureReadOnly() {
        // The const reference is the only difference from capture(). It selects the read-only
        // capture, which has to refuse wherever a lodging would have to be written.
        const VornPartyState& party = live().party;
        return VornSaveState::capture(SavedJourney::signature(), party, live().camera, live().flags, *live().world);
    }
    // The pointer leads into the snapshot's own vector, so the snapshot must outlive it and its
    // mapStates must not be changed while it is in use.
    const VornSaveMapState* savedState(const VornSaveSnapshot& snapshot, VornMapIdentity map) const {
        for (const VornSaveMapState& state : snapshot.mapStates) {
            if (state.map == map) {
                return &state;
            }
        }
        // Null means that the capture left this map out, which is a result some tests expect and
        // not an error.
        return nullptr;
    }

    SavedJourney saved;
};

// Stages the town's actors just as its object file and the statistics give them, so the town has a
// monster table in which nothing has moved.
void captureStageTown(FlowJourney& journey) {
    VornWorld& world = *journey.world;
    const VornMapIdentity town = SyntheticRegion::kTown;
    std::vector<VornActor> actors =
        VornActorApproach::actorsFromResources(world.objectFile(town), journey.files.statistics);
    // The count is taken beforehand because the next call moves the vector, and C++ does not fix
    // the order in which arguments are evaluated.
    const std::size_t count = actors.size();
    world.session.stageMonsters(town, std::move(actors), count, false);
}

TEST(VornSaveCapture, dismissedMembersLodgeAtTheInnOfTheCamerasSide) {
    CaptureJourney journey([](FlowJourney& live) {
        // dismissed() yields only the new party list, so the two header counts below are set by
        // hand to agree with it.
        live.party.party = live.party.party.dismissed(5).dismissed(3);
        live.party.headerMemberCount = 4;
        live.party.headerMemberCountMirror = 4;
        VornWorld& world = *live.world;
        const VornMapIdentity umbrane = SavedJourneyFiles::kUmbrane;
        std::vector<VornActor> actors = VornActorApproach::actorsFromResources(world.objectFile(umbrane),
                                                                               live.files.statistics);
        const std::size_t count = actors.size();
        world.session.stageMonsters(umbrane, std::move(actors), count, false);
        world.session.mapMusic = 8;
        // The refusals test sets the same pending side but leaves the camera where it was, and is
        // refused. Here the camera moves to an Umbrane map as well, and the capture goes through.
        world.pendingSide = VornSide::Umbrane;
        live.camera = VornCamera(umbrane, 5, 5, VornDirection::North);
    });
    FlowJourney& live = journey.live();
    const VornSaveSnapshot snapshot = journey.capture();
    // Lodging is written to the live roster as well as to the snapshot. Side 1 with map 29 is also
    // one of the doors in the Inn door test.
    for (const std::size_t slot : {3u, 5u}) {
        EXPECT_EQ(live.party.roster.at(slot).lodgingSide, 1);
        EXPECT_EQ(live.party.roster.at(slot).lodgingMap, 29);
        EXPECT_EQ(snapshot.roster[slot].lodgingMap, 29);
    }
    // Once lodged, the members leave the dismissed list, so a second capture would not lodge them
    // again. The guard must still pass afterwards: the capture's own writes to the party may not
    // count as a foreign change.
    EXPECT_TRUE(live.party.party.dismissedList.empty());
    EXPECT_NO_THROW(journey.flow().guard->check());
    // With the camera on an Umbrane map, the song in mapMusic is carried into the snapshot's own
    // field.
    EXPECT_EQ(snapshot.umbraneSong, std::optional<std::uint8_t>(8));
}

TEST(VornSaveCapture, anInvalidDismissedIdentityChangesNothing) {
    CaptureJourney journey([](FlowJourney& live) { live.party.party.dismissedList.push_back(24); });
    FlowJourney& live = journey.live();
    // Slot 23 lies just below the refused identity 24. Its copy is taken before the capture, to
    // show that the refusal comes before anything is lodged.
    const VornCharacter before = live.party.roster.at(23);
    EXPECT_EQ(test::thrownBy([&] { journey.capture(); }), "Invalid dismissed identity");
    EXPECT_EQ(live.party.party.dismissedList.plain(), std::vector<std::uint8_t>{24});
    EXPECT_EQ(live.party.roster.at(23), before);
    // A read-only capture never lodges.
    EXPECT_EQ(test::thrownBy([&] { journey.captureReadOnly(); }),
              "Deferred lodging requires mutable capture outside callbacks");
}

// The capture taken at every step of play: the same snapshot, lodging and
// all, without the checks of what it built, which whoever writes it runs.
TEST(VornSaveCapture, theUncheckedCaptureIsTheSameSnapshotWithoutItsChecks) {
    CaptureJourney journey(captureStageTown);
    FlowJourney& live = journey.live();
    const VornSaveSnapshot checked = journey.capture();
    VornSaveSnapshot unchecked =
        VornSaveState::captureUnchecked(SavedJourney::signature(), live.party, live.camera, live.flags, *live.world);
    // Comparing the encoded forms covers everything the format writes in one step, without listing
    // fields.
    EXPECT_EQ(VornSaveFormat::encode(unchecked), VornSaveFormat::encode(checked));
    // A journey value the checked capture refuses passes here, and the
    // checks before a write refuse it.
    // Every slot of a shop's category filled: no stock the game makes.
    for (VornItem& item : live.party.serviceEconomy->wares[0][0][0]) {
        item.material = 1;
        item.id = 1;
    }
    // The wares were edited directly after the constructor had retained the journey, so it is
    // retained again with them.
    journey.flow().retainJourney();
    EXPECT_FALSE(test::thrownBy([&] { journey.capture(); }).empty());
    unchecked =
        VornSaveState::captureUnchecked(SavedJourney::signature(), live.party, live.camera, live.flags, *live.world);
    // Validation and encoding stand in one lambda because either of them may refuse; the test asks
    // only that the pair does not let the snapshot through.
    EXPECT_FALSE(test::thrownBy([&] {
        VornSaveState::validateJourneyValues(unchecked);
        VornSaveFormat::encode(unchecked);
    }).empty());
}

TEST(VornSaveCapture, anUnchangedMobTableIsSavedOnlyWithOtherChanges) {
    CaptureJourney journey(captureStageTown);
    const VornMapIdentity town = SyntheticRegion::kTown;
    // The town has a staged table here, yet neither it nor the region gets a state, because a
    // table equal to the map's own placements is no reason to save one.
    const VornSaveSnapshot quiet = journey.capture();
    EXPECT_EQ(journey.savedState(quiet, town), nullptr);
    EXPECT_EQ(journey.savedState(quiet, SyntheticRegion::kRegion), nullptr);

    VornMapState& state = *journey.live().world->session.maps.find(town);
    // One explored byte together with its flag is a change worth saving, and the unchanged monster
    // table is then saved along with it.
    state.explored[3] = 0x10;
    state.hasExplored = true;
    journey.flow().retainJourney();
    const VornSaveSnapshot explored = journey.capture();
    const VornSaveMapState* saved = journey.savedState(explored, town);
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(saved->monsters.has_value());
    EXPECT_EQ(saved->monsters->originalCount, SyntheticRegion::kTownPlacements);
    // The first actor is still on its placement at x 0, y 10. The entry is complete even though
    // nothing about the monster has changed.
    EXPECT_EQ(saved->monsters->entries[0], (VornSaveMonster{0, 10, 0, false, false, -1}));
}

TEST(VornSaveCapture, overridesAreSavedInTheirSaveForm) {
    CaptureJourney journey([](FlowJourney& live) {
        VornSessionWorldState& session = live.world->session;
        VornMapState& region = session.maps.state(SyntheticRegion::kRegion);
        // Object 1 overridden to its own slot and disabled; object 0 moved.
        region.objectOverrides = {VornObjectOverride{{SyntheticRegion::kRegion, 0}, 2, 3, false, 0, false},
                                  VornObjectOverride{{SyntheticRegion::kRegion, 1}, 5, 5, false, 1, true}};
        region.disabledObjects = {VornObjectIdentity{SyntheticRegion::kRegion, 1}};
        // Event 1 overridden and disabled.
        region.eventOverrides = {VornEventOverride{{SyntheticRegion::kRegion, 1}, 5}};
        region.disabledEvents = {VornEventIdentity{SyntheticRegion::kRegion, 1}};
        // A barrier that changes nothing against the map.
        VornBarrierOverride same;
        same.map = SyntheticRegion::kTown;
        same.cell = SavedJourneyFiles::kWalledCell;
        same.wallMask = 1;
        // Mask bit 0 selects walls[0] alone, and the value 1 there is what the loaded cell already
        // has on that side.
        same.walls = {1, 0, 0, 0};
        same.loadedWalls = SavedJourneyFiles::kWalledCellWalls;
        same.loadedFlags = SavedJourneyFiles::kWalledCellFlags;
        session.maps.state(SyntheticRegion::kTown).barriers = {same};
        // Duzevar's state is never saved.
        session.maps.state(VornMapIdentity{VornSide::Hollin, 85}).tavernTip = 4;
    });
    const VornSaveSnapshot snapshot = journey.capture();
    // Only the region is left: the town's barrier equals the loaded cell, so that state has
    // nothing to save, and Duzevar is left out although its tavern tip is set.
    ASSERT_EQ(snapshot.mapStates.size(), 1u);
    const VornSaveMapState& region = snapshot.mapStates[0];
    EXPECT_EQ(region.map, SyntheticRegion::kRegion);
    // Object 0 keeps its new cell (2, 3). Object 1 is disabled, so its cell (5, 5) is replaced by
    // -128, -128 while its last value, 1, is kept.
    EXPECT_EQ(region.objectOverrides,
              (std::vector<VornSaveObjectOverride>{{0, 2, 3, false, 0}, {1, -128, -128, false, 1}}));
    // The disabled event is saved with 0 in place of its override value 5, so one entry carries
    // both facts.
    EXPECT_EQ(region.eventOverrides, (std::vector<VornSaveEventOverride>{{1, 0}}));
}

TEST(VornSaveCapture, refusals) {
    struct Case {
        const char* message;
        std::function<void(FlowJourney&)> change;
        // Selects captureReadOnly(). The first two cases make the same change and differ only
        // here, because the two kinds of capture refuse an encounter session with different
        // messages.
        bool readOnly = false;
    };
    const std::vector<Case> cases = {
        {"Kestrin save: encounter sessions cannot be captured",
         [](FlowJourney& live) { live.world->setupMap = SyntheticRegion::kRegion; }},
        {"Saving is disabled in the Event developer session",
         [](FlowJourney& live) { live.world->setupMap = SyntheticRegion::kRegion; }, true},
        {"Saving with a pending world side is not supported yet",
         [](FlowJourney& live) { live.world->pendingSide = VornSide::Umbrane; }},
        {"Monster table differs from its MOB records",
         [](FlowJourney& live) { live.world->session.maps.state(SyntheticRegion::kRegion).mobMonsterCount = 4; }},
        {"Unsupported live monster status",
         [](FlowJourney& live) {
             live.world->session.mutableMonsters(SyntheticRegion::kRegion)[3].condition =
                 static_cast<VornActorStatus>(1);
         }},
        // A forced save outside Journey mode carries no journey: an older save.
        {VornUnsupportedSave::kOlderText,
         [](FlowJourney& live) {
             live.flow->journeyCapture->saving = true;
             live.world->session.journeyMode = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The change is applied while the journey is built, outside thrownBy, so the message
        // compared below can come only from the capture.
        CaptureJourney journey(c.change);
        EXPECT_EQ(test::thrownBy([&] { c.readOnly ? journey.captureReadOnly() : journey.capture(); }), c.message);
    }
}

TEST(VornSaveCapture, onlyACurrentJourneyAtRestMayBeCaptured) {
    CaptureJourney journey;
    FlowJourney& live = journey.live();
    EXPECT_TRUE(VornSaveState::canCapture(live.party, live.camera, *live.world));
    // The journey is otherwise fit to be captured, as the line before shows, so being busy is the
    // sole reason for the refusal.
    journey.flow().busy = true;
    EXPECT_FALSE(VornSaveState::canCapture(live.party, live.camera, *live.world));
    journey.flow().journeyCapture->saving = true;
    EXPECT_FALSE(live.world->journeyCaptureEligible(live.party, live.camera));  // a busy forced save
    // Both flags are cleared again, so that the last check can fail only because of the camera.
    journey.flow().busy = false;
    journey.flow().journeyCapture->saving = false;
    // The party stands at (9, 11), so this camera is one cell off. A camera other than the
    // journey's own is refused even when it is on the same map.
    const VornCamera elsewhere(SyntheticRegion::kRegion, 8, 11, VornDirection::West);
    EXPECT_FALSE(VornSaveState::canCapture(live.party, elsewhere, *live.world));
}

}  // namespace
}  // namespace kestrin
