// A suspended event between its suspension and its resumption: the request
// completed with the texts the flow owns and shown through the presenter or
// a timed sequence, the player's answer checked against the presentation and
// its generation, the held manual input kept for the repeat after the event
// or forgotten when a page should not be skipped, and the NPC face, the
// portrait sequences and the treasure waits timed on the presentation clock.
// With a journey the face draws from the journey's random state under its
// publication, and a portrait sequence's end answers its event or lets the
// journey go on.
#include <algorithm>
#include <limits>

#include "audio/cd_audio.h"
#include "events/event_arena.h"
#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "rules/combat_random.h"
#include "ui/dialog_format.h"
#include "ui/inventory_messages.h"

namespace kestrin {
namespace {

using PresentationKind = VornPresentationKind;
using PresentationRequirement = VornPresentationResponseRequirement;

// Portrait effect kinds; any other kind only times a pause.
constexpr std::uint32_t kPortraitSparkle = 0;
constexpr std::uint32_t kPortraitFlash = 1;
// A flash leaves its mark standing when it ends; a later sequence of this kind takes the marks off
// the whole roster.
constexpr std::uint32_t kPortraitClearFlashes = 2;
constexpr unsigned kPortraitSparkleEffect = 20;  // the FM effect of a sparkle
constexpr unsigned kPresentationNotEnoughEffect = 21;
// Combat result statuses: a member struck (flashed), a blow settled.
constexpr std::uint32_t kPortraitFlashStatus = 5;
constexpr std::uint32_t kPortraitSettledStatus = 6;
// The arena phase whose answer generates the bout's monsters.
constexpr auto kPresentationArenaSpriteCheck = static_cast<std::uint32_t>(VornArenaPhase::Appear);

// Rounds up, so that a millisecond stamp does not come before the nanosecond time it stands for:
// 2,000,001 ns gives 3 ms, 2,000,000 gives 2. Testing the remainder, rather than adding to ns
// first, keeps large values from overflowing.
std::uint64_t presentationMillisecondsUp(std::uint64_t ns) {
    return ns / PresentationClock::kNanosecondsPerMillisecond +
           (ns % PresentationClock::kNanosecondsPerMillisecond != 0 ? 1 : 0);
}

// An offer is treated apart from other NPC pages: its face is not animated, its pages do not clear
// the held input as speech pages do, and answering it does not by itself stop the speech.
bool presentationIsNpcOffer(const VornPresentationRequest& request) {
    return request.npc && request.npc->offer == 2;
}

// The action that a held dialog key stands for.
InputAction presentationHeldKey(const DialogKeyAction& key) {
    switch (key.key) {
    case 9: return ControlPanelAction{};
    case 13: return AcknowledgeAction{};
    case 27: return CancelInteractionAction{};
    case 32:
    case 119: return WaitAction{};
    case 61: return ToggleAutomapAction{};
    case 98: return BashAction{};
    case 99: return CastSpellAction{};
    case 100: return DismissAction{};
    case 105: return InfoAction{};
    case 109: return MapAction{};
    case 113: return QuickReferenceAction{};
    case 114: return RestAction{};
    case 115: return ShootAction{};
    case 117: return UseItemAction{};
    case 118: return QuestsAction{};
    case 272: return NavigationAction{NavigationAction::Forward};
    case 273: return NavigationAction{NavigationAction::Back};
    case 274: return NavigationAction{NavigationAction::TurnLeft};
    case 275: return NavigationAction{NavigationAction::TurnRight};
    default: break;
    }
    // Codes 256 to 261 select members 0 to 5, so 258 gives member 2.
    if (key.key >= 256 && key.key <= 261) return SelectMemberAction{key.key - 256};
    return key;
}

}  // namespace

// The generation ties an answer to one suspension: a caller hands it back to respond, and
// resumePending refuses an answer that carries another one.
std::optional<std::uint64_t> VornEventFlow::presentationGeneration() const {
    if (!suspended) return std::nullopt;
    return suspended->generation;
}

// A fall asked by the event itself: the view of the detached world is
// composed under guards; the first request keeps it as the view the fall
// starts from, the second (after the destination was loaded) scrolls from
// that view down to the new one.
VornEventPresenter::Update VornEventFlow::presentEventFall(const VornPresentationRequest& request,
                                                           std::uint64_t generation) {
    if (!transition || !journeyComposition || !transition->detachedWorld) {
        throw std::invalid_argument("Event fall presentation requires a detached Journey");
    }
    // The candidate is checked before the composition, from within it through the providers'
    // callback, and once more after it, so that a frame is not kept for a candidate that has been
    // replaced meanwhile.
    checkTransitionCandidate();
    TransitionCandidate& candidate = *transition;
    VornWorld& detached = *candidate.detachedWorld;
    // The view comes from the suspended event's own state, not from the flow's camera, because the
    // event may have moved the party in its detached world.
    const VornCamera view = suspended->state.camera;
    VornRestoreGuard guard(detached, candidate.party, view, candidate.flags);
    if (candidate.candidateGuard) guard.retainResources(*candidate.candidateGuard);
    IndexedFrame composed;
    {
        // The inner block ends the provider scope before the guard's final check below; only the
        // finished frame outlives it.
        VornRestoreGuard::Providers scope(guard, detached, [this] {
            if (preparation != nullptr) preparation->check();
            checkTransitionCandidate();
        });
        composed = journeyComposition(detached, candidate.party, view, ordinaryTick, VornMonsterAppearance{}).frame;
    }
    guard.check();
    checkTransitionCandidate();
    // The landed request depends on an earlier one having stored fallStartFrame. The scroll is
    // begun just once: showing the same request again finds fall set and does not restart it. No
    // response is returned here, so the event stays suspended.
    if (request.fall && request.fall->landed) {
        if (!candidate.fallStartFrame) throw std::logic_error("Event fall lost its source view");
        if (!fall) beginFall(*candidate.fallStartFrame, composed, generation);
        return {fall->frames[2], std::nullopt, true};
    }
    candidate.fallStartFrame = std::move(composed);
    // The first request needs no player. It is answered at once, with the screen left as it was,
    // so that the event can go on to load its destination.
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
    response.playerInput = true;
    return {frameCopy(), response, true};
}

// Before the bout's monsters are generated, every species drawn for it must
// have its pictures in the installation: a missing one fails here, while the
// event can still be given up, rather than in the middle of the fight.
VornEventPresenter::Update VornEventFlow::presentArenaSpriteCheck(const VornPresentationRequest& request) {
    if (!transition || !validateMonster || !encounter) throw std::invalid_argument("Arena sprite provider is absent");
    const VornArenaPool pool = VornArenaState::from(*request.arena).pool;
    for (const std::uint32_t species : pool) {
        validateMonster(encounter->monsterRecords.at(species).imageNumber());
        // The checks are repeated after each species, so a lost lease or candidate stops the loop
        // there and not after the whole pool.
        if (preparation != nullptr) preparation->check();
        checkTransitionCandidate();
    }
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
    response.playerInput = true;
    return {frameCopy(), response, true};
}

// Completes a copy of the pending request and shows it. Falls, the arena picture check, entrances
// and portraits return early and do not reach presenter.present; the other kinds have their
// missing texts filled in, then share the page handling at the end. Showing the same generation
// again is expected, and the timed parts below recognise it instead of starting over.
VornEventPresenter::Update VornEventFlow::presentPendingEvent() {
    if (!presentable()) throw std::logic_error("Pending event has no presentation");
    presenter.dosText = dosTexts;
    presenter.drawSprite = drawDialogSprite;
    // The texts below are written into this copy, so the suspended request keeps its original ones
    // and can be completed afresh when it is shown again.
    VornPresentationRequest request = *pendingRequest();
    const std::uint64_t generation = suspended->generation;
    VornEventExecutionState& state = suspended->state;

    if (request.kind == PresentationKind::fall) return presentEventFall(request, generation);
    // The not-enough buzz belongs to the journey's sound, once per
    // presentation; without a journey the text alone tells the player.
    if (request.datumI && encounter && notEnoughBuzz != generation) {
        notEnoughBuzz = generation;
        encounter->fmEffect(kPresentationNotEnoughEffect);
    }
    if (request.arena) {
        const VornDosText& texts = dosText();
        if (request.arena->phase == kPresentationArenaSpriteCheck) return presentArenaSpriteCheck(request);
        // Arena pages share this title. Phases 2, 3 and 8 replace the text, phase 7 uses the
        // request's text as a format, and other phases keep the text they came with.
        request.title = std::string(texts.scalar("DUZEVAR_BATTLE_MASTER"));
        if (request.arena->phase == 2) request.text = std::string(texts.scalar("DUZEVAR_LEVEL"));
        if (request.arena->phase == 3) request.text = std::string(texts.scalar("DUZEVAR_HOW_MANY"));
        if (request.arena->phase == 8) request.text = std::string(texts.scalar("DUZEVAR_MAXED"));
        if (request.arena->phase == 7) {
            // The won page names the bout by the wins it just awarded.
            const std::uint32_t number = VornArenaState::from(*request.arena).wins;
            request.text = vornDialogFormat(
                request.text, {std::to_string(number), texts.table("DUZEVAR_SUFFIXES").at(vornArenaSuffix(number))});
        }
    }
    if (request.kind == PresentationKind::entrance) {
        // No window: the scene plays over the view, its first frame drawn.
        prepareEntrance();
        // The last value marks that no page is presented, unlike the other returns here.
        // resumePending refuses the answer until the entrance has run through its steps.
        return {presenter.rebase(entrance->shownFrame), std::nullopt, false};
    }
    if (program.audio) {
        program.audio->observeOptions(party.soundOptions.get());
        program.audio->selectCdDisc(static_cast<unsigned>(vornCdDisc(request.map)), presentationNow());
    }
    // An NPC page without a speech of its own falls back on the cue the audio still retains, if
    // there is one. Arena pages are left without.
    if (request.kind == PresentationKind::npc && !request.speech && !request.arena) {
        request.speech = program.audio ? program.audio->retainedCdCue() : std::nullopt;
    }
    if (request.kind == PresentationKind::portrait) {
        if (!request.datumH) throw std::logic_error("Event portrait request lost its retained effect");
        preparePortraitSequence(*request.datumH, generation);
        // No response is given here; advancePortraitSequence answers the event under this
        // generation when the sequence ends.
        return {frameCopy(), std::nullopt, true};
    }
    if (request.kind == PresentationKind::treasureFirst || request.kind == PresentationKind::treasureNext) {
        request.text.clear();
        VornTreasureDisplay display;
        // The first page shows the amounts still in staging, the following ones the amounts in the
        // reward receipt.
        if (request.kind == PresentationKind::treasureFirst) {
            display.gold = state.staging.gold.get();
            display.gems = state.staging.gems.get();
        } else {
            const VornRewardReceipt& receipt = state.rewardReceipt;
            display.gold = receipt.gold.get();
            display.gems = receipt.gems.get();
            const auto step = static_cast<std::uint32_t>(state.deliveryPhase.get());
            // Delivery step 2 gives mode 1, step 3 gives mode 2 and any other step mode 3.
            display.mode = step == 2 ? 1 : step == 3 ? 2 : 3;
            std::uint64_t index = state.deliveryEntry.get();
            // In step 4 the line shown is the one before deliveryEntry: 3 shows entries[2]. An
            // index of 0 stays 0, since the unsigned value would otherwise wrap.
            if (step == 4 && index > 0) --index;
            // An index past the receipt, or an entry that nobody received, adds no item line; the
            // page then shows just its gold and gems.
            if (index < receipt.entries.size() && receipt.entries[index].recipient.has_value()) {
                VornTreasureLine line = rewardLine(receipt.entries[index]);
                // A detached event's finder is named from the party it runs on.
                if (transition) {
                    line.finder = transition->party.roster.characters.at(*receipt.entries[index].recipient).name;
                }
                display.items.push_back(std::move(line));
            }
        }
        request.treasure = std::move(display);
        // Arms the wait that lets the page answer itself. A treasureStep of 0 arms nothing and
        // cancels a wait still standing.
        prepareTreasureWait(generation, request.treasureStep, false);
    } else {
        if (request.kind == PresentationKind::selection) {
            request.datumD = 36;
            // The request's own text becomes the first argument of the prompt, so it is read
            // before the result replaces it. Without datumE the first action is named, and the
            // last argument is the size of the selection.
            const auto& actions = dosText().table("WHO_ACTIONS");
            request.text = vornDialogFormat(dosText().scalar("WHO_WILL"),
                                            {request.text, actions.at(request.datumE.value_or(0)),
                                             std::to_string(request.selection.size())});
        }
        if (request.kind == PresentationKind::text) {
            // A text the event brought with it is kept; only an empty one is filled in. The lock
            // test below looks at the text again, so a not-enough text set here is not
            // overwritten.
            if (request.datumI && request.text.empty()) request.text = vornNotEnough(dosText(), *request.datumI);
            // The presence of lockPicked says that there is an attempt to report, its value
            // whether it succeeded.
            if (request.lockPicked && request.text.empty()) {
                request.text = vornDialogFormat(
                    dosText().scalar(*request.lockPicked ? "PICKS_THE_LOCK" : "UNABLE_TO_PICK_LOCK"),
                    {vornLiteralText(request.datumL)});
            }
        }
        if (request.kind == PresentationKind::npc) {
            // The same request shown again takes its notice and text state from the stored
            // sequence. Going through the other branch would start the speech a second time and
            // restart the face.
            if (npcTiming && npcTiming->generation == generation) {
                request.notice = npcTiming->notice;
                request.textOff = npcTiming->speechPlaying;
            } else {
                const std::uint64_t now = presentationNow();
                NpcSequence sequence;
                sequence.generation = generation;
                // A still face waits three clock units for its next step. For an animated one this
                // is replaced by now further down, which makes its first step due at once.
                sequence.nextStep = PresentationClock::after(now, 3);
                sequence.timing.nextStep = presentationMillisecondsUp(sequence.nextStep);
                // Captions do not keep the speech from starting. They hold speechPlaying at false,
                // so the text stays on the page, and they keep the face still.
                const bool quiet = party.soundOptions.get().captions != 0;
                if (program.audio && !request.arena) {
                    if (request.speech) program.audio->retainCdCue(*request.speech);
                    const bool started = program.audio->startCd(now);
                    sequence.speechPlaying = started && !quiet && !request.textOff;
                    sequence.notice = program.audio->takeCdNotice();
                    // A notice from the audio brings the text back, because textOff follows
                    // speechPlaying.
                    if (!sequence.notice.empty()) sequence.speechPlaying = false;
                }
                if (!quiet && !request.textOff && !presentationIsNpcOffer(request)) {
                    sequence.animate = true;
                    sequence.nextStep = now;
                }
                if (program.audio) {
                    if (const std::optional<std::uint64_t> end = program.audio->cdDeadline(now)) {
                        sequence.speechDeadline = *end;
                        // A deadline already past gives 0 instead of wrapping the unsigned
                        // difference: an end of 500 at time 700 leaves no remainder.
                        sequence.timing.speechRemainder = *end > now ? *end - now : 0;
                    }
                }
                npcTiming = sequence;
                request.notice = sequence.notice;
                // While the speech is heard the page keeps only its title.
                request.textOff = sequence.speechPlaying;
            }
        }
    }
    // An NPC page shown again returns to the page the player had reached, which consumeNpcResponse
    // stores in resumePage. npcText is tested before the next statement sets it, so without an
    // earlier text the display starts at page 0.
    const std::uint64_t page =
        (request.kind == PresentationKind::npc && npcTiming && npcTiming->generation == generation &&
         npcText.has_value())
            ? npcTiming->resumePage
            : 0;
    if (request.kind == PresentationKind::npc) npcText = request.text;
    VornEventPresenter::Update outcome = presenter.present(frame, request, page);
    // This has to follow present, because the decision rests on the presenter's current page and
    // on how many pages the text was split into.
    clearManualPresentationInput();
    if (request.kind == PresentationKind::npc && npcTiming) {
        presenter.npc = npcTiming->timing;
        // A still face, or one that has already made a step, is redrawn from its stored timing
        // without advancing it. Only a fresh animated sequence takes the other branch.
        if (!npcTiming->animate || npcTiming->timing.steps != 0) {
            if (std::optional<IndexedFrame> redrawn = presenter.updateNpc(npcTiming->timing)) {
                outcome.frame = std::move(*redrawn);
            }
        } else {
            npcTiming->stepDue = true;
            frame = outcome.frame;
            // Passing the step's own due time makes the step run now, so the page appears with its
            // first face already drawn. The outcome then takes what the presenter shows, whether
            // or not the step redrew it.
            advanceNpcSequence(npcTiming->nextStep);
            outcome.frame = presenter.shown;
        }
    }
    if (drawPendingHeads(outcome.frame)) ordinaryPhaseDue = true;
    outcome.presenting = true;
    return outcome;
}

// Passes input to the presenter and keeps the held manual input in line with it. Input that
// neither answers nor turns a page returns early and leaves the held input as it was.
VornEventPresenter::Update VornEventFlow::handleEventResponse(const InputAction& action) {
    const std::uint64_t before = presenter.page;
    VornEventPresenter::Update outcome = presenter.handle(action, false);
    const bool pageChanged = presenter.page != before;
    if (!outcome.response && !pageChanged) return outcome;
    if (manualInput) {
        replaceManualInput(action);
        const VornPresentationRequest* request = pendingRequest();
        if (request != nullptr && request->kind == PresentationKind::selection && outcome.response) {
            // For a selection this overrides what replaceManualInput has just stored. A chosen
            // character is held as a dialog key one above its index, so index 2 becomes key 3; any
            // other answer leaves nothing held.
            const auto* chosen = std::get_if<VornPresentationResponse::SelectedCharacter>(&outcome.response->value);
            if (chosen != nullptr) {
                manualInput->action = DialogKeyAction{static_cast<std::uint32_t>(chosen->index + 1)};
            } else {
                manualInput->action.reset();
            }
        }
    }
    // Runs after the replacement above, so that turning the page can also forget the action that
    // turned it.
    if (pageChanged) clearManualPresentationInput();
    return outcome;
}

// Takes an answer that was put off while the NPC page was busy. It is removed before it is tested,
// so an answer for another generation or another kind of page is dropped and not tried again
// later.
IndexedFrame VornEventFlow::consumeNpcResponse() {
    std::optional<std::pair<InputAction, std::uint64_t>> deferred = std::move(npcResponse);
    npcResponse.reset();
    const VornPresentationRequest* request = pendingRequest();
    if (!deferred || request == nullptr || request->kind != PresentationKind::npc ||
        suspended->generation != deferred->second) {
        return frameCopy();
    }
    VornEventPresenter::Update update = handleEventResponse(deferred->first);
    frame = std::move(update.frame);
    if (update.response) {
        // The generation stored with the answer is passed on, and resumePending compares it with
        // the suspended event once more.
        resumePending(deferred->second, *update.response);
    } else if (npcTiming) {
        // Without a response the event stays on its page. The face goes back to frame 0 and makes
        // no step until one is marked due again, and the current page is remembered for a later
        // redisplay.
        npcTiming->stepDue = false;
        npcTiming->timing.frame = 0;
        npcTiming->timing.secondFrame = 0;
        npcTiming->resumePage = presenter.page;
    }
    return frameCopy();
}

// The common way back into an event. False means that the answer did not fit and the event is
// still suspended; true means that the answer was used up, even when closing the page failed.
// Service events are refused with an exception, since their settlement owner resumes them.
bool VornEventFlow::resumePending(std::uint64_t generation, VornPresentationResponse response) {
    requireCurrentOwners();
    if (serviceContinuation || serviceSettlementOwner != nullptr) {
        throw std::logic_error("Service Event continuation may only resume through its settlement owner");
    }
    const VornPresentationRequest* request = pendingRequest();
    if (request == nullptr) return false;
    // The request's own source is tested as well as the flow's service state above. Arena and
    // entrance requests with this opcode are exempt and resume here.
    if (request->source.opcode == 17 && !request->arena && request->kind != PresentationKind::entrance) {
        throw std::logic_error("Service Event continuation may only resume through its settlement owner");
    }
    // The scene is finished once current has reached the number of steps: with 12 steps, 11 is
    // still refused and 12 passes.
    if (request->kind == PresentationKind::entrance &&
        (!entrance || entrance->animation.current < entrance->animation.steps.size())) {
        throw std::logic_error("Entrance scene has not finished its acquired sequence");
    }
    // Both tests come before the first change of state, so a late or unfitting answer leaves the
    // page, the speech and the treasure wait as they are.
    if (generation != suspended->generation || !vornResponseMatches(request->requirement, response)) return false;
    if (request->kind == PresentationKind::treasureFirst || request->kind == PresentationKind::treasureNext) {
        treasureWait.waiting = false;
    }
    const bool npcPage = request->kind == PresentationKind::npc;
    // Worked out while request is still valid, since the suspended state is moved away below. An
    // NPC offer keeps its speech running unless it requires a yes or no, which the second test
    // catches.
    const bool stopsSpeech = (npcPage && !presentationIsNpcOffer(*request)) ||
                             request->requirement == PresentationRequirement::yesNo ||
                             request->kind == PresentationKind::selection;
    try {
        frame = presenter.finishPresentation();
    } catch (const std::exception& e) {
        // A page that cannot be closed goes to the failure handling, and the event is not driven
        // on from here.
        presentationFailed(e);
        return true;
    }
    if (stopsSpeech) {
        if (program.audio) program.audio->stopCd(presentationNow());
        if (npcTiming) {
            // A deadline of 0 tells advanceNpcSequence that no speech is left, so it picks the
            // resting frame without a random draw.
            npcTiming->speechDeadline = 0;
            npcTiming->timing.speechRemainder = 0;
        }
    }
    requireCurrentOwners();
    // The event is taken out and suspended emptied before it runs on, so that a new suspension
    // during drive finds the place free. The request pointer must not be read after this.
    SuspendedEvent taken = std::move(*suspended);
    suspended.reset();
    // A detached event resumes against the transition's candidate; the two other branches work on
    // the flow's own world, party and camera. The automatic mark taken from the suspension is
    // handed on to drive in each case.
    if (transition) {
        drive(resumeDetachedEvent(std::move(taken.state), response), taken.automatic, false, OrdinaryCause::Refresh,
              false);
    } else if (taken.automatic) {
        drive(events.resumeAutomaticEvent(std::move(taken.state), response, world, party, camera, flags,
                                          preparation),
              true, false, OrdinaryCause::Refresh, false);
    } else {
        drive(events.resumeManualEvent(std::move(taken.state), response, world, party, camera, flags, preparation),
              false, false, OrdinaryCause::Refresh, false);
    }
    return true;
}

// The entry for answers from outside. It refuses while a portrait sequence, a notice, a dialog or
// another dispatch is in progress. The timed advances call resumePending directly, as they already
// run under a dispatch of their own.
bool VornEventFlow::respond(std::uint64_t generation, VornPresentationResponse response) {
    requireCurrentOwners();
    if (portraitSequenceActive || !notice.empty()) return false;
    if (dispatching || dialogMode != 0 || closed) return false;
    return underDispatch([&] { return resumePending(generation, std::move(response)); });
}

void VornEventFlow::replaceManualInput(const InputAction& action) {
    if (!manualInput) return;
    if (manualReplaceObserver) {
        // The observer sees the action before it is translated. The owners are checked afterwards
        // because the callback may have changed them.
        manualReplaceObserver(action);
        requireCurrentOwners();
    }
    if (const auto* interaction = std::get_if<InteractionAction>(&action)) {
        // An interaction made by key is held as a wait, so the repeat does not interact again; one
        // made without a key leaves nothing to repeat.
        if (interaction->byKey) {
            manualInput->action = WaitAction{};
        } else {
            manualInput->action.reset();
        }
    } else if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
        manualInput->action = presentationHeldKey(*key);
    } else {
        manualInput->action = action;
    }
}

