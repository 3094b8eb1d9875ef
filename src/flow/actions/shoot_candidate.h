// The running Shoot: the party's missiles, or a spell cast or released by an
// item, swept over the twelve target slots before the party one presented
// frame at a time. The journey owner holds it in its `shoot` slot; the
// candidate owns its sub-candidates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/journey_random_state.h"
#include "model/party_state.h"
#include "model/spell_rules.h"
#include "rules/combat_random.h"
#include "rules/condition_time.h"
#include "rules/fight_candidates.h"
#include "rules/journey_validation.h"
#include "rules/monster_drop.h"
#include "rules/physical_attack.h"
#include "rules/regional_actor.h"
#include "rules/spell_damage.h"
#include "rules/terrain_arrival.h"

namespace kestrin {

// What a Shoot with no missile weapon ready in the party says, besides its
// sound: with the sound off, or no sound device, the sound alone tells
// nothing.
inline constexpr const char* kVornNoShooterNotice = "No one can shoot: no missile weapon is ready.";

class VornShootCandidate {
public:
    static constexpr std::uint32_t kSlots = 12;  // slot = 3 × row + column
    static constexpr std::uint32_t kSweepOver = 12;

    VornShootCandidate() { lanes.count = VornPartyLanes<std::uint8_t>::kLanes; }

    std::optional<VornTerrainArrivalCandidate> arrival;  // the turn's time in the party's cell
    VornLearnedSpell spell = 0;                          // 0 for missiles
    bool spellShot = false;
    std::optional<VornSpellDamageCandidate> spellDamage;
    std::optional<VornSpellDamagePreparation> preparation;
    VornMoonRayHealing moonRay;
    bool targetsReady = false;
    std::uint32_t releasingItem = 0;  // the item whose power released the spell; 0 for a cast
    std::uint32_t caster = 0;
    VornPartyLanes<std::uint8_t> lanes;  // roster ids in party order
    std::uint32_t step = 0;              // of the current target: 0 show, 1 damage, 2 settle
    bool presented = false;              // the previous step's frame was shown
    bool animate = false;
    bool prepared = false;
    bool dropSounded = false;
    std::uint32_t row = 0;
    std::uint32_t rows = 4;
    std::uint32_t minutes = 10;       // 1 indoors
    std::uint64_t stepDeadline = 0;   // ms
    std::optional<VornActor> retained;
    std::optional<VornJourneyRandomState> randomAfterHit;
    std::optional<VornJourneyLethal> lethal;
    std::uint32_t deferredClearLane = 0;
    bool deferredClear = false;
    std::array<std::optional<VornMonsterIdentity>, kSlots> targets{};
    std::array<bool, 6> shooters{};
    std::array<bool, 6> spent{};
    std::uint32_t lane = 0;
    std::uint32_t laneCount = 6;
    std::array<std::uint32_t, 6> laneRow{};
    std::uint32_t slot = 0;
    std::uint32_t wall = 4;  // 4: no wall within range
    VornCombatRandom random{1};
    std::optional<VornPhysicalPlayerCandidate> physical;
    std::optional<VornMonsterDropCandidate> drop;
    std::optional<VornConditionTimeCandidate> conditionTime;
    bool damageDone = false;
    bool finishing = false;
};

}  // namespace kestrin
