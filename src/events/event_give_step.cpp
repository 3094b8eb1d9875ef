// The take-then-give step.
#include "events/event_give_step.h"

#include <string>
#include <utility>

#include "events/event_damage_steps.h"
#include "events/event_flow_steps.h"
#include "events/event_values.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/condition_time.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"

namespace kestrin {

namespace {

using Kind = VornEventExecutionErrorKind;

// Carries out one take and one give for a single party position. The take runs first, and the give
// follows only when it succeeded; a shortage suspends the step with a notice, and refusals become
// errors. Items go into the event's treasure staging, while days, years and random gold change the
// world or the party at once. Item generation and the day advance draw from a copy of the world's
// random state and write its continuation back. The outcome travels through the caller's progress
// record, which must come back unchanged on the call that follows a portrait.
constexpr std::uint8_t kHowMuchTake = 104;
constexpr std::uint8_t kHitPoints = 8;
constexpr std::uint8_t kItemGrant = 21;
constexpr std::uint8_t kUnsupportedGive = 25;
constexpr std::uint8_t kUnsupportedGiveToo = 82;
constexpr std::uint8_t kGeneratedItem = 66;
constexpr std::uint8_t kDays = 76;
constexpr std::uint8_t kYear = 85;
constexpr std::uint8_t kRandomGold = 100;

// Item grant amounts fall into ranges: 0 to 34 weapons, 35 to 48 armor, 49 to 59 accessories, 60
// to 81 refused, and quest items from 82 on. The boundaries must stay ascending, since grantedItem
// tests them in order.
constexpr std::uint32_t kFirstQuestItem = 82;
constexpr std::uint32_t kFirstMiscGrant = 60;
constexpr std::uint32_t kFirstArmor = 35;
constexpr std::uint32_t kFirstAccessory = 49;
constexpr std::uint32_t kHighestItemLevel = 7;
constexpr std::uint32_t kMinutesPerDay = 1440;
constexpr std::uint64_t kLongestEventTime = 32767;  // minutes: at most 22 days
constexpr std::uint32_t kDrawBudget = 64;
// Values of progress.stage. The callers compare with 2 themselves to recognise a finished step, so
// the number cannot change here alone.
constexpr std::uint32_t kStageDone = 2;
constexpr std::uint32_t kStagePortraitShown = 1;
constexpr std::uint32_t kEndAfterNotice = 1;  // pending step: the event completes

// Guards the draws in this file: the retained random state is optional, and dereferencing it while
// empty would be undefined behaviour.
bool detachedWithRandom(const VornWorld& world) {
    return world.detached && world.session.journeyMode == 0u && world.session.gameplayRandom.has_value();
}

bool detachedForEvent(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

// A grant of 0..59: the category and the id within it.
std::pair<VornRewardCategory, std::uint8_t> grantedItem(std::uint32_t amount) {
    // Ids restart in each category: 36 becomes armor 1 and 50 accessory 1. The bounds 35 and 49
    // themselves become id 0, which the grant reports as failed.
    if (amount < kFirstArmor) return {VornRewardCategory::Weapons, static_cast<std::uint8_t>(amount)};
    if (amount < kFirstAccessory) return {VornRewardCategory::Armor, static_cast<std::uint8_t>(amount - kFirstArmor)};
    return {VornRewardCategory::Accessories, static_cast<std::uint8_t>(amount - kFirstAccessory)};
}

VornItem plainItem(std::uint8_t id) {
    VornItem item;
    item.id = id;
    return item;
}

// A take or give that the value operations refused.
VornEventExecutionError valueRefusal(const VornEventStep& step, const VornEventValueResult& result) {
    return step.failure(vornRefusalKind(result.refusal, Kind::UnsupportedOperationMode), result.message);
}

}  // namespace

VornEventStepOutcome vornEventTakeThenGive(VornEventStep& step, std::uint8_t takeMode, std::uint32_t takeAmount,
                                           std::uint8_t giveMode, std::uint32_t giveAmount, std::uint64_t position,
                                           VornEventGiveTakeProgress& progress) {
    VornEventExecutionState& state = step.state;
    VornPartyState& party = step.party;
    VornWorld& world = step.world;
    const VornEventValueOwners owners{party, state.flags, state.camera, state.stepByte};
    const auto unsupported = [&step](std::string message) {
        return step.failure(Kind::UnsupportedOperationMode, std::move(message));
    };
    const auto done = [&progress](bool failed) -> VornEventStepOutcome {
        progress.failed = failed;
        progress.stage = kStageDone;
        return std::nullopt;
    };
    // Roster number of the member at this position. A position beyond the party gives kSize, which
    // the hit-point case rejects before shifting by it.
    const std::uint32_t member = position < party.party.members.size()
                                     ? std::uint32_t{party.party.members[position].get()}
                                     : static_cast<std::uint32_t>(VornRoster::kSize);

    // Second call after the portrait: the take was already made before the suspension, so this
    // must return before reaching it again.
    if (progress.stage == kStagePortraitShown) {
        (void)vornEventGive(owners, kHitPoints, giveAmount, position);
        return done(false);
    }
    if (state.camera.map.side != state.address.map.side) {
        return step.failure(Kind::UnsupportedExecutionContext, "TakeOrGive requires one side");
    }

    // A take of amount 0 is refused except for mode 104, which goes on to the take below; a give
    // of 104 with amount 0 is then dropped too.
    if (takeMode != 0 && takeAmount == 0) {
        if (takeMode != kHowMuchTake) return unsupported("TakeOrGive HowMuch is not supported yet");
        if (giveAmount == 0 && giveMode == kHowMuchTake) giveMode = 0;
    } else if (takeMode == giveMode && takeAmount == giveAmount) {
        // Amount 0 can only come with mode 0 here, because the branch above caught the other
        // modes; there is nothing to give.
        if (takeAmount == 0) {
            giveMode = 0;
        } else {
            // Equal non-zero pairs mean a random take: the value only sets the upper bound of the
            // draw, and nothing is given in return.
            const std::optional<std::uint32_t> bound = vornEventWordDrawBound(takeAmount);
            if (!bound) return unsupported("TakeOrGive random take of a zero word divides by zero");
            if (!detachedWithRandom(world)) return unsupported("TakeOrGive random take is not supported in this context");
            // The drawn amount itself (1 to 32768): read back as a signed
            // 16-bit value, a draw of 32768 would take 0xFFFF8000.
            takeAmount = step.drawEventRandom(1, *bound);
            giveMode = 0;
            giveAmount = 0;
        }
    }

    const VornEventValueResult taken = vornEventTake(owners, takeMode, takeAmount, position);
    switch (taken.status) {
    case VornEventValueResult::kDone: break;
    case VornEventValueResult::kNothingToTake: return done(true);
    case VornEventValueResult::kNotEnough: {
        state.giveTake.reset();
        VornPresentationRequest request;
        request.kind = VornPresentationKind::text;
        request.requirement = VornPresentationResponseRequirement::acknowledge;
        request.map = state.address.map;
        if (step.source != nullptr) request.source = *step.source;
        request.datumD = taken.shortage;
        return step.suspend(std::move(request), kEndAfterNotice);
    }
    default: return valueRefusal(step, taken);
    }

    VornTreasureStaging& staging = state.staging;
    switch (giveMode) {
    case kHitPoints:
        // The mask holds roster bits: member 3 tests the value 8. With the bit set the hit points
        // are given at once; otherwise stage 1 is recorded first, so that the next call knows the
        // take is behind it.
        if (member < VornRoster::kSize && (state.portraitMask & (std::uint32_t{1} << member)) == 0) {
            progress.stage = kStagePortraitShown;
            return step.portraitEffectOnce(member);
        }
        (void)vornEventGive(owners, kHitPoints, giveAmount, position);
        return done(false);
    case kItemGrant: {
        if (giveAmount >= kFirstQuestItem) {
            // Both checks come before the grant, so a refusal grants nothing. The item is then
            // also staged as a weapon entry, and that insert alone decides failed.
            const auto index = VornQuestItems::indexForItemId(giveAmount);
            if (!index) return unsupported("Event quest item is outside the shared quest items");
            if (position >= party.party.members.size()) {
                return step.failure(Kind::EmptyParty, "Event quest item requires an active party member");
            }
            party.questItems.eventGrant(*index);
            return done(!staging.insert(VornRewardCategory::Weapons, plainItem(static_cast<std::uint8_t>(giveAmount))));
        }
        if (giveAmount >= kFirstMiscGrant) return unsupported("Event Misc item grant is not supported yet");
        const auto [category, id] = grantedItem(giveAmount);
        if (id == 0) return done(true);
        return done(!staging.insert(category, plainItem(id)));
    }
    case kUnsupportedGive:
    case kUnsupportedGiveToo: return unsupported("Event give mode is not supported yet");
    case kGeneratedItem: {
        if (giveAmount < 1 || giveAmount > kHighestItemLevel || !detachedWithRandom(world)) {
            return unsupported("Event item generation is not supported in this context");
        }
        // With a category set, a full miscellaneous list ends the give before drawing, so this
        // failure leaves the random state as it was.
        if (state.itemCategory != 0 && staging.full(VornRewardCategory::Miscellaneous)) return done(true);
        std::optional<std::int32_t> kind;
        if (state.itemCategory != 0) kind = static_cast<std::int32_t>(state.itemCategory);
        VornItemCandidate candidate(giveAmount, kind);
        VornCombatRandom random(*world.session.gameplayRandom);
        vornServiceToEnd(candidate, random, kDrawBudget, step.fmForwarder());
        // Written back before the insert: the draws count as used even when the staging does not
        // accept the item.
        world.retainEventRandom(random.continuation());
        return done(!staging.insert(static_cast<VornRewardCategory>(candidate.category), candidate.item));
    }
    case kDays: {
        // Widened to 64 bits so that a large day count cannot wrap under the limit. 22 days are
        // 31680 minutes and pass; 23 are 33120 and are refused.
        const std::uint64_t minutes = std::uint64_t{giveAmount} * kMinutesPerDay;
        if (minutes > kLongestEventTime || !detachedWithRandom(world) || !party.gameplayContext.has_value()) {
            return unsupported("Event time advance is not supported in this context");
        }
        VornPartyLanes<VornCharacter> members;
        VornPartyLanes<VornCombatInputs> inputs;
        if (vornEventPartyLanes(party, members, inputs)) {
            return unsupported("Event time advance has no character inputs");
        }
        std::optional<VornServiceEconomy> economy;
        if (party.serviceEconomy.has_value()) economy = *party.serviceEconomy;
        VornConditionTimeCandidate candidate(*party.gameplayContext, minutes, members, inputs, economy,
                                             VornTimeMode::EventScript, VornTimeCall::CalendarOnly);
        VornCombatRandom random(*world.session.gameplayRandom);
        vornServiceToEnd(candidate, random, kDrawBudget, step.fmForwarder());
        world.retainEventRandom(random.continuation());
        world.publishEventTime(party, candidate);
        return done(false);
    }
    case kYear:
        if (!detachedForEvent(world) || !party.gameplayContext.has_value()) {
            return unsupported("Event year change requires a detached Event");
        }
        world.applyEventYear(party, state.flags, giveAmount);
        return done(false);
    case kRandomGold: {
        // The bound, the context and the purse are checked before the draw, so a refused gift uses
        // up no random number.
        const std::optional<std::uint32_t> bound = vornEventWordDrawBound(giveAmount);
        if (!bound) return unsupported("Event random gold of a zero word divides by zero");
        if (!detachedWithRandom(world) || !party.purse.has_value()) {
            return unsupported("Event random gold is not supported in this context");
        }
        // The drawn amount itself: read back as a signed 16-bit value, a
        // draw of 32768 would turn the gift into a loss.
        const std::uint32_t gold = step.drawEventRandom(1, *bound);
        party.purse->gold = party.purse->gold.get() + gold;
        return done(false);
    }
    default: {
        const VornEventValueResult given = vornEventGive(owners, giveMode, giveAmount, position);
        if (given.status != VornEventValueResult::kDone) return valueRefusal(step, given);
        // Called for its effect on progress: stage 2 has to be set before the portrait suspends
        // the step, so that a caller that stores it skips the give on resuming and does not repeat
        // it.
        done(false);
        if (given.portraitCue) return step.portraitEffectOnce(member);
        return std::nullopt;
    }
    }
}

}  // namespace kestrin
