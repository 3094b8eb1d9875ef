// Event values: value ids, probing and comparison.
#include "events/event_values.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/quest_banks.h"
#include "model/spell_rules.h"

namespace kestrin {

namespace {

// Answers what an event value currently is and compares it with an operand, and resolves ids to
// the fields that the changing code also edits. vornEventProbe checks the member and the context,
// then returns a fresh value, nothing with a message, or a marker that the previous value still
// stands. vornEventCompare settles that marker against the residue passed in, and
// vornEventAfterProbe yields the residue for the next round. Flags and items usually answer with
// their own operand when present; when absent they give either this mark or the residue, depending
// on the id.
constexpr std::uint32_t kAbsentMark = 0xFFFFFFFF;
// Valid skill indices are 0..17, the same range changeValue accepts for id 13.
constexpr std::size_t kSkills = 18;

// The 0 is a filler: vornEventCompare reads the residue's value whenever the flag is true.
std::optional<VornEventProbe> valueResidue() {
    return VornEventProbe{0, true};
}

std::optional<VornEventProbe> valueOf(std::uint32_t value) {
    return VornEventProbe{value, false};
}

// Returns the empty probe so that a caller can report and leave in one statement. The refusal
// pointer may be null; the message is required.
std::optional<VornEventProbe> valueRefused(std::string& message, VornEventRefusal* refusal, const char* text,
                                           VornEventRefusal code) {
    message = text;
    if (refusal != nullptr) {
        *refusal = code;
    }
    return std::nullopt;
}

std::uint32_t valueSide(const VornCamera& camera) {
    return static_cast<std::uint32_t>(camera.map.side);
}

// The item search of id 21 over the member's packs.
bool valueCarries(const VornCharacter& character, std::uint32_t operand) {
    struct Pack {
        const VornItemPack* pack;
        std::uint32_t first;
        bool byMaterial;
    };
    const std::array<Pack, 4> packs{{{&character.weapons, 0, false},
                                     {&character.armor, 35, false},
                                     {&character.accessories, 49, false},
                                     {&character.miscellaneous, 60, true}}};
    const Pack& pack = operand < 35 ? packs[0] : operand < 49 ? packs[1] : operand < 60 ? packs[2] : packs[3];
    // Cannot go below zero, because the chosen pack starts at or below the operand.
    const std::uint32_t wanted = operand - pack.first;
    return std::any_of(pack.pack->begin(), pack.pack->end(), [&](const VornItem& item) {
        return (pack.byMaterial ? item.material.get() : item.id.get()) == wanted;
    });
}

// Answers the skill's own index when enough members hold it, so an equality test against that
// operand succeeds. The skill must already be checked against kSkills.
std::uint32_t valuePartySkill(const VornEventValueOwners& owners, std::uint32_t skill) {
    const auto& members = owners.party.party.members;
    // Without this, skills 5 and 14 would need zero holders in an empty party and would count as
    // present.
    if (members.empty()) {
        return kAbsentMark;
    }
    std::size_t holders = 0;
    for (std::size_t position = 0; position < members.size(); ++position) {
        holders += VornEventValueAccess::character(owners, position).skills[skill] != 0 ? 1 : 0;
    }
    // Skills 9 and 11 need two holders, so a party of one fails them; skills 5 and 14 need every
    // member; the rest need one.
    const std::size_t needed = skill == 9 || skill == 11 ? 2 : skill == 5 || skill == 14 ? members.size() : 1;
    return holders < needed ? kAbsentMark : skill;
}

}  // namespace

// Ids listed here may be used with a position outside the party. An id whose code reads a member
// must stay off the list, or ownerOf throws where a refusal was due. Ids 104 and 105 are not
// listed, so they need a valid position although they read shared state.
bool VornEventValueAccess::partyMode(std::uint32_t id) {
    static constexpr std::array<std::uint32_t, 24> kPartyIds{0,  17, 20, 25, 34, 35, 44, 65, 69, 70,  71,  72,
                                                             73, 74, 76, 79, 83, 84, 85, 93, 94, 99, 100, 103};
    return std::find(kPartyIds.begin(), kPartyIds.end(), id) != kPartyIds.end();
}

// Gives the index into the context's light and resistance words. Word 1 has no id, and callers
// dereference the result only for the five ids named here.
std::optional<std::size_t> VornEventValueAccess::partyWord(std::uint32_t id) {
    switch (id) {
    case 17: return 5;
    case 70: return 0;
    case 71: return 2;
    case 72: return 3;
    case 73: return 4;
    default: return std::nullopt;
    }
}

// Members are stored as roster identities, so a party position must be translated before the
// roster is read. The public entry points refuse a bad position earlier; the exception catches a
// caller that skipped that check.
std::uint8_t VornEventValueAccess::ownerOf(const VornPartyState& party, std::uint64_t position) {
    if (position >= party.party.members.size()) {
        throw std::invalid_argument("Event value member is outside the party");
    }
    return party.party.members[static_cast<std::size_t>(position)];
}

VornCharacter& VornEventValueAccess::character(const VornEventValueOwners& owners, std::uint64_t position) {
    return owners.party.roster.at(ownerOf(owners.party, position));
}

// Null means that the member has no combat inputs. Otherwise the pointer refers into the roster's
// own storage, so writes through it change the member.
VornCombatInputs* VornEventValueAccess::inputs(const VornEventValueOwners& owners, std::uint64_t position) {
    auto& slot = inputs(owners.party, ownerOf(owners.party, position));
    return slot.has_value() ? &*slot : nullptr;
}

// Hands out the holder rather than its content, so the caller can tell an empty one apart.
VornMutableOptional<VornCombatInputs>& VornEventValueAccess::inputs(VornPartyState& party, std::uint8_t identity) {
    return party.roster.combatInputs.at(identity);
}

// Gives one accessor for reading and writing a byte, shared by the probe and changeValue. An empty
// result always comes with a message naming what is absent.
std::optional<VornEventValueAccess::ByteField> VornEventValueAccess::characterByte(
    const VornEventValueOwners& owners, std::uint32_t id, std::uint64_t position, std::string& message) {
    VornCharacter& c = character(owners, position);
    // These bytes sit on the character itself and are served first, so they work for a member
    // without combat inputs.
    switch (id) {
    case 11: return field(c.levelTemporary);
    case 12: return field(c.ageTemporary);
    case 38: return field(c.intellectTemporary);
    case 39: return field(c.personalityTemporary);
    case 40: return field(c.enduranceTemporary);
    case 46: return field(c.intellectPermanent);
    case 47: return field(c.personalityPermanent);
    case 48: return field(c.endurancePermanent);
    case 64: return field(c.levelPermanent);
    default: break;
    }
    VornCombatInputs* in = inputs(owners, position);
    if (in == nullptr) {
        message = "Event character inputs are absent";
        return std::nullopt;
    }
    switch (id) {
    case 37: return field(in->mightTemporary);
    case 41: return field(in->speedTemporary);
    case 42: return field(in->accuracyTemporary);
    case 45: return field(in->mightPermanent);
    case 49: return field(in->speedPermanent);
    case 50: return field(in->accuracyPermanent);
    // Both ids reach the same byte here. In the probe only 77 reads it raw, while 10 asks for the
    // computed armor class.
    case 10:
    case 77: return field(in->armorClassTemporary);
    case 43:
    case 51:
        // Luck is optional within the inputs, so it has its own test before the dereference.
        if (!in->luck.has_value()) {
            message = "Event Luck input is absent";
            return std::nullopt;
        }
        return id == 43 ? field(in->luck->luckTemporary) : field(in->luck->luckPermanent);
    // Poison is kept apart from the other resistances and may be absent on its own. Taking 55 and
    // 61 out here is why the switch below has no case 3.
    case 55:
    case 61:
        if (!in->poisonResistance.has_value()) {
            message = "Event poison resistance is absent";
            return std::nullopt;
        }
        return id == 55 ? field(in->poisonResistance->poisonPermanent)
                        : field(in->poisonResistance->poisonTemporary);
    default: break;
    }
    // Leaves just the resistance ids for the arithmetic below; without it, id 44 would be turned
    // into a resistance.
    if (id < 52 || id > 63) {
        message = "Event value id has no character byte";
        return std::nullopt;
    }
    if (!in->resistances.has_value()) {
        message = "Event resistances are absent";
        return std::nullopt;
    }
    auto& r = *in->resistances;
    // Permanent 52..57, temporary 58..63, in the order fire, electricity,
    // cold, poison (above), energy, magic.
    const bool permanent = id <= 57;
    // Both groups of six share one order: id 53 gives 1, permanent electricity, and id 59 gives 7
    // % 6 = 1, temporary electricity. Remainder 5 falls to the default, magic.
    switch ((id - 52) % 6) {
    case 0: return permanent ? field(r.firePermanent) : field(r.fireTemporary);
    case 1: return permanent ? field(r.electricityPermanent) : field(r.electricityTemporary);
    case 2: return permanent ? field(r.coldPermanent) : field(r.coldTemporary);
    case 4: return permanent ? field(r.energyPermanent) : field(r.energyTemporary);
    default: return permanent ? field(r.magicPermanent) : field(r.magicTemporary);
    }
}

VornCharacter& VornEventValueAccess::characterOrScratch(const VornEventValueOwners& owners, std::uint64_t position) {
    if (position < owners.party.party.members.size()) {
        return character(owners, position);
    }
    // One blank character per thread, reset on each call so that nothing written earlier shows
    // through. Two calls on a thread return the same object, and whatever is stored in it is lost.
    thread_local VornCharacter scratch;
    scratch = VornCharacter{};
    return scratch;
}

// Has three outcomes: empty with a message when the class has no spells or the book is absent, 0
// with found false when the spell is not in the class's list, and a real slot with found true.
// Test found before using the slot, since 0 may also be a real one.
std::optional<std::uint64_t> VornEventValueAccess::spellSlot(const VornCharacter& character, std::uint32_t spell,
                                                             std::string& message, bool& found) {
    found = false;
    const auto category =
        VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(character.characterClass.get()));
    if (!category.has_value()) {
        message = "Event spell for a class without spells uses a stale book";
        return std::nullopt;
    }
    if (!character.learnedSpells.has_value()) {
        message = "Event spell book is absent";
        return std::nullopt;
    }
    // Tested before the cast below, so a large operand is not turned into some other spell.
    if (spell > 255) {
        return 0;
    }
    const auto slot = VornLearnedSpellRules::slotForSpell(*category, static_cast<VornLearnedSpell>(spell));
    if (!slot.has_value()) {
        return 0;
    }
    found = true;
    return slot;
}

