// The journey routing: an action that passed the dispatch's modal chain with
// a journey attached goes, by the journey's pending-presentation flag (a
// shot, cast, barrier or journey presentation still to be shown) and its
// monster-reward flag, to the journey's own input, to Rest, to the
// presenter of a monster treasure window, to a map event that runs detached
// (begun by the interaction key, answered while it runs), or is told that
// it is not supported here. Also the Dismiss prompt and the main-screen
// buttons' liveness that the dispatch asks.
#include <stdexcept>

#include "flow/dispatch_actions.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "rules/regional_events.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

// The held input a barrier forgets without counting a keyboard clear.
constexpr std::uint32_t kRoutingBarrierClearCode = 51473;

}  // namespace

std::array<std::uint64_t, 2> VornEventFlow::restSampleDurations() const {
    if (!sampleDuration) throw std::invalid_argument("Original Rest sample duration provider is absent");
    return {sampleDuration("dreams2.voc", VornSceneArchive::Umbr), sampleDuration("laff1.voc", VornSceneArchive::Umbr)};
}

IndexedFrame VornEventFlow::routeJourney(const InputAction& action) {
    if (!journeyOpen() || encounter->combat != nullptr) return encounterStep(action);
    if (barrier) return handleBarrier(action);
    if (vornActionIs<BashAction>(action)) {
        if (!beginBarrier(true)) encounter->actionNotice = "Bash is unavailable at this boundary";
        return renderEncounter(false, false, false);
    }
    // The casting dialog of a cast outside combat takes its input.
    if (casting) return handleCasting(action, journeyInputGeneration);

    if (vornActionIs<RestAction>(action) && !suspended && inventory.view == 0) {
        const bool began = encounter->beginRest(restDreamImage, [this] { return restSampleDurations(); }, false);
        if (!began) return frameCopy();
        if (serviceEventSource != 0) {
            presenter.clear();
            serviceEventSource = 0;
        }
        return renderEncounter(false, false, false);
    }

    const bool pending = encounter->noticeHeld;
    const bool reward = encounter->rewardActive;
    const bool eventRuns = encounter->journeyPhase() == VornEncounterFlow::kEventPhase;
    const bool cast = vornActionIs<CastSpellAction>(action);
    if (pending && !reward && !eventRuns) return frameCopy();
    if (cast) {
        if (!openCastingDialog()) return frameCopy();
        return renderEncounter(false, false, false);
    }
    if (reward && (pending || !cast)) {
        const VornEventPresenter::Update update = presenter.handle(action, true);
        if (update.response) {
            treasureWait.waiting = false;
            if (encounter->delivery.phase.get() == VornDeliveryPhase::Finished) {
                encounter->acknowledgeMonsterReward();
                presenter.clear();
                // The journey settles what follows the reward (the cell's
                // arrival, another reward, a queued shot) before the frame.
                prepareJourneyTransition();
            } else {
                encounter->advanceMonsterReward();
            }
            monsterTreasureShown = false;
        }
        return renderEncounter(false, false, false);
    }

    if (vornCombatOnlyAction(action)) {
        if (!encounter->journeyMutable()) return frameCopy();
        encounter->actionNotice = "This action is not supported yet.";
        return renderEncounter(false, false, false);
    }
    // While a journey event runs every other action answers it.
    if (eventRuns) return answerJourneyEvent(action);
    if (serviceEventSource != 0) {
        // The window of an event that has ended goes with the next command.
        presenter.clear();
        serviceEventSource = 0;
    }
    // The inventory of a journey opens with its own screen.
    if (inventory.view != 0 || vornActionIs<InspectInventoryAction>(action)) return frameCopy();
    if (const auto* interaction = std::get_if<InteractionAction>(&action)) return beginJourneyInteraction(*interaction);
    return encounterStep(action);
}

IndexedFrame VornEventFlow::answerJourneyEvent(const InputAction& action) {
    if (!suspended) return frameCopy();
    return journeyEventWork(
        [this, action] {
            const std::uint64_t generation = suspended->generation;
            VornEventPresenter::Update update = handleEventResponse(action);
            frame = std::move(update.frame);
            if (update.response) resumePending(generation, *update.response);
        },
        false);
}

