// Event-driven world edits: objects moved, exchanged, opened and removed,
// wall items moved, walls and surfaces altered, barriers, event records
// replaced or switched off, head indicators and tavern tips; every refusal
// leaves the overrides as they were. Remove under a publication runs over a
// real restore guard.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/remove_publication.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/events/event_file.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_changes.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::EvtRecord;
using fixtures::MapValue;

// Indoor map 4 has indoor map 5 to the east (and is its west neighbour) and outdoor map 6 to the north;
// outdoor map 20 has outdoor map 21 to the east, outdoor map 22 none.
constexpr VornMapIdentity kEditsMap{VornSide::Hollin, 4};
// Each edited cell lies near a border on purpose: map 4's cell (15, 3) touches this map's cell (0,
// 3), so an edit at x 16 or a barrier facing east from x 15 lands here, in this map's own state.
constexpr VornMapIdentity kEditsEastMap{VornSide::Hollin, 5};
constexpr VornMapIdentity kEditsNorthMap{VornSide::Hollin, 6};
// Shares the number 4 with the Hollin map. An identity is the pair of side and number, so the two
// keep separate overrides and an object of one is refused on the other.
constexpr VornMapIdentity kEditsUmbraneMap{VornSide::Umbrane, 4};
constexpr VornMapIdentity kEditsOutdoor{VornSide::Umbrane, 20};
constexpr VornMapIdentity kEditsOutdoorEast{VornSide::Umbrane, 21};
constexpr VornMapIdentity kEditsLoneOutdoor{VornSide::Umbrane, 22};

// Objects of map 4 (and of Umbrane map 4, the same file): 0 a closed Hollin
// chest (id 16) at (2, 3); 1 a plain object (id 40) at (5, 5); 2 a bound
// chest (id 73) at (5, 5). Ids 62 (slots 3 and 5) and 119 (slot 4) sit in
// the table unplaced.
fixtures::MobFile editsObjects() {
    // The order of the object calls fixes the indices that the tests name. The identity given here
    // does not reach the caller, because just the mob part is returned; that is why one function
    // can serve both sides.
    MapValue value = MapValue::indoor(kEditsMap);
    value.object(2, 3, 0, 16).object(5, 5, 1, 40).object(5, 5, 2, 73);
    // Two wall items give indices 0 and 1. Any higher slot below the allocated limit exists but is
    // unused, which the wall item test relies on with slot 40.
    value.wallItem(1, 1, 0, 9).wallItem(7, 7, 1, 9);
    // Id 62 stands in two slots so that a test can tell the first match, slot 3, from a later one,
    // slot 5.
    value.mob.objectSprites[3] = 62;
    value.mob.objectSprites[4] = 119;
    value.mob.objectSprites[5] = 62;
    return value.mob;
}

// Records of map 4: at (2, 3) line 0 for every facing; line 1 facing north
// a CD speech line followed by a sound record of another cell; line 1
// facing east; and one record at (2, 4).
std::vector<EvtRecord> editsRecords() {
    // A record's position in this list is its event index, so inserting one shifts the expected
    // values of many tests. The fields are x, y, facing, line, opcode and parameters, and facing 4
    // matches whichever way the party looks. Record 2 must directly follow record 1, since the
    // speech line rule goes by position and not by cell.
    return {
        {2, 3, 4, 0, 0x01, {1}}, {2, 3, 0, 1, 0x3C, {3}}, {9, 9, 0, 0, 0x06, {2}},
        {2, 3, 1, 1, 0x01, {4}}, {2, 4, 4, 0, 0x01, {5}},
    };
}

// A fresh world per test, with its loaders, one event file for map 4 and a camera on (2, 3), the
// cell that holds object 0 and records 0, 1 and 3. Tests change the state directly to set a scene
// and then call the edit under test.
struct EditsWorld {
    // Most edits are refused unless the world is detached, so that is the default. Tests pass
    // false to see the refusal, or for calls that work on a live world, such as Remove and the
    // tavern tip.
    explicit EditsWorld(bool detachedForEvent = true) {
        // The four walls of (2, 3) all differ, so a wrong index shows up in the result. Flags 0x12
        // carry surface 2 in the low three bits and one more bit, 0x10, that a surface change has
        // to preserve.
        loaders.maps[kEditsMap] = MapValue::indoor(kEditsMap)
                                      .neighbour(VornDirection::East, 5)
                                      .neighbour(VornDirection::North, 6)
                                      .indoorWalls(2, 3, {1, 2, 3, 4})
                                      .cellFlags(2, 3, 0x12)
                                      .head(1, 3, 7, 8)
                                      .build();
        // Walls 5 to 8 do not occur on map 4's cell, so a test can tell which map and which wall
        // an edit across the border has touched.
        loaders.maps[kEditsEastMap] =
            MapValue::indoor(kEditsEastMap).neighbour(VornDirection::West, 4).indoorWalls(0, 3, {5, 6, 7, 8}).build();
        loaders.maps[kEditsNorthMap] = MapValue::outdoor(kEditsNorthMap).build();
        loaders.maps[kEditsUmbraneMap] = MapValue::indoor(kEditsUmbraneMap).build();
        loaders.maps[kEditsOutdoor] =
            MapValue::outdoor(kEditsOutdoor).neighbour(VornDirection::East, 21).outdoorLayers(3, 3, {1, 2, 3, 4}).build();
        loaders.maps[kEditsOutdoorEast] = MapValue::outdoor(kEditsOutdoorEast).build();
        loaders.maps[kEditsLoneOutdoor] = MapValue::outdoor(kEditsLoneOutdoor).build();
        // Both maps get the same object contents under different identities, so a difference in
        // the chest test can come only from the side.
        loaders.objects[kEditsMap] = fixtures::objectFileValue(kEditsMap, editsObjects());
        loaders.objects[kEditsUmbraneMap] = fixtures::objectFileValue(kEditsUmbraneMap, editsObjects());
        loaders.objects[kEditsEastMap].identity = kEditsEastMap;  // its MOB resource is absent
        world = loaders.world();
        if (detachedForEvent) {
            vornWatchedStore(world->detached, true);
        }
    }

