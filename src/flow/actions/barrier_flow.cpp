// The barrier flow: a bash or an unlock as a journey event of the exploration
// flow. The attempt is prepared on the BarrierWork's private copies (the
// member choice, the bash's time, the trap and the rolls), its trap injury
// and its outcome are published through the encounter flow, and the bash's
// hits stay on screen for two DOS ticks before the journey goes on.
#include <limits>
#include <stdexcept>
#include <string>

#include "flow/actions/barrier_work.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/text_renderer.h"
#include "input/presentation_clock.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"
#include "ui/dialog_format.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kBarrierIndoorMinutes;
using flow_numbers::kBarrierOutdoorMinutes;
using flow_numbers::kStepEffect;

// Each serviceBarrier pass gets this budget afresh. Within one pass the time step and the barrier
// candidate share it, because both draw through the same VornConsequenceDraw.
constexpr std::uint32_t kBarrierDrawBudget = 64;
constexpr std::uint64_t kBarrierArrivalMinutes = 2;  // a walking bash's time and its extra minute
constexpr auto kBarrierTerrainFlagSide = VornSide::Umbrane;
constexpr std::int32_t kBarrierTerrainFlag = 118;
constexpr std::uint32_t kUnlockEffect = 10;
constexpr std::uint8_t kUnlockAction = 13;  // the entry of "WHO_ACTIONS" that names unlocking
// A dialog key from 0x100 to 0x105 selects the member at lane 0 to 5, so 0x102 becomes lane 2.
constexpr std::uint32_t kDialogMemberFirst = 0x100;
constexpr std::uint32_t kDialogMemberLast = 0x105;
constexpr std::uint32_t kDialogEscape = 0x1B;
// The last millisecond from which the bash's hits can still be timed.
constexpr std::uint64_t kBarrierLatestTime = std::numeric_limits<std::uint64_t>::max() - 101;

// A fresh guard over the work's copies, keeping what the last one admitted.
void barrierRenewGuard(VornEventFlow::BarrierWork& work) {
    // The guard is built over the copies as they stand now, so this must follow each batch of
    // edits to them. The new guard takes over the old one's resources before it replaces it, as
    // they would be lost with the old guard.
    auto next = std::make_unique<VornRestoreGuard>(*work.world, work.party, work.camera, work.gameFlags, false);
    next->retainResources(*work.guard);
    work.guard = std::move(next);
}

// The context after `minutes`, with the day's reset where the calendar asks.
VornGameplayContext barrierContextAfter(const VornGameplayContext& context, std::uint64_t minutes) {
    // Works on a returned copy, so the caller's context stays as it was. beginBarrier uses the
    // result to test the arrival cell at the time a walking bash would reach it.
    VornTimePreparation time = vornPrepareTime(context, minutes);
    if (time.morningDue != 0) {
        vornResetPartyTemps(time.context);
    }
    return time.context;
}

}  // namespace

// Both lane sets start at full length with blank members. beginBarrier replaces them with the
// active members and their inputs.
VornEventFlow::BarrierWork::BarrierWork() {
    lanes.count = VornPartyLanes<VornCharacter>::kLanes;
    for (VornCharacter& blank : lanes.lanes) {
        blank.quickFightOption = std::uint8_t{255};
    }
    inputs.count = VornPartyLanes<VornCombatInputs>::kLanes;
}

// Overlays the attempt's unpublished members on a party meant for display. Returns false once the
// bash is published, since the live party then holds the results already.
bool VornEventFlow::BarrierWork::placeEditedCharacters(VornPartyState& shown) const {
    if (done) {
        return false;
    }
    // Members are stored by their roster identity, not by lane, because the marching order may
    // differ from the roster order.
    const auto place = [&shown](const VornCharacter* members, std::uint64_t count) {
        for (std::uint64_t lane = 0; lane < count; ++lane) {
            shown.roster.at(members[lane].identity) = members[lane];
        }
    };
    // The newest copy wins: the trap's own members while it injures, then the candidate's, and the
    // work's lanes while a bash's time is still passing and no candidate exists.
    if (candidate.has_value() && candidate->trap.has_value() &&
        candidate->stage == VornBarrierCandidate::kTrapInjury) {
        place(candidate->trap->members.data(), candidate->trap->memberCount);
    } else if (candidate.has_value()) {
        place(candidate->lanes.lanes.data(), candidate->lanes.count);
    } else {
        place(lanes.lanes.data(), lanes.count);
    }
    return true;
}

