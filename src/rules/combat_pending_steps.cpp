// The steps of the round engine and of combat movement that are not built
// yet. Each refuses with std::logic_error "<step> is not supported yet", so a
// fight that reaches one fails cleanly (kind 2) instead of guessing; the
// round consequences and the movement replace this file.
#include <stdexcept>
#include <string>

#include "rules/combat_impl.h"

namespace kestrin {

namespace {

[[noreturn]] void combatNotBuilt(const char* step) {
    throw std::logic_error(std::string(step) + " is not supported yet");
}

}  // namespace

VornCombatResult VornCombat::finishDisengagement(const Ticket& ticket) {
    return fail(ticket, VornCombatFailure::PreparationFailed);
}

// Waits here for the rest of combat movement, which owns it.
bool VornCombat::Impl::disengagementDue() {
    if (!contacts[0]) {
        return false;
    }
    for (std::size_t lane = 0; lane < lanes.count; ++lane) {
        if ((participants >> lane & 1u) != 0 && inFight(lane)) {
            return false;
        }
    }
    if (participants == laneMask()) {
        phase = Failed;
        pending = None;
        return true;
    }
    if (exitCause == 0) {
        exitCause = 2;
    }
    participant = -1;
    phase = Disengaging;
    pending = roundMovementOwed ? NextRound : Disengagement;
    return true;
}

// The map header field that holds the run threshold is not known yet.
std::uint32_t VornCombat::Impl::runThreshold(const VornMap&) const { combatNotBuilt("Run threshold"); }
VornCombat::Impl::Consequences VornCombat::Impl::prepareMovement(VornCombatOperation) {
    combatNotBuilt("prepareMovement");
}

}  // namespace kestrin
