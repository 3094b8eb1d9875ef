// The monster fixture, a developer setup of the regional journey: which
// catalogue species to put into which placement of the regional map (first
// half, map 23), where the party starts so that the monster is in view, and
// the patched object file that holds the species. The command line fills the
// request's first four fields; the session fills the spawn cell from a
// water-edge setup. The three operations are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/map_loader.h"
#include "model/world_identity.h"
#include "rules/monster_catalog.h"

namespace kestrin {

struct VornMonsterFixture {
    std::uint32_t species = 0;                // record of the monster catalogue, 0 to 255
    std::optional<std::uint32_t> record;      // the map's monster placement to replace
    std::optional<VornCamera> start;          // always side 0, map 23
    bool waterEdge = false;                   // start facing water, the monster beyond it
    std::optional<std::pair<std::int32_t, std::int32_t>> spawn;  // a new cell for the monster
};

// Where the party starts and where the chosen placement's monster stands.
struct VornMonsterFixtureSetup {
    std::uint32_t record = 0;  // the monster placement used
    VornCamera start;
    std::int32_t monsterX = 0;  // the placement's cell, or the cell beyond the water
    std::int32_t monsterY = 0;
    std::uint32_t distance = 0;  // cells straight ahead when in view; 0 otherwise
    bool inView = false;
    bool waterEdge = false;  // found by the water-edge search
};

// What the patch wrote, for the session's report.
struct VornMonsterFixtureDescription {
    std::string name;  // the species' record name
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t slot = 0;  // the monster-table slot written into the placement
};

// Why the camera is not a legal start on the regional map, or nothing.
std::optional<std::string> vornMonsterFixtureStartRefusal(const VornMap& map, const VornMapEntities& entities,
                                                          const VornCamera& camera);

// Chooses the start, the placement and (water edge) the monster's new cell.
// std::invalid_argument with the fixture's messages ("Monster fixture record
// is not an active original placement", "Monster fixture --start refused: "
// and the reason, ...).
VornMonsterFixtureSetup vornMonsterFixturePlacement(const VornMap& map, const VornMapEntities& entities,
                                                    const VornMonsterFixture& fixture);

// The unpatched MOB bytes with the fixture's species in its record (and the
// spawn cell when given). std::invalid_argument with the fixture's messages,
// the MOB parser's errors; std::logic_error when the patched bytes do not
// read back as intended. Fills the description when one is given.
std::vector<std::uint8_t> vornMonsterFixtureMob(const std::vector<std::uint8_t>& mob,
                                                const VornMonsterFixture& fixture,
                                                const std::vector<VornMonsterRecord>& catalogue,
                                                VornMonsterFixtureDescription* description);

}  // namespace kestrin