// Builds the whole attempt in a local BarrierWork and hands it to the flow once it can go ahead. A
// false return means that no journey event was begun; an unsupported arrival also leaves its
// reason in the encounter's action notice.
bool VornEventFlow::beginBarrier(bool bash) {
    if (barrier || !encounter || !encounter->journeyQuiet()) {
        return false;
    }
    auto work = std::make_unique<BarrierWork>();
    work->bash = bash;
    work->world = world.transitionCandidate();
    work->world->copyEventParty(party, work->party);
    work->camera = camera;
    work->gameFlags = flags;
    work->context = party.gameplayContext.value();
    // The attempt draws from its own generator, started at the session's state. The session
    // receives the advanced state when an injury or the outcome is published.
    work->random = VornCombatRandom(world.session.gameplayRandom.value());
    const VornPartyLanes<std::uint8_t> order = party.party.activeOrder();
    work->lanes = VornEncounterFlow::activeCharacters(party, order);
    work->inputs = VornEncounterFlow::activeInputs(party, order);
    work->guard = std::make_unique<VornRestoreGuard>(*work->world, work->party, work->camera, work->gameFlags, false);
    {
        VornRestoreGuard::Providers scope(*work->guard, *work->world, [this] { encounter->checkGuard(); });
        // For a bash this candidate is a trial that tells whether the attempt applies and whether
        // the party would move, and it is given an empty sound callback. For an unlock it is the
        // candidate that runs to the end.
        work->candidate.emplace(*work->world, work->camera, work->lanes, work->inputs, work->random.continuation(),
                                work->context, bash, std::function<void(unsigned)>{});
        if (!work->candidate->applicable) {
            return false;
        }
        if (bash && work->candidate->moved) {
            // The party must be able to stand where the bash carries it.
            const VornTerrainArrival arrival = work->world->prepareTerrainArrival(
                work->candidate->camera, work->lanes, barrierContextAfter(work->context, kBarrierArrivalMinutes),
                flags.isSet(static_cast<std::uint32_t>(kBarrierTerrainFlagSide), kBarrierTerrainFlag));
            encounter->checkGuard();
            if (arrival.transition.status != VornTransitionTarget::kSupported) {
                encounter->actionNotice = arrival.transition.reason;
                return false;
            }
        }
    }
    if (bash) {
        // The bash's time passes first; the candidate is built again after it.
        const std::uint64_t minutes =
            world.map(camera.map).geometry.outdoor() ? kBarrierOutdoorMinutes : kBarrierIndoorMinutes;
        (void)vornPrepareTime(work->context, minutes);
        // Dropping the trial makes serviceBarrier build a new candidate once the time step has
        // ended, so that the bash uses the members, inputs and context as they are after the
        // minutes have passed.
        work->candidate.reset();
        std::optional<VornServiceEconomy> economy;
        if (work->party.serviceEconomy.has_value()) {
            economy = *work->party.serviceEconomy;
        }
        work->time.emplace(work->context, minutes, work->lanes, work->inputs, economy, VornTimeMode::Ordinary,
                           VornTimeCall::Everything);
        work->timePending = true;
    }
    // The last refusal lies above, so from here on each way out has to reach endJourneyEvent. It
    // also has to come before serviceBarrier, which throws unless the encounter is in its event
    // phase.
    encounter->beginJourneyEvent(true);
    presenter.clear();
    modalPresentation = false;
    barrier = std::move(work);
    // Only an unlock still has a candidate here; a bash has dropped its trial and goes straight to
    // serviceBarrier.
    if (barrier->candidate.has_value()) {
        VornBarrierCandidate& candidate = *barrier->candidate;
        candidate.pauseAfterTrap = true;
        if (candidate.awaitingActor) {
            // Who unlocks it: every active member, those who cannot act too.
            VornPresentationRequest request;
            request.kind = VornPresentationKind::selection;
            request.requirement = VornPresentationResponseRequirement::member;
            request.datumE = kUnlockAction;
            request.map = camera.map;
            for (std::size_t lane = 0; lane < order.count; ++lane) {
                const VornCharacter& member = party.roster.at(order.lanes[lane]);
                // The lane comes first because handleBarrier uses the answer's index as a lane of
                // the candidate. Members who cannot act are listed with that flag and refused when
                // chosen.
                request.selection.push_back({lane, order.lanes[lane], member.name.get(), member.canAct()});
            }
            const std::vector<std::string>& whoActions = dosText().table("WHO_ACTIONS");
            const std::vector<std::string>& whoWill = dosText().table("WHO_WILL_ACTIONS");
            // A new wall of 1 or 13 takes entry 1 of the "WHO_WILL_ACTIONS" table; other values
            // take entry 0.
            const bool toOpen = candidate.newWall == 1 || candidate.newWall == 13;
            request.text = vornDialogFormat(dosText().scalar("WHO_WILL"),
                                            {whoWill.at(toOpen ? 1 : 0), whoActions.at(kUnlockAction),
                                             std::to_string(order.count)});
            presenter.present(frame, request, 0);
            modalPresentation = true;
            return true;
        }
    }
    // The first pass runs at once. Its result is ignored, as barrierStep continues an attempt that
    // is not yet settled.
    serviceBarrier();
    return true;
}

