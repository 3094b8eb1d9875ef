// The combat result's injury lookup.
#include "rules/combat_result.h"

namespace kestrin {

VornInjuryRecord VornCombatResult::injury(std::size_t index) const {
    if (index < kInlineInjuries) {
        return injuries.at(index);
    }
    if (!moreInjuries) {
        return std::vector<VornInjuryRecord>().at(index - kInlineInjuries);
    }
    return moreInjuries->at(index - kInlineInjuries);
}

}  // namespace kestrin
