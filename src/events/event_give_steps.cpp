// The take-or-give kinds, GiveMulti with its lock picking and the two damage
// kinds: each drives a shared multi-step operation (take-then-give, the
// damage step) over one or more members and keeps its place in the execution
// state, so a copied suspended state resumes exactly where it stopped.
#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_damage_steps.h"
#include "events/event_flow_steps.h"
#include "events/event_give_step.h"
#include "events/event_party_steps.h"
#include "events/event_publication.h"
#include "events/event_values.h"
#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"

namespace kestrin {

namespace {

using GiveKind = VornEventExecutionErrorKind;

// Keeps event records that need several turns resumable. After a suspension a step function enters
// the same record again, finds its place in the execution state and goes on from there. TakeOrGive
// and its tested form loop over recipients, GiveMulti over value pairs, and much of the taking and
// giving is left to vornEventTakeThenGive. Progress must be stored with a suspension and cleared
// before the line advances, or a later record would resume from it. GiveMulti first deals with a
// lock, whose trap shares the damage state with the two damage kinds.
constexpr std::uint8_t kHitPointsAction = 8;
constexpr std::uint8_t kItemAction = 21;
constexpr std::uint8_t kGoldAction = 34;
constexpr std::uint8_t kGemsAction = 35;
constexpr std::uint8_t kFoodAction = 65;
constexpr std::uint8_t kRandomItemAction = 66;
constexpr std::uint8_t kEffectAction = 67;
constexpr std::uint8_t kQuestAction = 82;
constexpr std::uint8_t kRandomGoldAction = 100;
constexpr std::uint8_t kRandomGemsAction = 101;
constexpr std::uint8_t kRandomFoodAction = 106;
constexpr std::uint8_t kTestAtMostOpcode = 0x26;
constexpr std::uint8_t kTestTwoPairsOpcode = 0x1D;
constexpr std::size_t kLockDifficulty = 2;  // the map's unlock entry
constexpr std::uint32_t kTrapRoll = 1;
constexpr unsigned kPickedEffect = 10;
constexpr unsigned kFailedPickEffect = 21;
// Pending steps handed to suspend, which tell the resumption how to go on: a picked lock suspends
// with 0, a failed pick with 1 and an exhausted draw budget with 5.
constexpr std::uint32_t kAdvancedStep = 0;
constexpr std::uint32_t kEndingStep = 1;
constexpr std::uint32_t kDrawPauseStep = 5;

bool giveDetached(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

bool giveDrawsAllowed(const VornWorld& world) {
    return giveDetached(world) && world.session.gameplayRandom.has_value();
}

bool giveAnyOf(std::uint8_t action, std::initializer_list<std::uint8_t> actions) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// A suspension of the take-then-give step keeps the kind's progress, in the
// state and in the suspended copy of it.
void giveStoreProgress(VornEventStep& step, VornEventExecutionResult& result,
                       const VornEventGiveTakeProgress& progress) {
    step.state.giveTake = progress;
    // The suspended result carries its own state, filled before this point. Writing only to
    // step.state would let the resumption start with the old progress.
    if (auto* suspended = std::get_if<VornEventExecutionSuspended>(&result)) suspended->state.giveTake = progress;
}

VornEventStepOutcome giveFinish(VornEventStep& step, std::string_view name) {
    step.state.giveTake.reset();
    step.state.lineAdvanced = true;
    if (auto error = step.advanceSequentially(name)) return std::move(*error);
    return std::nullopt;
}

// The damage the two damage kinds and a lock's trap prepare for the damage
// step, which then runs over several turns on the same record.
void giveStartDamage(VornEventStep& step, std::int32_t amount, std::uint8_t type, std::uint32_t mask,
                     std::optional<std::uint64_t> member, bool allMembers) {
    VornEventExecutionState& state = step.state;
    VornTypedDamageCandidate candidate = step.world.prepareEventDamage(step.party, amount,
                                                                       static_cast<VornDamageType>(type), member,
                                                                       allMembers);
    candidate.presentEachHit = true;
    // Set targets mark the damage as started; the callers test them on re-entry so that amount and
    // type are not drawn a second time.
    state.damageTargets = VornEventDamageTargets{mask, 0, 0};
    state.damage = std::move(candidate);
    state.damageFresh = true;
    state.drawRandom = VornCombatRandom(*step.world.session.gameplayRandom);
}

// Every active member for the whole party, else the selected one.
std::uint32_t giveDamageMask(const VornEventStep& step) {
    const VornEventExecutionState& state = step.state;
    const std::size_t members = step.party.party.members.size();
    // Bits are party positions. Six members give 64 - 1 = 63, and a selected member 2 alone gives
    // 4. An empty party fails both tests and ends in the exception.
    if (state.allMembers && members > 0) return (1u << members) - 1u;
    if (state.selectedMember && *state.selectedMember < members) {
        return 1u << *state.selectedMember;
    }
    throw std::invalid_argument("Portrait effect has no selected recipient");
}

VornEventStepOutcome giveRunDamage(VornEventStep& step) {
    if (VornEventStepOutcome outcome = vornEventDamageStep(step)) return outcome;
    step.advanceUnchecked();
    return std::nullopt;
}

// The interaction object is a lock the party picks before GiveMulti gives.
bool giveLockedObject(VornEventStep& step) {
    const VornEventExecutionState& state = step.state;
    if (state.lockPicked || !state.selectedObject) return false;
    const std::int32_t id = step.world.effectiveObject(*state.selectedObject).spriteId;
    // Sprite 15 counts as a lock only on the Umbrane side; the other three do regardless of side.
    return id == 16 || id == 58 || id == 73 || (id == 15 && state.camera.map.side == VornSide::Umbrane);
}

// Lock step 0: a quarter of the attempts spring the trap on the picker, whose
// damage runs first.
VornEventStepOutcome giveLockTrap(VornEventStep& step, const VornEventLockProgress& lock) {
    VornEventExecutionState& state = step.state;
    // Targets already present mean the trap sprang on an earlier run, so the roll and the type are
    // not repeated while its damage is still running.
    if (!state.damageTargets) {
        if (step.drawEventRandom(1, 4) != kTrapRoll) return std::nullopt;
        const std::uint32_t type = step.drawEventRandom(0, 6);
        const std::uint8_t damage = step.world.map(state.camera.map).geometry.trapDamage;
        giveStartDamage(step, damage, static_cast<std::uint8_t>(type), 1u << lock.member, lock.member, false);
    }
    return vornEventDamageStep(step);
}

// Lock step 1: the pick, shown to the player; the same record runs again
// after a success, the event ends after a failure.
VornEventExecutionResult giveLockPick(VornEventStep& step, VornEventLockProgress lock) {
    VornEventExecutionState& state = step.state;
    VornPartyState& party = step.party;
    // Only the low byte of the map's entry counts, so the difficulty is 0 to 255. With 30 and a
    // thievery of 18, rolls of 12 to 20 succeed.
    const std::int32_t difficulty = step.world.map(state.camera.map).geometry.difficulties[kLockDifficulty] & 0xFF;
    const VornCharacter& picker = party.party.member(party.roster, lock.member);
    const bool success =
        VornCharacterRules::thievery(picker) + static_cast<std::int32_t>(step.drawEventRandom(1, 20)) >= difficulty;
    if (success) {
        const VornEventValueOwners owners{party, state.flags, state.camera, state.stepByte};
        // Looked up before lockPicked is set, so that a refusal leaves the lock unpicked.
        VornCombatInputs* inputs = VornEventValueAccess::inputs(owners, lock.member);
        if (inputs == nullptr) {
            return step.failure(GiveKind::UnsupportedExecutionContext, "Lock picking has no character inputs");
        }
        state.lockPicked = true;
        step.world.presentation.animatedObject = lock.object;
        // A negative level sum counts as 0. Level 10 against difficulty 30 earns 3000; the cast
        // keeps the low 16 bits, so level 50 against 200 adds 100000 - 65536 = 34464.
        const std::int32_t level = std::max(0, picker.levelPermanent + picker.levelTemporary);
        inputs->experience = inputs->experience + static_cast<std::uint16_t>(level * difficulty * 10);
    } else {
        // Undoes the frame 1 that GiveMulti set when the attempt began.
        step.world.presentation.objectFrames[lock.object] = 0;
    }
    step.interpreter.emitFmEffect(step.publication, success ? kPickedEffect : kFailedPickEffect);
    // Step 2 goes into the state before suspending, so that the suspended state has it; the
    // resumed record then skips trap and pick and starts the gives.
    lock.step = 2;
    lock.success = success;
    state.lockProgress = lock;
    VornPresentationRequest request;
    request.kind = VornPresentationKind::text;
    request.requirement = VornPresentationResponseRequirement::acknowledge;
    request.map = state.address.map;
    if (step.source != nullptr) request.source = *step.source;
    request.lockPicked = success;
    request.datumL = picker.name;
    return step.suspend(std::move(request), success ? kAdvancedStep : kEndingStep);
}

// The consequence draw of GiveMulti's rewards over the reward random source,
// filled from the world's retained state when empty; every draw's
// continuation goes back to the world.
VornConsequenceDraw giveRewardDraw(VornEventStep& step) {
    VornEventExecutionState& state = step.state;
    // Filled only when empty and then kept in the state, so a run resumed after a pause goes on in
    // the same sequence.
    if (!state.itemRandom) {
        const auto& retained = step.world.session.gameplayRandom;
        if (!retained.has_value()) throw std::invalid_argument("Event treasure has no Journey RNG");
        state.itemRandom = VornCombatRandom(*retained);
    }
    VornConsequenceDraw draw;
    // Points into the state: itemRandom must not be reset while the draw is in use, and the
    // callback must not outlive the step it refers to. The budget is a copy that the callers write
    // back to step.drawBudget.
    draw.random = &*state.itemRandom;
    draw.budget = step.drawBudget;
    draw.onDraw = [&step] { step.world.retainEventRandom(step.state.itemRandom->continuation()); };
    draw.fmEffect = step.fmForwarder();
    return draw;
}

// The draw budget of this run is spent: the same pair goes on after the
// acknowledgement.
VornEventExecutionResult giveDrawPause(VornEventStep& step) {
    // No field of the reward state is cleared here: itemGenerating, itemStep and a half-made
    // itemCandidate stay, so the resumed run skips the lock and enters the loop at the same pair.
    VornPresentationRequest request;
    request.kind = VornPresentationKind::continued;
    request.requirement = VornPresentationResponseRequirement::none;
    request.map = step.state.address.map;
    if (step.source != nullptr) request.source = *step.source;
    return step.suspend(std::move(request), kDrawPauseStep);
}

// With itemGenerating off, the next GiveMulti goes through the lock test again and starts at pair
// 0. lockPicked is left as it is.
void giveEndMulti(VornEventExecutionState& state) {
    state.itemGenerating = false;
    state.itemStep = 0;
    state.itemRandom.reset();
    state.itemCandidate.reset();
}

VornEventStepOutcome giveMultiFailure(VornEventStep& step) {
    return step.failure(GiveKind::UnsupportedOperationMode, "GiveMulti effect is not supported yet");
}

}  // namespace

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTakeOrGive& kind) {
    static constexpr std::string_view kName = "TakeOrGive";
    // Checked before values change, so a step that could not advance fails without having taken
    // anything.
    if (auto error = step.checkSequentialAdvance(kName)) return std::move(*error);
    VornEventExecutionState& state = step.state;
    const bool wholeParty = state.allMembers;
    const std::vector<std::uint64_t> recipients = step.eventRecipients();
    const VornEventValuePair& take = kind.pairs[0];
    const VornEventValuePair& give = kind.pairs[1];

    VornEventGiveTakeProgress progress;
    // The take action is part of the progress because the loop may set it to 0 for later members,
    // and a resumed run must keep that.
    progress.takeAction = take.action;
    if (state.giveTake) progress = *state.giveTake;
    for (std::uint32_t index = progress.target; index < recipients.size(); ++index) {
        progress.target = index;
        // Stage 2 at this point comes from a resumed run whose give was finished before its
        // portrait was shown; only the rules below are still to be applied.
        if (progress.stage != 2) {
            VornEventStepOutcome outcome = vornEventTakeThenGive(step, progress.takeAction, take.value, give.action,
                                                                 give.value, recipients[index], progress);
            if (outcome) {
                const auto* suspended = std::get_if<VornEventExecutionSuspended>(&*outcome);
                // Only a portrait needs its progress kept for another run of this record. The
                // shortage notice ends the event, and the step has already cleared the progress
                // for it.
                if (suspended != nullptr && suspended->request.kind == VornPresentationKind::portrait) {
                    giveStoreProgress(step, *outcome, progress);
                }
                return outcome;
            }
        }
        progress.stage = 0;
        const bool failed = progress.failed;
        const std::uint8_t taken = progress.takeAction;
        if (!wholeParty) {
            if (failed) {
                state.giveTake.reset();
                return step.complete();
            }
            return giveFinish(step, kName);
        }
        // Party-wide values are settled once for the whole party; a member
        // that had nothing lets the next one try.
        if (giveAnyOf(taken, {kGoldAction, kGemsAction, kFoodAction, kRandomGoldAction, kRandomGemsAction,
                              kRandomFoodAction})) {
            if (failed) {
                state.giveTake.reset();
                return step.complete();
            }
            return giveFinish(step, kName);
        }
        if (giveAnyOf(taken, {kHitPointsAction, kItemAction, kRandomItemAction})) {
            // One member's success is enough for the party. After a failed hit-point take the
            // action becomes 0, so the next member is not asked for hit points, and the later
            // rules, chosen by the give action, decide.
            if (!failed) return giveFinish(step, kName);
            if (give.action == kQuestAction || taken == kHitPointsAction) progress.takeAction = 0;
            continue;
        }
        if (give.action == kQuestAction) {
            if (!failed) return giveFinish(step, kName);
            progress.takeAction = 0;
            continue;
        }
        // A party-wide value given for one member already reaches the whole party, so going on
        // would give it once per member. Other gives, and failures, move on to the next member.
        if (step.partyWideValue(give.action) && !failed) return giveFinish(step, kName);
    }
    // Running out of members advances the line, even when the last of them had nothing to take.
    return giveFinish(step, kName);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTakeOrGiveTest& kind) {
    static constexpr std::string_view kName = "TakeOrGive";
    if (auto error = step.checkSequentialAdvance(kName)) return std::move(*error);
    VornEventExecutionState& state = step.state;
    const std::uint8_t opcode = step.source != nullptr ? step.source->opcode : 0;
    // The tests come first and the give directly after them: two tests put it at pairs[2], one at
    // pairs[1]. Without a source record the opcode reads 0, which means one test for equality.
    const std::size_t tests = opcode == kTestTwoPairsOpcode ? 2 : 1;
    const VornEventValuePair& give = kind.pairs[tests];
    const auto comparison =
        static_cast<std::uint32_t>(opcode == kTestAtMostOpcode ? VornEventComparison::AtMost : VornEventComparison::Equal);
    const std::vector<std::uint64_t> recipients = step.eventRecipients();
    const VornEventValueOwners owners{step.party, state.flags, state.camera, state.stepByte};
    const auto offset = static_cast<std::uint32_t>(step.source != nullptr ? step.source->offset : 0);

    VornEventGiveTakeProgress progress;
    // The first probe starts with the low 32 bits of the record's offset as residue. After a
    // suspension the residue is marked unknown, and a comparison that cannot be decided because of
    // it fails the step.
    VornEventResidue residue{VornEventResidue::kLowKnown, offset};
    if (state.giveTake) {
        progress = *state.giveTake;
        residue.state = VornEventResidue::kUnknown;
    }
    for (std::uint32_t index = progress.target; index < recipients.size(); ++index) {
        progress.target = index;
        const std::uint64_t position = recipients[index];
        // Only a member not yet started is tested. One resumed at stage 1 or 2 has already passed,
        // and a finished give may have changed the tested value.
        if (progress.stage == 0) {
            bool passes = true;
            for (std::size_t t = 0; t < tests && passes; ++t) {
                const VornEventValuePair& pair = kind.pairs[t];
                std::string message;
                VornEventRefusal refusal = 0;
                const std::optional<VornEventProbe> probe =
                    vornEventProbe(owners, pair.action, pair.value, position, message, &refusal);
                if (!probe) {
                    return step.failure(vornRefusalKind(refusal, GiveKind::UnsupportedConditionAction),
                                        message + " (action " + std::to_string(pair.action) + ", value " +
                                            std::to_string(pair.value) + ")");
                }
                const std::optional<bool> holds = vornEventCompare(*probe, residue, pair.value, comparison);
                if (!holds) {
                    return step.failure(GiveKind::UnsupportedConditionAction,
                                        "condition depends on an uninitialised original value");
                }
                // Each probe leaves its residue for the next, across tests and members, so the
                // order of probing matters.
                residue = vornEventAfterProbe(*probe, residue);
                passes = *holds;
            }
            if (!passes) continue;
            residue = {VornEventResidue::kUnknown, 0};
        }
        if (progress.stage != 2) {
            VornEventStepOutcome outcome = vornEventTakeThenGive(step, 0, 0, give.action, give.value, position, progress);
            if (outcome) {
                if (std::holds_alternative<VornEventExecutionSuspended>(*outcome)) {
                    giveStoreProgress(step, *outcome, progress);
                }
                return outcome;
            }
        }
        // Back to 0, or the next member would skip its tests.
        progress.stage = 0;
        // A quest item goes to the first member that passes.
        if (give.action == kQuestAction) break;
    }
    return giveFinish(step, kName);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventGiveMulti& kind) {
    VornEventExecutionState& state = step.state;
    VornWorld& world = step.world;
    if (!giveDetached(world)) {
        return step.failure(GiveKind::UnsupportedExecutionContext,
                            "GiveMulti publication is not supported yet in this context");
    }
    if (auto error = step.checkSequentialAdvance("GiveMulti")) return std::move(*error);
    // When the whole party is active, position 0 stands in: it picks the lock and is the position
    // passed to the gives.
    const std::uint64_t member = state.selectedMember && !state.allMembers ? *state.selectedMember : 0;

    // Set once the lock is dealt with, so that resuming in the middle of the pairs does not return
    // to it.
    if (!state.itemGenerating) {
        if (!state.lockProgress && giveLockedObject(step)) {
            if (!giveDrawsAllowed(world) || !step.party.gameplayContext.has_value() ||
                member >= step.party.party.members.size()) {
                return step.failure(GiveKind::UnsupportedExecutionContext,
                                    "GiveMulti lock picking requires a detached Event");
            }
            state.lockProgress = VornEventLockProgress{0, member, *state.selectedObject, false};
            world.presentation.objectFrames[*state.selectedObject] = 1;
        }
        if (state.lockProgress) {
            VornEventLockProgress lock = *state.lockProgress;
            // Step 0 stays in the state while trap damage suspends, so the next run returns here
            // to continue it; step 1 is stored only when the damage is over or no trap sprang.
            if (lock.step == 0) {
                if (VornEventStepOutcome outcome = giveLockTrap(step, lock)) return outcome;
                lock.step = 1;
                state.lockProgress = lock;
            }
            if (lock.step == 1) return giveLockPick(step, lock);
            state.lockProgress.reset();  // a success was shown: the gives follow
        }
        state.itemGenerating = true;
        state.itemStep = 0;
        state.itemRandom.reset();
    }

    VornTreasureStaging& staging = state.staging;
    for (; state.itemStep < kind.pairs.size(); ++state.itemStep) {
        const VornEventValuePair& pair = kind.pairs[state.itemStep];
        if (state.giveTake) {  // its give was shown: the pair is done
            state.giveTake.reset();
            continue;
        }
        const std::uint8_t action = pair.action;
        if (action == 0 && pair.value == 0) continue;
        if (action == kEffectAction) return giveMultiFailure(step);
        if (action == kGoldAction || action == kGemsAction) {
            step.stageCurrency(action, pair.value);
            continue;
        }
        if (action == kRandomGoldAction || action == kRandomGemsAction || action == kRandomFoodAction) {
            const std::optional<std::uint32_t> bound = vornEventWordDrawBound(pair.value);
            if (!bound) return giveMultiFailure(step);
            VornConsequenceDraw draw = giveRewardDraw(step);
            std::optional<std::uint32_t> amount;
            while (!amount && draw.budget > 0) amount = draw.draw(1, *bound);
            // Written back before the pause or the next pair, so later pairs in the same run share
            // what is left of the budget.
            step.drawBudget = draw.budget;
            if (!amount) return giveDrawPause(step);
            if (action == kRandomGoldAction) {
                staging.gold = staging.gold + *amount;
            } else if (action == kRandomGemsAction) {
                staging.gems = staging.gems + *amount;
            } else {
                // Food goes straight to the party, unlike gold and gems, which are staged; the sum
                // is kept to 16 bits.
                step.party.food = static_cast<std::uint16_t>(step.party.food + *amount);
            }
            continue;
        }
        if (action == kRandomItemAction) {
            if (pair.value < 1 || pair.value > 7) return giveMultiFailure(step);
            if (state.itemCategory != 0 && staging.full(VornRewardCategory::Miscellaneous)) {
                giveEndMulti(state);
                return step.complete();
            }
            // A candidate left by a draw pause is continued; making a new one would throw away the
            // work done so far.
            if (!state.itemCandidate) {
                std::optional<std::int32_t> forced;
                if (state.itemCategory != 0) forced = static_cast<std::int32_t>(state.itemCategory);
                state.itemCandidate = VornItemCandidate(pair.value, forced);
            }
            VornConsequenceDraw draw = giveRewardDraw(step);
            const bool finished = state.itemCandidate->service(draw);
            step.drawBudget = draw.budget;
            if (!finished) return giveDrawPause(step);
            const VornItemCandidate candidate = *state.itemCandidate;
            state.itemCandidate.reset();
            if (!staging.insert(static_cast<VornRewardCategory>(candidate.category), candidate.item)) {
                giveEndMulti(state);
                return step.complete();
            }
            continue;
        }
        VornEventGiveTakeProgress progress;
        VornEventStepOutcome outcome = vornEventTakeThenGive(step, 0, 0, action, pair.value, member, progress);
        if (outcome) {
            if (std::holds_alternative<VornEventExecutionSuspended>(*outcome)) {
                // Stage 2 means the give itself is done and only its portrait remains, so it can
                // be stored and the pair skipped on resuming. A hit-point give that suspends at
                // stage 1 is refused.
                if (progress.stage != 2) {
                    return step.failure(GiveKind::UnsupportedOperationMode, "GiveMulti HP grant is not supported yet");
                }
                giveStoreProgress(step, *outcome, progress);
            }
            return outcome;
        }
        // The give may have drawn from the world's random state on its own. Dropping the local
        // copy makes the next reward draw start from the current state; the old copy would repeat
        // numbers.
        state.itemRandom.reset();
        if (progress.failed) {
            giveEndMulti(state);
            return step.complete();
        }
    }
    giveEndMulti(state);
    // The check at the top already established that the line can advance.
    step.advanceUnchecked();
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventDamage& kind) {
    // Only the first run prepares the damage; re-entries go straight to the running step. The mask
    // is computed before anything is prepared, so a missing recipient throws with no damage
    // started.
    if (!step.state.damageTargets) {
        step.refreshSceneOnce();
        giveStartDamage(step, kind.amount, kind.damageType, giveDamageMask(step), step.state.selectedMember,
                        step.state.allMembers);
    }
    return giveRunDamage(step);
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventRandomDamage& kind) {
    if (!step.state.damageTargets) {
        step.refreshSceneOnce();
        if (kind.maximum < 1) {
            return step.failure(GiveKind::UnsupportedOperand, "RndDamage maximum below one divides by zero");
        }
        if (!giveDrawsAllowed(step.world)) {
            return step.failure(GiveKind::UnsupportedExecutionContext, "RndDamage draws require a detached Event");
        }
        // Drawn once and shared by the recipients in the mask; later runs find the targets set and
        // keep the amount. A maximum of 1 yields 1.
        const std::uint32_t amount = step.drawEventRandom(1, static_cast<std::uint32_t>(kind.maximum));
        giveStartDamage(step, static_cast<std::int32_t>(amount), kind.damageType, giveDamageMask(step),
                        step.state.selectedMember, step.state.allMembers);
    }
    return giveRunDamage(step);
}

}  // namespace kestrin