IndexedFrame VornEventFlow::beginJourneyInteraction(const InteractionAction& interaction) {
    // A party in contact with a monster that has no steps left may still use
    // what stands in front of it.
    const VornEncounterState& approach = encounter->encounterState;
    const bool contact =
        encounter->combat == nullptr && approach.pendingSteps.get() == 0 && approach.engagement.get() == 1;
    if (!encounter->journeyQuiet() && !contact) return frameCopy();
    eventInputWatermark = 0;
    manualInput = ManualInput{vornHeldInteraction(interaction)};
    if (beginBarrier(false)) {
        clearManualInput(kRoutingBarrierClearCode);
        manualInput.reset();
        return renderEncounter(false, false, false);
    }
    encounter->beginJourneyEvent(false);
    serviceEventSource = 1;  // the event's windows own the screen
    return journeyEventWork(
        [this] {
            // The journey's own event file says what stands in front of the
            // party; the event runs on a copy until it publishes.
            const VornRegionalInteraction facing = vornRegionalInteraction(*encounter->currentEvents, camera);
            drive(beginDetachedEvent(facing, false), false, false, OrdinaryCause::Refresh, false);
        },
        false);
}

IndexedFrame VornEventFlow::encounterStep(const InputAction& action) {
    const VornEncounterFlow::Ticket before = encounter->ticket();
    const VornCamera from = camera;
    const bool inCombat = encounter->combat != nullptr;
    const bool took = encounter->handle(action, lastCycle, combatTicket);
    if (encounter->combatStale) {
        closed = true;
        throw std::runtime_error("Stale combat input operation");
    }
    if (!encounter->current(encounter->ticket())) {
        closed = true;
        throw std::runtime_error("Stale encounter input");
    }
    if (!took) return frameCopy();
    // A step that brought a monster into contact leaves the journey engaged:
    // its fight is attached before the frame, as after an idle pulse, since
    // an engaged journey has no exploration frame of its own.
    if (!inCombat && journeyOpen() && encounter->combat == nullptr &&
        encounter->journeyPhase() == VornEncounterFlow::kEngagedPhase) {
        prepareJourneyTransition();
    }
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

IndexedFrame VornEventFlow::redrawAfterNotice() {
    if (encounter) return renderEncounter(false, false, false);
    refreshScene(true, OrdinaryCause::Refresh, false);
    return frameCopy();
}

IndexedFrame VornEventFlow::respondDismiss(const InputAction& action) {
    if (!dismissText.empty()) {
        dismissText.clear();
        dismissPrompt = false;
    } else if (vornActionIs<CancelInteractionAction>(action) ||
               (vornActionIs<DialogKeyAction>(action) && std::get<DialogKeyAction>(action).key == 27)) {
        dismissPrompt = false;
    } else {
        std::optional<std::uint64_t> member;
        if (const auto* key = std::get_if<DialogKeyAction>(&action); key != nullptr && key->key >= 256) {
            member = key->key - 256;
        } else if (const auto* select = std::get_if<SelectMemberAction>(&action)) {
            member = select->index;
        }
        if (member && *member < activeMembers()) {
            if (activeMembers() == 1) {
                dismissText = std::string(dosText().scalar("DISMISS_LAST"));
            } else if (encounter->journeyDismiss(encounter->ticket(), *member)) {
                dismissPrompt = false;
                inventory = VornInventorySelection{};
                quickFightOptionsOpen = false;
            }
        }
    }
    return renderEncounter(false, false, false);
}

bool VornEventFlow::mainScreenButtonsLive(const InputAction& action, const std::shared_ptr<const IndexedFrame>& shown) {
    const bool asked = vornActionIs<UnsupportedMainScreenAction>(action) || vornActionIs<DismissAction>(action) ||
                       (vornActionIs<NavigationAction>(action) && encounter && encounter->combat != nullptr);
    if (!asked) return false;
    const InputContext context = inputContext(shown);
    return context.screen != MainScreen::None && context.generationChecked;
}

}  // namespace kestrin
