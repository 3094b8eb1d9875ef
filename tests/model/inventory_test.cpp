// Inventory transfer, equipment and antidotes: the refusals in their order,
// the frame and class rules, the arrangement check and the antidote records.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/inventory.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

using test::putItem;
using test::thrownBy;
using Cat = VornInventoryCategory;
using Op = VornEquipmentOperation;
using Eq = VornEquipmentStatus;

// A party state whose roster slots 0 to 5 hold plain Knights with matching
// identities, members in the given order.
std::unique_ptr<VornPartyState> inventoryParty(std::vector<std::uint8_t> members = {0, 1}) {
    // Each slot's identity is set to its own index because the owner check compares the two. Tests
    // that want an InvalidOwner refusal break this match on purpose.
    auto state = std::make_unique<VornPartyState>();
    for (std::uint8_t identity = 0; identity < 6; ++identity) {
        VornCharacter character = test::plainCharacter();
        character.identity = identity;
        state->roster.characters[identity] = character;
    }
    // The order of the ids gives the party positions: {1, 0} puts identity 1 at position 0.
    state->party = VornParty::fromRosterIds(members);
    return state;
}

// Looks up by roster identity, while the functions under test take a party position. The two agree
// for members {0, 1} but not for {1, 0}. The result is a reference, so writes through it change
// the state.
VornCharacter& inventoryMember(VornPartyState& state, std::uint8_t identity) {
    return state.roster.characters[identity];
}

TEST(InventoryTransfer, movesAnEquippedItemUnequippedToTheReceiversTail) {
    auto state = inventoryParty();
    // After the slot, the four numbers are the item's fields in order, with the id second, the
    // state byte third and the frame last. A frame other than 0 means the item is worn.
    putItem(inventoryMember(*state, 0).weapons, 0, 3, 5, 0, 1);
    putItem(inventoryMember(*state, 0).weapons, 1, 0, 7, 0, 0);
    // One item in the receiver's slot 0 makes slot 1 its first free place, hence the destination
    // slot expected below.
    putItem(inventoryMember(*state, 1).weapons, 0, 0, 2, 0, 1);

    const VornTransferResult result = vornTransferItem(*state, 0, 1, Cat::Weapons, 0);

    EXPECT_EQ(result.status, VornTransferStatus::Transferred);
    EXPECT_EQ(result.sourceOwner, 0);
    EXPECT_EQ(result.destinationOwner, 1);
    EXPECT_EQ(result.destinationSlot, 1);
    EXPECT_EQ(result.item, (VornItem{3, 5, 0, 1}));  // its old frame
    // The receiver gets the item with frame 0, while the result above still shows frame 1, as it
    // was before the move.
    EXPECT_EQ(inventoryMember(*state, 1).weapons[1], (VornItem{3, 5, 0, 0}));
    EXPECT_EQ(inventoryMember(*state, 0).weapons[0], (VornItem{0, 7, 0, 0}));  // compacted
    EXPECT_EQ(inventoryMember(*state, 0).weapons[1], VornItem{});
}

TEST(InventoryTransfer, withinOneMemberMovesTheItemToTheEndOfItsPack) {
    auto state = inventoryParty();
    for (std::uint8_t slot = 0; slot < 3; ++slot) {
        // The ids become 3, 4 and 5, so the order after the move can be read from them.
        putItem(inventoryMember(*state, 1).accessories, slot, 0, static_cast<std::uint8_t>(slot + 3), 0, 0);
    }
    // Taking id 3 out closes the gap to 4, 5 and the item then lands behind them at index 2. The
    // reported slot is thus the one after compaction, not the index 3 that was free beforehand.
    const VornTransferResult result = vornTransferItem(*state, 1, 1, Cat::Accessories, 0);
    EXPECT_EQ(result.status, VornTransferStatus::Transferred);
    EXPECT_EQ(result.destinationSlot, 2);
    const VornItemPack& pack = inventoryMember(*state, 1).accessories;
    EXPECT_EQ(pack[0].id, 4);
    EXPECT_EQ(pack[1].id, 5);
    EXPECT_EQ(pack[2].id, 3);
    EXPECT_EQ(pack[3].id, 0);
}

