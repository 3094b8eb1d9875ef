// The checks that a party fits the journey engine (distinct recruitable
// members, complete supplements, byte-sized attributes, a canonical calendar,
// known equipment) and a fight, the preparation of a journey kill with the
// experience it gives, and the per-lane volley record of damage spells. All
// of it reads its arguments and throws at the first violation.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string_view>

#include "model/character.h"
#include "model/item.h"
#include "model/party_state.h"
#include "rules/regional_actor.h"

namespace kestrin {

// std::invalid_argument at the first thing the journey engine cannot hold;
// the errors of the economy check, the character rules and the equipment
// check pass through.
void vornValidateJourneyParty(const VornPartyState& party);

// The journey checks, then the equipped items and the combat values of every
// active member.
void vornValidateJourneyMelee(const VornPartyState& party);

namespace vorn_journey_validation_detail {
// "Unsupported Journey equipped <pack> contribution: owner n, slot s,
// M/ID/S/F=m/i/s/f" unless accepted.
void contribution(bool accepted, std::uint32_t owner, std::string_view pack, std::uint32_t slot, const VornItem& item);
}  // namespace vorn_journey_validation_detail

// A journey kill ready to publish.
struct VornJourneyLethal {
    VornActor actor;  // as stored: no hit points, off the map, inactive, defeated
    std::array<std::uint32_t, 6> experience{};  // each lane's new counter
    std::set<VornMonsterIdentity> killed;       // with this actor's identity

    bool operator==(const VornJourneyLethal&) const = default;
};

// Shares the monster's experience among the participating living members
// (doubled below level 15) and marks the actor killed. std::invalid_argument
// "Invalid Journey XP participation mask", "Journey lethal identity is
// unavailable", "Journey lethal publication has no XP recipient", "Journey
// lethal owner is missing", "invalid combat XP operands"; std::overflow_error
// "combat XP overflow".
VornJourneyLethal vornPrepareJourneyLethal(const VornActor& actor, const std::array<const VornCharacter*, 6>& members,
                                           const VornPartyLanes<VornCombatInputs>& inputs,
                                           const std::set<VornMonsterIdentity>& killed,
                                           std::uint32_t participationMask);

// The pending value per lane of a damage spell and which lanes are done.
struct VornPartyVolley {
    std::array<std::uint8_t, 6> pending{};
    std::array<bool, 6> done{};
    std::uint32_t lane = 0;
    std::uint32_t laneCount = 0;

    // The first pending value of a lane not yet done; 0 when none is left.
    std::uint8_t remaining() const;

    bool operator==(const VornPartyVolley&) const = default;
};

}  // namespace kestrin
