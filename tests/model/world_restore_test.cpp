// Restoring a saved game's world changes: each list is checked against the
// installed game data and replaces the state of every map at once; a refused
// list, whatever its fault, installs nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/world.h"
#include "support/events/event_file.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/model/world_changes.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;

// The fixture gives this map placed objects, wall items and event records, so most refusals below
// aim at it and fail on one chosen fault, not on missing data.
constexpr VornMapIdentity kRestoreMap{VornSide::Hollin, 4};
constexpr VornMapIdentity kRestoreOutdoor{VornSide::Hollin, 6};
constexpr VornMapIdentity kRestoreBare{VornSide::Hollin, 8};  // no MOB resource, no event records
// Same map number as kRestoreMap and the same object list, but the other side. A check that
// ignored the side would accept the chest case that must fail here.
constexpr VornMapIdentity kRestoreUmbrane{VornSide::Umbrane, 4};

// Objects (both sides' map 4): 0 id 16 in slot 0, 1 id 40 in slot 1, 2 id
// 73 in slot 2; ids 62 and 119 in slots 3 and 4. Two wall items; five
// event records on Hollin map 4.
struct RestoreWorld {
    RestoreWorld() {
        // The barrier tests depend on this cell. Walls 1, 2, 3, 4 are what restoreBarrier()
        // records as loadedWalls 0x1234, and 0x12 is its loadedFlags. Change one and the other
        // must follow, or valid barriers are refused as a resource mismatch.
        MapValue value = MapValue::indoor(kRestoreMap).indoorWalls(2, 3, {1, 2, 3, 4}).cellFlags(2, 3, 0x12);
        value.object(2, 3, 0, 16).object(5, 5, 1, 40).object(6, 6, 2, 73).wallItem(1, 1, 0, 9).wallItem(2, 2, 1, 9);
        // No object is placed with slots 3 and 4; they exist as pictures to switch to. The
        // override tests move id 16 to slot 3 (62) and id 73 to slot 4 (119).
        value.mob.objectSprites[3] = 62;
        value.mob.objectSprites[4] = 119;
        loaders.maps[kRestoreMap] = value.build();
        loaders.maps[kRestoreOutdoor] = MapValue::outdoor(kRestoreOutdoor).build();
        loaders.maps[kRestoreBare] = MapValue::indoor(kRestoreBare).build();
        loaders.maps[kRestoreUmbrane] = MapValue::indoor(kRestoreUmbrane).build();
        loaders.objects[kRestoreMap] = fixtures::objectFileValue(kRestoreMap, value.mob);
        loaders.objects[kRestoreUmbrane] = fixtures::objectFileValue(kRestoreUmbrane, value.mob);
        // Only the identity is set, so this file belongs to its map but lists no objects or wall
        // items. Index 0 is therefore already out of range here.
        loaders.objects[kRestoreBare].identity = kRestoreBare;
        world = loaders.world();
        // What an earlier session left: every restore must replace it.
        VornMapState& earlier = world->session.maps.state(kRestoreOutdoor);
        earlier.disabledObjects.insert({kRestoreOutdoor, 0});
        earlier.disabledEvents.insert({kRestoreOutdoor, 0});
        earlier.objectOverrides.push_back({{kRestoreOutdoor, 0}, 1, 1, false, 0, false});
        earlier.wallItemOverrides.push_back({{kRestoreOutdoor, 0}, 1, 1});
        earlier.eventOverrides.push_back({{kRestoreOutdoor, 1}, 0x02});
        earlier.barriers.push_back({});
    }