// Forgets the held action and raises an identity that tells one clearing from the next. The
// observer comes first, then the veto, which can stop the call with both the identities and the
// action untouched. An identity is raised even when no manual input is held.
void VornEventFlow::clearManualInput(std::uint32_t code) {
    if (manualInput && manualClearObserver) manualClearObserver(code, *manualInput);
    requireCurrentOwners();
    if (manualClearVeto && !manualClearVeto(code)) {
        requireCurrentOwners();
        return;
    }
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // One code counts as a mouse clearing, 51473 raises neither identity, and every other code
    // counts for the keyboard. The limit is tested before the increment, so an exhausted identity
    // throws instead of wrapping round to a value used before.
    if (code == 154311) {
        if (mouseClearIdentity == largest) throw std::overflow_error("Mouse clear identity exhausted");
        ++mouseClearIdentity;
    } else if (code != 51473) {
        if (keyboardClearIdentity == largest) throw std::overflow_error("Keyboard clear identity exhausted");
        ++keyboardClearIdentity;
    }
    if (manualInput) manualInput->action.reset();
}

void VornEventFlow::clearManualPresentationInput() {
    const VornPresentationRequest* request = pendingRequest();
    if (request == nullptr) return;
    const std::pair<std::uint64_t, std::uint64_t> position{suspended->generation, presenter.page};
    // Each generation and page pair is handled once in a row, so redrawing the same page does not
    // clear input that has been held since.
    if (manualPresentationInput == position) return;
    manualPresentationInput = position;
    // Adding to the page instead of subtracting from the size keeps an empty page list from
    // wrapping. With three pages, page 1 has more to come and page 2 does not.
    const bool morePages = presenter.page + 1 < presenter.pages.size();
    if (request->kind == PresentationKind::npc && !presentationIsNpcOffer(*request)) {
        // Both calls forget the same held action; they differ in the identity they raise and in
        // the code that the observer and the veto receive. The second is made only while more
        // pages follow.
        clearManualInput(154311);
        if (morePages) clearManualInput(154329);
    } else if (request->requirement == PresentationRequirement::none && morePages) {
        clearManualInput(159297);
    }
}

