// Treasure delivery: receipts, recipients, the phases of a delivery, the
// discard record and the developer texts over inventories.
#include "model/treasure_delivery.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kestrin {
namespace {

constexpr std::uint32_t kItemCue = 20;
constexpr std::uint32_t kMoneyCue = 54;
constexpr std::uint8_t kFirstQuestItemId = 82;

// categoryName indexes this by the numeric value of VornRewardCategory, so the order has to follow
// the enum's values.
constexpr std::array<const char*, 4> kCategoryNames = {"Weapons", "Armor", "Accessories", "Miscellaneous"};

// The delivery must never fail because the sound did.
void playCue(const VornRewardCue& cue, std::uint32_t effect) noexcept {
    // An empty callback means a silent delivery. Calling an empty std::function would throw, and
    // any exception leaving this noexcept function would end the program, hence the catch-all
    // below.
    if (!cue) {
        return;
    }
    try {
        cue(effect);
    } catch (...) {
    }
}

// One pack with a free tail is enough, whichever category it belongs to, so the pack an item needs
// may still be full when this returns true.
bool anyPackHasRoom(const VornCharacter& character) {
    return std::any_of(kCategories.begin(), kCategories.end(), [&](VornRewardCategory category) {
        return vornItemHasTailCapacity(vornRewardItems(character, category));
    });
}

// The index in the result is the party position, the same numbering that preferredPosition uses;
// it is not the roster identity that receipts store.
std::vector<VornCharacter*> activeMembers(VornPartyState& partyState) {
    std::vector<VornCharacter*> members;
    for (std::size_t i = 0; i < partyState.party.members.size(); ++i) {
        members.push_back(&partyState.party.member(partyState.roster, i));
    }
    return members;
}

void writeItem(VornItem& slot, const VornItem& item) {
    slot.material = item.material;
    slot.id = item.id;
    slot.state = item.state;
    slot.frame = item.frame;
}

// Delivers entries from the cursor on until one gets a recipient (the
// caller presents it) or every entry is decided.
void deliverFromCursor(VornTreasureDelivery& delivery, VornPartyState& partyState,
                       std::optional<std::size_t> preferredPosition, const VornRewardCue& cue) {
    // A lost entry does not stop the loop, so several losses in a row pass without a presentation
    // step. A receipt without entries, such as one with gold only, goes straight to Finished.
    while (delivery.cursor < delivery.receipt.entryCount) {
        vornDeliverRewardEntry(delivery.receipt, delivery.cursor, partyState, preferredPosition, cue);
        // The cursor stays on the delivered entry, because the next advance still has to compact
        // that recipient's pack. Only the advance after that moves the cursor on.
        if (delivery.receipt.entries[delivery.cursor].recipient.has_value()) {
            delivery.phase = VornDeliveryPhase::ItemDelivered;
            return;
        }
        ++delivery.cursor;
    }
    delivery.phase = VornDeliveryPhase::Finished;
}

// Bytes 32 to 126 are kept and each other byte becomes a question mark, so the length stays the
// same; a letter stored as two UTF-8 bytes turns into two question marks.
std::string printableName(const std::string& name) {
    std::string printable = name;
    for (char& c : printable) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) {
            c = '?';
        }
    }
    return printable;
}

// The state byte holds three values: the low six bits are the charges or counter (0 to 63), bit 6
// is cursed and bit 7 is broken. A state of 197 is 128 + 64 + 5 and prints as 5, cursed=1,
// broken=1.
std::string itemFields(const VornItem& item, VornRewardCategory category) {
    const std::uint8_t state = item.state;
    return "M=" + std::to_string(item.material.get()) + " ID=" + std::to_string(item.id.get()) +
           " S=" + std::to_string(state) + " F=" + std::to_string(item.frame.get()) +
           (category == VornRewardCategory::Miscellaneous ? " charges=" : " counter=") +
           std::to_string(state & 0x3F) + " cursed=" + std::to_string((state >> 6) & 1) +
           " broken=" + std::to_string((state >> 7) & 1);
}

const char* categoryName(VornRewardCategory category) {
    const auto index = static_cast<std::size_t>(category);
    // A value outside the table falls back to Miscellaneous, the same choice the default case of
    // vornRewardItems makes.
    return kCategoryNames[index < kCategoryNames.size() ? index : 3];
}

}  // namespace

VornItemPack& vornRewardItems(VornCharacter& character, VornRewardCategory category) {
    switch (category) {
    case VornRewardCategory::Weapons: return character.weapons;
    case VornRewardCategory::Armor: return character.armor;
    case VornRewardCategory::Accessories: return character.accessories;
    default: return character.miscellaneous;
    }
}