    // Creates the map's state when there is none yet, as the tests that push into a fresh world
    // need. A test that asks whether an edit created state must use session.maps.find instead, or
    // it would create the state itself.
    VornMapState& state(VornMapIdentity map = kEditsMap) { return world->session.maps.state(map); }
    // Reads the walls as the world presents them, with overrides applied, and not the loaded
    // values. The cell must exist and be an indoor one: the sample is dereferenced unchecked, and
    // std::get throws for outdoor layers.
    std::array<std::uint8_t, 4> indoorWalls(VornMapIdentity map, int x, int y) {
        return std::get<VornIndoorWalls>(world->sampleCell(map, x, y)->cell->walls).walls;
    }
    std::array<std::uint8_t, 4> outdoorLayers(VornMapIdentity map, int x, int y) {
        return std::get<VornOutdoorLayers>(world->sampleCell(map, x, y)->cell->walls).layers;
    }

    // Declared before the world so that it is destroyed after it. The world still draws on these
    // loaders after construction, which lets a test replace a map or object file as long as it
    // does so before the first read.
    CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornEventFile events = fixtures::eventFileValue(kEditsMap, editsRecords());
    VornCamera camera{kEditsMap, 2, 3, VornDirection::North};
};

// Builds the identity without looking whether such an object exists; the refusal cases use indices
// 3 and 7 for objects that the file does not have.
VornObjectIdentity editsObject(std::uint64_t index, VornMapIdentity map = kEditsMap) {
    return {map, index};
}

VornEventIdentity editsEvent(std::uint64_t index) {
    return {kEditsMap, index};
}