// Works in two stages: a frame is chosen when the step falls due, then drawn. If the presenter
// cannot redraw, the choice is kept and the next call draws the same frame without using another
// random number. Once a step is drawn, further calls do nothing while stepDrawn stays set.
bool VornEventFlow::advanceNpcSequence(std::optional<std::uint64_t> time) {
    if (!npcTiming || !npcPageShown()) return false;
    const std::uint64_t t = time ? *time : presentationNow();
    NpcSequence& sequence = *npcTiming;
    if (sequence.stepDrawn) return false;
    if (!sequence.frameChosen) {
        if (!sequence.stepDue || t < sequence.nextStep) return false;
        std::uint32_t chosen = 0;
        // After the speech, or without one, the face rests on frame 0 and the random state is left
        // alone.
        if (sequence.speechDeadline == 0 || t >= sequence.speechDeadline) {
            sequence.timing.speechRemainder = 0;
        } else {
            if (journeyOpen()) {
                chosen = journeyNpcFrame();
            } else {
                if (!npcRandom) throw std::logic_error("NPC random continuation is absent");
                chosen = npcRandom();
                requireCurrentOwners();
            }
            // The supplied random source is held to the four frames 0 to 3 before its value is
            // stored as chosen.
            if (chosen > 3) throw std::invalid_argument("NPC random frame outside 0..3");
            sequence.timing.speechRemainder = sequence.speechDeadline - t;
        }
        sequence.chosenFrame = chosen;
        sequence.frameChosen = true;
    }
    VornEventPresenter::NpcTiming next = sequence.timing;
    ++next.steps;
    next.frame = static_cast<std::int32_t>(sequence.chosenFrame);
    next.secondFrame = next.frame;
    // The next step is counted from the time of this one, not from when it was due, so a late step
    // is not followed by a burst of catching up. An animated face moves after one clock unit, a
    // still one after three.
    next.nextStep = presentationMillisecondsUp(PresentationClock::after(t, sequence.animate ? 1 : 3));
    std::optional<IndexedFrame> redrawn = presenter.updateNpc(next);
    if (!redrawn) return false;
    frame = std::move(*redrawn);
    sequence.stepDue = false;
    sequence.stepDrawn = true;
    // Stored only after the redraw has succeeded, so a step that could not be drawn does not raise
    // the step count.
    sequence.timing = next;
    return true;
}

