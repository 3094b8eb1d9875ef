// The combat hand-off: while a fight is attached, every input, idle pulse and
// shown frame becomes a combat step whose published result the flow adopts,
// presents and schedules; outside a fight the same entry points move and
// pulse the journey. Members of VornEncounterFlow.
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <variant>

#include "flow/journey/encounter_flow.h"
#include "flow/journey/flag_scope.h"
#include "flow/journey/item_use_continuation.h"
#include "model/mutation_watch.h"
#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

constexpr std::uint32_t kMemberTurn = 1;  // the combat waits for a member's command
// handoffCombat begins a fight it finds in this phase before anything about it is observed or
// scheduled.
constexpr std::uint32_t kNotBegun = 0;
// The cast's stages the flow services itself.
constexpr std::uint32_t kCastFlight = 4;
// Stages 5 to 7, both ends included, are served by the combat once the projectile's frame is due.
// Outside that range, flight (4) and settled (8) have their own paths in idleCast, and what
// remains only moves the projectile.
constexpr std::uint32_t kCastFlightStart = 5;
constexpr std::uint32_t kCastImpactEnd = 7;
constexpr std::uint32_t kCastSettled = 8;
// The projectile is drawn for cast steps 0 to 3; step 4 and beyond hide it.
constexpr std::uint32_t kVisibleCastRows = 4;
// A cast projectile's next frame follows its shown frame after this long.
constexpr std::uint64_t kCastFrameMilliseconds = 100;
// A refused step that met the region's edge.
constexpr auto kFourCellBoundary = static_cast<VornEncounterStop>(1);
// The value attackTarget keeps when no contact slot holds the selected monster, or none is
// selected.
constexpr std::uint32_t kNoContact = 3;

// The journey action of a movement or wait input.
std::optional<VornEncounterAction> journeyActionOf(const InputAction& action) {
    if (std::holds_alternative<WaitAction>(action)) {
        return VornEncounterAction::Wait;
    }
    const auto* navigation = std::get_if<NavigationAction>(&action);
    if (navigation == nullptr) {
        return std::nullopt;
    }
    switch (navigation->kind) {
        case NavigationAction::TurnLeft: return VornEncounterAction::TurnLeft;
        case NavigationAction::TurnRight: return VornEncounterAction::TurnRight;
        case NavigationAction::Forward: return VornEncounterAction::Forward;
        case NavigationAction::Back: return VornEncounterAction::Back;
        case NavigationAction::StrafeLeft: return VornEncounterAction::StrafeLeft;
        case NavigationAction::StrafeRight: return VornEncounterAction::StrafeRight;
        default: return std::nullopt;
    }
}

// Turning is the only navigation a fight accepts; a Forward or a strafe fails this test and
// handleCombat refuses it.
bool turnInput(const InputAction& action) {
    const auto* navigation = std::get_if<NavigationAction>(&action);
    return navigation != nullptr &&
           (navigation->kind == NavigationAction::TurnLeft || navigation->kind == NavigationAction::TurnRight);
}

// No frame identity never repeats one.
bool newFrame(std::optional<std::uint64_t> frame, std::optional<std::uint64_t> last) {
    // With last at 7, frame 7 is not new and frame 8 is. An empty last makes the first numbered
    // frame new, which lets the first pulse through.
    return !frame.has_value() || frame != last;
}

// Takes a combat step's presentation time; when it cannot be had, the answer
// the step gives instead: true when the Ticket went stale (marked for the
// caller), false otherwise.
std::optional<bool> combatStepRefused(VornEncounterFlow& flow, const VornEncounterFlow::Ticket& now,
                                      std::uint64_t& time) {
    // An empty answer means the caller may go on. Otherwise the caller returns the held value as
    // its own answer, so a stale ticket reports true even though no combat operation ran. In a
    // terminal flow the answer is the same, but combatStale is left alone.
    if (flow.prepareTime(now, time)) {
        flow.presentationTime = time;
        return std::nullopt;
    }
    const bool stale = !flow.current(now);
    if (stale && !flow.terminal()) {
        flow.combatStale = true;
    }
    return stale;
}

}  // namespace