// One table covers the refusals of many edits. An edit must test its arguments before it writes,
// because the comparison at the end catches a half-made change as well as a wrong message.
TEST(VornWorldEdits, everyRefusalHasItsKindAndMessageAndChangesNothing) {
    using Edit = std::function<void(EditsWorld&)>;
    // The lambdas capture this by reference, so it has to outlive the table and the loop that runs
    // it.
    const VornHeadIndicators heads{};
    struct Case {
        const char* name;
        bool detached;
        Edit edit;
        const char* expected;
    };
    // The operands sit just past their limits: 128 and -129 frame the signed byte, wall index 5
    // follows 4, which means all four walls, and value 16 no longer fits four bits. AlterMap
    // accepts x 16 as the neighbour's column, so its case goes to 32. The expected text is the
    // exception kind, a colon and the message.
    const std::vector<Case> cases = {
        {"MoveObj attached", false, [](EditsWorld& w) { w.world->applyMoveObject(editsObject(1), 1, 1); },
         "invalid argument: MoveObj requires a detached Event and signed-byte coordinates"},
        {"MoveObj x 128", true, [](EditsWorld& w) { w.world->applyMoveObject(editsObject(1), 128, 1); },
         "invalid argument: MoveObj requires a detached Event and signed-byte coordinates"},
        {"MoveObj missing object", true, [](EditsWorld& w) { w.world->applyMoveObject(editsObject(3), 1, 1); },
         "invalid argument: selected original object index does not exist"},
        {"ExchObj attached", false, [](EditsWorld& w) { w.world->applyExchangeObjects(kEditsMap, 0, 1); },
         "invalid argument: ExchObj requires a detached Event"},
        {"ExchObj index", true, [](EditsWorld& w) { w.world->applyExchangeObjects(kEditsMap, 0, 3); },
         "invalid argument: ExchObj index outside the live object count is not supported yet"},
        {"chest attached", false, [](EditsWorld& w) { w.world->applyOpenChest(editsObject(0)); },
         "invalid argument: The chest rule requires a detached Event"},
        {"MoveWallObj attached", false,
         [](EditsWorld& w) { w.world->applyMoveWallObject({kEditsMap, 0}, 1, 1); },
         "invalid argument: MoveWallObj requires a detached Event and signed-byte coordinates"},
        {"MoveWallObj y -129", true, [](EditsWorld& w) { w.world->applyMoveWallObject({kEditsMap, 0}, 1, -129); },
         "invalid argument: MoveWallObj requires a detached Event and signed-byte coordinates"},
        {"MoveWallObj index 91", true, [](EditsWorld& w) { w.world->applyMoveWallObject({kEditsMap, 91}, 1, 1); },
         "invalid argument: MoveWallObj index is outside the allocated wall slots"},
        {"MoveWallObj without object file", true,
         [](EditsWorld& w) { w.world->applyMoveWallObject({kEditsEastMap, 0}, 1, 1); },
         "invalid argument: MoveWallObj index is outside the allocated wall slots"},
        {"AlterMap attached", false, [](EditsWorld& w) { w.world->applyAlterMap(kEditsMap, 1, 1, 0, 1); },
         "invalid argument: Invalid AlterMap owner or operands"},
        {"AlterMap wall index 5", true, [](EditsWorld& w) { w.world->applyAlterMap(kEditsMap, 1, 1, 5, 1); },
         "invalid argument: Invalid AlterMap owner or operands"},
        {"AlterMap value 16", true, [](EditsWorld& w) { w.world->applyAlterMap(kEditsMap, 1, 1, 0, 16); },
         "invalid argument: Invalid AlterMap owner or operands"},
        {"AlterMap x 32", true, [](EditsWorld& w) { w.world->applyAlterMap(kEditsMap, 32, 1, 0, 1); },
         "invalid argument: AlterMap has no physical DAT cell"},
        {"AlterCellFlag attached", false, [](EditsWorld& w) { w.world->applyAlterCellFlag(kEditsMap, 1, 1, 1); },
         "logic error: AlterCellFlag requires a detached Event"},
        {"AlterCellFlag outdoor x 16", true,
         [](EditsWorld& w) { w.world->applyAlterCellFlag(kEditsOutdoor, 16, 1, 1); },
         "invalid argument: Outdoor AlterCellFlag neighbour operand is unverified"},
        {"AlterCellFlag outdoor 16", true, [](EditsWorld& w) { w.world->applyAlterCellFlag(kEditsOutdoor, 1, 1, 16); },
         "invalid argument: AlterCellFlag surface is outside its cell encoding"},
        {"AlterCellFlag indoor 8", true, [](EditsWorld& w) { w.world->applyAlterCellFlag(kEditsMap, 1, 1, 8); },
         "invalid argument: AlterCellFlag surface is outside its cell encoding"},
        {"AlterCellFlag indoor off the map", true,
         [](EditsWorld& w) { w.world->applyAlterCellFlag(kEditsMap, -1, 1, 2); },
         "invalid argument: AlterCellFlag has no physical DAT cell"},
        {"barrier attached", false, [](EditsWorld& w) { w.world->setBarrier(w.camera, 1, false); },
         "logic error: Barrier changes require detached capability"},
        {"barrier value 16", true, [](EditsWorld& w) { w.world->setBarrier(w.camera, 16, false); },
         "logic error: Barrier changes require detached capability"},
        {"barrier facing 4", true,
         [](EditsWorld& w) { w.world->setBarrier(VornCamera(kEditsMap, 2, 3, VornDirection{4}), 1, false); },
         "logic error: Barrier changes require detached capability"},
        {"barrier into an outdoor map", true,
         [](EditsWorld& w) { w.world->setBarrier(VornCamera(kEditsMap, 2, 15, VornDirection::North), 1, false); },
         "invalid argument: Barrier has no two indoor faces"},
        {"barrier off the map", true,
         [](EditsWorld& w) { w.world->setBarrier(VornCamera(kEditsMap, 2, 0, VornDirection::South), 1, false); },
         "invalid argument: Barrier has no two indoor faces"},
        {"AlterEvent attached", false, [](EditsWorld& w) { w.world->applyAlterEvent(w.camera, 0, 0, w.events); },
         "invalid argument: AlterEvent replacement is unsupported"},
        {"AlterEvent another map's file", true,
         [](EditsWorld& w) {
             // The camera stands on map 4 while the file belongs to map 5. Record indices mean
             // nothing outside their own file, so the mismatch is refused although the records are
             // the same.
             w.world->applyAlterEvent(w.camera, 0, 0, fixtures::eventFileValue(kEditsEastMap, editsRecords()));
         },
         "invalid argument: AlterEvent replacement is unsupported"},
        {"AlterEvent camera off the map", true,
         [](EditsWorld& w) {
             // Unlike AlterMap, AlterEvent does not carry x 16 over into the east neighbour: the
             // camera's cell has to be on the map itself.
             w.world->applyAlterEvent(VornCamera(kEditsMap, 16, 3, VornDirection::North), 0, 0, w.events);
         },
         "invalid argument: event mutation requires the physical map/cell"},
        {"MakeNothingHere attached", false, [](EditsWorld& w) { w.world->applyMakeNothingHere(w.camera, w.events); },
         "logic error: MakeNothingHere requires a detached Event"},
        {"Remove in a journey", true,
         [](EditsWorld& w) {
             // With journeyMode 3 a null publication is refused; the publication tests below run
             // the same removal with one. The mode is set after the snapshot is taken, so the
             // final comparison holds only while WorldChanges leaves this field out.
             w.world->session.journeyMode = 3u;
             w.world->applyRemove(w.camera, editsObject(0), w.events, nullptr);
         },
         "logic error: Journey Remove requires live event authority"},
        {"Remove object of another side", true,
         [](EditsWorld& w) { w.world->applyRemove(w.camera, editsObject(0, kEditsUmbraneMap), w.events, nullptr); },
         "invalid argument: selected object belongs to another physical map/side"},
        {"Remove missing object", true,
         [](EditsWorld& w) { w.world->applyRemove(w.camera, editsObject(7), w.events, nullptr); },
         "invalid argument: selected original object index does not exist"},
        {"heads attached", false, [&heads](EditsWorld& w) { w.world->alterHeads(w.camera, heads); },
         "logic error: Head changes require a detached Event"},
        {"heads negative", true,
         [&heads](EditsWorld& w) { w.world->alterHeads(VornCamera(kEditsMap, -1, 3, VornDirection::North), heads); },
         "logic error: Head changes require a detached Event"},
        {"head reading negative", true,
         [](EditsWorld& w) { w.world->headIndicators(VornCamera(kEditsMap, 1, -3, VornDirection::North)); },
         "invalid argument: Negative head coordinate"},
        {"head reading without HED", true,
         [](EditsWorld& w) { w.world->headIndicators(VornCamera(kEditsEastMap, 1, 3, VornDirection::North)); },
         "runtime error: Primary map has no HED resource"},
        {"head reload attached", false, [](EditsWorld& w) { w.world->reloadHeads(kEditsMap); },
         "logic error: Head reload requires a detached map transition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that one edit cannot prepare or spoil the ground for the
        // next.
        EditsWorld w(c.detached);
        // Some state of every kind, so that a partial change would show.
        w.state().objectOverrides.push_back({editsObject(1), 6, 6, true, 0, false});
        // Events 4 and 3 are used so that one is switched off and the other overridden, never both
        // at once, the way AlterEvent itself leaves them.
        w.state().disabledEvents.insert(editsEvent(4));
        w.state().eventOverrides.push_back({editsEvent(3), 0x02});
        // Taken after the seeding and before the edit, so that it holds the seeded entries and any
        // loss of them counts as a change.
        const fixtures::WorldChanges before(*w.world);
        EXPECT_EQ(test::thrownWithKind([&] { c.edit(w); }), c.expected);
        EXPECT_EQ(fixtures::WorldChanges(*w.world), before);
    }
}

// The limit of 0x10000 entries is tested before an entry is added. Moving, exchanging and opening
// all create entries, so each has to make the test before its first write.
TEST(VornWorldEdits, tooManyObjectOverridesIsRefusedBeforeAnyChange) {
    EditsWorld w;
    // 65536 overrides of another map: the limit counts every map.
    std::vector<VornObjectOverride>& others = w.state(kEditsEastMap).objectOverrides;
    // The indices need no matching objects, because these entries are just counted. Map 4 has none
    // of its own, so each edit below would have to add entry 65537 or a later one.
    for (std::uint64_t i = 0; i < 0x10000; ++i) {
        others.push_back({{kEditsEastMap, i}, 0, 0, false, 0, false});
    }
    const fixtures::WorldChanges before(*w.world);
    for (const auto& edit : std::vector<std::function<void()>>{
             [&] { w.world->applyMoveObject(editsObject(1), 1, 1); },
             [&] { w.world->applyExchangeObjects(kEditsMap, 0, 1); },
             [&] { w.world->applyOpenChest(editsObject(0)); },
         }) {
        EXPECT_EQ(test::thrownWithKind(edit), "invalid argument: Too many object overrides");
    }
    EXPECT_EQ(fixtures::WorldChanges(*w.world), before);
    // The mirrors are written along with a move, so an entry here would show that the presentation
    // was touched before the refusal.
    EXPECT_TRUE(w.world->presentation.objectMirrors.empty());
    // Replacing an existing entry adds nothing and passes.
    others.pop_back();
    // After the pop 65535 entries remain, and this one brings the total back to 65536, the full
    // limit. The move then succeeds because object 1 already has an entry that can be overwritten.
    w.state().objectOverrides.push_back({editsObject(1), 6, 6, false, 0, false});
    w.world->applyMoveObject(editsObject(1), 7, 7);
    EXPECT_EQ(w.world->effectiveObject(editsObject(1)).x, 7);
}

// A move compares its target with the place where the object stands now. The same cell toggles the
// flip, another cell leaves it alone, and a disabled object counts as standing nowhere, so its own
// cell merely brings it back.
TEST(VornWorldEdits, movingAnObjectOntoItsOwnCellTurnsItUnlessItWasDisabled) {
    struct Case {
        const char* name;
        bool disabled;
        int x;
        int y;
        bool flip;
    };
    for (const Case& c : std::vector<Case>{
             {"own cell", false, 5, 5, true},
             {"another cell", false, 6, 5, false},
             {"disabled, own cell", true, 5, 5, false},
         }) {
        SCOPED_TRACE(c.name);
        EditsWorld w;
        if (c.disabled) {
            w.state().disabledObjects.insert(editsObject(1));
        }
        w.world->applyMoveObject(editsObject(1), c.x, c.y);
        // The fields are object, x, y, flip, slot and slotSet. Slot 0 with slotSet false means
        // that the loaded slot still applies, not that slot 0 was chosen.
        EXPECT_EQ(w.state().objectOverrides,
                  (std::vector<VornObjectOverride>{{editsObject(1), c.x, c.y, c.flip, 0, false}}));
        EXPECT_EQ(w.world->effectiveObjectFlip(editsObject(1)), c.flip);
        // The presentation keeps a copy of the flip that has to agree with the override. The
        // lookup with at also demands that a move writes the entry when the flip is false.
        EXPECT_EQ(w.world->presentation.objectMirrors.at(editsObject(1)), c.flip);
        EXPECT_FALSE(w.world->isObjectDisabled(editsObject(1)));  // a moved object is enabled again
    }
    // A second move onto the same cell turns it back, in the same entry.
    EditsWorld w;
    // The first move turns the object at its loaded cell (5, 5); the second finds the override
    // already at (5, 5) and turns it back, false to true to false.
    w.world->applyMoveObject(editsObject(1), 5, 5);
    w.world->applyMoveObject(editsObject(1), 5, 5);
    ASSERT_EQ(w.state().objectOverrides.size(), 1u);
    EXPECT_FALSE(w.state().objectOverrides[0].flip);
}

TEST(VornWorldEdits, movedObjectsKeepTheListSortedAndMinus128HidesOne) {
    EditsWorld w;
    // The moves come in the order 2, 0, 1 while the list must end up as 0, 1, 2, so each entry has
    // to be inserted at its place and not appended.
    w.world->applyMoveObject(editsObject(2), 1, 1);
    w.world->applyMoveObject(editsObject(0), -128, 4);
    // Here y alone is -128 and x is 127, the largest value accepted; for object 0 it is x alone.
    // One coordinate of -128 is enough to hide an object.
    w.world->applyMoveObject(editsObject(1), 127, -128);
    std::vector<std::uint64_t> order;
    for (const VornObjectOverride& entry : w.state().objectOverrides) {
        order.push_back(entry.object.index);
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2}));
    // None of the three is in disabledObjects, so the answer comes from the overridden
    // coordinates.
    EXPECT_TRUE(w.world->isObjectDisabled(editsObject(0)));
    EXPECT_TRUE(w.world->isObjectDisabled(editsObject(1)));
    EXPECT_FALSE(w.world->isObjectDisabled(editsObject(2)));
}

