// Travel, audio and world kinds run through begin and resume on a detached
// event world: teleports and the mirror, falls with their two presentations,
// town services with entrances and the pyramid, the world-half flip, the
// audio cues and the endings, with the refusals of each.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_interpreter.h"
#include "events/event_publication.h"
#include "events/event_step.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/events/detached_event.h"
#include "support/events/event_file.h"
#include "support/formats/map_values.h"

namespace kestrin {
namespace {

using fixtures::EvtKey;
using fixtures::EvtRecord;
using fixtures::MapValue;
using TravelKind = VornEventExecutionErrorKind;
using TravelSignal = VornPresentationResponse::Signal;

// Records name these maps by number alone, 3 for home and 5 for away, so those operands in the
// tests must stay in step with the fixture's identities.
constexpr VornMapIdentity kTravelHome = fixtures::kDetachedHome;
constexpr VornMapIdentity kTravelAway = fixtures::kDetachedAway;
// Both opcodes teleport. With kTravelExit the event completes on arrival, while kTravelContinue
// goes on in the destination's script, so tests of the first expect a completed result and tests
// of the second a suspension.
constexpr std::uint8_t kTravelExit = 0x07;
constexpr std::uint8_t kTravelContinue = 0x1F;

using TravelRig = fixtures::DetachedEventRig;

// The default cell is the one where the events here begin. Direction 4 is used whatever way the
// party faces: most starts face North, the one at the pyramid faces East.
EvtKey travelAt(std::uint8_t line, std::uint8_t x = 3, std::uint8_t y = 4) { return {x, y, 4, line}; }

// Takes the operands as raw bytes, so a test can spell out an opcode and its byte order exactly.
EvtRecord travelRecord(EvtKey key, std::uint8_t opcode, std::vector<std::uint8_t> parameters = {}) {
    return {key.x, key.y, key.direction, key.line, opcode, std::move(parameters)};
}

// A display at the key: it suspends, so a test can see where an event went
// on or change the suspended state before it goes on.
EvtRecord travelPause(EvtKey key) { return fixtures::evtDisplay(key, 0x01, 0); }

// The results are copied out: the helpers are handed temporaries.
VornEventExecutionCompleted travelCompleted(const VornEventExecutionResult& result) {
    // An unexpected error is reported with its message first, since the check below could only
    // name the variant's index.
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* completed = std::get_if<VornEventExecutionCompleted>(&result);
    EXPECT_NE(completed, nullptr) << "result index " << result.index();
    // A mismatch marks the test as failed but does not end it. The test goes on with a default
    // value, so later failures may only follow from this one.
    return completed != nullptr ? *completed : VornEventExecutionCompleted{};
}

// The returned state is a copy the test owns. Tests change it, for example by setting lockPicked,
// and hand it to resume to reach situations that the records alone would not produce.
VornEventExecutionSuspended travelSuspended(const VornEventExecutionResult& result) {
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* suspended = std::get_if<VornEventExecutionSuspended>(&result);
    EXPECT_NE(suspended, nullptr) << "result index " << result.index();
    return suspended != nullptr ? *suspended : VornEventExecutionSuspended{};
}

VornEventExecutionError travelError(const VornEventExecutionResult& result) {
    const auto* error = std::get_if<VornEventExecutionError>(&result);
    EXPECT_NE(error, nullptr) << "result index " << result.index();
    return error != nullptr ? *error : VornEventExecutionError{};
}

// Teleports.

TEST(VornEventTravelSteps, aTeleportWithinTheMapCountsOneTransitionAndLoadsNothing) {
    TravelRig rig;
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelExit, 3, 6, 7)};
    // Sets something in the flags, so the comparison below shows that they are carried into the
    // result and would not pass with two empty sets.
    rig.flags.set(9);

    const VornEventExecutionCompleted done = travelCompleted(rig.begin());

    EXPECT_EQ(done.camera, VornCamera(kTravelHome, 6, 7, VornDirection::North));
    EXPECT_EQ(done.inputClearCount, 1u);
    // The code tells the two kinds of move apart: 160018 here, and 62864 where a destination map
    // is loaded. The facing stays North, as the teleport's operands give only map, x and y.
    EXPECT_EQ(done.inputClearCode, 160018u);
    EXPECT_EQ(done.flags.flags.plain(), rig.flags.flags.plain());
    EXPECT_EQ(rig.loaders.mapCalls[kTravelAway], 0);
    // The event only asks for a refresh. It must not leave one marked as running when it
    // completes.
    EXPECT_TRUE(rig.world->presentation.refreshRequested);
    EXPECT_FALSE(rig.world->presentation.refreshing);
}

