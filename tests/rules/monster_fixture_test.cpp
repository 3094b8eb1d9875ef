// The monster fixture over the synthetic region: start refusals, the three
// start searches, and the patch of the region's object file.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/map_format.h"
#include "rules/monster_fixture.h"
#include "support/host/thrown_message.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::MobPlacement;
using fixtures::SyntheticRegion;

// The cases edit a synthetic region or a fixture request, pass them to the start check, the
// placement search or the object file patch, and compare the result or the refusal. Placement
// cases go through fixtureTestPlace, which takes the map and the entities from the region, so
// edits to the region have to come before that call. Patch cases instead turn the region into
// bytes and compare those, or parse them again. Both refusal tables apply a change function to a
// new region and request, then compare the full message with its exception kind.
constexpr VornMapIdentity kFixtureRegion = SyntheticRegion::kRegion;

VornCamera fixtureTestCamera(std::int32_t x, std::int32_t y, VornDirection facing) {
    return VornCamera{kFixtureRegion, x, y, facing};
}

VornMonsterFixtureSetup fixtureTestPlace(const SyntheticRegion& region, const VornMonsterFixture& fixture) {
    return vornMonsterFixturePlacement(region.map(kFixtureRegion), region.objects(kFixtureRegion).entities, fixture);
}

// Compares field by field, so a failure shows which value differs. When the monster is not in
// view, the callers expect its position to be filled in all the same, with a distance of 0.
void fixtureExpectSetup(const VornMonsterFixtureSetup& setup, std::uint32_t record, const VornCamera& start,
                        std::int32_t monsterX, std::int32_t monsterY, std::uint32_t distance, bool seen,
                        bool waterEdge) {
    EXPECT_EQ(setup.record, record);
    EXPECT_EQ(setup.start.map, start.map);
    EXPECT_EQ(setup.start.x, start.x);
    EXPECT_EQ(setup.start.y, start.y);
    EXPECT_EQ(setup.start.facing, start.facing);
    EXPECT_EQ(setup.monsterX, monsterX);
    EXPECT_EQ(setup.monsterY, monsterY);
    EXPECT_EQ(setup.distance, distance);
    EXPECT_EQ(setup.inView, seen);
    EXPECT_EQ(setup.waterEdge, waterEdge);
}

TEST(MonsterFixtureStart, refusalNamesTheFirstRuleThatApplies) {
    const SyntheticRegion region;
    const VornMap map = region.map(kFixtureRegion);
    const VornMapEntities entities = region.objects(kFixtureRegion).entities;
    // Each camera is turned down by one rule, and the list follows the order of the checks: map,
    // facing, bounds, walkability, event, monster. Facing 4 is one past the last direction and x
    // 16 is one past the last column. The two unwalkable cells share one message, and (4, 11)
    // holds placement 1.
    const struct {
        VornCamera camera;
        const char* reason;
    } cases[] = {
        {SyntheticRegion::townCamera(), "the fixture start must be on F3 (map 23)"},
        {fixtureTestCamera(9, 11, static_cast<VornDirection>(4)), "invalid facing"},
        {fixtureTestCamera(16, 3, VornDirection::North), "the start cell is outside the 16x16 map"},
        {fixtureTestCamera(13, 3, VornDirection::North),
         "the start cell is not walkable from the Journey entry (water, mountain or unreachable)"},
        {fixtureTestCamera(11, 11, VornDirection::North),
         "the start cell is not walkable from the Journey entry (water, mountain or unreachable)"},
        {fixtureTestCamera(3, 5, VornDirection::North), "the start cell has an automatic Event"},
        {fixtureTestCamera(4, 11, VornDirection::North), "a monster spawns on the start cell"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vornMonsterFixtureStartRefusal(map, entities, c.camera), std::optional<std::string>(c.reason))
            << c.reason;
    }
    // The entry camera passes every rule, so other cases can use it as a start that is legal in
    // itself.
    EXPECT_EQ(vornMonsterFixtureStartRefusal(map, entities, SyntheticRegion::entryCamera()), std::nullopt);
    // A removed placement spawns nothing.
    VornMapEntities removed = entities;
    // An x of -128 marks a placement as removed. The same camera was refused above because of
    // placement 1, so only the removal can explain the new answer.
    removed.monsters[1].x = -128;
    EXPECT_EQ(vornMonsterFixtureStartRefusal(map, removed, fixtureTestCamera(4, 11, VornDirection::North)),
              std::nullopt);
}

