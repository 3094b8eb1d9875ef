// The rules the Rest action consults: whether a member is in danger (a sheet
// attribute below 1), whether a ranged attack can wake the party, the extra
// time a rest cell costs, and the recovery itself: temporary effects end,
// sleep ends, and every member who can still be helped eats one food and is
// restored to full hit and spell points, in lane order while food lasts.
#pragma once

#include <cstdint>
#include <optional>

#include "model/character.h"
#include "model/party_state.h"
#include "rules/gameplay_context.h"

namespace kestrin {

// Some active member has a sheet attribute below 1 under the rules year.
// "Inactive party lane" for a member lane without inputs.
bool vornRestDanger(const VornPartyLanes<VornCharacter>& members, const VornPartyLanes<VornCombatInputs>& inputs,
                    std::uint32_t year);

// Some active member's worst condition is Depressed, Confused or none.
bool vornRestRangedWake(const VornPartyLanes<VornCharacter>& members);

// The minutes a rest cell adds: 170 in a desert of a flagged map without the
// skill, else 0. Always engaged; the last argument plays no part.
std::optional<std::uint32_t> vornRestTerrain(std::uint32_t surface, bool mapFlag, bool skillHeld, bool unused);

// The party after a rest, built at once (no draws).
class VornRestRecovery {
public:
    // "Inactive party lane" (std::out_of_range) for a member without inputs;
    // std::overflow_error "Rest recovery exceeds character storage" when a
    // member's maximum hit or spell points exceed 32767.
    VornRestRecovery(const VornPartyLanes<VornCharacter>& members, const VornPartyLanes<VornCombatInputs>& inputs,
                     const VornGameplayContext& context, std::uint16_t food);

    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
    VornGameplayContext context;
    std::uint16_t foodLeft = 0;
    std::uint32_t foodEaten = 0;
    bool foodRanOut = false;
};

}  // namespace kestrin
