// Event values: set, take and give. Every check comes before the first
// store, so a refusal leaves the addressed value as it was.
#include <array>

#include "events/event_values.h"
#include "model/character_rules.h"
#include "model/item.h"
#include "model/quest_banks.h"

namespace kestrin {

namespace {

// Applies an event's numeric change to the party, one member or the camera. The three entry points
// differ only in the mode they hand to changeValue, which picks the owner from the id: a member's
// byte through VornEventValueAccess::characterByte, the gameplay context through changeContext,
// flag banks and items through their own helpers, and the remaining ids in its switch. Optional
// owners such as the purse and the context are copied, edited and assigned back whole. The result
// keeps a refusal, a shortage and an item not found apart from a finished change; an id or mode
// with nothing to do also counts as finished.
enum class ChangeMode { Set, Take, Give };

// One past the sixteen stored conditions 0..15: it has no slot of its own and stands for clearing
// them all.
constexpr std::uint32_t kGoodCondition = 16;

// The default code means that an owner is missing or the mode is not served; a bad operand or a
// missing member must be passed explicitly.
VornEventValueResult changeRefused(const char* message, VornEventRefusal refusal = kVornRefusalUnavailable) {
    VornEventValueResult result;
    result.status = VornEventValueResult::kRefused;
    result.message = message;
    result.refusal = refusal;
    return result;
}

// The status stays at the result's default, so a real change and a request with nothing to do look
// the same to the caller.
VornEventValueResult changeDone(bool cue = false) {
    VornEventValueResult result;
    result.portraitCue = cue;
    return result;
}

// The resource is 0 for gold, 1 for gems and 2 for food.
VornEventValueResult changeShort(std::uint8_t resource) {
    VornEventValueResult result;
    result.status = VornEventValueResult::kNotEnough;
    result.shortage = resource;
    return result;
}

// Cuts the operand to the field's width and wraps instead of clamping: for a byte, 250 give 10
// stores 4 and 3 take 5 stores 254. Callers that need a floor or a ceiling test for it before or
// instead of calling this.
template <typename T>
T changeApply(ChangeMode mode, T value, std::uint32_t operand) {
    switch (mode) {
    case ChangeMode::Set: return static_cast<T>(operand);
    case ChangeMode::Take: return static_cast<T>(value - static_cast<T>(operand));
    default: return static_cast<T>(value + static_cast<T>(operand));
    }
}

// The ids that edit the gameplay context; set refuses a copy whose effect
// byte 1 left its flag range.
VornEventValueResult changeContext(const VornEventValueOwners& owners, ChangeMode mode, std::uint32_t id,
                                   std::uint32_t operand) {
    auto& live = owners.party.gameplayContext;
    if (!live.has_value()) {
        return changeRefused("Event gameplay context is absent");
    }
    // All edits go to this copy, so a refusal from any case below leaves the live context
    // untouched.
    VornGameplayContext copy = *live;
    const auto words = [&](std::initializer_list<std::size_t> indices) {
        for (const std::size_t index : indices) {
            copy.lightResistances[index] = changeApply<std::uint16_t>(mode, copy.lightResistances[index], operand);
        }
    };
    // Set and give both store 1 whatever the operand is; only take stores 0.
    const auto flag = [&](std::size_t index) {
        copy.effects[index] = static_cast<std::uint8_t>(mode == ChangeMode::Take ? 0 : 1);
    };
    switch (id) {
    case 17:
    case 70:
    case 71:
    case 72:
    // The dereference relies on partyWord knowing exactly these five ids; a new case here needs an
    // entry there too.
    case 73: words({*VornEventValueAccess::partyWord(id)}); break;
    case 25:
        if (mode != ChangeMode::Set) {
            return changeRefused(mode == ChangeMode::Take ? "Event take mode needs another owner"
                                                          : "Event give mode needs another owner");
        }
        // Only the low 16 bits are tested and stored, so 0x10005 passes as minute 5. The last
        // minute of a day is 24 * 60 - 1 = 1439.
        if ((operand & 0xFFFF) > 1439) {
            return changeRefused("Event minutes are outside the day");
        }
        copy.minutes = static_cast<std::uint16_t>(operand);
        break;
    case 69: copy.effects[0] = changeApply<std::uint8_t>(mode, copy.effects[0], operand); break;
    case 74:
        // Set writes the operand's low byte to three effects. Take and give do arithmetic on
        // effect 0 only, switch effect 4 off or on, and leave effect 2 alone.
        if (mode == ChangeMode::Set) {
            copy.effects[0] = static_cast<std::uint8_t>(operand);
            copy.effects[2] = static_cast<std::uint8_t>(operand);
            copy.effects[4] = static_cast<std::uint8_t>(operand);
        } else {
            copy.effects[0] = changeApply<std::uint8_t>(mode, copy.effects[0], operand);
            flag(4);
        }
        // These are the words of ids 70 to 73 and 17, moved together by the same operand; word 1
        // is skipped.
        words({0, 2, 3, 4, 5});
        break;
    case 76:
        if (mode != ChangeMode::Set) {
            return changeRefused(mode == ChangeMode::Take ? "Event take mode needs another owner"
                                                          : "Event give mode needs another owner");
        }
        if ((operand & 0xFFFF) > 99) {
            return changeRefused("Event day is outside the year");
        }
        copy.day = static_cast<std::uint16_t>(operand);
        break;
    case 79:
        copy.effects[2] = static_cast<std::uint8_t>(mode == ChangeMode::Take ? 0 : 1);
        break;
    case 85:
        if (mode == ChangeMode::Give) {
            return changeRefused("Event give mode needs another owner");
        }
        copy.year = changeApply<std::uint16_t>(mode, copy.year, operand);
        break;
    case 94:
        if (mode == ChangeMode::Set) {
            copy.effects[4] = static_cast<std::uint8_t>(operand);
        } else {
            flag(4);
        }
        break;
    default: return changeDone();
    }
    // No case above writes effect byte 1, so this tests the value the context already held, and it
    // can refuse a set of an unrelated id.
    if (mode == ChangeMode::Set && copy.effects[1] > 1) {
        return changeRefused("Event party effect value is outside its flag range");
    }
    live = copy;
    return changeDone();
}

// Must list the same ids as the switch in changeContext: one missing here would fall through to
// changeValue's own switch, and one missing there would be reported as done without a store.
bool changeIsContextId(std::uint32_t id) {
    return id == 17 || id == 25 || (id >= 69 && id <= 74) || id == 76 || id == 79 || id == 85 || id == 94;
}

// Id 21 for a member item: the first match is cleared and the pack closed up.
VornEventValueResult changeTakeItem(const VornEventValueOwners& owners, VornCharacter& character,
                                    std::uint32_t operand) {
    if (operand >= VornQuestItems::kFirstItemId) {
        const auto index = VornQuestItems::indexForItemId(operand);
        if (!index.has_value()) {
            return changeRefused("Event quest item is outside the shared quest items");
        }
        owners.party.questItems.eventTake(*index);
        return changeDone();
    }
    // The operand packs the kind and the number together: 0..34 weapons, 35..48 armor, 49..59
    // accessories, 60 and up miscellaneous. Operand 40 is armor id 5. The bands must agree with
    // valueCarries, or an item the probe finds could not be taken.
    VornItemPack& pack = operand < 35   ? character.weapons
                         : operand < 49 ? character.armor
                         : operand < 60 ? character.accessories
                                        : character.miscellaneous;
    const std::uint32_t first = operand < 35 ? 0 : operand < 49 ? 35 : operand < 60 ? 49 : 60;
    for (VornItem& item : pack) {
        // Miscellaneous items are told apart by material, the others by id: operand 62 looks for
        // material 2.
        const std::uint8_t key = first == 60 ? item.material.get() : item.id.get();
        if (key == operand - first) {
            item.material = 0;
            item.id = 0;
            item.state = 0;
            item.frame = 0;
            // Closes the gap left by the cleared item. The loop ends right after, so the reordered
            // pack is not walked further and a second copy of the item stays.
            vornCompactItems(pack);
            return changeDone();
        }
    }
    VornEventValueResult none;
    none.status = VornEventValueResult::kNothingToTake;
    return none;
}

// Ids 103 and 104: world and quest flags.
VornEventValueResult changeFlagBanks(const VornEventValueOwners& owners, ChangeMode mode, std::uint32_t id,
                                     std::uint32_t operand) {
    // Set does not get this far, since changeValue answers it first, so anything but give means
    // clear.
    const bool value = mode == ChangeMode::Give;
    auto& quests = owners.party.questFlags;
    if (id == 104) {
        if (!VornQuestFlags::validIndex(operand)) {
            return changeRefused("Event quest flag is outside its side bank", kVornRefusalOperand);
        }
        // Id 104 addresses the bank of the side the camera's map is on, while id 103 below names
        // the side through the operand itself.
        const auto side = static_cast<std::uint32_t>(owners.camera.map.side);
        value ? quests.set(side, operand) : quests.clear(side, operand);
        return changeDone();
    }
    constexpr std::uint32_t kWorldFlags = 128;
    constexpr std::uint32_t kFlagsEnd = 188;
    const char* outside = "Event world flag is outside the world and quest banks";
    if (operand < kWorldFlags) {
        auto& bank = owners.party.worldFlags;
        if (!bank.has_value()) {
            return changeRefused(outside, kVornRefusalOperand);
        }
        VornWorldFlags flags = *bank;
        flags.flags[operand] = value;
        bank = flags;
        return changeDone();
    }
    if (operand >= kFlagsEnd) {
        return changeRefused(outside, kVornRefusalOperand);
    }
    // Operands 128..187 run through side 0's quest flags and then side 1's: 128 gives w 0, flag 0
    // of side 0, and w equal to perSide gives flag 0 of side 1.
    const std::uint32_t w = operand - kWorldFlags;
    const std::uint32_t perSide = VornQuestFlags::kPerSide;
    value ? quests.set(w >= perSide ? 1 : 0, w % perSide) : quests.clear(w >= perSide ? 1 : 0, w % perSide);
    return changeDone();
}

// The order of the tests matters: ids with nothing to do leave before the member check, and
// character bytes and context ids are taken out before the switch. An id claimed by an earlier
// test does not reach a case further down.
VornEventValueResult changeValue(const VornEventValueOwners& owners, ChangeMode mode, std::uint32_t id,
                                 std::uint32_t operand, std::uint64_t position) {
    using Access = VornEventValueAccess;
    const bool set = mode == ChangeMode::Set;
    const bool give = mode == ChangeMode::Give;
    // Set ignores everything outside 3..94, so ids 103, 104 and 107 answer a set as done even
    // without an active member.
    if (set ? (id < 3 || id > 94) : id == 0) {
        return changeDone();
    }
    // Only ids that partyMode lists may go on with a position outside the party.
    if (position >= owners.party.party.members.size() && !Access::partyMode(id)) {
        return changeRefused("Event value requires an active party member", kVornRefusalNoMember);
    }
    if (id == 10 || id == 11 || id == 12 || id == 77 || (id >= 37 && id <= 64 && id != 44)) {
        std::string message;
        const auto field = Access::characterByte(owners, id, position, message);
        if (!field.has_value()) {
            return changeRefused(message.c_str());
        }
        const std::uint8_t byte = field->get();
        if (mode == ChangeMode::Set || mode == ChangeMode::Take) {
            field->set(changeApply<std::uint8_t>(mode, byte, operand));
            return changeDone();
        }
        // Give saturates for ids 37..64, so 250 give 10 stores 255. The sum is taken in 64 bits
        // because a large operand would wrap a 32-bit one back to a small number.
        if (id >= 37 && id <= 64) {
            field->set(static_cast<std::uint8_t>(std::min<std::uint64_t>(255, std::uint64_t{byte} + operand)));
            return changeDone(true);
        }
        // Ids 10, 11, 12 and 77 wrap at a byte instead, and id 12 is the one that gives no
        // portrait cue.
        field->set(changeApply<std::uint8_t>(mode, byte, operand));
        return changeDone(id != 12);
    }
    if (changeIsContextId(id)) {
        return changeContext(owners, mode, id, operand);
    }
    // A party id can arrive here without a valid member; the blank scratch character keeps the
    // reference valid for it.
    VornCharacter& character = Access::characterOrScratch(owners, position);
    const std::uint8_t low8 = static_cast<std::uint8_t>(operand);
    // For choices rather than amounts: give replaces the value just as set does, and adds the cue.
    // Only the low byte is tested, so operand 0x102 passes a limit of 2 and stores 2. Take changes
    // nothing.
    const auto bounded = [&](VornMutable<std::uint8_t>& target, std::uint8_t limit, const char* message) {
        if (mode == ChangeMode::Take) {
            return changeDone();
        }
        if (low8 > limit) {
            return changeRefused(message);
        }
        target = low8;
        return changeDone(give);
    };
    switch (id) {
    case 3: return bounded(character.sex, 2, "Event sex value is outside the original sexes");
    case 4: return bounded(character.race, 4, "Event race value is outside the original races");
    case 5: return bounded(character.characterClass, 9, "Event class value is outside the original classes");
    case 8:
        if (mode == ChangeMode::Take) {
            return changeRefused("Event take mode needs another owner");
        }
        character.currentHp = changeApply<std::uint16_t>(mode, character.currentHp, operand);
        return changeDone();
    case 9:
        if (mode == ChangeMode::Take) {
            // A member without spells loses nothing and the take still counts as done. The
            // difference is read as signed 16 bits so that it can be floored at zero: 5 take 8 is
            // -3 and stores 0.
            if (character.hasSpells != 0) {
                const auto left = static_cast<std::int16_t>(character.currentSp.get() - operand);
                character.currentSp = static_cast<std::uint16_t>(left <= 0 ? 0 : left);
            }
            return changeDone();
        }
        character.currentSp = changeApply<std::uint16_t>(mode, character.currentSp, operand);
        return changeDone(give);
    case 13:
        if (set) {
            return changeDone();
        }
        if (operand > 17) {
            return changeRefused("Event skill index is outside the skills", kVornRefusalOperand);
        }
        // The operand is the skill's index, not an amount: give raises its count by one, while
        // take drops the whole count to 0.
        character.skills[operand] = give ? static_cast<std::uint8_t>(character.skills[operand] + 1) : 0;
        return changeDone(give);
    case 15: {
        if (set) {
            return changeDone();
        }
        if (operand > 255) {
            return changeRefused("Event award is outside the award table", kVornRefusalOperand);
        }
        // Awards 137 and 201 share slot 73 with the probe, leaving slot 9's
        // high bits (the arena wins) alone.
        const std::size_t slot = Access::awardSlot(operand);
        if (give) {
            // Slot 9 holds two values in one byte, so give goes through orNibble and take keeps
            // the 0xF0 half. Other slots keep only their low four bits.
            if (slot == 9) {
                Access::orNibble(character, 9, false, 1);
            } else {
                character.awards[slot] = static_cast<std::uint8_t>((character.awards[slot] | 1) & 0x0F);
            }
            return changeDone(operand != 8);
        }
        character.awards[slot] = slot == 9 ? static_cast<std::uint8_t>(character.awards[slot] & 0xF0) : 0;
        return changeDone();
    }
    case 16: {
        VornCombatInputs* in = Access::inputs(owners, position);
        if (in == nullptr) {
            return changeRefused("Event character inputs are absent");
        }
        in->experience = changeApply<std::uint32_t>(mode, in->experience, operand);
        return changeDone(give);
    }
    case 18:
        // Only take differs here. Set shares applyCondition with give, so setting a condition that
        // is already present raises its count instead of storing a fixed number.
        if (!set && !give) {
            if (operand > 15) {
                return changeRefused("Event condition index is outside the conditions", kVornRefusalOperand);
            }
            character.conditions[operand] = 0;
            return changeDone();
        }
        return Access::applyCondition(character, operand);
    case 19: {
        if (set) {
            return changeDone();
        }
        std::string message;
        bool found = false;
        const auto slot = Access::spellSlot(character, operand, message, found);
        if (!slot.has_value()) {
            return changeRefused(message.c_str());
        }
        // A spell the member's class cannot hold is no error, but the returned slot 0 is then only
        // a filler and must not be written.
        if (!found) {
            return changeDone();
        }
        auto book = *character.learnedSpells;
        book[static_cast<std::size_t>(*slot)] = give ? 1 : 0;
        character.learnedSpells = book;
        return changeDone(give);
    }
    case 20: {
        if (set) {
            return changeDone();
        }
        if (operand > 255) {
            return changeRefused("Event game flag is outside its side bank", kVornRefusalOperand);
        }
        const auto side = static_cast<std::uint32_t>(owners.camera.map.side);
        give ? owners.gameFlags.set(side, static_cast<std::int32_t>(operand))
             : owners.gameFlags.clear(side, static_cast<std::int32_t>(operand));
        return changeDone();
    }
    case 21:
        if (set) {
            return changeDone();
        }
        if (give) {
            return changeRefused("Event give mode needs another owner");
        }
        return changeTakeItem(owners, character, operand);
    case 34:
    case 35: {
        auto& purse = owners.party.purse;
        if (!purse.has_value()) {
            return changeRefused("Event party purse is absent");
        }
        VornPurse changed = *purse;
        auto& amount = id == 34 ? changed.gold : changed.gems;
        // Checked before the subtraction, which would otherwise wrap to a huge amount: 50 gold
        // take 80 reports shortage 0 and keeps the 50. An exact match is allowed and leaves 0.
        if (mode == ChangeMode::Take && operand > amount) {
            return changeShort(id == 34 ? 0 : 1);
        }
        amount = changeApply<std::uint32_t>(mode, amount.get(), operand);
        purse = changed;
        return changeDone(give);
    }
    case 65:
        // The test also proves that a take's operand fits 16 bits. Give has no such test and
        // wraps: 65530 give 10 stores 4.
        if (mode == ChangeMode::Take && operand > owners.party.food) {
            return changeShort(2);
        }
        owners.party.food = changeApply<std::uint16_t>(mode, owners.party.food, operand);
        return changeDone(give);
    case 66:
    case 82:
    case 100: return give ? changeRefused("Event give mode needs another owner") : changeDone();
    case 78:
    case 81: {
        // Give refills to the maximum and ignores the operand. The context is needed for its year,
        // which the rules take as input; the armor class is passed as 0.
        if (!give) {
            return changeDone();
        }
        const auto& context = owners.party.gameplayContext;
        if (!context.has_value()) {
            return changeRefused("Event gameplay context is absent");
        }
        const VornCharacterRulesContext rules{static_cast<std::int32_t>(context->year.get()), 0};
        if (id == 78) {
            character.currentHp = static_cast<std::uint16_t>(VornCharacterRules::maxHp(character, rules));
        } else {
            character.currentSp = static_cast<std::uint16_t>(VornCharacterRules::maxSp(character, rules));
        }
        return changeDone(true);
    }
    case 83:
        if (set) {
            owners.scriptByte = low8;
        }
        return changeDone();
    case 84:
        if (!set) {
            return changeDone();
        }
        // Tested on the low byte, which is also what is stored, so the cast yields a direction
        // from 0 to 3.
        if (low8 > 3) {
            return changeRefused("Event facing is outside the four directions");
        }
        vornWatchedStore(owners.camera.facing, static_cast<VornDirection>(low8));
        return changeDone();
    case 103:
    case 104: return set ? changeDone() : changeFlagBanks(owners, mode, id, operand);
    case 107:
        if (set) {
            return changeDone();
        }
        if (operand > 31) {
            return changeRefused("Character flag index outside 0..31", kVornRefusalOperand);
        }
        character.characterFlags[operand] = give ? 1 : 0;
        return changeDone();
    default: return changeDone();
    }
}

}  // namespace

// Serves set and give alike. Condition 16 wipes all sixteen, condition 6 is a plain flag held at
// 1, and the others count up by one per call in a byte.
VornEventValueResult VornEventValueAccess::applyCondition(VornCharacter& character, std::uint32_t condition) {
    constexpr std::uint32_t kInLove = 6;
    if (condition > kGoodCondition) {
        return changeRefused("Event condition index is outside the conditions", kVornRefusalOperand);
    }
    if (condition == kGoodCondition) {
        character.conditions = std::array<std::uint8_t, 16>{};
        return changeDone();
    }
    if (condition == kInLove) {
        character.conditions[condition] = 1;
        return changeDone();
    }
    character.conditions[condition] = static_cast<std::uint8_t>(character.conditions[condition] + 1);
    const bool fatal = condition >= 13;
    // Conditions 13 to 15 bring positive hit points down to 0. The signed reading matters: a
    // stored 0xFFFB is -5 and stays, where an unsigned test would raise it to 0.
    if (fatal && static_cast<std::int16_t>(character.currentHp.get()) > 0) {
        character.currentHp = 0;
    }
    return changeDone();
}

// Sets bits without clearing those already there. Bank bits live in separate slots, index 2 at
// slot 2 and at slot 66 for the upper bank, except index 9, which keeps both banks in the two
// halves of one byte. The index is not range-checked here.
void VornEventValueAccess::orNibble(VornCharacter& character, std::uint64_t index, bool upperBank,
                                    std::uint32_t bits) {
    constexpr std::uint64_t kUpperBank = 64;
    if (index == 9) {
        const std::uint8_t byte = character.awards[9];
        character.awards[9] = static_cast<std::uint8_t>(upperBank ? byte | ((bits & 0x0F) << 4) : byte | (bits & 0x0F));
        return;
    }
    const auto slot = static_cast<std::size_t>(index + (upperBank ? kUpperBank : 0));
    character.awards[slot] = static_cast<std::uint8_t>((character.awards[slot] | bits) & 0x0F);
}

// Set does not yield a shortage, a nothing-to-take status or a portrait cue.
VornEventValueResult vornEventSetValue(const VornEventValueOwners& owners, std::uint32_t id, std::uint32_t operand,
                                       std::uint64_t position) {
    return changeValue(owners, ChangeMode::Set, id, operand, position);
}

// The only mode that can answer kNotEnough or kNothingToTake, so its callers have those two
// outcomes to handle besides a refusal.
VornEventValueResult vornEventTake(const VornEventValueOwners& owners, std::uint32_t id, std::uint32_t operand,
                                   std::uint64_t position) {
    return changeValue(owners, ChangeMode::Take, id, operand, position);
}

// The only mode that can raise the portrait cue.
VornEventValueResult vornEventGive(const VornEventValueOwners& owners, std::uint32_t id, std::uint32_t operand,
                                   std::uint64_t position) {
    return changeValue(owners, ChangeMode::Give, id, operand, position);
}

}  // namespace kestrin
