// The world's side of the events that hurt the party, let days pass or turn
// the year: a typed-damage candidate built from the party, the publication of
// what a serviced damage or time candidate computed, and the year change. They
// act only on a world detached for an Event, whose whole result is published
// or dropped later; none of them touches the live journey.
#include <stdexcept>

#include "model/character.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/combat_rules.h"
#include "rules/condition_time.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_context.h"
#include "rules/typed_damage.h"

namespace kestrin {

namespace {

constexpr std::uint32_t kEventDrawBudget = 64;
// The largest year the 16-bit cast in applyEventYear can hold, so the range check there must come
// before the cast.
constexpr std::uint32_t kLastYear = 65535;
// The flags a new year clears, in this order (first world half).
constexpr std::array<std::int32_t, 4> kYearFlags = {55, 155, 222, 231};

// Both conditions are needed: a detached world that is already in a journey mode other than 0 is
// refused as well. prepareEventDamage reports a refusal as std::invalid_argument, the publishing
// methods and the year change as std::logic_error.
bool detachedForEvent(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

// Protections from counters 2..5, power shield from effect 6, bless from
// effect 5.
VornDamageProtection eventDamageProtection(const VornGameplayContext& context) {
    VornDamageProtection protection;
    protection.fire = context.lightResistances[2];
    protection.electrical = context.lightResistances[3];
    protection.cold = context.lightResistances[4];
    protection.poison = context.lightResistances[5];
    protection.powerShield = context.effects[6];
    protection.bless = context.effects[5];
    return protection;
}

// A party slot holds a roster index, not a character, so a position is resolved in two steps. If
// position 1 holds 7, the result is roster character 7.
VornCharacter& rosterCharacter(VornPartyState& party, std::size_t position) {
    return party.roster.characters.at(party.party.members[position].get());
}

}  // namespace

// Copies each member into the lane of its party position and returns the first position without
// combat inputs, or nothing when all lanes are filled. With members 4, 0 and 7 where 0 has no
// inputs, the result is 1. Both counts are already set to 3 by then, so after a returned position
// the lanes are incomplete and must not be used.
std::optional<std::size_t> vornEventPartyLanes(const VornPartyState& party, VornPartyLanes<VornCharacter>& members,
                                               VornPartyLanes<VornCombatInputs>& inputs) {
    const std::size_t count = party.party.members.size();
    members.setCount(count);
    inputs.setCount(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t identity = party.party.members[i];
        members.lanes[i] = party.roster.characters.at(identity);
        const auto& held = party.roster.combatInputs.at(identity);
        if (!held.has_value()) return i;
        inputs.lanes[i] = *held;
    }
    return std::nullopt;
}

// Works on copies and changes neither the world nor the party, so a refused or abandoned candidate
// needs no undoing. The damage reaches the party only through publishEventDamagePrefix.
VornTypedDamageCandidate VornWorld::prepareEventDamage(const VornPartyState& party, std::int32_t damage,
                                                       VornDamageType type, std::optional<std::uint64_t> member,
                                                       bool allMembers) const {
    const std::size_t count = party.party.members.size();
    // The member is a party position, not a roster index, and is ignored when all members are hit.
    const bool target = allMembers || (member.has_value() && *member < count);
    if (!detachedForEvent(*this) || !party.gameplayContext.has_value() || !session.gameplayRandom.has_value() ||
        count == 0 || !target) {
        throw std::invalid_argument("Event damage has no selected owner or RNG");
    }
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
    if (vornEventPartyLanes(party, members, inputs).has_value()) {
        throw std::invalid_argument("Event damage inputs are absent");
    }
    // Bit i stands for party position i. A party of 6 hit as a whole gives 64 - 1 = 63, and a
    // single hit on position 2 gives 4.
    const std::uint32_t mask = allMembers ? (std::uint32_t{1} << count) - 1u : std::uint32_t{1} << *member;
    const VornGameplayContext& context = *party.gameplayContext;
    return VornTypedDamageCandidate(members, inputs, damage, type, context.year, mask,
                                    eventDamageProtection(context));
}

// Writes lane i to whoever stands at position i now, so the party must still have the members and
// order the candidate was built from.
void VornWorld::publishEventDamagePrefix(VornPartyState& party, const VornTypedDamageCandidate& candidate,
                                         const VornJourneyRandomState& continuation, bool markFeedback) {
    if (!detachedForEvent(*this)) {
        throw std::logic_error("Event damage prefix requires retained private owners");
    }
    for (std::size_t i = 0; i < party.party.members.size(); ++i) {
        if (i >= candidate.memberCount) throw std::out_of_range("Inactive party lane");
        const VornCharacter& lane = candidate.members.at(i);
        VornCharacter& character = rosterCharacter(party, i);
        // Only what a hit changes: the rest of the lane may be stale.
        character.currentHp = lane.currentHp.get();
        character.conditions = lane.conditions;
        character.armor = lane.armor;
    }
    // Stored whether or not feedback is marked, so the next draws go on from where this damage
    // stopped.
    retainEventRandom(continuation);
    if (!markFeedback) return;
    for (std::uint32_t i = 0; i < candidate.result.injuryCount; ++i) {
        // An injury names a roster index, unlike the lanes above, and so selects the feedback
        // entry directly. One outside the roster is skipped, since only a portrait mark depends on
        // it.
        const std::uint8_t identity = candidate.result.injury(i).identity;
        if (identity >= VornRoster::kSize) continue;
        // Plain stores: the portrait feedback is presentation, not game state.
        VornScenePresentation::CharacterFeedback& feedback = presentation.characterFeedback[identity];
        feedback.hitMarkFlag = 1;
        feedback.hitMarkFrame = static_cast<std::uint32_t>(candidate.hitFrame);
        feedback.sparkleStamp = 0;
    }
}

// Runs the whole sequence of preparing, servicing and publishing. Preparing must come first,
// because it refuses a world without gameplayRandom, which the random source then dereferences.
void VornWorld::applyEventDamage(VornPartyState& party, std::uint32_t damage, VornDamageType type,
                                 std::optional<std::uint64_t> member, bool allMembers, bool markFeedback) {
    VornTypedDamageCandidate candidate =
        prepareEventDamage(party, static_cast<std::int32_t>(damage), type, member, allMembers);
    VornCombatRandom random(*session.gameplayRandom);
    vornServiceToEnd(candidate, random, kEventDrawBudget);
    publishEventDamagePrefix(party, candidate, random.continuation(), markFeedback);
}

// Unlike the damage publication this replaces whole characters, their combat inputs and the
// context. Any change made to them after the candidate was built is lost.
void VornWorld::publishEventTime(VornPartyState& party, const VornConditionTimeCandidate& candidate) {
    if (!detachedForEvent(*this) || !party.gameplayContext.has_value()) {
        throw std::logic_error("Event time requires a detached Event");
    }
    for (std::size_t i = 0; i < party.party.members.size(); ++i) {
        if (i >= candidate.memberCount) throw std::out_of_range("Inactive party lane");
        const std::uint8_t identity = party.party.members[i];
        party.roster.characters.at(identity) = candidate.members.at(i);
        if (i >= candidate.inputCount) throw std::out_of_range("Inactive party lane");
        party.roster.combatInputs.at(identity) = candidate.inputs.at(i);
    }
    *party.gameplayContext = candidate.context;
    // An economy is only updated here, never created or removed: both sides must already have one.
    if (candidate.economy.has_value() && party.serviceEconomy.has_value()) {
        *party.serviceEconomy = *candidate.economy;
    }
}

void VornWorld::applyEventYear(VornPartyState& party, VornGameFlags& flags, std::uint32_t years) {
    if (!detachedForEvent(*this) || !party.gameplayContext.has_value()) {
        throw std::logic_error("Year advance requires a detached Event");
    }
    VornGameplayContext& context = *party.gameplayContext;
    // The sum is taken in 64 bits so that a large step cannot wrap past the check. Year 65530 plus
    // 5 gives 65535 and passes; plus 6 throws before anything is stored.
    const std::uint64_t year = std::uint64_t{context.year.get()} + years;
    if (year > kLastYear) throw std::overflow_error("Event year overflow");
    context.year = static_cast<std::uint16_t>(year);
    for (const std::int32_t flag : kYearFlags) flags.clear(flag);
    // Only current party members are reset, not the rest of the roster. The year and flags are
    // already stored here, so after a throw the detached result has to be dropped.
    for (std::size_t i = 0; i < party.party.members.size(); ++i) {
        const std::uint8_t identity = party.party.members[i];
        auto& inputs = party.roster.combatInputs.at(identity);
        if (!inputs.has_value()) throw std::invalid_argument("Year reset has no character inputs");
        vornResetCharacterTemps(party.roster.characters.at(identity), *inputs);
    }
    vornResetPartyTemps(context);
    context.rested = true;
}

}  // namespace kestrin