const VornItemPack& vornRewardItems(const VornCharacter& character, VornRewardCategory category) {
    // Casting const away lets both overloads share one switch. The other overload only selects a
    // member and writes nothing, and the result becomes const again on return.
    return vornRewardItems(const_cast<VornCharacter&>(character), category);
}

// The id alone does not decide: a weapon with id 81 is ordinary and one with id 82 is a quest
// item, while armor with id 90 is not.
bool vornTreasureQuest(const VornItem& item, VornRewardCategory category) {
    return category == VornRewardCategory::Weapons && item.id >= kFirstQuestItemId;
}

// Either the whole insertion happens or the pack stays untouched: an item with id 0 or a pack
// without tail room returns false before the first write. The item goes into the last slot, and
// compacting then runs at once, unlike in the phased delivery.
bool vornInsertReward(VornCharacter& character, const VornItem& item, VornRewardCategory category) {
    VornItemPack& pack = vornRewardItems(character, category);
    if (item.id == 0 || !vornItemHasTailCapacity(pack)) {
        return false;
    }
    writeItem(pack.back(), item);
    vornCompactItems(pack);
    return true;
}

bool vornInsertMiscellaneous(VornCharacter& character, const VornItem& item) {
    return vornInsertReward(character, item, VornRewardCategory::Miscellaneous);
}

bool vornPacksGloballyFull(std::span<VornCharacter* const> characters) {
    // none_of is true for an empty range, so without the first test a party with no members would
    // count as full. vornBeginTreasureDelivery would have the same trouble with the overload
    // below, which therefore also answers false for an empty party.
    return !characters.empty() &&
           std::none_of(characters.begin(), characters.end(), [](const VornCharacter* c) { return anyPackHasRoom(*c); });
}

bool vornPacksGloballyFull(const VornPartyState& partyState) {
    const std::size_t count = partyState.party.members.size();
    if (count == 0) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (anyPackHasRoom(partyState.party.member(partyState.roster, i))) {
            return false;
        }
    }
    return true;
}

std::optional<std::size_t> vornDeliverRewardItem(std::span<VornCharacter* const> characters, VornItem& item,
                                                 VornRewardCategory category,
                                                 std::optional<std::size_t> preferredPosition, bool compact,
                                                 bool quest, const VornRewardCue& cue) {
    // This looks at all four kinds of pack of every character. A party whose weapon packs alone
    // are full passes it, and the search below then decides; when nothing at all has room, even a
    // quest item gets no recipient.
    if (characters.empty() || item.id == 0 || vornPacksGloballyFull(characters)) {
        return std::nullopt;
    }
    const auto hasRoom = [&](std::size_t position) {
        return vornItemHasTailCapacity(vornRewardItems(*characters[position], category));
    };
    std::optional<std::size_t> recipient;
    // With a valid preferred position, being able to act matters: first the preferred character,
    // then the first other one who can act and has room. If position 2 is preferred but full,
    // position 0 cannot act and position 1 can and has room, the item goes to 1. Without a
    // preference this block is skipped and position 0 gets it if it has room.
    if (preferredPosition && *preferredPosition < characters.size()) {
        if (characters[*preferredPosition]->canAct() && hasRoom(*preferredPosition)) {
            recipient = preferredPosition;
        }
        for (std::size_t i = 0; !recipient && i < characters.size(); ++i) {
            if (characters[i]->canAct() && hasRoom(i)) {
                recipient = i;
            }
        }
    }
    // The last resort asks for room only, so a character who cannot act may still receive the item
    // rather than have it lost.
    for (std::size_t i = 0; !recipient && i < characters.size(); ++i) {
        if (hasRoom(i)) {
            recipient = i;
        }
    }
    if (!recipient) {
        // Nobody has room in this pack. Putting the item over somebody's
        // ninth item would lose that item without a receipt line; only a
        // quest item, which never enters a pack, still finds its owner.
        if (!quest) {
            return std::nullopt;
        }
        recipient = 0;
    }
    playCue(cue, kItemCue);
    if (!quest) {
        VornItemPack& pack = vornRewardItems(*characters[*recipient], category);
        // The recipient was chosen for its free tail, so the last slot may be overwritten. Without
        // compact the item stays in that slot, and the caller has to compact the pack before
        // offering it another item of this category.
        writeItem(pack.back(), item);
        if (compact) {
            vornCompactItems(pack);
        }
    }
    return recipient;
}