TEST(VornWorldEdits, exchangingAnEnabledObjectWithADisabledOneSwapsTheirPlaces) {
    EditsWorld w;
    // Object 1 is hidden through the set while its loaded place is still (5, 5). The exchange must
    // hand over (-128, -128) for it and not (5, 5).
    w.state().disabledObjects.insert(editsObject(1));
    // The flip and the slot belong to the object and stay with it, while the place travels.
    // Distinct values for both make a swap of whole entries show.
    w.state().objectOverrides.push_back({editsObject(2), 9, 9, true, 4, true});
    // This sends 0 to (-128, -128) and 1 to (2, 3). The next exchange finds 2 at (9, 9) and 0
    // hidden, so 0 comes back into sight at (9, 9) and 2 takes over the hidden place.
    w.world->applyExchangeObjects(kEditsMap, 0, 1);
    w.world->applyExchangeObjects(kEditsMap, 2, 0);
    // 0 took 1's hidden place, then 2's; 1 stands at 0's loaded place; 2 keeps
    // its flip and slot at the hidden place.
    EXPECT_EQ(w.state().objectOverrides, (std::vector<VornObjectOverride>{
                                             {editsObject(0), 9, 9, false, 0, false},
                                             {editsObject(1), 2, 3, false, 0, false},
                                             {editsObject(2), -128, -128, true, 4, true},
                                         }));
    // From here on being hidden is expressed by the coordinates alone. If index 1 stayed in the
    // set, the object would remain disabled at its new, visible place.
    EXPECT_TRUE(w.state().disabledObjects.empty());
}

TEST(VornWorldEdits, exchangingAnObjectWithItselfNeedsNoMapState) {
    EditsWorld w;
    w.world->applyExchangeObjects(kEditsMap, 1, 1);
    // Asked through find, because state would create what the test says must be absent.
    EXPECT_EQ(w.world->session.maps.find(kEditsMap), nullptr);
}

