// The damage step, the portrait stage presentation and the shared step
// operations around them (portraitEffectOnce, stageCurrency, partyWideValue).
#include "events/event_damage_steps.h"

#include <array>
#include <algorithm>

#include "model/party_state.h"
#include "model/world.h"
#include "rules/consequence_draw.h"
#include "rules/typed_damage.h"

namespace kestrin {

namespace {

// Carries damage to the party through a chain of suspensions and offers small helpers for
// portraits, staged currency and code lookup. The stage in the damage record tells a new run where
// the last one stopped, so it is written before each portrait suspension. Those suspensions resume
// with kResumeSameRecord, which brings control back to the same record and so back into
// vornEventDamageStep. The damage record, the candidate and the random source must be set
// beforehand and are dropped together at the end.
constexpr std::uint32_t kResumeSameRecord = 6;  // pending step: the record runs again
constexpr std::uint32_t kGoldCode = 34;
constexpr std::array<std::uint32_t, 8> kPartyWideCodes = {21, 34, 35, 65, 66, 100, 101, 106};

VornPresentationRequest stepRequest(const VornEventStep& step, VornPresentationKind kind) {
    VornPresentationRequest request;
    request.kind = kind;
    request.requirement = VornPresentationResponseRequirement::none;
    request.map = step.state.address.map;
    if (step.source != nullptr) request.source = *step.source;
    return request;
}

}  // namespace

VornEventExecutionResult vornEventPortraitStage(VornEventStep& step, VornEventPortraitStage stage,
                                               std::uint32_t member, std::uint32_t effect) {
    if (step.interpreter.sceneHook) step.interpreter.sceneHook(step.world, step.state.camera, false);
    VornPresentationRequest request = stepRequest(step, VornPresentationKind::portrait);
    request.datumH = VornPresentationTriple{{static_cast<std::uint32_t>(stage), member, effect}};
    return step.suspend(std::move(request), kResumeSameRecord);
}

VornEventStepOutcome vornEventDamageStep(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    VornEventDamageTargets& record = state.damageTargets.value();
    if (record.stage == static_cast<std::uint32_t>(VornEventPortraitStage::Finished)) {
        // The local record refers into damageTargets, so it must not be used after this reset.
        state.damageTargets.reset();
        state.damage.reset();
        state.drawRandom.reset();
        return std::nullopt;
    }
    // value() throws std::bad_optional_access on an empty optional, so the candidate and the
    // random source have to be in place by now.
    VornTypedDamageCandidate& candidate = state.damage.value();
    VornCombatRandom& random = state.drawRandom.value();
    const auto effect = static_cast<std::uint32_t>(candidate.hitFrame);
    // A run that finds Hit comes after the hit portrait. Setting the stage back to 0 keeps a later
    // run, after a pause for the budget, from acknowledging the same hit twice.
    if (record.stage == static_cast<std::uint32_t>(VornEventPortraitStage::Hit)) {
        candidate.acknowledged = true;
        record.stage = 0;
    }
    for (;;) {
        VornConsequenceDraw draw;
        draw.random = &random;
        draw.budget = step.drawBudget;
        draw.fmEffect = step.fmForwarder();
        const bool done = candidate.service(draw);
        // The remainder is written back, so the passes of one run share a single budget instead of
        // each getting a full one.
        step.drawBudget = draw.budget;
        // Every pass publishes: a state stopped at any pause already shows
        // the members dealt with so far.
        step.world.publishEventDamagePrefix(step.party, candidate, random.continuation(), false);
        // Completion is tested before the announcement, so a pass that reports both shows the
        // Finished stage.
        if (done) {
            record.stage = static_cast<std::uint32_t>(VornEventPortraitStage::Finished);
            return vornEventPortraitStage(step, VornEventPortraitStage::Finished, 0, effect);
        }
        if (candidate.announced) {
            record.stage = static_cast<std::uint32_t>(VornEventPortraitStage::Hit);
            return vornEventPortraitStage(step, VornEventPortraitStage::Hit, candidate.announcedMember, effect);
        }
        // A hit that was applied without an announcement goes round again on the remaining budget.
        if (!candidate.hitApplied) break;
    }
    // The budget is spent: a frame passes, and the next run goes on with a
    // fresh one.
    return step.suspend(stepRequest(step, VornPresentationKind::continued), kResumeSameRecord);
}

VornEventStepOutcome VornEventStep::portraitEffectOnce(std::uint32_t rosterIndex) {
    if (rosterIndex >= VornRoster::kSize) return std::nullopt;
    // Index 3 gives bit 8: a mask of 0 becomes 8, and the next call for index 3 returns nothing.
    const std::uint32_t bit = std::uint32_t{1} << rosterIndex;
    if ((state.portraitMask & bit) != 0) return std::nullopt;
    // Marked before the suspension, because the same record runs again afterwards and would
    // otherwise show the portrait once more.
    state.portraitMask |= bit;
    return vornEventPortraitStage(*this, VornEventPortraitStage::BeforeGift, rosterIndex, 0);
}

void VornEventStep::stageCurrency(std::uint32_t code, std::uint32_t amount) {
    // Every code except 34 is added to the gems, so the caller has to pass currency codes only.
    if (code == kGoldCode) {
        state.staging.gold = state.staging.gold.get() + amount;
    } else {
        state.staging.gems = state.staging.gems.get() + amount;
    }
}

bool VornEventStep::partyWideValue(std::uint32_t code) {
    return std::find(kPartyWideCodes.begin(), kPartyWideCodes.end(), code) != kPartyWideCodes.end();
}

}  // namespace kestrin