TEST(VornEventTravelSteps, aTeleportToAnotherMapLoadsItAndCountsTwoTransitions) {
    TravelRig rig;
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelExit, 5, 2, 8)};

    const VornEventExecutionCompleted done = travelCompleted(rig.begin());

    EXPECT_EQ(done.camera, VornCamera(kTravelAway, 2, 8, VornDirection::North));
    // One more than for a teleport within the map, and the code left behind is that of the load.
    EXPECT_EQ(done.inputClearCount, 2u);
    EXPECT_EQ(done.inputClearCode, 62864u);
    const VornMapState* state = rig.world->session.maps.find(kTravelAway);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->actors.has_value());  // staged by the destination load
}

TEST(VornEventTravelSteps, anotherMapIsOnThePendingSideAfterAFlip) {
    TravelRig rig;
    const VornMapIdentity umbrane{VornSide::Umbrane, 5};
    rig.addMap(MapValue::indoor(umbrane));
    rig.records[kTravelHome] = {travelRecord(travelAt(0), 0x3B, {1}),
                                fixtures::evtTeleport(travelAt(1), kTravelExit, 5, 1, 1)};

    const VornEventExecutionCompleted done = travelCompleted(rig.begin());

    EXPECT_EQ(done.camera.map, umbrane);
    EXPECT_EQ(rig.world->pendingSide.get(), VornSide::Umbrane);
}

TEST(VornEventTravelSteps, theMirrorGoesWhereTheWordChoseAndPlaysItsEffect) {
    // The choice can name a cell or leave it open. With x and y both 0 the map's run destination
    // (9, 10) is taken, and facing -1 leaves the party looking North, as it did at the start.
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::int32_t facing;
        VornCamera expected;
    };
    const std::vector<Case> cases{
        {4, 6, 2, VornCamera(kTravelAway, 4, 6, VornDirection::South)},
        {4, 6, -1, VornCamera(kTravelAway, 4, 6, VornDirection::North)},   // -1 keeps the facing
        {0, 0, -1, VornCamera(kTravelAway, 9, 10, VornDirection::North)},  // (0, 0): the run destination
    };
    for (const Case& c : cases) {
        TravelRig rig;
        // Operands 0, 0, 0 mark the mirror, which takes its map and cell from the state's
        // mirrorChoice. The display before it suspends the event, so that the test can put the
        // choice there.
        rig.records[kTravelHome] = {travelPause(travelAt(0)), fixtures::evtTeleport(travelAt(1), kTravelExit, 0, 0, 0)};
        VornEventExecutionState state = travelSuspended(rig.begin()).state;
        state.mirrorChoice = VornMirrorDestination{"Gate", 5, c.x, c.y, c.facing};

        const VornEventExecutionCompleted done = travelCompleted(rig.resume(state));

        EXPECT_EQ(done.camera, c.expected) << c.x << "," << c.y << " facing " << c.facing;
        // The effect belongs to the mirror itself, so it plays exactly once whichever way the cell
        // was found.
        EXPECT_EQ(rig.effects, std::vector<unsigned>{51});
    }
}

TEST(VornEventTravelSteps, theMirrorWithoutAChosenWordIsRefused) {
    TravelRig rig;
    // No display comes first, so the mirror is reached with mirrorChoice still unset. It must then
    // be refused, since its zero operands name no place to go.
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelExit, 0, 0, 0)};
    const VornEventExecutionError error = travelError(rig.begin());
    EXPECT_EQ(error.kind, TravelKind::UnsupportedOperand);
    EXPECT_EQ(error.message, "Mirror teleport requires a ConfirmWord selection");
}

TEST(VornEventTravelSteps, afterAPickedLockOnlyAContinuingTeleportWithinTheMapIsAllowed) {
    struct Case {
        std::uint8_t opcode;
        std::uint8_t map;
        bool allowed;
    };
    // Each refused case differs from the allowed one in a single point: the opcode that ends the
    // event, or a map other than 3.
    const std::vector<Case> cases{{kTravelContinue, 3, true}, {kTravelExit, 3, false}, {kTravelContinue, 5, false}};
    for (const Case& c : cases) {
        TravelRig rig;
        rig.records[kTravelHome] = {travelPause(travelAt(0)), fixtures::evtTeleport(travelAt(1), c.opcode, c.map, 8, 8)};
        // The display on the landing cell catches the allowed teleport, which would otherwise run
        // on and leave no suspended state in which to check lockPicked.
        rig.records[kTravelHome].push_back(travelPause(travelAt(0, 8, 8)));
        VornEventExecutionState state = travelSuspended(rig.begin()).state;
        state.lockPicked = true;

        const VornEventExecutionResult result = rig.resume(state);

        if (c.allowed) {
            const VornEventExecutionSuspended next = travelSuspended(result);
            EXPECT_EQ(next.state.address, (VornEventExecutionAddress{kTravelHome, 8, 8, 1}));  // past the display
            EXPECT_FALSE(next.state.lockPicked);  // cleared on the new cell
        } else {
            const VornEventExecutionError error = travelError(result);
            EXPECT_EQ(error.kind, TravelKind::UnsupportedExecutionContext) << int(c.opcode) << " to " << int(c.map);
            EXPECT_EQ(error.message, "Teleport after a picked lock is not supported yet");
        }
    }
}

