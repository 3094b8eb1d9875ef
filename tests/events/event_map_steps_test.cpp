// The map-changing kinds run on a detached event world: each hands its edit to
// the world and goes on, with the plain advance that leaves line 256 to the
// next turn's domain check; their own refusals come before any change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/event_interpreter.h"
#include "model/world.h"
#include "support/events/detached_event.h"
#include "support/events/event_file.h"
#include "support/formats/map_values.h"

namespace kestrin {
namespace {

using fixtures::EvtKey;
using fixtures::EvtRecord;
using fixtures::MapValue;
using MapStepKind = VornEventExecutionErrorKind;
using MapStepRig = fixtures::DetachedEventRig;

// Feeds short event records to the interpreter through a rig that owns the world, then checks both
// the result and the map state left behind. A test adds the home map where it needs one, stores
// records under that map's identity, and either starts a fresh event with begin or takes a
// standing state, adjusts it and passes it to run. The result is a variant of completion or error,
// which two helpers unpack. Successful edits are read back from the session's per-map overrides,
// and refusals must leave those empty.
constexpr VornMapIdentity kMapStepHome = fixtures::kDetachedHome;

EvtRecord mapStepRecord(std::uint8_t line, std::uint8_t opcode, std::vector<std::uint8_t> parameters = {}) {
    // The records sit on (3, 4), the party's cell, with direction byte 4, so that tests using this
    // helper vary only the line, the opcode and its parameters.
    return {3, 4, 4, line, opcode, std::move(parameters)};
}

// The home map with two objects (the first on the party's cell) and a wall
// item.
MapValue mapStepHomeMap() {
    MapValue home = MapValue::indoor(kMapStepHome);
    // The counts set the limits used below: with two objects, indices 0 and 1 are live and 2 is
    // the first one past them, while wall item 0 is the only one the map has.
    home.object(3, 4, 0, 20).object(6, 6, 1, 21).wallItem(2, 2, 0, 5).monster(1, 1, 0, 0);
    return home;
}

// The home map with its monsters staged, as a visited map has them.
void mapStepStage(MapStepRig& rig) {
    // The map has to be added first, since the staging call reads both its object file and its
    // monster records back from the world. The records are copied, so the argument does not alias
    // the world's own list while that is being staged.
    rig.addMap(mapStepHomeMap());
    const std::vector<VornMonsterRecord> records = rig.world->monsterRecords[0];
    rig.world->stageMapMonsters(rig.world->objectFile(kMapStepHome), records);
}

VornEventExecutionError mapStepError(const VornEventExecutionResult& result) {
    const auto* error = std::get_if<VornEventExecutionError>(&result);
    EXPECT_NE(error, nullptr) << "result index " << result.index();
    // The EXPECT above does not stop the test, so a default error is returned instead of
    // dereferencing null; the caller's own checks then run against that empty value.
    return error != nullptr ? *error : VornEventExecutionError{};
}

VornEventExecutionCompleted mapStepCompleted(const VornEventExecutionResult& result) {
    // Reports the interpreter's own message when a step was refused, which says more than the
    // variant index printed below.
    if (const auto* error = std::get_if<VornEventExecutionError>(&result)) ADD_FAILURE() << error->message;
    const auto* completed = std::get_if<VornEventExecutionCompleted>(&result);
    EXPECT_NE(completed, nullptr) << "result index " << result.index();
    return completed != nullptr ? *completed : VornEventExecutionCompleted{};
}

TEST(VornEventMapSteps, editsReachTheWorldAndTheEventGoesOn) {
    MapStepRig rig;
    rig.records[kMapStepHome] = {
        mapStepRecord(0, 0x0B, {1, 7, 8}),             // MoveObj 1 to (7, 8)
        mapStepRecord(1, 0x22, {0, 9, 9}),             // MoveWallObj 0 to (9, 9)
        mapStepRecord(2, 0x33, {0, 1}),                // ExchObj 0 and 1
        mapStepRecord(3, 0x24, {2, 3}),                // AlterHed
        mapStepRecord(4, 0x10, {0, 5, 5, 0}),          // Spawn slot 0 at (5, 5)
    };
    mapStepStage(rig);
    const VornEventExecutionCompleted done = mapStepCompleted(rig.begin());
    // One instruction is counted for each record, which shows that no edit ended the event early.
    EXPECT_EQ(done.instructions, 5u);

    const VornMapState* state = rig.world->session.maps.find(kMapStepHome);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->objectOverrides.empty());
    ASSERT_EQ(state->wallItemOverrides.size(), 1u);
    // The override is keyed by map and item index and holds the new position; the map's own wall
    // item is not what gets compared.
    EXPECT_EQ(state->wallItemOverrides[0], (VornWallItemOverride{{kMapStepHome, 0}, 9, 9}));
    ASSERT_TRUE(rig.world->session.heads.has_value());
    EXPECT_EQ(rig.world->headIndicators(rig.camera), (VornHeadIndicators{2, 3}));
    // Slot 0 is the one the home map's monster was staged in, with coordinates 1 and 1, so finding
    // 5 and 5 there shows that Spawn's write arrived.
    const VornActor& spawned = rig.world->session.regionalActors(kMapStepHome).at(0);
    EXPECT_EQ(spawned.x, 5);
    EXPECT_EQ(spawned.y, 5);
}

TEST(VornEventMapSteps, removeWithoutAnObjectDisablesTheCellAndStartsItOver) {
    MapStepRig rig;
    // No object is placed on the cell here, so Remove has none to take away and turns to the
    // cell's events instead.
    rig.records[kMapStepHome] = {mapStepRecord(0, 0x0E), mapStepRecord(1, 0x01, {0})};
    const VornEventExecutionCompleted done = mapStepCompleted(rig.begin());
    // Line 0 again finds every record of the cell switched off: they run as
    // no-ops until the cell's lines end.
    EXPECT_EQ(done.instructions, 3u);
    const VornMapState* state = rig.world->session.maps.find(kMapStepHome);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->disabledEvents.size(), 2u);
}

