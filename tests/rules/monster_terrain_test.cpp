// Monster terrain outdoors: the slot and surface rules, the actor predicate
// over a map file, and the closure of cells an actor can walk to.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/map_format.h"
#include "rules/monster_terrain.h"
#include "support/formats/map_files.h"
#include "support/host/thrown_message.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::DatFile;
using fixtures::MonRecord;

// Closed and Unsupported are different refusals: the closure tests below show a flood stopping
// quietly at a closed cell but throwing when it reaches one that cannot be judged.
constexpr VornMonsterTerrain kOpen = VornMonsterTerrain::Open;
constexpr VornMonsterTerrain kClosed = VornMonsterTerrain::Closed;
constexpr VornMonsterTerrain kUnsupported = VornMonsterTerrain::Unsupported;

// Default identity for test actors. It must match the side set by terrainMap and the mapId set by
// terrainDat, because the predicate answers Unsupported when actor and map disagree.
const VornMapIdentity kTerrainMap{VornSide::Hollin, 23};

// An outdoor map 23 whose cells all have surface slot 0 (surface type 2) and
// terrain slot 0 unless a test sets them.
DatFile terrainDat(std::uint8_t threshold = 15) {
    DatFile dat;
    dat.mapId = 23;
    dat.flags2 = DatFile::kOutdoor;
    // A cell stores an index into this table, not the type itself: slot 1 yields surface type 15,
    // slot 2 yields type 16, which the rules refuse to judge, and slot 3 yields type 0.
    dat.surfaceTypes = {2, 15, 16, 0, 8, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    // This is the threshold that terrain slot 15 is tested against: 15 keeps such a cell closed,
    // 16 opens it.
    dat.difficulties[0] = threshold;
    return dat;
}

// Overwrites the whole cell word, with the surface slot in the low four bits and the terrain slot
// just above. Surface slot 0 with terrain slot 15 becomes 240. A surface slot above 15 would spill
// into the terrain bits.
void setTerrainCell(DatFile& dat, int x, int y, std::uint16_t surfaceSlot, std::uint16_t terrainSlot) {
    dat.walls[fixtures::mapCell(x, y)] = static_cast<std::uint16_t>(surfaceSlot | (terrainSlot << 4));
}

// Builds the map through the real parser from serialized bytes. The side is set by hand because
// parseDat receives only the bytes.
VornMap terrainMap(const DatFile& dat, VornSide side = VornSide::Hollin) {
    VornMap map;
    map.side = side;
    map.geometry = VornMapFormat::parseDat(dat.bytes());
    return map;
}

// Puts the actor's home and current cell at the same place; tests that need them to differ change
// x and y afterwards.
VornActor terrainActor(int x, int y, const MonRecord& record = MonRecord::combatProfileB(),
                       VornMapIdentity map = kTerrainMap) {
    VornActor actor;
    actor.identity = VornMonsterIdentity{map, 0};
    actor.homeX = x;
    actor.homeY = y;
    actor.x = x;
    actor.y = y;
    actor.monsterId = 0;
    // The record goes through the monster file parser, and at(0) throws if no record comes back,
    // so the dereference on the next line has a value.
    actor.record = VornMonsterFormat::parse(record.bytes()).at(0);
    actor.hp = actor.record->baseHp();
    return actor;
}

TEST(MonsterTerrain, terrainSlotsCloseOrDeferToTheSurface) {
    // A walking monster on an ordinary surface: only the closing slots stop
    // it; slot 15 depends on the threshold.
    const std::vector<VornMonsterTerrain> ordinary{kOpen, kClosed, kOpen,   kOpen, kOpen, kOpen,   kOpen, kClosed,
                                                   kOpen, kClosed, kClosed, kOpen, kClosed, kOpen, kOpen, kClosed};
    for (std::uint32_t slot = 0; slot < 16; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(vornOutdoorMonsterTerrain(slot, 2, 15, false, 0, VornSide::Hollin), ordinary[slot]);
        // Where the slot decides, neither flight nor the surface matters.
        if (ordinary[slot] == kClosed && slot != 15) {
            // Surface type 16 alone would give Unsupported, so Closed here proves that the terrain
            // slot is decided before the surface is looked at.
            EXPECT_EQ(vornOutdoorMonsterTerrain(slot, 16, 15, true, 59, VornSide::Umbrane), kClosed);
        }
    }
    EXPECT_EQ(vornOutdoorMonsterTerrain(15, 2, 16, false, 0, VornSide::Hollin), kOpen);
    // A walker is closed out of surface type 0, yet the answer is Open: once the threshold passes,
    // slot 15 does not defer to the surface.
    EXPECT_EQ(vornOutdoorMonsterTerrain(15, 0, 200, false, 0, VornSide::Hollin), kOpen);
    // Terrain slots run from 0 to 15, so 16 is refused rather than treated as closed.
    EXPECT_EQ(vornOutdoorMonsterTerrain(16, 2, 15, false, 0, VornSide::Hollin), kUnsupported);
    // Slots 3 and 6 stop shots but leave walking to the surface.
    EXPECT_EQ(vornOutdoorMonsterTerrain(3, 0, 15, false, 0, VornSide::Hollin), kClosed);
    EXPECT_EQ(vornOutdoorMonsterTerrain(6, 15, 15, true, 0, VornSide::Hollin), kOpen);
}

TEST(MonsterTerrain, surfaceRulesByFlightTypeAndSide) {
    struct Case {
        std::uint32_t surface;
        bool flying;
        int type;
        VornSide side;
        VornMonsterTerrain answer;
    };
    const VornSide H = VornSide::Hollin;
    const VornSide U = VornSide::Umbrane;
    // On surface 0 either flight or type 59 gets through, while on 15 flight helps and type 59
    // does not. On surface 2 type 59 is closed in Hollin even when flying, but open in Umbrane.
    const std::vector<Case> cases{
        {0, false, 0, H, kClosed},  {0, true, 0, H, kOpen},      {0, false, 59, H, kOpen},
        {0, false, 59, U, kOpen},   {8, false, 0, U, kClosed},   {8, false, 59, H, kOpen},
        {15, false, 0, H, kClosed}, {15, true, 0, H, kOpen},     {15, false, 59, U, kClosed},
        {2, false, 0, H, kOpen},    {2, false, 59, H, kClosed},  {2, false, 59, U, kOpen},
        {2, true, 59, H, kClosed},  {14, false, 60, H, kOpen},   {16, true, 0, H, kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "surface " << c.surface << " flying " << c.flying << " type " << c.type
                                        << " side " << int(c.side));
        // Terrain slot 0 defers to the surface, so each answer comes from the surface rule alone.
        EXPECT_EQ(vornOutdoorMonsterTerrain(0, c.surface, 15, c.flying, c.type, c.side), c.answer);
    }
}

TEST(MonsterTerrain, actorPredicateReadsTheTargetCell) {
    DatFile dat = terrainDat();
    setTerrainCell(dat, 5, 5, 1, 0);   // surface type 15
    setTerrainCell(dat, 6, 5, 0, 15);  // terrain slot 15
    setTerrainCell(dat, 7, 5, 2, 0);   // surface type 16
    setTerrainCell(dat, 8, 5, 0, 1);   // a closing slot
    const VornMap map = terrainMap(dat);
    const VornActor walker = terrainActor(4, 5);
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 4, 6), kOpen);
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 5, 5), kClosed);
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 6, 5), kClosed);
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 7, 5), kUnsupported);
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 8, 5), kClosed);

    MonRecord flyer = MonRecord::combatProfileB();
    flyer.flying = 1;
    EXPECT_EQ(vornRegionalActorTerrain(map, terrainActor(4, 5, flyer), 5, 5), kOpen);
    EXPECT_EQ(vornRegionalActorTerrain(terrainMap(terrainDat(16)), walker, 6, 5), kOpen);
    // Keeps the slot 15 cell at (6, 5) and raises only the threshold, so the change from Closed to
    // Open comes from the threshold.
    DatFile high = dat;
    high.difficulties[0] = 16;
    EXPECT_EQ(vornRegionalActorTerrain(terrainMap(high), walker, 6, 5), kOpen);

    // Type 59 on an ordinary surface: closed in Hollin, open in Umbrane.
    VornActor sideBound = walker;
    // The type used by the surface rule is the actor's monsterId; the record stays the same and
    // the answer for (4, 6) still changes.
    sideBound.monsterId = 59;
    EXPECT_EQ(vornRegionalActorTerrain(map, sideBound, 4, 6), kClosed);
    // Actor and map must change side together, since a mismatch would answer Unsupported before
    // the type 59 rule could show.
    sideBound.identity.map.side = VornSide::Umbrane;
    EXPECT_EQ(vornRegionalActorTerrain(terrainMap(dat, VornSide::Umbrane), sideBound, 4, 6), kOpen);
}

