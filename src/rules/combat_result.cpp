// The combat result's injury lookup, and the two combat operations that build
// results from the live combat: the observation a step starts from, and the
// adoption that stamps a prepared result with the live state and makes it
// the combat's current result.
#include "rules/combat_result.h"

#include "rules/combat_impl.h"

namespace kestrin {

namespace {

std::uint8_t combatBlockingMask(const std::array<bool, 6>& blocking) {
    std::uint8_t mask = 0;
    for (std::size_t lane = 0; lane < blocking.size(); ++lane) {
        if (blocking[lane]) {
            mask = static_cast<std::uint8_t>(mask | (1u << lane));
        }
    }
    return mask;
}

std::uint16_t combatMinute(const VornPartyState& party) {
    if (!party.gameplayContext.has_value()) {
        return VornCombatResult::kMinuteWithoutContext;
    }
    return party.gameplayContext->minutes;
}

}  // namespace

VornInjuryRecord VornCombatResult::injury(std::size_t index) const {
    if (index < kInlineInjuries) {
        return injuries.at(index);
    }
    if (!moreInjuries) {
        return std::vector<VornInjuryRecord>().at(index - kInlineInjuries);
    }
    return moreInjuries->at(index - kInlineInjuries);
}

VornCombatResult VornCombat::Impl::observation(VornCombatStatus status) const {
    VornCombatResult result;
    result.participantsBefore = laneMask();
    result.participants = laneMask();
    result.status = static_cast<std::uint32_t>(status);
    result.phase = phase;
    result.pending = pending;
    result.worldRevision = revision();
    result.combatRevision = combatRevision;
    result.blocking = combatBlockingMask(blocking);
    if (resourcesPresent()) {
        result.participant = participant;
        result.minute = combatMinute(*party);
    }
    return result;
}

VornCombatResult VornCombat::Impl::adopt(VornCombatResult result, VornCombatStatus status) {
    result.blocking = combatBlockingMask(blocking);
    result.status = static_cast<std::uint32_t>(status);
    result.phase = phase;
    result.pending = pending;
    result.worldRevision = revision();
    result.combatRevision = combatRevision;
    result.participantsBefore = static_cast<std::uint8_t>(result.participantsBefore & laneMask());
    result.minute = combatMinute(*party);
    result.participants = participants;
    result.exitCause = exitCause;
    current = result;
    if (casting) {
        // The cast stays current across the combat's own publications.
        casting->ticket = liveTicket();
    }
    return current;
}

}  // namespace kestrin