TEST(VornEventMapSteps, refusalsComeBeforeAnyChange) {
    struct Case {
        const char* name;
        std::vector<EvtRecord> records;
        // The hook receives both the rig and the state because some refusals depend on the world
        // (detached or not) and others on the running event (a picked lock, the current line).
        std::function<void(MapStepRig&, VornEventExecutionState&)> setUp;
        MapStepKind kind;
        std::string message;
    };
    const auto none = [](MapStepRig&, VornEventExecutionState&) {};
    const auto plainWorld = [](MapStepRig& rig, VornEventExecutionState&) { rig.world->detached = false; };
    const auto picked = [](MapStepRig&, VornEventExecutionState& state) { state.lockPicked = true; };
    // Kind and message are both checked since several cases share a kind: a plain world and a
    // picked lock each give UnsupportedExecutionContext and differ only in the text.
    const std::vector<Case> cases{
        {"MoveObj in a plain world", {mapStepRecord(0, 0x0B, {1, 7, 8})}, plainWorld,
         MapStepKind::UnsupportedExecutionContext, "MoveObj publication is not supported yet in this context"},
        {"MoveObj after a pick", {mapStepRecord(0, 0x0B, {1, 7, 8})}, picked, MapStepKind::UnsupportedExecutionContext,
         "MoveObj after a picked lock is not supported yet"},
        {"ExchObj in a plain world", {mapStepRecord(0, 0x33, {0, 1})}, plainWorld,
         MapStepKind::UnsupportedExecutionContext, "ExchObj requires a detached Event"},
        {"ExchObj past the objects", {mapStepRecord(0, 0x33, {0, 2})}, none, MapStepKind::UnsupportedOperand,
         "ExchObj index outside the live object count is not supported yet"},
        {"ExchObj at line 255", {{3, 4, 4, 255, 0x33, {0, 1}}},
         [](MapStepRig&, VornEventExecutionState& state) { state.address.line = 255; }, MapStepKind::LineOverflow,
         "ExchObj sequential line overflow"},
        {"wall item 91", {mapStepRecord(0, 0x22, {91, 1, 1})}, none, MapStepKind::UnsupportedOperand,
         "MoveWallObj index outside the allocated wall slots is not supported yet"},
        {"Remove of the object after a pick", {mapStepRecord(0, 0x0E)}, picked,
         MapStepKind::UnsupportedExecutionContext, "Remove after a picked lock is not supported yet"},
    };
    for (const Case& c : cases) {
        // Each case gets a new rig, so a change leaked by one cannot hide in or spoil the next.
        MapStepRig rig;
        rig.addMap(mapStepHomeMap());
        rig.records[kMapStepHome] = c.records;
        // A state that has dispatched before runs without the preflight,
        // which would refuse some of these up front.
        VornEventExecutionState state = rig.standing();
        c.setUp(rig, state);
        const VornEventExecutionError error = mapStepError(rig.run(state));
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        const VornMapState* map = rig.world->session.maps.find(kMapStepHome);
        // A map with no state entry at all counts as unchanged, because an entry need not exist
        // until something is edited.
        EXPECT_TRUE(map == nullptr || (map->objectOverrides.empty() && map->wallItemOverrides.empty() &&
                                       map->disabledEvents.empty() && map->disabledObjects.empty()))
            << c.name;
    }
}