// Takes input while an unlock waits for its member. At other stages of a barrier the input is
// dropped and the present frame returned.
IndexedFrame VornEventFlow::handleBarrier(const InputAction& action) {
    if (!barrier || !barrier->candidate.has_value() || !barrier->candidate->awaitingActor) {
        return frameCopy();
    }
    if (!barrierNotice.empty()) {
        barrierNotice.clear();  // any input dismisses the notice
        return renderEncounter(false, false, false);
    }
    // Dialog keys are turned into the member choice or the cancel that the presenter expects;
    // other actions pass through unchanged.
    InputAction given = action;
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
        if (key->key >= kDialogMemberFirst && key->key <= kDialogMemberLast) {
            given = SelectMemberAction{key->key - kDialogMemberFirst};
        } else if (key->key == kDialogEscape) {
            given = CancelInteractionAction{};
        }
    }
    const VornEventPresenter::Update update = presenter.handle(given, true);
    if (!update.response.has_value()) {
        return renderEncounter(false, false, false);
    }
    // Input can arrive many frames after the work was prepared, so both the live state and the
    // private copies are checked before the answer is acted on.
    encounter->checkGuard();
    barrier->guard->check();
    if (std::holds_alternative<VornPresentationResponse::CharacterSelectionCancelled>(update.response->value)) {
        // An abandoned unlock costs nothing: nothing was published.
        barrier.reset();
        presenter.clear();
        modalPresentation = false;
        encounter->endJourneyEvent();
        return renderEncounter(false, false, false);
    }
    const auto* chosen = std::get_if<VornPresentationResponse::SelectedCharacter>(&update.response->value);
    VornBarrierCandidate& candidate = *barrier->candidate;
    // An answer without a member, or with a lane beyond the party, changes nothing and leaves the
    // choice open.
    if (chosen == nullptr || chosen->index >= candidate.lanes.count) {
        return renderEncounter(false, false, false);
    }
    const VornCharacter& member = candidate.lanes.lanes[chosen->index];
    if (!member.canAct()) {
        barrierNotice = vornDialogFormat(dosText().scalar("IN_NO_CONDITION"), {vornLiteralText(member.name.get())});
        presenter.present(frame, presenter.request, 0);  // the choice stays open
        return renderEncounter(false, false, false);
    }
    // Lanes run from 0 to 5. A candidate that has left the waiting stage must not receive an actor
    // again, as that would restart it at the trap check.
    if (candidate.stage != VornBarrierCandidate::kAwaitingActor || chosen->index > 5) {
        throw std::logic_error("Stale or ineligible unlock selection");
    }
    candidate.actor = static_cast<std::uint32_t>(chosen->index);
    // serviceBarrier returns early while this flag is set, so it has to be cleared before the call
    // below. The actorChosen flag is read at publication, where the pending treasure's recipient
    // becomes the actor's lane plus one if the party has more than one member.
    candidate.awaitingActor = false;
    candidate.actorChosen = true;
    candidate.stage = VornBarrierCandidate::kTrapCheck;
    presenter.clear();
    modalPresentation = false;
    serviceBarrier();
    return renderEncounter(false, false, false);
}