VornRewardReceipt vornPrepareRewardReceipt(const VornTreasureStaging& staging) {
    VornRewardReceipt receipt;
    receipt.gold = staging.gold;
    receipt.gems = staging.gems;
    std::uint64_t count = 0;
    for (const VornRewardCategory category : kCategories) {
        for (const VornItem& item : staging.items(category)) {
            if (VornTreasureStaging::emptySlot(item, category)) {
                continue;
            }
            // Skipped slots leave no gaps in the receipt: items in slots 0 and 2 of a category
            // become two consecutive entries. The loop has no bound check of its own, so the
            // staging must not hold more items than the receipt has entries.
            VornRewardEntry& entry = receipt.entries[count++];
            writeItem(entry.item, item);
            entry.category = category;
            entry.quest = vornTreasureQuest(item, category);
        }
    }
    receipt.entryCount = count;
    return receipt;
}

void vornDeliverRewardEntry(VornRewardReceipt& receipt, std::uint64_t index, VornPartyState& partyState,
                            std::optional<std::size_t> preferredPosition, const VornRewardCue& cue) {
    if (index >= receipt.entryCount || index >= VornRewardReceipt::kEntries) {
        throw std::out_of_range("Reward receipt index");
    }
    VornRewardEntry& entry = receipt.entries[index];
    // Each entry may be decided only once; a second pass would put the item into a pack again and
    // count it twice.
    if (entry.decided()) {
        throw std::logic_error("Reward entry already published");
    }
    const std::vector<VornCharacter*> members = activeMembers(partyState);
    // Compacting is turned off here so that the item can be shown in the tail slot first;
    // vornSortRewardEntry does it as a separate step.
    const std::optional<std::size_t> position =
        vornDeliverRewardItem(members, entry.item, entry.category, preferredPosition, false, entry.quest, cue);
    if (position) {
        // The position found is turned into the roster identity, which vornSortRewardEntry and the
        // receipt text use to look up the owner.
        entry.recipient = static_cast<std::uint8_t>(partyState.party.members[*position]);
        ++receipt.delivered;
    } else {
        // Delivery also fails for an empty party, so the reason is told apart here, after the
        // fact.
        entry.loss = members.empty() ? VornRewardLoss::EmptyParty : VornRewardLoss::NoRoom;
        ++receipt.lost;
    }
}

void vornSortRewardEntry(const VornRewardEntry& entry, VornPartyState& partyState) {
    if (entry.recipient) {
        vornCompactItems(vornRewardItems(partyState.roster.at(*entry.recipient), entry.category));
    }
}

void vornBeginTreasureDelivery(VornTreasureDelivery& delivery, const VornTreasureStaging& staging,
                               VornPartyState& partyState, std::optional<std::size_t> preferredPosition,
                               const VornRewardCue& cue) {
    // Gold or gems alone are enough to begin, even if the staging is not marked ready. The throw
    // comes before the delivery is reset, so a refused call leaves the earlier one intact.
    if (!staging.ready && staging.gold == 0u && staging.gems == 0u) {
        throw std::invalid_argument("Treasure is not ready for delivery");
    }
    delivery = VornTreasureDelivery{};
    delivery.receipt = vornPrepareRewardReceipt(staging);
    if (staging.gold != 0u || staging.gems != 0u) {
        playCue(cue, kMoneyCue);
    }
    // Nothing is decided yet in this phase. The next advance starts the entries from cursor 0, and
    // if the packs are still full then, each one is recorded as lost.
    if (vornPacksGloballyFull(partyState)) {
        delivery.phase = VornDeliveryPhase::CapacityWarning;
        return;
    }
    deliverFromCursor(delivery, partyState, preferredPosition, cue);
}

void vornAdvanceTreasureDelivery(VornTreasureDelivery& delivery, VornPartyState& partyState,
                                 std::optional<std::size_t> preferredPosition, const VornRewardCue& cue) {
    switch (delivery.phase.get()) {
    case VornDeliveryPhase::ItemDelivered:
        // This has to come before the cursor moves: the next entry may go to the same pack, and
        // that pack needs its tail slot free again.
        vornSortRewardEntry(delivery.receipt.entries[delivery.cursor], partyState);
        delivery.phase = VornDeliveryPhase::ItemSorted;
        return;
    case VornDeliveryPhase::ItemSorted:
        // The entry under the cursor is already decided, and vornDeliverRewardEntry would throw if
        // it were offered again.
        ++delivery.cursor;
        deliverFromCursor(delivery, partyState, preferredPosition, cue);
        return;
    case VornDeliveryPhase::CapacityWarning:
        // The cursor is not moved here, unlike after ItemSorted, because the entry it points at
        // has not been tried yet.
        deliverFromCursor(delivery, partyState, preferredPosition, cue);
        return;
    default: throw std::logic_error("Treasure delivery has no presentation step to advance");
    }
}

