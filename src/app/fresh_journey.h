// The session side of a fresh journey (a new game, the journey region, the
// fixtures): gathers from the session's copy of the services everything the
// journey owner needs for its first state into the session's
// `VornJourneySetup`, before the gameplay controller exists. The copy's
// providers are already the session's guarded ones, so each call made here
// is bracketed by the session's check slot.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/gameplay_services.h"
#include "flow/journey/journey_setup.h"

namespace kestrin {

// The values the setup points at. The session owns them next to the setup
// and keeps both until the controller is destroyed.
struct VornFreshJourneyBuffers {
    std::vector<std::uint8_t> rosterBytes;
    std::vector<VornMonsterRecord> monsterStatistics;  // the Hollin side's
};

// One value of a std::random_device opened with the token "default": the
// seed source of a session that is neither seeded nor given a seed provider.
std::uint32_t vornDefaultRandomDeviceSeed();

// The journey region's entry: the first half's map 23 at 9, 11 facing west.
VornCamera vornRegionalEntryCamera();

// Engages `setup` and fills it. `startEvents` is the session's start event
// file and `buffers` the session's buffers; both must outlive the setup.
// `combatSeed` is the seed of a seeded session (the seed provider and the
// random device are then never called); `randomDevice` stands in for the
// standard random device where a caller must fix it. A resulting seed of 0
// becomes 1.
//
// Refusals (std::invalid_argument): "Missing Journey initialization
// providers" (roster bytes, gameplay context or monsters absent, before
// anything is called), "Missing original bank provider", "Missing original
// purse provider", "Missing original regional recovery provider" (world
// flags), "Missing regional text provider", "Missing learned spell names
// provider". A refusal or a provider's failure leaves the setup as far as it
// got; the session destroys it with everything else it built.
void vornPrepareFreshJourney(std::optional<VornJourneySetup>& setup, VornFreshJourneyBuffers& buffers,
                             const VornGameplayServices& session, const VornEventFile& startEvents,
                             std::optional<std::uint32_t> combatSeed,
                             const std::function<std::uint32_t()>& randomDevice = vornDefaultRandomDeviceSeed);

}  // namespace kestrin