// Folds awards 0..255 into slots 0..127. Awards below 64 keep their number; the others use their
// low six bits, so 200 becomes 64 + 8 = 72. Awards 73 and 81 are moved to 126 and 127, away from
// the slots that 137 and 145 fold onto.
std::size_t VornEventValueAccess::awardSlot(std::uint32_t award) {
    constexpr std::uint32_t kSlotBase = 64;
    constexpr std::uint32_t kLowBits = 0x3F;
    if (award == 73) {
        return 126;
    }
    if (award == 81) {
        return 127;
    }
    return award < kSlotBase ? award : kSlotBase + (award & kLowBits);
}

bool VornEventValueAccess::awardPresent(const VornCharacter& character, std::size_t slot) {
    const std::uint8_t byte = character.awards[slot];
    // In slot 9 only the low half belongs to the award; a byte of 0x30 there means not awarded.
    return slot == 9 ? (byte & 0x0F) != 0 : byte != 0;
}

// An empty result means refused, which is different from a value that is absent. The checks run in
// a fixed order: member, character byte, context, then the operand's range within each case.
std::optional<VornEventProbe> vornEventProbe(const VornEventValueOwners& owners, std::uint32_t id,
                                             std::uint32_t operand, std::uint64_t position, std::string& message,
                                             VornEventRefusal* refusal) {
    using Access = VornEventValueAccess;
    // Written before the outcome is known and left there on success, so it means something only
    // when the result is empty.
    if (refusal != nullptr) {
        *refusal = kVornRefusalUnavailable;
    }
    if (position >= owners.party.party.members.size() && !Access::partyMode(id)) {
        return valueRefused(message, refusal, "Event condition requires an active party member",
                            kVornRefusalNoMember);
    }
    // Ids 10 and 12 are left out although changeValue edits their bytes: the probe answers them
    // below with the computed armor class and age.
    if (id == 11 || (id >= 37 && id <= 64 && id != 44) || id == 77) {
        std::string reason;
        const auto byte = Access::characterByte(owners, id, position, reason);
        if (!byte.has_value()) {
            return valueRefused(message, refusal, reason.c_str(), kVornRefusalUnavailable);
        }
        return valueOf(byte->get());
    }
    const auto& context = owners.party.gameplayContext;
    // Every case below that dereferences the context or calls rulesContext must be covered here,
    // as neither tests it again.
    const bool needsContext = id == 10 || id == 12 || id == 17 || id == 25 || (id >= 69 && id <= 73) || id == 76 ||
                              id == 78 || id == 79 || id == 81 || (id >= 85 && id <= 94);
    if (needsContext && !context.has_value()) {
        return valueRefused(message, refusal, "Event gameplay context is absent", kVornRefusalUnavailable);
    }
    const auto rulesContext = [&context](std::int32_t armorClass) {
        return VornCharacterRulesContext{static_cast<std::int32_t>(context->year.get()), armorClass};
    };
    const auto refuseOperand = [&](const char* text) {
        return valueRefused(message, refusal, text, kVornRefusalOperand);
    };
    switch (id) {
    case 3: return valueOf(Access::character(owners, position).sex);
    case 4: return valueOf(Access::character(owners, position).race);
    case 5: return valueOf(Access::character(owners, position).characterClass);
    case 8:
        // Sign-extended to 32 bits: a stored 0xFFFB, -5, is answered as 0xFFFFFFFB, which
        // vornEventCompare then ranks as an unsigned number.
        return valueOf(static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int16_t>(Access::character(owners, position).currentHp.get()))));
    case 9:
        return valueOf(static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int16_t>(Access::character(owners, position).currentSp.get()))));
    case 10:
        return valueOf(static_cast<std::uint32_t>(VornCharacterRules::sheetArmorClass(
            Access::character(owners, position), Access::inputs(owners, position),
            rulesContext(context->effects[5]), false)));
    case 12:
        return valueOf(static_cast<std::uint32_t>(
            VornCharacterRules::sheetAge(Access::character(owners, position), rulesContext(0), false)));
    case 13:
        if (operand >= kSkills) {
            return refuseOperand("Event skill index is outside the skills");
        }
        // A skill not held leaves the previous value in place, so the comparison depends on what
        // was probed before. Awards, conditions and spells work the same way.
        return Access::character(owners, position).skills[operand] != 0 ? valueOf(operand) : valueResidue();
    case 15:
        if (operand > 255) {
            return refuseOperand("Event award is outside the award table");
        }
        return Access::awardPresent(Access::character(owners, position), Access::awardSlot(operand))
                   ? valueOf(operand)
                   : valueResidue();
    case 16: {
        const VornCombatInputs* in = Access::inputs(owners, position);
        if (in == nullptr) {
            return valueRefused(message, refusal, "Event character inputs are absent", kVornRefusalUnavailable);
        }
        return valueOf(in->experience);
    }
    case 18: {
        constexpr std::uint32_t kGood = 16;
        if (operand > kGood) {
            return refuseOperand("Event condition index is outside the conditions");
        }
        // Answers 16 without looking at the member's conditions, so an equality test for it
        // succeeds whatever they are.
        if (operand == kGood) {
            return valueOf(kGood);
        }
        return Access::character(owners, position).conditions[operand] != 0 ? valueOf(operand) : valueResidue();
    }
    case 19: {
        const VornCharacter& c = Access::character(owners, position);
        std::string reason;
        bool found = false;
        const auto slot = Access::spellSlot(c, operand, reason, found);
        if (!slot.has_value()) {
            return valueRefused(message, refusal, reason.c_str(), kVornRefusalUnavailable);
        }
        // Found comes first because slot 0 is a filler without it. The book can be dereferenced
        // because spellSlot returns empty when it is absent.
        return found && (*c.learnedSpells)[static_cast<std::size_t>(*slot)] != 0 ? valueOf(operand) : valueResidue();
    }
    case 20:
        if (operand > 255) {
            return refuseOperand("Event game flag is outside its side bank");
        }
        // Unlike a skill, a clear flag answers the mark, which replaces the residue with a known
        // value.
        return valueOf(owners.gameFlags.isSet(valueSide(owners.camera), static_cast<std::int32_t>(operand))
                           ? operand
                           : kAbsentMark);
    case 21: {
        if (operand < VornQuestItems::kFirstItemId) {
            return valueOf(valueCarries(Access::character(owners, position), operand) ? operand : kAbsentMark);
        }
        const auto index = VornQuestItems::indexForItemId(operand);
        if (!index.has_value()) {
            return valueRefused(message, refusal, "Event quest item is outside the shared quest items",
                                kVornRefusalUnavailable);
        }
        // Only the low byte of the count matters, so a count of 256 reads as none.
        return valueOf((owners.party.questItems.counts[*index] & 0xFF) != 0 ? operand : kAbsentMark);
    }
    case 25: return valueOf(context->minutes);
    case 34:
    case 35:
        if (!owners.party.purse.has_value()) {
            return valueRefused(message, refusal, "Event party purse is absent", kVornRefusalUnavailable);
        }
        return valueOf(id == 34 ? owners.party.purse->gold : owners.party.purse->gems);
    case 44: return valueRefused(message, refusal, "Action 44 is a presentation", kVornRefusalUnavailable);
    case 65: return valueOf(owners.party.food);
    // Reduced to 0 or 1, while ids 79 and 94 answer their effect byte as stored.
    case 69: return valueOf(context->effects[0] != 0 ? 1 : 0);
    case 17:
    case 70:
    case 71:
    case 72:
    case 73: return valueOf(context->lightResistances[*Access::partyWord(id)]);
    case 76:
        return valueOf(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(context->day.get()))));
    case 78:
    case 81: {
        const VornCharacter& c = Access::character(owners, position);
        const int maximum = id == 78 ? VornCharacterRules::maxHp(c, rulesContext(0))
                                     : VornCharacterRules::maxSp(c, rulesContext(0));
        const std::uint16_t current = id == 78 ? c.currentHp.get() : c.currentSp.get();
        // Answers 1 up to and including the maximum and 0 above it: with a maximum of 40, 40 gives
        // 1 and 41 gives 0. The comparison is unsigned, so hit points of -5 read as 65531 and give
        // 0.
        return valueOf(current <= static_cast<std::uint16_t>(maximum) ? 1 : 0);
    }
    case 79: return valueOf(context->effects[2]);
    case 84: return valueOf(static_cast<std::uint32_t>(owners.camera.facing));
    case 85: return valueOf(context->year);
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
        // Ids 86 to 92 become stat numbers 0 to 6, and the result is cut to 16 bits.
        return valueOf(static_cast<std::uint16_t>(VornCharacterRules::sheetStat(
            Access::character(owners, position), Access::inputs(owners, position), id - 86, rulesContext(0), false)));
    case 93: {
        constexpr std::int32_t kDaysInWeek = 10;
        // The day within a ten-day week: day 23 gives 3.
        return valueOf(static_cast<std::uint16_t>(static_cast<std::int16_t>(context->day.get()) % kDaysInWeek));
    }
    case 94: return valueOf(context->effects[4]);
    case 99:
        if (operand >= kSkills) {
            return refuseOperand("Event skill index is outside the skills");
        }
        return valueOf(valuePartySkill(owners, operand));
    case 102:
        return valueOf(static_cast<std::uint32_t>(static_cast<std::int32_t>(
            static_cast<std::int16_t>(VornCharacterRules::thievery(Access::character(owners, position))))));
    case 103: {
        constexpr std::uint32_t kWorldFlags = 128;
        constexpr std::uint32_t kFlagsEnd = 188;
        // The missing world bank matters only for operands below 128; those from 128 to 187 are
        // answered from the quest flags without it.
        if (operand < kWorldFlags) {
            if (!owners.party.worldFlags.has_value()) {
                return refuseOperand("Event world flag is outside the world and quest banks");
            }
            return valueOf(owners.party.worldFlags->flags[operand] ? operand : kAbsentMark);
        }
        if (operand >= kFlagsEnd) {
            return refuseOperand("Event world flag is outside the world and quest banks");
        }
        const std::uint32_t w = operand - kWorldFlags;
        const std::uint32_t perSide = VornQuestFlags::kPerSide;
        // Must split the operand as changeFlagBanks does, side 0 first and then side 1, or a flag
        // given through id 103 would be probed elsewhere.
        return valueOf(owners.party.questFlags.isSet(w >= perSide ? 1 : 0, w % perSide) ? operand : kAbsentMark);
    }
    case 104:
        if (!VornQuestFlags::validIndex(operand)) {
            return refuseOperand("Event quest flag is outside its side bank");
        }
        return valueOf(owners.party.questFlags.isSet(valueSide(owners.camera), operand) ? operand : kAbsentMark);
    case 105: {
        constexpr std::size_t kItem108 = 26;
        // Answers the count itself rather than the operand, so this id can be compared as an
        // amount.
        return valueOf(owners.party.questItems.counts[kItem108] & 0xFF);
    }
    case 107:
        if (operand > 31) {
            return refuseOperand("Character flag index outside 0..31");
        }
        return valueOf(Access::character(owners, position).characterFlags[operand] != 0 ? operand : kAbsentMark);
    // Ids without a readable value, such as 0, 74, 83 and 100, leave the previous value to be
    // compared.
    default: return valueResidue();
    }
}