    // The returned loader holds a pointer to this fixture, so it must not be called after the
    // fixture is gone. Each call adds to eventLoads, which lets a test prove that several events
    // of one map cost a single load.
    VornWorld::EventFileLoader events() {
        return [this](VornMapIdentity identity) {
            ++eventLoads;
            if (identity == kRestoreMap) {
                return fixtures::eventFileValue(kRestoreMap, {{0, 0, 4, 0, 1, {1}},
                                                              {0, 0, 4, 1, 1, {1}},
                                                              {1, 0, 4, 0, 1, {1}},
                                                              {2, 0, 4, 0, 1, {1}},
                                                              {3, 0, 4, 0, 1, {1}}});
            }
            // Other maps get a file with the right identity and no records, so a refusal comes
            // from the missing record and not from a mismatched file.
            VornEventFile absent;
            absent.identity = identity;
            return absent;
        };
    }
    // Gives a writable reference, so tests can plant state directly as well as read what a restore
    // left.
    VornMapState& state(VornMapIdentity map = kRestoreMap) { return world->session.maps.state(map); }

    // Declared before world, so it is built first and destroyed last.
    CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    int eventLoads = 0;
};

using RestoreAction = std::function<void(RestoreWorld&)>;

// One refused call. The expected text holds the kind of exception as well as its message, for
// example "logic error: ..." or "invalid argument: ...", so throwing the wrong type fails too.
struct RestoreRefusal {
    std::string name;
    RestoreAction restore;
    std::string expected;
    RestoreAction setup = {};  // before the snapshot that the refusal must keep
};

// Runs each case in a fresh world: setup, snapshot, restore, then three comparisons. Many cases
// set encounter state inside restore, after the snapshot, so the comparison holds only while
// WorldChanges leaves that state out.
void restoreExpectRefusals(const std::vector<RestoreRefusal>& cases) {
    for (const RestoreRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreWorld w;
        // An empty std::function tests false, and calling it would throw, so cases without a setup
        // skip this step.
        if (c.setup) {
            c.setup(w);
        }
        // Taken after setup, so anything setup planted counts as state that the refusal must leave
        // alone.
        const fixtures::WorldChanges before(*w.world);
        const std::uint64_t revision = w.world->stateRevision;
        EXPECT_EQ(test::thrownWithKind([&] { c.restore(w); }), c.expected);
        EXPECT_EQ(fixtures::WorldChanges(*w.world), before);
        // The revision must stand still as well: a refused list may not look like a change to code
        // that watches the counter.
        EXPECT_EQ(w.world->stateRevision, revision);
    }
}

// The index is not checked here. Tests pass 3, one past the last object of map 4, on purpose.
VornObjectIdentity restoreObject(std::uint64_t index, VornMapIdentity map = kRestoreMap) {
    return {map, index};
}

VornEventIdentity restoreEvent(std::uint64_t index) {
    return {kRestoreMap, index};
}

// An encounter appears while the given loader runs.
void restoreEncounterOnLoad(RestoreWorld& w, bool mapLoads) {
    VornWorld& world = *w.world;
    if (mapLoads) {
        // The init-capture copies the current loader before the assignment replaces it. Without
        // that copy the wrapper would end up calling itself.
        world.mapLoader = [&world, base = world.mapLoader](VornMapIdentity identity) {
            // Set before the real loader runs, so the encounter already exists when the restore
            // gets its map back and checks again.
            world.session.approachReady[1] = true;
            return base(identity);
        };
    } else {
        // The same wrapping one stage later: maps load undisturbed and the encounter shows up with
        // the object file, which has its own message.
        world.objectLoader = [&world, base = world.objectLoader](VornMapIdentity identity) {
            world.session.approachReady[1] = true;
            return base(identity);
        };
    }
}