// Returns whether the input was taken, not whether it succeeded: a journey step that ends refused
// still answers true. The combat ticket is looked at only while a fight is attached.
bool VornEncounterFlow::handle(const InputAction& action, std::optional<std::uint64_t> frame,
                               const std::optional<VornCombat::Ticket>& combatTicket) {
    // A held transition stops journey input only; a running fight still takes commands. Rest, a
    // projectile in flight and a held notice stop both.
    if (rest || projectileInFlight() || (transitionHeld && !combat) || noticeHeld) {
        return false;
    }
    if (combat) {
        // The ticket ties the input to the fight state it was chosen for. Without a current one
        // the command is dropped, since it could otherwise act on a turn the player has not seen.
        if (!combatTicket.has_value() || !combat->current(*combatTicket)) {
            return false;
        }
        return handleCombat(action, frame);
    }
    if (journeyMode && std::holds_alternative<ShootAction>(action)) {
        const bool started = beginShoot();
        schedule(presentationTime);
        return started;
    }
    const std::optional<VornEncounterAction> step = journeyActionOf(action);
    // A nonzero engagement without an attached fight also blocks movement, so the party cannot
    // walk away between contact and combat.
    if (!step.has_value() || busy || encounterState.engagement != 0u) {
        return false;
    }
    std::uint64_t time = 0;
    if (!prepareTime(ticket(), time)) {
        return false;
    }
    presentationTime = time;
    const VornEncounterResult result = journeyAction(ticket(), *step);
    journeyEventResult.kind = result.kind;
    journeyEventResult.stopCause = result.stopCause;
    journeyEventResult.revision = result.revision;
    journeyEventResult.opportunityRounds = result.opportunityRounds;
    journeyEventResult.automaticEvent = result.automaticEvent;
    journeyEventResult.unrestedDay = result.unrestedDay;
    journeyEventResult.arrival = result.arrival;
    journeyEventResult.notice = result.notice;
    journeyEventResult.terrainEffect = result.terrainEffect;
    journeyEventResult.carriedValue = result.carriedValue;
    journeyEventResult.observation = result.observation;
    // The watch is called before the field it names is overwritten, here and again for the view.
    // Keep each call directly ahead of its assignment.
    VornMutationWatch::write(&journeyEventResult.carriedMonster);
    journeyEventResult.carriedMonster = result.carriedMonster;
    VornMutationWatch::write(&journeyEventResult.view);
    journeyEventResult.view = result.view;
    // Taken before settleHandledStep, because the pulse run there works on the same encounter
    // state.
    stepsAtAction = encounterState.pendingSteps.get();
    // Marks the frame as used: after an input in frame 12, an idle call that still carries frame
    // 12 fails newFrame and cannot pulse a second time.
    lastPulseFrame = frame;
    settleHandledStep(result);
    schedule(presentationTime);
    return true;
}

void VornEncounterFlow::settleHandledStep(const VornEncounterResult& result) {
    if (result.kind == VornEncounterResult::kRefused) {
        // Other refusal causes leave the notice as it was. A refused step returns here and gets no
        // pulse.
        if (result.stopCause == kFourCellBoundary) {
            actionNotice = "Four-cell boundary: x=13..14, y=1..2";
        }
        return;
    }
    // The state is read after the action, so a step that ended in a terrain arrival or an
    // engagement is not followed by a pulse. Otherwise one pulse answers the step at once instead
    // of waiting for the deadline. If no time can be had, the pulse is skipped and the step still
    // counts as handled.
    if (!terrainArrival.has_value() && encounterState.engagement == 0u &&
        (result.kind == VornEncounterResult::kActionDone || result.kind == VornEncounterResult::kBlocked)) {
        std::uint64_t time = 0;
        if (prepareTime(ticket(), time)) {
            presentationTime = time;
            journeyPulse(ticket());
        }
    }
    // Tests the action's own result, not that of the pulse above, so an old boundary notice
    // disappears when the party bumps into something.
    if (result.kind == VornEncounterResult::kBlocked) {
        actionNotice.clear();
    }
}

