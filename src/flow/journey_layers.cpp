// The layers of a journey frame above its scene: the monster treasure
// window, the Rest dialogs and dream, the new-day scroll, the heads and the
// one-shot notice, then the screens and prompts drawn over them. Also the
// journey's timers among the flow's deadlines.
#include <algorithm>
#include <stdexcept>

#include "flow/actions/barrier_work.h"
#include "flow/actions/casting_continuation.h"
#include "flow/actions/rest_continuation.h"
#include "flow/actions/shoot_candidate.h"
#include "flow/journey/item_use_continuation.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using Rest = VornEncounterFlow::RestContinuation;

// The three rest stages that show a dialog. journeyDeadline sets no timer for them, so the flow
// isn't woken on their account; a stage outside these and the dream runs on the pulse deadline and
// draws nothing of its own.
constexpr std::uint32_t kRestQuestion = 0;
constexpr std::uint32_t kRestRefused = 1;
constexpr std::uint32_t kRestRested = 6;
// Item ids from here on count from zero in the quest name table: id 82 is entry 0, id 85 is entry
// 3.
constexpr std::uint8_t kFirstQuestItem = 82;

// The dream's brightness in 128ths: the scene fades out (phase 0), the dream
// fades in (1), stays (2 to 5), fades out (6), the scene fades in (7).
std::uint32_t journeyLayersDreamLevel(std::uint32_t phase, std::uint32_t step) {
    // Step 0 gives 128, step 8 gives 96 and step 32 gives 0. The cap keeps the unsigned
    // subtraction from wrapping on a later step, which would turn black into a huge level.
    if (phase == 0 || phase == 6) return (32 - std::min<std::uint32_t>(step, 32)) * 4;
    if (phase == 1 || phase == 7) return std::min<std::uint32_t>(step, 32) * 4;
    return 128;
}

}  // namespace

// The entry must have a recipient, since it is dereferenced unchecked; drawMonsterTreasure tests
// for one first. A recipient outside the roster throws from at().
VornTreasureLine VornEventFlow::rewardLine(const VornRewardEntry& entry) const {
    VornTreasureLine line;
    line.finder = party.roster.characters.at(*entry.recipient).name;
    line.quest = entry.quest.get();
    if (line.quest) {
        // A quest item is named by its place in the quest table; an id the
        // table does not hold is refused, not read past its end.
        const std::uint32_t id = entry.item.id;
        // The subtraction below is unsigned, so an id of 81 would wrap to a very large index
        // instead of going negative.
        if (id < kFirstQuestItem) throw std::out_of_range("Quest item " + std::to_string(id) + " has no name");
        line.itemName = vornDosEntry(dosText(), "QUEST_ITEM_NAMES", id - kFirstQuestItem);
        return line;
    }
    // Tested only here because a quest item has already returned and needs no catalog.
    if (catalog == nullptr) throw std::logic_error("Item catalog is missing");
    line.itemName = catalog->foundName(
        static_cast<VornInventoryCategory>(static_cast<std::uint8_t>(entry.category.get())), entry.item);
    return line;
}

// renderEncounter calls this for each frame it gets to prepare, so it must do nothing once a rest
// exists or when neither a cast nor a used item is waiting for one.
void VornEventFlow::beginShelterRest() {
    if (!encounter || encounter->rest) return;
    const bool cast = encounter->casting && encounter->casting->shelterRest;
    const bool item = encounter->itemUse && encounter->itemUse->travelHeld;
    if (!cast && !item) return;
    if (!encounter->beginRest(restDreamImage, [this] { return restSampleDurations(); }, true)) {
        throw std::logic_error("Super Shelter Rest entry failed");
    }
}

