// The input dispatch of the gameplay controller: whether an action still
// belongs to the frame the player saw, which modal owner receives it, the
// plain exploration screen's routing (move, interact, answer a suspended
// event), the re-dispatch of held input, and the mode queries the session
// asks. A refused action answers with a copy of the current frame.
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

#include "flow/dispatch_actions.h"

#include "ui/dialog_format.h"

namespace kestrin {
namespace {

template <typename Action>
bool dispatchIs(const InputAction& action) {
    return vornActionIs<Action>(action);
}

// The party effect that is the automap switch.
constexpr std::size_t kDispatchAutomapEffect = 1;

}  // namespace

IndexedFrame VornEventFlow::handle(const InputAction& action, std::optional<std::uint64_t> generation,
                                   const std::shared_ptr<const IndexedFrame>& shown) {
    noticesDropped = false;
    const std::shared_ptr<const IndexedFrame> before = frame.sealed;
    IndexedFrame result = handleExplorationAction(action, generation, shown);
    // A key that put a notice away and drew nothing new: the picture again,
    // without it, so that no notice outlives the key.
    if (std::exchange(noticesDropped, false) && result.sealed == before && before != nullptr && !closed) {
        result = shownAgain();
    }
    // A journey repeats held input and runs its pass in its own input
    // completion.
    if (encounter) return result;
    if (manualInput && !suspended) {
        if (std::optional<IndexedFrame> repeated = continueManualInput()) result = std::move(*repeated);
        if (encounter) return result;
    }
    if (explorationPassArmed) {
        const bool ran = underDispatch([this] { return prepareExplorationPass(); });
        if (ran) return frameCopy();
    }
    return result;
}

IndexedFrame VornEventFlow::handleExplorationAction(const InputAction& given, std::optional<std::uint64_t> generation,
                                                    const std::shared_ptr<const IndexedFrame>& shown) {
    InputAction action = given;
    requireCurrentOwners();
    // While an ending waits only Enter, Escape, Space, an acknowledgement or
    // a cancel on the frame shown go on with it (the retry scroll's answer:
    // Escape or a cancel on a failed save's scroll gives the save up);
    // everything else leaves it waiting.
    if (endingPending) {
        const auto* key = std::get_if<DialogKeyAction>(&action);
        const bool answers = std::holds_alternative<AcknowledgeAction>(action) ||
                             std::holds_alternative<CancelInteractionAction>(action) ||
                             (key != nullptr && (key->key == 13 || key->key == 27 || key->key == 32));
        if (!answers || endingFinishing || dispatching || closed || saving || journeyHandoffPending ||
            !encounterFrameCurrent() || generation != journeyInputGeneration ||
            (shown != nullptr && !acceptsInputFrame(shown))) {
            return frameCopy();
        }
        if (!endingMessage.empty() && (std::holds_alternative<CancelInteractionAction>(action) ||
                                       (key != nullptr && key->key == 27))) {
            endingSaveGivenUp = true;
        }
        endingMessage.clear();
        endingRetry = false;
        return underDispatch([this] { return finishEnding(); });
    }
    if (portraitSequenceActive || fall) return frameCopy();
    if (shown != nullptr && !acceptsInputFrame(shown)) return frameCopy();
    if (shown == nullptr && (trainingUi || smithUi || innUi)) return frameCopy();
    if (journeyOpen() && !journeyInputCurrent(generation)) return frameCopy();
    if (innClosing) return frameCopy();
    // The input on the frame shown takes every notice away (one that arrived
    // by itself, a fault's, a step's or a screen's): it has been in front of
    // the screen until now. The key then does what it does; one that draws
    // nothing new gets the picture again without them (`handle`).
    dropNotices();
    if (innUi) return handleInn(action);
    if (trainingUi) return handleTraining(action, journeyInputGeneration, shown);
    if (smithUi) return handleSmith(action, journeyInputGeneration, shown);
    if (explorationPassArmed && explorationInputPending() && !manualInputContinuing) return frameCopy();

    if (dismissPrompt) {
        if (dispatching || closed || saving || journeyHandoffPending) return frameCopy();
        return underDispatch([&] { return respondDismiss(action); });
    }
    // Asked before anything below changes the shown state.
    const bool buttonsLive = mainScreenButtonsLive(action, shown);

    // A journey's pass is its transition preparation, which arrives with
    // its detached events; until then a journey arms none.
    if (!encounter && !explorationPassArmed && !dispatching && !saving && !journeyHandoffPending &&
        explorationEffectComplete() && !dispatchIs<SaveGameAction>(action)) {
        armExplorationPass();
    }

    // The party death: only a key while the hands are shown does anything,
    // it moves the sequence on.
    if (deathFrames) {
        if (dispatching || closed || saving || journeyHandoffPending || death.stage != 4 || !death.presented) {
            return frameCopy();
        }
        death.stage = 5;
        death.presented = false;
        return underDispatch([this] { return renderEncounter(false, false, false); });
    }

    // The NPC page: an input before the face's next step is dropped, the
    // first after it is deferred once.
    const VornPresentationRequest* request = pendingRequest();
    if (request != nullptr && request->kind == VornPresentationKind::npc && npcText &&
        !dispatchIs<SaveGameAction>(action) && !dispatching && !closed && !saving) {
        if (npcResponse || !npcTiming) return frameCopy();
        if (presentationNow() < npcTiming->nextStep) return frameCopy();
        npcResponse.emplace(action, suspended->generation);
        // A face that an earlier input stopped takes no step the input could
        // wait for: the page takes it at once, or it would be held for good
        // and the page would refuse every later key (Enter on a question).
        if (npcTiming->stopped()) return *deferredNpcStep();
        return underDispatch([this] {
            // A journey's face draws under the journey's publication.
            if (journeyOpen()) return journeyEventWork([this] { advanceNpcSequence(); }, false);
            try {
                advanceNpcSequence();
                return frameCopy();
            } catch (const std::exception& e) {
                return presentationFailed(e);
            }
        });
    }

    // The journey's message (a fight's text): any input empties it, its 'c'
    // casts, an acknowledgement or cancel only redraws.
    bool noticeStep = true;
    if (encounter && !encounter->combatMessage.empty()) {
        if (dispatching || closed || (saving && notice.empty())) {
            noticeStep = false;
        } else if (!saving) {
            encounter->combatMessage.clear();
            if (const auto* key = std::get_if<DialogKeyAction>(&action); key != nullptr && key->key == 99) {
                action = CastSpellAction{};
            }
            if (dispatchIs<AcknowledgeAction>(action) || dispatchIs<CancelInteractionAction>(action)) {
                return underDispatch([this] { return renderEncounter(false, false, false); });
            }
        }
    }

    if (noticeStep && !notice.empty() && !dispatching && !closed) {
        if (!saving) {
            notice.clear();
            return underDispatch([this] { return redrawAfterNotice(); });
        }
    }

    if (request != nullptr && request->kind == VornPresentationKind::selection) {
        if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
            if (key->key == 27) {
                action = CancelInteractionAction{};
            } else if (key->key >= 256 && key->key - 256 < request->selection.size()) {
                action = SelectMemberAction{key->key - 256};
            }
        }
    }