std::uint32_t VornEventFlow::journeyNpcFrame() {
    // A journey's face draws from the journey's random state, and only under
    // its publication: a detached event's from the copy it runs on, so that
    // the draw is published with the rest of the event.
    if (preparation == nullptr) throw std::logic_error("NPC animation publication lease is absent");
    checkTransitionCandidate();
    if (!transition) return preparation->npcAnimationFrame();
    VornWorld& detached = *transition->detachedWorld;
    if (!detached.session.gameplayRandom.has_value()) {
        throw std::logic_error("Event RNG requires retained detached Journey state");
    }
    VornCombatRandom random(*detached.session.gameplayRandom);
    const std::uint32_t chosen = random.range(0, 3);
    // The guard is checked before the detached world is written and renewed after it, because the
    // write changes what the guard covers. Storing the continuation matters as well: without it
    // the next draw would start from the same state and repeat this frame.
    transition->candidateGuard->check();
    detached.retainEventRandom(random.continuation());
    renewCandidateGuard();
    preparation->check();
    return chosen;
}

// Arms a wait without starting its clock. Zero ticks means that the page does not go on by itself.
void VornEventFlow::prepareTreasureWait(std::uint64_t generation, std::uint32_t ticks, bool monster) {
    if (ticks == 0) {
        treasureWait.waiting = false;
        return;
    }
    // A monster reward's wait is the journey's current reward step.
    const std::uint64_t step = monster && encounter ? encounter->delivery.cursor.get() : 0;
    const std::uint32_t phase =
        monster && encounter ? static_cast<std::uint32_t>(encounter->delivery.phase.get()) : 4;
    // Preparing the same wait again, as a redraw does, leaves its running deadline alone. Step and
    // phase count only for a monster reward, where one generation passes through several steps.
    if (treasureWait.waiting && treasureWait.generation == generation && treasureWait.monster == monster &&
        treasureWait.ticks == ticks &&
        (!monster || (treasureWait.monsterStep == step && treasureWait.monsterPhase == phase))) {
        return;
    }
    // The wait starts untimed, and advanceTreasureWait ignores it until timed is set.
    treasureWait = TreasureWait{generation, 0, ticks, monster, false, step, phase, true};
}