// Moves the attempt on as far as it can go and returns true only when the outcome has been
// published. False means waiting for time, a presented frame, a deadline or a choice; the state is
// kept in BarrierWork, so the next call resumes there.
bool VornEventFlow::serviceBarrier() {
    if (!barrier || barrier->done ||
        (barrier->candidate.has_value() && barrier->candidate->awaitingActor)) {
        return false;
    }
    BarrierWork& work = *barrier;
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    // Throws if the journey or the private copies changed underneath the attempt. It also runs on
    // each random draw. It refers to the work by reference, so it must not be called once barrier
    // has been reset.
    const auto stale = [this, &work] {
        if (!encounter->current(encounter->ticket()) || !encounter->journeyMode ||
            encounter->journeyPhase() != VornEncounterFlow::kEventPhase || !encounter->guard->current() ||
            !work.guard->current()) {
            throw std::logic_error("Stale barrier continuation");
        }
    };
    stale();
    VornConsequenceDraw draw;
    draw.random = &work.random;
    draw.budget = kBarrierDrawBudget;
    draw.onDraw = stale;
    draw.fmEffect = [this](std::uint32_t effect) { encounter->fmEffect(effect); };
    draw.weaponEffect = [this](std::uint32_t effect) { program.weaponEffect = effect; };
    draw.weaponQuery = [this] { return program.weaponEffect; };

    // A time step in progress; when it ends its results become the work's.
    const auto serviceTime = [&work, &draw]() {
        // With no step pending this reports success, so the same call serves the bash's own
        // minutes and the later extra minute of a walking bash.
        if (!work.timePending) {
            return true;
        }
        if (!work.time->service(draw)) {
            return false;
        }
        const VornConditionTimeCandidate& time = *work.time;
        work.lanes.setCount(time.memberCount);
        work.lanes.lanes = time.members;
        work.inputs.setCount(time.inputCount);
        work.inputs.lanes = time.inputs;
        work.context = time.context;
        work.economy = time.economy;
        // Both flags gather over the two possible time steps. If the first step crosses into a new
        // day and the extra minute does not, the reset must still be reported, because
        // publishBarrier compares it with the whole attempt's time.
        work.dayReset = work.dayReset || time.temporariesReset;
        work.unrestedDay = work.unrestedDay || time.partyNeedsRest;
        work.time.reset();
        work.timePending = false;
        return true;
    };
    if (!serviceTime()) {
        return false;
    }
    if (!work.candidate.has_value()) {
        VornRestoreGuard::Providers scope(*work.guard, *work.world, [this] { encounter->checkGuard(); });
        // Reached only by a bash whose minutes have passed, hence the fixed true. Unlike the
        // trial, this candidate can play sounds.
        work.candidate.emplace(*work.world, work.camera, work.lanes, work.inputs, work.random.continuation(),
                               work.context, true, [this](unsigned effect) { encounter->fmEffect(effect); });
        work.candidate->pauseAfterTrap = true;
    }
    VornBarrierCandidate& candidate = *work.candidate;

    if (work.injuryShowing) {
        encounter->guardCallback(ticket, [this] { (void)encounter->presentationFineTime(); });
        stale();
        // Both conditions are needed: the hit must have been in a presented frame, and its two
        // ticks must be over. A slow frame therefore cannot make the injury vanish unseen.
        if (!work.injuryShowPresented || presentationNow() < work.deadline) {
            return false;
        }
        // Tells publishBarrier not to set hit marks again for an injury that has been displayed.
        candidate.trapShown = true;
        work.injuryShowing = false;
        work.feedbackMark.reset();
        for (auto& marker : world.presentation.characterFeedback) {
            marker.hitMarkFlag = 0;
            marker.hitMarkEnd = 0;
        }
    }
    if (work.injuryPublished) {
        // The trap is acknowledged only after barrierFramePresented has reported a frame showing
        // the published injury. Until then the candidate is not serviced.
        if (!work.injuryPresented) {
            return false;
        }
        candidate.trap->acknowledged = true;
        work.injuryPublished = false;
    }

    if (!candidate.service(draw)) {
        VornTypedDamageCandidate* trap = candidate.trap.has_value() ? &*candidate.trap : nullptr;
        // Two pauses are told apart here. An announced trap is published and waits for one
        // presented frame; an applied hit, or a candidate waiting on its trap, is held for two
        // ticks.
        if (trap != nullptr && trap->announced && !trap->acknowledged) {
            encounter->publishBarrierInjury(ticket, *trap, work.random.continuation());
            work.injuryPublished = true;
            work.injuryPresented = false;
        } else if ((trap != nullptr && trap->hitApplied) || candidate.trapWaiting) {
            if (trap != nullptr) {
                encounter->publishBarrierInjury(ticket, *trap, work.random.continuation());
                // Cleared after publication so that the next pass does not publish the same hit
                // again.
                trap->hitApplied = false;
            }
            work.injuryShowing = true;
            work.injuryShowPresented = false;
            if (trap != nullptr) {
                work.feedbackMark = BarrierWork::FeedbackMark{
                    candidate.lanes.at(candidate.actor).identity, vornBarrierMarkerCode(trap->damageType)};
            }
            // This deadline is compared with presentationNow(). The one set for a published bash
            // is compared with clock() in barrierStep, so the two must not be mixed.
            work.deadline = PresentationClock::after(presentationNow(), 2);
        }
        return false;
    }

    // The outcome is settled: publish it.
    candidate.random = work.random;
    // The flag is set before the minute starts. If the time step needs several passes, a later
    // pass finds it set and does not add a second minute.
    if (candidate.moved && !work.moveTimeApplied) {
        work.moveTimeApplied = true;
        (void)vornPrepareTime(work.context, 1);
        std::optional<VornServiceEconomy> economy = work.economy;
        // The economy left by the first time step is preferred, so a restock from the bash's own
        // minutes is not lost when the extra minute is added.
        if (!economy.has_value() && work.party.serviceEconomy.has_value()) {
            economy = *work.party.serviceEconomy;
        }
        work.time.emplace(work.context, 1, candidate.lanes, candidate.inputs, economy, VornTimeMode::Ordinary,
                          VornTimeCall::Everything);
        work.timePending = true;
    }
    if (!serviceTime()) {
        return false;
    }
    // Taken again because the extra minute may have drawn from work.random. The earlier state
    // would make publication hand those draws out a second time.
    candidate.random = work.random;
    if (work.moveTimeApplied) {
        // The extra minute worked on copies of the candidate's members, so its results are brought
        // back before they are published.
        candidate.lanes = work.lanes;
        candidate.inputs = work.inputs;
    }
    if (candidate.success) {
        VornRestoreGuard::Providers scope(*work.guard, *work.world, [this] { encounter->checkGuard(); });
        // Changes the detached world only; publishBarrier later copies the barrier into the live
        // session.
        work.world->setBarrier(candidate.camera, static_cast<std::uint8_t>(candidate.newWall), !candidate.bash);
    }
    if (candidate.success && !candidate.bash && !work.unlockSounded) {
        work.unlockSounded = true;
        encounter->fmEffect(kUnlockEffect);
    }
    // The guard is renewed after the wall, after the party and camera, and after the arrival.
    // publishBarrier checks this guard and reads the economy and food from its party preimage, so
    // the work's party must be complete before the last renewals.
    barrierRenewGuard(work);
    const VornPartyLanes<std::uint8_t> order = work.party.party.activeOrder();
    for (std::size_t lane = 0; lane < candidate.lanes.count; ++lane) {
        const VornCharacter& member = candidate.lanes.lanes[lane];
        work.party.roster.at(member.identity) = member;
    }
    work.party.gameplayContext = work.context;
    if (work.economy.has_value()) {
        work.party.serviceEconomy = *work.economy;
    }
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        work.party.roster.combatInputs.at(order.lanes[lane]) = candidate.inputs.at(lane);
    }
    work.camera = candidate.camera;
    barrierRenewGuard(work);
    {
        VornRestoreGuard::Providers scope(*work.guard, *work.world, [this] { encounter->checkGuard(); });
        (void)work.world->prepareTransitionArrival(work.camera);
    }
    barrierRenewGuard(work);
    // A trial drawing of the resulting state. The picture is thrown away, but a failure or a pixel
    // count other than width times height stops the attempt before the outcome reaches the live
    // journey.
    if (candidateFrameRenderer) {
        const IndexedFrame drawn = candidateFrameRenderer(*work.world, work.party, work.camera);
        if (drawn.width <= 0 || drawn.height <= 0 ||
            drawn.pixels.size() != static_cast<std::size_t>(drawn.width) * static_cast<std::size_t>(drawn.height)) {
            throw std::runtime_error("Invalid barrier candidate frame");
        }
    }
    stale();
    std::uint64_t time = 0;
    encounter->guardCallback(ticket, [this, &time] { time = encounter->presentationTime; });
    if (time > kBarrierLatestTime) {
        throw std::overflow_error("Barrier animation clock exhausted");
    }
    // A fresh ticket is taken here rather than the one from the start of the pass, as earlier
    // calls in this pass may have moved the encounter on.
    encounter->publishBarrier(encounter->ticket(), *work.world, *work.guard, candidate, work.context, time,
                              work.dayReset);
    const bool walked = candidate.bash && candidate.moved;
    if (walked) {
        encounter->detachedEventMark = false;
    }
    if (work.unrestedDay) {
        encounter->manualStepResult = true;
    }
    // A bash that stays in place and has hitting members keeps its work alive with done set.
    // serviceBarrier then refuses further passes, and barrierStep ends the event at the deadline.
    if (candidate.bash && !walked && candidate.actorMask != 0) {
        // The hits stay on screen; the presentation update ends the bash.
        work.done = true;
        work.deadline = PresentationClock::afterMilliseconds(time, 2);
    } else {
        // Copied first because candidate lives inside the work that the next line destroys; walked
        // was saved above for the same reason.
        const bool bashed = candidate.bash;
        barrier.reset();
        encounter->endJourneyEvent();
        if (bashed) {
            // The monsters' turn the bash handed them is taken now.
            encounter->journeyPulse(encounter->ticket());
            prepareJourneyTransition();
        }
    }
    if (walked) {
        // Flips between two neighbouring step sounds: from 0 the first walk plays kStepEffect + 1
        // and the next plays kStepEffect.
        program.effectAlternation ^= 1u;
        encounter->fmEffect(kStepEffect + program.effectAlternation);
        world.presentation.navigation(NavigationAction{NavigationAction::Forward}, true, false);  // the step's pair
    }
    presenter.clear();
    modalPresentation = false;
    return true;
}