void VornEncounterFlow::schedule(std::uint64_t time) {
    // A deadline exists only while there is approach work and no engagement. Clearing it otherwise
    // matters, because idle pulses only when the deadline holds a value.
    if (encounterState.engagement == 0u && (encounterState.pendingSteps != 0u || regionalAction)) {
        approachDeadline = counterDeadline(lastFineTime, time, 2);
    } else {
        approachDeadline.reset();
    }
}

bool VornEncounterFlow::handleCombat(const InputAction& input, std::optional<std::uint64_t> frame) {
    if (!combat) {
        return false;
    }
    // Works on a copy so that Quick Fight can be replaced by the member's stored choice. The
    // replacement then passes through the same checks as a direct command: option 2 becomes a
    // Block, and any option above 2 becomes a Run.
    InputAction action = input;
    if (std::holds_alternative<QuickFightAction>(action)) {
        // The lane is an index into the party and the member found there an index into the roster.
        // Both are range-checked before use, and a negative lane is refused ahead of the cast to
        // an unsigned type.
        const std::int32_t lane = combat->participant();
        if (combat->phase() != kMemberTurn || lane < 0 ||
            static_cast<std::size_t>(lane) >= party.party.members.size()) {
            return false;
        }
        const std::uint8_t roster = party.party.members[static_cast<std::size_t>(lane)];
        if (roster >= VornRoster::kSize) {
            return false;
        }
        switch (party.roster.characters[roster].quickFightOption.get()) {
            case 0: action = AttackAction{}; break;
            case 1: return false;  // a Quick Fight cast goes through the cast dialog
            case 2: action = BlockAction{}; break;
            default: action = RunAction{}; break;
        }
    }
    // An unavailable Run is answered with a message and counts as handled, yet no combat command
    // is issued, so the member keeps the turn. Once a Run gets past this test it goes to the
    // combat like the other commands.
    if (std::holds_alternative<RunAction>(action) && combat->phase() == kMemberTurn && !busy && !terminal() &&
        !combat->cast().has_value() && !combat->runAvailable()) {
        combatMessage = "Run: escape destination not supported yet";
        return true;
    }
    // Cleared here so that the flag, when set on return, speaks of this step alone.
    combatStale = false;
    if (busy || terminal() || combat->cast().has_value() || combat->phase() != kMemberTurn) {
        return false;
    }
    const bool accepted = std::holds_alternative<AttackAction>(action) || std::holds_alternative<BlockAction>(action) ||
                          std::holds_alternative<RunAction>(action) ||
                          std::holds_alternative<SelectCombatTargetAction>(action) || turnInput(action);
    if (!accepted) {
        return false;
    }
    // Busy stays set for the rest of the call, so that an input or idle pulse arriving from inside
    // the step is turned away by the busy tests.
    FlagScope running(busy);
    const Ticket now = ticket();
    std::uint64_t time = 0;
    if (const std::optional<bool> refused = combatStepRefused(*this, now, time)) {
        return *refused;
    }
    const VornCombat::Ticket& fight = *now.combatTicket;
    VornCombatResult result;
    if (const auto* navigation = std::get_if<NavigationAction>(&action)) {
        result = combat->rotate(fight, *navigation);
        // The objective address follows the party's new facing; its other fields are kept.
        if (objectiveAddress.has_value()) {
            VornCamera address = *objectiveAddress;
            address.facing = camera.facing;
            objectiveAddress = address;
        }
    } else if (const auto* target = std::get_if<SelectCombatTargetAction>(&action)) {
        result = combat->selectTarget(fight, target->value);
    } else if (std::holds_alternative<AttackAction>(action)) {
        // Contacts and selection are read before the command, which may change them. The attack is
        // recorded as single-target when slot 1 holds a nonzero index and slot 2 holds index 0.
        const auto contacts = combat->contacts();
        singleTarget = contacts[1].has_value() && contacts[1]->index != 0 && contacts[2].has_value() &&
                       contacts[2]->index == 0;
        const std::optional<VornMonsterIdentity> selected = combat->selectedTarget();
        attackTarget = kNoContact;
        // The first slot whose identity equals the selected one wins: a match in slot 2 gives
        // attackTarget 2, no match leaves 3.
        for (std::uint32_t i = 0; i < contacts.size(); ++i) {
            if (contacts[i].has_value() && selected.has_value() && contacts[i]->identity == *selected) {
                attackTarget = i;
                break;
            }
        }
        result = combat->command(fight, VornCombatCommand::Attack);
    } else {
        // Only Block and Run can reach this branch, since the accepted list above admits nothing
        // else that is not already handled.
        result = combat->command(fight, std::holds_alternative<BlockAction>(action) ? VornCombatCommand::Block
                                                                                     : VornCombatCommand::Run);
    }
    if (!acceptCombatResult(result)) {
        return false;
    }
    // The command has been accepted by now, so the answer is true even if the fight could not be
    // begun. In that case nothing is observed or scheduled.
    if (handoffCombat()) {
        if (observeCombat()) {
            animationDeadline = counterDeadline(lastFineTime, time, 2);
        }
        presentationTime = time;
        lastPulseFrame = frame;
        scheduleCombat(time);
    }
    return true;
}

