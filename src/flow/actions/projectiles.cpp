// The journey's projectiles: what a presented frame that showed them
// releases (the animation deadline, the next step of a shot, of a combat's
// ranged attack or of a prepared regional action).
#include <algorithm>
#include <stdexcept>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "model/restore_guard.h"
#include "rules/regional_action.h"

namespace kestrin {

void VornEncounterFlow::projectilesPresented() {
    const Ticket now = ticket();
    if (!current(now)) {
        throw std::logic_error("Stale projectile acquisition");
    }
    if (projectileInFlight() && projectileDeadline == 0) {
        projectileDeadline = counterDeadline(lastFineTime, presentationTime, 2);
    }
    if (shoot != nullptr && !shoot->presented) {
        shoot->presented = true;
        shoot->animate = false;
        shoot->stepDeadline = counterDeadline(lastFineTime, presentationTime, 2);
        shoot->animate = projectileInFlight();
    }
    if (combat != nullptr) {
        combat->rangedPresented(*now.combatTicket, !projectileInFlight());
        return;
    }
    if (regionalAction == nullptr || !regionalAction->opportunity.has_value() ||
        !regionalAction->opportunity->presentsProjectiles) {
        return;
    }
    checkGuard();
    VornRegionalOpportunityCandidate& opportunity = *regionalAction->opportunity;
    if (opportunity.awaitingProjectiles && !projectileInFlight()) {
        opportunity.projectilesPresented = true;
    }
    if (opportunity.strikeShown) {
        opportunity.strikePresented = true;
    }
}

}  // namespace kestrin