TEST(InventoryTransfer, aPackOfEightReceivesIntoSlotEight) {
    auto state = inventoryParty();
    putItem(inventoryMember(*state, 0).miscellaneous, 0, 1, 9, 0, 0);
    // Fills slots 0 to 7 and leaves only slot 8, the last of the nine, so this is the fullest pack
    // that can still receive.
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        putItem(inventoryMember(*state, 1).miscellaneous, slot, 1, 1, 0, 0);
    }
    const VornTransferResult result = vornTransferItem(*state, 0, 1, Cat::Miscellaneous, 0);
    EXPECT_EQ(result.status, VornTransferStatus::Transferred);
    EXPECT_EQ(result.destinationSlot, 8);
    EXPECT_EQ(inventoryMember(*state, 1).miscellaneous[8].id, 9);
}

TEST(InventoryTransfer, refusalsComeInOrderAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> members;
        std::size_t source;
        std::size_t destination;
        Cat category;
        std::size_t slot;
        VornTransferStatus status;
    };
    // Several rows carry a later fault too, which fixes the order: slot nine and the empty slot
    // are reported although the receiver's weapons are full. In the last row position 0 is
    // identity 1, whose nine weapons refuse even a move within the same pack, though the move
    // itself would free a slot.
    const std::vector<Case> cases{
        {"empty party", {}, 0, 0, Cat::Weapons, 0, VornTransferStatus::NoActiveCharacters},
        {"position past members", {0, 1}, 0, 2, Cat::Weapons, 0, VornTransferStatus::NoMemberAtKey},
        {"identity mismatch", {0, 5}, 0, 1, Cat::Weapons, 0, VornTransferStatus::InvalidOwner},
        {"no category", {0, 1}, 0, 1, static_cast<Cat>(4), 0, VornTransferStatus::InvalidCategory},
        {"slot nine", {0, 1}, 0, 1, Cat::Weapons, 9, VornTransferStatus::InvalidSlot},
        {"empty slot", {0, 1}, 0, 1, Cat::Weapons, 3, VornTransferStatus::EmptySlot},
        {"cursed", {0, 1}, 0, 1, Cat::Armor, 0, VornTransferStatus::CursedItem},
        {"full tail", {0, 1}, 0, 1, Cat::Weapons, 0, VornTransferStatus::DestinationTailFull},
        {"full tail, same member", {1, 0}, 0, 0, Cat::Weapons, 0, VornTransferStatus::DestinationTailFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = inventoryParty();
        // Replaces only the member list; the roster keeps the six characters, so a row can name
        // slot 5 without building it.
        state->party = VornParty::fromRosterIds(c.members);
        inventoryMember(*state, 5).identity = 4;  // roster slot 5 names another identity
        putItem(inventoryMember(*state, 0).weapons, 0, 0, 3, 0, 0);
        // Bit 0x40 of the state byte marks the item as cursed; frame 0 shows that a curse blocks
        // the transfer even of an item that is not worn.
        putItem(inventoryMember(*state, 0).armor, 0, 0, 1, 0x40, 0);
        for (std::uint8_t slot = 0; slot < 9; ++slot) {
            putItem(inventoryMember(*state, 1).weapons, slot, 0, 2, 0, 0);
        }
        // A full copy, taken after all the setup, so the comparison below would notice a change to
        // any character and not just to the two involved.
        const VornPartyState before(*state);
        const VornTransferResult result = vornTransferItem(*state, c.source, c.destination, c.category, c.slot);
        EXPECT_EQ(result.status, c.status);
        // Refusals leave the result at its defaults. In the last row the source is identity 1, yet
        // the owner reads 0, so callers must look at the status before using the other fields.
        EXPECT_EQ(result.sourceOwner, 0);
        EXPECT_EQ(result.destinationSlot, 0);
        EXPECT_EQ(result.item, VornItem{});
        EXPECT_EQ(state->roster.characters, before.roster.characters);
    }
}

