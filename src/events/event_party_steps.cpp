// The party and value kinds: member selection, SetVar, ItemType and the
// enchanted-item reward.
#include "events/event_party_steps.h"

#include <string>
#include <vector>

#include "events/event_flow_steps.h"
#include "events/event_publication.h"
#include "events/event_values.h"
#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using PartyKind = VornEventExecutionErrorKind;

// These bounds split the item numbers: 0 to 34 weapons, 35 to 48 armor, 49 to 59 accessories, 60
// to 81 miscellaneous, 82 to 127 quest items. A lower bound is also what gets subtracted to make
// the number relative to its range, so moving one changes the resulting items as well as the
// split.
constexpr std::uint8_t kFirstMiscellaneous = 60;
constexpr std::uint8_t kPartyFirstAccessory = 49;
constexpr std::uint8_t kPartyFirstArmor = 35;
constexpr std::uint8_t kPartyFirstQuestItem = 82;
// Inclusive: number 127 still grants a quest item, while 128 and above are staged without a grant.
constexpr std::uint8_t kLastQuestItem = 127;

// A detached world of journey mode 0 holding a retained random state: the
// only world whose event draws replay.
bool partyDrawsAllowed(const VornWorld& world) {
    return world.detached && world.session.journeyMode == 0u && world.session.gameplayRandom.has_value();
}

std::uint32_t activeCount(const VornEventStep& step) {
    return static_cast<std::uint32_t>(step.party.party.members.size());
}

// Compares the logical side, where the script is executing, with the physical side, where the
// camera stands.
bool sidesDiffer(const VornEventStep& step) { return step.state.address.map.side != step.state.camera.map.side; }

// A member drawn in [1, active members] becomes the selection.
void selectDrawnMember(VornEventStep& step) {
    // Needs at least one active member, which both callers test first, since the range [1, 0]
    // would hold nothing. With 6 members a draw of 4 selects index 3.
    const std::uint32_t drawn = step.drawEventRandom(1, activeCount(step));
    step.state.selectedMember = drawn - 1u;
    // Cleared so that an earlier "all members" choice does not outlive the draw.
    step.state.allMembers = false;
}

// Mind the argument order: gear passes the record's second byte as material, while miscellaneous
// items pass it as id.
VornItem enchantedItem(std::uint8_t material, std::uint8_t id, std::uint8_t state) {
    VornItem item;
    item.material = material;
    item.id = id;
    item.state = state;
    return item;
}

}  // namespace

// The side and line tests come before the first write, so either refusal leaves the values as they
// were. The value is then set once for each recipient position.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSetVar& kind) {
    if (sidesDiffer(step)) return step.failure(PartyKind::UnsupportedExecutionContext, "SetVar requires one side");
    if (auto error = step.checkSequentialAdvance("SetVar")) return std::move(*error);
    VornEventExecutionState& state = step.state;
    const VornEventValueOwners owners{step.party, state.flags, state.camera, state.stepByte};
    for (std::uint64_t position : step.eventRecipients()) {
        const VornEventValueResult result = vornEventSetValue(owners, kind.action, kind.value, position);
        // The first refusal ends the step without advancing; recipients ahead of it in the order
        // have been set by then.
        if (result.status != VornEventValueResult::kDone) {
            return step.failure(vornRefusalKind(result.refusal, PartyKind::UnsupportedOperationMode), result.message);
        }
    }
    if (auto error = step.advanceSequentially("SetVar")) return std::move(*error);
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSetCharacter& kind) {
    if (auto error = step.checkSequentialAdvance("SetChar")) return std::move(*error);
    VornEventExecutionState& state = step.state;
    // The byte is read as signed, so 8 to 127 are refused below, while 128 to 255 become negative
    // and reach the last branch: 0xFF is -1.
    const auto selection = static_cast<std::int8_t>(kind.value);
    if (selection >= 8) {
        return step.failure(PartyKind::UnsupportedOperand, "SetChar character selection is not supported yet");
    }
    // Selection 7 draws a random member. The empty-party and world tests come first, so a refused
    // step uses up no random number.
    if (selection == 7) {
        if (activeCount(step) == 0) {
            return step.failure(PartyKind::EmptyParty, "SetChar 7 requires an active party member");
        }
        if (!partyDrawsAllowed(step.world)) {
            return step.failure(PartyKind::UnsupportedExecutionContext, "SetChar 7 draws require a detached Event");
        }
        selectDrawnMember(step);
        // A draw is recorded as 1, not as the 7 the record held.
        state.setCharValue = 1;
    } else if (selection == 0) {
        // Zero addresses the whole party; selectedMember keeps its earlier value.
        state.allMembers = true;
        state.setCharValue = 0;
    } else {
        // The values 1 to 6 and the negative ones are only stored, as the raw byte. Neither
        // selectedMember nor allMembers changes here.
        state.setCharValue = kind.value;
    }
    if (auto error = step.advanceSequentially("SetChar")) return std::move(*error);
    return std::nullopt;
}