TEST(MonsterTerrain, actorPredicateAnswersUnsupportedWhatItCannotJudge) {
    const VornMap map = terrainMap(terrainDat());
    const VornActor walker = terrainActor(4, 5);
    // Coordinates run from 0 to 15 on both axes; 16 and -1 lie just outside.
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 16, 5), kUnsupported);
    EXPECT_EQ(vornRegionalActorTerrain(map, walker, 4, -1), kUnsupported);

    DatFile indoor = terrainDat();
    indoor.flags2 = 0;
    EXPECT_EQ(vornRegionalActorTerrain(terrainMap(indoor), walker, 4, 6), kUnsupported);
    // A side mismatch alone is enough for refusal, and so is a map number mismatch, 24 against 23,
    // in the next check.
    EXPECT_EQ(vornRegionalActorTerrain(terrainMap(terrainDat(), VornSide::Umbrane), walker, 4, 6), kUnsupported);
    EXPECT_EQ(vornRegionalActorTerrain(map, terrainActor(4, 5, MonRecord::combatProfileB(), {VornSide::Hollin, 24}),
                                       4, 6),
              kUnsupported);

    VornActor recordless = walker;
    recordless.record = std::nullopt;
    EXPECT_EQ(vornRegionalActorTerrain(map, recordless, 4, 6), kUnsupported);
    MonRecord inert = MonRecord::combatProfileB();
    // terrainActor copies the base hit points into hp, so this actor has zero in both places.
    inert.baseHp = 0;
    EXPECT_EQ(vornRegionalActorTerrain(map, terrainActor(4, 5, inert), 4, 6), kUnsupported);

    VornMap mixed = map;
    // Only the target cell gets indoor walls while the map stays outdoor, so the predicate has to
    // check the kind of the cell as well as the map flag.
    mixed.geometry.cells[fixtures::mapCell(4, 6)].walls = VornIndoorWalls{};
    EXPECT_EQ(vornRegionalActorTerrain(mixed, walker, 4, 6), kUnsupported);
}