std::optional<IndexedFrame> VornEventFlow::advanceTreasureWait() {
    if (!treasureWait.waiting || !treasureWait.timed || !flowFree() || inputHandoffPending) return std::nullopt;
    const std::uint64_t now = presentationNow();
    // The page must outlast both deadlines: with 500 for the wait and 520 for the ordinary phase,
    // nothing happens before 520.
    if (now < treasureWait.deadline || now < ordinaryDeadline) return std::nullopt;
    return underDispatch([this] {
        if (treasureWait.monster) {
            // Only the reward step the wait was armed for moves on.
            const bool held = encounter && encounter->rewardActive && treasureWait.generation != 0 &&
                              treasureWait.generation == encounter->rewardWork &&
                              encounter->current(encounter->ticket()) &&
                              treasureWait.monsterStep == encounter->delivery.cursor.get() &&
                              treasureWait.monsterPhase == static_cast<std::uint32_t>(encounter->delivery.phase.get());
            if (!held) throw std::logic_error("Stale monster treasure hold");
            // Cleared before the reward advances, so that a wait armed for the next step is not
            // cancelled here.
            treasureWait.waiting = false;
            encounter->advanceMonsterReward();
            monsterTreasureShown = false;
            return renderEncounter(false, false, false);
        }
        // Copied because resuming the event may arm treasureWait anew. A mismatch throws here,
        // where resumePending alone would only return false and leave the wait unanswered.
        const std::uint64_t generation = treasureWait.generation;
        if (!suspended || suspended->generation != generation) {
            throw std::logic_error("Stale Event treasure hold");
        }
        // The page answers itself: an acknowledgement that no key gave.
        resumePending(generation, VornPresentationResponse{VornPresentationResponse::Signal::acknowledged});
        return frameCopy();
    });
}