TEST(VornEventTravelSteps, aRefusedDestinationNamesItAsTheTarget) {
    TravelRig rig;
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelExit, 9, 1, 2)};
    const VornEventExecutionError error = travelError(rig.begin());
    EXPECT_EQ(error.kind, TravelKind::UnsupportedTeleportDestination);
    EXPECT_EQ(error.message, "Destination resources are not supported yet");
    EXPECT_EQ(error.target, (VornEventExecutionAddress{{VornSide::Hollin, 9}, 1, 2, 0}));
}

TEST(VornEventTravelSteps, continuingTakesUpTheDestinationsScriptAndObject) {
    TravelRig rig;
    MapValue away = MapValue::indoor(kTravelAway);
    // Puts an object on the arrival cell. It is the map's object 0, so a selection left over from
    // the home map would not match the identity expected below.
    away.object(2, 8, 0, 47);
    rig.addMap(away);
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelContinue, 5, 2, 8)};
    rig.records[kTravelAway] = {travelPause(travelAt(0, 2, 8))};

    const VornEventExecutionSuspended next = travelSuspended(rig.begin());

    EXPECT_EQ(next.state.address, (VornEventExecutionAddress{kTravelAway, 2, 8, 1}));  // past its display
    // The state must now hold the away map's script. With the home script kept, the next line
    // would be looked up among the wrong records.
    EXPECT_EQ(next.state.script->identity, kTravelAway);
    EXPECT_EQ(next.state.selectedObject, (VornObjectIdentity{kTravelAway, 0}));
    EXPECT_TRUE(next.state.arrivalPrepared);
    EXPECT_EQ(next.request.map, kTravelAway);
}

TEST(VornEventTravelSteps, leavingAMapFromObject47PlaysEffect45) {
    TravelRig rig;
    MapValue home = MapValue::indoor(kTravelHome);
    // The object stands on the cell the party leaves, not on the one it reaches. The exact list
    // below also rules out a second effect on arrival.
    home.object(3, 4, 0, 47);
    rig.addMap(home);
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelExit, 5, 2, 8)};
    travelCompleted(rig.begin());
    EXPECT_EQ(rig.effects, std::vector<unsigned>{45});
}

TEST(VornEventTravelSteps, aDestinationScriptOfAnotherMapIsRefused) {
    TravelRig rig;
    rig.records[kTravelHome] = {fixtures::evtTeleport(travelAt(0), kTravelContinue, 5, 2, 8)};
    // Replaces the loader with one that returns the home script for whatever map is asked.
    // Beginning at home still works, so the mismatch first shows when the teleport asks for map 5.
    rig.scripts = [&rig](VornMapIdentity) { return VornEventScript(fixtures::eventFileValue(kTravelHome, rig.records[kTravelHome])); };
    const VornEventExecutionError error = travelError(rig.begin());
    EXPECT_EQ(error.kind, TravelKind::ScriptMapMismatch);
    EXPECT_EQ(error.message, "destination event script map ID differs from requested map");
    EXPECT_EQ(error.target, (VornEventExecutionAddress{kTravelAway, 2, 8, 0}));
}

// Falls.

TEST(VornEventTravelSteps, aFallShowsTheFallThenTheLandingBeforeGoingOn) {
    TravelRig rig;
    rig.records[kTravelHome] = {fixtures::evtFallToMap(travelAt(0), 5, 6, 9, 4)};
    rig.records[kTravelAway] = {travelPause(travelAt(0, 6, 9))};

    const VornEventExecutionSuspended fall = travelSuspended(rig.begin());
    EXPECT_EQ(fall.request.kind, VornPresentationKind::fall);
    EXPECT_EQ(fall.request.requirement, VornPresentationResponseRequirement::none);
    ASSERT_TRUE(fall.request.fall.has_value());
    // The operands are passed on in record order: map 5, cell (6, 9) and the amount 4. The camera
    // has not moved yet, so the presentation has to take the destination from here.
    EXPECT_EQ(fall.request.fall->operands, (std::array<std::uint32_t, 4>{5, 6, 9, 4}));
    EXPECT_FALSE(fall.request.fall->landed);
    EXPECT_EQ(fall.state.camera, rig.camera);
    EXPECT_FALSE(fall.state.lineAdvanced);  // a fall acts only once it lands

    // The first answer moves the party and shows the landing, with landed now true. The camera
    // already stands on map 5, but the event has not gone on: that takes another answer.
    const VornEventExecutionSuspended landing = travelSuspended(rig.resume(fall.state));
    EXPECT_EQ(landing.request.kind, VornPresentationKind::fall);
    EXPECT_TRUE(landing.request.fall->landed);
    EXPECT_EQ(landing.state.camera, VornCamera(kTravelAway, 6, 9, VornDirection::North));
    // A fall to another map counts one transition where a teleport counts two, though both leave
    // the same code.
    EXPECT_EQ(landing.state.inputClearCount, 1u);
    EXPECT_EQ(landing.state.inputClearCode, 62864u);
    EXPECT_FALSE(landing.state.selectedObject.has_value());
}

