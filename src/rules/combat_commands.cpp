// The public steps of a fight that the encounter flow calls: the beginning,
// a member's command, a turn, an inventory change, the three settings, and
// the driver steps that run the pending automatic step. Every step follows
// one frame: a stale ticket answers status 4, an inadmissible step status 3,
// an inexact state fails the combat, and otherwise the step prepares on
// copies, probes, publishes and adopts its result.
#include <stdexcept>

#include "model/inventory.h"
#include "rules/combat_impl.h"
#include "view/indoor_scene.h"

namespace kestrin {

namespace {

// The largest pendingSteps count that beginCombat takes over from the approach: 0 to 3 pass, 4
// fails the beginning.
constexpr std::uint32_t kMaxPendingMovement = 3;
constexpr std::uint32_t kAutomapEffect = 1;

VornCombatResult combatRefused(const VornCombat::Impl& s) { return s.observation(VornCombatStatus::Refused); }

VornCombatResult combatStale(const VornCombat::Impl& s) { return s.observation(VornCombatStatus::Stale); }

// Tells whether the actor seen in a contact slot may be fought. The identity must name both the
// camera's map and the very position the actor holds in the list, so a reordered list is caught.
// Conditions 0 and 2 to 5 pass, while 1 and anything from 6 up are rejected. The record is tested
// for presence before baseHp is read through it.
bool combatValidContact(const VornActor& actor, const VornCamera& camera, std::uint64_t index) {
    const auto status = static_cast<std::uint32_t>(actor.condition.get());
    return actor.identity.map == camera.map && actor.identity.index == index && actor.record.has_value() &&
           actor.hp >= 1 && actor.life == VornActor::kLive && (status == 0 || (status >= 2 && status <= 5)) &&
           actor.record->baseHp() != 0;
}

}  // namespace

// Takes the fight over from the approach. The checks and preparation that can throw come first,
// then the countdown and turn state are set, selectNext picks who acts, and the result is adopted.
// A wrong phase is only refused, but a handoff that does not hold up fails the whole combat.
VornCombatResult VornCombat::beginCombat(const Ticket& ticket) {
    Impl& s = *impl_;
    if (!current(ticket)) {
        return combatStale(s);
    }
    if (s.busy || s.phase != Impl::Built) {
        return combatRefused(s);
    }
    if (!s.exact() || !s.boundary->quiet()) {
        return fail(ticket, VornCombatFailure::StateChanged);
    }
    CombatBusy busy(s);
    try {
        s.capacity();
        const auto& session = s.world->session;
        // The handoff needs an engaged approach that is not yet marked as taken and that stopped
        // without a cause. The mark is set to 1 further down, so a second beginning on the same
        // session fails here while the mark stands.
        if (session.approachMark != 0 || session.approachEngaged == 0 ||
            !VornActorApproach::authoritative(*s.world, *s.party, *s.camera, s.approach) ||
            s.approach.cause != VornEncounterStop::None) {
            throw std::invalid_argument("combat handoff is not authoritative");
        }
        const std::vector<VornActor>& actors = session.regionalActors(s.camera->map);
        const VornActorView view = s.classify(actors, *s.camera);
        // One filled slot of the three is enough; with none there is nobody to fight and the
        // beginning fails.
        if (!view.slots[0] && !view.slots[1] && !view.slots[2]) {
            throw std::invalid_argument("combat requires contact");
        }
        for (std::size_t slot = 0; slot < 3; ++slot) {
            if (!view.slots[slot]) {
                continue;
            }
            const std::uint64_t index = view.slots[slot]->index;
            // The bounds test has to come first, because the actor is looked up by an index that
            // classify supplied.
            if (index >= actors.size() || !combatValidContact(actors[index], *s.camera, index)) {
                throw std::invalid_argument("Invalid contact actor");
            }
            // Throws on attack data the fight cannot use, so a bad record ends the beginning here
            // and not in the middle of a later turn.
            actors[index].record->validateAttackCapabilities();
        }
        s.computeSpeeds();
        s.resourcesFor(ticket);
        s.reconcile();
        s.sortOrder();
        s.probeFor(ticket);
        // Checked before the countdown is stored, so an oversized count never reaches
        // movementCountdown.
        if (s.approach.pendingSteps > kMaxPendingMovement) {
            throw std::invalid_argument("Invalid movement countdown");
        }
        s.movementCountdown = s.approach.pendingSteps;
        s.beatDrawn = false;
        s.roundMinuteOwed = false;
        // Read before pendingSteps is cleared on the next line. With 2 pending steps the countdown
        // becomes 2, movement is owed this round, and the approach is left with 0, so the same
        // steps are not counted twice.
        s.roundMovementOwed = s.approach.pendingSteps != 0;
        s.approach.pendingSteps = 0;

        // The observation is taken before selectNext runs, so it describes the state at the
        // beginning and not the first member's turn.
        VornCombatResult result = s.observation(VornCombatStatus::Complete);
        result.operation = static_cast<std::uint32_t>(VornCombatOperation::Began);
        result.revision = s.revision();
        s.world->session.approachMark = 1;
        s.acted = {};
        s.blocking = {};
        s.selectNext();
        s.published();
        return s.adopt(result, VornCombatStatus::Complete);
    } catch (const std::exception&) {
        // Cleared by hand because the CombatBusy object was declared outside the try and is still
        // alive while fail runs. The other catch blocks do the same.
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    }
}

// Runs the acting member's command. Block and Pass finish at once and answer Complete. Run and
// Attack only prepare their consequences and answer Started; later calls to service carry them
// out.
VornCombatResult VornCombat::command(const Ticket& ticket, VornCombatCommand command) {
    Impl& s = *impl_;
    if (!current(ticket)) {
        return combatStale(s);
    }
    const auto kind = static_cast<std::uint32_t>(command);
    // The enum value is range checked because a caller can cast any number to it; values above
    // Pass are refused.
    if (s.busy || s.phase != Impl::MemberTurn || kind > static_cast<std::uint32_t>(VornCombatCommand::Pass)) {
        return combatRefused(s);
    }
    if (command == VornCombatCommand::Run) {
        const auto lane = static_cast<std::size_t>(s.participant);
        // The order of the tests matters: a participant of -1 turns into a huge lane, so the sign
        // and the lane count must be checked before the shift and the array reads. With
        // participants 0b101, lane 2 gives bit 1 and lane 1 gives bit 0.
        const bool able = s.participant >= 0 && lane < s.lanes.count && (s.participants >> lane & 1u) != 0 &&
                          s.character(lane).canAct() && s.speeds[lane] > 0;
        // Refused before the revision is raised, so a Run that is not possible costs nothing and
        // the member may choose another command.
        if (!able || !runAvailable()) {
            return combatRefused(s);
        }
    }
    if (!s.exact() || !s.boundary->quiet()) {
        return fail(ticket, VornCombatFailure::StateChanged);
    }
    try {
        // Has its own try because it runs ahead of the increment, and its failure is reported as
        // NumericLimit whatever was thrown.
        s.capacity();
    } catch (const std::exception&) {
        return fail(ticket, VornCombatFailure::NumericLimit);
    }
    ++s.combatRevision;
    s.phase = Impl::Commanding;
    s.pending = Impl::Command;
    // Taken after the revision and phase have changed. The rest of the command, including its
    // failure path, must use this ticket, since the caller's one was matched against the earlier
    // state.
    const Ticket running = s.liveTicket();
    CombatBusy busy(s);
    try {
        s.resourcesFor(running);
        const auto lane = static_cast<std::size_t>(s.participant);
        // Stamps a result with the operation and the member who acts. It reads s.participant, so
        // it has to be called before selectNext moves on to someone else.
        const auto actingMember = [&](VornCombatResult& result, VornCombatOperation operation) {
            result.operation = static_cast<std::uint32_t>(operation);
            result.revision = s.revision();
            result.participant = s.participant;
            result.actingMember = s.lanes.lanes[lane];
            result.actingMemberPresent = 1;
        };
        // Pass is reported as a Cast operation. It uses up the turn just as Block does, but only
        // Block sets the blocking flag.
        if (command == VornCombatCommand::Block || command == VornCombatCommand::Pass) {
            s.probeFor(running);
            VornCombatResult result = s.observation(VornCombatStatus::Complete);
            actingMember(result, command == VornCombatCommand::Block ? VornCombatOperation::Block
                                                                       : VornCombatOperation::Cast);
            if (command == VornCombatCommand::Block) {
                s.blocking[lane] = true;
            }
            s.acted[lane] = true;
            s.selectNext();
            s.published();
            return s.adopt(result, VornCombatStatus::Complete);
        }
        if (command == VornCombatCommand::Run) {
            const VornMap map = s.world->map(s.camera->map);
            s.probeFor(running);
            // Built in a local and moved into s.consequences at the end, so an exception on the
            // way leaves no half-filled consequences behind.
            Impl::Consequences next(s.random);
            next.pendingResult = s.observation(VornCombatStatus::Started);
            actingMember(next.pendingResult, VornCombatOperation::Run);
            // Before and after start out equal, because nobody has left the fight until the run is
            // resolved.
            next.pendingResult.participantsBefore = s.participants;
            next.pendingResult.participants = s.participants;
            next.run.emplace(s.runThreshold(map));
            s.consequences = std::move(next);
            return s.adopt(s.consequences->pendingResult, VornCombatStatus::Started);
        }
        // Attack: the selected target's current hit points are both the
        // before and the after value until the attack is drawn.
        if (!s.selectedTarget) {
            throw std::invalid_argument("combat requires contact");
        }
        // The checked lookup throws on an index past the actors, as does reading an empty record
        // below; both end in the catch and fail the combat.
        const VornActor& target = s.activeActors().at(s.selectedTarget->index);
        Impl::Consequences next(s.random);
        next.pendingResult = s.observation(VornCombatStatus::Started);
        actingMember(next.pendingResult, VornCombatOperation::Attack);
        next.pendingResult.target = s.selectedTarget->identity;
        next.pendingResult.targetIdentity = s.selectedTarget->identity;
        next.pendingResult.targetHpBefore = static_cast<std::int32_t>(target.hp.get());
        next.pendingResult.targetHpAfter = static_cast<std::int32_t>(target.hp.get());
        next.physical.emplace(s.character(lane), s.laneInputs.at(lane), target.record.value(),
                              static_cast<std::uint32_t>(target.monsterId.get()), s.context.year.get(), false,
                              static_cast<std::uint32_t>(s.context.difficulty.get()), target.condition.get(),
                              s.context);
        s.consequences = std::move(next);
        return s.adopt(s.consequences->pendingResult, VornCombatStatus::Started);
    } catch (const std::exception&) {
        s.busy = false;
        return fail(running, combatFailureKind(s));
    }
}

// Turns the party in place during a member's turn. With no movement countdown the turn completes
// at once. Otherwise it uses up the whole countdown and starts the movement, which service then
// has to finish.
VornCombatResult VornCombat::rotate(const Ticket& ticket, NavigationAction action) {
    Impl& s = *impl_;
    if (!current(ticket)) {
        return combatStale(s);
    }
    if (s.busy || s.phase != Impl::MemberTurn || s.casting || s.consequences || !s.boundary->quiet() ||
        action.kind > NavigationAction::TurnRight) {
        return combatRefused(s);
    }
    CombatBusy busy(s);
    try {
        s.capacity();
        s.resourcesFor(ticket);
        // The guard for the state after the turn is prepared apart and replaces s.guard only at
        // the end, so the current guard stays in force while anything can still be rejected.
        auto next = s.successorGuard();
        const VornCamera before = *s.camera;
        VornCamera after = before;
        const auto facing = static_cast<std::uint32_t>(before.facing);
        const bool left = action.kind == NavigationAction::TurnLeft;
        // Adding 3 steps back by one without going below zero: facing 0 turned left gives 3, and
        // facing 3 turned right gives 0.
        after.facing = static_cast<VornDirection>(left ? (facing + 3) % 4 : (facing + 1) % 4);
        VornCombatResult result = s.observation(VornCombatStatus::Complete);
        result.operation = static_cast<std::uint32_t>(VornCombatOperation::Rotation);
        result.revision = s.revision();
        result.turn = left ? 2u : 3u;
        result.cameraBefore = before;
        result.cameraAfter = after;

        std::vector<VornActor> turned;
        std::optional<Impl::Consequences> movement;
        {
            // While this scope lives, the callback rejects the work if the ticket or the state has
            // changed under it. The braces end the scope before the stores begin.
            VornRestoreGuard::Providers scope(*next, *s.world, [&] {
                if (!current(ticket) || !s.exact()) {
                    throw std::invalid_argument("Stale combat rotation resource");
                }
            });
            if (s.movementCountdown == 0) {
                // Works on a copy of the map's actors, classified as seen with the new facing; the
                // live list is untouched until the stores.
                turned = s.world->session.regionalActors(s.camera->map);
                s.classifySighted(turned, after);
            } else {
                movement.emplace(s.prepareMovement(ticket, after, VornCombatOperation::Rotation));
            }
            s.probeFor(ticket);
            next->check();
        }
        // The facing is kept in the new guard, in cameraCopy and in the live camera. All three
        // must receive the same value, or the stored copies no longer describe the camera.
        next->cameraPreimage.facing = after.facing;
        // The last check before live state is written; it repeats the callback's test because the
        // scope has closed.
        if (!current(ticket) || !s.exact()) {
            throw std::invalid_argument("Combat rotation preimage changed before stores");
        }
        if (movement) {
            s.consequences = std::move(*movement);
        }
        s.cameraCopy.facing = after.facing;
        // The watch is told of the address before the store, so the two lines must stay together
        // and in this order.
        VornMutationWatch::write(&s.camera->facing);
        s.camera->facing = after.facing;
        // A countdown of 2 drops straight to 0, as one turn spends all the remaining steps.
        s.movementCountdown = 0;
        s.beatDrawn = false;
        VornCombatStatus status = VornCombatStatus::Complete;
        // Still correct after the move above: moving the value out of an optional leaves it
        // engaged, so movement keeps telling the two cases apart.
        if (!movement) {
            s.activeActors() = turned;
            s.actors = turned;
            s.stepped = true;
            s.world->presentation.refreshRequested = true;
            s.world->presentation.refreshing = false;
            s.reconcile();
            s.published();
        } else {
            // Hands control to service, which finds Movement pending and continues with the
            // consequences stored above.
            s.phase = Impl::AutomaticStep;
            s.pending = Impl::Movement;
            s.published();
            status = VornCombatStatus::Started;
        }
        // Must come before the move below, after which next no longer holds the guard.
        next->adoptJourneyCoordination();
        s.guard = std::move(next);
        return s.adopt(result, status);
    } catch (const std::exception&) {
        s.busy = false;
        return fail(ticket, combatFailureKind(s));
    }
}

// Lets the caller edit a trial copy of the party and takes over only the item lists. It answers
// false when the step is not admitted or the callback declines, and an exception fails the combat
// and is passed on to the caller.
bool VornCombat::changeInventory(const Ticket& ticket, const std::function<bool(VornPartyState&)>& change) {
    Impl& s = *impl_;
    if (!current(ticket) || s.busy || s.phase != Impl::MemberTurn || s.casting || s.consequences ||
        !s.boundary->preparationReady()) {
        return false;
    }
    CombatBusy busy(s);
    try {
        if (!s.exact()) {
            throw std::invalid_argument("Combat inventory preimage changed");
        }
        s.capacity();
        VornPartyState candidate = s.trialParty();
        // A declined change leaves nothing to undo, since the callback only saw the copy.
        if (!change(candidate)) {
            return false;
        }
        auto next = s.successorGuard();
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            const VornCharacter& changed = candidate.roster.characters[slot];
            // Every slot is validated before the first live character is written, so one bad slot
            // rejects the whole change.
            vornValidateCompletedEquipment(changed);
            VornCharacter& copy = next->partyPreimage.characters[slot];
            // Only these four lists are carried over; whatever else the callback alters in the
            // candidate is dropped.
            copy.weapons = changed.weapons;
            copy.armor = changed.armor;
            copy.accessories = changed.accessories;
            copy.miscellaneous = changed.miscellaneous;
        }
        s.probeFor(ticket);
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            const VornCharacter& changed = candidate.roster.characters[slot];
            // The stored preimage and the live roster are written together, and the new guard
            // already has the same lists, so all three agree.
            for (VornCharacter* target : {&s.preimage.characters[slot], &s.party->roster.characters[slot]}) {
                target->weapons = changed.weapons;
                target->armor = changed.armor;
                target->accessories = changed.accessories;
                target->miscellaneous = changed.miscellaneous;
            }
        }
        s.published();
        next->adoptJourneyCoordination();
        s.guard = std::move(next);
        s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
        return true;
    } catch (...) {
        // This path also serves exceptions that do not derive from std::exception, because the
        // callback belongs to the caller and may throw anything.
        s.busy = false;
        fail(ticket, combatFailureKind(s));
        throw;
    }
}

