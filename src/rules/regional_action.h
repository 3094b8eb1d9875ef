// One step of the party's journey on a regional map, prepared as a candidate
// and serviced until it completes: the movement with a possible crossing into
// the neighbouring map, the minutes that pass, condition ticks, the monsters'
// rounds (with their shots shown half-way), the arrival on the cell, the
// classification around the party and one publication of all of it. The
// candidate lives in the caller's continuation slot between calls; the
// operation itself is `VornActorApproach::regionalTransition`
// (regional_action.cpp). Other flows fill a candidate themselves and hand it
// to the same continuation, or to the world's event-step retention.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "events/event_script.h"
#include "model/character.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/actor_approach.h"
#include "rules/combat_random.h"
#include "rules/condition_time.h"
#include "rules/gameplay_context.h"
#include "rules/ranged_shot.h"
#include "rules/regional_actor.h"
#include "rules/regional_opportunity.h"
#include "rules/terrain_arrival.h"

namespace kestrin {

class VornWorld;

// The prepared outcome of one regional step. Large (three sub-candidates and
// 108 shot records): held on the heap through the continuation slot and never
// copied.
class VornRegionalActionCandidate {
public:
    // Three rounds of one step, 36 shots each.
    static constexpr std::size_t kShots = VornRegionalObservation::kShotCapacity;

    // Six default lanes in `members`, `characters` and `inputs`, no actors, a
    // source seeded with 1, a refused result (kind 6, terrain effect 7),
    // every option empty and every counter 0.
    VornRegionalActionCandidate();
    ~VornRegionalActionCandidate();
    // Moves member by member (an event's manual step keeps its own).
    VornRegionalActionCandidate(VornRegionalActionCandidate&&);
    VornRegionalActionCandidate& operator=(VornRegionalActionCandidate&&) = delete;
    VornRegionalActionCandidate(const VornRegionalActionCandidate&) = delete;
    VornRegionalActionCandidate& operator=(const VornRegionalActionCandidate&) = delete;

    std::uint8_t footstepDue = 0;  // call `footstep` when the arrival completes
    std::uint8_t doorPause = 0;    // the step passed a door: wait for `doorPauseOver`
    std::shared_ptr<VornWorld> destination;  // a detached world for a crossing
    std::optional<VornEventFile> destinationEvents;
    std::optional<VornGameFlags> destinationFlags;  // as the destination's load left them
    std::uint8_t arrivalRefresh = 0;                // publication requests a scene refresh
    VornPartyLanes<std::uint8_t> members;           // roster indices in party order
    VornCamera camera;                              // where the step leads
    VornGameplayContext context;                    // after the step
    VornPartyLanes<VornCharacter> characters;       // working copies of the members
    VornPartyLanes<VornCombatInputs> inputs;
    std::vector<VornActor> actors;  // working copy of the map's regional actors
    VornCombatRandom random{1u};    // every draw of the step
    VornEncounterResult result;     // being built
    std::optional<VornConditionTimeCandidate> conditions;
    std::optional<VornTerrainArrivalCandidate> terrain;
    std::optional<VornTerrainArrival> arrival;  // the arrival prepared for the step
    std::optional<VornRegionalOpportunityCandidate> opportunity;  // the round in progress
    std::array<VornRegionalRangedShot, kShots> shots{};          // every round's shots, in order
    std::uint32_t shotCount = 0;
    std::uint32_t opportunityRounds = 0;  // rounds still owed
    std::uint32_t pendingSteps = 0;       // the approach's counter as the step leaves it
    std::uint8_t classifyAfter = 0;
    std::uint8_t conditionsDone = 0;
    std::uint8_t interimPublished = 0;
    std::uint8_t resting = 0;  // set only by the rest flow
    std::uint8_t untargetedStrike = 0;
    std::uint8_t arrivalPending = 0;
    std::optional<std::uint8_t> dangerSense;  // from the last round
    std::uint64_t revision = 0;               // the approach revision the step belongs to
};

}  // namespace kestrin