// The members' hit points in party order.
std::vector<std::uint16_t> travelHitPoints(const VornPartyState& party) {
    std::vector<std::uint16_t> points;
    // The party's list holds roster identities and not positions, so the points have to be looked
    // up through the roster.
    for (const std::uint8_t identity : party.party.members.plain()) {
        points.push_back(party.roster.characters[identity].currentHp);
    }
    return points;
}

// A rig whose party has 200 hit points each, standing on a fall to map 5
// that lands on a display; returns the landing's suspension.
VornEventExecutionSuspended travelLanding(TravelRig& rig) {
    // Everyone starts from the same known value, so a loss by any member shows as a number below
    // 200.
    for (const std::uint8_t identity : {2, 5, 7}) rig.party.roster.characters[identity].currentHp = 200;
    rig.records[kTravelHome] = {fixtures::evtFallToMap(travelAt(0), 5, 6, 9, 40)};
    rig.records[kTravelAway] = {travelPause(travelAt(0, 6, 9))};
    // Begin only shows the fall; the first resume lands it. The returned state is therefore one
    // answer short of the damage.
    const VornEventExecutionSuspended fall = travelSuspended(rig.begin());
    return travelSuspended(rig.resume(fall.state));
}

TEST(VornEventTravelSteps, theFallsDamageComesOnlyWithTheSecondAnswerAndReplays) {
    TravelRig rig;
    const VornEventExecutionSuspended landing = travelLanding(rig);
    EXPECT_EQ(travelHitPoints(rig.party), (std::vector<std::uint16_t>{200, 200, 200}));
    // A copy is needed, because the next resume draws from the world's random state and changes
    // it.
    const VornJourneyRandomState before = *rig.world->session.gameplayRandom;

    const VornEventExecutionSuspended next = travelSuspended(rig.resume(landing.state));

    const std::vector<std::uint16_t> hurt = travelHitPoints(rig.party);
    for (const std::uint16_t points : hurt) EXPECT_LT(points, 200u);
    EXPECT_TRUE(next.state.lineAdvanced);
    EXPECT_EQ(next.state.address, (VornEventExecutionAddress{kTravelAway, 6, 9, 1}));  // past the landing's display
    EXPECT_EQ(rig.world->presentation.characterFeedback[2].hitMarkFlag, 1u);

    // A second world brought to the same point deals the same damage from
    // the first one's copied state, and leaves the same random state.
    TravelRig replay;
    // Only the effect on the replay rig is wanted here, so the returned landing is dropped. The
    // resume below uses the first rig's state instead.
    travelLanding(replay);
    // Without equal random states the comparison of damage would mean nothing, so the test stops
    // here if they differ.
    ASSERT_EQ(*replay.world->session.gameplayRandom, before);
    // The state comes from another rig, so it must carry what the continuation needs and not lean
    // on the world it was made in.
    travelSuspended(replay.resume(landing.state));
    EXPECT_EQ(travelHitPoints(replay.party), hurt);
    EXPECT_EQ(*replay.world->session.gameplayRandom, *rig.world->session.gameplayRandom);
}

TEST(VornEventTravelSteps, aFallIntoAnOutdoorEdgeLandsInTheNeighbour) {
    struct Case {
        std::int8_t y;
        std::uint16_t north;
        VornMapIdentity map;
        std::int32_t landedY;
    };
    constexpr VornMapIdentity north{VornSide::Hollin, 7};
    // Row 17 lies past the northern edge and becomes row 1 of map 7, a shift of 16. Row 1 is
    // inside, so that fall stays on map 5 although a neighbour is there.
    const std::vector<Case> cases{{17, 7, north, 1}, {1, 7, kTravelAway, 1}};
    for (const Case& c : cases) {
        TravelRig rig;
        rig.addMap(MapValue::outdoor(kTravelAway).neighbour(VornDirection::North, c.north));
        rig.addMap(MapValue::outdoor(north));
        rig.records[kTravelHome] = {fixtures::evtFallToMap(travelAt(0), 5, 2, c.y, 0)};

        const VornEventExecutionSuspended fall = travelSuspended(rig.begin());
        const VornEventExecutionSuspended landing = travelSuspended(rig.resume(fall.state));

        EXPECT_EQ(landing.state.camera, VornCamera(c.map, 2, c.landedY, VornDirection::North)) << int(c.y);
        EXPECT_EQ(landing.state.inputClearCount, 1u);  // the neighbour's load is not counted again
        // The map where the party ends up must be in the session, whether it was named by the
        // record or reached over the edge.
        EXPECT_NE(rig.world->session.maps.find(c.map), nullptr);
    }
}