    if (summaryOpen) {
        if (dispatching || closed) return frameCopy();
        if (!saving) return underDispatch([&] { return respondSummary(action); });
    }
    if (quickFightOptionsOpen && !saving) {
        if (dispatching || closed) return frameCopy();
        return underDispatch([&] { return handleQuickFightOptions(action); });
    }

    if (dispatchIs<SaveGameAction>(action) || dispatching || closed || saving) return frameCopy();
    // The entrance scene cannot be skipped.
    if (entrance) return frameCopy();
    if (travel) return underDispatch([&] { return handleTravelDialog(action, journeyInputGeneration); });

    // The journey's new-day notice goes with the next input.
    if (encounter && encounter->manualStepResult) {
        encounter->manualStepResult = false;
        return underDispatch([this] { return renderEncounter(false, false, false); });
    }

    if (encounter) {
        if (encounter->rest) {
            return underDispatch([&] {
                if (!encounter->respondRest(action)) return frameCopy();
                if (manualInput) replaceManualInput(action);
                return renderEncounter(false, false, false);
            });
        }
        if (VornCombat* combat = encounter->combat.get()) {
            if (generation != journeyInputGeneration || !combatTicket || !combat->current(*combatTicket)) {
                return frameCopy();
            }
            const bool open = journeyOpen();
            if (open && dispatchIs<RevisitCompletedAction>(action)) action = RunAction{};
            if (const auto* move = std::get_if<NavigationAction>(&action)) {
                if (move->kind == NavigationAction::StrafeLeft || move->kind == NavigationAction::StrafeRight) {
                    return frameCopy();
                }
                const bool stepping = move->kind == NavigationAction::Forward || move->kind == NavigationAction::Back;
                if (open && !combat->cast() && inventory.view == 0 && stepping) return frameCopy();
            }
        }
    } else if (vornCombatOnlyAction(action)) {
        return frameCopy();
    }