void vornDiscardRewards(VornRewardReceipt& receipt, const VornTreasureStaging& currentStaging,
                        const VornTreasureStaging& baseStaging, VornRewardDiscard kind) {
    // Once a receipt has entries, what is left undecided is discarded: 5 entries with 2 delivered
    // and 1 lost give 2. The min keeps the unsigned subtraction from wrapping below zero.
    if (receipt.entryCount != 0u) {
        const std::uint64_t decided = std::min<std::uint64_t>(receipt.entryCount, receipt.delivered + receipt.lost);
        receipt.discarded = receipt.entryCount - decided;
        receipt.discardKind = kind;
        return;
    }
    // Without entries the staging itself is compared with its starting state. If nothing changed,
    // the receipt keeps its old count and kind.
    if (currentStaging == baseStaging) {
        return;
    }
    std::uint64_t added = 0;
    for (const VornRewardCategory category : kCategories) {
        for (std::size_t slot = 0; slot < currentStaging.items(category).size(); ++slot) {
            // Only slots that were empty in the base and are filled now count. An item that was
            // already staged there is not counted, even if it has been changed since.
            if (!VornTreasureStaging::emptySlot(currentStaging.items(category)[slot], category) &&
                VornTreasureStaging::emptySlot(baseStaging.items(category)[slot], category)) {
                ++added;
            }
        }
    }
    receipt.discarded = added;
    receipt.discardKind = kind;
}

std::string vornInventorySummary(const VornPartyState& partyState) {
    // The index is dereferenced without a test, so item id 99 must keep an index among the quest
    // items.
    const std::size_t rootIndex = *VornQuestItems::indexForItemId(99);
    return "Inventory: " + std::to_string(partyState.party.members.size()) +
           " active references, 30 owners; Root=" + std::to_string(partyState.questItems.counts[rootIndex]) +
           " Q2=" + (partyState.questFlags.isSet(2) ? "1" : "0");
}

std::string vornRewardReceiptText(const VornRewardReceipt& receipt, const VornRoster& roster) {
    std::string text = "Reward receipt\nDelivered=" + std::to_string(receipt.delivered.get()) +
                       " Lost=" + std::to_string(receipt.lost.get()) + "\nM=material S=state F=frame\n";
    if (receipt.gold != 0u || receipt.gems != 0u) {
        text += "Gold=" + std::to_string(receipt.gold.get()) + " Gems=" + std::to_string(receipt.gems.get()) + "\n";
    }
    // The count is capped at the array's size, so a receipt with a larger entryCount cannot make
    // the loop read past its entries.
    const std::uint64_t count = std::min<std::uint64_t>(receipt.entryCount, VornRewardReceipt::kEntries);
    for (std::uint64_t i = 0; i < count; ++i) {
        const VornRewardEntry& entry = receipt.entries[i];
        text += std::to_string(i + 1) + ". ";
        if (entry.recipient) {
            text += "Owner " + std::to_string(*entry.recipient) + " " +
                    printableName(roster.at(*entry.recipient).name);
        } else {
            text += entry.loss == VornRewardLoss::EmptyParty ? "Lost: empty party" : "Lost: all packs full";
        }
        text += std::string("\n") + categoryName(entry.category) + " " + itemFields(entry.item, entry.category) + "\n";
    }
    return text + "Space / Enter / Escape: next or done";
}

std::string vornInventoryInspection(const VornPartyState& partyState) {
    std::string text = vornInventorySummary(partyState) + "\nActive order:";
    const auto& members = partyState.party.members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // A later position that refers to the same roster identity as an earlier one is marked.
        // Members 4, 7, 4 print as [0->4] [1->7] [2->4 alias].
        bool alias = false;
        for (std::size_t j = 0; j < i; ++j) {
            alias = alias || members[j] == members[i];
        }
        text += " [" + std::to_string(i) + "->" + std::to_string(members[i].get()) + (alias ? " alias]" : "]");
    }
    text += "\nRaw decimal M=material ID=id S=state F=frame; tails: 1=capacity\n";
    for (std::size_t identity = 0; identity < VornRoster::kSize; ++identity) {
        const VornCharacter& character = partyState.roster.at(identity);
        // All roster characters are listed, not just the party, so each one is searched for among
        // the members to print active or inactive.
        const bool active =
            std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.get() == identity; });
        text += "Owner " + std::to_string(identity) + " " + character.name.get() + (active ? " active" : " inactive") +
                " eligible=" + (character.canAct() ? "1" : "0") +
                " worst=" + std::string(vornConditionName(character.worstCondition())) + "\n";
        for (const VornRewardCategory category : kCategories) {
            const VornItemPack& pack = vornRewardItems(character, category);
            text += std::string(categoryName(category)) + " tail=" + (vornItemHasTailCapacity(pack) ? "1" : "0") + "\n";
            for (std::size_t slot = 0; slot < pack.size(); ++slot) {
                text += " " + std::to_string(slot) + ": " + itemFields(pack[slot], category) + "\n";
            }
        }
    }
    return text;
}

}  // namespace kestrin