TEST(MonsterFixturePlacement, singlePlacementIsSeenFromTheEntryFacingNorth) {
    SyntheticRegion region;
    // North is towards larger y: from the entry at (9, 11) the monster at (9, 14) is 14 - 11 = 3
    // cells ahead. The empty request leaves both the record and the start to the search.
    region.regionMob.monsters = {{9, 14, 0, 0}};
    fixtureExpectSetup(fixtureTestPlace(region, {}), 0, fixtureTestCamera(9, 11, VornDirection::North), 9, 14, 3,
                       true, false);
}

TEST(MonsterFixturePlacement, triesDistanceThreeForEveryPlacementBeforeDistanceTwo) {
    SyntheticRegion region;
    // Placement 0, next to the entry, can only be seen from two cells away:
    // its three-cell starts carry automatic events.
    region.regionMob.monsters = {{9, 13, 0, 0}, {3, 3, 0, 0}};
    // These are the cells three away from (9, 13) to the south, west and east. The one to the
    // north would be (9, 16), which is off the map, so placement 0 has no three-cell start left.
    for (const auto& [x, y] : {std::pair{9, 10}, {6, 13}, {12, 13}}) {
        region.regionDat.cellFlags[fixtures::mapCell(x, y)] = 0x10;
    }
    // Placement 1 wins although it comes later in the list, because (3, 0) sees it from three
    // cells away. A search that finished placement 0 first would return record 0 at distance 2.
    fixtureExpectSetup(fixtureTestPlace(region, {}), 1, fixtureTestCamera(3, 0, VornDirection::North), 3, 3, 3, true,
                       false);
    // Naming record 0 takes placement 1 out of the search, which then falls back to two cells:
    // from (9, 11) to (9, 13).
    VornMonsterFixture only;
    only.record = 0;
    fixtureExpectSetup(fixtureTestPlace(region, only), 0, fixtureTestCamera(9, 11, VornDirection::North), 9, 13, 2,
                       true, false);
}

TEST(MonsterFixturePlacement, givenStartDecidesWhatIsInView) {
    const SyntheticRegion region;
    const VornCamera north = fixtureTestCamera(9, 11, VornDirection::North);
    VornMonsterFixture fixture;
    fixture.start = north;
    fixture.record = 0;
    fixtureExpectSetup(fixtureTestPlace(region, fixture), 0, north, 9, 14, 3, true, false);
    fixture.record = 1;  // at (4, 11), beside the start's line
    // A named record is kept even when the given start cannot see it; the setup reports that
    // through inView and does not refuse.
    fixtureExpectSetup(fixtureTestPlace(region, fixture), 1, north, 4, 11, 0, false, false);
    fixture.record.reset();  // the first placement in view
    fixtureExpectSetup(fixtureTestPlace(region, fixture), 0, north, 9, 14, 3, true, false);
    fixture.start = fixtureTestCamera(9, 11, VornDirection::South);  // nothing there: placement 0
    fixtureExpectSetup(fixtureTestPlace(region, fixture), 0, *fixture.start, 9, 14, 0, false, false);

    // An object between hides the monster.
    SyntheticRegion blocked;
    blocked.regionMob.objectSprites[0] = 1;
    // The object stands on the line from (9, 11) to (9, 14), one cell short of the monster.
    // Placement 0 is still returned, as the fallback when nothing is in view.
    blocked.regionMob.objects = {{9, 13, 0, 0}};
    fixture.start = north;
    fixtureExpectSetup(fixtureTestPlace(blocked, fixture), 0, north, 9, 14, 0, false, false);
}

