// The exploration screen between events: the navigation step, the
// exploration pass that runs a reached cell's automatic event once the
// step's frame was shown, and the ordinary scene with its animation (one
// step every two DOS ticks, never two before a draw), its redraw and the
// notice scroll laid over it.
#include <limits>
#include <stdexcept>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/journey_capture.h"
#include "input/presentation_clock.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// Connects movement, cell events and the animated scene of the exploration screen. A navigation
// action moves the camera and asks for a refresh, but leaves the reached cell's event to a pass
// that completeExplorationInput arms and prepareExplorationPass uses up once nothing else holds
// the screen. refreshScene asks updateOrdinaryPhase whether the animation moves, composes the
// picture and lays heads, notice and inventory over it. The two sides of the animation meet in
// ordinaryPhaseDue: a step sets it, finishOrdinaryDraw clears it, and no further phase step is
// taken in between. An open journey takes its own branch in most of this work.
VornNavigationResult VornNavigationFlow::processNavigationAction(VornWorld& world, VornPartyState& party,
                                                                 VornCamera& camera, VornGameFlags&,
                                                                 NavigationAction action) {
    const VornMovementResult movement =
        VornMovement{}.apply(world, camera, action, VornMovement::capabilities(party));
    // Other results leave both flags alone, so an action that neither turned nor moved the party
    // asks for no new presentation.
    if (movement == VornMovementResult::Turned || movement == VornMovementResult::Moved) {
        world.presentation.refreshRequested = true;
        world.presentation.refreshing = false;
    }
    // Reports no trigger even when the entered cell has an automatic event; prepareExplorationPass
    // looks at the cell later and runs it.
    return VornNavigationResult{movement, VornAutomaticEventNoTrigger{}, camera};
}

VornManualEventResult VornNavigationFlow::processInteraction(VornWorld& world, VornPartyState& party,
                                                             VornCamera& camera, VornGameFlags& flags) {
    return events.runManualEvent(world, party, camera, flags, nullptr);
}

VornAutomaticEventResult VornNavigationFlow::processInitialEvent(VornWorld& world, VornPartyState& party,
                                                                 VornCamera& camera, VornGameFlags& flags) {
    return events.runAutomaticEvent(world, party, camera, flags, nullptr, true);
}

void VornEventFlow::armExplorationPass() {
    // A second arming before the first pass is used up is an error, not a merge, so one input can
    // run at most one cell event.
    if (explorationPassArmed) throw std::logic_error("Exploration input already owns a pass");
    explorationPassArmed = true;
}

// A weaker test than explorationEffectComplete: it ignores manualInput, a detached presentation,
// the portrait sequence, the entrance and closed. It can therefore be true while
// prepareExplorationPass still refuses to run.
bool VornEventFlow::explorationInputPending() const {
    return explorationPassArmed && !suspended && dialogMode == 0 && !spellItemsOpen && !summaryOpen && !dismissPrompt;
}

bool VornEventFlow::explorationEffectComplete() const {
    return !manualInput && !suspended && !detachedPresentationPending && dialogMode == 0 && !spellItemsOpen &&
           !summaryOpen && !dismissPrompt && !portraitSequenceActive && !entrance && !closed;
}

bool VornEventFlow::prepareExplorationPass() {
    // This return and the next one leave the pass armed, so a later call can still run it when the
    // screen is free.
    if (!explorationPassArmed || !explorationEffectComplete()) return false;
    const bool journey = encounter && journeyOpen();
    if (journey && (encounter->combat != nullptr || encounter->transitionPending)) return false;
    const std::optional<VornCellSample> sample = world.sampleCell(camera.map, camera.x, camera.y);
    // From here the pass is used up, whether or not the cell has an event.
    explorationPassArmed = false;
    // A missing sample or a null cell counts as no event. Only bit 0x10 matters: raw flags 0x31
    // trigger, 0x2F do not.
    const bool trigger = sample && sample->cell != nullptr && (sample->cell->rawFlags & 0x10) != 0;
    if (journey) {
        // The journey runs the cell's event itself, detached, as its
        // objective at this camera.
        const VornEncounterState& approach = encounter->encounterState;
        const bool defeated = approach.cause.get() == VornEncounterStop::NobodyActs;
        if (trigger && !defeated) {
            encounter->objectivePending = true;
            encounter->objectiveCode = 0;
            // Reached when the cell has no event or the party is defeated. With no event, no
            // defeat and engagement equal to 1, afterCombat keeps its value.
            encounter->objectiveAddress = camera;
        } else if ((defeated || approach.engagement.get() != 1) && encounter->journeyCapture) {
            encounter->journeyCapture->afterCombat = false;
        }
        // False here means that no event was run by this call; the objective set above is left for
        // the journey to take up.
        return false;
    }
    if (!trigger) return false;
    eventInputWatermark = 0;
    VornAutomaticEventResult result = events.runAutomaticEvent(world, party, camera, flags, nullptr, true);
    drive(std::move(result), true, false, OrdinaryCause::Refresh, false);
    return true;
}