// The first call builds the window and arms its wait; while monsterTreasureShown stays set, later
// calls only lay the same window over the new scene, so the wait isn't started again.
IndexedFrame VornEventFlow::drawMonsterTreasure(const IndexedFrame& scene) {
    if (monsterTreasureShown) return presenter.rebase(scene);
    presenter.clear();
    const VornTreasureDelivery& delivery = encounter->delivery;
    const VornRewardReceipt& receipt = delivery.receipt;
    const VornDeliveryPhase phase = delivery.phase.get();

    VornPresentationRequest request;
    request.requirement = VornPresentationResponseRequirement::acknowledge;
    request.map = camera.map;
    request.kind = phase == VornDeliveryPhase::CapacityWarning ? VornPresentationKind::treasureFirst
                                                                : VornPresentationKind::treasureNext;
    VornTreasureDisplay display;
    display.gold = receipt.gold.get();
    display.gems = receipt.gems.get();
    display.backpacksFull = phase == VornDeliveryPhase::CapacityWarning;
    // Mode 3 covers both the capacity warning and the finished phase.
    display.mode = phase == VornDeliveryPhase::ItemDelivered ? 1 : phase == VornDeliveryPhase::ItemSorted ? 2 : 3;
    // Bounded by the storage as well as by the stated count, so a count that is too large can't
    // index past the entries.
    const std::uint64_t count = std::min<std::uint64_t>(receipt.entryCount.get(), receipt.entries.size());
    std::uint64_t index = delivery.cursor.get();
    // With three entries, the cursor at 3 and no recipient for the last, the walk rejects entry 2
    // and stops at entry 1. If nobody received anything the index stays put, and the window lists
    // no item.
    if (phase == VornDeliveryPhase::Finished) {
        // The last entry that went to somebody, once every entry is decided.
        for (std::uint64_t i = std::min(index, count); i > 0; --i) {
            if (receipt.entries[i - 1].recipient.has_value()) {
                index = i - 1;
                break;
            }
        }
    }
    if (index < count && receipt.entries[index].recipient.has_value()) {
        display.items.push_back(rewardLine(receipt.entries[index]));
    }
    request.treasure = std::move(display);
    presenter.dosText = dosTexts;
    presenter.drawSprite = drawDialogSprite;
    VornEventPresenter::Update update = presenter.present(scene, request, 0);
    const std::uint32_t wait = phase == VornDeliveryPhase::ItemDelivered ? 1
                               : phase == VornDeliveryPhase::ItemSorted  ? 10
                                                                         : 0;
    prepareTreasureWait(encounter->rewardWork, wait, true);
    // Set last, so that an exception above leaves it false and the next attempt at the frame
    // builds the window again.
    monsterTreasureShown = true;
    return std::move(update.frame);
}

IndexedFrame VornEventFlow::drawRest(const IndexedFrame& base) {
    Rest* rest = encounter ? encounter->rest.get() : nullptr;
    if (rest == nullptr) return base;
    switch (rest->stage) {
    case kRestQuestion:
        return drawVornConfirm(base, *font, std::string(dosText().scalar("SOME_CHARS_MAY_DIE")), false,
                               drawDialogSprite, false, false);
    case kRestRefused:
        if (rest->refusal.empty()) {
            return drawVornErrorScroll(base, *font, std::string(dosText().scalar("TOO_DANGEROUS_TO_REST")), false);
        }
        return drawVornScrollCutToFit(base, *font, rest->refusal, false);
    case Rest::kDreaming: {
        // Taken once, on the first dream frame, with the layers already under it. Later frames
        // fade this copy, so the scene that returns in phase 7 is the one that faded out.
        if (!rest->sceneFrame.valid()) rest->sceneFrame = base;
        const std::uint32_t phase = rest->dreamStep;
        IndexedFrame picture = phase == 0 || phase == 7 ? rest->sceneFrame : rest->dreamImage;
        const std::uint32_t level = journeyLayersDreamLevel(phase, rest->dreamFrames);
        for (std::size_t i = 0; i < picture.palette.size(); ++i) {
            // The dream image is shown in the scene's colours too. Level 128 leaves a value as it
            // was, and level 64 halves it: 200 * 2 * 64 >> 8 is 100. As the level stays within
            // 128, the result fits a byte.
            picture.palette[i] = static_cast<std::uint8_t>((rest->sceneFrame.palette[i] * 2u * level) >> 8);
        }
        return picture;
    }
    case kRestRested: {
        const std::string restored(dosText().scalar(rest->starving ? "PARTY_IS_STARVING" : "HIT_SPELL_POINTS_RESTORED"));
        const std::string text =
            vornDialogFormat(dosText().scalar("REST_COMPLETE"), {restored, std::to_string(rest->fedMembers)});
        return drawVornScrollCutToFit(base, *font, text, false);
    }
    default: return base;
    }
}