// Returns true when the fight is under way, either already or because it was begun here. The
// leftovers of what came before are cleared only after the combat accepted the beginning, so a
// refusal leaves the picture untouched.
bool VornEncounterFlow::handoffCombat() {
    if (combat->phase() != kNotBegun) {
        return true;
    }
    if (!acceptCombatResult(combat->beginCombat(combat->ticket()))) {
        return false;
    }
    lastObservedStep.reset();
    castProjectile.reset();
    castProjectileDue = false;
    world.presentation.hitSplats = {};
    approachDeadline.reset();
    return true;
}

// Every combat operation's result in these functions passes through here. Stale sets the flag and
// answers false, Refused answers false without it, and any other status must agree with what the
// combat itself now publishes.
bool VornEncounterFlow::acceptCombatResult(const VornCombatResult& result) {
    if (result.status == static_cast<std::uint32_t>(VornCombatStatus::Stale)) {
        combatStale = true;
        return false;
    }
    if (result.status == static_cast<std::uint32_t>(VornCombatStatus::Refused)) {
        return false;
    }
    const VornCombatResult live = combat->result();
    // A mismatch means the returned result and the combat's live state have drifted apart. Going
    // on would schedule from one and show the other, so this throws instead of answering false.
    if (result.status != live.status || result.phase != live.phase || result.pending != live.pending ||
        result.revision != live.revision || result.worldRevision != live.worldRevision ||
        result.combatRevision != live.combatRevision) {
        throw std::logic_error("Combat operation result was not adopted");
    }
    if (result.effectPending != 0) {
        manualStepResult = true;
    }
    if (result.rangedObservation) {
        observeRanged(result.rangedObservation);
    }
    return true;
}

void VornEncounterFlow::scheduleCombat(std::uint64_t time) {
    // Set before the early return, so the result waits to be shown even when no further step is
    // due. idleCast holds back until presented clears it.
    combatScheduled = true;
    approachDeadline.reset();
    if ((journeyMode && failed) || !combat || terminal()) {
        return;
    }
    if (combat->pending() != 0u) {
        const auto kind = static_cast<VornCombatOperation>(combat->result().operation);
        // Run and Disengaged are due at the given time itself; other pending operations wait for
        // the counter. With time 5000, a Run can be serviced by the next new frame from 5000 on.
        const bool immediate = kind == VornCombatOperation::Run || kind == VornCombatOperation::Disengaged;
        approachDeadline = immediate ? time : counterDeadline(lastFineTime, time, 2);
    }
}