TEST(InventoryTransfer, aReceiverTheRulesRejectRefusesTheWholeMove) {
    auto state = inventoryParty();
    putItem(inventoryMember(*state, 0).weapons, 0, 0, 3, 0, 0);
    inventoryMember(*state, 1).race = 7;  // unsupported race: the rules refuse the receiver
    const VornTransferResult result = vornTransferItem(*state, 0, 1, Cat::Weapons, 0);
    EXPECT_EQ(result.status, VornTransferStatus::RulesExceeded);
    // The receiver is judged before the move takes hold: the item is still with its owner and the
    // receiver's last slot is empty.
    EXPECT_EQ(inventoryMember(*state, 0).weapons[0].id, 3);
    EXPECT_EQ(inventoryMember(*state, 1).weapons[8].id, 0);
}

TEST(InventoryTransfer, messagesFollowTheStatus) {
    EXPECT_EQ(vornTransferMessage(VornTransferStatus::Transferred), "Item transferred");
    EXPECT_EQ(vornTransferMessage(VornTransferStatus::NoMemberAtKey), "No active member at that F-key");
    EXPECT_EQ(vornTransferMessage(VornTransferStatus::SelectionChanged), "Selection changed; select again");
    EXPECT_EQ(vornTransferMessage(VornTransferStatus::RulesExceeded), "Transfer would exceed safe character rules");
    // A value with no text of its own falls back to the general message.
    EXPECT_EQ(vornTransferMessage(static_cast<VornTransferStatus>(12)), "Invalid transfer");
}

// Equips the item put into `category` slot `slot` of member 0 after `setup`.
struct EquipCase {
    const char* name;
    VornCharacterClass characterClass;
    std::vector<std::tuple<Cat, std::uint8_t, std::uint8_t, std::uint8_t>> worn;  // category, slot, id, frame
    Cat category;
    std::uint8_t id;
    // State byte of the item: 0x40 is the curse and 0x80 the broken mark, so 0xC0 sets both.
    std::uint8_t itemState;
    Op operation;
    Eq status;
    // Slot of the worn item that stands in the way; set only for FrameOccupied.
    std::optional<VornPackSlot> conflict;
    // How many rings or medals are already worn; set only when one of those two limits refuses.
    std::optional<std::uint64_t> frameCount;
};