namespace {

// The common frame of the three setting steps: a busy boundary refuses, an
// inexact state fails, any error fails with kind 1.
template <typename Store>
VornCombatResult combatSetting(VornCombat& combat, VornCombat::Impl& s, const VornCombat::Ticket& ticket,
                               bool admitted, const Store& store) {
    if (!combat.current(ticket)) {
        return combatStale(s);
    }
    // The caller works out admitted beforehand, but its store runs only after this test, so a
    // store may rely on what admitted has checked.
    if (!admitted || !s.boundary->quiet()) {
        return combatRefused(s);
    }
    if (!s.exact()) {
        return combat.fail(ticket, VornCombatFailure::StateChanged);
    }
    CombatBusy busy(s);
    try {
        s.capacity();
        s.probeFor(ticket);
        // Runs after the steps that may reject the setting, so a rejected one has written nothing.
        store();
        s.published();
        return s.adopt(s.observation(VornCombatStatus::Complete), VornCombatStatus::Complete);
    } catch (const std::exception&) {
        s.busy = false;
        return combat.fail(ticket, VornCombatFailure::StateChanged);
    }
}

}  // namespace

VornCombatResult VornCombat::configureQuickFight(const Ticket& ticket, std::uint64_t lane) {
    Impl& s = *impl_;
    // Only lanes of the party: a lane past it is refused, not a failure.
    const bool admitted = !s.busy && s.phase == Impl::MemberTurn && lane < s.lanes.count;
    // The lane was bounded above, which makes the lookup valid. It yields the character's roster
    // position, and that position, not the lane, indexes the three copies.
    return combatSetting(*this, s, ticket, admitted, [&] {
        const std::uint8_t identity = s.lanes.lanes[lane];
        // Cycles through 0 to 3, so option 3 goes back to 0. The live roster is the source for all
        // the copies.
        const auto next = static_cast<std::uint8_t>((s.party->roster.characters[identity].quickFightOption + 1) % 4);
        s.preimage.characters[identity].quickFightOption = next;
        s.guard->partyPreimage.characters[identity].quickFightOption = next;
        s.party->roster.characters[identity].quickFightOption = next;
    });
}