// The fall itself is still shown, because the destination is only worked out when the party lands.
// The error therefore comes from resume, with the reason appended to the prefix "Failed fall
// destination: ".
TEST(VornEventTravelSteps, aFallWithoutTheNeighbourFailsItsDestination) {
    TravelRig rig;
    rig.addMap(MapValue::outdoor(kTravelAway));
    rig.records[kTravelHome] = {fixtures::evtFallToMap(travelAt(0), 5, 2, 17, 0)};
    const VornEventExecutionSuspended fall = travelSuspended(rig.begin());
    const VornEventExecutionError error = travelError(rig.resume(fall.state));
    EXPECT_EQ(error.kind, TravelKind::MapLoadFailed);
    EXPECT_EQ(error.message, "Failed fall destination: Fall outdoor Y neighbour is not supported yet");
}

TEST(VornEventTravelSteps, aFallToMapZeroLandsWhereTheTerrainSays) {
    TravelRig rig;
    rig.records[kTravelHome] = {fixtures::evtFallToMap(travelAt(0), 0, 0, 0, 0)};
    // Asks the world itself for the destination, from the same camera and before the event runs,
    // so the test does not repeat the terrain's rules. The map it names is then added, so that the
    // landing can load it.
    const VornCamera expected = rig.world->terrainFallDestination(rig.camera);
    rig.addMap(MapValue::indoor(expected.map));
    const VornEventExecutionSuspended fall = travelSuspended(rig.begin());
    const VornEventExecutionSuspended landing = travelSuspended(rig.resume(fall.state));
    EXPECT_EQ(landing.state.camera.map, expected.map);
}

TEST(VornEventTravelSteps, aFallNeedsADetachedWorldAContextAndARandomState) {
    // Each entry takes away one precondition and leaves the other two in place. As all three share
    // a message, a fresh rig for each shows that every one is checked by itself.
    const std::vector<std::function<void(TravelRig&)>> breakers{
        [](TravelRig& rig) { rig.world->detached = false; },
        [](TravelRig& rig) { rig.party.gameplayContext = std::nullopt; },
        [](TravelRig& rig) { rig.world->session.gameplayRandom = std::nullopt; },
    };
    for (const auto& breaker : breakers) {
        TravelRig rig;
        rig.records[kTravelHome] = {fixtures::evtFallToMap(travelAt(0), 5, 2, 2, 0)};
        breaker(rig);
        // The refusal comes from begin, before the fall is shown, so nobody sees a fall that could
        // not be finished.
        const VornEventExecutionError error = travelError(rig.begin());
        EXPECT_EQ(error.kind, TravelKind::UnsupportedExecutionContext);
        EXPECT_EQ(error.message, "FallToMap requires a detached Event and party context");
    }
}

TEST(VornEventTravelSteps, nothingFallsOnTheSecondSideOnceItsFlag118IsSet) {
    TravelRig rig;
    const VornMapIdentity umbrane{VornSide::Umbrane, 40};
    rig.addMap(MapValue::indoor(umbrane));
    rig.camera = VornCamera(umbrane, 3, 4, VornDirection::North);
    rig.flags.set(1, 118);
    rig.records[umbrane] = {travelPause(travelAt(0)), fixtures::evtFallToMap(travelAt(1), 5, 2, 2, 0)};

    const VornEventExecutionSuspended first = travelSuspended(rig.begin());
    const VornEventExecutionSuspended again = travelSuspended(rig.resume(first.state));

    // Back at line 0, whose display suspended again past itself.
    EXPECT_EQ(again.state.address, (VornEventExecutionAddress{umbrane, 3, 4, 1}));
    // The three dispatches are the display, the skipped fall and the display again. With the
    // camera and the transition count unchanged, they show that the fall was passed over and not
    // carried out.
    EXPECT_EQ(again.state.dispatchCount, 3u);
    EXPECT_EQ(again.state.camera, rig.camera);
    EXPECT_EQ(again.state.inputClearCount, 0u);
    EXPECT_TRUE(again.state.lineAdvanced);
}

// Town services.

TEST(VornEventTravelSteps, aTownServiceShowsItsKindAndCompletesOnTheAnswer) {
    TravelRig rig;
    const VornMapIdentity tavern{VornSide::Hollin, 28};
    rig.addMap(MapValue::indoor(tavern));
    rig.camera = VornCamera(tavern, 3, 4, VornDirection::North);
    // Opcode 0x11 covers services, entrances and the pyramid, told apart by its operand. Here it
    // is 3, a service, on map 28.
    rig.records[tavern] = {travelRecord(travelAt(0), 0x11, {3})};

    const VornEventExecutionSuspended shown = travelSuspended(rig.begin());
    EXPECT_EQ(static_cast<std::uint32_t>(shown.request.kind), 16u);
    EXPECT_EQ(shown.request.requirement, VornPresentationResponseRequirement::acknowledge);
    EXPECT_EQ(shown.request.entranceService, std::optional<std::uint8_t>(3));
    EXPECT_FALSE(shown.request.entranceSite);
    // The line has not moved on, because a service finishes only once it is acknowledged. The
    // audio cues further down do advance before they wait.
    EXPECT_EQ(shown.state.address.line, 0u);

    const VornEventExecutionCompleted done = travelCompleted(rig.resume(shown.state, TravelSignal::acknowledged));
    EXPECT_EQ(done.camera, rig.camera);
}

