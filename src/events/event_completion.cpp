// How every event that ends normally ends: the treasure it staged is handed
// out one presentation at a time and its money credited, a picked chest is
// opened, a search that did nothing says so once, the treasure still pending
// goes to the world, and the completed result carries camera, flags, counts
// and ending back. Each stage lives in the execution state, so a suspended
// delivery resumes where it stopped.
#include <stdexcept>
#include <utility>

#include "events/event_publication.h"
#include "events/event_step.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/treasure_staging.h"

namespace kestrin {

namespace {

// Ends an event in stages kept in the execution state's delivery phase. vornEventCompletion starts
// the delivery of staged treasure, suspends after each step, and moves on by one step per answer;
// once the delivery is finished it credits the money and calls finalStep. With nothing staged it
// goes to finalStep at once. That step opens the chest, may show one last notice, publishes the
// remaining treasure to the world and builds the result. Delivery, money and staging each have two
// paths, one through the publication and its guard, one directly on the party and world.
constexpr std::uint32_t kCompletionStep = 4;
constexpr std::uint32_t kCredited = 5;  // after VornDeliveryPhase::Finished
constexpr std::uint32_t kDeliveryTransitionValue = 148126;
constexpr unsigned kNothingFoundEffect = 21;
constexpr std::uint8_t kAutomaticCellBit = 0x10;

const char* const kCapacityWarning =
    "Reward capacity warning\nAll four category tails are full across active members.\n"
    "Remaining items will be lost. Gold and gems are still credited.\nSpace / Enter / Escape: continue";

bool detachedEvent(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

// The journey path: the party's world-flag bank marks a party the publication
// delivers against.
bool publicationDelivers(const VornEventStep& step) {
    return step.publication != nullptr && step.party.worldFlags.has_value();
}

std::optional<std::size_t> chosenPosition(const VornTreasureStaging& staging) {
    // The recipient counts from 1, with 0 for no choice: recipient 3 is party position 2.
    if (staging.recipient == 0) return std::nullopt;
    return static_cast<std::size_t>(staging.recipient - 1);
}

bool sameStaging(const VornTreasureStaging& a, const VornTreasureStaging& b) {
    // Every field that should reach the world has to be compared here. publishStaging returns
    // early on equality, so a difference in an uncompared field would not be published.
    return a.gold == b.gold && a.gems == b.gems && a.ready == b.ready && a.recipient == b.recipient &&
           a.weapons == b.weapons && a.armor == b.armor && a.accessories == b.accessories &&
           a.miscellaneous == b.miscellaneous;
}

// One plain delivery operation over the state's delivery fields.
template <typename Operation>
void deliverPlainly(VornEventStep& step, Operation operation) {
    VornEventExecutionState& state = step.state;
    VornTreasureDelivery delivery;
    // The operation works on a local copy of receipt, phase and cursor, which is written back only
    // after it returns. If it throws, these three fields keep their old values.
    delivery.receipt = state.rewardReceipt;
    delivery.phase = static_cast<VornDeliveryPhase>(state.deliveryPhase.get());
    delivery.cursor = state.deliveryEntry;
    operation(delivery, chosenPosition(state.staging), VornRewardCue(step.fmForwarder()));
    state.rewardReceipt = delivery.receipt;
    state.deliveryPhase = static_cast<std::uint32_t>(delivery.phase.get());
    state.deliveryEntry = delivery.cursor;
}

void creditMoney(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    VornPartyState& party = step.party;
    if (publicationDelivers(step)) {
        const VornEventPublication& publication = *step.publication;
        // Both checks come before the purse is touched, so a failure leaves the money as it was.
        publication.check();
        publication.validateRewardPrefix(state, publication.history.size());
        if (party.purse.has_value()) {
            std::optional<VornPurse>& kept = publication.guard->partyPreimage.purse;
            // The credit is computed on the guard's stored purse, with an absent one counted as a
            // default purse. Only gold and gems are then copied to the party, so the rest of the
            // party's purse keeps its current values.
            kept = vornCreditTreasure(kept.value_or(VornPurse{}), state.staging);
            VornPurse purse = *party.purse;
            purse.gold = kept->gold.get();
            purse.gems = kept->gems.get();
            party.purse = purse;
        }
        publication.guard->renew();
        return;
    }
    // A party without a purse gets no money, and that is not an error.
    if (party.purse.has_value()) party.purse = vornCreditTreasure(*party.purse, state.staging);
}

// The treasure the world keeps pending once the event is over.
void publishStaging(VornEventStep& step, bool delivered) {
    VornEventExecutionState& state = step.state;
    // Delivered treasure leaves an empty staging; undelivered staging is kept as it is. A held
    // base, where there is one, replaces either of them in the next step.
    VornTreasureStaging staging = delivered ? VornTreasureStaging{} : state.staging;
    if (state.baseHeldTreasure) staging = state.treasureBase;
    // The recipient comes from the event's staging in every case, so the choice survives even when
    // the treasure itself was emptied or replaced.
    staging.recipient = state.staging.recipient.get();
    VornWorld& world = step.world;
    // An unchanged staging returns before the revision is raised, and on the publication path
    // before the hook and the guard checks run.
    if (sameStaging(staging, world.activeStaging->staging)) return;
    if (publicationDelivers(step)) {
        const VornEventPublication& publication = *step.publication;
        if (publication.rewardHook) publication.rewardHook();
        // Tested after the hook, so a change the hook made to what the guard watches is noticed
        // before the world is written.
        if (!publication.guard->current()) {
            // The mark is set before the throw so that it outlasts the exception.
            publication.guard->poisoned = true;
            throw std::logic_error("preparation owner preimage changed");
        }
        publication.validateRewardPrefix(state, publication.history.size());
        if (publication.guard->world != &world) {
            publication.guard->poisoned = true;
            throw std::logic_error("Event treasure owner changed");
        }
        world.activeStaging->staging = staging;
        ++world.activeStaging->revision;
        // Renewed only after both staging and revision are written, since both belong to the new
        // state.
        publication.guard->renew();
        return;
    }
    world.activeStaging->staging = staging;
    ++world.activeStaging->revision;
}

VornEventExecutionResult finalStep(VornEventStep& step, bool delivered) {
    VornEventExecutionState& state = step.state;
    VornWorld& world = step.world;
    // finalStep can run twice when the notice below suspends it. Setting the flag first makes the
    // chest, the scene hook and the notice happen only on the first pass.
    if (!state.completionStarted) {
        state.completionStarted = true;
        if (state.lockPicked && state.selectedObject) world.applyOpenChest(*state.selectedObject);
        state.lockPicked = false;
        if (step.interpreter.sceneHook) step.interpreter.sceneHook(world, state.camera, false);
        // Concerns a selected object whose event advanced no line. Without a direction mismatch
        // the player gets a notice to acknowledge; with one there is at most a sound and
        // completion goes on at once.
        if (!state.lineAdvanced && state.selectedObject) {
            if (!state.directionMismatch) {
                VornPresentationRequest request;
                request.kind = VornPresentationKind::nothingHere;
                request.requirement = VornPresentationResponseRequirement::acknowledge;
                request.map = state.camera.map;
                if (step.source != nullptr) request.source = *step.source;
                // Returns before the staging is published; that happens on the next pass, after
                // the answer, when the flag skips this block.
                return step.suspend(std::move(request), kCompletionStep);
            }
            const std::optional<VornCellSample> cell =
                world.sampleCell(state.camera.map, state.camera.x, state.camera.y);
            // The sound needs a cell that can be sampled and has bit 0x10 clear. Flags of 0x30
            // stay silent, flags of 0x20 play it.
            if (cell && cell->cell != nullptr && (cell->cell->rawFlags & kAutomaticCellBit) == 0) {
                step.interpreter.emitFmEffect(step.publication, kNothingFoundEffect);
            }
        }
    }
    // Reached on the pass that completes the event, so the world's staging changes just before the
    // result is returned.
    publishStaging(step, delivered);
    VornEventExecutionCompleted completed;
    completed.camera = state.camera;
    completed.flags = state.flags;
    completed.instructions = state.dispatchCount;
    completed.inputClearCount = state.inputClearCount;
    completed.inputClearCode = state.inputClearCode;
    completed.ending = state.ending;
    completed.relocated = state.relocated;
    return completed;
}

VornPresentationRequest deliveryRequest(const VornEventStep& step) {
    const VornEventExecutionState& state = step.state;
    // Detached events get the kind and step without the built-in warning or receipt text; the
    // other fields are the same for both.
    const bool detached = detachedEvent(step.world);
    VornPresentationRequest request;
    request.requirement = VornPresentationResponseRequirement::acknowledge;
    request.map = state.address.map;
    if (step.source != nullptr) request.source = *step.source;
    // The default for phases the switch does not single out. Only the capacity warning changes the
    // kind.
    request.kind = VornPresentationKind::treasureNext;
    switch (static_cast<VornDeliveryPhase>(state.deliveryPhase.get())) {
    case VornDeliveryPhase::CapacityWarning:
        request.kind = VornPresentationKind::treasureFirst;
        if (!detached) request.text = kCapacityWarning;
        break;
    case VornDeliveryPhase::ItemDelivered: request.treasureStep = 1; break;
    case VornDeliveryPhase::ItemSorted: request.treasureStep = 10; break;
    case VornDeliveryPhase::Finished:
        if (!detached) request.text = vornRewardReceiptText(state.rewardReceipt, step.party.roster);
        break;
    default: break;
    }
    return request;
}

}  // namespace

VornEventExecutionResult vornEventCompletion(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    if (step.publication != nullptr) step.publication->execution(state);
    // The pending request names the instruction the delivery belongs to.
    std::optional<VornEventSourceLocation> answered;
    if (state.pending) {
        // The source is copied out because the reset below destroys the request that holds it,
        // while the requests built later in this call still read it. A source set by the caller
        // takes precedence.
        answered = state.pending->request.source;
        if (step.source == nullptr) step.source = &*answered;
        state.pending.reset();
    }
    const std::uint32_t stage = state.deliveryPhase;
    const VornTreasureStaging& staging = state.staging;
    if (stage == static_cast<std::uint32_t>(VornDeliveryPhase::NotStarted)) {
        // Money alone or the ready mark alone is enough to start a delivery. With neither, the
        // event ends without a treasure presentation, and the same test leads back to finalStep
        // after the notice is answered.
        if (staging.gold == 0u && staging.gems == 0u && !staging.ready) return finalStep(step, false);
        step.refreshScene(false);
        // Counted once per delivery, at its start; later steps don't come through this branch.
        ++state.inputClearCount;
        state.inputClearCode = kDeliveryTransitionValue;
        if (publicationDelivers(step)) {
            // True begins the delivery; the later call with false advances it.
            step.publication->advanceRewardDelivery(state, step.party, true);
        } else {
            deliverPlainly(step, [&](VornTreasureDelivery& delivery, std::optional<std::size_t> chosen,
                                     const VornRewardCue& cue) {
                vornBeginTreasureDelivery(delivery, state.staging, step.party, chosen, cue);
            });
        }
    } else if (stage == static_cast<std::uint32_t>(VornDeliveryPhase::Finished)) {
        // Runs on the answer to the Finished presentation, so the money arrives after the last
        // delivery screen. If the credit throws, the stage stays at Finished.
        creditMoney(step);
        // Set before finalStep because that may suspend with its notice. The answer then finds the
        // credited stage and skips creditMoney, which would otherwise pay the same gold and gems
        // twice.
        state.deliveryPhase = kCredited;
        return finalStep(step, true);
    } else if (stage == kCredited) {
        return finalStep(step, true);
    } else if (publicationDelivers(step)) {
        step.publication->advanceRewardDelivery(state, step.party, false);
    } else {
        deliverPlainly(step, [&](VornTreasureDelivery& delivery, std::optional<std::size_t> chosen,
                                 const VornRewardCue& cue) {
            vornAdvanceTreasureDelivery(delivery, step.party, chosen, cue);
        });
    }
    // The request is built after the step has moved, so it shows the phase just reached, not the
    // one that was answered.
    return step.suspend(deliveryRequest(step), kCompletionStep);
}

}  // namespace kestrin