VornCombatResult VornCombat::configureSound(const Ticket& ticket, const VornSoundOptions& options) {
    Impl& s = *impl_;
    const bool admitted = !s.busy && s.phase == Impl::MemberTurn && !s.casting && !s.consequences;
    // The live party, the preimage and the guard's preimage take the same options, so the guard
    // does not see the new setting as a foreign change.
    return combatSetting(*this, s, ticket, admitted, [&] {
        s.party->soundOptions = options;
        s.preimage.soundOptions = options;
        s.guard->partyPreimage.soundOptions = options;
    });
}

VornCombatResult VornCombat::toggleAutomap(const Ticket& ticket) {
    Impl& s = *impl_;
    const bool admitted = !s.busy && s.phase == Impl::MemberTurn && !s.casting && !s.consequences;
    return combatSetting(*this, s, ticket, admitted, [&] {
        // Any nonzero value counts as on and becomes 0; only 0 becomes 1. The combat's own context
        // decides, and the party and both preimages receive that result.
        const auto flipped = static_cast<std::uint8_t>(s.context.effects[kAutomapEffect] == 0 ? 1 : 0);
        s.context.effects[kAutomapEffect] = flipped;
        s.party->gameplayContext->effects[kAutomapEffect] = flipped;
        s.preimage.context->effects[kAutomapEffect] = flipped;
        s.guard->partyPreimage.context->effects[kAutomapEffect] = flipped;
    });
}

