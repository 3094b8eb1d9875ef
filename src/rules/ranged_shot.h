// The records a monster round leaves of its shooters: who shot from where and
// everything its strikes did, gathered in one combat result per shooter; and
// the observation an owner hands to the presenter between the steps of a
// round (the projectiles in flight, then each strike on a character).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/character.h"
#include "model/party_state.h"
#include "rules/combat_result.h"
#include "rules/regional_actor.h"

namespace kestrin {

struct VornRegionalRangedShot {
    VornMonsterIdentity shooter;
    std::int32_t x = 0;  // the shooter's cell when the shot was recorded
    std::int32_t y = 0;
    std::uint32_t distance = 0;  // steps along the shared row or column
    std::uint8_t direction = 0;  // facing from the party toward the shooter
    VornCombatResult result;

    bool operator==(const VornRegionalRangedShot&) const = default;
};

struct VornRegionalObservation {
    static constexpr std::uint32_t kShots = 1;   // the projectiles of a round
    static constexpr std::uint32_t kStrike = 2;  // a strike on a character
    static constexpr std::size_t kShotCapacity = 108;  // three rounds of one party step

    std::uint32_t kind = 0;
    std::optional<VornMonsterIdentity> strikingMonster;
    std::optional<std::uint8_t> struckMember;  // roster identity byte
    std::array<VornRegionalRangedShot, kShotCapacity> shots{};
    std::uint32_t shotCount = 0;
    VornPartyLanes<VornCharacter> characters;
};

// Adds one finished strike of the shooter (the attack's result) to its shot
// record: strike records appended (past twelve into a new shared overflow
// list, so observations sharing the old one keep it), damage summed, lane
// masks joined, the last target, kind and outcome taken over, the twenty
// flag kept once set, item changes merged per character, slot and pack.
// std::overflow_error "Ranged source damage overflow" leaves the record
// unchanged; more than 216 item changes fail with std::out_of_range.
void vornAccumulateRangedStrike(VornRegionalRangedShot& shot, const VornCombatResult& strike);
// The outcome of a shooter with no strike left: 1 when nobody participates,
// 3 without a strike record, 4 when no damage was done, else 5.
void vornCloseRangedShot(VornRegionalRangedShot& shot, std::uint32_t participants);

}  // namespace kestrin
