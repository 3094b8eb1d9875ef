// Damage of one type dealt to chosen party members: saving throws that halve
// it, the party's protections and power shield, knock-out and death. Map
// events, terrain arrival and bashing barriers use it. A candidate built from
// copies of the lanes, serviced with a budgeted draw until it finishes, then
// read and published by its owner.
#pragma once

#include <array>
#include <cstdint>

#include "model/character.h"
#include "model/party_state.h"
#include "rules/combat_result.h"
#include "rules/consequence_draw.h"
#include "rules/damage_type.h"

namespace kestrin {

// The party's defences against typed damage, taken from the gameplay
// context: protections from party counters 2..5, power shield from effect
// byte 6, bless from effect byte 5.
struct VornDamageProtection {
    std::uint32_t fire = 0;
    std::uint32_t electrical = 0;
    std::uint32_t cold = 0;
    std::uint32_t poison = 0;
    std::uint32_t powerShield = 0;
    std::uint32_t bless = 0;

    bool operator==(const VornDamageProtection&) const = default;
};

class VornTypedDamageCandidate {
public:
    // std::invalid_argument "Invalid typed damage operands", "Invalid power
    // shield", "Invalid party damage resistance", "Invalid typed saving
    // interval", the character validation's refusals, and std::out_of_range
    // "Inactive party lane" for a selected lane without inputs.
    VornTypedDamageCandidate(const VornPartyLanes<VornCharacter>& members, const VornPartyLanes<VornCombatInputs>& inputs,
                             std::int32_t amount, VornDamageType type, std::uint32_t year, std::uint32_t memberMask,
                             const VornDamageProtection& protection);

    // True when every selected member was dealt with. With presentEachHit it
    // also returns false after announcing a member (until acknowledged) and
    // after applying each hit.
    bool service(VornConsequenceDraw& draw);

    // Characters compared field by field, result records too.
    bool operator==(const VornTypedDamageCandidate&) const = default;

    std::array<VornCharacter, 6> members{};
    std::uint64_t memberCount = 0;
    VornCombatResult result;
    bool presentEachHit = false;
    bool announced = false;
    bool acknowledged = false;
    bool hitApplied = false;
    std::uint8_t announcedMember = 0;
    std::int32_t hitFrame = 0;
    std::int32_t phase = 0;  // 0 choose member, 1 saving throw, 2 apply, 3 next member, 4 finished
    std::array<VornCombatInputs, 6> inputs{};
    std::uint64_t inputCount = 0;
    VornDamageProtection protection;
    VornDamageType damageType = VornDamageType::Physical;
    std::uint32_t year = 0;
    std::uint32_t memberMask = 0;
    std::uint32_t memberIndex = 0;
    std::int32_t amount = 0;  // carried from member to member
    std::int32_t armorClass = 0;

private:
    bool apply(VornConsequenceDraw& draw);
};

// The FM effect of a hit of each damage type.
std::uint32_t vornDamageTypeEffect(VornDamageType type);

}  // namespace kestrin