TEST(VornEventTravelSteps, thePyramidCrossesToTheOtherSide) {
    TravelRig rig;
    const VornMapIdentity from{VornSide::Hollin, 49};
    const VornMapIdentity to{VornSide::Umbrane, 52};
    rig.addMap(MapValue::indoor(from));
    rig.addMap(MapValue::indoor(to));
    rig.camera = VornCamera(from, 3, 4, VornDirection::East);
    // Operand 12 needs no presentation: the crossing is finished within begin. The party starts
    // facing East and must end facing North, so the facing is set by the crossing and not kept.
    rig.records[from] = {travelRecord(travelAt(0), 0x11, {12})};

    const VornEventExecutionCompleted done = travelCompleted(rig.begin());

    EXPECT_EQ(done.camera, VornCamera(to, 2, 2, VornDirection::North));
    EXPECT_TRUE(done.relocated);
    EXPECT_EQ(done.inputClearCount, 1u);
    EXPECT_EQ(done.inputClearCode, 62864u);
}

TEST(VornEventTravelSteps, anEntranceTakesThePartyThroughAfterItIsShown) {
    TravelRig rig;
    const VornMapIdentity gate{VornSide::Hollin, 14};
    const VornMapIdentity inside{VornSide::Hollin, 37};
    rig.addMap(MapValue::indoor(gate));
    rig.addMap(MapValue::indoor(inside));
    // The party comes in facing North and must leave the entrance facing East, which shows that
    // the new facing is not carried over.
    rig.camera = VornCamera(gate, 3, 4, VornDirection::North);
    rig.records[gate] = {travelRecord(travelAt(0), 0x11, {10})};

    const VornEventExecutionSuspended shown = travelSuspended(rig.begin());
    EXPECT_EQ(shown.request.kind, VornPresentationKind::entrance);
    // Unlike the service on map 28, an entrance needs no acknowledgement, so a plain resume takes
    // the party through. entranceSite is true here and false there.
    EXPECT_EQ(shown.request.requirement, VornPresentationResponseRequirement::none);
    EXPECT_TRUE(shown.request.entranceSite);
    EXPECT_EQ(shown.request.entranceService, std::optional<std::uint8_t>(10));

    const VornEventExecutionCompleted done = travelCompleted(rig.resume(shown.state));
    EXPECT_EQ(done.camera, VornCamera(inside, 1, 4, VornDirection::East));
    EXPECT_EQ(done.inputClearCount, 1u);
    EXPECT_TRUE(rig.world->presentation.refreshRequested);
    EXPECT_FALSE(rig.world->presentation.refreshing);
}

TEST(VornEventTravelSteps, townServiceRefusals) {
    struct Case {
        std::function<void(VornEventExecutionState&)> change;
        TravelKind kind;
        std::string message;
    };
    // Each change spoils one condition of a service that is otherwise accepted: a lock just
    // picked, gold already staged, or a camera on another map than the one the script belongs to.
    const std::vector<Case> cases{
        {[](VornEventExecutionState& state) { state.lockPicked = true; }, TravelKind::UnsupportedExecutionContext,
         "Town service after a picked lock is not supported yet"},
        {[](VornEventExecutionState& state) { state.staging.gold = 5; }, TravelKind::UnsupportedOperand,
         "Town service is outside the admitted service Event"},
        {[](VornEventExecutionState& state) { state.camera.map = kTravelHome; }, TravelKind::UnsupportedOperand,
         "Town service is outside the admitted service Event"},
    };
    const VornMapIdentity tavern{VornSide::Hollin, 28};
    for (const Case& c : cases) {
        TravelRig rig;
        rig.addMap(MapValue::indoor(tavern));
        rig.camera = VornCamera(tavern, 3, 4, VornDirection::North);
        // Map and operand are those of the service that succeeds above, so a refusal can only come
        // from the change. The display in front gives the test a suspended state to change.
        rig.records[tavern] = {travelPause(travelAt(0)), travelRecord(travelAt(1), 0x11, {3})};
        VornEventExecutionState state = travelSuspended(rig.begin()).state;
        c.change(state);
        const VornEventExecutionError error = travelError(rig.resume(state));
        EXPECT_EQ(error.kind, c.kind) << c.message;
        EXPECT_EQ(error.message, c.message);
    }
}

// World half, audio and endings.

