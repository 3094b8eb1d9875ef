// Steps of the event kinds that choose party members and read, change or
// reward party values: SetVar, SetChar, SelectRandomChar, ItemType,
// GiveEnchanted, the take-or-give kinds, GiveMulti with its lock picking, and
// the two damage kinds. Their progress across a suspension lives in the
// execution state, never here.
#pragma once

#include <cstdint>
#include <optional>

#include "events/event_kinds.h"
#include "events/event_step.h"
#include "model/item.h"
#include "rules/treasure_staging.h"

namespace kestrin {

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSetVar& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSetCharacter& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSelectRandomCharacter& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventItemType& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventGiveEnchanted& kind);
// Steps of the take-or-give kinds, GiveMulti and the damage kinds
// (event_give_steps.cpp).
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTakeOrGive& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventTakeOrGiveTest& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventGiveMulti& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventDamage& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventRandomDamage& kind);

// What GiveEnchanted stages for an item number: the category and the item
// with its charges byte still 0 for a miscellaneous item, whose charges are
// the step's to set. Numbers 82 and up stage as weapons (their quest item is
// granted separately). std::out_of_range when a category 0..2 item has no
// further byte.
struct VornEnchantedReward {
    VornRewardCategory category = VornRewardCategory::Weapons;
    VornItem item;
};
VornEnchantedReward vornEnchantedReward(const VornEventGiveEnchanted& kind);

}  // namespace kestrin