TEST(VornWorldRestore, disabledSetsReplaceThoseOfEveryMap) {
    RestoreWorld w;
    // Event 1 is about to be disabled and event 2 is not. An event cannot be both disabled and
    // replaced, so the restore must drop the first override and keep the second.
    w.state().eventOverrides = {{restoreEvent(1), 0x02}, {restoreEvent(2), 0x02}};
    // Both lists are given out of order on purpose. The disabled lists may come in any order,
    // unlike the override lists, which must ascend.
    w.world->restoreSessionState({restoreObject(2), restoreObject(0)}, {restoreEvent(4), restoreEvent(1)},
                                 w.events());
    EXPECT_EQ(w.state().disabledObjects, (std::set<VornObjectIdentity>{restoreObject(0), restoreObject(2)}));
    EXPECT_EQ(w.state().disabledEvents, (std::set<VornEventIdentity>{restoreEvent(1), restoreEvent(4)}));
    EXPECT_EQ(w.state().eventOverrides, (std::vector<VornEventOverride>{{restoreEvent(2), 0x02}}));
    EXPECT_TRUE(w.state(kRestoreOutdoor).disabledObjects.empty());
    EXPECT_TRUE(w.state(kRestoreOutdoor).disabledEvents.empty());
    // Two lists installed by one call count as one change, and the fixture's direct writes count
    // as none.
    EXPECT_EQ(w.world->stateRevision, 1u);
    EXPECT_EQ(w.eventLoads, 1);  // once per map
    // Empty lists clear every map's sets; no loader is needed for them.
    w.world->restoreSessionState({}, {}, {});
    // These session-wide calls gather the sets of all maps, so one check covers the whole world.
    EXPECT_TRUE(w.world->session.disabledObjects().empty());
    EXPECT_TRUE(w.world->session.disabledEvents().empty());
}

// A restore guard covering the world must see every installation.
TEST(VornWorldRestore, everyInstallationIsAnnouncedAtTheWorld) {
    // Every restore here gets an empty list or no cache. Installing nothing must still be
    // announced, because clearing earlier state is a change too.
    const std::vector<std::pair<const char*, RestoreAction>> restores = {
        {"disabled sets", [](RestoreWorld& w) { w.world->restoreSessionState({}, {}, {}); }},
        {"wall items", [](RestoreWorld& w) { w.world->restoreWallItemOverrides({}); }},
        {"events", [](RestoreWorld& w) { w.world->restoreEventOverrides({}, {}); }},
        {"objects", [](RestoreWorld& w) { w.world->restoreObjectOverrides({}); }},
        {"barriers", [](RestoreWorld& w) { w.world->restoreBarriers({}); }},
        {"heads", [](RestoreWorld& w) {
             w.world->restoreHeads(std::nullopt, VornCamera(kRestoreMap, 1, 1, VornDirection::North));
         }},
    };
    for (const auto& [name, restore] : restores) {
        SCOPED_TRACE(name);
        // A new world for each restore, so a mark left by one cannot make the next pass.
        RestoreWorld w;
        // The probe starts after the fixture has planted its earlier state, so only the restore
        // can make it dirty.
        test::WatchProbe probe(*w.world);
        restore(w);
        EXPECT_TRUE(probe.dirty());
    }
}