TEST(VornEventTravelSteps, flippingTheWorldNeedsADetachedWorld) {
    TravelRig rig;
    // The flip is the event's first record, so the refusal must come from begin, with no
    // presentation before it.
    rig.world->detached = false;
    rig.records[kTravelHome] = {travelRecord(travelAt(0), 0x3B, {1})};
    const VornEventExecutionError error = travelError(rig.begin());
    EXPECT_EQ(error.kind, TravelKind::UnsupportedExecutionContext);
    EXPECT_EQ(error.message, "FlipWorld requires a detached world");
}

TEST(VornEventTravelSteps, anUnplayableVoiceIsShownAsANoticeWhenEffectsAreOn) {
    TravelRig rig;
    rig.records[kTravelHome] = {travelRecord(travelAt(0), 0x28, {6}), travelPause(travelAt(1))};

    const VornEventExecutionSuspended notice = travelSuspended(rig.begin());
    EXPECT_EQ(notice.request.kind, VornPresentationKind::audioCue);
    EXPECT_EQ(notice.request.requirement, VornPresentationResponseRequirement::none);
    EXPECT_EQ(notice.request.text, "Voice audio not supported yet");
    EXPECT_EQ(notice.state.address.line, 1u);

    const VornEventExecutionSuspended next = travelSuspended(rig.resume(notice.state));
    EXPECT_EQ(next.request.kind, VornPresentationKind::text);
    EXPECT_TRUE(rig.voices.empty());
}

TEST(VornEventTravelSteps, soundCuesPlayOnlyWithEffectsOn) {
    for (const std::uint8_t effectsOn : {1, 0}) {
        TravelRig rig;
        // Only the first option changes between the two runs, so the difference in what plays
        // comes from it alone.
        rig.party.soundOptions = VornSoundOptions{effectsOn, 1, 0, 1};
        rig.records[kTravelHome] = {travelRecord(travelAt(0), 0x28, {6}), travelRecord(travelAt(1), 0x28, {3}),
                                    travelRecord(travelAt(2), 0x06, {12})};
        VornEventExecutionResult result = rig.begin();
        // With effects on, voice 6 suspends with its notice and needs one more resume. With
        // effects off it is passed over, so begin already runs all three cues to the end.
        if (effectsOn) result = rig.resume(travelSuspended(result).state);
        travelCompleted(result);
        EXPECT_EQ(rig.voices, effectsOn ? std::vector<unsigned>{3} : std::vector<unsigned>{});
        EXPECT_EQ(rig.effects, effectsOn ? std::vector<unsigned>{12} : std::vector<unsigned>{});
    }
}

TEST(VornEventTravelSteps, aCdCueAlwaysWaitsOnceAndIsKeptForLaterPages) {
    TravelRig rig;
    rig.party.soundOptions = VornSoundOptions{0, 0, 0, 0};
    // After the first byte, 7, come two words with the low byte first: 0x34, 0x12 gives 0x1234 and
    // 0x05, 0x00 gives 5. With all sound options at 0, the wait cannot depend on them.
    rig.records[kTravelHome] = {travelRecord(travelAt(0), 0x3C, {7, 0x34, 0x12, 0x05, 0x00})};

    const VornEventExecutionSuspended wait = travelSuspended(rig.begin());
    EXPECT_EQ(wait.request.kind, VornPresentationKind::audioCue);
    EXPECT_TRUE(wait.request.text.empty());
    // The cue stays in the suspended state and not only in the request, so it is still there after
    // this wait.
    EXPECT_EQ(wait.state.speech, (VornEventCdSpeech{7, 0x1234, 5}));
    EXPECT_EQ(wait.state.address.line, 1u);
    travelCompleted(rig.resume(wait.state));
}

TEST(VornEventTravelSteps, audioAtLine255OverflowsBeforeItPlays) {
    for (const std::uint8_t opcode : {0x28, 0x06, 0x3C}) {
        TravelRig rig;
        // The CD cue takes five operand bytes and the other two take one. Well-formed operands
        // make sure that the line is what gets refused.
        const std::vector<std::uint8_t> operands = opcode == 0x3C ? std::vector<std::uint8_t>{1, 0, 0, 0, 0}
                                                                  : std::vector<std::uint8_t>{3};
        rig.records[kTravelHome] = {travelPause(travelAt(0)), travelRecord(travelAt(255), opcode, operands)};
        VornEventExecutionState state = travelSuspended(rig.begin()).state;
        // The line is set by hand, as no record leads there. Audio cues step to the following
        // line, and there is none after 255, so the check has to come before the sound: a refused
        // cue must not be heard.
        state.address.line = 255;
        const VornEventExecutionError error = travelError(rig.resume(state));
        EXPECT_EQ(error.kind, TravelKind::LineOverflow) << int(opcode);
        EXPECT_EQ(error.message, "audio sequential event line overflow");
        EXPECT_TRUE(rig.voices.empty());
        EXPECT_TRUE(rig.effects.empty());
    }
}