    if (dispatchIs<DismissAction>(action)) {
        const bool open = buttonsLive && journeyOpen() && encounter->combat == nullptr && !suspended &&
                          inventory.view == 0 && !casting && !barrier && !summaryOpen && encounter->journeyMutable();
        if (!open) return frameCopy();
        dismissPrompt = true;
        dismissText.clear();
        return underDispatch([this] { return renderEncounter(false, false, false); });
    }
    if (const auto* button = std::get_if<UnsupportedMainScreenAction>(&action)) {
        if (!buttonsLive) return frameCopy();
        terminalNotice = std::string(button->label != nullptr ? button->label : "") + ": not supported yet";
        if (textWarning) textWarning(terminalNotice);
        return underDispatch([this] { return renderEncounter(false, false, false); });
    }

    return underDispatch([&]() -> IndexedFrame {
        terminalNotice.clear();
        if (request != nullptr && request->kind == VornPresentationKind::selection) {
            if (!notice.empty()) {
                notice.clear();
                return redrawAfterNotice();
            }
            if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
                // A detached event asks about the party it runs on.
                const VornPartyState& asked = transition ? transition->party : party;
                if (member->index < asked.party.members.size()) {
                    const VornCharacter& character = asked.party.member(asked.roster, member->index);
                    if (!character.canAct()) {
                        notice = vornDialogFormat(dosText().scalar("IN_NO_CONDITION"),
                                                  {vornLiteralText(character.name.get())});
                        return redrawAfterNotice();
                    }
                }
            }
        }
        if (dispatchIs<ToggleAutomapAction>(action) && encounter) {
            if (!encounter->toggleAutomap(encounter->ticket())) return frameCopy();
            return renderEncounter(false, false, false);
        }
        if (dispatchIs<QuickReferenceAction>(action) || dispatchIs<InfoAction>(action) ||
            dispatchIs<MapAction>(action) || dispatchIs<QuestsAction>(action)) {
            if (suspended) return frameCopy();
            return openSummary(action);
        }
        if (dispatchIs<QuickFightOptionsAction>(action)) {
            VornCombat* combat = encounter ? encounter->combat.get() : nullptr;
            if (combat == nullptr || combat->phase() != 1 || combat->cast() || !journeyOpen() || dialogMode != 0 ||
                combat->participant() < 0) {
                return frameCopy();
            }
            const auto acting = static_cast<std::uint64_t>(combat->participant());
            std::uint64_t position = 0;
            for (std::uint64_t slot = 0; slot < acting; ++slot) {
                if ((combat->participants() >> slot) & 1u) ++position;
            }
            quickFightMember = acting;
            quickFightPosition = position;
            quickFightOptionsOpen = true;
            return renderEncounter(false, false, false);
        }
        if (dispatchIs<ToggleAutomapAction>(action)) {
            // Without a journey the switch is the party's own watched byte;
            // the party has it once its gameplay context is there.
            if (suspended || inventory.view != 0 || !party.gameplayContext.has_value()) return frameCopy();
            VornGameplayContext& context = *party.gameplayContext;
            context.effects[kDispatchAutomapEffect] = context.effects[kDispatchAutomapEffect] == 0 ? 1 : 0;
            refreshScene(true, OrdinaryCause::Refresh, false);
            return frameCopy();
        }
        if (spellItemsOpen) return handleSpellItems(action, generation.value_or(journeyInputGeneration));
        if (dialogMode != 0) {
            handleCharacterDialog(action);
            if (encounter) return renderEncounter(true, false, false);
            return frameCopy();
        }
        // A running barrier takes its member choice itself.
        if ((dispatchIs<SelectMemberAction>(action) || dispatchIs<UseItemAction>(action)) && !barrier) {
            if (std::optional<IndexedFrame> opened = openCharacterDialog(action)) return *opened;
            if (!suspended && !casting) {
                VornCombat* combat = encounter ? encounter->combat.get() : nullptr;
                if (combat == nullptr || !combat->cast()) return frameCopy();
            }
        }
        // The fight's cast screens: an open one takes every input.
        if (combatCastingTakes(action)) return handleCombatCasting(action, generation.value_or(journeyInputGeneration));
        if (encounter) return routeJourney(action);
        return routeExploration(action);
    });
}