TEST(MonsterFixturePlacement, waterEdgeFindsTheNearestShoreAndTheNearestPlacement) {
    const SyntheticRegion region;
    VornMonsterFixture fixture;
    // In this mode the monster position is the free cell beyond the water, not where the chosen
    // placement stands: placement 4 is at (12, 11), but the setup gives (15, 10). The distance is
    // 15 - 12 = 3.
    fixture.waterEdge = true;
    // (12, 11) is nearer but holds a placement; (12, 10) faces the water east
    // with the island cell (15, 10) beyond; placement 4 at (12, 11) is nearest.
    fixtureExpectSetup(fixtureTestPlace(region, fixture), 4, fixtureTestCamera(12, 10, VornDirection::East), 15, 10,
                       3, true, true);
    // A named record replaces the nearest placement, although placement 4 is closer to the start.
    fixture.record = 2;
    EXPECT_EQ(fixtureTestPlace(region, fixture).record, 2u);

    // Deep water is water too; the island beyond it is then two cells away.
    SyntheticRegion deep;
    for (int y = 0; y < 16; ++y) {
        // Grass in column 13 moves the shore one cell east and leaves only column 14 as water, so
        // the distance shrinks to 15 - 13 = 2.
        deep.paint(13, y, SyntheticRegion::kGrass);
    }
    fixture.record.reset();
    const VornMonsterFixtureSetup across = fixtureTestPlace(deep, fixture);
    EXPECT_EQ(across.start.x, 13);
    EXPECT_EQ(across.start.facing, VornDirection::East);
    EXPECT_EQ(across.monsterX, 15);
    EXPECT_EQ(across.distance, 2u);
}

// Mountains in the deep water stop every look at the island.
void fixtureTestHideIsland(SyntheticRegion& region) {
    for (int y = 0; y < 16; ++y) {
        region.paint(14, y, SyntheticRegion::kDeepWater, SyntheticRegion::kMountain);
    }
}

// One row of the table: change edits the region and the request before the placement runs. The
// message leaves out the exception kind, because every row expects an invalid argument and the
// loop adds that prefix.
struct MonsterFixturePlacementRefusal {
    const char* name;
    std::function<void(SyntheticRegion&, VornMonsterFixture&)> change;
    std::string message;
};

TEST(MonsterFixturePlacement, refusalsGiveTheirMessages) {
    const std::vector<MonsterFixturePlacementRefusal> cases = {
        {"a record past the placements", [](auto&, auto& f) { f.record = 5; },
         "Monster fixture record is not an active original placement"},
        {"a removed record",
         [](auto& r, auto& f) {
             r.regionMob.monsters[2].x = -128;
             f.record = 2;
         },
         "Monster fixture record is not an active original placement"},
        {"a start and the water edge",
         [](auto&, auto& f) {
             // The entry is a legal start, so the refusal can only come from combining it with the
             // water edge.
             f.start = SyntheticRegion::entryCamera();
             f.waterEdge = true;
         },
         "Monster fixture: --water-edge chooses the start; do not combine it with --start"},
        {"a start on an automatic event",
         [](auto&, auto& f) { f.start = fixtureTestCamera(3, 5, VornDirection::North); },
         "Monster fixture --start refused: the start cell has an automatic Event"},
        {"a start without any placement",
         [](auto& r, auto& f) {
             // The start is legal here too, which leaves the empty placement list as the only
             // reason to refuse.
             r.regionMob.monsters.clear();
             f.start = SyntheticRegion::entryCamera();
         },
         "Monster fixture: map 23 has no active placement"},
        {"water edge without an active placement",
         [](auto& r, auto& f) {
             // The list keeps its length but every entry is marked removed, so the search has to
             // count active placements and not the size of the list.
             for (MobPlacement& placement : r.regionMob.monsters) {
                 placement.x = -128;
             }
             f.waterEdge = true;
         },
         "Monster fixture: map 23 has no active placement"},
        {"water closed to flying monsters",
         [](auto& r, auto& f) {
             // Column 13 stays water on all sixteen rows but gains mountains, so a start may still
             // face water while no monster can cross it.
             for (int y = 0; y < 16; ++y) {
                 r.paint(13, y, SyntheticRegion::kWater, SyntheticRegion::kMountain);
             }
             f.waterEdge = true;
         },
         "Monster fixture: no legal start faces water with a free cell beyond it; use --start"},
        {"a record out of every view",
         [](auto& r, auto& f) {
             fixtureTestHideIsland(r);
             f.record = 3;  // on the island
         },
         "Monster fixture: record 3 has no legal start cell with it in view; use --start"},
        {"no placement in any view",
         [](auto& r, auto&) {
             fixtureTestHideIsland(r);
             // Both placements stand in column 15, behind the blocked column 14. No record is
             // named, so the message speaks of all placements instead of giving a number.
             r.regionMob.monsters = {{15, 15, 0, 0}, {15, 14, 0, 0}};
         },
         "Monster fixture: no placement has a legal start cell with it in view; use --start"},
    };
    for (const MonsterFixturePlacementRefusal& c : cases) {
        // Region and request are made anew for each row, because change modifies both and an edit
        // must not reach the next row.
        SyntheticRegion region;
        VornMonsterFixture fixture;
        c.change(region, fixture);
        EXPECT_EQ(test::thrownWithKind([&] { fixtureTestPlace(region, fixture); }), "invalid argument: " + c.message)
            << c.name;
    }
}