// The order of the tests is the priority: a shot, flying projectiles, the fight, rest, casting,
// item use, and last the journey's own pulse. The branch that applies ends the call, so two of
// these do not advance in one idle pulse.
bool VornEncounterFlow::idle(std::optional<std::uint64_t> frame) {
    if (shoot && !rewardActive) {
        std::uint64_t time = 0;
        if (!prepareTime(ticket(), time)) {
            return false;
        }
        presentationTime = time;
        const bool stepped = serviceShoot();
        schedule(time);
        return stepped;
    }
    if (projectileInFlight()) {
        return animateProjectiles();
    }
    if (combat) {
        return idleCombat(frame);
    }
    if (rest) {
        return serviceRest();
    }
    if (castingReady()) {
        const bool stepped = serviceCasting();
        schedule(presentationTime);
        return stepped;
    }
    if (busy || encounterState.engagement != 0u) {
        return false;
    }
    // An unsettled item use is also serviced while its cure target is pending, or once the awaited
    // spell item has been answered.
    if (itemUseReady() || (itemUse && !itemUse->settled &&
                           (itemUse->cureTargetPending || (itemUse->spellItemPending && itemUse->spellItem.answered)))) {
        return serviceItemUse();
    }
    if (journeyPhase() == kFrameHoldPhase || !boundary.quiet()) {
        return false;
    }
    std::uint64_t time = 0;
    if (!prepareTime(ticket(), time)) {
        return false;
    }
    presentationTime = time;
    bool changed = false;
    // A pulse needs work to do, a deadline that has passed and a frame not yet used. Time alone is
    // not enough, so several idle calls within one frame cannot run the approach ahead of the
    // display.
    if ((encounterState.pendingSteps != 0u || regionalAction) && approachDeadline.has_value() &&
        time >= *approachDeadline && newFrame(frame, lastPulseFrame)) {
        const VornEncounterResult pulse = journeyPulse(ticket());
        // A second pulse follows at once when the first was done or blocked and led to no arrival,
        // engagement or regional action. prepareTime stands last because it overwrites time, and
        // the schedule below then counts from the later moment.
        if (!terrainArrival.has_value() && encounterState.engagement == 0u && !regionalAction &&
            (pulse.kind == VornEncounterResult::kActionDone || pulse.kind == VornEncounterResult::kBlocked) &&
            prepareTime(ticket(), time)) {
            presentationTime = time;
            journeyPulse(ticket());
        }
        schedule(time);
        lastPulseFrame = frame;
        changed = true;
    } else {
        changed = time >= animationDeadline;
    }
    // Engagement is read again because a pulse above may have started one. The counter runs from 0
    // to 7: at 7, (7 + 1) % 8 gives 0.
    if (time >= animationDeadline && encounterState.engagement == 0u) {
        animationCounter = static_cast<std::uint8_t>((animationCounter + 1) % 8);
        animationDeadline = counterDeadline(lastFineTime, time, 2);
    }
    return changed;
}