TEST(InventoryEquipment, framesBlockingAndClassRules) {
    // Weapon 20 needs both hands, so it clashes with a worn sword or shield and blocks a shield in
    // turn, while the bow has a place of its own. Rings and medals allow two each, a belt one. A
    // curse does not prevent equipping but does prevent removal, and it is checked first: the
    // cursed item in the removal row has frame 0 and still gives CursedItem, not Unchanged.
    const std::vector<EquipCase> cases{
        {"one-handed sword", VornCharacterClass::Knight, {}, Cat::Weapons, 1, 0, Op::Equip, Eq::Changed, {}, {}},
        {"two-handed beside a sword", VornCharacterClass::Knight, {{Cat::Weapons, 0, 1, 1}}, Cat::Weapons, 20, 0,
         Op::Equip, Eq::FrameOccupied, VornPackSlot{Cat::Weapons, 0}, {}},
        {"two-handed beside a shield", VornCharacterClass::Knight, {{Cat::Armor, 3, 8, 2}}, Cat::Weapons, 20, 0,
         Op::Equip, Eq::FrameOccupied, VornPackSlot{Cat::Armor, 3}, {}},
        {"shield beside a two-handed weapon", VornCharacterClass::Knight, {{Cat::Weapons, 2, 20, 13}}, Cat::Armor, 8,
         0, Op::Equip, Eq::FrameOccupied, VornPackSlot{Cat::Weapons, 2}, {}},
        {"bow beside a sword", VornCharacterClass::Knight, {{Cat::Weapons, 0, 1, 1}}, Cat::Weapons, 31, 0, Op::Equip,
         Eq::Changed, {}, {}},
        {"third ring", VornCharacterClass::Knight, {{Cat::Accessories, 0, 1, 8}, {Cat::Accessories, 1, 1, 8}},
         Cat::Accessories, 1, 0, Op::Equip, Eq::RingLimit, {}, 2u},
        {"third medal", VornCharacterClass::Knight, {{Cat::Accessories, 0, 3, 7}, {Cat::Accessories, 1, 7, 7}},
         Cat::Accessories, 5, 0, Op::Equip, Eq::MedalLimit, {}, 2u},
        {"second ring", VornCharacterClass::Knight, {{Cat::Accessories, 0, 1, 8}}, Cat::Accessories, 1, 0, Op::Equip,
         Eq::Changed, {}, {}},
        {"second belt", VornCharacterClass::Knight, {{Cat::Accessories, 0, 2, 12}}, Cat::Accessories, 2, 0,
         Op::Equip, Eq::FrameOccupied, VornPackSlot{Cat::Accessories, 0}, {}},
        {"weapon id 35", VornCharacterClass::Knight, {}, Cat::Weapons, 35, 0, Op::Equip, Eq::UnsupportedItem, {}, {}},
        {"accessory id 11", VornCharacterClass::Knight, {}, Cat::Accessories, 11, 0, Op::Equip, Eq::UnsupportedItem,
         {}, {}},
        {"sorcerer with a helm", VornCharacterClass::Sorcerer, {}, Cat::Armor, 9, 0, Op::Equip, Eq::Changed, {}, {}},
        {"sorcerer with chain mail", VornCharacterClass::Sorcerer, {}, Cat::Armor, 3, 0, Op::Equip, Eq::NotProficient,
         {}, {}},
        {"ninja with weapon 9", VornCharacterClass::Ninja, {}, Cat::Weapons, 9, 0, Op::Equip, Eq::Changed, {}, {}},
        {"archer with weapon 9", VornCharacterClass::Archer, {}, Cat::Weapons, 9, 0, Op::Equip, Eq::NotProficient, {},
         {}},
        {"druid with a shield", VornCharacterClass::Druid, {}, Cat::Armor, 8, 0, Op::Equip, Eq::NotProficient, {}, {}},
        {"cursed and broken equip", VornCharacterClass::Knight, {}, Cat::Weapons, 1, 0xC0, Op::Equip, Eq::Changed, {},
         {}},
        {"remove unequipped", VornCharacterClass::Knight, {}, Cat::Weapons, 1, 0, Op::Remove, Eq::Unchanged, {}, {}},
        {"remove cursed", VornCharacterClass::Knight, {}, Cat::Weapons, 1, 0x40, Op::Remove, Eq::CursedItem, {}, {}},
        {"miscellaneous", VornCharacterClass::Knight, {}, Cat::Miscellaneous, 1, 0, Op::Equip, Eq::InvalidCategory,
         {}, {}},
        {"use", VornCharacterClass::Knight, {}, Cat::Weapons, 1, 0, Op::Use, Eq::UnsupportedOperation, {}, {}},
    };
    for (const EquipCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = inventoryParty({0});
        VornCharacter& member = inventoryMember(*state, 0);
        member.characterClass = static_cast<std::uint8_t>(c.characterClass);
        for (const auto& [category, slot, id, frame] : c.worn) {
            // Worn items are written straight into the pack with their frame, so the starting
            // arrangement does not depend on the function under test.
            putItem(*vornInventoryItems(member, category), slot, 0, id, 0, frame);
        }
        VornItemPack& pack = *vornInventoryItems(member, c.category);
        // Slot 5 lies clear of the worn items, which use slots 0 to 3. The item starts with frame
        // 0, so both removal rows act on something not worn.
        putItem(pack, 5, 2, c.id, c.itemState, 0);
        const VornCharacter before = member;

        const VornEquipmentReport report = vornSetEquipment(*state, 0, c.category, 5, c.operation);

        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.conflict, c.conflict);
        EXPECT_EQ(report.frameCount, c.frameCount);
        // Use is refused as unsupported, and the report then names no operation at all.
        EXPECT_EQ(report.operation.has_value(), c.operation == Op::Equip || c.operation == Op::Remove);
        EXPECT_EQ(report.owner, std::optional<std::uint8_t>{0});
        if (c.status == Eq::Changed) {
            // Holds because each row that expects Changed is an Equip; a successful removal added
            // to the table would leave frame 0 and fail here.
            EXPECT_NE(pack[5].frame, 0);
            EXPECT_EQ(report.itemAfter, std::optional<VornItem>{pack[5]});
            EXPECT_TRUE(report.modeled.has_value());
        } else {
            // Compares the whole member, so a refusal may not touch other packs or attributes
            // either.
            EXPECT_EQ(member, before);
        }
    }
}

