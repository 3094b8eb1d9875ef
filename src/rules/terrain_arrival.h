// What stepping onto a cell does to the party because of the cell's surface:
// lava burns, the desert costs time, sky and cloud drop the party to another
// map, space only marks the arrival. `vornTerrainArrival` describes the
// arrival; `vornTerrainFallDestination` is the fixed landing place of a fall
// from each map. The world replaces a fall's destination by its own and the
// flows apply the time and damage through the arrival candidate, which the
// world publishes once it is complete.
#pragma once

#include <cstdint>
#include <optional>

#include "model/character.h"
#include "model/party_state.h"
#include "model/transition_target.h"
#include "model/world_identity.h"
#include "rules/condition_time.h"
#include "rules/consequence_draw.h"
#include "rules/damage_type.h"
#include "rules/gameplay_context.h"
#include "rules/service_economy.h"
#include "rules/typed_damage.h"

namespace kestrin {

struct VornTerrainArrival {
    static constexpr std::uint32_t kDesertMinutes = 170;
    static constexpr std::int32_t kSurfaceDamage = 100;

    // Where the party stands afterwards: the arrival cell, or the landing
    // place of a fall; a nonzero status says it cannot be entered.
    VornTransitionTarget transition;
    std::uint32_t surface = 0;  // 0 to 15
    std::uint32_t minutes = 0;  // extra minutes the arrival costs
    std::int32_t damage = 0;    // dealt to every member
    VornDamageType damageType = VornDamageType::Physical;
    bool falls = false;
    bool inSpace = false;
};

// `mapFlag`: the arrival map is outdoors; `skillHeld`: an active member has
// skill 10; `floating`: party effect 0 (levitation) is on;
// `secondSideExemption`: game flag 118 of the second side, which on that side
// takes away the damage and the fall. std::invalid_argument "Invalid arrival
// surface type" above 15.
VornTerrainArrival vornTerrainArrival(std::uint32_t surface, bool mapFlag, bool skillHeld, bool floating,
                                      const VornCamera& camera, bool secondSideExemption);

// The landing place of a fall from the camera's map. Never fails; a side
// other than 1 uses the first side's table.
VornCamera vornTerrainFallDestination(const VornCamera& camera);

// Applies an arrival's time and damage to copies of the party lanes: first
// the calendar and day changes of its minutes, then its damage to each
// member in lane order. Resumable: a servicing cut short by the budget goes
// on where it stopped. Owned by one flow, moved but never copied; the world
// publishes it once it is complete.
class VornTerrainArrivalCandidate {
public:
    // std::invalid_argument "Terrain arrival destination is unavailable" for
    // an arrival whose destination cannot be entered. A null economy: none.
    VornTerrainArrivalCandidate(const VornTerrainArrival& arrival, const VornPartyLanes<VornCharacter>& members,
                                const VornPartyLanes<VornCombatInputs>& inputs, const VornGameplayContext& context,
                                const VornServiceEconomy* economy);
    VornTerrainArrivalCandidate(VornTerrainArrivalCandidate&&) = default;
    VornTerrainArrivalCandidate(const VornTerrainArrivalCandidate&) = delete;
    VornTerrainArrivalCandidate& operator=(const VornTerrainArrivalCandidate&) = delete;

    // True once the arrival is fully applied; false when the budget ran out.
    bool service(VornConsequenceDraw& draw);

    VornTerrainArrival arrival;
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
    VornGameplayContext context;
    std::optional<VornServiceEconomy> economy;
    bool partyNeedsRest = false;    // from the time step
    bool temporariesReset = false;  // from the time step
    std::optional<VornConditionTimeCandidate> timeStep;
    std::optional<VornTypedDamageCandidate> damageStep;  // for the member at the cursor
    std::uint32_t damageCursor = 0;
    bool timeDone = false;
};

}  // namespace kestrin
