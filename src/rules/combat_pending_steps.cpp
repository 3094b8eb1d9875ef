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

VornCombatResult VornCombat::serviceConsequences(const Ticket& ticket) {
    // The step frame: the failure is recorded, never thrown to the flow.
    return fail(ticket, VornCombatFailure::PreparationFailed);
}

bool VornCombat::prepareAttackDraw(const Ticket&, std::uint64_t) { combatNotBuilt("prepareAttackDraw"); }
VornCombatResult VornCombat::selectTarget(const Ticket&, std::uint32_t) { combatNotBuilt("selectTarget"); }
void VornCombat::attackPresented(const Ticket&, std::uint64_t) { combatNotBuilt("attackPresented"); }
void VornCombat::rangedPresented(const Ticket&, bool) { combatNotBuilt("rangedPresented"); }
std::optional<VornCombat::PortraitSnapshot> VornCombat::rangedPortrait() const { return std::nullopt; }

}  // namespace kestrin
