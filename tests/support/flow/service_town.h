// Journeys in the towns of the service visits: the synthetic region grown by
// Hollin map 30 (Smith shop, Tavern, Temple, Guild, Bank and a training
// ground), Umbrane map 37 (an Inn and a Smith on the second half) and
// Umbrane map 30 (the same town plan, but no Inn on that half), each
// with its map, objects, events and a few townsfolk (and, on request,
// Umbrane map 121 of the same plan, whose Town Portal leads back to the
// first half); a new game's party of
// six members of several classes, levels, conditions, awards and spell books
// with a purse and bank balances, and the merchant stock the journey's start
// generated. A test builds the journey at the start city (Hollin map 28),
// moves it to another town as an event transition would, opens a journey
// event as a map event does before it opens a service, and records every
// boundary code the visits report.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "flow/journey/encounter_flow.h"
#include "support/flow/journey_setup.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::fixtures {

struct ServiceTownRegion {
    static constexpr VornMapIdentity kStartCity{VornSide::Hollin, 28};
    static constexpr VornMapIdentity kHollinTown{VornSide::Hollin, 30};
    static constexpr VornMapIdentity kUmbraneTown{VornSide::Umbrane, 37};
    // A second-half town with a Tavern but no Inn (map 30 has its Inn on
    // the first half only).
    static constexpr VornMapIdentity kUmbraneOutpost{VornSide::Umbrane, 30};
    // A second-half map (the second town's plan) whose Town Portal leads to
    // the first half's towns; only `portalRegion` has it.
    static constexpr VornMapIdentity kUmbranePortal{VornSide::Umbrane, 121};

    // The party file's purse; the bank balances the fixture's journeys hold
    // (a new game starts without an account).
    static constexpr std::uint32_t kGold = 5000;
    static constexpr std::uint32_t kGems = 40;
    static constexpr std::uint32_t kBankGold = 1200;
    static constexpr std::uint32_t kBankGems = 7;

    // The cells where the fixture's journeys stand in each town.
    static VornCamera hollinTownCamera();
    static VornCamera umbraneTownCamera();
    static VornCamera umbraneOutpostCamera();
    static VornCamera umbranePortalCamera();

    // The cell whose town event opens `service` (0 Bank, 1 Smith, 2 Guild,
    // 3 Tavern, 4 Temple, 5 training ground) in `town`; none where the
    // town has no such door. The start city has a Tavern door by its Inn
    // (the first-half town's Inn cell lies beyond its small map).
    static std::optional<VornCamera> door(VornMapIdentity town, std::uint8_t service);

    // The region with both towns and the service party.
    static SyntheticRegion region();
    // The same region grown by the portal map.
    static SyntheticRegion portalRegion();
};

// A built new-game journey over the service region, standing at `at`.
struct ServiceTown {
    explicit ServiceTown(const VornCamera& at = ServiceTownRegion::hollinTownCamera());
    // The same journey over a region grown from `ServiceTownRegion::region()`.
    ServiceTown(const VornCamera& at, const SyntheticRegion& region);

    // A map event holds the journey (phase 2), ready for a service to open.
    void openEvent();
    // After a test changed the party or world itself: the guard renewed over
    // the owners as they now are, as a publication leaves it.
    void settle();

    std::uint32_t gold() const;

    FlowJourney journey;
    VornEncounterFlow& flow;
    std::vector<VornSmithBoundary> smithCodes;
    std::vector<VornTrainingBoundary> trainingCodes;
};

// Moves a built journey to `destination` (either half) as an event
// transition does: a candidate world loads the destination and is
// published, the camera and game flags follow, the map's events are
// installed and the guard is renewed.
void moveJourney(FlowJourney& journey, const VornCamera& destination);
// The same for a journey owned elsewhere (an event flow's) over `journey`'s
// owners.
void moveJourney(FlowJourney& journey, VornEncounterFlow& flow, const VornCamera& destination);

}  // namespace kestrin::fixtures