TEST(VornWorldRestore, disabledSetsAreRefusedWithTheirMessages) {
    restoreExpectRefusals({
        {"encounter", [](RestoreWorld& w) {
             // Both lists are empty and still refused: the encounter check does not depend on
             // there being something to restore.
             w.world->session.approachReady[0] = true;
             w.world->restoreSessionState({}, {}, w.events());
         },
         "logic error: cannot restore an encounter world"},
        {"staged actors", [](RestoreWorld& w) {
             // A single actor on any map is enough to count as an encounter, even with
             // approachReady untouched.
             w.state(kRestoreBare).actors = std::vector<VornActor>(1);
             w.world->restoreSessionState({}, {}, w.events());
         },
         "logic error: cannot restore an encounter world"},
        {"encounter while a map loads", [](RestoreWorld& w) {
             restoreEncounterOnLoad(w, true);
             w.world->restoreSessionState({restoreObject(0)}, {}, w.events());
         },
         "logic error: encounter appeared during overlay map loading"},
        {"encounter while an object file loads", [](RestoreWorld& w) {
             restoreEncounterOnLoad(w, false);
             w.world->restoreSessionState({restoreObject(0)}, {}, w.events());
         },
         "logic error: encounter appeared during overlay resource loading"},
        {"encounter while an event file loads", [](RestoreWorld& w) {
             VornWorld& world = *w.world;
             // The loader raises the encounter and returns a default file without record 0. The
             // expected message is the encounter's, so that check has to come before the record
             // lookup.
             w.world->restoreSessionState({}, {restoreEvent(0)}, [&world](VornMapIdentity) {
                 world.session.approachReady[0] = true;
                 return VornEventFile{};
             });
         },
         "logic error: encounter appeared during overlay event loading"},
        {"duplicate object", [](RestoreWorld& w) {
             // The two copies of object 1 are not neighbours, so comparing adjacent entries would
             // miss the duplicate.
             w.world->restoreSessionState({restoreObject(1), restoreObject(0), restoreObject(1)}, {}, w.events());
         },
         "invalid argument: duplicate restored object identity"},
        {"object of a map without objects", [](RestoreWorld& w) {
             w.world->restoreSessionState({restoreObject(0, kRestoreBare)}, {}, w.events());
         },
         "invalid argument: selected original object index does not exist"},
        {"object past the list", [](RestoreWorld& w) {
             // Objects 0 to 2 exist, so 3 is the first index past the end.
             w.world->restoreSessionState({restoreObject(3)}, {}, w.events());
         },
         "invalid argument: selected original object index does not exist"},
        {"no event loader", [](RestoreWorld& w) { w.world->restoreSessionState({}, {restoreEvent(0)}, {}); },
         "invalid argument: restoration requires an event loader"},
        {"event past the records", [](RestoreWorld& w) {
             // Five records means indexes 0 to 4, so 5 is the first that does not exist.
             w.world->restoreSessionState({}, {restoreEvent(5)}, w.events());
         },
         "invalid argument: restored original event identity does not exist"},
        {"event of an absent file", [](RestoreWorld& w) {
             w.world->restoreSessionState({}, {{kRestoreBare, 0}}, w.events());
         },
         "invalid argument: restored original event identity does not exist"},
        {"event file of another map", [](RestoreWorld& w) {
             // The loader is asked for the bare map but answers with map 4's file, which does have
             // a record 0. Only comparing the file's identity with the requested map can refuse
             // this.
             const VornWorld::EventFileLoader events = w.events();
             w.world->restoreSessionState({}, {{kRestoreBare, 0}}, [events](VornMapIdentity) {
                 return events(kRestoreMap);
             });
         },
         "invalid argument: restored original event identity does not exist"},
        {"duplicate event", [](RestoreWorld& w) {
             w.world->restoreSessionState({}, {restoreEvent(3), restoreEvent(3)}, w.events());
         },
         "invalid argument: duplicate restored event identity"},
    });
}

