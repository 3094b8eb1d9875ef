// Gathering a shooter's strikes into its shot record.
#include "rules/ranged_shot.h"

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestrin {

// Folds the attack results of a shooter one after another into its combat result, after which
// vornCloseRangedShot turns the totals into one outcome code. The close overwrites the impact
// taken over from the last strike, so it has to run after the last fold. The sum is built in a
// local total and moved into the shot as the final step, past the throws.
void vornAccumulateRangedStrike(VornRegionalRangedShot& shot, const VornCombatResult& strike) {
    // Built on a copy, so a refused strike leaves the record as it was.
    VornCombatResult total = shot.result;

    std::shared_ptr<std::vector<VornInjuryRecord>> overflow;
    for (std::uint32_t i = 0; i < strike.injuryCount; ++i) {
        const VornInjuryRecord record = strike.injury(i);
        // injuryCount runs over both stores: the array fills first, so entry k of the list is
        // injury kInlineInjuries + k.
        if (total.injuryCount < VornCombatResult::kInlineInjuries) {
            total.injuries[total.injuryCount] = record;
        } else {
            if (!overflow) {
                // A fresh list: observations that share the old one keep
                // seeing the records they were made with.
                overflow = total.moreInjuries ? std::make_shared<std::vector<VornInjuryRecord>>(*total.moreInjuries)
                                              : std::make_shared<std::vector<VornInjuryRecord>>();
            }
            overflow->push_back(record);
        }
        ++total.injuryCount;
    }
    if (overflow) {
        total.moreInjuries = std::move(overflow);
    }

    // Added in 64 bits, since 2147483647 + 1 would already overflow in 32 bits before the test
    // could see it.
    const std::int64_t damage = std::int64_t{total.damage} + strike.damage;
    if (damage > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("Ranged source damage overflow");
    }
    total.damage = static_cast<std::int32_t>(damage);
    total.outcomeMark = static_cast<std::uint8_t>(total.outcomeMark | strike.outcomeMark);
    total.hitMember = strike.hitMember;
    total.memberHit = strike.memberHit;
    if (total.presentationMark == 0) {
        total.presentationMark = strike.presentationMark;
    }
    total.actingMonster = shot.shooter;
    total.targetIdentity = shot.shooter;
    total.operation = strike.operation;
    total.impact = strike.impact;

    for (std::uint32_t i = 0; i < strike.itemChangeCount; ++i) {
        const VornItemChange& change = strike.itemChanges.at(i);
        bool merged = false;
        // A strike that changes an item from A to B and a later one from B to C leave one entry,
        // from A to C.
        for (std::uint32_t j = 0; j < total.itemChangeCount && !merged; ++j) {
            VornItemChange& kept = total.itemChanges[j];
            if (kept.identity == change.identity && kept.slot == change.slot && kept.pack == change.pack) {
                kept.after = change.after;  // the first state before stays
                merged = true;
            }
        }
        if (!merged) {
            total.itemChanges.at(total.itemChangeCount) = change;
            ++total.itemChangeCount;
        }
    }
    shot.result = std::move(total);
}

void vornCloseRangedShot(VornRegionalRangedShot& shot, std::uint32_t participants) {
    VornCombatResult& result = shot.result;
    // The tests run in this order: 0 participants give 1 whatever was recorded, and 2 injuries
    // with 0 damage give 4.
    result.impact = participants == 0 ? 1 : result.injuryCount == 0 ? 3 : result.damage == 0 ? 4 : 5;
}

}  // namespace kestrin
