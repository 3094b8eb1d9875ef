// The questions the exploration and event flows ask of a regional map's event
// file for the party's cell and facing: which record is the cell's event,
// whether it opens a town service, what kind of interaction it offers, and
// whether the party faces the one sign the region shows without a dialog.
// Beside them, the checks that the region the journey plays is the installed
// first-half map 23: its resources against their installed bytes, and its
// actors in a canonical state.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "events/event_script.h"
#include "formats/map_loader.h"
#include "model/world_identity.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"

namespace kestrin {

enum class VornRegionalInteraction : std::uint32_t {
    None = 0,      // no event for the cell and facing
    Smith = 1,     // location kind 1
    Training = 2,  // location kind 5
    Temple = 3,    // location kind 4
    Other = 4,     // an event that opens no known town service
    Tavern = 5,    // location kind 3
    Bank = 6,      // location kind 0
    Guild = 7,     // location kind 2
};

// The index of the cell's event record: the first in file order at the
// camera's cell on line 0 whose direction is the facing or 4 (any). Throws
// std::invalid_argument "Invalid regional event lookup" unless the file is
// present, names a valid map equal to the camera's and the facing is 0..3.
std::optional<std::uint64_t> vornRegionalEvent(const VornEventFile& eventFile, const VornCamera& camera);

// The location kind 0..5 that the cell's "DoTownEvent" opens, when that
// service is known on the map. Fails as vornRegionalEvent.
std::optional<std::uint8_t> vornRegionalService(const VornEventFile& eventFile, const VornCamera& camera);

// Fails as vornRegionalEvent.
VornRegionalInteraction vornRegionalInteraction(const VornEventFile& eventFile, const VornCamera& camera);

// The party at (5, 9) facing north before its "SignText" of text 16 with no
// follow-up line for that facing. Fails as vornRegionalEvent.
bool vornRegionalSign(const VornEventFile& eventFile, const VornCamera& camera);

// The loaded region equals its installed files: the map, object file and
// event file against the installed bytes (parsed anew on every call), 1 to
// 107 monster placements of species the approach can move and draw, and event
// directions 0..4. std::invalid_argument "Regional typed resources differ
// from manifest", "Regional event count changed", "Regional typed event
// changed", "Regional resource topology is unsupported", "Regional monster
// mechanics are unsupported", "Regional event direction is unsupported", or
// the parsers' and the attack-capability check's own errors.
void vornValidateRegionalManifest(const VornMap& map, const VornObjectFile& objectFile, const VornEventFile& eventFile,
                                  const std::vector<VornMonsterRecord>& records,
                                  const std::vector<std::uint8_t>& mapBytes,
                                  const std::vector<std::uint8_t>& objectBytes,
                                  const std::vector<std::uint8_t>& eventBytes);

// The region's actors are one per placement, in order, each unchanged in
// identity and profile, carrying its catalogue record, and either defeated
// (listed in `defeated`, off the map) or live within its terrain closure.
// std::invalid_argument "Incomplete regional actor collection", "Invalid
// regional accounting identity", "Regional actor immutable identity/profile
// changed", "Changed regional statistics source", "Noncanonical regional
// defeated actor", "Invalid regional live actor value", or the closure's
// "Unsupported actor closure terrain".
void vornValidateRegionalActors(const VornMap& map, const VornObjectFile& objectFile,
                                const std::vector<VornActor>& actors, const std::set<VornMonsterIdentity>& defeated,
                                const std::vector<VornMonsterRecord>& records);

}  // namespace kestrin