// A closed id is tied to an open id: 16 to 62 on Hollin only, 73 to 119 on both sides. Opening
// looks for the first sprite slot that holds the open id and stores that slot, not the id, in the
// override.
TEST(VornWorldEdits, theChestRuleOpensOnlyClosedChestsOfTheSide) {
    struct Case {
        const char* name;
        VornMapIdentity map;
        std::uint64_t object;
        bool opened;
        std::uint8_t slot;
    };
    for (const Case& c : std::vector<Case>{
             {"Hollin 16 opens to the first 62", kEditsMap, 0, true, 3},
             {"Umbrane 16 is no chest", kEditsUmbraneMap, 0, false, 0},
             {"73 opens to 119 on either side", kEditsUmbraneMap, 2, true, 4},
             {"plain object", kEditsMap, 1, false, 0},
         }) {
        SCOPED_TRACE(c.name);
        EditsWorld w;
        EXPECT_EQ(w.world->applyOpenChest(editsObject(c.object, c.map)), c.opened);
        const VornMapState* state = w.world->session.maps.find(c.map);
        // A refused chest may leave an empty map state behind, but no entry in it.
        if (!c.opened) {
            EXPECT_TRUE(state == nullptr || state->objectOverrides.empty());
            continue;
        }
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->objectOverrides.size(), 1u);
        const VornObjectOverride& entry = state->objectOverrides[0];
        EXPECT_TRUE(entry.slotSet);
        EXPECT_EQ(entry.slot, c.slot);
        // The chest has not been moved, so its new entry has to take over the loaded place. An
        // entry left at (0, 0) would shift the chest as a side effect of opening it.
        const VornMapEntity loaded = w.world->objectFile(c.map).entities.objects[c.object];
        EXPECT_EQ(std::pair(entry.x, entry.y), std::pair(loaded.x, loaded.y));
        // Opened once, the chest shows its open id and the rule refuses it.
        EXPECT_FALSE(w.world->applyOpenChest(editsObject(c.object, c.map)));
    }
}

TEST(VornWorldEdits, anOpenedChestKeepsItsMovedPlaceAndAdvancesItsFrame) {
    EditsWorld w;
    // The move creates the entry, so opening has to add slot 3 to it and keep (8, 8). Starting
    // again from the loaded place would throw the chest back to (2, 3).
    w.world->applyMoveObject(editsObject(0), 8, 8);
    w.world->presentation.objectFrames[editsObject(0)] = 1;
    EXPECT_TRUE(w.world->applyOpenChest(editsObject(0)));
    EXPECT_EQ(w.state().objectOverrides,
              (std::vector<VornObjectOverride>{{editsObject(0), 8, 8, false, 3, true}}));
    EXPECT_TRUE(w.world->presentation.objectStepDue);
    // The sprite id is derived through the slot: slot 3 of the table holds 62. This is also what
    // makes the chest count as opened on a second try.
    EXPECT_EQ(w.world->effectiveObject(editsObject(0)).spriteId, 62);
}

TEST(VornWorldEdits, noSlotHoldingTheOpenIdLeavesTheChestClosed) {
    EditsWorld w;
    fixtures::MobFile mob = editsObjects();
    // Both slots have to lose the 62, since with slot 3 changed alone the search would go on to
    // slot 5 and open the chest. The file is swapped in before the world first asks for it.
    mob.objectSprites[3] = 1;
    mob.objectSprites[5] = 1;
    w.loaders.objects[kEditsMap] = fixtures::objectFileValue(kEditsMap, mob);
    EXPECT_FALSE(w.world->applyOpenChest(editsObject(0)));
}

// An entry without a chosen slot is erased. One with a slot is kept, moved to (-128, -128) and its
// flip cleared, so that the open state survives while the object is out of sight. An object
// without an entry changes nothing.
TEST(VornWorldEdits, removingAnOverrideKeepsAnOpenedChestOutOfSight) {
    std::vector<VornObjectOverride> list = {
        {editsObject(0), 2, 3, true, 3, true},
        {editsObject(1), 6, 6, true, 0, false},
        {editsObject(2), 7, 7, false, 0, false},
    };
    vornRemoveObjectOverride(list, editsObject(1));
    vornRemoveObjectOverride(list, editsObject(0));
    vornRemoveObjectOverride(list, editsObject(9));
    EXPECT_EQ(list, (std::vector<VornObjectOverride>{
                        {editsObject(0), -128, -128, false, 3, true},
                        {editsObject(2), 7, 7, false, 0, false},
                    }));
}

TEST(VornWorldEdits, aWallItemMovesInOneEntryAndAnUnusedSlotDoesNothing) {
    EditsWorld w;
    w.world->applyMoveWallObject({kEditsMap, 1}, 3, 4);
    // A coordinate off the map, such as -2, is accepted: the limit is the signed byte, not the
    // map. Index 0 comes after 1 here to show that the list is kept sorted.
    w.world->applyMoveWallObject({kEditsMap, 0}, -2, 5);
    // The second move of item 1 overwrites its entry, so (3, 4) is gone and the list stays at two.
    w.world->applyMoveWallObject({kEditsMap, 1}, 6, 7);
    EXPECT_EQ(w.state().wallItemOverrides, (std::vector<VornWallItemOverride>{
                                               {{kEditsMap, 0}, -2, 5},
                                               {{kEditsMap, 1}, 6, 7},
                                           }));
    EXPECT_EQ(w.world->effectiveWallItem({kEditsMap, 1}).x, 6);
    // Slot 40 is allocated but empty and is passed over in silence, while index 91 in the refusal
    // table lies beyond the slots and throws.
    w.world->applyMoveWallObject({kEditsMap, 40}, 1, 1);  // two wall items: slot 40 is unused
    EXPECT_EQ(w.state().wallItemOverrides.size(), 2u);
}

