// The input dispatch of the gameplay controller: whether an action still
// belongs to the frame the player saw, which modal owner receives it, the
// plain exploration screen's routing (move, interact, answer a suspended
// event), the re-dispatch of held input, and the mode queries the session
// asks. A refused action answers with a copy of the current frame.
#include "flow/event_flow.h"

#include "ui/dialog_format.h"

namespace kestrin {
namespace {

template <typename Action>
bool dispatchIs(const InputAction& action) {
    return std::holds_alternative<Action>(action);
}

bool dispatchCombatOnly(const InputAction& action) {
    return dispatchIs<AttackAction>(action) || dispatchIs<BlockAction>(action) || dispatchIs<RunAction>(action) ||
           dispatchIs<BeginEncounterAction>(action) || dispatchIs<RevisitCompletedAction>(action);
}

// The input an interaction holds for the repeat after its event: the
// control-panel key wins over the Space bar.
std::optional<InputAction> dispatchHeldInteraction(const InteractionAction& interaction) {
    if (interaction.byButton) return InputAction{ControlPanelAction{}};
    if (interaction.byKey) return InputAction{WaitAction{}};
    return std::nullopt;
}

}  // namespace

IndexedFrame VornEventFlow::handle(const InputAction& action, std::optional<std::uint64_t> generation,
                                   const std::shared_ptr<const IndexedFrame>& shown) {
    IndexedFrame result = handleExplorationAction(action, generation, shown);
    if (manualInput && !suspended) {
        if (std::optional<IndexedFrame> repeated = continueManualInput()) result = std::move(*repeated);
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
    // An ending waiting for its key takes it once its screen exists; until
    // then nothing else happens while one waits.
    if (endingPending) return frameCopy();
    if (portraitSequenceActive) return frameCopy();
    if (shown != nullptr && !acceptsInputFrame(shown)) return frameCopy();
    if (shown == nullptr && (trainingUi || smithUi || innUi)) return frameCopy();
    if (journeyOpen() && !journeyInputCurrent(generation)) return frameCopy();
    if (innClosing) return frameCopy();
    if (innUi) return handleInn(action);
    if (trainingUi) return handleTraining(action, journeyInputGeneration, shown);
    if (smithUi) return handleSmith(action, journeyInputGeneration, shown);
    if (explorationPassArmed && explorationInputPending() && !manualInputContinuing) return frameCopy();

    // A journey's pass is its transition preparation, which arrives with
    // its detached events; until then a journey arms none.
    if (!encounter && !explorationPassArmed && !dispatching && !saving && !journeyHandoffPending &&
        explorationEffectComplete() && !dispatchIs<SaveGameAction>(action)) {
        armExplorationPass();
    }

    // The NPC page: an input before the face's next step is dropped, the
    // first after it is deferred once.
    const VornPresentationRequest* request = pendingRequest();
    if (request != nullptr && request->kind == VornPresentationKind::npc && npcText &&
        !dispatchIs<SaveGameAction>(action) && !dispatching && !closed && !saving) {
        if (npcResponse || !npcTiming) return frameCopy();
        if (presentationNow() < npcTiming->nextStep) return frameCopy();
        npcResponse.emplace(action, suspended->generation);
        return underDispatch([this] {
            try {
                advanceNpcSequence();
                return frameCopy();
            } catch (const std::exception& e) {
                return presentationFailed(e);
            }
        });
    }

    if (!notice.empty() && !dispatching && !closed) {
        if (!saving) {
            notice.clear();
            return underDispatch([this] {
                refreshScene(true, OrdinaryCause::Refresh, false);
                return frameCopy();
            });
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

    if (dispatchIs<SaveGameAction>(action) || dispatching || closed || saving) return frameCopy();
    if (encounter) return underDispatch([&] { return routeJourney(action); });
    if (dispatchCombatOnly(action)) return frameCopy();
    // The main-screen buttons are live only on a journey's main screen.
    if (dispatchIs<DismissAction>(action) || dispatchIs<UnsupportedMainScreenAction>(action)) return frameCopy();

    return underDispatch([&]() -> IndexedFrame {
        terminalNotice.clear();
        if (request != nullptr && request->kind == VornPresentationKind::selection) {
            if (!notice.empty()) {
                notice.clear();
                refreshScene(true, OrdinaryCause::Refresh, false);
                return frameCopy();
            }
            if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
                if (member->index < party.party.members.size()) {
                    const VornCharacter& character = party.party.member(party.roster, member->index);
                    if (!character.canAct()) {
                        notice = vornDialogFormat(dosText().scalar("IN_NO_CONDITION"),
                                                  {vornLiteralText(character.name.get())});
                        refreshScene(true, OrdinaryCause::Refresh, false);
                        return frameCopy();
                    }
                }
            }
        }
        // The overlays, the automap switch and the inventory opened from a
        // portrait belong to the party feature screens.
        if (dispatchIs<QuickReferenceAction>(action) || dispatchIs<InfoAction>(action) ||
            dispatchIs<MapAction>(action) || dispatchIs<QuestsAction>(action) ||
            dispatchIs<QuickFightOptionsAction>(action) || dispatchIs<ToggleAutomapAction>(action)) {
            return frameCopy();
        }
        if ((dispatchIs<SelectMemberAction>(action) || dispatchIs<UseItemAction>(action)) && !suspended) {
            return frameCopy();
        }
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
        manualInput = ManualInput{dispatchHeldInteraction(*interaction)};
        VornManualEventResult result = navigation.processInteraction(world, party, camera, flags);
        return drive(std::move(result), false, true, OrdinaryCause::Navigation, false);
    }
    refreshScene(true, OrdinaryCause::Refresh, false);
    return frameCopy();
}

IndexedFrame VornEventFlow::routeJourney(const InputAction& action) {
    if (!journeyOpen() || encounter->combat != nullptr) return encounterStep(action);
    if (barrier) return handleBarrier(action);
    if (dispatchIs<BashAction>(action)) {
        if (!beginBarrier(true)) encounter->actionNotice = "Bash is unavailable at this boundary";
        return renderEncounter(false, false, false);
    }
    if (dispatchIs<InteractionAction>(action) && beginBarrier(false)) return renderEncounter(false, false, false);
    if (encounter->journeyPhase() == VornEncounterFlow::kEventPhase) {
        // Answers to a journey event go to its detached run.
        throw std::logic_error("Journey events are not built yet");
    }
    if (dispatchIs<InteractionAction>(action)) throw std::logic_error("Journey events are not built yet");
    // The combat-only actions outside a fight, and the inventory, casting and
    // rest screens of a journey, take their routes with those screens.
    if (dispatchCombatOnly(action) || dispatchIs<InspectInventoryAction>(action) ||
        dispatchIs<CastSpellAction>(action) || dispatchIs<RestAction>(action)) {
        return frameCopy();
    }
    return encounterStep(action);
}

IndexedFrame VornEventFlow::encounterStep(const InputAction& action) {
    const VornEncounterFlow::Ticket before = encounter->ticket();
    const VornCamera from = camera;
    const bool inCombat = encounter->combat != nullptr;
    const bool took = encounter->handle(action, lastCycle, combatTicket);
    if (!encounter->current(encounter->ticket())) {
        closed = true;
        throw std::runtime_error("Stale encounter input");
    }
    if (!took) return frameCopy();
    if (const auto* move = std::get_if<NavigationAction>(&action)) {
        const std::uint32_t kind = encounter->journeyEventResult.kind;
        const bool stepped = encounter->encounterState.revision.get() != before.approach.revision.get() &&
                             (kind == VornEncounterResult::kActionDone || kind == VornEncounterResult::kBlocked);
        if (stepped) {
            const bool changed = camera.map != from.map || camera.x != from.x || camera.y != from.y;
            world.presentation.navigation(*move, changed, inCombat);
            advanceEncounterOrdinary(OrdinaryCause::Navigation);
        }
    }
    return renderEncounter(true, false, false);
}

std::optional<IndexedFrame> VornEventFlow::continueManualInput() {
    if (!manualInput || suspended || detachedPresentationPending || dispatching || saving || closed ||
        journeyHandoffPending) {
        return std::nullopt;
    }
    std::optional<InputAction> held = std::move(manualInput->action);
    manualInput->action.reset();
    if (!held) return std::nullopt;
    if (dispatchIs<AcknowledgeAction>(*held) || dispatchIs<YesAction>(*held) || dispatchIs<NoAction>(*held) ||
        dispatchIs<CancelInteractionAction>(*held) || dispatchIs<DialogKeyAction>(*held)) {
        return std::nullopt;
    }
    if (dispatchIs<ControlPanelAction>(*held) && controlPanelHook) {
        explorationPassArmed = false;
        if (std::optional<IndexedFrame> panel = controlPanelHook(*held)) return panel;
        armExplorationPass();
    }
    manualInputContinuing = true;
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{manualInputContinuing};
    const bool journeyInput = encounter && (journeyOpen() || encounter->combat != nullptr);
    const std::optional<std::uint64_t> generation =
        journeyInput ? std::optional<std::uint64_t>(journeyInputGeneration) : std::nullopt;
    return handleExplorationAction(*held, generation, inputFrame);
}

bool VornEventFlow::acceptsInputFrame(const std::shared_ptr<const IndexedFrame>& shown) const {
    if (closed || journeyHandoffPending || !encounterFrameCurrent()) return false;
    return shown == inputFrame;
}

bool VornEventFlow::blocksGameplay() const {
    return innClosing || explorationPassArmed || suspended.has_value() || dispatching || saving ||
           journeyHandoffPending || dialogMode != 0 || summaryOpen || closed;
}

bool VornEventFlow::canCancelInteraction() const {
    const VornPresentationRequest* request = pendingRequest();
    return request != nullptr && request->requirement == VornPresentationResponseRequirement::member;
}

bool VornEventFlow::handlesEscape() const {
    if (closed) return false;
    // Without a journey the flow keeps Escape for itself.
    return true;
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