// Called to carry a barrier forward without input. An empty result means there is nothing new to
// draw, as while an unlock waits for its member.
std::optional<IndexedFrame> VornEventFlow::barrierStep() {
    if (!barrier || !encounter) {
        return std::nullopt;
    }
    const bool awaiting = barrier->candidate.has_value() && barrier->candidate->awaitingActor;
    if (!barrier->done && !barrier->injuryShowing && !awaiting) {
        // The attempt goes on; a new frame when it published or must show
        // something.
        const bool published = serviceBarrier();
        // The work may be gone after the call, so it is tested before its flags are read. A new
        // injury needs a frame at once, since the attempt waits for that frame to be presented.
        if (published || !barrier || barrier->injuryPublished || barrier->injuryShowing) {
            return renderEncounter(false, false, false);
        }
        return std::nullopt;
    }
    if (!barrier->done && !barrier->injuryShowing) {
        return std::nullopt;
    }
    // A published bash keeps its deadline on the millisecond clock.
    if (barrier->done && clock() >= barrier->deadline) {
        // The hit marks are removed before the event ends. The closing order is the same as in
        // serviceBarrier: release the work, end the event, then let the monsters take their turn.
        for (auto& marker : world.presentation.characterFeedback) {
            marker.hitMarkFlag = 0;
            marker.hitMarkEnd = 0;
        }
        barrier.reset();
        encounter->endJourneyEvent();
        encounter->journeyPulse(encounter->ticket());
        prepareJourneyTransition();
        return renderEncounter(false, false, false);
    }
    if (barrier->injuryShowing) {
        // Nothing else ends the display: the attempt would wait for ever.
        serviceBarrier();
    }
    // Other clock-driven updates go on while hits are shown. The call above may have released the
    // work, so barrier must not be used from here on without a test.
    advanceEncounterOrdinary(OrdinaryCause::Clock);
    return renderEncounter(false, true, false);
}

// Has to be called after a frame has been shown. It sets the flags that serviceBarrier waits for;
// without it an injured attempt would not continue.
void VornEventFlow::barrierFramePresented() {
    if (!barrier) {
        return;
    }
    if (barrier->injuryPublished) {
        barrier->injuryPresented = true;
    }
    if (barrier->injuryShowing) {
        barrier->injuryShowPresented = true;
    }
}

}  // namespace kestrin