TEST(VornWorldRestore, overrideListsReplaceThoseOfEveryMap) {
    RestoreWorld w;
    // -128 and 127 are the ends of the accepted coordinate range; the refusal test tries 128 and
    // -129. Each list here ascends by identity, as the override restores require.
    w.world->restoreWallItemOverrides({{{kRestoreMap, 0}, -128, 127}, {{kRestoreMap, 1}, 3, 4}});
    w.world->restoreEventOverrides({{restoreEvent(0), 0x05}, {restoreEvent(3), 0x3C}}, w.events());
    // Object 0 has id 16, so on Hollin it may take slot 3, which holds 62. Object 1 names slot 1,
    // which it already uses. Object 2 has id 73 and may take slot 4, which holds 119.
    w.world->restoreObjectOverrides({{restoreObject(0), 7, 7, true, 3, true},  // an opened chest
                                     {restoreObject(1), 1, 2, false, 1, true},  // its own slot
                                     {restoreObject(2), -128, -128, false, 4, true}});
    EXPECT_EQ(w.state().wallItemOverrides,
              (std::vector<VornWallItemOverride>{{{kRestoreMap, 0}, -128, 127}, {{kRestoreMap, 1}, 3, 4}}));
    EXPECT_EQ(w.state().eventOverrides,
              (std::vector<VornEventOverride>{{restoreEvent(0), 0x05}, {restoreEvent(3), 0x3C}}));
    // Object 1 goes in with its last flag true and comes out false. Its slot is the original one,
    // so the restore clears the flag instead of storing a replacement that changes nothing.
    EXPECT_EQ(w.state().objectOverrides, (std::vector<VornObjectOverride>{
                                             {restoreObject(0), 7, 7, true, 3, true},
                                             {restoreObject(1), 1, 2, false, 1, false},
                                             {restoreObject(2), -128, -128, false, 4, true},
                                         }));
    const VornMapState& earlier = w.state(kRestoreOutdoor);
    EXPECT_TRUE(earlier.wallItemOverrides.empty());
    EXPECT_TRUE(earlier.eventOverrides.empty());
    EXPECT_TRUE(earlier.objectOverrides.empty());
    // Empty lists empty every map's lists.
    w.world->restoreWallItemOverrides({});
    w.world->restoreEventOverrides({}, {});
    w.world->restoreObjectOverrides({});
    // The snapshot collects the changes of all maps, so an empty list here means that no map kept
    // an entry.
    const fixtures::WorldChanges cleared(*w.world);
    EXPECT_TRUE(cleared.wallItems.empty());
    EXPECT_TRUE(cleared.events.empty());
    EXPECT_TRUE(cleared.objects.empty());
}