IndexedFrame VornEventFlow::routeExploration(const InputAction& action) {
    const bool inventoryAction = dispatchIs<InspectInventoryAction>(action) ||
                                 dispatchIs<SelectInventorySlotAction>(action) ||
                                 dispatchIs<TransferInventoryAction>(action) ||
                                 dispatchIs<EquipmentInventoryAction>(action);
    if (inventoryAction) return frameCopy();  // the inventory screen is not open in this mode
    if (dispatchIs<SelectMemberAction>(action) && !canCancelInteraction()) return frameCopy();

    const bool wasSuspended = suspended.has_value();
    refreshScene(false, OrdinaryCause::Refresh, false);
    if (suspended) {
        const std::uint64_t generation = suspended->generation;
        VornEventPresenter::Update update;
        try {
            update = handleEventResponse(action);
        } catch (const std::exception& e) {
            return presentationFailed(e);
        }
        frame = std::move(update.frame);
        if (update.response) resumePending(generation, *update.response);
        return frameCopy();
    }
    if (wasSuspended) return frameCopy();

    presenter.clear();
    if (const auto* navigationAction = std::get_if<NavigationAction>(&action)) {
        const VornCamera before = camera;
        const VornNavigationResult result =
            navigation.processNavigationAction(world, party, camera, flags, *navigationAction);
        const bool mapChanged = before.map != camera.map;
        if (mapChanged) clearManualInput(62864);
        world.presentation.navigation(*navigationAction, result.movement == VornMovementResult::Moved, false);
        refreshScene(true, OrdinaryCause::Navigation, mapChanged || before.facing != camera.facing);
        IndexedFrame copy = frameCopy();
        if (movementObserver) {
            try {
                movementObserver(result.movement);
            } catch (const std::exception& e) {
                if (suspended) return presentationFailed(e);
                throw;
            }
        }
        return copy;
    }
    if (const auto* interaction = std::get_if<InteractionAction>(&action)) {
        eventInputWatermark = 0;
        manualInput = ManualInput{vornHeldInteraction(*interaction)};
        VornManualEventResult result = navigation.processInteraction(world, party, camera, flags);
        return drive(std::move(result), false, true, OrdinaryCause::Navigation, false);
    }
    refreshScene(true, OrdinaryCause::Refresh, false);
    return frameCopy();
}