TEST(MonsterTerrain, closureFloodsFromTheSpawnCell) {
    // Column 8 is closed from top to bottom; a cell in the far right corner
    // cannot be judged.
    DatFile dat = terrainDat();
    for (int y = 0; y < 16; ++y) {
        // Terrain slot 1 is one of the closing slots, so the column forms an unbroken wall between
        // the two halves.
        setTerrainCell(dat, 8, y, 0, 1);
    }
    setTerrainCell(dat, 15, 15, 2, 0);
    const VornMap map = terrainMap(dat);

    VornActor actor = terrainActor(2, 2);
    actor.x = 12;  // the current cell plays no part while the spawn is on the map
    actor.y = 12;
    const std::bitset<256> left = vornActorClosure(map, actor);
    // Columns 0 to 7 over 16 rows give 128 cells. The cell at (15, 15) that cannot be judged
    // causes no throw because the flood never gets past column 8.
    EXPECT_EQ(left.count(), 8u * 16u);
    EXPECT_TRUE(left.test(fixtures::mapCell(0, 0)));
    EXPECT_TRUE(left.test(fixtures::mapCell(7, 15)));
    EXPECT_FALSE(left.test(fixtures::mapCell(8, 3)));
    EXPECT_FALSE(left.test(fixtures::mapCell(12, 12)));

    EXPECT_EQ(vornActorClosure(terrainMap(terrainDat()), terrainActor(8, 4)).count(), 256u);
    // Spawned on a closed cell: the anchor counts and both sides flood.
    DatFile judged = dat;
    // The right half is flooded this time, so the corner must become an ordinary cell or the
    // closure would throw.
    setTerrainCell(judged, 15, 15, 0, 0);
    const std::bitset<256> across = vornActorClosure(terrainMap(judged), terrainActor(8, 4));
    // Of the 16 closed cells in column 8 only the anchor (8, 4) is counted, leaving 15 out: 241
    // cells in all.
    EXPECT_EQ(across.count(), 256u - 15u);
    EXPECT_TRUE(across.test(fixtures::mapCell(8, 4)));
    EXPECT_FALSE(across.test(fixtures::mapCell(8, 5)));
}

TEST(MonsterTerrain, closureAnchorsAndRefusals) {
    DatFile dat = terrainDat();
    for (int y = 0; y < 16; ++y) {
        setTerrainCell(dat, 8, y, 0, 1);
    }
    setTerrainCell(dat, 15, 15, 2, 0);
    const VornMap map = terrainMap(dat);

    // A removed placement anchors on its current cell, which here reaches the
    // cell that cannot be judged.
    VornActor removed = terrainActor(-128, -128);
    // The home of -128 is off the map, so the flood starts at (12, 12), to the right of the wall.
    removed.x = 12;
    removed.y = 12;
    EXPECT_EQ(test::thrownBy([&] { vornActorClosure(map, removed); }), "Unsupported actor closure terrain");
    EXPECT_THROW(vornActorClosure(map, removed), std::invalid_argument);

    DatFile judged = dat;
    setTerrainCell(judged, 15, 15, 0, 0);
    // Columns 9 to 15 over 16 rows give 112 cells.
    EXPECT_EQ(vornActorClosure(terrainMap(judged), removed).count(), 7u * 16u);

    VornActor lost = terrainActor(-128, 3);
    // Home and current cell are each off the map in x alone while y is valid, so one bad
    // coordinate is enough to reject an anchor.
    lost.x = 16;
    lost.y = 3;
    EXPECT_THROW(vornActorClosure(map, lost), std::invalid_argument);
    EXPECT_EQ(test::thrownBy([&] { vornActorClosure(map, lost); }), "Invalid actor closure anchor");
}

}  // namespace
}  // namespace kestrin