TEST(VornWorldEdits, alterMapSetsOneWallOrAllFourOfTheCell) {
    EditsWorld w;
    w.world->applyAlterMap(kEditsMap, 2, 3, 1, 9);
    EXPECT_EQ(w.indoorWalls(kEditsMap, 2, 3), (std::array<std::uint8_t, 4>{1, 9, 3, 4}));
    // Index 4 stands for the whole cell. It writes 12 over the 9 from the edit before as well as
    // over the untouched walls.
    w.world->applyAlterMap(kEditsMap, 2, 3, 4, 12);
    EXPECT_EQ(w.indoorWalls(kEditsMap, 2, 3), (std::array<std::uint8_t, 4>{12, 12, 12, 12}));
    // Both edits of the cell share one entry; they do not pile up as a history.
    ASSERT_EQ(w.state().barriers.size(), 1u);
    const VornBarrierOverride& entry = w.state().barriers[0];
    // The cell number is y * 16 + x, here 50.
    EXPECT_EQ(entry.cell, 3 * 16 + 2);
    // Bit i marks wall i as overridden: the first edit set bit 1, the second all four, giving 15.
    EXPECT_EQ(entry.wallMask, 15);
    // The loaded walls 1, 2, 3, 4 are packed four bits each with wall 0 highest. They record the
    // map as loaded, so they do not follow the edits to 9 and 12.
    EXPECT_EQ(entry.loadedWalls, 0x1234);
    EXPECT_EQ(entry.loadedFlags, 0x12);
    EXPECT_EQ(entry.visitMask, 0);
    // Across the east edge of an indoor map: the neighbour's own set.
    w.world->applyAlterMap(kEditsMap, 16, 3, 0, 2);
    // Column 16 of map 4 is column 0 of the neighbour. The entry goes into that map's state with
    // bit 0 for wall 0, and its other walls keep 6, 7 and 8.
    EXPECT_EQ(w.state(kEditsEastMap).barriers.at(0).wallMask, 1);
    EXPECT_EQ(w.indoorWalls(kEditsEastMap, 0, 3), (std::array<std::uint8_t, 4>{2, 6, 7, 8}));
}

// Outdoors an edit that reaches into a neighbour is stored apart from that map's own walls, in the
// visit fields together with the map it came from. The wall mask must stay 0, or the change would
// pass for one of the neighbour's own.
TEST(VornWorldEdits, outdoorAlterMapIntoANeighbourIsVisitOnly) {
    EditsWorld w;
    w.world->applyAlterMap(kEditsOutdoor, 16, 3, 3, 7);
    const VornBarrierOverride& visit = w.state(kEditsOutdoorEast).barriers.at(0);
    // Column 16 becomes column 0 of row 3, so the cell is 48. The mask 8 is bit 3, for wall index
    // 3.
    EXPECT_EQ(visit.cell, 3 * 16);
    EXPECT_EQ(visit.visitSource, kEditsOutdoor);
    EXPECT_EQ(visit.visitMask, 8);
    EXPECT_EQ(visit.visitWalls[3], 7);
    EXPECT_EQ(visit.wallMask, 0);
    // Outdoor wall indices run against the layers, layer = 3 - index, so index 3 changes layer 0
    // here and index 0 changes layer 3 below.
    EXPECT_EQ(w.outdoorLayers(kEditsOutdoorEast, 0, 3)[0], 7);  // index 3 is layer 0
    // Without an east neighbour the edit lands on the map's own cell (0, 3).
    w.world->applyAlterMap(kEditsLoneOutdoor, 16, 3, 0, 5);
    const VornBarrierOverride& own = w.state(kEditsLoneOutdoor).barriers.at(0);
    EXPECT_EQ(own.cell, 3 * 16);
    // With no neighbour to visit, this is an ordinary edit of the map's own cell: bit 0 goes into
    // the wall mask and the visit mask stays empty.
    EXPECT_EQ(own.wallMask, 1);
    EXPECT_EQ(own.visitMask, 0);
    EXPECT_EQ(w.outdoorLayers(kEditsLoneOutdoor, 0, 3)[3], 5);  // index 0 is layer 3
}

TEST(VornWorldEdits, alterCellFlagSetsTheSurface) {
    EditsWorld w;
    w.world->applyAlterCellFlag(kEditsMap, 2, 3, 5);
    const VornBarrierOverride& entry = w.state().barriers.at(0);
    EXPECT_TRUE(entry.surfaceSet);
    EXPECT_EQ(entry.surface, 5);
    EXPECT_EQ(w.world->sampleCell(kEditsMap, 2, 3)->cell->surface, 5);
    // The surface replaces just the low three bits of the flags: 0x12 keeps its 0x10 and takes 5,
    // giving 0x15. That is also why 8 is refused indoors.
    EXPECT_EQ(w.world->sampleCell(kEditsMap, 2, 3)->cell->rawFlags, 0x15);
    // Outdoors the value is the surface id, layer 0, and may exceed 7.
    w.world->applyAlterCellFlag(kEditsOutdoor, 3, 3, 8);
    EXPECT_EQ(w.outdoorLayers(kEditsOutdoor, 3, 3), (std::array<std::uint8_t, 4>{8, 2, 3, 4}));
}

// A wall between two cells is stored twice, once per side, and both faces must change together, or
// the wall would look different from the other side. Facing east means wall 1 here and wall 3 in
// the cell ahead, even when that cell is on the next map.
TEST(VornWorldEdits, aBarrierSetsTheFacingWallAndTheOppositeWallAhead) {
    EditsWorld w;
    w.world->setBarrier(VornCamera(kEditsMap, 15, 3, VornDirection::East), 11, true);
    EXPECT_EQ(w.indoorWalls(kEditsMap, 15, 3)[1], 11);
    EXPECT_EQ(w.indoorWalls(kEditsEastMap, 0, 3), (std::array<std::uint8_t, 4>{5, 6, 7, 11}));
    const VornBarrierOverride& here = w.state().barriers.at(0);
    // Bit 1, the east wall; the other walls of the cell remain as loaded.
    EXPECT_EQ(here.wallMask, 2);
    EXPECT_TRUE(here.markFlag7);
    // Marking is never undone by a later change without the mark.
    w.world->setBarrier(VornCamera(kEditsEastMap, 0, 3, VornDirection::West), 4, false);
    EXPECT_TRUE(w.state().barriers.at(0).markFlag7);
    EXPECT_EQ(w.indoorWalls(kEditsMap, 15, 3)[1], 4);
    // Bit 3, the west wall. East and west set the same bit from either side, so the mask does not
    // grow.
    EXPECT_EQ(w.state(kEditsEastMap).barriers.at(0).wallMask, 8);
}

