// The treasure of monsters killed outside combat: once nothing else goes on,
// the journey hands what they left in the world's treasure staging to the
// party in a transaction of its own (journey phase 9), entry by entry as the
// party model's delivery lays it out, then credits the gold and gems and
// empties the staging.
#include <stdexcept>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/treasure_staging.h"

namespace kestrin {

namespace {

constexpr VornCombatBoundary::Work kRewardWork = VornCombatBoundary::Work::TreasureDelivery;
constexpr std::uint32_t kDefeatedPhase = 10;  // the combat phase of the party's defeat
constexpr auto kRetiredKind = static_cast<std::uint32_t>(VornCombatOperation::Began);

// The staging's recipient byte: 0 for anyone, else a lane number plus one.
std::optional<std::size_t> rewardRecipient(const VornTreasureStaging& staging) {
    // A byte of 3 names lane 2. Zero has to be tested first, because subtracting one from it would
    // not give a lane.
    const std::uint8_t byte = staging.recipient.get();
    if (byte == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(byte - 1);
}

}  // namespace

// The callback captures this flow, so it must not outlive it. Beginning and advancing a delivery
// each build a fresh one.
VornRewardCue VornEncounterFlow::rewardCue() {
    return [this](std::uint32_t effect) { fmEffect(effect); };
}

// The early refusals return false and change nothing. From the ticket check on, a mismatch throws,
// and once busy is set a failure also closes the journey before the exception travels on.
bool VornEncounterFlow::beginMonsterReward() {
    if (rewardActive || combat || busy || failed || regionalAction || projectileInFlight() ||
        encounterState.pendingSteps != 0u) {
        return false;
    }
    // An engagement blocks the delivery, except while a transition is pending because nobody in
    // the party can act.
    if (encounterState.engagement != 0u &&
        (!transitionPending || encounterState.cause.get() != VornEncounterStop::NobodyActs)) {
        return false;
    }
    // A shot that is already finishing may stay in its slot, which is why the acknowledgement has
    // two phases to choose from.
    if ((shoot && !shoot->finishing) || !boundary.quiet()) {
        return false;
    }
    const VornTreasureStaging& staged = world.activeStaging->staging;
    if (!staged.ready.get() && staged.gold.get() == 0 && staged.gems.get() == 0) {
        return false;
    }
    // After the party's defeat no delivery starts, and the staging stays as it is.
    if (transitionPending && retiredResult.operation == kRetiredKind && retiredResult.phase == kDefeatedPhase) {
        return false;
    }
    {
        // One occupied slot in the camera's view is enough to postpone the treasure.
        const VornActorView view = classifyCameraActors(*guard);
        for (const auto& slot : view.slots) {
            if (slot.has_value()) {
                return false;
            }
        }
    }
    if (!current(ticket()) || !journeyCapacity()) {
        throw std::logic_error("Stale monster delivery");
    }
    busy = true;
    try {
        checkGuard();
        const VornTreasureStaging staging = world.activeStaging->staging;
        // The rules prepare a copy, so the delivery member is replaced only after the preparation
        // and the boundary hold have both gone through.
        VornTreasureDelivery prepared = delivery;
        vornBeginTreasureDelivery(prepared, staging, party, rewardRecipient(staging), rewardCue());
        // Kept for the acknowledgement, which checks the staging against this revision before it
        // credits anything.
        rewardRevision = world.activeStaging->revision;
        rewardWork = boundary.hold(kRewardWork);
        world.session.journeyPhase = kRewardPhase;
        delivery = prepared;
        rewardActive = true;
        world.session.worldGeneration = world.session.worldGeneration.get() + 1;
        ++flowGeneration;
        retainJourney();
        busy = false;
        return true;
    } catch (...) {
        busy = false;
        closeJourney();
        throw;
    }
}

void VornEncounterFlow::advanceMonsterReward() {
    if (!rewardActive || busy || !current(ticket()) || !journeyCapacity() ||
        delivery.phase.get() == VornDeliveryPhase::Finished) {
        throw std::logic_error("Stale monster treasure phase");
    }
    busy = true;
    try {
        checkGuard();
        // Unlike the beginning, this advances the delivery member itself. One call makes one
        // advance, and a finished delivery must be acknowledged instead.
        vornAdvanceTreasureDelivery(delivery, party, rewardRecipient(world.activeStaging->staging), rewardCue());
        world.session.worldGeneration = world.session.worldGeneration.get() + 1;
        ++flowGeneration;
        retainJourney();
        busy = false;
    } catch (...) {
        busy = false;
        closeJourney();
        throw;
    }
}

void VornEncounterFlow::acknowledgeMonsterReward() {
    if (!rewardActive || delivery.phase.get() != VornDeliveryPhase::Finished || busy || !current(ticket()) ||
        !journeyCapacity()) {
        throw std::logic_error("Stale monster receipt");
    }
    busy = true;
    try {
        checkGuard();
        VornTreasureStagingState& staging = *world.activeStaging;
        staging.check(rewardRevision);
        // A party without a purse is credited onto an empty one. This has to happen before the
        // staging is replaced below, since the amounts are read from it.
        const VornPurse credited =
            vornCreditTreasure(party.purse.has_value() ? *party.purse : VornPurse{}, staging.staging);
        party.purse = credited;
        VornTreasureStaging emptied;
        // The recipient byte is the one value carried over into the emptied staging.
        emptied.recipient = staging.staging.recipient.get();
        staging.staging = emptied;
        ++staging.revision;
        rewardActive = false;
        // A finishing shot that was admitted at the beginning gets its own phase back; otherwise
        // the journey returns to holding the frame.
        world.session.journeyPhase = shoot ? kShootPhase : kFrameHoldPhase;
        boundary.release(kRewardWork, rewardWork);
        rewardWork = 0;
        world.session.worldGeneration = world.session.worldGeneration.get() + 1;
        ++flowGeneration;
        retainJourney();
        busy = false;
    } catch (...) {
        busy = false;
        closeJourney();
        throw;
    }
}

}  // namespace kestrin