bool VornEncounterFlow::idleCombat(std::optional<std::uint64_t> frame) {
    combatStale = false;
    if (busy || terminal()) {
        return false;
    }
    FlagScope running(busy);
    const Ticket now = ticket();
    std::uint64_t time = 0;
    if (const std::optional<bool> refused = combatStepRefused(*this, now, time)) {
        return *refused;
    }
    const VornCombat::Ticket& fight = *now.combatTicket;
    const bool fresh = newFrame(frame, lastPulseFrame);
    // A combat step needs a new frame as well as a passed deadline; the appearance animation
    // further down needs only its deadline.
    const bool stepDue = approachDeadline.has_value() && time >= *approachDeadline && fresh;
    const bool animationDue = time >= animationDeadline;

    // While a movement countdown runs on a member's turn, a due animation draws one beat of it. A
    // refused beat falls through to normal service; any other outcome ends the call, with a stale
    // one answering false.
    if (animationDue && fresh && combat->movementCountdown() != 0u && combat->phase() == kMemberTurn) {
        const VornCombatResult beat = combat->drawBeat(fight, time);
        if (beat.status != static_cast<std::uint32_t>(VornCombatStatus::Refused)) {
            const bool adopted = acceptCombatResult(beat);
            if (adopted) {
                animationDeadline = counterDeadline(lastFineTime, time, 2);
                scheduleCombat(time);
            }
            return adopted;
        }
    }

    const std::optional<VornCombatCastView> view = combat->cast();
    if (!view.has_value()) {
        bool serviced = false;
        bool observed = false;
        if (stepDue) {
            // The attack's drawing is prepared before the service that may carry it out; if that
            // fails, the step is not run and stays due.
            if (!combat->prepareAttackDraw(fight, time)) {
                return false;
            }
            // The order matters: the service result must be accepted before handoffCombat looks at
            // the phase, as the service can leave a fight still to be begun.
            if (!acceptCombatResult(combat->service(fight)) || !handoffCombat()) {
                return false;
            }
            lastPulseFrame = frame;
            observed = observeCombat();
            if (observed) {
                animationDeadline = counterDeadline(lastFineTime, time, 2);
            }
            scheduleCombat(time);
            serviced = true;
        }
        // If the step was observed, its deadline was just renewed and the appearance must not
        // advance in the same call. terminal() is asked again because the service may have ended
        // the flow.
        if (animationDue && !observed && !terminal()) {
            advanceAppearance();
            animationDeadline = counterDeadline(lastFineTime, time, 2);
        }
        return animationDue || serviced;
    }
    return idleCast(*view, time);
}

bool VornEncounterFlow::idleCast(const VornCombatCastView& view, std::uint64_t time) {
    // The last result has not been shown yet. Waiting for presented keeps the cast from running
    // past steps the player never saw.
    if (combatScheduled) {
        return false;
    }
    const VornCombat::Ticket fight = combat->ticket();
    if (view.stage == kCastSettled) {
        return castViewFinished(view) && finishShownCast(time);
    }
    if (view.stage != kCastFlight) {
        // Outside the flight stage a step waits for the projectile's frame: shown at 2000, it is
        // due at 2100, and a call at 2099 does nothing.
        if (!castProjectileDue || time < castProjectileTime) {
            return false;
        }
        if (view.stage < kCastFlightStart || view.stage > kCastImpactEnd) {
            // A cosmetic frame of the projectile's flight.
            if (castProjectile.has_value()) {
                VornProjectileAppearance& shot = *castProjectile;
                const bool outward = shot.alternate == 0;
                // Outward with endRow 3, row 1 moves to 2, and at row 2 the test 2 + 1 >= 3 hides
                // the projectile where it is. On the way back it hides at row 0, so the row never
                // drops below zero.
                const bool atEnd = outward ? static_cast<std::int64_t>(shot.row) + 1 >= shot.endRow : shot.row == 0;
                if (atEnd) {
                    shot.visible = false;
                } else if (outward) {
                    ++shot.row;
                } else {
                    --shot.row;
                }
            }
            // Uses the frame up. The next due time is set by castProjectilePresented, counted from
            // when a frame is shown.
            castProjectileDue = false;
            return true;
        }
    }
    const VornCombatResult serviced = combat->serviceCast(fight, time);
    if (!acceptCombatResult(serviced)) {
        return false;
    }
    const std::optional<VornCombatCastView> after = combat->cast();
    if (view.stage != kCastFlight) {
        if (castProjectile.has_value()) {
            // A killing hit keeps the projectile through the settled stage. Without a kill it goes
            // as soon as the cast settles, and it also goes when the cast is over or back in
            // flight.
            const bool kill = serviced.damage != 0 && serviced.targetHpAfter <= 0;
            if (!after.has_value() || after->stage == kCastFlight || (after->stage == kCastSettled && !kill)) {
                castProjectile.reset();
            } else {
                castProjectile->row = after->step;
                castProjectile->visible = after->step < kVisibleCastRows;
            }
        }
        castProjectileDue = false;
    }
    if (observeCombat()) {
        animationDeadline = counterDeadline(lastFineTime, time, 2);
    }
    // Finishes at once if nothing is left to show. If that is refused, the cast stays settled and
    // the settled branch of a later call tries again.
    if (after.has_value() && after->stage == kCastSettled && castViewFinished(*after)) {
        finishShownCast(time);
    }
    scheduleCombat(time);
    return true;
}