// The value is stored when a portrait sequence starts and compared each time it advances; a
// difference means that the fight moved on while it should have been held.
std::uint32_t VornEventFlow::portraitCountdown() const {
    // Outside a fight the journey keeps no movement countdown of its own.
    return encounter && encounter->combat != nullptr ? encounter->combat->movementCountdown() : 0;
}

// Sets up the first picture and the deadline; advancePortraitSequence does the rest. A generation
// of 0 marks a sequence that belongs to no event, so its end lets the journey go on instead of
// answering a request.
void VornEventFlow::preparePortraitSequence(const VornPresentationTriple& effect, std::uint64_t generation) {
    if (!encounter) throw std::logic_error("Portrait sequence requires an Encounter-owned presentation");
    if (portraitSequenceActive) {
        // The same request shown again leaves the running sequence alone.
        if (portraitSequence.generation == generation && portraitSequence.effect == effect) return;
        throw std::logic_error("Portrait sequence replaced before completion");
    }
    const std::uint32_t kind = effect.values[0];
    const std::uint32_t slot = effect.values[1];
    // Only a sparkle rejects a slot outside the roster, because it writes to that slot both here
    // and at every later step.
    if (kind == kPortraitSparkle && slot >= VornScenePresentation::kRosterSize) {
        throw std::invalid_argument("Invalid retained portrait sparkle");
    }
    if (kind == kPortraitSparkle) presenter.closeWindow12();
    if (kind == kPortraitFlash) presenter.clear();
    // Read after the window calls above, so the sequence remembers the window state that it really
    // runs with.
    const bool largeWindow = presenter.window11Enabled();
    const std::uint32_t countdown = portraitCountdown();
    const std::uint64_t now = presentationNow();

    // A flash is due as soon as it has been shown, while the other kinds hold for two clock units.
    std::uint64_t deadline = now;
    if (kind == kPortraitFlash) {
        // A slot beyond the roster changes nothing; the pause is still timed.
        if (slot < VornScenePresentation::kRosterSize) {
            VornScenePresentation::CharacterFeedback& entry = world.presentation.characterFeedback[slot];
            entry.hitMarkFlag = 1;
            entry.hitMarkFrame = effect.values[2];
            entry.hitMarkEnd = 0;
        }
    } else {
        deadline = PresentationClock::after(now, 2);
        if (kind == kPortraitSparkle) {
            VornScenePresentation::CharacterFeedback& entry = world.presentation.characterFeedback[slot];
            entry.sparkleFrame = 0;
            entry.sparkleStamp = 0;
        }
    }
    // The sequence begins as not yet shown, and it cannot advance until shown is set, however late
    // the clock is.
    portraitSequence = PortraitSequence{effect, 0, countdown, generation, deadline, generation != 0, false,
                                        largeWindow, false, true};
    portraitSequenceActive = true;
    if (kind == kPortraitSparkle) encounter->fmEffect(kPortraitSparkleEffect);
    if (kind != kPortraitFlash && !largeWindow) updateOrdinaryPhase(OrdinaryCause::Navigation, false, now);
}