IndexedFrame VornEventFlow::completeExplorationInput() {
    requireCurrentOwners();
    if (dispatching || saving || closed) throw std::logic_error("Exploration publication is unavailable");
    return underDispatch([this] {
        // In a fight the journey's own input owns the pass.
        if (journeyOpen() && encounter->combat != nullptr) return renderEncounter(false, false, false);
        // A pass left armed by an earlier call must be used up first; otherwise this throws before
        // armExplorationPass would.
        if (explorationPassArmed) throw std::logic_error("Exploration publication is unavailable");
        armExplorationPass();
        if (journeyOpen()) {
            // The journey's transition runs the pass first.
            prepareJourneyTransition();
            return renderEncounter(false, false, false);
        }
        // The result is not needed, since the current frame is returned either way. If the pass
        // cannot run yet it stays armed for another prepareExplorationPass.
        prepareExplorationPass();
        return frameCopy();
    });
}

// Returns whether the scene has to be drawn again. Standing still, only a Clock call at or past
// the deadline counts; a Navigation that did not move the view steps at once, whatever the
// deadline; a moved view restarts the tick at 0.
bool VornEventFlow::updateOrdinaryPhase(OrdinaryCause cause, bool moved, std::uint64_t now) {
    requireCurrentOwners();
    if (npcPageShown()) return false;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // Called before a counter or deadline is changed, so an overflow throws with the animation
    // state as it was. A move passes false because it resets the tick instead of raising it.
    const auto checkGrowth = [&](bool tick) {
        if (now > largest - 101 || (tick && ordinaryTick == largest)) {
            throw std::overflow_error("Ordinary animation overflow");
        }
    };
    bool step = true;
    if (!moved && cause != OrdinaryCause::Navigation) {
        if (cause != OrdinaryCause::Clock || now < ordinaryDeadline) return false;
        checkGrowth(true);
        ++ordinaryTick;
    } else if (moved) {
        checkGrowth(false);
        ordinaryTick = 0;
        // After a move, a plain refresh or a step still waiting to be drawn only gets a new
        // deadline. Any other moved call also advances the phase below.
        if (cause == OrdinaryCause::Refresh || ordinaryPhaseDue) {
            ordinaryDeadline = PresentationClock::after(now, 2);
            step = false;
        }
    } else {
        checkGrowth(true);
        ++ordinaryTick;
    }
    // ordinaryTick was already raised above, so the tick keeps counting while the phase, the
    // toggle and the redraw mark wait for the draw.
    if (step && !moved && ordinaryPhaseDue) {
        // A step is never taken twice before it is drawn.
        ordinaryDeadline = PresentationClock::after(now, 2);
        return true;
    }
    if (step) {
        // The phase runs 0, 1, 2, 3 and back to 0, and the toggle flips only on that wrap, once in
        // four steps.
        world.ordinaryPhase = (world.ordinaryPhase + 1) % 4;
        if (world.ordinaryPhase == 0) world.ordinaryToggle = !world.ordinaryToggle;
        world.animationRedraw = true;
        ordinaryPhaseDue = true;
        ordinaryDeadline = PresentationClock::after(now, 2);
        if (!moved) return true;
    }
    // Only a moved view gets this far. refreshScene compares its camera with this mark, so without
    // the update each later refresh would count as a move again.
    ordinaryCamera = CameraMark{camera.map.side, camera.map.number, camera.facing};
    return true;
}