TEST(VornWorldRestore, overrideListsAreRefusedWithTheirMessages) {
    // Called inside each restore action, just before the restore. Even an empty list must then be
    // refused.
    const auto encounter = [](RestoreWorld& w) { w.world->session.approachReady[0] = true; };
    restoreExpectRefusals({
        // Wall items.
        {"wall items in an encounter", [encounter](RestoreWorld& w) {
             encounter(w);
             w.world->restoreWallItemOverrides({});
         },
         "invalid argument: Invalid wall-item restoration owner/count"},
        {"65537 wall items", [](RestoreWorld& w) {
             // 0x10001 is 65537. The default entries could fail later checks, but the expected
             // owner/count message shows that the size is tested before any entry is.
             w.world->restoreWallItemOverrides(std::vector<VornWallItemOverride>(0x10001));
         },
         "invalid argument: Invalid wall-item restoration owner/count"},
        {"wall item past the list", [](RestoreWorld& w) { w.world->restoreWallItemOverrides({{{kRestoreMap, 2}, 0, 0}}); },
         "invalid argument: Restored original wall-item identity does not exist"},
        {"wall item without objects", [](RestoreWorld& w) {
             w.world->restoreWallItemOverrides({{{kRestoreBare, 0}, 0, 0}});
         },
         "invalid argument: Restored original wall-item identity does not exist"},
        {"wall item x 128", [](RestoreWorld& w) { w.world->restoreWallItemOverrides({{{kRestoreMap, 0}, 128, 0}}); },
         "invalid argument: Invalid or duplicate wall-item override"},
        {"wall items repeated", [](RestoreWorld& w) {
             // Identities must strictly ascend, so an equal neighbour fails by the same rule, and
             // with the same message, as a descending one.
             w.world->restoreWallItemOverrides({{{kRestoreMap, 1}, 0, 0}, {{kRestoreMap, 1}, 1, 1}});
         },
         "invalid argument: Invalid or duplicate wall-item override"},
        {"wall items descending", [](RestoreWorld& w) {
             // Both entries exist and have valid coordinates; only the order 1 then 0 is wrong.
             w.world->restoreWallItemOverrides({{{kRestoreMap, 1}, 0, 0}, {{kRestoreMap, 0}, 1, 1}});
         },
         "invalid argument: Invalid or duplicate wall-item override"},
        // Event replacements.
        {"events in an encounter", [encounter](RestoreWorld& w) {
             encounter(w);
             w.world->restoreEventOverrides({}, w.events());
         },
         "invalid argument: Invalid Event restoration owner/count"},
        {"65537 events", [](RestoreWorld& w) {
             // A working loader is passed, so the size alone must cause the refusal.
             w.world->restoreEventOverrides(std::vector<VornEventOverride>(0x10001), w.events());
         },
         "invalid argument: Invalid Event restoration owner/count"},
        {"events without a loader", [](RestoreWorld& w) { w.world->restoreEventOverrides({{restoreEvent(0), 1}}, {}); },
         "invalid argument: Event restoration requires an event loader"},
        {"event past the records", [](RestoreWorld& w) {
             w.world->restoreEventOverrides({{restoreEvent(5), 1}}, w.events());
         },
         "invalid argument: Restored original Event identity does not exist"},
        {"event with opcode 0", [](RestoreWorld& w) {
             // Record 0 exists, so the zero opcode is the only fault; the accepted list in the
             // success test uses 0x05 and 0x3C.
             w.world->restoreEventOverrides({{restoreEvent(0), 0}}, w.events());
         },
         "invalid argument: Invalid or duplicate Event replacement"},
        {"event also disabled",
         [](RestoreWorld& w) { w.world->restoreEventOverrides({{restoreEvent(2), 1}}, w.events()); },
         "invalid argument: Invalid or duplicate Event replacement",
         [](RestoreWorld& w) { w.state().disabledEvents.insert(restoreEvent(2)); }},
        {"events descending", [](RestoreWorld& w) {
             // Events 2 and 1 both exist, so only their descending order is at fault.
             w.world->restoreEventOverrides({{restoreEvent(2), 1}, {restoreEvent(1), 1}}, w.events());
         },
         "invalid argument: Invalid or duplicate Event replacement"},
        // Objects.
        {"objects in an encounter", [encounter](RestoreWorld& w) {
             encounter(w);
             w.world->restoreObjectOverrides({});
         },
         "invalid argument: Invalid object restoration owner/count"},
        {"65537 objects", [](RestoreWorld& w) {
             w.world->restoreObjectOverrides(std::vector<VornObjectOverride>(0x10001));
         },
         "invalid argument: Invalid object restoration owner/count"},
        {"object past the list", [](RestoreWorld& w) {
             w.world->restoreObjectOverrides({{restoreObject(3), 0, 0, false, 0, false}});
         },
         "invalid argument: selected original object index does not exist"},
        {"object y -129", [](RestoreWorld& w) {
             // One below the accepted minimum of -128. The value must be compared before it is
             // narrowed to eight bits, where -129 would wrap to 127 and pass.
             w.world->restoreObjectOverrides({{restoreObject(0), 0, -129, false, 0, false}});
         },
         "invalid argument: Invalid or duplicate object override"},
        {"objects repeated", [](RestoreWorld& w) {
             w.world->restoreObjectOverrides(
                 {{restoreObject(1), 0, 0, false, 0, false}, {restoreObject(1), 0, 0, false, 0, false}});
         },
         "invalid argument: Invalid or duplicate object override"},
        {"Hollin chest 16 in the 119 slot", [](RestoreWorld& w) {
             // Slot 4 holds 119, which id 73 may take but id 16 may not. A chest is tied to its
             // own opened picture, not to any chest picture in the table.
             w.world->restoreObjectOverrides({{restoreObject(0), 0, 0, false, 4, true}});
         },
         "invalid argument: Invalid object picture-table index"},
        {"Umbrane 16 is no chest", [](RestoreWorld& w) {
             // Hollin accepts this same change of id 16 to slot 3. The object lists are equal, so
             // only the side can explain the refusal.
             w.world->restoreObjectOverrides({{restoreObject(0, kRestoreUmbrane), 0, 0, false, 3, true}});
         },
         "invalid argument: Invalid object picture-table index"},
        {"plain object in another slot", [](RestoreWorld& w) {
             // Id 40 has no second picture, so the one slot it may name is its own, slot 1.
             w.world->restoreObjectOverrides({{restoreObject(1), 0, 0, false, 3, true}});
         },
         "invalid argument: Invalid object picture-table index"},
    });
}

