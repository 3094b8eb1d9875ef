// The temple: the surcharges of each temple town, the run-wide price state
// that visits prepare against and publish with a raised revision, the heal
// price and its preparation, the uncurse cost and effect and the donation
// blessing. All pure or changing only what they are given; the temple flow
// publishes.
#pragma once

#include <cstdint>

#include "model/character.h"
#include "model/world_identity.h"
#include "rules/gameplay_context.h"

namespace kestrin {

class VornPartyState;

struct VornTempleSurcharges {
    std::int16_t heal = 0;
    std::int16_t revival = 0;
    std::int16_t eradication = 0;
    std::int16_t uncurse = 0;
    std::int16_t donation = 0;  // gold a donation costs; 0 = no donations

    bool operator==(const VornTempleSurcharges&) const = default;
};

// std::invalid_argument "Temple surcharges are not known for this map" for a
// Hollin map without a temple and for an unknown half.
VornTempleSurcharges vornTempleSurcharges(const VornMapIdentity& map);

struct VornTemplePriceState {
    VornTempleSurcharges surcharges;
    std::uint64_t revision = 0;

    // The town's surcharges; a Hollin map without a temple keeps the held ones.
    VornTempleSurcharges prepare(const VornMapIdentity& map) const;
    // std::logic_error "Temple price preparation is stale" for another
    // revision, then std::overflow_error "Temple price revision exhausted" at
    // the last one; returns the revision.
    std::uint64_t checkPublication(std::uint64_t visitRevision) const;
    // std::logic_error "Temple visit prices changed" unless both match.
    void checkVisit(const VornTempleSurcharges& visitSurcharges, std::uint64_t visitRevision) const;
};

struct VornTempleHealQuote {
    std::uint32_t status = 0;  // 0 affordable, 1 prepared, 2 nothing to heal, 3 short of gold
    std::uint8_t member = 0;   // roster identity
    std::uint32_t price = 0;
    std::uint32_t goldBefore = 0;
    std::uint32_t goldAfter = 0;
    std::uint16_t hpBefore = 0;
    std::uint16_t hpAfter = 0;
    std::uint16_t spBefore = 0;
    std::uint16_t spAfter = 0;
    std::uint32_t maxHp = 0;
    std::uint32_t restoredMaximum = 0;  // once prepared: maxHp with the temporary values cleared
    std::uint32_t maxHpAfter = 0;       // once prepared: maxHp with the conditions cleared too

    bool operator==(const VornTempleHealQuote&) const = default;
};

struct VornTempleHealPreparation {
    VornTempleHealQuote quote;
    VornCharacter character;  // healed when the status is 1
    VornCombatInputs inputs;
};

// Throws the character rules' errors and std::invalid_argument "Temple Heal
// price is outside carried-gold range" for a price below 0 or of 2^32 or more.
VornTempleHealQuote vornQuoteTempleHeal(const VornCharacter& character, std::uint32_t gold,
                                        const VornGameplayContext& context, const VornTempleSurcharges& surcharges);
VornTempleHealQuote vornQuoteTempleHeal(const VornCharacter& character, std::uint32_t gold,
                                        const VornGameplayContext& context, const VornMapIdentity& map);

VornTempleHealPreparation vornPrepareTempleHeal(const VornPartyState& party, std::uint8_t member,
                                                const VornGameplayContext& context,
                                                const VornTempleSurcharges& surcharges);
VornTempleHealPreparation vornPrepareTempleHeal(const VornPartyState& party, std::uint8_t member,
                                                const VornGameplayContext& context, const VornMapIdentity& map);

// 0 when nothing is cursed (neither the character nor any carried item).
std::int32_t vornTempleUncurseCost(const VornCharacter& character, const VornTempleSurcharges& surcharges);
std::int32_t vornTempleUncurseCost(const VornCharacter& character, const VornMapIdentity& map);
void vornTempleClearCurse(VornCharacter& character);

// Counts a donation of this visit; true when it blesses the party.
bool vornTempleDonationBlessing(VornGameplayContext& context, std::uint8_t& counter);

}  // namespace kestrin