bool VornEventFlow::refreshScene(bool force, OrdinaryCause cause, bool moved) {
    requireCurrentOwners();
    if (journeyOpen()) {
        // The journey's scene is drawn only under its publication; its frames
        // otherwise come from renderEncounter.
        if (preparation == nullptr) return false;
        const Composition composed = composeJourneyScene(force);
        frame = presenter.rebase(composed.frame);
        drawPartyPresentation(frame);
        const bool heads = drawPendingHeads(frame);
        if (!notice.empty()) frame = drawVornScrollCutToFit(frame, *font, notice, false);
        headsShown = heads || composed.headsActive;
        return true;
    }
    if (encounter && encounter->combat != nullptr) {
        frame = renderEncounter(false, false, false);
        return true;
    }
    // The mark holds side, map number and facing but no coordinates, so a step to another cell of
    // the same map is not a move for the animation. The full camera comparison below is what has
    // that step redrawn.
    const CameraMark now{camera.map.side, camera.map.number, camera.facing};
    bool stepped = false;
    if (!moved) moved = now != ordinaryCamera;
    // A plain refresh of an unmoved view leaves tick, phase and deadline untouched, so extra
    // refreshes cannot speed up the animation.
    if (moved || cause != OrdinaryCause::Refresh) {
        stepped = updateOrdinaryPhase(cause, moved, presentationNow());
        force = force || moved;
    }
    const std::uint64_t disabled = world.session.disabledObjectCount();
    const bool redraw = force || !frame.valid() || !lastSceneCamera.camera || !(*lastSceneCamera.camera == camera) ||
                        lastSceneCamera.camera->facing != camera.facing || lastSceneCamera.disabledObjects != disabled ||
                        stepped;
    // stepped is one of the terms of redraw, so this return is false: nothing changed and the old
    // frame stands.
    if (!redraw) return stepped;
    try {
        // The published mark survives only if no step was taken now and none is still waiting for
        // its draw; finishOrdinaryDraw sets it again.
        world.presentationPublished = !stepped && !ordinaryPhaseDue && world.publishedPresentation != nullptr &&
                                      world.presentationPublished;
        markTextPrompt(world);
        const VornSceneLight light = world.lightAfterScenePreparation(party, camera);
        world.recordExploration(light.exploredTiles);
        if (party.gameplayContext.has_value()) {
            (*party.gameplayContext).lightResistances[0] = light.light;
        }
        world.presentation.refreshing = true;
        Composition composed = composition(ordinaryTick);
        world.presentation.refreshing = false;
        world.presentation.refreshRequested = false;
        requireCurrentOwners();
        headsShown = composed.headsActive;
        // lastSceneCamera still describes the previous draw here; it must not be updated before
        // this comparison.
        const bool turned = lastSceneCamera.camera &&
                            (!(*lastSceneCamera.camera == camera) || lastSceneCamera.camera->facing != camera.facing);
        if (turned && !suspended) presenter.clear();
        frame = presenter.rebase(composed.frame);
        // Has to follow the composition: it advances the presentation past the step that was just
        // drawn.
        finishOrdinaryDraw();
        if (drawPendingHeads(frame)) headsShown = true;
        if (!notice.empty()) frame = drawVornScrollCutToFit(frame, *font, notice, false);
        // Taken after the heads and the notice but before drawInventory, so the base holds the
        // whole scene without the inventory.
        inventoryBase = frame;
        lastSceneCamera.camera = camera;
        lastSceneCamera.disabledObjects = disabled;
        if (dialogMode != 0) drawInventory();
    } catch (const std::exception& e) {
        // A failed draw is rethrown when the flow is closed, recovered when a dialog is open, and
        // reported through presentationFailed when an event is suspended. With none of these the
        // caller gets the exception.
        requireCurrentOwners();
        if (closed) throw;
        if (dialogMode != 0) {
            recoverInventory();
            return true;
        }
        if (suspended) {
            presentationFailed(e);
            return true;
        }
        throw;
    }
    return true;
}