// Runs the one automatic step that is pending. Disengagement has its own finisher; every other
// pending kind goes through serviceConsequences.
VornCombatResult VornCombat::service(const Ticket& ticket) {
    Impl& s = *impl_;
    const bool armed = s.serviceArmed;
    // Cleared before any test, so an arming lasts for a single call even if that call turns out
    // stale or refused.
    s.serviceArmed = false;
    if (!ticketCurrent(ticket)) {
        return combatStale(s);
    }
    if (s.busy) {
        return combatRefused(s);
    }
    const std::uint32_t phase = s.phase;
    // Phases in which no automatic step may run. The last test relies on the enum order: Ended and
    // every phase declared after it count as finished.
    const bool waiting = phase == Impl::CastPhase || phase == Impl::Disengaged || phase >= Impl::Ended;
    // An armed beat with a nonzero number holds the step back until serviceArmed is set, so a
    // plain call to service cannot skip past it.
    const bool beatWaits = s.consequences && s.consequences->beatArmed && s.consequences->pendingResult.beat != 0;
    if (waiting || s.pending == Impl::None || (beatWaits && !armed)) {
        return combatRefused(s);
    }
    if (!s.exact() || !s.boundary->quiet()) {
        return fail(ticket, VornCombatFailure::StateChanged);
    }
    if (s.pending == Impl::Disengagement) {
        return finishDisengagement(ticket);
    }
    return serviceConsequences(ticket);
}

// The entry for a caller that has presented the attack at the given time. The draw must be
// prepared first; if that is turned down the call is refused and service is not reached.
VornCombatResult VornCombat::servicePresented(const Ticket& ticket, std::uint64_t time) {
    if (!ticketCurrent(ticket)) {
        return combatStale(*impl_);
    }
    if (!prepareAttackDraw(ticket, time)) {
        return combatRefused(*impl_);
    }
    return service(ticket);
}

}  // namespace kestrin