// Makes the same draw as SetChar 7 but leaves setCharValue alone. Every refusal before the draw
// leaves the random state and the selection unchanged.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSelectRandomCharacter&) {
    if (activeCount(step) == 0) {
        return step.failure(PartyKind::EmptyParty, "SelectRandomChar requires an active party member");
    }
    if (auto error = step.checkSequentialAdvance("SelectRandomChar")) return std::move(*error);
    if (!partyDrawsAllowed(step.world)) {
        return step.failure(PartyKind::UnsupportedExecutionContext, "SelectRandomChar draws require a detached Event");
    }
    selectDrawnMember(step);
    if (auto error = step.advanceSequentially("SelectRandomChar")) return std::move(*error);
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventItemType& kind) {
    // The signed operand is kept as unsigned, so -1 would be stored as 4294967295.
    step.state.itemCategory = static_cast<std::uint32_t>(kind.value);
    if (auto error = step.advanceSequentially("ItemType")) return std::move(*error);
    return std::nullopt;
}

VornEnchantedReward vornEnchantedReward(const VornEventGiveEnchanted& kind) {
    const std::uint8_t number = kind.parameters[0];
    const std::uint8_t second = kind.parameters[1];
    // This range must be tested first, because its records may have no further byte. The number
    // gives the material and the second byte the id: number 65 with second byte 3 makes material
    // 5, id 3.
    if (number >= kFirstMiscellaneous && number < kPartyFirstQuestItem) {
        return {VornRewardCategory::Miscellaneous,
                enchantedItem(static_cast<std::uint8_t>(number - kFirstMiscellaneous), second, 0)};
    }
    // Using at() makes a missing byte throw std::out_of_range instead of reading past the end.
    const std::uint8_t further = kind.extra.at(0);
    if (number >= kPartyFirstAccessory && number < kFirstMiscellaneous) {
        // Here the number gives the id: 50 becomes accessory id 1, with the second byte as its
        // material and the further byte as its state.
        return {VornRewardCategory::Accessories,
                enchantedItem(second, static_cast<std::uint8_t>(number - kPartyFirstAccessory), further)};
    }
    if (number >= kPartyFirstArmor && number < kPartyFirstAccessory) {
        return {VornRewardCategory::Armor, enchantedItem(second, static_cast<std::uint8_t>(number - kPartyFirstArmor), further)};
    }
    // Weapons, and the quest-reward numbers from 82 on: the party's quest
    // item delivery recognises weapon ids above 81 as quest rewards.
    return {VornRewardCategory::Weapons, enchantedItem(second, number, further)};
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventGiveEnchanted& kind) {
    if (sidesDiffer(step)) {
        return step.failure(PartyKind::UnsupportedExecutionContext,
                            "GiveEnchanted requires matching logical and physical sides");
    }
    if (activeCount(step) == 0) {
        return step.failure(PartyKind::EmptyParty, "GiveEnchanted requires an active party member");
    }
    if (auto error = step.checkSequentialAdvance("GiveEnchanted")) return std::move(*error);

    const std::uint8_t number = kind.parameters[0];
    // Number 82 grants quest item 0 and 127 grants quest item 45. The grant does not depend on the
    // staging below, so it stands even when the weapon category is full.
    if (number >= kPartyFirstQuestItem && number <= kLastQuestItem) {
        step.party.questItems.eventGrant(number - kPartyFirstQuestItem);
    }
    VornEnchantedReward reward = vornEnchantedReward(kind);
    VornTreasureStaging& staging = step.state.staging;
    // A full category is no error: the item is dropped, no charges are drawn and the event goes on
    // to its next line.
    if (!staging.full(reward.category)) {
        if (reward.category == VornRewardCategory::Miscellaneous) {
            // For this category the material is the item number less 60, so the single-charge
            // kinds below are numbers 70 and 71.
            const std::uint8_t material = reward.item.material;
            // Two kinds of miscellaneous item always hold a single charge.
            if (material == 10 || material == 11) {
                reward.item.state = 1;
            } else {
                // Asked only when a draw is really needed, so the single-charge kinds can be
                // staged in any world.
                if (!partyDrawsAllowed(step.world)) {
                    return step.failure(PartyKind::UnsupportedExecutionContext,
                                        "GiveEnchanted charges require a detached Journey RNG");
                }
                // The draw of 1 to 8 is added to 2, giving 3 to 10 charges.
                reward.item.state = static_cast<std::uint8_t>(2u + step.drawEventRandom(1, 8));
            }
        }
        // Runs before the insert, so the publication gets the finished item, charges included,
        // while the staging does not hold it yet.
        if (step.publication != nullptr && step.party.rewardFlag != 0) {
            step.publication->prepareRewardStaging(step.state, reward.item);
        }
        staging.insertEnchanted(reward.category, reward.item);
    }
    if (auto error = step.advanceSequentially("GiveEnchanted")) return std::move(*error);
    return std::nullopt;
}

}  // namespace kestrin