IndexedFrame VornEventFlow::refresh(bool invalidateSelection) {
    requireCurrentOwners();
    // A call made during a dispatch gets the last frame instead of starting a nested one.
    if (dispatching || closed || saving) return frameCopy();
    return underDispatch([&] {
        if (encounter) {
            if (invalidateSelection && encounter->combat != nullptr) invalidateInventorySelection();
            return renderEncounter(false, false, true);
        }
        if (invalidateSelection) invalidateInventorySelection();
        // invalidateSelection doubles as force, so dropping the selection also redraws an
        // unchanged scene.
        refreshScene(invalidateSelection, OrdinaryCause::Refresh, false);
        return frameCopy();
    });
}

void VornEventFlow::finishOrdinaryDraw() {
    if (world.publishedPresentation == nullptr) {
        world.publishedPresentation = std::make_shared<const VornScenePresentation>(world.presentation);
    }
    // Only a draw that shows a waiting step advances the presentation; a redraw for another reason
    // leaves it. Clearing the flag lets updateOrdinaryPhase take the next step.
    if (ordinaryPhaseDue) {
        world.presentation.advanceAfterDraw(camera.map);
        ordinaryPhaseDue = false;
    }
    world.presentationPublished = world.publishedPresentation != nullptr;
}

bool VornEventFlow::drawPendingHeads(IndexedFrame& target) {
    const VornPresentationRequest* request = pendingRequest();
    if (request == nullptr || !presenter.awaiting || !drawDialogSprite) return false;
    if (request->kind != VornPresentationKind::selection) return false;
    if (!party.gameplayContext.has_value() || (*party.gameplayContext).effects[3].get() == 0) return false;
    const VornHeadIndicators heads = world.headIndicators(camera);
    // s runs 0 to 3 with the tick. At tick 6 it is 2: a left value of 0 gives picture 6 and a
    // right value of 0 gives 10, while a value other than 0 or 2 gives 2 and 14. The value 2 gives
    // the still pictures 0 and 8.
    const std::uint32_t s = static_cast<std::uint32_t>(ordinaryTick % 4);
    const std::uint8_t left = heads.left.get();
    const std::uint8_t right = heads.right.get();
    drawDialogSprite(target, "border.icn", left == 2 ? 0 : left == 0 ? s + 4 : s, 0, 32);
    drawDialogSprite(target, "border.icn", right == 2 ? 8 : right == 0 ? 8 + s : 12 + s, 215, 32);
    return true;
}

bool VornEventFlow::configureSound(VornSoundOptions options) {
    // A journey takes the options under its ticket; stored here behind its
    // back they would break its guard.
    if (encounter) {
        if (!encounter->configureSound(encounter->ticket(), options)) return false;
        // The tickets held here are read again after the change, the fight's as well if there is
        // one. A refused change returns earlier and leaves them alone.
        frameTicket = encounter->ticket();
        if (encounter->combat != nullptr) combatTicket = encounter->combat->ticket();
        return true;
    }
    party.soundOptions = options;
    return true;
}

std::optional<std::uint32_t> VornEventFlow::audioLocation() const {
    // The location songs: 0 bank, 1 smith, 2 guild, 3 tavern, 4 temple (the
    // service art kinds), 5 training, 7 the Inn.
    constexpr std::uint32_t kTrainingLocation = 5;
    constexpr std::uint32_t kInnLocation = 7;
    // The order decides when several screens are open: the Inn wins over a service, and training
    // wins over the service's own art.
    if (innUi && innUi->mode != 0) return kInnLocation;
    if (smithUi) {
        // Once the keeper said farewell and the visit settles, the map's
        // song comes back.
        if (smithSettling && smithUi->farewellPlayed) return std::nullopt;
        if (trainingUi) return kTrainingLocation;
        return static_cast<std::uint32_t>(smithUi->artState.art);
    }
    if (trainingUi) return kTrainingLocation;
    return std::nullopt;
}

void VornEventFlow::syncDoorTextInput(bool) {
    // The saved dispatch byte belongs to an open journey.
}

bool VornEventFlow::textPromptOpen() const { return wordPromptShown(); }

void VornEventFlow::markTextPrompt(VornWorld& target) const {
    const bool open = textPromptOpen();
    target.textPromptOpen = open;
    // The facing letter sits where a prompt's window is drawn.
    target.presentation.directionSenseHidden = open;
}

}  // namespace kestrin
