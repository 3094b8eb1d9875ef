// The map change of a travel spell: a detached copy of the world loaded at
// the destination under the journey's guard, with the destination's events
// and the game flags after the entry. Nothing live changes here; the cast
// or the item use publishes the work in its own step.
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/restore_guard.h"

namespace kestrin {

VornEncounterFlow::SpellMapWork VornEncounterFlow::prepareSpellMap(const VornSpellTravel& travel) {
    SpellMapWork work;
    if (!travel.destination.has_value()) {
        return work;
    }
    const VornCamera& destination = *travel.destination;
    const bool sideChange = travel.pendingSide.has_value() && *travel.pendingSide != static_cast<std::uint8_t>(world.pendingSide.get());
    if (!travel.changesMap && !sideChange) {
        return work;
    }
    work.world = world.transitionCandidate();
    VornWorld& candidate = *work.world;
    VornPartyState scratch;
    candidate.copyEventParty(party, scratch);
    VornCamera cameraCopy = camera;
    VornGameFlags flagsCopy(gameFlags.flags.plain());
    const Ticket taken = ticket();
    {
        VornRestoreGuard local(candidate, scratch, cameraCopy, flagsCopy);
        const auto beforeLoad = [this, taken] {
            if (combat != nullptr) {
                if (!current(taken)) {
                    throw std::logic_error("Stale combat map preparation");
                }
                return;
            }
            if (!guard->current()) {
                guard->poisoned = true;
                throw std::logic_error("preparation owner preimage changed");
            }
        };
        const VornRestoreGuard::EventProviders providers(candidate, scratch, cameraCopy, flagsCopy, local, beforeLoad,
                                                         [this] { guard->poisoned = true; });
        if (travel.changesMap) {
            work.flags = candidate.loadEventDestination(camera.map, destination.map, true, gameFlags);
            work.events = eventFileProvider(destination.map);
            beforeLoad();
            if (!(work.events.identity == destination.map)) {
                throw std::logic_error("Travel Events identity changed");
            }
        } else {
            if (!candidate.detached || candidate.session.journeyMode.get() != 0 ||
                static_cast<std::uint8_t>(destination.map.side) > 1) {
                throw std::logic_error("Pending side requires a detached world");
            }
            candidate.pendingSide = destination.map.side;
            work.flags = VornGameFlags(gameFlags.flags.plain());
            work.events = eventFile;
        }
    }
    return work;
}

}  // namespace kestrin