// An empty answer means the comparison cannot be decided from what is known, not that it is false.
// A fresh probe is always decided, and the residue is then ignored.
std::optional<bool> vornEventCompare(const VornEventProbe& probe, const VornEventResidue& residue,
                                     std::uint32_t operand, std::uint32_t comparison) {
    const auto code = static_cast<VornEventComparison>(comparison);
    if (probe.fromResidue && residue.state == VornEventResidue::kUnknown) {
        return std::nullopt;
    }
    // Here only the low 16 bits of the residue are relied on, so an answer is given only if it
    // holds for any upper half. With low 5, equal to 7 is false and at least 3 is true, since
    // upper bits can only add. Equal to 5 stays open, and at most is certain only for the largest
    // operand.
    if (probe.fromResidue && residue.state != VornEventResidue::kKnown) {
        const std::uint32_t low = residue.value & 0xFFFF;
        switch (code) {
        case VornEventComparison::Equal:
            return (operand & 0xFFFF) != low ? std::optional<bool>(false) : std::nullopt;
        case VornEventComparison::AtMost: return operand == 0xFFFFFFFF ? std::optional<bool>(true) : std::nullopt;
        case VornEventComparison::AtLeast: return low >= operand ? std::optional<bool>(true) : std::nullopt;
        default: return std::nullopt;
        }
    }
    const std::uint32_t value = probe.fromResidue ? residue.value : probe.value;
    switch (code) {
    case VornEventComparison::Equal: return value == operand;
    case VornEventComparison::AtMost: return value <= operand;
    case VornEventComparison::AtLeast: return value >= operand;
    // An unknown comparison code is false for a known value, while the partial case above leaves
    // it undecided.
    default: return false;
    }
}

// Yields the residue to hand to the next comparison: a fresh value replaces it and is known in
// full, including the absent mark, while a probe that fell back on the residue passes it on with
// its state unchanged.
VornEventResidue vornEventAfterProbe(const VornEventProbe& probe, const VornEventResidue& residue) {
    if (probe.fromResidue) {
        return residue;
    }
    return {VornEventResidue::kKnown, probe.value};
}

}  // namespace kestrin