TEST(VornEventTravelSteps, theEndingKindsCompleteWithTheirEnding) {
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> cases{{0x1E, 0}, {0x39, 1}, {0x3A, 2}};
    for (const auto& [opcode, ending] : cases) {
        TravelRig rig;
        // The display after the ending is a trap: an ending that let the event run on would
        // suspend there, and travelCompleted would fail.
        rig.records[kTravelHome] = {travelRecord(travelAt(0), opcode), travelPause(travelAt(1))};
        const VornEventExecutionCompleted done = travelCompleted(rig.begin());
        EXPECT_EQ(done.ending, std::optional<std::uint32_t>(ending)) << int(opcode);
    }
}

TEST(VornEventTravelSteps, underAPublicationCuesPlayThroughItAndThePyramidNeedsADetachedWorld) {
    TravelRig rig;
    const VornMapIdentity from{VornSide::Hollin, 49};
    rig.addMap(MapValue::indoor(from));
    rig.world->detached = false;
    rig.camera = VornCamera(from, 3, 4, VornDirection::North);
    rig.records[from] = {travelRecord(travelAt(0), 0x06, {12}), travelRecord(travelAt(1), 0x28, {3}),
                         travelRecord(travelAt(2), 0x11, {12})};
    const VornEventScript script = rig.scripts(from);
    // The publication takes the event as a file value, so the rig's script is copied field by
    // field. Both then describe the same records.
    const VornEventFile file{script.identity, script.resourceName, script.present, script.records()};
    // The guard is given the same world, party, camera and flags that the interpreter runs on, and
    // it has to exist before the publication that uses it.
    VornRestoreGuard guard(*rig.world, rig.party, rig.camera, rig.flags);
    std::vector<unsigned> published;
    VornEventPublication publication([&published](unsigned effect) { published.push_back(effect); },
                                     [&published](unsigned voice) { published.push_back(100 + voice); }, guard, file,
                                     [] {});

    // Calls the interpreter directly in order to hand it the publication as the last argument.
    const VornEventExecutionError error = travelError(
        rig.interpreter.begin(rig.camera, rig.party, rig.flags, *rig.world, rig.scripts, rig.texts, 0, &publication));

    EXPECT_EQ(error.kind, TravelKind::UnsupportedExecutionContext);
    EXPECT_EQ(error.message, "Pyramid requires a travel candidate");
    EXPECT_EQ(published, (std::vector<unsigned>{12, 103}));
    EXPECT_TRUE(rig.effects.empty());  // the interpreter's own hooks stay quiet
    EXPECT_TRUE(rig.voices.empty());
}

// Finishing with a change of map, as the arena leaves.

TEST(VornEventTravelSteps, finishingWithATransitionMovesThePartyAndCompletes) {
    struct Case {
        bool toRunDestination;
        VornCamera expected;
    };
    // Without the run destination the party arrives at (12, 4) facing West. With it, it arrives at
    // (9, 10), the same cell the mirror falls back to, but facing East.
    const std::vector<Case> cases{{false, VornCamera(kTravelAway, 12, 4, VornDirection::West)},
                                  {true, VornCamera(kTravelAway, 9, 10, VornDirection::East)}};
    for (const Case& c : cases) {
        TravelRig rig;
        rig.records[kTravelHome] = {travelPause(travelAt(0))};
        VornEventExecutionState state = travelSuspended(rig.begin()).state;
        // Built directly on a suspended state, as no record here leads to this ending. The null at
        // the end means that no publication takes part.
        VornEventStep step{rig.interpreter, state, rig.party, *rig.world, rig.scripts, rig.texts, nullptr};

        const VornEventExecutionCompleted done = travelCompleted(step.finishWithTransition(5, c.toRunDestination));

        EXPECT_EQ(done.camera, c.expected);
        EXPECT_EQ(done.inputClearCount, 1u);
        EXPECT_EQ(done.inputClearCode, 62864u);
        // The transition must leave nothing pending in the state, or a completed event would still
        // seem to wait for an answer.
        EXPECT_FALSE(state.pending.has_value());
    }
}

TEST(VornEventTravelSteps, finishingOnARefusedMapThrowsItsReason) {
    TravelRig rig;
    rig.records[kTravelHome] = {travelPause(travelAt(0))};
    VornEventExecutionState state = travelSuspended(rig.begin()).state;
    VornEventStep step{rig.interpreter, state, rig.party, *rig.world, rig.scripts, rig.texts, nullptr};
    EXPECT_THROW(
        {
            try {
                // Called directly, the step throws when map 9 is refused, whereas a teleport to
                // the same map ends with an error result from begin. The text is the same in both.
                step.finishWithTransition(9, false);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Destination resources are not supported yet");
                // Rethrown so that the surrounding EXPECT_THROW still sees the exception and can
                // check its type, after the text has been compared here.
                throw;
            }
        },
        std::invalid_argument);
}

}  // namespace
}  // namespace kestrin
