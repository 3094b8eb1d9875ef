// What a party member carries and wears: moving one item between members'
// packs, putting an item on or taking it off by the game's frame rules, the
// check that a whole equipment arrangement is valid, and the bookkeeping of
// an antidote use. Changes are tried on copies and checked with the character
// rules before anything is stored, so an operation changes the party state
// completely or not at all; refusals are statuses, not exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/character.h"
#include "model/item.h"
#include "model/party_state.h"

namespace kestrin {

// The character's pack of a category, or null for a value that names none.
VornItemPack* vornInventoryItems(VornCharacter& character, VornInventoryCategory category);
const VornItemPack* vornInventoryItems(const VornCharacter& character, VornInventoryCategory category);

// Equal in all four bytes.
bool vornSameItem(const VornItem& a, const VornItem& b);

struct VornPackSlot {
    VornInventoryCategory category = VornInventoryCategory::Weapons;
    std::uint8_t slot = 0;

    bool operator==(const VornPackSlot&) const = default;
};

enum class VornTransferStatus : std::uint32_t {
    Transferred = 0,
    NoActiveCharacters = 1,
    NoMemberAtKey = 2,
    InvalidOwner = 3,
    SameOwner = 4,
    InvalidCategory = 5,
    InvalidSlot = 6,
    EmptySlot = 7,
    SelectionChanged = 8,
    CursedItem = 9,
    DestinationTailFull = 10,
    RulesExceeded = 11,
};

struct VornTransferResult {
    VornTransferStatus status = VornTransferStatus::Transferred;
    std::uint8_t sourceOwner = 0;
    std::uint8_t destinationOwner = 0;
    std::uint8_t destinationSlot = 0;
    VornItem item;  // as it stood in the source slot, its old frame included
};

// Moves the item in `slot` of the source member's pack of `category` to the
// tail of the destination member's pack of that category, unequipped.
// Positions index the active members; both may name the same member.
VornTransferResult vornTransferItem(VornPartyState& partyState, std::size_t sourcePosition,
                                   std::size_t destinationPosition, VornInventoryCategory category,
                                   std::size_t slot);

std::string_view vornTransferMessage(VornTransferStatus status);

enum class VornEquipmentOperation : std::uint32_t { Equip = 0, Remove = 1, Use = 2, Discard = 3 };

enum class VornEquipmentStatus : std::uint32_t {
    Changed = 0,
    Unchanged = 1,
    NoActiveCharacters = 2,
    NoMemberAtPosition = 3,
    InvalidOwner = 4,
    UnsupportedOperation = 5,
    InvalidCategory = 6,
    InvalidSlot = 7,
    EmptySlot = 8,
    UnsupportedItem = 9,
    NotProficient = 10,
    FrameOccupied = 11,
    RingLimit = 12,
    MedalLimit = 13,
    CursedItem = 14,
    RulesRejected = 15,
};

// Intellect, Personality, Endurance and the maximum hit and spell points of
// one character under the rules context of the inventory operations.
struct VornModeledValues {
    std::int32_t intellect = 0;
    std::int32_t personality = 0;
    std::int32_t endurance = 0;
    std::int32_t maxHp = 0;
    std::int32_t maxSp = 0;

    bool operator==(const VornModeledValues&) const = default;
};

struct VornModeledChange {
    VornModeledValues before;
    VornModeledValues after;

    bool operator==(const VornModeledChange&) const = default;
};

// Every fact an equipment operation established before it stopped.
struct VornEquipmentReport {
    VornEquipmentStatus status = VornEquipmentStatus::UnsupportedOperation;
    std::optional<VornEquipmentOperation> operation;
    std::optional<std::uint8_t> owner;
    std::optional<VornPackSlot> selection;
    std::optional<VornItem> itemBefore;
    std::optional<VornItem> itemAfter;
    std::optional<VornPackSlot> conflict;    // with FrameOccupied
    std::optional<std::uint64_t> frameCount;  // with RingLimit or MedalLimit
    std::optional<VornModeledChange> modeled;
};

// Equips or removes the item in a slot of the member at `position`; only
// `Equip` and `Remove` are carried out. Blocking items are reported, never
// taken off.
VornEquipmentReport vornSetEquipment(VornPartyState& partyState, std::size_t position,
                                     VornInventoryCategory category, std::size_t slot,
                                     VornEquipmentOperation operation);

// False for id 0 and for ids past the known weapons, armor and accessories;
// otherwise whether the character's class may use the item.
bool vornItemProficient(const VornCharacter& character, VornInventoryCategory category, std::uint8_t id);

// Throws std::invalid_argument unless the character's equipped items form a
// valid arrangement.
void vornValidateCompletedEquipment(const VornCharacter& character);

// One antidote use, kept by the item-use flow to word its notice.
struct VornAntidoteUse {
    std::uint8_t user = 0;
    std::optional<std::uint8_t> target;  // absent: cancelled after the charge was spent
    std::uint8_t poisonCleared = 0;      // the Poisoned counter before clearing
    std::uint8_t charges = 0;            // before this use
    bool exhausted = false;

    // A potion (material 10) of antidotes (id 37) with 1 to 63 charges,
    // neither cursed nor broken.
    static bool eligible(const VornItem& item);
    // The item with one charge fewer; "Antidote item is ineligible".
    static VornItem debit(const VornItem& item);
    // Clears the target's poison, and its unconsciousness while it lives;
    // "Missing antidote target" with a target but no character.
    static VornAntidoteUse effect(std::uint8_t user, std::optional<std::uint8_t> target,
                                  VornCharacter* targetCharacter, std::uint8_t charges, bool exhausted);
    // Removes an exhausted antidote from the pack; "Antidote slot is invalid"
    // above 8, whatever `exhausted` says.
    static void settle(VornItemPack& pack, std::size_t slot, bool exhausted);

    bool operator==(const VornAntidoteUse&) const = default;
};

}  // namespace kestrin