std::optional<IndexedFrame> VornEventFlow::continueManualInput() {
    if (!manualInput || suspended || transition || detachedPresentationPending || dispatching || saving || closed ||
        journeyHandoffPending) {
        return std::nullopt;
    }
    if (journeyOpen() && (encounter->combat != nullptr || encounter->encounterState.engagement.get() == 1 ||
                          encounter->journeyPhase() == VornEncounterFlow::kEventPhase)) {
        return std::nullopt;
    }
    std::optional<InputAction> held = std::move(manualInput->action);
    manualInput->action.reset();
    if (!held || dispatchIs<AcknowledgeAction>(*held) || dispatchIs<YesAction>(*held) || dispatchIs<NoAction>(*held) ||
        dispatchIs<CancelInteractionAction>(*held) || dispatchIs<DialogKeyAction>(*held)) {
        releaseSpentJourneyInput();
        return std::nullopt;
    }
    if (dispatchIs<ControlPanelAction>(*held) && controlPanelHook) {
        explorationPassArmed = false;
        if (std::optional<IndexedFrame> panel = controlPanelHook(*held)) {
            releaseSpentJourneyInput();
            return panel;
        }
        armExplorationPass();
    }
    std::optional<IndexedFrame> result;
    {
        manualInputContinuing = true;
        struct Restore {
            bool& flag;
            ~Restore() { flag = false; }
        } restore{manualInputContinuing};
        const bool journeyInput = encounter && (journeyOpen() || encounter->combat != nullptr);
        const std::optional<std::uint64_t> generation =
            journeyInput ? std::optional<std::uint64_t>(journeyInputGeneration) : std::nullopt;
        result = handleExplorationAction(*held, generation, inputFrame);
    }
    releaseSpentJourneyInput();
    return result;
}

void VornEventFlow::releaseSpentJourneyInput() {
    // A journey's event work lets go of an emptied record when its event
    // ends; a key still held then is taken out only later, here. With no
    // event of the journey running the record has nothing left to hold, and
    // an engaged one keeps the exploration pass from running for good: the
    // pass that a save or the control panel's close arms would then hold
    // every later input back.
    if (!manualInput || manualInput->action || !journeyOpen() || encounter->combat != nullptr) return;
    if (suspended || transition || detachedPresentationPending ||
        encounter->journeyPhase() == VornEncounterFlow::kEventPhase) {
        return;
    }
    manualInput.reset();
}

bool VornEventFlow::acceptsInputFrame(const std::shared_ptr<const IndexedFrame>& shown) const {
    if (closed || journeyHandoffPending || !encounterFrameCurrent()) return false;
    return shown == inputFrame && (shown != nullptr || !encounter);
}

bool VornEventFlow::blocksGameplay() const {
    const bool journeyBusy = encounter && (!journeyOpen() || !encounter->journeyQuiet());
    return innUi || innClosing || explorationPassArmed || journeyBusy || suspended.has_value() || dispatching ||
           saving || journeyHandoffPending || dialogMode != 0 || summaryOpen || closed;
}

bool VornEventFlow::canCancelInteraction() const {
    if (fall) return false;
    if (smithUi || trainingUi || casting) return true;
    if (barrier && barrier->choosingMember()) return true;
    if (encounter && encounter->combat != nullptr && encounter->combat->cast()) return true;
    if (journeyOpen() && encounter->noticeHeld) return true;
    const VornPresentationRequest* request = pendingRequest();
    return request != nullptr && request->requirement == VornPresentationResponseRequirement::member;
}

bool VornEventFlow::handlesEscape() const {
    if (fall || deathFrames) return true;
    if (closed) return false;
    if (suspended || presenter.awaiting || summaryOpen || quickFightOptionsOpen || barrier || inventory.view != 0 ||
        canCancelInteraction()) {
        return true;
    }
    if (!encounter || encounter->combat != nullptr || encounter->rest) return true;
    return encounter->manualStepResult || encounter->rewardActive || journeyOpen();
}

bool VornEventFlow::pendingNpc() const {
    const VornPresentationRequest* request = pendingRequest();
    return request != nullptr && request->kind == VornPresentationKind::npc;
}

const VornPresentationRequest* VornEventFlow::pendingRequest() const {
    if (!suspended || !suspended->state.pending) return nullptr;
    return &suspended->state.pending->request;
}

bool VornEventFlow::presentable() const { return pendingRequest() != nullptr; }

std::uint64_t VornEventFlow::activeMembers() const { return party.party.members.size(); }

}  // namespace kestrin
