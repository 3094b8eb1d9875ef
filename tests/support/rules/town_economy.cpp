/*
 * Builds two unconnected fixtures for tests of the town economy: a party state put together field
 * by field, and merchant wares grown by feeding seeded draws to one stock candidate until it
 * reports that it is finished.
 */
#include "support/rules/town_economy.h"

#include <stdexcept>

#include "rules/merchant_wares.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin::test {

std::unique_ptr<VornPartyState> journeyParty() {
    auto party = std::make_unique<VornPartyState>();
    // Every slot first becomes a deleted character with matching inputs, so slots other than 3 and
    // 5 still hold consistent entries.
    for (std::uint8_t slot = 0; slot < VornRoster::kSize; ++slot) {
        party->roster.characters[slot] = vornDeletedCharacter(slot);
        party->roster.combatInputs[slot] = vornDeletedCombatInputs();
    }
    for (const std::uint8_t member : {3, 5}) {
        VornCharacter character = plainCharacter();
        character.identity = member;
        character.learnedSpells = VornMutableArray<std::uint8_t, 39>{};
        party->roster.characters[member] = character;
        party->roster.combatInputs[member] = plainInputs();
    }
    party->roster.combatMarked = true;
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(kSheetYear);
    party->gameplayContext = context;
    party->purse = VornPurse{};
    party->worldFlags = VornWorldFlags{};
    party->serviceEconomy = VornServiceEconomy{};
    party->party = VornParty::fromRosterIds({3, 5});
    // Both counts must equal the number of ids given to fromRosterIds; a third member would need 3
    // in each.
    party->headerMemberCount = 2;
    party->headerMemberCountMirror = 2;
    return party;
}

VornMerchantWares generatedMerchantWares(std::uint32_t seed, std::uint32_t budget) {
    VornCombatRandom random(seed);
    VornMerchantStockCandidate candidate;
    // A stock takes a few thousand draws; the bound only stops a broken generator.
    for (int call = 0; call < 1000000; ++call) {
        // The candidate lives outside the loop and keeps its progress, while each pass takes a new
        // draw from the same generator.
        VornConsequenceDraw draw = budgetDraw(random, budget);
        if (candidate.service(draw)) {
            return candidate.wares;
        }
    }
    throw std::logic_error("the merchant stock never finished");
}

}  // namespace kestrin::test