// Builds a barrier that passes every check, for tests to use as it is or to spoil in one place.
// The default cell is 3 * 16 + 2 = 50, row 3 and column 2, where the fixture placed its walls.
VornBarrierOverride restoreBarrier(std::uint8_t cell = 3 * 16 + 2) {
    VornBarrierOverride barrier;
    barrier.map = kRestoreMap;
    barrier.cell = cell;
    // Mask 1 selects face 0 alone, so only walls[0] may be non-zero; a value in an unselected face
    // is refused.
    barrier.wallMask = 1;
    barrier.walls = {9, 0, 0, 0};
    // The loaded values must match the installed map. Only cell 50 was given walls and flags, so
    // other cells keep the defaults.
    if (cell == 3 * 16 + 2) {
        barrier.loadedWalls = 0x1234;
        barrier.loadedFlags = 0x12;
    }
    return barrier;
}

TEST(VornWorldRestore, barriersReplaceThoseOfEveryMap) {
    RestoreWorld w;
    // Cell 7 comes before cell 50, and barriers must ascend by cell. With the wall mask at 0 this
    // barrier is valid only because it sets a surface; 7 is accepted and 8 is refused.
    VornBarrierOverride surface = restoreBarrier(7);
    surface.wallMask = 0;
    surface.walls = {};
    surface.surfaceSet = true;
    surface.surface = 7;
    w.world->restoreBarriers({surface, restoreBarrier()});
    EXPECT_EQ(w.state().barriers, (std::vector<VornBarrierOverride>{surface, restoreBarrier()}));
    EXPECT_TRUE(w.state(kRestoreOutdoor).barriers.empty());
    w.world->restoreBarriers({});
    EXPECT_TRUE(w.world->session.barriers().empty());
}