TEST(InventoryEquipment, reequippingAnEquippedItemNamesItsOwnSlotButARingIsUnchanged) {
    auto state = inventoryParty({0});
    VornCharacter& member = inventoryMember(*state, 0);
    putItem(member.armor, 2, 0, 9, 0, 5);
    putItem(member.accessories, 4, 0, 1, 0, 8);
    // The search for an occupied frame does not skip the selected slot, so the helm is reported as
    // blocked by itself. Rings are counted against a limit instead and take the Unchanged path
    // below.
    const VornEquipmentReport helm = vornSetEquipment(*state, 0, Cat::Armor, 2, Op::Equip);
    EXPECT_EQ(helm.status, Eq::FrameOccupied);
    EXPECT_EQ(helm.conflict, (VornPackSlot{Cat::Armor, 2}));

    // Placed after the helm call so that it watches the ring call alone: an Unchanged result must
    // not write to the roster.
    test::WatchProbe probe(state->roster.characters);
    const VornEquipmentReport ring = vornSetEquipment(*state, 0, Cat::Accessories, 4, Op::Equip);
    EXPECT_EQ(ring.status, Eq::Unchanged);
    EXPECT_EQ(ring.itemAfter, (VornItem{0, 1, 0, 8}));
    EXPECT_FALSE(probe.dirty());
}

TEST(InventoryEquipment, reportsWhatItEstablishedBeforeStopping) {
    auto state = inventoryParty({0, 1});
    putItem(inventoryMember(*state, 1).weapons, 3, 4, 1, 0, 1);

    // Removal only clears the frame, from 1 to 0; the item keeps its slot and its other fields.
    const VornEquipmentReport removed = vornSetEquipment(*state, 1, Cat::Weapons, 3, Op::Remove);
    EXPECT_EQ(removed.status, Eq::Changed);
    EXPECT_EQ(removed.owner, std::optional<std::uint8_t>{1});
    EXPECT_EQ(removed.selection, (VornPackSlot{Cat::Weapons, 3}));
    EXPECT_EQ(removed.itemBefore, (VornItem{4, 1, 0, 1}));
    EXPECT_EQ(removed.itemAfter, (VornItem{4, 1, 0, 0}));
    ASSERT_TRUE(removed.modeled.has_value());
    EXPECT_EQ(removed.modeled->before, removed.modeled->after);  // a plain sword changes no attribute
    // Rules out that before and after are equal merely because both were left at zero.
    EXPECT_GT(removed.modeled->before.maxHp, 0);
    EXPECT_EQ(inventoryMember(*state, 1).weapons[3].frame, 0);

    // The slot was read, so itemBefore holds the empty item; nothing was equipped, so itemAfter
    // stays unset. The report is filled only as far as the checks got.
    const VornEquipmentReport empty = vornSetEquipment(*state, 0, Cat::Weapons, 0, Op::Equip);
    EXPECT_EQ(empty.status, Eq::EmptySlot);
    EXPECT_EQ(empty.itemBefore, VornItem{});
    EXPECT_FALSE(empty.itemAfter.has_value());

    // Positions count from 0, so with two members position 2 is the first one past the end.
    EXPECT_EQ(vornSetEquipment(*state, 2, Cat::Weapons, 0, Op::Equip).status, Eq::NoMemberAtPosition);
    const VornEquipmentReport badSlot = vornSetEquipment(*state, 0, Cat::Weapons, 9, Op::Equip);
    EXPECT_EQ(badSlot.status, Eq::InvalidSlot);
    EXPECT_FALSE(badSlot.selection.has_value());
    // Comes last because it spoils member 0 for any further check. The owner test precedes the
    // others: slot 0 is empty and Discard is passed, yet the report says InvalidOwner and leaves
    // owner and operation unset.
    inventoryMember(*state, 0).identity = 7;
    const VornEquipmentReport badOwner = vornSetEquipment(*state, 0, Cat::Weapons, 0, Op::Discard);
    EXPECT_EQ(badOwner.status, Eq::InvalidOwner);
    EXPECT_FALSE(badOwner.owner.has_value());
    EXPECT_FALSE(badOwner.operation.has_value());
}