// The region's MOB holds no objects, so placement i starts at byte 56 + 4 i.
constexpr std::size_t kFixturePlacementAt = 56;

TEST(MonsterFixtureMob, speciesInTheTableKeepsItsEntry) {
    const SyntheticRegion region;
    const std::vector<std::uint8_t> mob = region.mobBytes(kFixtureRegion);
    VornMonsterFixture fixture;
    // The species is already in the table, so the patch can point the placement at that entry and
    // leave the table as it is.
    fixture.species = SyntheticRegion::kArcher;  // table entry 1
    fixture.record = 0;
    VornMonsterFixtureDescription description;
    const std::vector<std::uint8_t> patched = vornMonsterFixtureMob(mob, fixture, region.catalogue(), &description);
    ASSERT_EQ(patched.size(), mob.size());
    std::vector<std::uint8_t> expected = mob;
    // Exactly one byte may differ. Placement 0 starts at 56 and its third byte, 58, is the index
    // into the monster table.
    expected[kFixturePlacementAt + 2] = 1;
    EXPECT_EQ(patched, expected);
    EXPECT_EQ(description.name, "Archer");
    EXPECT_EQ(description.x, 9);
    EXPECT_EQ(description.y, 14);
    EXPECT_EQ(description.slot, 1);
}

TEST(MonsterFixtureMob, newSpeciesTakesTheNextEntryAndTheSpawnMovesIt) {
    SyntheticRegion region;
    fixtures::MonRecord fourth = fixtures::MonRecord::combatProfileB();
    fourth.name = "Fourth";
    // The stock catalogue ends at species 2, so the added record becomes species 3, which no table
    // entry refers to yet.
    region.monsters.push_back(fourth);
    const std::vector<std::uint8_t> mob = region.mobBytes(kFixtureRegion);
    VornMonsterFixture fixture;
    fixture.species = 3;
    fixture.record = 2;
    fixture.spawn = std::pair{15, 10};
    VornMonsterFixtureDescription description;
    const std::vector<std::uint8_t> patched = vornMonsterFixtureMob(mob, fixture, region.catalogue(), &description);
    // The monster table starts at byte 16 and has one byte per entry, so the new species lands in
    // byte 19.
    EXPECT_EQ(patched[16 + 3], 3);  // the table's fourth entry
    // For placement 2 this is 56 + 4 * 2 = 64: x is in byte 64, y in 65 and the table index in 66.
    const std::size_t at = kFixturePlacementAt + 4 * 2;
    EXPECT_EQ(patched[at], 15);
    EXPECT_EQ(patched[at + 1], 10);
    EXPECT_EQ(patched[at + 2], 3);
    // Parsing the result turns each table index back into a species, which shows that placement 2
    // changed and that placement 0 still refers to its old species.
    const VornMapEntities entities = VornMapFormat::parseMob(patched);
    EXPECT_EQ(entities.monsters[2].spriteId, 3);
    EXPECT_EQ(entities.monsters[0].spriteId, SyntheticRegion::kWalker);
    EXPECT_EQ(description.x, 15);
    EXPECT_EQ(description.slot, 3);
    // The description is optional: a null pointer gives the same patched bytes.
    EXPECT_EQ(vornMonsterFixtureMob(mob, fixture, region.catalogue(), nullptr), patched);
}