TEST(VornWorldRestore, barriersAreRefusedWithTheirMessages) {
    using Change = std::function<void(VornBarrierOverride&)>;
    // Each case makes one change to a valid barrier, so the message can be traced to that change.
    // The common "invalid argument: " prefix is added when the cases are converted.
    struct Case {
        const char* name;
        Change change;
        const char* expected;
    };
    const std::vector<Case> faults = {
        {"map 0", [](VornBarrierOverride& b) { b.map.number = 0; }, "Invalid barrier tile/cell/order"},
        {"side 2", [](VornBarrierOverride& b) { b.map.side = VornSide{2}; }, "Invalid barrier tile/cell/order"},
        {"wall mask 16", [](VornBarrierOverride& b) { b.wallMask = 16; }, "Invalid barrier tile/cell/order"},
        {"changes nothing", [](VornBarrierOverride& b) { b.wallMask = 0, b.walls = {}; },
         "Invalid barrier tile/cell/order"},
        {"visit mask", [](VornBarrierOverride& b) { b.visitMask = 1; }, "Invalid barrier tile/cell/order"},
        {"visit source", [](VornBarrierOverride& b) { b.visitSource = kRestoreOutdoor; },
         "Invalid barrier tile/cell/order"},
        {"surface 8", [](VornBarrierOverride& b) { b.surfaceSet = true, b.surface = 8; },
         "Invalid barrier tile/cell/order"},
        {"surface without its flag", [](VornBarrierOverride& b) { b.surface = 1; }, "Invalid barrier tile/cell/order"},
        {"outdoor surface", [](VornBarrierOverride& b) { b.map = kRestoreOutdoor, b.loadedWalls = 0, b.loadedFlags = 0,
                                                              b.surfaceSet = true; },
         "Saved barrier original resource mismatch"},
        {"cell changed in the data", [](VornBarrierOverride& b) { b.loadedWalls = 0x1235; },
         "Saved barrier original resource mismatch"},
        {"flags changed in the data", [](VornBarrierOverride& b) { b.loadedFlags = 0x02; },
         "Saved barrier original resource mismatch"},
        {"unused face not 0", [](VornBarrierOverride& b) { b.walls[2] = 1; }, "Noncanonical unused barrier face"},
        {"wall nibble 16", [](VornBarrierOverride& b) { b.walls[0] = 16; }, "Invalid saved wall nibble"},
        {"visit-only wall", [](VornBarrierOverride& b) { b.visitWalls[0] = 3; }, "Saved visit-only wall"},
    };
    std::vector<RestoreRefusal> cases;
    for (const Case& fault : faults) {
        // The change is captured by copy and applied to a new barrier when the case runs, so no
        // fault carries over to the next case.
        cases.push_back({fault.name,
                         [change = fault.change](RestoreWorld& w) {
                             VornBarrierOverride barrier = restoreBarrier();
                             change(barrier);
                             w.world->restoreBarriers({barrier});
                         },
                         std::string("invalid argument: ") + fault.expected});
    }
    // Cells 50 then 4: both barriers are valid alone and only their order is wrong.
    cases.push_back({"cells out of order",
                     [](RestoreWorld& w) { w.world->restoreBarriers({restoreBarrier(), restoreBarrier(4)}); },
                     "invalid argument: Invalid barrier tile/cell/order"});
    cases.push_back({"owned by a flow",
                     [](RestoreWorld& w) {
                         // The pointer only has to be non-null. It does not point to a real flow,
                         // so this works only while the restore tests it without following it.
                         w.world->session.owningFlow = reinterpret_cast<const VornEncounterFlow*>(&w);
                         w.world->restoreBarriers({});
                     },
                     "logic error: Barrier restore requires unpublished World"});
    cases.push_back({"in a journey",
                     [](RestoreWorld& w) {
                         // A journey blocks the restore just as an owning flow does, with the same
                         // message and even for an empty list.
                         w.world->session.journeyMode = 3u;
                         w.world->restoreBarriers({});
                     },
                     "logic error: Barrier restore requires unpublished World"});
    restoreExpectRefusals(cases);
}

TEST(VornWorldRestore, theHeadCacheOfTheCameraMapIsInstalledOrCleared) {
    RestoreWorld w;
    const VornCamera camera(kRestoreMap, 17, 3, VornDirection::North);
    VornHeadCache saved;
    saved.map = kRestoreMap;
    // Entry 3 * 16 + 1 = 49 is row 3, column 1 of a grid 16 cells wide. The camera's 17 also falls
    // on column 1, since 17 - 16 = 1.
    saved.entries[3 * 16 + 1] = VornHeadIndicators{4, 5};
    w.world->restoreHeads(saved, camera);
    // ASSERT ends the test here if the cache is missing; with EXPECT the next line would
    // dereference an empty optional.
    ASSERT_TRUE(w.world->session.heads.has_value());
    EXPECT_EQ(*w.world->session.heads, saved);
    // Passing no cache is a valid restore that clears the one installed above.
    w.world->restoreHeads(std::nullopt, camera);
    EXPECT_FALSE(w.world->session.heads.has_value());
    restoreExpectRefusals({
        {"another map's cache", [saved](RestoreWorld& r) {
             // The cache itself is the one accepted earlier. Only the camera has moved to another
             // map, so the two no longer agree.
             r.world->restoreHeads(saved, VornCamera(kRestoreOutdoor, 1, 1, VornDirection::North));
         },
         "invalid argument: Invalid restored head cache"},
        {"encounter", [](RestoreWorld& r) {
             // There is no cache to install, yet the call is refused: clearing the heads is barred
             // during an encounter too.
             r.world->session.approachReady[1] = true;
             r.world->restoreHeads(std::nullopt, VornCamera(kRestoreMap, 1, 1, VornDirection::North));
         },
         "invalid argument: Invalid restored head cache"},
    });
}

}  // namespace
}  // namespace kestrin