TEST(InventoryEquipment, proficiencyOfTheItemLists) {
    VornCharacter archer = test::plainCharacter();
    archer.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Archer);
    // Id 0 stands for an empty slot and is refused for weapons.
    EXPECT_FALSE(vornItemProficient(archer, Cat::Weapons, 0));
    EXPECT_TRUE(vornItemProficient(archer, Cat::Weapons, 7));   // entry 00
    // A set bit in an entry bars a class, and bit 0 is the archer's. Hex 56 is 01010110 with bit 0
    // clear, so weapon 1 is allowed; EF is 11101111 with bit 0 set, so weapon 9 is not.
    EXPECT_TRUE(vornItemProficient(archer, Cat::Weapons, 1));   // entry 56 leaves bit 0 clear
    EXPECT_FALSE(vornItemProficient(archer, Cat::Weapons, 9));  // entry EF
    EXPECT_FALSE(vornItemProficient(archer, Cat::Weapons, 35));
    // Armor ids end at 13 and 14 is refused, just as 35 is for weapons and 11 for accessories.
    EXPECT_FALSE(vornItemProficient(archer, Cat::Armor, 14));
    EXPECT_TRUE(vornItemProficient(archer, Cat::Armor, 13));
    EXPECT_FALSE(vornItemProficient(archer, Cat::Accessories, 11));
    // Miscellaneous items have no such upper limit here: even id 200 passes.
    EXPECT_TRUE(vornItemProficient(archer, Cat::Miscellaneous, 200));
    // A class number outside the known ones is refused even for an ordinary ring.
    archer.characterClass = 10;
    EXPECT_FALSE(vornItemProficient(archer, Cat::Accessories, 1));
}

