// The input context of the gameplay screen: which layout is live, which
// queued actions the platform layer may deliver, and a generation that grows
// whenever the screen's mode changes so that actions made under an older
// mode are refused.
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "flow/actions/rest_continuation.h"
#include "ui/dialog_layouts.h"
#include "ui/journal.h"

namespace kestrin {
namespace {

// Modes of the context identity (the rows of the mode table).
constexpr std::uint32_t kContextExploration = 0;
constexpr std::uint32_t kContextClosed = 1;
constexpr std::uint32_t kContextTraining = 2;
constexpr std::uint32_t kContextService = 3;
constexpr std::uint32_t kContextDialog = 4;
constexpr std::uint32_t kContextCasting = 5;
constexpr std::uint32_t kContextTravel = 17;
constexpr std::uint32_t kContextEvent = 6;
constexpr std::uint32_t kContextReward = 7;
constexpr std::uint32_t kContextCombatEnd = 8;
constexpr std::uint32_t kContextStopped = 9;
constexpr std::uint32_t kContextAcknowledgement = 10;
constexpr std::uint32_t kContextSummary = 12;
constexpr std::uint32_t kContextQuickFight = 13;
constexpr std::uint32_t kContextNotice = 14;
constexpr std::uint32_t kContextInn = 19;
constexpr std::uint32_t kContextCombatNotice = 15;
constexpr std::uint32_t kContextDeath = 16;

// Rest stages that wait for the player: the danger question, the refusal
// and the end of the rest. Its other stages run by themselves.
constexpr std::uint32_t kRestQuestion = 0;
constexpr std::uint32_t kRestRefused = 1;
constexpr std::uint32_t kRestRested = 6;

bool inputContextRestAnswer(const VornEncounterFlow& journey) {
    if (!journey.rest || !journey.rest->presented || journey.combat) return false;
    const std::uint32_t stage = journey.rest->stage;
    return stage == kRestQuestion || stage == kRestRefused || stage == kRestRested;
}

DialogInput inputContextMessageLayout() {
    DialogInput input;
    input.anyKey = true;
    input.anyClick = true;
    input.contextFlag = true;
    return input;
}

// Keeps only the keys and regions of portraits that exist.
void inputContextFilterPortraits(DialogInput& input, std::uint32_t portraits) {
    const auto absent = [portraits](std::uint32_t key) {
        return key >= kDialogMemberKey + portraits && key <= kDialogMemberKey + 5;
    };
    std::erase_if(input.keys, absent);
    std::erase_if(input.hits, [&absent](const DialogHit& hit) { return absent(hit.key); });
}

}  // namespace

InputContext VornEventFlow::inputContext(const std::shared_ptr<const IndexedFrame>& shown) {
    if (endingPending) {
        InputContext context;
        context.generation = inputContextGeneration;
        context.acceptsInput = !dispatching && !saving && !closed && acceptsInputFrame(shown);
        DialogInput input;
        input.anyKey = true;
        input.anyClick = true;
        context.dialog = std::make_shared<const DialogInput>(input);
        context.keyFlushCounter = keyboardClearIdentity;
        context.mouseFlushCounter = mouseClearIdentity;
        context.memberCount = 6;
        return context;
    }
    if (world.stateRevision != lastWorldRevision) {
        lastWorldRevision = world.stateRevision;
        clearManualInput(62864);
    }
    const auto partySize = static_cast<std::uint32_t>(activeMembers());
    // In a fight only the members still in it can be chosen: those who ran
    // or were left behind drop out of the count.
    std::uint32_t portraits = partySize;
    if (encounter && encounter->combat != nullptr) {
        const std::uint32_t lanes = partySize < 8 ? (1u << partySize) - 1 : 0xFFu;
        portraits = static_cast<std::uint32_t>(std::popcount(encounter->combat->participants() & lanes));
    }

    const VornPresentationRequest* request = pendingRequest();
    const bool eventShown = request != nullptr && presenter.awaiting;
    std::uint32_t mode = kContextExploration;
    if (innUi) {
        mode = kContextInn;
    } else if (deathFrames) {
        mode = kContextDeath;
    } else if (travel) {
        mode = kContextTravel;
    } else if (encounter && !encounter->combatMessage.empty()) {
        mode = kContextCombatNotice;
    } else if (!notice.empty()) {
        mode = kContextNotice;
    } else if (quickFightOptionsOpen) {
        mode = kContextQuickFight;
    } else if (summaryOpen) {
        mode = kContextSummary;
    } else if (encounter && encounter->manualStepResult) {
        mode = kContextAcknowledgement;  // the journey's notice waits for any key
    } else if (closed) {
        mode = kContextClosed;
    } else if (trainingUi) {
        mode = kContextTraining;
    } else if (smithUi) {
        mode = kContextService;
    } else if (dialogMode != 0) {
        mode = kContextDialog;
    } else if (casting || (encounter && encounter->combat != nullptr && encounter->combat->cast())) {
        mode = kContextCasting;
    } else if (request != nullptr && presenter.awaiting) {
        mode = kContextEvent;  // stands only while the presenter is active
    } else if (encounter) {
        mode = journeyContextMode();
    }
    // The character dialog's sub-key tells its shown part.
    const auto dialogSubKey = [this]() -> std::uint64_t {
        if (exchangeOpen) return 6;
        if (errorText) return 5;
        if (confirmOpen) return 4;
        if (pendingOption) return 3;
        return sheetOpen && !itemsOpen ? 2 : 1;
    };
    std::uint64_t subKey = 0;
    if (innUi && (dialogMode != 0 || summaryOpen)) {
        subKey = summaryOpen ? 400 + summaryKind : dialogSubKey();
    } else if (innUi) {
        subKey = (std::uint64_t{innUi->mode} * 8 + 400) * 2;
        if (innUi->create) {
            // The creation screen's naming and exchange change what it takes.
            const std::uint64_t naming = innUi->create->naming ? 1 : 0;
            const std::uint64_t exchange = innUi->create->exchange ? 1 : 0;
            subKey = ((std::uint64_t{innUi->mode} * 8 + 400 + (innUi->message.empty() ? 0 : 1)) * 2 + naming) +
                     4 * (naming + 2 * exchange);
        }
    } else if (spellItemsOpen) {
        // Its layout changes with the failure text, the wait and the prompt.
        subKey = 700 + (!spellItemsMessage.empty() ? 3 : awaitingResult ? 2 : itemPromptOpen ? 1 : 0);
    } else if (quickFightOptionsOpen) {
        subKey = 500 + quickFightMember.value_or(0);
    } else if (summaryOpen) {
        subKey = 400 + summaryKind;
    } else if (trainingUi) {
        // A service screen ranks above a character dialog here as in the
        // mode and the layout: the screen takes the keys.
        subKey = 200 + std::uint64_t{trainingUi->stage} + (trainingUi->status.empty() ? 0 : 1000);
    } else if (smithUi) {
        // The screen's layout changes with its screen, its mode and a shown
        // status or popup.
        const bool shown = !smithUi->status.empty() || !smithUi->popupText.empty();
        subKey = 100 + std::uint64_t{smithUi->screen} + 8 * std::uint64_t{smithUi->mode} + (shown ? 1000 : 0);
    } else if (dialogMode != 0) {
        subKey = dialogSubKey();
    } else if (mode == kContextEvent && suspended) {
        subKey = suspended->generation;
    } else if (encounter && encounter->rewardActive) {
        subKey = 600 + static_cast<std::uint64_t>(encounter->delivery.phase.get()) + 4 * encounter->delivery.cursor.get();
    }

    const InputContextIdentity identity{camera.map.side, camera.map.number, mode, subKey};
    if (!inputContextIdentity || *inputContextIdentity != identity) {
        if (inputContextGeneration == std::numeric_limits<std::uint64_t>::max()) {
            throw std::overflow_error("Input context exhausted");
        }
        ++inputContextGeneration;
        inputContextIdentity = identity;
        terminalNotice.clear();
    }

    std::optional<DialogInput> layout;
    if (const std::shared_ptr<const DialogInput> castingInput = castingDialogInput()) layout = *castingInput;
    if (travel) layout = *travelDialogInput();
    if (eventShown && request->kind != VornPresentationKind::selection) layout = presenter.input();
    // An open town service or Training screen takes the keys of its own
    // dialog, the letters of its menu and lists among them.
    if (smithUi || trainingUi) {
        if (const std::shared_ptr<const DialogInput> service = serviceDialogInput()) layout = *service;
    } else if (!innUi && (dialogMode != 0 || spellItemsOpen)) {
        if (const std::shared_ptr<const DialogInput> dialog = characterDialogInput()) layout = *dialog;
    }
    if (quickFightOptionsOpen) layout = vornQuickFightInput();
    if (summaryOpen) {
        if (summaryKind == 3 || summaryKind == 4) {
            layout = vornJournalInput(summaryKind == 4);
        } else {
            layout = inputContextMessageLayout();
        }
    } else if (innUi) {
        // Over the Inn an open character dialog takes the input; creation,
        // above Inn mode 4, brings its layout through the Inn's.
        const std::shared_ptr<const DialogInput> dialog =
            dialogMode != 0 && innUi->mode <= 4 ? characterDialogInput() : innInput();
        layout = *dialog;
    }
    if (presenter.awaiting && encounter && encounter->rewardActive) layout = presenter.input();
    if (dismissPrompt) layout = dismissText.empty() ? vornExchangeInput() : inputContextMessageLayout();
    if (encounter && inputContextRestAnswer(*encounter)) {
        // The question takes yes or no; the refusal and the end any key.
        if (encounter->rest->stage == kRestQuestion) {
            layout = vornConfirmInput(false);
        } else {
            DialogInput acknowledge;
            acknowledge.anyKey = true;
            acknowledge.anyClick = true;
            layout = acknowledge;
        }
    }
    if (layout) inputContextFilterPortraits(*layout, portraits);
    const bool barrierChoice = barrier && barrier->choosingMember();
    if ((eventShown && request->kind == VornPresentationKind::selection) || barrierChoice) {
        DialogInput members;
        // The unlock offers the whole party.
        const std::size_t offered =
            std::min<std::size_t>(barrierChoice ? partySize : request->selection.size(), 6);
        for (std::size_t i = 0; i < offered; ++i) {
            button(members, kPartyPortraitX[i], 150, kPartyPortraitX[i] + 32, 182,
                   kDialogMemberKey + static_cast<unsigned>(i), nullptr, 0);
        }
        members.keys.push_back(27);
        layout = members;
    }
    if (!notice.empty()) layout = inputContextMessageLayout();
    if (encounter && encounter->manualStepResult) {
        DialogInput acknowledge;
        acknowledge.anyKey = true;
        acknowledge.anyClick = true;
        layout = acknowledge;
    }
    if (encounter && !encounter->combatMessage.empty()) {
        // Any key takes the fight's message away; its 'c' casts.
        layout = inputContextMessageLayout();
        layout->name = "COMBAT";
        layout->keys.push_back('c');
    }
    if (entrance) layout = DialogInput{};  // the scene takes no input
    if (innClosing) layout = DialogInput{};
    if (deathFrames) layout = inputContextMessageLayout();
    if (fall) layout = DialogInput{};
    if (request != nullptr && layout && layout->anyKey) layout->rawKeys = true;

    const bool base = !dispatching && !saving && !closed && !journeyHandoffPending && !detachedPresentationPending &&
                      acceptsInputFrame(shown) && (!journeyOpen() || journeyInputCurrent(journeyInputGeneration));
    const bool paced = presentationNow() >= ordinaryDeadline;
    const bool treasureHeld = treasureWait.waiting && !(treasureWait.timed && paced);

    InputContext context;
    context.generation = inputContextGeneration;
    context.generationChecked = true;
    context.keyFlushCounter = keyboardClearIdentity;
    context.mouseFlushCounter = mouseClearIdentity;
    context.memberCount = static_cast<std::int32_t>(portraits);
    if (layout) context.dialog = std::make_shared<const DialogInput>(*layout);
    if (mode == kContextExploration) {
        bool actions = base && !treasureHeld && !portraitSequenceActive;
        bool navigationReady = base && !portraitSequenceActive;
        context.screen = MainScreen::None;  // the main screen's buttons belong to a journey
        context.textKeys = true;
        if (encounter) {
            const JourneyReadiness ready = journeyReadiness(actions);
            actions = ready.actions;
            navigationReady = ready.navigation;
            context.restWhileBusy = ready.rest;
            if (journeyOpen()) context.screen = encounter->combat ? MainScreen::Combat : MainScreen::Exploration;
            context.generationChecked = true;
        }
        if (fall) {
            // The fall owns the screen: nothing is taken or held.
            context.hideCursor = true;
            return context;
        }
        if (!layout) {
            context.acceptsInput = actions && paced;
            context.navigateWhileBusy = navigationReady && paced;
            context.navigationHoldsIdle = navigationReady && !paced;
            context.actionHoldsIdle = actions && !paced;
        } else {
            context.acceptsInput = actions && paced;
        }
        if (entrance) {
            // Nothing is delivered while the scene plays; the rest flag keeps
            // its value.
            context.acceptsInput = false;
            context.hideCursor = true;
        }
        return context;
    }
    if (entrance) context.hideCursor = true;
    context.generationChecked = layout.has_value() && layout->keepQueueOnEscape;
    context.textKeys = mode == kContextEvent;
    bool accepts = base && !treasureHeld && !portraitSequenceActive;
    if (mode == kContextEvent && request != nullptr && request->kind == VornPresentationKind::npc && npcText &&
        npcTiming) {
        context.generationChecked = true;
        accepts = accepts && npcTiming->faceShown && presentationNow() >= npcTiming->nextStep && !npcResponse;
    }
    if (mode == kContextDeath) {
        // Only the hands wait for a key; every other step runs by itself.
        accepts = accepts && death.stage == 4;
        context.hideCursor = true;
    }
    context.acceptsInput = accepts;
    return context;
}

std::uint32_t VornEventFlow::journeyContextMode() const {
    if (transition || (journeyOpen() && encounter->journeyPhase() == VornEncounterFlow::kEventPhase)) {
        // The event's own pages own the input while the presenter shows one.
        return presenter.awaiting || serviceSettlementOwner != nullptr ? kContextEvent : kContextExploration;
    }
    if (encounter->rewardActive) return kContextReward;
    if (const VornCombat* combat = encounter->combat.get()) {
        return combat->phase() >= 7 && combat->phase() <= 12 ? kContextCombatEnd : kContextExploration;
    }
    return encounter->encounterState.engagement.get() >= 2 ? kContextStopped : kContextExploration;
}

VornEventFlow::JourneyReadiness VornEventFlow::journeyReadiness(bool base) {
    VornEncounterFlow& journey = *encounter;
    // A rest that waits for its answer takes input; while it runs, nothing.
    const bool restAnswer = inputContextRestAnswer(journey);
    const bool working = (journey.rest && !restAnswer) || journey.itemUse || journey.casting || journey.smith ||
                         journey.training || journey.busy || journey.failed || journey.projectileInFlight();
    VornCombat* combat = journey.combat.get();
    if (!base || working || (explorationPassArmed && combat == nullptr) || !journey.boundary.quiet()) return {};
    if (restAnswer) return {true, false, false};
    if (combat != nullptr) {
        const bool ready = combat->phase() == 1 && combatTicket && combat->current(*combatTicket);
        return {ready, ready, false};
    }
    const VornEncounterState& state = journey.encounterState;
    const bool contact = state.engagement.get() == 1 && state.pendingSteps.get() == 0;
    const bool rest = state.pendingSteps.get() != 0 && state.engagement.get() == 0;
    return {journey.journeyMutable() || contact, journey.journeyNavigationReady(), rest};
}

}  // namespace kestrin
