// The gameplay controller's construction and destruction, the reward
// clean-up of a suspended event, the original UI texts, the presentation
// clock with the check of the borrowed owners, and the next deadline.
#include "flow/event_flow.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>

#include "events/event_system.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"

namespace kestrin {
namespace {

// The process-wide catalog of a flow built without one: made on first need,
// destroyed at exit.
const VornItemCatalog& eventFlowUnavailableCatalog() {
    static const VornItemCatalog catalog = VornItemCatalog::unavailable();
    return catalog;
}

std::uint64_t eventFlowMonotonicNanoseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A world restored from a saved journey carries its journey mode.
bool eventFlowWorldRunsJourney(const VornWorld& world) {
    return world.session.journeyMode.get() != 0 || world.journeyRestoration != nullptr;
}

}  // namespace

VornEventFlow::VornEventFlow(VornProgramState& programState, VornWorld& worldState, VornEventSystem& eventSystem,
                             VornPartyState& partyState, VornCamera& cameraState, VornGameFlags& gameFlags,
                             const VornFontFormat& fontFormat, CompositionProvider compositionProvider,
                             FaceDrawer npcFace, std::function<std::uint64_t()> clockArgument,
                             std::function<std::uint32_t()> npcRandomSource, const VornItemCatalog* itemCatalog,
                             EncounterCompositionProvider encounterComposition, const VornJourneySetup* journey,
                             JourneyCompositionProvider journeyCompositionProvider, const VornDosText*,
                             std::function<std::uint64_t()> presentationClockArgument)
    : font(&fontFormat),
      catalog(itemCatalog != nullptr ? itemCatalog : &eventFlowUnavailableCatalog()),
      program(vornBorrowProgram(programState, worldState)),
      world(worldState),
      events(eventSystem),
      party(partyState),
      camera(cameraState),
      flags(gameFlags),
      navigation(eventSystem),
      presenter(fontFormat, std::move(npcFace), {}, {}) {
    const bool worldRunsJourney = eventFlowWorldRunsJourney(world);
    const bool journeyWanted = journey != nullptr || worldRunsJourney;
    if (!worldRunsJourney) {
        gameplayBorrow = std::make_unique<VornWorld::GameplayBorrow>(world, party, camera, flags);
    }
    if (clockArgument) {
        clock = clockArgument;
    } else {
        clock = [] { return eventFlowMonotonicNanoseconds() / PresentationClock::kNanosecondsPerMillisecond; };
    }
    if (presentationClockArgument) {
        presentationClock = std::move(presentationClockArgument);
    } else if (!clockArgument) {
        presentationClock = eventFlowMonotonicNanoseconds;
    } else {
        presentationClock = [this] { return PresentationClock::fromMilliseconds(clock()); };
    }
    presenter.viewTextGate = [] { return true; };  // only an open journey closes it
    ordinaryCamera = CameraMark{camera.map.side, camera.map.number, camera.facing};
    composition = std::move(compositionProvider);
    npcRandom = std::move(npcRandomSource);
    journeyComposition = std::move(journeyCompositionProvider);
    if (journeyWanted) {
        if (!encounterComposition) throw std::invalid_argument("Journey requires exclusive presentation setup");
        this->encounterComposition = std::move(encounterComposition);
        if (journey != nullptr) {
            encounter = std::make_unique<VornEncounterFlow>(program, world, party, camera, flags, clock, *journey,
                                                            &presentationClock);
        } else {
            encounter = std::make_unique<VornEncounterFlow>(program, world, party, camera, flags, clock,
                                                            VornJourneyRestoreTag{}, &presentationClock);
        }
        encounter->eventFileProvider = [&eventSystem](VornMapIdentity identity) {
            const VornEventScript script = eventSystem.scriptForMap(identity);
            return VornEventFile{script.identity, script.resourceName, script.present, script.records()};
        };
    }
    ordinaryDeadline = PresentationClock::after(presentationClock(), 2);
    if (!gameplayBorrow) {
        // A restored journey's guard was taken before this flow borrowed the
        // owners: it must still match, then it takes the borrow over.
        encounter->guard->check();
        gameplayBorrow = std::make_unique<VornWorld::GameplayBorrow>(world, party, camera, flags);
        encounter->adoptJourneyFlowBorrow();
    }
    refresh(true);
}

VornEventFlow::~VornEventFlow() {
    try {
        const VornRewardReceipt receipt = cleanup(VornRewardDiscard::Abandoned);
        if (receipt.discarded.get() != 0) {
            std::cerr << "Rewards discarded on shutdown: " << receipt.discarded.get() << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "Reward clean-up failed on shutdown: " << e.what() << '\n';
    }
}

VornRewardReceipt VornEventFlow::cleanup(VornRewardDiscard discard) {
    VornRewardReceipt receipt;
    if (suspended) {
        VornEventExecutionState& state = suspended->state;
        VornTreasureStaging current = state.staging;
        current.gold = 0;
        current.gems = 0;
        current.ready = false;
        current.recipient = 0;
        vornDiscardRewards(state.rewardReceipt, current, state.treasureBase, discard);
        receipt = state.rewardReceipt;
        suspended.reset();
    }
    portraitSequenceActive = false;
    entrance.reset();
    presenter.discardTransient();
    npcText.reset();
    npcResponse.reset();
    treasureWait.waiting = false;
    notice.clear();
    return receipt;
}

const VornDosText& VornEventFlow::dosText() const {
    if (dosTexts == nullptr) throw std::logic_error("DOS dialog text provider is missing");
    return *dosTexts;
}

void VornEventFlow::requireCurrentOwners() const {
    if (!ownersAlive()) throw std::runtime_error("Stale Flow borrowed owner lifetime");
    if (preparation != nullptr) {
        preparation->check();
    }
}

std::uint64_t VornEventFlow::presentationNow() {
    requireCurrentOwners();
    if (encounter) {
        // The read runs under the journey's guard, which wants its ticket
        // current before and after it.
        std::uint64_t now = 0;
        encounter->guardCallback(encounter->ticket(), [&] { now = presentationClock(); });
        return now;
    }
    const std::uint64_t now = presentationClock();
    requireCurrentOwners();
    return now;
}

std::optional<std::uint64_t> VornEventFlow::nextPresentationDeadline() {
    if (endingPending) return std::nullopt;
    const std::uint64_t now = presentationNow();
    if (innClosing) return now;
    if (innUi) {
        // The open screen and the creation screen's return wait for keys.
        if (innUi->mode == 3 && sheetBlinking()) return PresentationClock::fromMilliseconds(sheetBlinkDeadline);
        if (innUi->mode == 3 || innUi->mode == 8 || !innUi->presented) return std::nullopt;
        if (innUi->create && innUi->mode == 7) {
            // A message or an exchange stops both creation timers; while a
            // name is typed only its cursor blinks.
            const CreateUi& create = *innUi->create;
            if (!innUi->message.empty() || create.exchange) return std::nullopt;
            if (create.naming) {
                return create.nameInput.armed ? PresentationClock::fromMilliseconds(create.nameInput.deadline) : now;
            }
        }
        return innUi->deadline;
    }
    if (entrance) {
        // Counted from the presentation of the scene's last frame.
        if (entrance->animation.framePending) return std::nullopt;
        return entrance->animation.notBefore;
    }
    if (travel) {
        if (travel->spell == 44 || !travel->message.empty()) return std::nullopt;
        const VornTextInput& field = travel->input;
        return field.armed ? PresentationClock::fromMilliseconds(field.deadline) : now;
    }
    if (fall) return fall->deadlineSet ? std::optional<std::uint64_t>(fall->deadline) : std::nullopt;
    if (wordPromptShown()) {
        const VornTextInput& field = presenter.wordField;
        return field.armed ? PresentationClock::fromMilliseconds(field.deadline) : now;
    }
    if (portraitSequenceActive) return portraitSequence.shown ? portraitSequence.deadline : now;
    if (deathFrames) return death.presented ? std::optional<std::uint64_t>(death.deadline) : std::nullopt;
    if (encounter && (smithUi || trainingUi)) return serviceDeadline(now);
    if (npcPageShown()) {
        // A stopped face has no step to time: its past step time would wake
        // the loop at once, again and again.
        if (npcTiming) return npcTiming->stopped() ? std::nullopt : std::optional<std::uint64_t>(npcTiming->nextStep);
        return PresentationClock::after(now, 3);
    }
    // Under a summary that times nothing the ordinary animation's deadline
    // is never renewed: once past, it would wake the loop at once, again and
    // again, for as long as the summary stays open.
    if (summaryOpen && summaryUntimed() && dialogMode == 0 && !barrier) return std::nullopt;
    std::uint64_t candidate = ordinaryDeadline;
    if (dialogMode != 0 || (summaryOpen && summaryKind == 0)) candidate = PresentationClock::after(now, 1);
    if (sheetBlinking()) candidate = PresentationClock::fromMilliseconds(sheetBlinkDeadline);
    if (summaryOpen && summaryKind == 2) candidate = PresentationClock::fromMilliseconds(mapNameDeadline);
    return journeyDeadline(candidate);
}

}  // namespace kestrin
