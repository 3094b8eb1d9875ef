// The training halls: each town's level cap, the quote for one member and the
// preparation of a training, which computes the party as it will be after it
// without touching the live state; and the size check of the character file
// bytes a journey keeps for training.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/character.h"
#include "model/world_identity.h"
#include "rules/gameplay_context.h"

namespace kestrin {

class VornPartyState;

struct VornTrainingQuote {
    // 0 eligible, 1 prepared, 2 at or above the town's cap, 3 more experience
    // needed, 4 cannot act, 5 short of gold.
    std::uint32_t status = 0;
    std::uint8_t member = 0;  // roster identity
    std::uint32_t levelBefore = 0;
    std::uint32_t levelAfter = 0;
    std::uint32_t experienceBefore = 0;
    std::uint32_t experienceAfter = 0;
    std::uint32_t experienceNeeded = 0;
    std::uint32_t cost = 0;
    std::uint32_t goldBefore = 0;
    std::uint32_t goldAfter = 0;
    std::uint32_t maxHpBefore = 0;
    std::uint32_t maxSpBefore = 0;
    std::uint32_t maxHpAfter = 0;
    std::uint32_t maxSpAfter = 0;
    std::uint16_t hpBefore = 0;
    std::uint16_t spBefore = 0;
    std::uint16_t hpAfter = 0;
    std::uint16_t spAfter = 0;

    bool operator==(const VornTrainingQuote&) const = default;
};

struct VornTrainingPreparation {
    VornTrainingQuote quote;
    VornGameplayContext context;  // the party's temporary effects reset when eligible
    std::array<VornCharacter, 6> characters{};  // one per active member, in order
    std::array<VornCombatInputs, 6> inputs{};
    std::uint32_t slotCount = 0;
};

// The highest level a town teaches up to (a member trains below it).
std::uint32_t vornTrainingCap(const VornMapIdentity& map);

// std::invalid_argument "Training requires thirty complete original
// characters" unless the bytes are thirty 354-byte records.
void vornValidateTrainingSource(const std::vector<std::uint8_t>& bytes);

// Pure. Throws the character rules' errors and std::invalid_argument
// "Invalid Training class or permanent level".
VornTrainingQuote vornQuoteTraining(const VornCharacter& character, const VornCombatInputs& inputs, std::uint32_t gold,
                                    const VornGameplayContext& context, const VornMapIdentity& map);

// Pure: reads the party and returns the members as they will be.
VornTrainingPreparation vornPrepareTraining(const VornPartyState& party, std::uint8_t member,
                                            const VornGameplayContext& context, const VornMapIdentity& map);

}  // namespace kestrin