bool VornEncounterFlow::finishShownCast(std::uint64_t time) {
    if (!acceptCombatResult(combat->finishCast(combat->ticket()))) {
        return false;
    }
    // The projectile is dropped only after the combat accepted the finish; a refusal leaves the
    // cast's picture as it was.
    castProjectile.reset();
    castProjectileDue = false;
    scheduleCombat(time);
    return true;
}

void VornEncounterFlow::presented(const Ticket& t) {
    if (!combat || !combatScheduled || terminal()) {
        return;
    }
    std::uint64_t time = 0;
    // A shown frame without a time cannot be scheduled. The flow is failed first if the ticket is
    // still current, and the exception follows in either case.
    if (!prepareTime(t, time)) {
        if (current(t)) {
            fail(t, VornEncounterStop::Failed);
        }
        throw std::runtime_error("Combat frame scheduling failed");
    }
    presentationTime = time;
    projectilesPresented();
    combat->attackPresented(*t.combatTicket, time);
    combat->castPresented(*t.combatTicket, time);
    castProjectilePresented();
    // Deadlines are counted again from the moment of showing, not from when the step was computed.
    scheduleCombat(time);
    if (appearancePending) {
        appearancePending = false;
        animationDeadline = counterDeadline(lastFineTime, time, 2);
    }
    // Must come last: scheduleCombat above sets this flag again, and leaving it set would keep
    // idleCast waiting.
    combatScheduled = false;
}

void VornEncounterFlow::castProjectilePresented() noexcept {
    // A frame already due keeps its time, so showing another frame does not push it back.
    if (combat && castProjectile.has_value() && !castProjectileDue && combat->cast().has_value()) {
        castProjectileDue = true;
        castProjectileTime = presentationTime + kCastFrameMilliseconds;
    }
}

// After the fight is gone, the answer comes from the result kept at its retirement.
VornCombatResult VornEncounterFlow::combatResult() const { return combat ? combat->result() : retiredResult; }

bool VornEncounterFlow::adopt(const VornEncounterResult& result, std::uint64_t generation) {
    // The step must come from the flow's present generation and match the live revision and
    // owners. Refused, stale and engaged results are never adopted.
    if (generation != flowGeneration || encounterState.revision != result.revision ||
        !VornActorApproach::authoritative(world, party, camera, encounterState) ||
        result.kind == VornEncounterResult::kRefused || result.kind == VornEncounterResult::kStale ||
        result.kind == VornEncounterResult::kEngaged) {
        return false;
    }
    VornMutationWatch::write(&encounterResult.view);
    encounterResult = result;
    // Stops at the maximum instead of wrapping to 0, where an old generation could match again.
    if (flowGeneration != std::numeric_limits<std::uint64_t>::max()) {
        ++flowGeneration;
    }
    if (encounterState.engagement != 0u) {
        approachDeadline.reset();
    }
    return true;
}

}  // namespace kestrin