// Starts at most one sequence for a call, in a fixed order: a member's sparkle, a blow in the
// fight, a ranged hit, then the removal of old flash marks. Whatever is left over stays recorded
// and is found by a later call. An event's own portrait request takes precedence over all of
// these.
void VornEventFlow::prepareStandalonePortrait() {
    if (portraitSequenceActive || barrier || !encounter) return;
    const VornPresentationRequest* request = pendingRequest();
    if (request != nullptr && request->kind == PresentationKind::portrait) return;
    std::array<VornScenePresentation::CharacterFeedback, VornScenePresentation::kRosterSize>& slots =
        world.presentation.characterFeedback;

    // A member's pending sound plays first, then its sparkle starts.
    for (const std::uint8_t member : party.party.members) {
        if (member >= slots.size()) throw std::out_of_range("Portrait slot outside the roster");
        VornScenePresentation::CharacterFeedback& entry = slots[member];
        if (entry.soundPending) {
            entry.soundPending = false;
            encounter->fmEffect(entry.soundEffect);
        }
        if (entry.sparkleFrame < VornScenePresentation::CharacterFeedback::kNoSparkle) {
            preparePortraitSequence(VornPresentationTriple{{kPortraitSparkle, member, entry.hitMarkFrame}}, 0);
            return;
        }
    }
    if (encounter->combat != nullptr) {
        const VornCombatResult result = encounter->combat->result();
        if (result.status == kPortraitFlashStatus && result.hitMember < party.party.members.size()) {
            // hitMember is a position in the party, and the member list turns it into a roster
            // slot: with members 4 and 7, position 1 means slot 7.
            const std::uint8_t member = party.party.members[result.hitMember];
            if (member >= slots.size()) throw std::out_of_range("Portrait slot outside the roster");
            preparePortraitSequence(VornPresentationTriple{{kPortraitFlash, member, slots[member].hitMarkFrame}}, 0);
            return;
        }
    }
    // A monster's strike that a detached event's round holds, then one of
    // the journey's own: an effect of the damage kind on the struck member,
    // after which the held step goes on.
    std::optional<VornRangedPortraitHit> hit;
    if (transition && transition->manualStep && transition->manualStep->opportunity.has_value()) {
        hit = VornEncounterFlow::roundPortraitHit(*transition->manualStep->opportunity);
    }
    if (!hit.has_value()) hit = encounter->rangedPortrait();
    if (hit.has_value()) {
        // A slot beyond the roster has no value; the effect then only times
        // its pause.
        const std::uint32_t value = hit->slot < slots.size() ? slots[hit->slot].hitMarkFrame : 0;
        // The damage kind is shifted by one to give the effect kind: 0 becomes a flash, 1 the
        // clearing of flashes, and higher values only time a pause.
        preparePortraitSequence(VornPresentationTriple{{hit->damageKind + 1u, hit->slot, value}}, 0);
        // Set after the call, because preparePortraitSequence builds the whole sequence anew with
        // this mark off.
        portraitSequence.standaloneCompletion = true;
        return;
    }
    // Reached only when nothing else is waiting, so the marks of earlier flashes stay visible
    // until the other effects have had their turn.
    const bool flashes = std::ranges::any_of(
        slots, [](const VornScenePresentation::CharacterFeedback& entry) { return entry.hitMarkFlag != 0; });
    if (flashes) preparePortraitSequence(VornPresentationTriple{{kPortraitClearFlashes, 0, 0}}, 0);
}

