// The combat's guards: the resource admission and the probe that every step
// prepares under, the guarded callbacks through which a flow runs its own code
// against the combat's resources, and the hand-over of resources between the
// encounter flow's restore guard and the combat's.
#include <memory>
#include <stdexcept>

#include "rules/combat_impl.h"

namespace kestrin {

// Holds a fight's borrowed world, party, camera and flags to a known preimage while resources are
// admitted, a probe runs or a caller's callback executes. Admission works under a throwaway guard,
// the probe under one kept between probes, and a callback under a successor that replaces the
// combat's guard if the owners are still unchanged. A step such as drawBeat calls resourcesFor
// first and reaches probeFor before it publishes. Tickets catch a fight that has moved on, exact()
// catches owners that differ from the preimage, and an owner change inside a probe or callback
// poisons the combat's guard.
std::unique_ptr<VornRestoreGuard> VornCombat::Impl::successorGuard() const {
    auto next = std::make_unique<VornRestoreGuard>(*world, *party, *camera, *flags);
    next->retainResources(*guard);
    return next;
}

// Also called from failure handlers, so the world is touched only when firstResourceAbsent() is
// false. A second call changes nothing, which lets finishDisengagement repeat it after
// resourcesFor has cleaned up.
void VornCombat::Impl::clearResourceCheck() {
    if (!firstResourceAbsent()) {
        world->changeHook = nullptr;
    }
}

void VornCombat::Impl::resourcesFor(const Ticket& ticket) {
    // The hook captures this and a copy of the ticket, so it must not outlive the admission: the
    // normal end and the catch both remove it.
    world->changeHook = [this, ticket] {
        if (!owner->current(ticket) || !exact()) {
            throw std::invalid_argument("combat resource callback changed authority");
        }
    };
    try {
        const auto temporary = successorGuard();
        {
            VornRestoreGuard::Providers scope(*temporary, *world);
            terrainAdmission();
        }
        // Checked once the provider scope has closed. The successor is then dropped and the combat
        // keeps its own guard.
        temporary->check();
        if (!exact()) {
            throw IntegrityError("combat retained resource preimage changed");
        }
    } catch (...) {
        clearResourceCheck();
        throw;
    }
    clearResourceCheck();
}

// With no probe set, only the ticket and preimage checks at the end run.
void VornCombat::Impl::probeFor(const Ticket& ticket) {
    if (probe) {
        if (!exact()) {
            throw IntegrityError("combat preimage changed before callback");
        }
        // The guard of the previous probe serves again while it is current:
        // then the owners equal its preimage and nothing watched was stored
        // since, just as a fresh guard would find them. Taken out of the
        // fight while the probe runs, so that nothing the probe reaches can
        // replace it underneath; kept again only after a probe that changed
        // nothing.
        std::unique_ptr<VornRestoreGuard> temporary = std::move(probeGuard);
        if (!temporary || !temporary->current()) {
            temporary.reset();
            temporary = std::make_unique<VornRestoreGuard>(*world, *party, *camera, *flags);
        }
        try {
            probe();
        } catch (...) {
            // A change to the owners outranks the probe's own exception, so IntegrityError
            // replaces it. Otherwise the exception passes on and the temporary guard dies with it,
            // and the next probe builds a new one.
            if (!temporary->current()) {
                guard->poisoned = true;
                throw IntegrityError("combat callback changed owner mutation history");
            }
            throw;
        }
        if (!temporary->current()) {
            guard->poisoned = true;
            throw IntegrityError("combat callback changed owner mutation history");
        }
        probeGuard = std::move(temporary);
    }
    if (!owner->current(ticket)) {
        throw std::invalid_argument("stale combat callback");
    }
    if (!exact()) {
        throw IntegrityError("combat preimage changed");
    }
}

void VornCombat::Impl::checkCast(const Ticket& ticket) {
    const auto castSlot = static_cast<std::size_t>(VornCombatBoundary::Work::Casting);
    // A lease of 7 holds only while the casting slot also contains 7 and the boundary reports no
    // other work; 0 means no lease. The null test comes first because the cast may be absent.
    const bool leased = casting && casting->lease != 0 &&
                        boundary->only(VornCombatBoundary::Work::Casting, casting->lease) &&
                        boundary->slots[castSlot] == casting->lease;
    if (!casting || !owner->current(ticket) || phase != CastPhase || !owner->ticketCurrent(casting->ticket) ||
        !leased) {
        throw std::invalid_argument("Foreign combat cast lease");
    }
    if (casting->guard) {
        casting->guard->check();
    }
    if (!exact()) {
        throw std::invalid_argument("Combat cast preimage changed");
    }
}

void VornCombat::setProbe(std::function<void()> probe) {
    if (impl_->busy) {
        throw std::invalid_argument("cannot replace an in-flight probe");
    }
    // The old probe is destroyed with the parameter on return, after the new one is in place. An
    // empty function turns probing off.
    std::swap(impl_->probe, probe);
}

void VornCombat::retainResources(VornRestoreGuard& guard) const { guard.retainResources(*impl_->guard); }

void VornCombat::inheritResources(const Ticket& ticket, const VornRestoreGuard& flowGuard) {
    Impl& s = *impl_;
    if (!current(ticket) || s.phase != Impl::Built || s.busy) {
        throw std::invalid_argument("Stale combat resource handoff");
    }
    // Built and checked aside, so a throw leaves the combat's present guard in place.
    auto next = std::make_unique<VornRestoreGuard>(*s.world, *s.party, *s.camera, *s.flags);
    next->retainResources(flowGuard);
    next->check();
    s.guard = std::move(next);
}

void VornCombat::guardCallback(const Ticket& ticket, const std::function<void()>& callback) {
    Impl& s = *impl_;
    if (!current(ticket) || s.busy) {
        throw std::invalid_argument("Stale combat callback");
    }
    if (!s.exact()) {
        throw std::invalid_argument("Combat callback preimage changed");
    }
    if (s.casting) {
        s.checkCast(ticket);
    }
    s.busy = true;
    // Declared outside the try so that the catch can still decide whether to adopt or poison it.
    std::unique_ptr<VornRestoreGuard> next;
    try {
        next = s.successorGuard();
        VornRestoreGuard& fresh = *next;
        {
            VornRestoreGuard::Providers scope(fresh, *s.world, [&] {
                if (!fresh.current()) {
                    fresh.poisoned = true;
                    throw std::logic_error("preparation owner preimage changed");
                }
                if (!current(ticket)) {
                    throw std::invalid_argument("Reentrant combat callback");
                }
                if (s.casting) {
                    s.checkCast(ticket);
                }
            });
            callback();
            fresh.check();
            if (!current(ticket)) {
                throw std::invalid_argument("Reentrant combat callback");
            }
            if (s.casting) {
                s.checkCast(ticket);
            }
        }
        if (s.casting && s.casting->guard) {
            // The cast's guard takes over what the callback loaded while fresh still refers to a
            // live guard; the move below only transfers ownership.
            s.casting->guard->retainResources(fresh);
        }
        s.guard = std::move(next);
        s.busy = false;
    } catch (...) {
        s.busy = false;
        // A callback that failed without touching the owners or the ticket costs the fight
        // nothing: its guard is adopted and the exception passes on. If the successor could not be
        // built, next is null and the fight fails below.
        if (next && next->current() && current(ticket)) {
            s.guard = std::move(next);
            throw;
        }
        if (next && !next->current()) {
            next->poisoned = true;
        }
        s.guard->poisoned = true;
        // Uses the live ticket, since the one passed in may be the stale one.
        fail(this->ticket(), VornCombatFailure::StateChanged);
        throw;
    }
}

void VornCombat::preparePresentation(const Ticket& ticket, const std::function<void()>& prepare) {
    Impl& s = *impl_;
    if (!current(ticket) || s.busy) {
        throw std::invalid_argument("Stale combat scene preparation");
    }
    if (!s.exact()) {
        throw std::invalid_argument("Combat lighting preimage changed");
    }
    if (s.casting) {
        s.checkCast(ticket);
    }
    VornSceneLight light;
    guardCallback(ticket, [&] { light = s.world->lightAfterScenePreparation(*s.party, *s.camera); });
    // Looks the guards up at each call, because guardCallback replaces s.guard and a stored
    // reference would dangle.
    const auto guards = [&s](const auto& apply) {
        apply(*s.guard);
        if (s.casting && s.casting->guard) {
            apply(*s.casting->guard);
        }
    };
    auto& session = s.world->session;
    if (light.exploredTiles != session.exploredTiles()) {
        guards([&](VornRestoreGuard& g) {
            g.session.reserveTiles(light.exploredTiles);
            g.session.publishExploration(light.exploredTiles);
        });
        session.reserveTiles(light.exploredTiles);
        VornMutationWatch::write(&session);
        session.publishExploration(light.exploredTiles);
    }
    auto& stored = s.party->gameplayContext->lightResistances[0];
    if (light.light != stored) {
        // The copies must follow the party: if the value goes from 2 to 3, the context, the
        // preimage and the guards all take 3, or the later checks would see a foreign change.
        stored = light.light;
        s.context.lightResistances[0] = light.light;
        s.preimage.context->lightResistances[0] = light.light;
        guards([&](VornRestoreGuard& g) { g.partyPreimage.context->lightResistances[0] = light.light; });
    }
    guards([](VornRestoreGuard& g) { g.renew(); });
    s.world->presentation.refreshing = true;
    guards([](VornRestoreGuard& g) { g.refreshMutationRanges(); });
    try {
        guardCallback(ticket, prepare);
    } catch (...) {
        // Both marks are cleared on failure too, so the presentation is not left refreshing.
        s.world->presentation.refreshRequested = false;
        s.world->presentation.refreshing = false;
        throw;
    }
    s.world->presentation.refreshRequested = false;
    s.world->presentation.refreshing = false;
    guards([](VornRestoreGuard& g) { g.refreshMutationRanges(); });
}

}  // namespace kestrin
