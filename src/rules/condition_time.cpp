// Condition ticks, the calendar, the start of a day and the restock.
#include "rules/condition_time.h"

#include <stdexcept>

#include "model/character_rules.h"
#include "rules/bank.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"

namespace kestrin {
namespace {

// The numeric order matters: step() compares with kCalendar to tell the periodic phases from the
// later ones, and kFinished in the header is the next free value, 11.
enum ConditionTimePhase : std::int32_t {
    kTick = 0,
    kPoison = 1,
    kPoisonSave = 2,
    kDisease = 3,
    kDiseaseSave = 4,
    kLasting = 5,
    kCalendar = 6,
    kStartOfDay = 7,
    kConfusion = 8,
    kConfusionSave = 9,
    kParalysis = 10,
};

constexpr std::size_t kHeartBroken = static_cast<std::size_t>(VornCondition::HeartBroken);
constexpr std::size_t kWeak = static_cast<std::size_t>(VornCondition::Weak);
constexpr std::size_t kPoisoned = static_cast<std::size_t>(VornCondition::Poisoned);
constexpr std::size_t kDiseased = static_cast<std::size_t>(VornCondition::Diseased);
constexpr std::size_t kInsane = static_cast<std::size_t>(VornCondition::Insane);
constexpr std::size_t kInLove = static_cast<std::size_t>(VornCondition::InLove);
constexpr std::size_t kDrunk = static_cast<std::size_t>(VornCondition::Drunk);
constexpr std::size_t kAsleep = static_cast<std::size_t>(VornCondition::Asleep);
constexpr std::size_t kDepressed = static_cast<std::size_t>(VornCondition::Depressed);
constexpr std::size_t kConfused = static_cast<std::size_t>(VornCondition::Confused);
constexpr std::size_t kParalyzed = static_cast<std::size_t>(VornCondition::Paralyzed);
constexpr std::size_t kDead = static_cast<std::size_t>(VornCondition::Dead);
constexpr std::size_t kStone = static_cast<std::size_t>(VornCondition::Stone);
constexpr std::size_t kEradicated = static_cast<std::size_t>(VornCondition::Eradicated);
// Keeps save + 40, the upper bound of the draw in conditionSave(), at or below 2147483647.
constexpr std::uint32_t kLargestElementSave = 2147483607;
// Bounds v + 19, so that the draw's upper bound v + 20 is at most 2147483647.
constexpr std::int64_t kLargestPhysicalSave = 2147483646;
constexpr std::uint16_t kDayTurnMinute = 299;  // the day turns at 05:00

// The original keeps these counters in bytes: doubling wraps.
std::uint8_t doubledInByte(std::uint8_t value) {
    // A counter of 100 goes to 200 and then to 144, which is 400 less 256. A counter of 128
    // becomes 0, which the phases read as not having the condition.
    return static_cast<std::uint8_t>(value * 2);
}

}  // namespace

VornConditionTimeCandidate::VornConditionTimeCandidate(const VornGameplayContext& context_, std::uint64_t minutes,
                                                       const VornPartyLanes<VornCharacter>& members_,
                                                       const VornPartyLanes<VornCombatInputs>& inputs_,
                                                       const std::optional<VornServiceEconomy>& economy_,
                                                       VornTimeMode mode_, VornTimeCall call_)
    : context(context_),
      members(members_.lanes),
      memberCount(members_.count),
      inputs(inputs_.lanes),
      inputCount(inputs_.count),
      mode(mode_),
      call(call_) {
    ruleRequire(vornRegionalContext(context), "Noncanonical consequence time context");
    ruleRequire(static_cast<std::uint32_t>(mode) <= 3 && static_cast<std::uint32_t>(call) <= 1,
                "Invalid time call mode");
    // The new calendar is only prepared here. The context keeps the old one until
    // settleCalendar(), so the periodic ticks still work with the old year.
    const VornTimePreparation prepared = vornPrepareTime(context, minutes);
    contextAfter = prepared.context;
    if (economy_) {
        vornValidateCurrentServiceEconomy(*economy_);
        economy = economy_;
    }
    // Needs a change of day, and then either a new day ending in 1 or a span of more than 1440
    // minutes, which could jump past such a day. Going from day 10 to 11 restocks; 600 minutes
    // from day 11 into 12 do not, while 3000 minutes from day 11 do.
    const bool restockDay = contextAfter.day != context.day && (contextAfter.day % 10 == 1 || minutes > 1440);
    if (restockDay) {
        ruleRequire(economy.has_value(), "Missing daily economy");
        // The pointer doubles as the flag that a restock is due; settleCalendar() drops it once
        // the wares are taken over.
        merchantStock = std::make_shared<VornMerchantStockCandidate>();
    }
    // Without a crossed period the periodic phases are skipped, but a call for Everything still
    // reaches the confusion and paralysis phases after the calendar.
    phase = call == VornTimeCall::Everything && prepared.periodCrossed != 0 ? kTick : kCalendar;
    // Checked up front so that a missing set of resistances is refused before any member has been
    // changed.
    for (std::uint64_t lane = 0; lane < inputCount; ++lane) {
        if (!inputs[lane].resistances.has_value()) {
            throw std::invalid_argument("Missing condition-tick resistances");
        }
    }
}

VornCombatInputs& VornConditionTimeCandidate::laneInputs(std::size_t lane) {
    // inputs holds six elements whatever the count is, so a lane past inputCount would otherwise
    // read a default entry.
    if (lane >= inputCount) {
        party_detail::throwInactiveLane();
    }
    return inputs[lane];
}

// Runs steps until the phase reaches kFinished. The phase and memberIndex hold the place between
// calls. onDraw is called once on entry, in addition to the calls made by the draws themselves.
bool VornConditionTimeCandidate::service(VornConsequenceDraw& draw) {
    if (draw.onDraw) {
        draw.onDraw();
    }
    while (phase != kFinished) {
        // Tested before each step, including steps that draw nothing, so a servicing that spends
        // its last unit reports unfinished even if only such steps remain.
        if (draw.budget == 0) {
            return false;
        }
        if (!step(draw)) {
            return false;
        }
    }
    return true;
}

// The save that may end poison or disease: fails (the counter doubles) above
// the save value, succeeds (the counter clears) otherwise.
bool VornConditionTimeCandidate::conditionSave(VornConsequenceDraw& draw, std::size_t condition,
                                               VornDamageType against, const char* message) {
    VornCharacter& member = members[memberIndex];
    const auto save = static_cast<std::uint32_t>(VornCharacterRules::damageSaveValue(
        member, laneInputs(memberIndex), against, {static_cast<std::int32_t>(context.year.get()), 0}));
    // The cast to unsigned turns a negative save into a huge number, so this one comparison
    // refuses both ends.
    ruleRequire(save <= kLargestElementSave, message);
    // With a save of 10 the draw runs from 1 to 50: 1 to 10 clears the counter, 11 to 50 doubles
    // it.
    const auto r = draw.draw(1, save + 40);
    // A rejected draw changes nothing; the caller keeps its phase and the save is tried again.
    if (!r) {
        return false;
    }
    auto& counter = member.conditions[condition];
    counter = *r > save ? doubledInByte(counter) : std::uint8_t{0};
    return true;
}

// The lasting conditions of one member after a period.
void VornConditionTimeCandidate::tickMember(VornCharacter& member) {
    auto& c = member.conditions;
    if (c[kInsane] != 0) {
        c[kInsane] = static_cast<std::uint8_t>(c[kInsane] + 1);  // wraps past 255, as the original does
    }
    for (const std::size_t lasting : {kDead, kStone, kEradicated}) {
        // The counters stop at 255 instead of wrapping to 0, which would end the condition. A
        // counter of 0 is left alone.
        if (c[lasting] >= 1 && c[lasting] <= 254) {
            c[lasting] = static_cast<std::uint8_t>(c[lasting] + 1);
        }
    }
    if (c[kInLove] != 0) {
        c[kInLove] = static_cast<std::uint8_t>(c[kInLove] + 1);
        // A counter that starts at 1 reaches 11 on the tenth tick and turns into a broken heart.
        // kTick has already run for this member, so that new counter first rises in the next
        // period.
        if (c[kInLove] > 10) {
            c[kInLove] = 0;
            c[kHeartBroken] = 1;
        }
    }
    // The drunk counter must be copied before it is cleared: drunkenness becomes weakness of the
    // same size, and a sober member gets 0.
    c[kWeak] = c[kDrunk].get();
    c[kDrunk] = 0;
    if (c[kDepressed] != 0) {
        // Counts 1, 2, 3 and then 0, so the third tick from 1 ends it.
        c[kDepressed] = static_cast<std::uint8_t>((c[kDepressed] + 1) % 4);
    }
}

// Takes over the prepared calendar, after the restock if one is due. While the restock waits for
// budget, the context and the economy stay as they were, and the next call resumes here.
bool VornConditionTimeCandidate::settleCalendar(VornConsequenceDraw& draw) {
    if (merchantStock) {
        // Copies of a candidate share the stock through the pointer. Cloning it before use keeps
        // servicing one copy from advancing the other.
        if (merchantStock.use_count() > 1) {
            merchantStock = std::make_shared<VornMerchantStockCandidate>(*merchantStock);
        }
        if (!merchantStock->service(draw)) {
            return false;
        }
        // Checked before the wares replace those in the economy. The bank interest comes with the
        // restock only, and just once, since the pointer is reset below.
        vornValidateMerchantWares(merchantStock->wares);
        economy->wares = merchantStock->wares;
        economy->bank = vornPrepareBankInterest(economy->bank);
        merchantStock.reset();
    }
    // Only these fields are taken over; the rest of the context keeps its current values.
    context.ctr24 = contextAfter.ctr24.get();
    context.day = contextAfter.day.get();
    context.year = contextAfter.year.get();
    context.minutes = contextAfter.minutes.get();
    context.effects = contextAfter.effects;
    context.lightResistances = contextAfter.lightResistances;
    context.rested = contextAfter.rested.get();
    context.newDay = contextAfter.newDay.get();
    return true;
}

void VornConditionTimeCandidate::startDay() {
    // Minute 299 still returns and minute 300 goes on. On an early return newDay stays set, so a
    // later passage of time can still start the day.
    if (!context.newDay || context.minutes <= kDayTurnMinute) {
        return;
    }
    if (mode != VornTimeMode::EventScript && mode != VornTimeMode::Reserved) {
        vornResetPartyTemps(context);
        for (std::size_t lane = 0; lane < memberCount; ++lane) {
            vornResetCharacterTemps(members[lane], laneInputs(lane));
        }
        temporariesReset = true;
        // The rested flag is used up by one start of day. Resting mode gives the same exemption
        // without the flag.
        if (context.rested || mode == VornTimeMode::Resting) {
            context.rested = false;
        } else {
            partyNeedsRest = true;
            for (std::size_t lane = 0; lane < memberCount; ++lane) {
                auto& weak = members[lane].conditions[kWeak];
                // Stops at 255, because one more would wrap the byte to 0 and remove the weakness.
                if (weak < 255) {
                    ++weak;
                }
            }
        }
    }
    // Cleared in the event script and reserved modes too, so a day turned there gets no reset
    // later.
    context.newDay = false;
}

// Does one small piece of work for the current phase and member. A rejected draw leaves the phase
// unchanged and still returns true, so service() tries again as long as budget remains.
bool VornConditionTimeCandidate::step(VornConsequenceDraw& draw) {
    const auto nextMember = [this](std::int32_t again, std::int32_t after) {
        if (++memberIndex < memberCount) {
            phase = again;
        } else {
            memberIndex = 0;
            phase = after;
        }
    };
    // The calendar and start-of-day phases are exempt because they belong to the whole party and
    // must run even when it is empty.
    if (memberIndex >= memberCount && phase != kCalendar && phase != kStartOfDay) {
        // No members: nothing to tick.
        memberIndex = 0;
        phase = phase < kCalendar ? kCalendar : kFinished;
        return true;
    }
    // In an empty party this refers to the unused first array element, which the two phases that
    // get this far do not touch.
    VornCharacter& member = members[memberIndex];
    auto& c = member.conditions;
    switch (phase) {
    case kTick: {
        // Members already dead, stoned or eradicated are skipped, so their running counters are
        // not set back. For the others, one stat below 1 is enough to die.
        if (c[kDead] == 0 && c[kStone] == 0 && c[kEradicated] == 0) {
            const VornCharacterRulesContext rules{static_cast<std::int32_t>(context.year.get()), 0};
            for (unsigned kind = 0; kind <= 6; ++kind) {
                if (VornCharacterRules::sheetStat(member, &laneInputs(memberIndex), kind, rules, false) < 1) {
                    c[kDead] = 1;
                }
            }
        }
        if (c[kHeartBroken] != 0) {
            c[kHeartBroken] = static_cast<std::uint8_t>(c[kHeartBroken] + 1);
            if (c[kHeartBroken] > 10) {
                c[kHeartBroken] = 0;
                // tickMember() runs later in the same period and raises this to 2 at once.
                c[kDepressed] = 1;
            }
        }
        c[kConfused] = 0;
        c[kAsleep] = 0;
        c[kParalyzed] = 0;
        c[kWeak] = 0;
        phase = kPoison;
        return true;
    }
    case kPoison:
    case kDisease: {
        const std::size_t condition = phase == kPoison ? kPoisoned : kDiseased;
        const std::int32_t after = phase == kPoison ? kDisease : kLasting;
        if (c[condition] == 0) {
            phase = after;
            return true;
        }
        const auto r = draw.draw(1, 10);
        if (r) {
            // One chance in ten leads to a save in a phase of its own, so the budget can run out
            // between the two draws. The results 2 to 10 double the counter without a save.
            if (*r == 1) {
                phase = phase == kPoison ? kPoisonSave : kDiseaseSave;
            } else {
                c[condition] = doubledInByte(c[condition]);
                phase = after;
            }
        }
        return true;
    }
    case kPoisonSave:
        if (conditionSave(draw, kPoisoned, VornDamageType::Electrical, "Invalid Poison condition save interval")) {
            phase = kDisease;
        }
        return true;
    case kDiseaseSave:
        if (conditionSave(draw, kDiseased, VornDamageType::Cold, "Invalid Disease condition save interval")) {
            phase = kLasting;
        }
        return true;
    case kLasting:
        tickMember(member);
        // Each member goes through the whole chain from kTick to kLasting before the next one
        // starts; the calendar follows the last.
        nextMember(kTick, kCalendar);
        return true;
    case kCalendar:
        if (!settleCalendar(draw)) {
            return false;
        }
        phase = kStartOfDay;
        return true;
    case kStartOfDay:
        startDay();
        phase = call == VornTimeCall::CalendarOnly ? kFinished : kConfusion;
        return true;
    case kConfusion: {
        if (c[kConfused] == 0) {
            phase = kParalysis;
            return true;
        }
        if (const auto r = draw.draw(0, 2)) {
            // One chance in three to attempt the save; otherwise the confusion stays as it is.
            phase = *r == 1 ? kConfusionSave : kParalysis;
        }
        return true;
    }
    case kConfusionSave: {
        const std::int64_t v = VornCharacterRules::damageSaveValue(
            member, laneInputs(memberIndex), VornDamageType::Physical,
            {static_cast<std::int32_t>(context.year.get()), 0});
        // The lower bound makes v + 20 at least 1, so the draw's interval is never empty. The sum
        // is made in 64 bits and cannot overflow before the test.
        ruleRequire(v + 19 >= 0 && v + 19 <= kLargestPhysicalSave, "Invalid Confused physical save interval");
        if (const auto r = draw.draw(1, static_cast<std::uint32_t>(v + 20))) {
            // With a save value of 10 the draw runs from 1 to 30: 1 to 10 ends the confusion, and
            // a higher result still lowers the counter by one.
            c[kConfused] = *r > v ? static_cast<std::uint8_t>(c[kConfused] - 1) : std::uint8_t{0};
            phase = kParalysis;
        }
        return true;
    }
    case kParalysis:
        if (c[kParalyzed] != 0) {
            // Paralysis allows no save: one chance in five takes one off the counter.
            const auto r = draw.draw(0, 4);
            if (!r) {
                return true;
            }
            if (*r == 1) {
                c[kParalyzed] = static_cast<std::uint8_t>(c[kParalyzed] - 1);
            }
        }
        // The next member starts again at kConfusion, not at kTick, because the calendar has
        // already been settled.
        nextMember(kConfusion, kFinished);
        return true;
    default:
        throw std::logic_error("Invalid condition time phase");
    }
}

}  // namespace kestrin