TEST(InventoryCompletedEquipment, acceptsValidArrangementsAndNamesEachFault) {
    struct Case {
        const char* name;
        std::uint8_t identity;
        std::vector<std::tuple<Cat, std::uint8_t, VornItem>> items;
        const char* message;  // null: accepted
    };
    // Only worn items are judged, so id 200 with frame 0 passes. The charm ring {42, 5} is
    // accepted for identity 1 but not for 2, and only without charges: state 0x40 is allowed,
    // state 1 is not. The exemption covers the item check alone, as the charm still counts towards
    // the two rings. Each message names a different stage: single items, capacity, then weapon and
    // shield clashes.
    const std::vector<Case> cases{
        {"sword, bow, shield, two rings, two medals", 0,
         {{Cat::Weapons, 0, VornItem{0, 1, 0, 1}}, {Cat::Weapons, 1, VornItem{0, 31, 0, 4}},
          {Cat::Armor, 0, VornItem{0, 8, 0, 2}}, {Cat::Accessories, 0, VornItem{0, 1, 0, 8}},
          {Cat::Accessories, 1, VornItem{0, 1, 0, 8}}, {Cat::Accessories, 2, VornItem{0, 3, 0, 7}},
          {Cat::Accessories, 3, VornItem{0, 0x04, 0, 7}}, {Cat::Miscellaneous, 0, VornItem{0, 99, 0, 5}}},
         nullptr},
        {"carried items are not checked", 0, {{Cat::Weapons, 0, VornItem{0, 200, 0, 0}}}, nullptr},
        {"weapon id 35", 0, {{Cat::Weapons, 0, VornItem{0, 35, 0, 13}}}, "unsupported completed equipment arrangement"},
        {"wrong frame", 0, {{Cat::Armor, 0, VornItem{0, 9, 0, 3}}}, "unsupported completed equipment arrangement"},
        {"exempt charm ring", 1, {{Cat::Accessories, 0, VornItem{42, 5, 0x40, 8}}}, nullptr},
        {"charm ring of another identity", 2, {{Cat::Accessories, 0, VornItem{42, 5, 0, 8}}},
         "unsupported completed equipment arrangement"},
        {"charm ring with charges", 1, {{Cat::Accessories, 0, VornItem{42, 5, 1, 8}}},
         "unsupported completed equipment arrangement"},
        {"two helms", 0, {{Cat::Armor, 0, VornItem{0, 9, 0, 5}}, {Cat::Armor, 1, VornItem{0, 9, 0, 5}}},
         "completed equipment capacity exceeded"},
        {"three rings with the exempt charm", 1,
         {{Cat::Accessories, 0, VornItem{0, 1, 0, 8}}, {Cat::Accessories, 1, VornItem{0, 1, 0, 8}},
          {Cat::Accessories, 2, VornItem{42, 5, 0, 8}}},
         "completed equipment capacity exceeded"},
        {"sword and axe", 0, {{Cat::Weapons, 0, VornItem{0, 1, 0, 1}}, {Cat::Weapons, 1, VornItem{0, 20, 0, 13}}},
         "completed weapon/shield conflict"},
        {"axe and shield", 0, {{Cat::Weapons, 0, VornItem{0, 20, 0, 13}}, {Cat::Armor, 0, VornItem{0, 8, 0, 2}}},
         "completed weapon/shield conflict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain character is a Knight, so class rules do not interfere with the rows; the
        // sorcerer after the loop covers them.
        VornCharacter character = test::plainCharacter();
        character.identity = c.identity;
        for (const auto& [category, slot, item] : c.items) {
            (*vornInventoryItems(character, category))[slot] = item;
        }
        if (c.message == nullptr) {
            EXPECT_NO_THROW(vornValidateCompletedEquipment(character));
        } else {
            EXPECT_EQ(thrownBy([&] { vornValidateCompletedEquipment(character); }), c.message);
        }
    }
    VornCharacter sorcerer = test::plainCharacter();
    sorcerer.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Sorcerer);
    sorcerer.armor[0] = VornItem{0, 6, 0, 3};  // plate mail: Knights and Paladins only
    EXPECT_EQ(thrownBy([&] { vornValidateCompletedEquipment(sorcerer); }),
              "unsupported completed equipment arrangement");
}