// Unlike the placement table, change also receives the catalogue, so a row can damage a species
// record without touching the region. The message holds its kind because the rows expect three
// different ones.
struct MonsterFixtureMobRefusal {
    const char* name;
    std::function<void(SyntheticRegion&, VornMonsterFixture&, std::vector<VornMonsterRecord>&)> change;
    std::string message;  // with its kind
};

TEST(MonsterFixtureMob, refusalsGiveTheirMessages) {
    // The loop has already chosen record 0. Rows that leave the species alone use the request's
    // default, the Walker in records[0], so damaging that record is enough to cause the refusal.
    const std::vector<MonsterFixtureMobRefusal> cases = {
        {"a species past the catalogue", [](auto&, auto& f, auto&) { f.species = 3; },
         "invalid argument: Monster fixture species is outside the vorn.mon catalogue"},
        {"no record", [](auto&, auto& f, auto&) { f.record.reset(); },
         "invalid argument: Monster fixture record is not chosen"},
        {"a species without hit points", [](auto&, auto&, auto& records) { records[0].bytes[20] = 0; },
         "invalid argument: Monster fixture species 'Walker' has no HP; it is not a live monster"},
        {"an animated species", [](auto&, auto&, auto& records) { records[0].bytes[48] = 1; },
         "invalid argument: Monster fixture species 'Walker' uses an animation loop or effect the mainland does not "
         "admit"},
        {"an incomplete attack", [](auto&, auto&, auto& records) { records[0].bytes[26] = 0; },
         "invalid argument: Monster attack capability not supported yet"},
        {"a removed record", [](auto& r, auto&, auto&) { r.regionMob.monsters[0].x = -128; },
         "invalid argument: Monster fixture record is not an active original placement"},
        {"a full monster table",
         [](auto& r, auto& f, auto& records) {
             // All sixteen entries are taken by species 10 to 25, so species 30 is not in the
             // table and finds no free entry. The catalogue grows to 40 records so that 30 passes
             // the range check first.
             for (std::uint8_t i = 0; i < 16; ++i) {
                 r.regionMob.monsterSprites[i] = static_cast<std::uint8_t>(10 + i);
             }
             r.regionMob.monsters[0].slot = 0;
             records.resize(40, records[0]);
             f.species = 30;
         },
         "invalid argument: Monster fixture: the map-23 monster table has no free trailing slot"},
        {"a spawn off the map", [](auto&, auto& f, auto&) { f.spawn = std::pair{16, 0}; },
         "invalid argument: Monster fixture spawn is outside the 16x16 map"},
        {"a species the table cannot store",
         [](auto&, auto& f, auto& records) {
             // With 256 records, 255 is a valid catalogue index and gets past the range check. The
             // failure comes later, when the patched bytes are read back and do not give the
             // intended placement, hence a logic error.
             records.resize(256, records[0]);
             f.species = 255;
         },
         "logic error: Monster fixture bytes do not parse to the intended placement"},
        {"a malformed MOB", [](auto& r, auto&, auto&) { r.regionMob.trailing = {1}; },
         "runtime error: maze.mob at offset 84: trailing bytes"},
    };
    for (const MonsterFixtureMobRefusal& c : cases) {
        SyntheticRegion region;
        VornMonsterFixture fixture;
        fixture.record = 0;
        // A copy of the catalogue taken before the change, so the row's edits to the records stay
        // separate from the region.
        std::vector<VornMonsterRecord> records = region.catalogue();
        c.change(region, fixture, records);
        // The bytes are made only after the change has run; taken earlier, they would miss the
        // removed placement, the full table and the trailing byte.
        const std::vector<std::uint8_t> mob = region.mobBytes(kFixtureRegion);
        EXPECT_EQ(test::thrownWithKind([&] { vornMonsterFixtureMob(mob, fixture, records, nullptr); }), c.message)
            << c.name;
    }
}

}  // namespace
}  // namespace kestrin