// Order is depth: each step covers the ones before it. Treasure, smith and training start again
// from the bare scene and so drop what was layered until then.
IndexedFrame VornEventFlow::drawJourneyLayers(const IndexedFrame& scene, IndexedFrame layered, bool headsActive) {
    if (encounter->rewardActive) layered = drawMonsterTreasure(scene);
    if (encounter->rest && !fall) layered = drawRest(layered);
    if (encounter->manualStepResult) {
        layered = drawVornErrorScroll(layered, *font, std::string(dosText().scalar("THE_PARTY_NEEDS_REST")), false);
    }
    // drawPendingHeads stands on the left so that it runs even when headsActive is true; the other
    // way round, the short circuit would skip it.
    headsShown = drawPendingHeads(layered) || headsActive;
    if (!notice.empty()) layered = drawVornScrollCutToFit(layered, *font, notice, false);
    // Kept before the character dialog and the screens after it, so none of them is part of this
    // copy.
    inventoryBase = layered;
    if ((dialogMode != 0 || (spellItemsOpen && !casting)) && !travel) layered = drawCharacterDialog(layered);
    if (travel) layered = drawTravelDialog(layered);
    if (smithUi) layered = drawSmith(scene);
    if (trainingUi) layered = drawTraining(scene);
    if (entrance) layered = presenter.rebase(entrance->shownFrame);
    if (dismissPrompt) {
        layered = dismissText.empty() ? drawVornDismiss(dosText(), layered, *font, drawDialogSprite)
                                      : drawVornScrollCutToFit(layered, *font, dismissText, false);
    }
    if (summaryOpen) layered = drawSummary(layered);
    if (quickFightOptionsOpen) layered = drawQuickFightOptions(layered);
    if (modalPresentation) layered = presenter.rebase(layered);
    if (!barrierNotice.empty()) layered = drawVornScrollCutToFit(layered, *font, barrierNotice, false);
    return layered;
}

// Returns the earliest of the candidate and the journey's own deadlines, so the result is never
// later than the candidate.
std::uint64_t VornEventFlow::journeyDeadline(std::uint64_t candidate) const {
    const auto earlier = [&candidate](std::uint64_t milliseconds) {
        candidate = std::min(candidate, PresentationClock::fromMilliseconds(milliseconds));
    };
    // A barrier's two waits: the trap injury on screen (ns), then the shown
    // hits of a published bash (ms). Either holds during the journey event.
    if (barrier) {
        if (barrier->injuryShowing) {
            candidate = std::min(candidate, barrier->deadline);
        } else if (barrier->done) {
            earlier(barrier->deadline);
        }
    }
    // During an event the encounter's own timers are left out; only the barrier's waits above
    // still count.
    if (!encounter || (journeyOpen() && encounter->journeyPhase() == VornEncounterFlow::kEventPhase)) {
        return candidate;
    }
    if (encounter->approachDeadline) earlier(*encounter->approachDeadline);
    // Zero means no projectile is waiting. Without the test it would win the minimum and make the
    // flow due at once.
    if (encounter->projectileDeadline != 0) earlier(encounter->projectileDeadline);
    // A shot's next step, once the frame of its previous one was shown.
    if (const VornShootCandidate* shot = encounter->shoot.get(); shot != nullptr && shot->presented) {
        earlier(shot->stepDeadline);
    }
    // A rest is timed only once its frame was presented, so a step can't fall due before the
    // player saw the one before it.
    if (const Rest* rest = encounter->rest.get(); rest != nullptr && rest->presented) {
        if (rest->stage == Rest::kDreaming) {
            // The dream's deadline is already in the clock's units and is compared directly, while
            // the pulse deadline below is in milliseconds and has to be converted.
            candidate = std::min(candidate, rest->dreamDeadline);
        } else if (rest->stage != kRestQuestion && rest->stage != kRestRefused && rest->stage != kRestRested) {
            earlier(rest->pulseDeadline);
        }
    }
    return candidate;
}

}  // namespace kestrin
