// Inventory transfer, equipment frames and class restrictions, the check of a
// completed arrangement and the antidote bookkeeping.
#include "model/inventory.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "model/character_rules.h"

namespace kestrin {
namespace {

// Bit (class - 2) set: that class may not use the item. Knights and
// Paladins may use everything. Indexed by id - 1.
constexpr std::array<std::uint8_t, 34> kWeaponRestrictions{
    0x56, 0x56, 0x56, 0x56, 0x56, 0x56, 0x00, 0x06, 0xEF, 0xEF, 0xEF, 0x02, 0x04, 0x04, 0x04, 0x04, 0x06,
    0x46, 0x46, 0x46, 0x46, 0x5E, 0x46, 0x00, 0x04, 0xEF, 0x56, 0x56, 0x56, 0x46, 0x46, 0x46, 0x46, 0x00};
// Each entry is one byte of class bits. 0x44 has bits 2 and 6 set, so classes 4 and 8 may not wear
// that piece. There are entries for armor ids 1 to 8 only.
constexpr std::array<std::uint8_t, 8> kArmorRestrictions{0x00, 0x44, 0x64, 0x74, 0x7D, 0xFF, 0xFF, 0x55};

// Must equal the length of kWeaponRestrictions, because proficient() uses it as the bound before
// indexing with id - 1.
constexpr std::uint8_t kLastWeapon = 34;
// Armor ids 9 to 13 have no entry in kArmorRestrictions, so no class bits apply to them.
constexpr std::uint8_t kLastArmor = 13;
constexpr std::uint8_t kLastAccessory = 10;
constexpr std::uint8_t kCursedBit = 0x40;
constexpr std::uint8_t kBrokenBit = 0x80;
// The last index of a nine-slot pack, not a count: slot checks therefore refuse with `slot >
// kLastSlot`.
constexpr std::size_t kLastSlot = 8;

// The frames that matter to the rules below.
constexpr std::uint8_t kOneHanded = 1;
constexpr std::uint8_t kShield = 2;
constexpr std::uint8_t kMissile = 4;
constexpr std::uint8_t kMedal = 7;
constexpr std::uint8_t kRing = 8;
constexpr std::uint8_t kTwoHanded = 13;
// Frames run from 0 to kTwoHanded (13). This sizes the counters in vornValidateCompletedEquipment,
// so a higher frame number needs a higher value here.
constexpr std::size_t kFrames = 14;

// Gives the frame an item takes when equipped, never 0. The id is not checked: unknown ids fall
// through to some frame as well, so callers must compare it with lastSupportedId themselves.
std::uint8_t equipmentFrame(VornInventoryCategory category, std::uint8_t id) {
    if (category == VornInventoryCategory::Weapons) {
        if (id <= 17) {
            return kOneHanded;
        }
        // Ids 18 to 29 are two-handed, and so is 34, which lies just past the missile range of 30
        // to 33.
        return id >= 30 && id <= 33 ? kMissile : kTwoHanded;
    }
    if (category == VornInventoryCategory::Armor) {
        // Ids 1 to 7 share one frame, so only one of them can be worn at a time.
        if (id <= 7) {
            return 3;
        }
        switch (id) {
        case 8:
            return kShield;
        case 9:
            return 5;
        case 10:
            return 9;
        case 11:
        case 12:
            return 10;
        default:
            return 6;
        }
    }
    if (id == 1) {
        return kRing;
    }
    if (id == 2) {
        return 12;
    }
    // Ids 3 to 7 are medals, since 1 and 2 have returned above. Ids from 8 on share frame 11.
    return id >= 8 ? 11 : kMedal;
}

// Tests the class's bit in a restriction entry. For entry 0x44 and class 4 the shift by 2 gives
// 0x11, whose lowest bit is 1: restricted. Callers must have refused classes above Ranger, which
// have no bit in the tables.
bool restrictedFor(std::uint8_t entry, std::uint8_t characterClass) {
    // Returning here also keeps `characterClass - 2` below from becoming a negative shift count
    // for classes 0 and 1.
    if (characterClass <= static_cast<std::uint8_t>(VornCharacterClass::Paladin)) {
        return false;
    }
    return (entry >> (characterClass - 2)) & 1;
}

bool proficient(const VornCharacter& character, VornInventoryCategory category, std::uint8_t id) {
    const std::uint8_t characterClass = character.characterClass;
    // Must come before the table lookups, because restrictedFor shifts by the class number without
    // an upper bound.
    if (characterClass > static_cast<std::uint8_t>(VornCharacterClass::Ranger)) {
        return false;
    }
    if (category == VornInventoryCategory::Weapons) {
        // Callers pass weapon ids 1 to 34 only; anything else is refused.
        return id >= 1 && id <= kLastWeapon && !restrictedFor(kWeaponRestrictions[id - 1], characterClass);
    }
    if (category == VornInventoryCategory::Armor && id >= 1 && id <= 8) {
        return !restrictedFor(kArmorRestrictions[id - 1], characterClass);
    }
    // Armor above id 8, accessories and miscellaneous items are open to every class that passed
    // the check at the top.
    return true;
}

// Miscellaneous would get the accessory limit through the default branch, so callers rule that
// category out before they rely on the answer.
std::uint8_t lastSupportedId(VornInventoryCategory category) {
    switch (category) {
    case VornInventoryCategory::Weapons:
        return kLastWeapon;
    case VornInventoryCategory::Armor:
        return kLastArmor;
    default:
        return kLastAccessory;
    }
}

// Relies on the enum order: Weapons, Armor and Accessories are 0 to 2, and Miscellaneous follows
// as 3.
bool equippableCategory(VornInventoryCategory category) {
    return static_cast<std::uint8_t>(category) <= static_cast<std::uint8_t>(VornInventoryCategory::Accessories);
}

// Without a gameplay context the year is taken as 610, so the rules can still be evaluated.
VornCharacterRulesContext inventoryRulesContext(const VornPartyState& partyState) {
    const std::int32_t year = partyState.gameplayContext ? partyState.gameplayContext->year.get() : 610;
    return VornCharacterRulesContext{year, 0};
}

// Builds the same context as inventoryRulesContext does for this year, so the reported numbers
// rest on the same conditions as the rules check.
VornModeledValues modeledValues(const VornCharacter& character, std::int32_t year) {
    const VornCharacterRulesContext context{year, 0};
    return VornModeledValues{VornCharacterRules::effectiveIntellect(character, context),
                             VornCharacterRules::effectivePersonality(character, context),
                             VornCharacterRules::effectiveEndurance(character, context),
                             VornCharacterRules::maxHp(character, context),
                             VornCharacterRules::maxSp(character, context)};
}

// The member's roster identity when it names a matching roster character.
std::optional<std::uint8_t> checkedOwner(const VornPartyState& partyState, std::size_t position) {
    const std::uint8_t identity = partyState.party.members[position];
    // The range test must stay first: it keeps an identity outside the roster from reaching
    // roster.at(). The caller has already checked `position` against the number of members.
    if (identity >= VornRoster::kSize || partyState.roster.at(identity).identity != identity) {
        return std::nullopt;
    }
    return identity;
}

// Counts occupied slots wherever they are, so gaps in an untidy pack do not distort the result.
std::size_t occupiedSlots(const VornItemPack& pack) {
    std::size_t count = 0;
    for (const VornItem& item : pack) {
        count += item.id != 0 ? 1 : 0;
    }
    return count;
}

// True when the character rules accept the character; other failures pass.
bool rulesAccept(const VornCharacter& character, const VornCharacterRulesContext& context) {
    // Exceptions of other types leave through the calling operation. Both callers ask before they
    // store anything, so the party state is unchanged then too.
    try {
        VornCharacterRules::validateForUse(character, context);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// The owner, slot and item fields keep their defaults, so a sourceOwner of 0 in a refusal does not
// mean roster identity 0.
VornTransferResult transferRefusal(VornTransferStatus status) {
    VornTransferResult result;
    result.status = status;
    return result;
}

// Returns the lowest slot whose frame is either of the two. Pass the same frame twice to look for
// a single one.
std::optional<std::uint8_t> firstSlotWithFrame(const VornItemPack& pack, std::uint8_t first, std::uint8_t second) {
    for (std::size_t slot = 0; slot < pack.size(); ++slot) {
        if (pack[slot].frame == first || pack[slot].frame == second) {
            return static_cast<std::uint8_t>(slot);
        }
    }
    return std::nullopt;
}

}  // namespace

VornItemPack* vornInventoryItems(VornCharacter& character, VornInventoryCategory category) {
    // The character came in as non-const, so casting the const away gives the caller no access it
    // did not have. The choice of pack stays in one switch.
    return const_cast<VornItemPack*>(vornInventoryItems(static_cast<const VornCharacter&>(character), category));
}

const VornItemPack* vornInventoryItems(const VornCharacter& character, VornInventoryCategory category) {
    switch (category) {
    case VornInventoryCategory::Weapons:
        return &character.weapons;
    case VornInventoryCategory::Armor:
        return &character.armor;
    case VornInventoryCategory::Accessories:
        return &character.accessories;
    case VornInventoryCategory::Miscellaneous:
        return &character.miscellaneous;
    }
    // Reached only by a value cast to the enum that names none of the four packs.
    return nullptr;
}

bool vornSameItem(const VornItem& a, const VornItem& b) {
    return a == b;
}

VornTransferResult vornTransferItem(VornPartyState& partyState, std::size_t sourcePosition,
                                   std::size_t destinationPosition, VornInventoryCategory category,
                                   std::size_t slot) {
    const auto& members = partyState.party.members;
    // Tested separately because with no members every position would fail the next check and hide
    // the real reason.
    if (members.size() == 0) {
        return transferRefusal(VornTransferStatus::NoActiveCharacters);
    }
    if (std::max(sourcePosition, destinationPosition) >= members.size()) {
        return transferRefusal(VornTransferStatus::NoMemberAtKey);
    }
    const auto sourceOwner = checkedOwner(partyState, sourcePosition);
    const auto destinationOwner = checkedOwner(partyState, destinationPosition);
    if (!sourceOwner || !destinationOwner) {
        return transferRefusal(VornTransferStatus::InvalidOwner);
    }
    VornCharacter& source = partyState.roster.at(*sourceOwner);
    VornCharacter& destination = partyState.roster.at(*destinationOwner);
    VornItemPack* sourcePack = vornInventoryItems(source, category);
    VornItemPack* destinationPack = vornInventoryItems(destination, category);
    // Both packs are chosen by the same category, so they are null together and one test covers
    // both.
    if (sourcePack == nullptr) {
        return transferRefusal(VornTransferStatus::InvalidCategory);
    }
    if (slot > kLastSlot) {
        return transferRefusal(VornTransferStatus::InvalidSlot);
    }
    // A copy, not a reference: it is placed in the receiving pack and returned in the result after
    // the source slot has been cleared.
    const VornItem item = (*sourcePack)[slot];
    if (item.id == 0) {
        return transferRefusal(VornTransferStatus::EmptySlot);
    }
    if (item.state & kCursedBit) {
        return transferRefusal(VornTransferStatus::CursedItem);
    }
    // Only the last slot counts, so a pack with a gap but an occupied slot 8 is refused. The same
    // holds when a member moves an item within their own full pack.
    if (!vornItemHasTailCapacity(*destinationPack)) {
        return transferRefusal(VornTransferStatus::DestinationTailFull);
    }

    // Compares roster identities rather than positions, because what matters below is whether both
    // packs belong to the same character object.
    const bool sameOwner = *sourceOwner == *destinationOwner;
    // Taken before any change; destinationSlot is worked out from it at the end.
    const std::size_t occupiedBefore = occupiedSlots(*destinationPack);
    VornCharacter sourceCopy = source;
    // With one owner the blank character is only a placeholder. `receiver` then refers to
    // sourceCopy, and the rules check skips destinationCopy.
    VornCharacter destinationCopy = sameOwner ? VornCharacter{} : destination;
    VornCharacter& receiver = sameOwner ? sourceCopy : destinationCopy;
    VornItemPack& receivingPack = *vornInventoryItems(receiver, category);
    // The tail check above showed slot 8 to be empty. With one owner the occupied `slot` therefore
    // cannot be 8, and clearing it below does not wipe the item just placed here.
    receivingPack[kLastSlot] = item;
    receivingPack[kLastSlot].frame = 0;  // a transferred item always arrives unequipped
    VornItemPack& givingPack = *vornInventoryItems(sourceCopy, category);
    givingPack[slot] = VornItem{};
    vornCompactItems(givingPack);
    // With one owner both references name the same pack, which has just been compacted.
    if (!sameOwner) {
        vornCompactItems(receivingPack);
    }
    const VornCharacterRulesContext context = inventoryRulesContext(partyState);
    // Both characters must pass before either pack is stored; a failure on the receiving side must
    // not cost the giver the item.
    if (!rulesAccept(sourceCopy, context) || (!sameOwner && !rulesAccept(destinationCopy, context))) {
        return transferRefusal(VornTransferStatus::RulesExceeded);
    }

    *sourcePack = givingPack;
    // With one owner the store above already contains the item in its new place.
    if (!sameOwner) {
        *destinationPack = receivingPack;
    }
    VornTransferResult result;
    result.status = VornTransferStatus::Transferred;
    result.sourceOwner = *sourceOwner;
    result.destinationOwner = *destinationOwner;
    // Compaction puts the item behind all others. A destination that held 3 items receives it in
    // slot 3. With one owner and 4 items the moved one was counted too, so 4 - 1 = 3 is again the
    // last occupied slot.
    result.destinationSlot = static_cast<std::uint8_t>(occupiedBefore - (sameOwner ? 1 : 0));
    result.item = item;
    return result;
}

// The views refer to string literals, so callers may keep them as long as they like.
std::string_view vornTransferMessage(VornTransferStatus status) {
    switch (status) {
    case VornTransferStatus::Transferred:
        return "Item transferred";
    case VornTransferStatus::NoActiveCharacters:
        return "No active characters";
    case VornTransferStatus::NoMemberAtKey:
        return "No active member at that F-key";
    case VornTransferStatus::InvalidOwner:
        return "Invalid roster owner";
    case VornTransferStatus::SameOwner:
        return "Same owner";
    case VornTransferStatus::InvalidCategory:
        return "Invalid category";
    case VornTransferStatus::InvalidSlot:
        return "Invalid slot";
    case VornTransferStatus::EmptySlot:
        return "Select an occupied item";
    case VornTransferStatus::SelectionChanged:
        return "Selection changed; select again";
    case VornTransferStatus::CursedItem:
        return "Cannot transfer a cursed item";
    case VornTransferStatus::DestinationTailFull:
        return "Destination category tail is full";
    case VornTransferStatus::RulesExceeded:
        return "Transfer would exceed safe character rules";
    }
    return "Invalid transfer";
}

VornEquipmentReport vornSetEquipment(VornPartyState& partyState, std::size_t position,
                                     VornInventoryCategory category, std::size_t slot,
                                     VornEquipmentOperation operation) {
    VornEquipmentReport report;
    // The operation is recorded only when supported, but refused further down, after the member
    // checks. An unsupported operation on a bad position is thus reported as a position problem.
    const bool supported = operation == VornEquipmentOperation::Equip || operation == VornEquipmentOperation::Remove;
    if (supported) {
        report.operation = operation;
    }
    // Captures the report by reference, so each exit returns whatever has been filled in up to
    // that point.
    auto finish = [&report](VornEquipmentStatus status) {
        report.status = status;
        return report;
    };
    const auto& members = partyState.party.members;
    if (members.size() == 0) {
        return finish(VornEquipmentStatus::NoActiveCharacters);
    }
    if (position >= members.size()) {
        return finish(VornEquipmentStatus::NoMemberAtPosition);
    }
    report.owner = checkedOwner(partyState, position);
    if (!report.owner) {
        return finish(VornEquipmentStatus::InvalidOwner);
    }
    if (!supported) {
        return finish(VornEquipmentStatus::UnsupportedOperation);
    }
    if (!equippableCategory(category)) {
        return finish(VornEquipmentStatus::InvalidCategory);
    }
    if (slot > kLastSlot) {
        return finish(VornEquipmentStatus::InvalidSlot);
    }
    // Set only after the category and slot checks, so a selection in the report names a real pack
    // slot.
    report.selection = VornPackSlot{category, static_cast<std::uint8_t>(slot)};
    VornCharacter& member = partyState.roster.at(*report.owner);
    const VornItemPack& pack = *vornInventoryItems(member, category);
    const VornItem item = pack[slot];
    report.itemBefore = item;
    if (item.id == 0) {
        return finish(VornEquipmentStatus::EmptySlot);
    }

    std::uint8_t newFrame = 0;
    // Removing leaves newFrame at 0. A cursed item cannot be taken off, but nothing in the equip
    // branch stops it from being put on.
    if (operation == VornEquipmentOperation::Remove) {
        if (item.state & kCursedBit) {
            return finish(VornEquipmentStatus::CursedItem);
        }
    } else {
        const std::uint8_t id = item.id;
        const std::uint8_t characterClass = member.characterClass;
        // Matches the reach of the two restriction tables: all weapons, and armor up to id 8.
        // Other armor and accessories skip both class checks below.
        const bool classChecked = category == VornInventoryCategory::Weapons ||
                                  (category == VornInventoryCategory::Armor && id <= 8);
        // Must precede proficient() and equipmentFrame(), which give an answer for unknown ids
        // instead of refusing them.
        if (id > lastSupportedId(category)) {
            return finish(VornEquipmentStatus::UnsupportedItem);
        }
        // proficient() would also return false for such a class. Testing it first keeps an invalid
        // class apart from one that merely may not use the item.
        if (classChecked && characterClass > static_cast<std::uint8_t>(VornCharacterClass::Ranger)) {
            return finish(VornEquipmentStatus::RulesRejected);
        }
        if (classChecked && !proficient(member, category, id)) {
            return finish(VornEquipmentStatus::NotProficient);
        }
        newFrame = equipmentFrame(category, id);
        // By default an item is blocked only by another one in its own frame.
        std::uint8_t firstBlocking = newFrame;
        std::uint8_t secondBlocking = newFrame;
        bool checkBlocking = true;
        // One-handed and two-handed weapons block each other, while a missile weapon is blocked
        // only by another missile weapon and can be carried beside either.
        if (category == VornInventoryCategory::Weapons && newFrame != kMissile) {
            firstBlocking = kOneHanded;
            secondBlocking = kTwoHanded;
        } else if (category == VornInventoryCategory::Accessories && (newFrame == kMedal || newFrame == kRing)) {
            std::uint64_t count = 0;
            for (const VornItem& accessory : pack) {
                count += accessory.frame == newFrame ? 1 : 0;
            }
            // Two rings and two medals may be worn. The selected item counts as well if it is
            // already on: with one ring worn, equipping it again passes, but with two worn it
            // meets the limit.
            if (count >= 2) {
                report.frameCount = count;
                return finish(newFrame == kRing ? VornEquipmentStatus::RingLimit : VornEquipmentStatus::MedalLimit);
            }
            checkBlocking = false;
        }
        if (checkBlocking) {
            // The search includes the selected slot, so equipping a weapon that is already in hand
            // reports that weapon's own slot as the conflict.
            if (const auto held = firstSlotWithFrame(pack, firstBlocking, secondBlocking)) {
                report.conflict = VornPackSlot{category, *held};
                return finish(VornEquipmentStatus::FrameOccupied);
            }
            // A two-handed weapon and a shield exclude each other.
            std::optional<VornPackSlot> other;
            if (category == VornInventoryCategory::Weapons && newFrame == kTwoHanded) {
                if (const auto shield = firstSlotWithFrame(member.armor, kShield, kShield)) {
                    other = VornPackSlot{VornInventoryCategory::Armor, *shield};
                }
            } else if (category == VornInventoryCategory::Armor && newFrame == kShield) {
                if (const auto weapon = firstSlotWithFrame(member.weapons, kTwoHanded, kTwoHanded)) {
                    other = VornPackSlot{VornInventoryCategory::Weapons, *weapon};
                }
            }
            // This conflict lies in the other pack, so its category differs from the one in the
            // selection.
            if (other) {
                report.conflict = other;
                return finish(VornEquipmentStatus::FrameOccupied);
            }
        }
    }

    // The new frame is tried on a copy, which leaves the member untouched if the rules refuse it.
    VornCharacter changed = member;
    (*vornInventoryItems(changed, category))[slot].frame = newFrame;
    const VornCharacterRulesContext context = inventoryRulesContext(partyState);
    // The present state must pass too, so a character already outside the rules cannot have an
    // item removed either.
    if (!rulesAccept(member, context) || !rulesAccept(changed, context)) {
        return finish(VornEquipmentStatus::RulesRejected);
    }
    report.modeled = VornModeledChange{modeledValues(member, context.year), modeledValues(changed, context.year)};
    report.itemAfter = (*vornInventoryItems(changed, category))[slot];
    // For example, removing an item that is only carried compares 0 with 0. The report still
    // carries itemAfter and the modeled values, but nothing is stored.
    if (item.frame == newFrame) {
        return finish(VornEquipmentStatus::Unchanged);
    }
    (*vornInventoryItems(member, category))[slot].frame = newFrame;
    return finish(VornEquipmentStatus::Changed);
}

bool vornItemProficient(const VornCharacter& character, VornInventoryCategory category, std::uint8_t id) {
    // Miscellaneous ids have no upper limit here; lastSupportedId would wrongly hold them to the
    // accessory limit of 10.
    if (id == 0 || (equippableCategory(category) && id > lastSupportedId(category))) {
        return false;
    }
    return proficient(character, category, id);
}

namespace {

// The one arrangement the original party data carries against the frame
// rule: the charm of material 42 worn as a ring by roster identity 1.
bool exemptCharmRing(const VornCharacter& character, VornInventoryCategory category, const VornItem& item) {
    // Id 5 normally takes the medal frame, so the ring frame would otherwise be rejected. The mask
    // ignores the cursed bit, while any charge or the broken bit ends the exemption.
    return character.identity == 1 && category == VornInventoryCategory::Accessories && item.material == 42 &&
           item.id == 5 && item.frame == kRing && (item.state & ~kCursedBit) == 0;
}

}  // namespace

// Checks each equipped item on its own while counting frames per category, then the limit of each
// frame, and last the rules that span several frames or packs.
void vornValidateCompletedEquipment(const VornCharacter& character) {
    constexpr std::array kCategories{VornInventoryCategory::Weapons, VornInventoryCategory::Armor,
                                     VornInventoryCategory::Accessories};
    // Indexed by the position in kCategories, then by frame. The last check relies on 0 being
    // weapons and 1 being armor.
    std::array<std::array<unsigned, kFrames>, 3> counts{};
    for (std::size_t index = 0; index < kCategories.size(); ++index) {
        const VornInventoryCategory category = kCategories[index];
        for (const VornItem& item : *vornInventoryItems(character, category)) {
            // Carried items are not judged at all, so an unknown id is accepted while its frame is
            // 0.
            if (item.id == 0 || item.frame == 0) {
                continue;
            }
            const bool frameFits = item.frame == equipmentFrame(category, item.id) ||
                                   exemptCharmRing(character, category, item);
            // The id needs its own test because equipmentFrame also answers for unknown ids: armor
            // id 20 would give frame 6.
            if (item.id > lastSupportedId(category) || !frameFits || !proficient(character, category, item.id)) {
                throw std::invalid_argument("unsupported completed equipment arrangement");
            }
            // The frame has just been matched against a known one, so it is at most 13 and stays
            // inside the array. Counting before that check could write past the end.
            ++counts[index][item.frame];
        }
        for (std::size_t frame = 1; frame < kFrames; ++frame) {
            const bool pair = category == VornInventoryCategory::Accessories && (frame == kMedal || frame == kRing);
            if (counts[index][frame] > (pair ? 2u : 1u)) {
                throw std::invalid_argument("completed equipment capacity exceeded");
            }
        }
    }
    const auto& weapons = counts[0];
    // Each frame alone has passed its limit of one, so a sum above 1 means one weapon of each
    // kind. Missile weapons are left out of both tests.
    if (weapons[kOneHanded] + weapons[kTwoHanded] > 1 || (weapons[kTwoHanded] > 0 && counts[1][kShield] > 0)) {
        throw std::invalid_argument("completed weapon/shield conflict");
    }
}

bool VornAntidoteUse::eligible(const VornItem& item) {
    // The low six bits are the charges: state 0x05 means 5 and is eligible, while 0x45 is the same
    // count with the cursed bit and is refused.
    const std::uint8_t charges = item.state & 0x3F;
    return item.material == 10 && item.id == 37 && charges >= 1 && (item.state & (kCursedBit | kBrokenBit)) == 0;
}

VornItem VornAntidoteUse::debit(const VornItem& item) {
    // Needed for the subtraction below: with no charges left it would borrow from the flag bits,
    // turning 0x40 into 0x3F, a cursed item into one with 63 charges.
    if (!eligible(item)) {
        throw std::invalid_argument("Antidote item is ineligible");
    }
    VornItem debited = item;
    debited.state = static_cast<std::uint8_t>(item.state - 1);
    return debited;
}

VornAntidoteUse VornAntidoteUse::effect(std::uint8_t user, std::optional<std::uint8_t> target,
                                        VornCharacter* targetCharacter, std::uint8_t charges, bool exhausted) {
    VornAntidoteUse use{user, target, 0, charges, exhausted};
    // Without a target no character is touched, and a null targetCharacter is accepted.
    if (!target) {
        return use;
    }
    if (targetCharacter == nullptr) {
        throw std::invalid_argument("Missing antidote target");
    }
    auto& conditions = targetCharacter->conditions;
    // Read before the next line clears it, since the result has to report the old counter.
    use.poisonCleared = conditions[static_cast<std::size_t>(VornCondition::Poisoned)];
    conditions[static_cast<std::size_t>(VornCondition::Poisoned)] = 0;
    // Hit points are read as signed 16-bit, so a stored 0xFFFF counts as -1 and not as a large
    // positive number.
    const bool alive = static_cast<std::int16_t>(targetCharacter->currentHp.get()) > 0 &&
                       conditions[static_cast<std::size_t>(VornCondition::Dead)] == 0 &&
                       conditions[static_cast<std::size_t>(VornCondition::Stone)] == 0 &&
                       conditions[static_cast<std::size_t>(VornCondition::Eradicated)] == 0;
    // A target at 0 hit points or below is cured of the poison but stays unconscious.
    if (alive) {
        conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 0;
    }
    return use;
}

void VornAntidoteUse::settle(VornItemPack& pack, std::size_t slot, bool exhausted) {
    if (slot > kLastSlot) {
        throw std::invalid_argument("Antidote slot is invalid");
    }
    if (!exhausted) {
        return;
    }
    // The slot must be cleared first, because compaction keeps every item whose id is not 0. Later
    // items then move up one slot, so slot numbers held by the caller may no longer fit.
    pack[slot] = VornItem{};
    vornCompactItems(pack);
}

}  // namespace kestrin