TEST(VornWorldEdits, alterEventSwitchesMatchingRecordsOffAndOnAgain) {
    EditsWorld w;
    w.world->applyAlterEvent(w.camera, 0, 0, w.events);
    EXPECT_EQ(w.state().disabledEvents, (std::set<VornEventIdentity>{editsEvent(0)}));
    // The record in the file is untouched; the effective event reports opcode 0 for one that is
    // switched off.
    EXPECT_EQ(w.world->effectiveEvent(editsEvent(0), w.events.records[0]).opcode, 0);
    // A nonzero opcode does two things at once: it takes the record out of the disabled set and
    // stores the replacement. Without the first step the override would have no effect.
    w.world->applyAlterEvent(w.camera, 0, 0x02, w.events);
    EXPECT_TRUE(w.state().disabledEvents.empty());
    EXPECT_EQ(w.state().eventOverrides, (std::vector<VornEventOverride>{{editsEvent(0), 0x02}}));
    EXPECT_EQ(w.world->effectiveEvent(editsEvent(0), w.events.records[0]).opcode, 0x02);
}

TEST(VornWorldEdits, alterEventOnACdSpeechLineChangesTheNextRecordToo) {
    EditsWorld w;
    // Record 1 has opcode 0x3C, the speech line, so record 2 is changed along with it although it
    // belongs to cell (9, 9).
    w.world->applyAlterEvent(w.camera, 1, 0x04, w.events);
    // Record 1 (facing north) and the record after it; record 3 faces east.
    EXPECT_EQ(w.state().eventOverrides, (std::vector<VornEventOverride>{{editsEvent(1), 0x04}, {editsEvent(2), 0x04}}));
    // Once replaced, the line is no longer a CD speech line.
    w.world->applyAlterEvent(w.camera, 1, 0x05, w.events);
    EXPECT_EQ(w.state().eventOverrides, (std::vector<VornEventOverride>{{editsEvent(1), 0x05}, {editsEvent(2), 0x04}}));
}

TEST(VornWorldEdits, alterEventOnLine128ChangesNothing) {
    EditsWorld w;
    w.world->applyAlterEvent(w.camera, 128, 0, w.events);
    // Looked up without creating; an empty state is accepted as well as none.
    const VornMapState* state = w.world->session.maps.find(kEditsMap);
    EXPECT_TRUE(state == nullptr || (state->disabledEvents.empty() && state->eventOverrides.empty()));
}

// Unlike AlterEvent, this ignores line and facing: record 3 faces east and is switched off
// although the camera looks north. An override of a switched-off record is dropped, while the one
// for record 4 in the next cell stays.
TEST(VornWorldEdits, makeNothingHereSwitchesOffEveryRecordOfTheCell) {
    EditsWorld w;
    w.state().eventOverrides = {{editsEvent(0), 0x02}, {editsEvent(4), 0x02}};
    w.world->applyMakeNothingHere(w.camera, w.events);
    EXPECT_EQ(w.state().disabledEvents, (std::set<VornEventIdentity>{editsEvent(0), editsEvent(1), editsEvent(3)}));
    EXPECT_EQ(w.state().eventOverrides, (std::vector<VornEventOverride>{{editsEvent(4), 0x02}}));
}

// Remove combines three steps: the object is disabled, its override dropped or hidden, and the
// cell's records switched off as MakeNothingHere does. The two cases differ in slotSet, which
// decides whether an entry remains.
TEST(VornWorldEdits, removeDisablesTheObjectAndTheCellsEvents) {
    struct Case {
        const char* name;
        VornObjectOverride before;
        std::vector<VornObjectOverride> after;
    };
    for (const Case& c : std::vector<Case>{
             {"moved object", {editsObject(0), 4, 4, true, 0, false}, {}},
             {"opened chest", {editsObject(0), 2, 3, true, 3, true}, {{editsObject(0), -128, -128, false, 3, true}}},
         }) {
        SCOPED_TRACE(c.name);
        EditsWorld w(false);  // Remove needs no detachment
        w.state().objectOverrides = {c.before};
        w.state().eventOverrides = {{editsEvent(1), 0x02}, {editsEvent(4), 0x02}};
        w.world->applyRemove(w.camera, editsObject(0), w.events, nullptr);
        EXPECT_EQ(w.state().objectOverrides, c.after);
        EXPECT_EQ(w.state().disabledObjects, (std::set<VornObjectIdentity>{editsObject(0)}));
        EXPECT_EQ(w.state().disabledEvents,
                  (std::set<VornEventIdentity>{editsEvent(0), editsEvent(1), editsEvent(3)}));
        EXPECT_EQ(w.state().eventOverrides, (std::vector<VornEventOverride>{{editsEvent(4), 0x02}}));
        // The mirror keeps the flip the object had before the removal, true in both cases,
        // although the override is now gone or has its flip cleared.
        EXPECT_EQ(w.world->presentation.objectMirrors.at(editsObject(0)), true);
    }
}

// A publication over a real restore guard: its check is the guard's, and it
// prepares the removal the way the event publication does, on a copy of the
// guard's preimage table.
class EditsPublication final : public VornRemovePublication {
public:
    // Keeps a reference, so the guard must outlive the publication; the tests declare it first.
    explicit EditsPublication(VornRestoreGuard& guard) : guard_(guard) {}

    void check() const override {
        // Noted before the guard can throw, so that a refused check still appears in the list.
        calls.push_back("check");
        // With strictCheck off the check passes even under a stale guard, which lets a test reach
        // the world's own guard test.
        if (strictCheck) {
            guard_.check();
        }
    }
    void prepareRemove(const VornCamera& camera, const std::optional<VornObjectIdentity>& object,
                       const VornEventFile& file) const override {
        calls.push_back("prepare");
        // The table is copied, so the guard's preimage stays as it was while the removal is being
        // prepared. A later call starts afresh from the guard and drops what an earlier one
        // prepared.
        prepared = guard_.session.maps;
        VornMapState& state = prepared.state(camera.map);
        // Without an object just the events of the cell are switched off.
        if (object) {
            state.disabledObjects.insert(*object);
            vornRemoveObjectOverride(state.objectOverrides, *object);
        }
        for (std::uint64_t i = 0; i < file.records.size(); ++i) {
            // Line and facing are not compared, to match what the world's own removal does to the
            // cell. A difference between the two would give a table that no longer fits the world.
            if (file.records[i].x == camera.x && file.records[i].y == camera.y) {
                state.disabledEvents.insert({camera.map, i});
            }
        }
        // Runs after the loop, because it depends on the complete disabled set. It also drops the
        // overrides of events that were disabled earlier.
        std::erase_if(state.eventOverrides,
                      [&](const VornEventOverride& e) { return state.disabledEvents.contains(e.event); });
    }
    VornRestoreGuard& removeGuard() const override { return guard_; }
    // Empty until prepareRemove has run, so the order is check, prepare and then this.
    VornMapTable& preparedRemoval() const override { return prepared; }

