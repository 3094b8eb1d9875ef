// The questions the exploration and event flows ask of a regional map's event
// file for the party's cell and facing: which record is the cell's event,
// whether it opens a town service, what kind of interaction it offers, and
// whether the party faces the one sign the region shows without a dialog.
#pragma once

#include <cstdint>
#include <optional>

#include "events/event_script.h"
#include "model/world_identity.h"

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

}  // namespace kestrin