TEST(InventoryAntidote, eligibilityAndDebit) {
    // The low six bits of the state are the charges, from 1 to 63. With 0x41 or 0x81 one charge is
    // present, but the curse or broken bit still rules the item out. Both leading fields, 10 and
    // 37, must match.
    EXPECT_TRUE(VornAntidoteUse::eligible(VornItem{10, 37, 1, 0}));
    EXPECT_TRUE(VornAntidoteUse::eligible(VornItem{10, 37, 63, 0}));
    EXPECT_FALSE(VornAntidoteUse::eligible(VornItem{10, 37, 0, 0}));
    EXPECT_FALSE(VornAntidoteUse::eligible(VornItem{10, 37, 0x41, 0}));
    EXPECT_FALSE(VornAntidoteUse::eligible(VornItem{10, 37, 0x81, 0}));
    EXPECT_FALSE(VornAntidoteUse::eligible(VornItem{11, 37, 3, 0}));
    EXPECT_FALSE(VornAntidoteUse::eligible(VornItem{10, 36, 3, 0}));
    EXPECT_EQ(VornAntidoteUse::debit(VornItem{10, 37, 3, 0}), (VornItem{10, 37, 2, 0}));
    // With no charge left the debit throws instead of letting the count wrap below zero.
    EXPECT_EQ(thrownBy([] { VornAntidoteUse::debit(VornItem{10, 37, 0, 0}); }),
              "Antidote item is ineligible");
}

TEST(InventoryAntidote, clearsPoisonAndTheUnconsciousnessOfTheLivingOnly) {
    VornCharacter living = test::plainCharacter();
    living.currentHp = 5;
    living.conditions[3] = 9;
    living.conditions[12] = 1;
    // The amount of poison is read before it is cleared, so the record keeps the 9 while the
    // character's condition is already 0. Condition 3 is the poison and condition 12 the
    // unconsciousness.
    const VornAntidoteUse use = VornAntidoteUse::effect(2, 4, &living, 3, false);
    EXPECT_EQ(use, (VornAntidoteUse{2, 4, 9, 3, false}));
    EXPECT_EQ(living.conditions[3], 0);
    EXPECT_EQ(living.conditions[12], 0);

    // Copied after the cure above, so the conditions under test have to be set again.
    VornCharacter dead = living;
    dead.conditions[3] = 2;
    dead.conditions[12] = 1;
    // Condition 13 marks the character as dead: the poison is still cleared, but the
    // unconsciousness stays.
    dead.conditions[13] = 1;
    EXPECT_EQ(VornAntidoteUse::effect(2, 4, &dead, 1, true).poisonCleared, 2);
    EXPECT_EQ(dead.conditions[3], 0);
    EXPECT_EQ(dead.conditions[12], 1);

    VornCharacter negativeHp = living;
    negativeHp.currentHp = 0x8000;  // -32768 as the game reads it
    // Read as unsigned, these hit points would be a large positive number and would wake the
    // character; the signed reading keeps it unconscious.
    negativeHp.conditions[12] = 1;
    VornAntidoteUse::effect(0, 1, &negativeHp, 1, false);
    EXPECT_EQ(negativeHp.conditions[12], 1);

    // With neither a target id nor a character the use is still recorded, with 0 poison cleared.
    // An id without its character is a contradiction and throws.
    EXPECT_EQ(VornAntidoteUse::effect(2, std::nullopt, nullptr, 1, true), (VornAntidoteUse{2, {}, 0, 1, true}));
    EXPECT_EQ(thrownBy([] { VornAntidoteUse::effect(2, 3, nullptr, 1, true); }),
              "Missing antidote target");
}

TEST(InventoryAntidote, settleRemovesOnlyAnExhaustedPotion) {
    VornItemPack pack{};
    putItem(pack, 0, 10, 37, 0, 0);
    putItem(pack, 1, 10, 12, 0, 0);
    // The potion has no charges left, but it is the flag and not the charge count that decides:
    // false keeps it in the pack.
    VornAntidoteUse::settle(pack, 0, false);
    EXPECT_EQ(pack[0].id, 37);
    // Removal closes the gap, so id 12 moves from slot 1 to slot 0.
    VornAntidoteUse::settle(pack, 0, true);
    EXPECT_EQ(pack[0].id, 12);
    EXPECT_EQ(pack[1].id, 0);
    // The slot is checked even when the flag asks for no removal; 9 is one past the last slot.
    EXPECT_EQ(thrownBy([&] { VornAntidoteUse::settle(pack, 9, false); }),
              "Antidote slot is invalid");
}

}  // namespace
}  // namespace kestrin