    bool strictCheck = true;
    // The overrides are const, so what they record has to be mutable.
    mutable std::vector<std::string> calls;
    mutable VornMapTable prepared;

private:
    VornRestoreGuard& guard_;
};

// A live world in journey mode with the party and flags that a guard also watches. A test declares
// it before its guard, which is built over these members.
struct EditsJourney {
    EditsJourney() {
        w.world->session.journeyMode = 3u;
        // An override on a record of the camera's cell, so that the removal has one to drop.
        w.state().eventOverrides = {{editsEvent(1), 0x02}};
        w.world->map(kEditsMap);  // cached before the guard, as in a journey
        w.world->objectFile(kEditsMap);
    }
    // Not detached: the removal of a journey runs on the live world, with the publication standing
    // in for detachment.
    EditsWorld w{false};
    VornPartyState party;
    VornGameFlags flags;
};

TEST(VornWorldEdits, removeUnderAPublicationLeavesItsGuardCurrent) {
    EditsJourney journey;
    VornRestoreGuard guard(*journey.w.world, journey.party, journey.w.camera, journey.flags);
    // Makes sure that the fixture itself does not leave the guard stale, since the final checks
    // would otherwise prove nothing.
    ASSERT_TRUE(guard.current());
    EditsPublication publication(guard);
    journey.w.world->applyRemove(journey.w.camera, editsObject(0), journey.w.events, &publication);
    // One check and one preparation, in this order: nothing may be prepared from a preimage that
    // no longer holds.
    EXPECT_EQ(publication.calls, (std::vector<std::string>{"check", "prepare"}));
    EXPECT_TRUE(journey.w.state().disabledObjects.contains(editsObject(0)));
    EXPECT_TRUE(journey.w.state().eventOverrides.empty());
    // The guard accepted the world's own change and still sees any other.
    EXPECT_TRUE(guard.current());
    // A flag has nothing to do with the removal, so the guard must still notice it. Had the
    // removal merely switched the guard off, the next line would fail.
    journey.flags.set(1, 3);
    EXPECT_FALSE(guard.current());
}

TEST(VornWorldEdits, removeUnderAStaleGuardPoisonsItAndChangesNothing) {
    // Two layers refuse a stale guard with the same message: the publication's check, and behind
    // it the world's own test, reached when the check lets the call through.
    for (const bool strictCheck : {true, false}) {
        SCOPED_TRACE(strictCheck ? "the publication's check refuses" : "the world's own guard test refuses");
        EditsJourney journey;
        VornRestoreGuard guard(*journey.w.world, journey.party, journey.w.camera, journey.flags);
        EditsPublication publication(guard);
        publication.strictCheck = strictCheck;
        // Makes the guard stale before the removal begins. The snapshot follows, so it covers just
        // what the removal might do.
        journey.flags.set(1, 3);
        const fixtures::WorldChanges before(*journey.w.world);
        EXPECT_EQ(test::thrownWithKind([&] {
                      journey.w.world->applyRemove(journey.w.camera, editsObject(0), journey.w.events, &publication);
                  }),
                  "logic error: preparation owner preimage changed");
        // A refusal also marks the guard as poisoned, whichever of the two layers made it.
        EXPECT_TRUE(guard.poisoned);
        // No "prepare" in either round, so the world's own test also comes before the preparation.
        EXPECT_EQ(publication.calls, (std::vector<std::string>{"check"}));
        EXPECT_EQ(fixtures::WorldChanges(*journey.w.world), before);
    }
}

TEST(VornWorldEdits, headsOfOneMapShareEntriesAcrossItsQuarters) {
    EditsWorld w;
    // Column 17 folds back to 17 - 16 = 1, the same entry as the camera below. The two also face
    // different ways, which shows that the facing plays no part in the lookup.
    const VornCamera quarter(kEditsMap, 17, 3, VornDirection::North);
    const VornCamera cell(kEditsMap, 1, 3, VornDirection::East);
    EXPECT_EQ(w.world->headIndicators(cell), (VornHeadIndicators{7, 8}));  // from the HED table
    EXPECT_EQ(w.world->headIndicators(quarter), (VornHeadIndicators{7, 8}));
    // Written through one quarter and read through the other, so both have to resolve to the same
    // stored entry.
    w.world->alterHeads(quarter, VornHeadIndicators{2, 9});
    EXPECT_EQ(w.world->headIndicators(cell), (VornHeadIndicators{2, 9}));
    // Changing another map's heads drops this map's changes.
    w.world->alterHeads(VornCamera(kEditsEastMap, 1, 1, VornDirection::North), VornHeadIndicators{1, 1});
    EXPECT_EQ(w.world->headIndicators(cell), (VornHeadIndicators{7, 8}));
    EXPECT_EQ(w.world->session.heads->map, kEditsEastMap);
    // The reload hands back the very map object the world holds, not a copy. It also clears the
    // changes, although they belong to map 5 and the reload is for map 4.
    EXPECT_EQ(&w.world->reloadHeads(kEditsMap), &w.world->map(kEditsMap));
    EXPECT_FALSE(w.world->session.heads.has_value());
}

TEST(VornWorldEdits, theTavernTipComesFromTheStateOnceSetWithoutDetachment) {
    EditsWorld w(false);
    // Replaces the map given by the fixture before the world first reads it, so that the loaded
    // tip, 6, is a value the test can recognise.
    w.loaders.maps[kEditsEastMap] = [] {
        MapValue value = MapValue::indoor(kEditsEastMap);
        value.dat.tavernTip = 6;
        return value.build();
    }();
    EXPECT_EQ(w.world->tavernTipIndex(kEditsEastMap), 6);
    w.world->setTavernTipIndex(kEditsEastMap, 9);
    EXPECT_EQ(w.world->tavernTipIndex(kEditsEastMap), 9);
    // The new tip is stored in the map's state, where it takes precedence over the loaded one; the
    // optional is empty until a tip is set.
    EXPECT_EQ(*w.state(kEditsEastMap).tavernTip, 9);
}

}  // namespace
}  // namespace kestrin
