// Va Dovezi and the player settings the party state keeps. Va Dovezi carries
// the party to the start city's arrival place for all its gems: prepared on a
// detached candidate world and party under their own guard, then published
// in one piece with a renewed journey guard. The automap and sound switches
// are written first into a new guard's preimage, then live; during a fight
// they go to the combat, which publishes them itself.
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"

namespace kestrin {

namespace {

constexpr VornMapIdentity kVaDoveziCity{VornSide::Hollin, 28};
constexpr std::uint32_t kVaDoveziEffect = 51;
// The automap switch among the party-effect bytes.
constexpr std::size_t kAutomapEffect = 1;

}  // namespace

bool VornEncounterFlow::publishVaDovezi(bool chargeGems) {
    busy = true;
    try {
        checkGuard();
        VornCamera arrival;
        {
            VornRestoreGuard::Providers providers(*guard, world);
            VornCamera destination = camera;
            destination.map = kVaDoveziCity;
            destination.facing = VornDirection::East;
            // With the run destination asked, x and y become the map's own
            // arrival place.
            const VornTransitionTarget target = world.prepareEventTransition(destination, true);
            checkGuard();
            if (target.status != VornTransitionTarget::kSupported) {
                busy = false;
                return false;
            }
            arrival = target.destination;
        }

        const std::unique_ptr<VornWorld> candidate = world.transitionCandidate();
        VornPartyState candidateParty;
        candidate->copyEventParty(party, candidateParty);
        VornCamera cameraCopy = camera;
        VornGameFlags flagsCopy(gameFlags.flags.plain());
        VornEventFile arrivalEvents;
        VornActorView views;
        {
            VornRestoreGuard preparation(*candidate, candidateParty, cameraCopy, flagsCopy);
            // The candidate's loads are checked against the journey's own
            // guard too: a change of the live owners stops the preparation.
            const VornRestoreGuard::EventProviders loads(
                *candidate, candidateParty, cameraCopy, flagsCopy, preparation, [this] { checkGuard(); },
                [this] { guard->poisoned = true; });
            flagsCopy = candidate->loadEventDestination(camera.map, arrival.map, true, flagsCopy);
            arrivalEvents = eventFileProvider(arrival.map);
            if (arrivalEvents.identity != arrival.map) {
                throw std::logic_error("Va Dovezi Events identity changed");
            }
            checkGuard();
            cameraCopy = arrival;
            views = candidate->prepareTransitionArrival(cameraCopy);
        }

        auto published = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
        published->retainResources(*guard);
        published->prepareSpellMapPublication(*candidate);
        published->cameraPreimage = arrival;
        published->flagsPreimage = flagsCopy.flags.plain();
        const bool charged = chargeGems && party.purse.has_value();
        if (charged) {
            published->partyPreimage.purse->gems = 0;
        }
        world.activeStaging->check(candidate->stagingSourceRevision);
        checkGuard();

        fmEffect(kVaDoveziEffect);
        gameFlags.flags = flagsCopy.flags;
        world.publishTransition(*candidate);
        camera = arrival;
        adoptEventFile(std::move(arrivalEvents));
        if (charged) {
            party.purse->gems = 0;
        }
        guard = std::move(published);
        ++flowGeneration;
        guard->renew();
        publishArrival(views);
        busy = false;
        return true;
    } catch (...) {
        busy = false;
        closeJourney();
        throw;
    }
}

bool VornEncounterFlow::vaDovezi(const Ticket& t) {
    if (!current(t) || !journeyMutable() || !boundary.quiet() || !journeyCapacity()) {
        return false;
    }
    return publishVaDovezi(true);
}

bool VornEncounterFlow::vaDoveziAfterCombat(const Ticket& t) {
    if (!current(t) || !transitionPending || combat != nullptr || objectivePending ||
        (journeyMode && journeyPhase() == kEventPhase) || busy || failed || encounterState.pendingSteps != 0 ||
        !boundary.quiet() || !journeyCapacity()) {
        return false;
    }
    if (!publishVaDovezi(false)) {
        return false;
    }
    world.session.worldGeneration += 1;
    world.session.journeyPhase = encounterState.engagement == 1 ? kEngagedPhase : kFrameHoldPhase;
    rebaseGuard();
    return true;
}

bool VornEncounterFlow::combatVaDovezi(const Ticket& t) {
    if (!current(t) || busy || combat == nullptr || !t.combatTicket.has_value()) {
        return false;
    }
    if (!acceptCombatResult(combat->vaDovezi(*t.combatTicket))) {
        return false;
    }
    observeCombat();
    return true;
}

void VornEncounterFlow::publishSetting(const std::function<void(VornRestoreGuard&)>& preimage,
                                       const std::function<void()>& live) {
    checkGuard();
    auto renewed = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
    renewed->retainResources(*guard);
    preimage(*renewed);
    checkGuard();
    live();
    ++flowGeneration;
    guard = std::move(renewed);
    // The coordination preimage stays as built; only the watch starts over.
    guard->renew();
}

bool VornEncounterFlow::toggleAutomap(const Ticket& t) {
    if (!current(t) || busy) {
        return false;
    }
    if (combat != nullptr) {
        return acceptCombatResult(combat->toggleAutomap(*t.combatTicket));
    }
    if (!journeyMutable() || !journeyCapacity() || !party.gameplayContext.has_value()) {
        return false;
    }
    const std::uint8_t toggled = party.gameplayContext->effects[kAutomapEffect] == 0 ? 1 : 0;
    publishSetting([toggled](VornRestoreGuard& next) { next.partyPreimage.context->effects[kAutomapEffect] = toggled; },
                   [this, toggled] { party.gameplayContext->effects[kAutomapEffect] = toggled; });
    return true;
}

bool VornEncounterFlow::configureSound(const Ticket& t, VornSoundOptions options) {
    if (!current(t) || busy) {
        return false;
    }
    if (combat != nullptr) {
        return acceptCombatResult(combat->configureSound(*t.combatTicket, options));
    }
    if (!journeyMutable() || !journeyCapacity()) {
        return false;
    }
    publishSetting([options](VornRestoreGuard& next) { next.partyPreimage.soundOptions = options; },
                   [this, options] { party.soundOptions = options; });
    return true;
}

}  // namespace kestrin