TEST(VornEventMapSteps, theWallItemSlotsEndAt90) {
    MapStepRig rig;
    rig.addMap(mapStepHomeMap());
    // Two limits meet here. The interpreter accepts slots up to 90 and refuses 91, as the case
    // above shows, while the map has only item 0; an accepted slot with no item behind it
    // completes without an error.
    rig.records[kMapStepHome] = {mapStepRecord(0, 0x22, {90, 1, 1})};
    mapStepCompleted(rig.begin());  // past the map's wall items: the world does nothing
}

TEST(VornEventMapSteps, outdoorCellFlagsStayOnTheirMap) {
    struct Case {
        std::int8_t x;
        bool refused;
    };
    // 15 is the last column accepted and 16 the first refused. The -1 is stored in the record as
    // the byte 0xFF and must be refused as well; y stays at 2, so x alone decides the outcome.
    for (const Case& c : std::vector<Case>{{15, false}, {16, true}, {-1, true}}) {
        MapStepRig rig;
        rig.addMap(MapValue::outdoor(kMapStepHome));
        rig.records[kMapStepHome] = {mapStepRecord(0, 0x23, {static_cast<std::uint8_t>(c.x), 2, 1})};
        VornEventExecutionState state = rig.standing();
        const VornEventExecutionResult result = rig.run(state);
        if (c.refused) {
            const VornEventExecutionError error = mapStepError(result);
            EXPECT_EQ(error.kind, MapStepKind::UnsupportedOperand) << int(c.x);
            EXPECT_EQ(error.message, "Outdoor AlterCellFlag neighbour operand is not supported yet");
        } else {
            mapStepCompleted(result);
        }
    }
}

TEST(VornEventMapSteps, indoorCellFlagsGoToTheWorldWhateverTheirCoordinates) {
    MapStepRig rig;
    // The same x of 16 that the outdoor test sees refused as UnsupportedOperand gets past that
    // check indoors. PresentationFailed shows that the failure came later, when the edit was
    // handed on.
    rig.records[kMapStepHome] = {mapStepRecord(0, 0x23, {16, 2, 1})};
    const VornEventExecutionError error = mapStepError(rig.run(rig.standing()));
    EXPECT_EQ(error.kind, MapStepKind::PresentationFailed);
    EXPECT_EQ(error.message, "AlterCellFlag has no physical DAT cell");
}

TEST(VornEventMapSteps, theirPlainAdvanceLeavesLine256ToTheNextTurn) {
    // Unlike ExchObj, these opcodes do not check for overflow. They carry out their step, the
    // address moves from 255 to 256, and only the next turn's lookup rejects it, so the error
    // names the address reached and not the record that ran.
    for (const EvtRecord& record : {EvtRecord{3, 4, 4, 255, 0x10, {0, 5, 5, 0}}, EvtRecord{3, 4, 4, 255, 0x13, {5, 5, 4, 1}},
                                    EvtRecord{3, 4, 4, 255, 0x18, {0, 0}}}) {
        MapStepRig rig;
        // Spawn, the 0x10 record, writes to a monster slot, so the map's monsters are staged
        // before the run.
        mapStepStage(rig);
        rig.records[kMapStepHome] = {record};
        VornEventExecutionState state = rig.standing();
        state.address.line = 255;
        const VornEventExecutionError error = mapStepError(rig.run(state));
        // The cast makes the opcode print as a number; a std::uint8_t streamed directly would come
        // out as a character.
        EXPECT_EQ(error.kind, MapStepKind::InvalidJumpTarget) << int(record.opcode);
        EXPECT_EQ(error.message, "logical event address is outside the lookup domain");
        EXPECT_EQ(error.target, (VornEventExecutionAddress{kMapStepHome, 3, 4, 256}));
    }
}

TEST(VornEventMapSteps, aRefusedRemovalIsAnInvalidRemoveContext) {
    MapStepRig rig;
    rig.addMap(mapStepHomeMap());
    rig.records[kMapStepHome] = {mapStepRecord(0, 0x0E)};
    VornEventExecutionState state = rig.standing();
    // Index 0 also exists on the home map, on the party's own cell, so only the map part of the
    // identity can cause the refusal.
    state.selectedObject = VornObjectIdentity{{VornSide::Hollin, 5}, 0};  // an object of another map
    const VornEventExecutionError error = mapStepError(rig.run(state));
    EXPECT_EQ(error.kind, MapStepKind::InvalidRemoveContext);
    EXPECT_EQ(error.message, "selected object belongs to another physical map/side");
}

}  // namespace
}  // namespace kestrin
