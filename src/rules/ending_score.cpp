// The first side's ending score.
#include "rules/ending_score.h"

#include <cstdio>
#include <stdexcept>

#include "model/character_rules.h"

namespace kestrin {

std::uint32_t vornHollinEndingScore(const VornPartyState& party, std::uint32_t playSeconds) {
    const std::size_t count = party.party.members.size();
    if (count == 0) {
        throw std::logic_error("Hollin ending requires active members");
    }
    // Summed in 64 bits: large counters would wrap a 32-bit sum into a wrong
    // average, and the average of u32 values always fits again.
    std::uint64_t sum = 0;
    for (std::size_t position = 0; position < count; ++position) {
        const std::uint8_t identity = party.party.members[position];
        const VornCharacter& member = party.roster.at(identity);
        const auto& supplement = party.roster.combatInputs.at(identity);
        if (!supplement.has_value()) {
            throw std::logic_error("Hollin ending requires live experience");
        }
        sum += VornCharacterRules::currentExperience(member, &*supplement);
    }
    const auto average = static_cast<std::uint32_t>(sum / count);
    const std::uint32_t experiencePart = average / 10000 * 100000;
    const std::uint32_t hours = playSeconds / 3600;
    const std::uint32_t minutes = playSeconds % 3600 / 60;
    // The original keeps the time part in a signed 16-bit word: 546 hours
    // and more turn negative and are subtracted.
    const auto timePart = static_cast<std::int16_t>(static_cast<std::uint16_t>(hours * 100 + minutes));
    return experiencePart + static_cast<std::uint32_t>(static_cast<std::int32_t>(timePart));
}

std::string vornFormatEndingScore(std::uint32_t score) {
    char text[11];
    std::snprintf(text, sizeof text, "%010u", static_cast<unsigned>(score));
    return text;
}

}  // namespace kestrin