// Acts only when the current picture has been shown, its deadline has passed and the flow is free.
// A sparkle moves by one frame for each call; otherwise the sequence ends and either answers its
// event or lets the held step go on.
std::optional<IndexedFrame> VornEventFlow::advancePortraitSequence() {
    if (!portraitSequenceActive || !portraitSequence.shown || !flowFree() || inputHandoffPending) {
        return std::nullopt;
    }
    const std::uint64_t now = presentationNow();
    if (now < portraitSequence.deadline) return std::nullopt;
    return underDispatch([&]() -> std::optional<IndexedFrame> {
        if (portraitCountdown() != portraitSequence.countdown) {
            throw std::logic_error("Suspended portrait movement countdown changed");
        }
        PortraitSequence& sequence = portraitSequence;
        const std::uint32_t kind = sequence.effect.values[0];
        const std::uint32_t slot = sequence.effect.values[1];
        // Steps 0, 1 and 2 lead on to frames 1, 2 and 3, so a sparkle shows four frames and ends
        // on the fourth advance. Each new frame must be shown again and gets its own two clock
        // units.
        if (kind == kPortraitSparkle && sequence.sparkleStep <= 2) {
            ++sequence.sparkleStep;
            sequence.shown = false;
            sequence.deadline = PresentationClock::after(now, 2);
            world.presentation.spellFrame(slot, sequence.sparkleStep);
            if (!sequence.largeWindowOpen) updateOrdinaryPhase(OrdinaryCause::Navigation, false, now);
            return renderEncounter(false, true, false);
        }
        // An event's sequence must still belong to its request before the
        // end changes anything.
        if (sequence.eventOwned) {
            const VornPresentationRequest* request = pendingRequest();
            if (request == nullptr || request->kind != PresentationKind::portrait ||
                suspended->generation != sequence.generation) {
                throw std::logic_error("Stale Event portrait completion");
            }
        }
        if (kind == kPortraitSparkle) {
            world.presentation.spellFrame(slot, VornScenePresentation::CharacterFeedback::kNoSparkle);
        }
        if (kind == kPortraitClearFlashes) {
            for (VornScenePresentation::CharacterFeedback& entry : world.presentation.characterFeedback) {
                entry.hitMarkFlag = 0;
                entry.hitMarkEnd = 0;
            }
        }
        // Cleared before anything runs on, because the resumed event may ask for another portrait
        // at once, and preparePortraitSequence throws while one is active.
        portraitSequenceActive = false;
        sequence.active = false;

        if (sequence.eventOwned) {
            // Taken by value, since sequence refers to the shared portraitSequence, which the
            // resumed event may overwrite.
            const std::uint64_t generation = sequence.generation;
            return journeyEventWork(
                [this, generation] {
                    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
                    response.playerInput = true;
                    resumePending(generation, response);
                },
                false);
        }
        const bool fight = encounter->combat != nullptr;
        if (sequence.standaloneCompletion) {
            // A detached event whose manual step has already recorded its completion is driven on
            // with that record. In any other case the encounter goes idle and the next journey
            // transition is prepared.
            if (transition && transition->completionRecorded && transition->manualStep.has_value()) {
                return journeyEventWork(
                    [this] {
                        drive(VornManualEventResult{transition->completionRecord}, false, false,
                              OrdinaryCause::Refresh, false);
                    },
                    false);
            }
            encounter->idle(lastCycle);
            prepareJourneyTransition();
        } else if (fight && (kind == kPortraitFlash || encounter->combat->result().status == kPortraitSettledStatus)) {
            encounter->idle(lastCycle);
            prepareJourneyTransition();
        }
        return renderEncounter(false, true, false);
    });
}

}  // namespace kestrin
