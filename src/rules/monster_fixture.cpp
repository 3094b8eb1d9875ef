// The monster fixture: the start search on the regional map and the patch of
// its object file.
//
// The patch writes into the MOB bytes as stored:
//
//   offset                       size  field
//   0                            16    object sprite table
//   16                           16    monster sprite table (255 = empty)
//   32                           16    wall-item sprite table
//   48                           n     object records, 4 bytes each, with
//                                      their terminator (8 bytes when empty)
//   48 + n + 4 i                 4     monster placement i: x, y, slot, byte
#include "rules/monster_fixture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "events/event_system.h"
#include "formats/map_format.h"
#include "model/movement.h"
#include "rules/actor_approach.h"
#include "rules/monster_terrain.h"
#include "rules/regional_content.h"

namespace kestrin {
namespace {

constexpr std::int32_t kFixtureMapSize = 16;
constexpr std::size_t kFixtureTableAt = 16;
constexpr std::size_t kFixtureRecordsAt = 48;
constexpr std::size_t kFixtureRecordSize = 4;
constexpr std::uint8_t kFixtureEmpty = VornMapEntities::kEmptySlot;

// Serves both as a position and as a one-cell step, so its coordinates may be negative or lie
// outside the map.
struct FixtureCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The step of a facing: north +y, east +x, south -y, west -x.
constexpr std::array<FixtureCell, 4> kFixtureSteps{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

// The noreturn attribute lets the searches that return a value end in a call to this function.
[[noreturn]] void fixtureFail(const std::string& message) {
    throw std::invalid_argument(message);
}

bool fixtureInside(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < kFixtureMapSize && y >= 0 && y < kFixtureMapSize;
}

// The facing indexes the step table and must be 0..3. A negative step count walks backwards: from
// (5, 5) facing 1, three steps give (8, 5) and minus three give (2, 5). The result is not limited
// to the map, so callers check it.
FixtureCell fixtureAhead(std::int32_t x, std::int32_t y, std::uint32_t facing, std::int32_t steps) {
    const FixtureCell step = kFixtureSteps[facing];
    return {x + steps * step.x, y + steps * step.y};
}

// An entity counts only when neither coordinate is the off-map marker and its sprite id is not
// negative. The start, view and placement checks all rely on this test, so inactive entries
// neither block a cell nor get chosen.
bool fixtureActive(const VornMapEntity& entity) {
    return entity.x != VornActor::kOffMap && entity.y != VornActor::kOffMap && entity.spriteId >= 0;
}

bool fixtureActivePlacement(const VornMapEntities& entities, std::uint32_t record) {
    // The range test comes first, so any record number may be asked about, including one supplied
    // by the user.
    return record < entities.monsters.size() && fixtureActive(entities.monsters[record]);
}

std::int32_t fixtureManhattan(FixtureCell a, FixtureCell b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

VornCamera fixtureCamera(FixtureCell cell, std::uint32_t facing) {
    return VornCamera{VornRegionalContent::kMap, cell.x, cell.y, static_cast<VornDirection>(facing)};
}

// The terrain of a cell for a monster of type 0.
VornMonsterTerrain monsterTerrain(const VornMap& map, std::int32_t x, std::int32_t y, bool flying) {
    // Must precede the cell lookup, whose index y * 16 + x is meaningful only inside the map. With
    // x = 16 and y = 0 it would read the cell at (0, 1).
    if (!fixtureInside(x, y)) {
        return VornMonsterTerrain::Unsupported;
    }
    const auto* layers = std::get_if<VornOutdoorLayers>(&map.geometry.cells[static_cast<std::size_t>(y * 16 + x)].walls);
    // An indoor cell yields a null pointer here rather than an exception. The surface number
    // indexes the map's surface types, so a value above 15 is turned away before that lookup.
    if (layers == nullptr || layers->layers[0] > 15) {
        return VornMonsterTerrain::Unsupported;
    }
    return vornOutdoorMonsterTerrain(layers->layers[1], map.geometry.surfaceTypes[layers->layers[0]],
                                     static_cast<std::uint32_t>(map.geometry.difficulties[0]), flying, 0, map.side);
}

// An active monster placement other than `except` stands on the cell.
bool monsterAt(const VornMapEntities& entities, std::int32_t x, std::int32_t y, std::optional<std::uint32_t> except) {
    for (std::uint32_t i = 0; i < entities.monsters.size(); ++i) {
        const VornMapEntity& placement = entities.monsters[i];
        // Comparing the index with an empty optional is true for every index, so passing
        // std::nullopt excludes no placement.
        if (fixtureActive(placement) && placement.x == x && placement.y == y && i != except) {
            return true;
        }
    }
    return false;
}

bool fixtureObjectAt(const VornMapEntities& entities, std::int32_t x, std::int32_t y) {
    return std::any_of(entities.objects.begin(), entities.objects.end(), [&](const VornMapEntity& object) {
        return fixtureActive(object) && object.x == x && object.y == y;
    });
}

// The cells from 1 to `distance` ahead are free for the view of placement
// `record` standing at `distance`; the ray reaches it.
bool inView(const VornMap& map, const VornMapEntities& entities, const VornCamera& camera, std::uint32_t record,
            std::uint32_t distance) {
    // The distance must be below the number of rows the player's ray covers from this camera;
    // equality already fails.
    if (distance >= vornPlayerRayRows(map, camera)) {
        return false;
    }
    const auto facing = static_cast<std::uint32_t>(camera.facing);
    for (std::uint32_t i = 1; i <= distance; ++i) {
        const FixtureCell cell = fixtureAhead(camera.x, camera.y, facing, static_cast<std::int32_t>(i));
        // Objects block every cell up to and including the last, but other monsters block only the
        // cells before it. A second placement sharing the target's cell therefore does not hide
        // it.
        if (!fixtureInside(cell.x, cell.y) || fixtureObjectAt(entities, cell.x, cell.y) ||
            (i < distance && monsterAt(entities, cell.x, cell.y, record))) {
            return false;
        }
    }
    return true;
}

// The cells in order of their distance from the regional entry, row by row
// among equals.
std::vector<FixtureCell> fixtureCellsByEntryDistance() {
    std::vector<FixtureCell> cells;
    for (std::int32_t y = 0; y < kFixtureMapSize; ++y) {
        for (std::int32_t x = 0; x < kFixtureMapSize; ++x) {
            cells.push_back({x, y});
        }
    }
    const FixtureCell entry{VornRegionalContent::kEntryX, VornRegionalContent::kEntryY};
    // The loops above list the cells row by row, and the stable sort keeps that order among equal
    // distances, so the water search tries its starts in the same order on every run.
    std::stable_sort(cells.begin(), cells.end(), [&](FixtureCell a, FixtureCell b) {
        return fixtureManhattan(a, entry) < fixtureManhattan(b, entry);
    });
    return cells;
}

VornMonsterFixtureSetup fixtureSetup(std::uint32_t record, const VornCamera& start, FixtureCell monster,
                                     std::uint32_t distance, bool seen, bool waterEdge) {
    VornMonsterFixtureSetup setup;
    setup.record = record;
    setup.start = start;
    setup.monsterX = monster.x;
    setup.monsterY = monster.y;
    setup.distance = distance;
    setup.inView = seen;
    setup.waterEdge = waterEdge;
    return setup;
}

// Does no range check; the record must already be known to exist in the placement table.
FixtureCell fixturePlacementCell(const VornMapEntities& entities, std::uint32_t record) {
    return {entities.monsters[record].x, entities.monsters[record].y};
}

// The placement k = 1..3 cells straight ahead of the start, if it is one.
std::optional<std::uint32_t> fixtureStepsAhead(const VornMapEntities& entities, const VornCamera& start,
                                               std::uint32_t record) {
    const FixtureCell cell = fixturePlacementCell(entities, record);
    // Counting starts at 1, so a placement on the start cell itself is not ahead. From (5, 5)
    // facing north, a placement at (5, 7) gives 2, while (6, 7) and (5, 9) give nothing.
    for (std::uint32_t k = 1; k <= 3; ++k) {
        const FixtureCell ahead =
            fixtureAhead(start.x, start.y, static_cast<std::uint32_t>(start.facing), static_cast<std::int32_t>(k));
        if (ahead.x == cell.x && ahead.y == cell.y) {
            return k;
        }
    }
    return std::nullopt;
}

// Handles a start named by the caller, which must be present because it is dereferenced at once.
// The start is kept or refused, not moved; the only open question is which placement to report.
VornMonsterFixtureSetup fixtureAtStart(const VornMap& map, const VornMapEntities& entities,
                                       const VornMonsterFixture& fixture) {
    const VornCamera& start = *fixture.start;
    if (fixture.waterEdge) {
        fixtureFail("Monster fixture: --water-edge chooses the start; do not combine it with --start");
    }
    if (const std::optional<std::string> reason = vornMonsterFixtureStartRefusal(map, entities, start)) {
        fixtureFail("Monster fixture --start refused: " + *reason);
    }
    if (fixture.record) {
        const std::uint32_t record = *fixture.record;
        // A named record is accepted even when it cannot be seen from the start; the setup then
        // reports distance 0 and not in view.
        const std::optional<std::uint32_t> k = fixtureStepsAhead(entities, start, record);
        const bool seen = k && inView(map, entities, start, record, *k);
        return fixtureSetup(record, start, fixturePlacementCell(entities, record), seen ? *k : 0, seen, false);
    }
    for (std::uint32_t record = 0; record < entities.monsters.size(); ++record) {
        if (!fixtureActivePlacement(entities, record)) {
            continue;
        }
        const std::optional<std::uint32_t> k = fixtureStepsAhead(entities, start, record);
        // The first match is also the nearest visible one: inView refuses a placement with another
        // active monster in a nearer cell of the ray. Only placements sharing a cell tie, and the
        // lower record number wins.
        if (k && inView(map, entities, start, record, *k)) {
            return fixtureSetup(record, start, fixturePlacementCell(entities, record), *k, true, false);
        }
    }
    // Nothing in view names placement 0; a MOB without placements has none
    // to name.
    if (entities.monsters.empty()) {
        fixtureFail("Monster fixture: map 23 has no active placement");
    }
    return fixtureSetup(0, start, fixturePlacementCell(entities, 0), 0, false, false);
}

// The given record, or the active placement nearest to the cell.
std::uint32_t fixtureNearestPlacement(const VornMapEntities& entities, const VornMonsterFixture& fixture,
                                      FixtureCell cell) {
    // Returned without a check, because vornMonsterFixturePlacement has already refused a record
    // that is not active.
    if (fixture.record) {
        return *fixture.record;
    }
    std::optional<std::uint32_t> nearest;
    for (std::uint32_t i = 0; i < entities.monsters.size(); ++i) {
        // The strict comparison keeps the earlier record when two are equally near.
        if (fixtureActivePlacement(entities, i) &&
            (!nearest || fixtureManhattan(fixturePlacementCell(entities, i), cell) <
                             fixtureManhattan(fixturePlacementCell(entities, *nearest), cell))) {
            nearest = i;
        }
    }
    if (!nearest) {
        fixtureFail("Monster fixture: map 23 has no active placement");
    }
    return *nearest;
}

bool fixtureWater(const VornMap& map, FixtureCell cell) {
    if (!fixtureInside(cell.x, cell.y)) {
        return false;
    }
    const auto* layers =
        std::get_if<VornOutdoorLayers>(&map.geometry.cells[static_cast<std::size_t>(cell.y * 16 + cell.x)].walls);
    if (layers == nullptr || layers->layers[0] > 15) {
        return false;
    }
    const std::uint8_t type = map.geometry.surfaceTypes[layers->layers[0]];
    // Surface type 0 or 8 is not enough: the cell must also be closed to a walking monster and
    // open to a flying one. Terrain reported as unsupported fails both comparisons.
    return (type == 0 || type == 8) && monsterTerrain(map, cell.x, cell.y, false) == VornMonsterTerrain::Closed &&
           monsterTerrain(map, cell.x, cell.y, true) == VornMonsterTerrain::Open;
}

VornMonsterFixtureSetup fixtureAtWaterEdge(const VornMap& map, const VornMapEntities& entities,
                                           const VornMonsterFixture& fixture) {
    // The nearest cell to the entry wins, then the lowest facing, then distance 3 before 2.
    // Changing the nesting of these loops changes which start is chosen.
    for (const FixtureCell cell : fixtureCellsByEntryDistance()) {
        for (std::uint32_t facing = 0; facing < 4; ++facing) {
            const VornCamera start = fixtureCamera(cell, facing);
            // The cell directly ahead must be water. The start refusal, which works out a whole
            // walkable component, is evaluated only for starts that pass this first test.
            if (!fixtureWater(map, fixtureAhead(cell.x, cell.y, facing, 1)) ||
                vornMonsterFixtureStartRefusal(map, entities, start)) {
                continue;
            }
            // The water is at distance 1, so the monster's cell lies one or two cells behind it.
            // At distance 3 the middle cell may have any terrain, since only objects and monsters
            // are tested there.
            for (const std::int32_t d : {3, 2}) {
                const FixtureCell beyond = fixtureAhead(cell.x, cell.y, facing, d);
                // Cells outside the map come back as unsupported, so this first condition also
                // serves as the bounds check for the cell beyond.
                if (monsterTerrain(map, beyond.x, beyond.y, false) != VornMonsterTerrain::Open ||
                    monsterAt(entities, beyond.x, beyond.y, std::nullopt) ||
                    fixtureObjectAt(entities, beyond.x, beyond.y) ||
                    static_cast<std::uint32_t>(d) >= vornPlayerRayRows(map, start)) {
                    continue;
                }
                // This placement need not stand on the cell beyond, which was just found empty.
                // The setup names that cell as the monster's position, so the caller has to move
                // the record there.
                const std::uint32_t record = fixtureNearestPlacement(entities, fixture, beyond);
                bool clear = true;
                // Starts at 1, so the water cell itself must be free too. The chosen record is
                // ignored along the way, because the setup gives it a new cell.
                for (std::int32_t i = 1; i < d && clear; ++i) {
                    const FixtureCell between = fixtureAhead(cell.x, cell.y, facing, i);
                    clear = !fixtureObjectAt(entities, between.x, between.y) &&
                            !monsterAt(entities, between.x, between.y, record);
                }
                if (clear) {
                    return fixtureSetup(record, start, beyond, static_cast<std::uint32_t>(d), true, true);
                }
            }
        }
    }
    // Reached when every cell and facing has been tried; the call throws, so no setup is returned.
    fixtureFail("Monster fixture: no legal start faces water with a free cell beyond it; use --start");
}

VornMonsterFixtureSetup fixtureInViewSearch(const VornMap& map, const VornMapEntities& entities,
                                            const VornMonsterFixture& fixture) {
    std::vector<std::uint32_t> listed;
    for (std::uint32_t i = 0; i < entities.monsters.size(); ++i) {
        // With a named record the list holds that record alone, and the search below then varies
        // only the distance and the facing.
        if (fixtureActivePlacement(entities, i) && (!fixture.record || *fixture.record == i)) {
            listed.push_back(i);
        }
    }
    const FixtureCell entry{VornRegionalContent::kEntryX, VornRegionalContent::kEntryY};
    // Placements equally far from the entry stay in record order, which fixes the choice between
    // them.
    std::stable_sort(listed.begin(), listed.end(), [&](std::uint32_t a, std::uint32_t b) {
        return fixtureManhattan(fixturePlacementCell(entities, a), entry) <
               fixtureManhattan(fixturePlacementCell(entities, b), entry);
    });
    // Distance is the outermost loop, so every listed placement is tried from three cells away
    // before any is tried from two. A far placement visible at 3 beats a near one visible only at
    // 2.
    for (const std::int32_t d : {3, 2}) {
        for (const std::uint32_t record : listed) {
            const FixtureCell cell = fixturePlacementCell(entities, record);
            for (std::uint32_t facing = 0; facing < 4; ++facing) {
                // Walks back from the monster against the facing, so that the start looks straight
                // at it: a monster at (5, 5) with facing 1 and distance 3 puts the start at (2,
                // 5), looking east.
                const FixtureCell from = fixtureAhead(cell.x, cell.y, facing, -d);
                if (!fixtureInside(from.x, from.y)) {
                    continue;
                }
                const VornCamera start = fixtureCamera(from, facing);
                if (!vornMonsterFixtureStartRefusal(map, entities, start) &&
                    inView(map, entities, start, record, static_cast<std::uint32_t>(d))) {
                    return fixtureSetup(record, start, cell, static_cast<std::uint32_t>(d), true, false);
                }
            }
        }
    }
    if (fixture.record) {
        fixtureFail("Monster fixture: record " + std::to_string(*fixture.record) +
                    " has no legal start cell with it in view; use --start");
    }
    fixtureFail("Monster fixture: no placement has a legal start cell with it in view; use --start");
}

// The slot the species takes in the monster table, which is extended when
// it does not hold the species yet.
std::int32_t fixtureSlot(std::array<std::uint8_t, 16>& table, std::uint32_t species) {
    // Counts occupied entries, because the result is a position among them and not a table index.
    // In a table beginning 7, empty, 9, with the rest empty, species 9 has slot 1 although it sits
    // at entry 2.
    std::int32_t occupied = 0;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == kFixtureEmpty) {
            continue;
        }
        if (table[i] == species) {
            return occupied;
        }
        ++occupied;
        last = i;
    }
    // A new species goes after the last occupied entry, not into an earlier gap, which would shift
    // the slot of every entry behind it. In the example above, species 4 goes to entry 3 and gets
    // slot 2.
    const std::size_t entry = last ? *last + 1 : 0;
    // Fails when entry 15 is occupied, even if earlier entries are empty.
    if (entry >= table.size()) {
        fixtureFail("Monster fixture: the map-23 monster table has no free trailing slot");
    }
    table[entry] = static_cast<std::uint8_t>(species);
    return occupied;
}

}  // namespace

// Returns the reason a start is refused, or nothing when it is accepted. The searches use it as a
// plain yes or no, while a start named by the caller puts the text in its error.
std::optional<std::string> vornMonsterFixtureStartRefusal(const VornMap& map, const VornMapEntities& entities,
                                                          const VornCamera& camera) {
    // Both the camera and the loaded map must be the regional one; otherwise the cells tested
    // below would belong to a different map than the camera names.
    if (camera.map != VornRegionalContent::kMap || map.side != VornRegionalContent::kMap.side ||
        map.geometry.mapId != VornRegionalContent::kMap.number) {
        return "the fixture start must be on F3 (map 23)";
    }
    if (static_cast<std::uint32_t>(camera.facing) > 3) {
        return "invalid facing";
    }
    if (!fixtureInside(camera.x, camera.y)) {
        return "the start cell is outside the 16x16 map";
    }
    const auto mainland = VornMovement::component(map, VornRegionalContent::kEntryX, VornRegionalContent::kEntryY,
                                                  VornRegionalContent::capabilities());
    // The component has one bit per cell at x + 16 * y, so the bounds check above has to come
    // first. Cell (3, 2) is bit 35.
    if (!mainland.test(static_cast<std::size_t>(camera.x + 16 * camera.y))) {
        return "the start cell is not walkable from the Journey entry (water, mountain or unreachable)";
    }
    if (hasAutomaticTrigger(map.geometry, camera.x, camera.y)) {
        return "the start cell has an automatic Event";
    }
    // Nothing is excepted, so even the placement the fixture is about to use refuses a start on
    // its own cell.
    if (monsterAt(entities, camera.x, camera.y, std::nullopt)) {
        return "a monster spawns on the start cell";
    }
    return std::nullopt;
}

VornMonsterFixtureSetup vornMonsterFixturePlacement(const VornMap& map, const VornMapEntities& entities,
                                                    const VornMonsterFixture& fixture) {
    // Checked once before the three searches, which then index the placement table with the record
    // without testing it again.
    if (fixture.record && !fixtureActivePlacement(entities, *fixture.record)) {
        fixtureFail("Monster fixture record is not an active original placement");
    }
    // A given start takes precedence over the water edge, and fixtureAtStart refuses the two
    // together. Without either, the search looks for a placement that can be seen where it stands.
    if (fixture.start) {
        return fixtureAtStart(map, entities, fixture);
    }
    if (fixture.waterEdge) {
        return fixtureAtWaterEdge(map, entities, fixture);
    }
    return fixtureInViewSearch(map, entities, fixture);
}

// Returns a patched copy and leaves the input bytes as they are. The species and record checks run
// before the copy is made, and the result is parsed again before it is returned.
std::vector<std::uint8_t> vornMonsterFixtureMob(const std::vector<std::uint8_t>& mob,
                                                const VornMonsterFixture& fixture,
                                                const std::vector<VornMonsterRecord>& catalogue,
                                                VornMonsterFixtureDescription* description) {
    if (fixture.species >= catalogue.size()) {
        fixtureFail("Monster fixture species is outside the vorn.mon catalogue");
    }
    // No search happens here; the caller must already have settled on a record, for instance the
    // one in a setup from vornMonsterFixturePlacement.
    if (!fixture.record) {
        fixtureFail("Monster fixture record is not chosen");
    }
    const VornMonsterRecord& species = catalogue[fixture.species];
    if (!vornMonsterMovementSupported(species, 0)) {
        fixtureFail("Monster fixture species '" + species.name() + "' has no HP; it is not a live monster");
    }
    if (!species.supportsAdmittedMechanicsRendering()) {
        fixtureFail("Monster fixture species '" + species.name() +
                    "' uses an animation loop or effect the mainland does not admit");
    }
    // Throws its own message when the attack fields or the drop level are not supported.
    species.validateAttackCapabilities();

    const VornMapEntities original = VornMapFormat::parseMob(mob);
    const std::uint32_t record = *fixture.record;
    if (!fixtureActivePlacement(original, record)) {
        fixtureFail("Monster fixture record is not an active original placement");
    }
    std::array<std::uint8_t, 16> table = original.monsterSprites;
    const std::int32_t slot = fixtureSlot(table, fixture.species);
    // The object list includes a terminating record, and an empty list still takes two records.
    // Five objects occupy 4 * 6 = 24 bytes, none occupy 8.
    const std::size_t objectBytes =
        original.objects.empty() ? 2 * kFixtureRecordSize : kFixtureRecordSize * (original.objects.size() + 1);
    // With five objects, placement 2 starts at 48 + 24 + 8 = 80. Bytes 80 and 81 are its position
    // and byte 82 its slot.
    const std::size_t at = kFixtureRecordsAt + objectBytes + kFixtureRecordSize * record;
    // Guards the direct writes below, which index the copy without a check of their own.
    if (mob.size() < at + kFixtureRecordSize) {
        fixtureFail("Monster fixture record offset is outside the MOB resource");
    }

    std::vector<std::uint8_t> patched = mob;
    std::copy(table.begin(), table.end(), patched.begin() + kFixtureTableAt);
    // Only the slot byte changes here. The fourth byte of the placement keeps its value, and so
    // does the position unless a spawn is given.
    patched[at + 2] = static_cast<std::uint8_t>(slot);
    FixtureCell expected = fixturePlacementCell(original, record);
    if (fixture.spawn) {
        const auto [x, y] = *fixture.spawn;
        // Must come before the narrowing casts, which would turn -1 into 255 and 256 into 0.
        if (!fixtureInside(x, y)) {
            fixtureFail("Monster fixture spawn is outside the 16x16 map");
        }
        patched[at] = static_cast<std::uint8_t>(x);
        patched[at + 1] = static_cast<std::uint8_t>(y);
        expected = {x, y};
    }

    // Reads the patched bytes back through the parser, so a wrong offset or slot shows up as a
    // different placement. These failures are logic errors, unlike the invalid arguments thrown
    // for bad input.
    const VornMapEntities check = VornMapFormat::parseMob(patched);
    const bool intended = check.monsters.size() == original.monsters.size() &&
                          check.monsters[record].spriteId == static_cast<std::int64_t>(fixture.species) &&
                          check.monsters[record].x == expected.x && check.monsters[record].y == expected.y;
    if (!intended) {
        throw std::logic_error("Monster fixture bytes do not parse to the intended placement");
    }
    // Every placement finds its species through the shared sprite table, so extending that table
    // could alter others. All except the patched one must keep their sprite and position.
    for (std::size_t i = 0; i < check.monsters.size(); ++i) {
        const VornMapEntity& before = original.monsters[i];
        const VornMapEntity& after = check.monsters[i];
        if (i != record && (after.spriteId != before.spriteId || after.x != before.x || after.y != before.y)) {
            throw std::logic_error("Monster fixture retargeted an unrelated placement");
        }
    }
    // Filled in only after all checks have passed, so a caller's description is untouched when
    // this function throws.
    if (description != nullptr) {
        *description = VornMonsterFixtureDescription{species.name(), expected.x, expected.y, slot};
    }
    return patched;
}

}  // namespace kestrin
