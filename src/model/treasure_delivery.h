// Handing staged treasure to the active party, one item at a time: the staging
// becomes a reward receipt, each item gets a recipient by fixed rules and
// lands at the tail of that member's pack, and the delivery stops after every
// delivered item so that the caller can present it. Items that find no place
// are recorded lost with their reason. Gold and gems only travel on the
// receipt; crediting them is the staging owner's business.
//
// Also the developer texts over the party's inventories. Main thread only;
// every store into a party, a receipt or a delivery is a watched store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "model/character.h"
#include "model/item.h"
#include "model/party_state.h"
#include "model/watched_values.h"
#include "rules/treasure_staging.h"

namespace kestrin {

// Plays the FM sound effect of the given number; whatever it throws is
// swallowed by the delivery.
using VornRewardCue = std::function<void(std::uint32_t)>;

// Why an entry was not delivered.
enum class VornRewardLoss : std::uint32_t {
    None = 0,
    EmptyParty = 1,
    NoRoom = 2,
};

struct VornRewardEntry {
    VornItem item;
    VornMutableOptional<std::uint8_t> recipient;  // roster identity
    VornMutable<VornRewardLoss> loss{VornRewardLoss::None};
    VornMutable<VornRewardCategory> category{VornRewardCategory::Miscellaneous};
    VornMutable<bool> quest;

    // Decided once it has a recipient or a loss; never changed after that.
    bool decided() const { return recipient.has_value() || loss != VornRewardLoss::None; }

    bool operator==(const VornRewardEntry&) const = default;
};

// Why a delivery's undecided entries were thrown away.
enum class VornRewardDiscard : std::uint32_t {
    None = 0,
    ExecutionError = 1,  // the owning event ended with an execution error
    Abandoned = 2,       // the owning flow shut down or abandoned its presentation
    Failed = 3,          // a presentation or event step threw
};

struct VornRewardReceipt {
    static constexpr std::size_t kEntries = 40;  // four categories of ten

    std::array<VornRewardEntry, kEntries> entries{};
    VornMutable<std::uint32_t> gold;
    VornMutable<std::uint32_t> gems;
    VornMutable<std::uint64_t> entryCount;
    VornMutable<std::uint64_t> delivered;
    VornMutable<std::uint64_t> lost;
    VornMutable<std::uint64_t> discarded;
    VornMutable<VornRewardDiscard> discardKind{VornRewardDiscard::None};

    bool operator==(const VornRewardReceipt&) const = default;
};

enum class VornDeliveryPhase : std::uint32_t {
    NotStarted = 0,
    CapacityWarning = 1,  // every pack was full at the start; the caller warns first
    ItemDelivered = 2,    // the entry at the cursor was just given; the caller presents it
    ItemSorted = 3,       // the presented item's pack was compacted
    Finished = 4,         // every entry is decided
};

struct VornTreasureDelivery {
    VornRewardReceipt receipt;
    VornMutable<VornDeliveryPhase> phase{VornDeliveryPhase::NotStarted};
    VornMutable<std::uint64_t> cursor;

    bool operator==(const VornTreasureDelivery&) const = default;
};

// The pack that takes rewards of a category; any value but 0, 1 and 2 gives
// the miscellaneous pack.
VornItemPack& vornRewardItems(VornCharacter& character, VornRewardCategory category);
const VornItemPack& vornRewardItems(const VornCharacter& character, VornRewardCategory category);

// A weapon reward with an id above 81 is a quest item: it gets a recipient
// but never enters a pack.
bool vornTreasureQuest(const VornItem& item, VornRewardCategory category);

// The simple store of one reward: false for an empty item or a pack without
// tail capacity; otherwise the item goes to the tail and the pack is
// compacted.
bool vornInsertReward(VornCharacter& character, const VornItem& item, VornRewardCategory category);
bool vornInsertMiscellaneous(VornCharacter& character, const VornItem& item);

// True when there are members and none has tail capacity in any pack.
bool vornPacksGloballyFull(std::span<VornCharacter* const> characters);
// The same for the active members; false for an empty party.
bool vornPacksGloballyFull(const VornPartyState& partyState);

// Chooses a recipient among the active members (marching order) and, unless
// `quest`, stores the item at the tail of its pack. Returns the recipient's
// position. With no room in the item's pack for anybody, a plain item gets no
// recipient (the caller records it lost) and a quest item goes to position 0.
std::optional<std::size_t> vornDeliverRewardItem(std::span<VornCharacter* const> characters, VornItem& item,
                                                 VornRewardCategory category,
                                                 std::optional<std::size_t> preferredPosition, bool compact,
                                                 bool quest, const VornRewardCue& cue);

// A fresh receipt holding the staging's money and one entry per staged item,
// weapons, armor, accessories, miscellaneous, slots in order.
VornRewardReceipt vornPrepareRewardReceipt(const VornTreasureStaging& staging);

// Decides one entry. std::out_of_range "Reward receipt index";
// std::logic_error "Reward entry already published"; nothing changes then.
void vornDeliverRewardEntry(VornRewardReceipt& receipt, std::uint64_t index, VornPartyState& partyState,
                            std::optional<std::size_t> preferredPosition, const VornRewardCue& cue);

// Compacts the recipient's pack of the entry's category; nothing without one.
void vornSortRewardEntry(const VornRewardEntry& entry, VornPartyState& partyState);

// Starts a delivery over. std::invalid_argument "Treasure is not ready for
// delivery" for a staging without items, gold or gems (nothing changes).
void vornBeginTreasureDelivery(VornTreasureDelivery& delivery, const VornTreasureStaging& staging,
                               VornPartyState& partyState, std::optional<std::size_t> preferredPosition,
                               const VornRewardCue& cue);
// Goes on after the player acknowledged what the phase asked to present.
// std::logic_error "Treasure delivery has no presentation step to advance"
// before the start and after the end.
void vornAdvanceTreasureDelivery(VornTreasureDelivery& delivery, VornPartyState& partyState,
                                 std::optional<std::size_t> preferredPosition, const VornRewardCue& cue);

// Records what an abandoned delivery throws away: the undecided entries, or
// without entries the items staged since `baseStaging`.
void vornDiscardRewards(VornRewardReceipt& receipt, const VornTreasureStaging& currentStaging,
                        const VornTreasureStaging& baseStaging, VornRewardDiscard kind);

// Developer texts.
std::string vornInventorySummary(const VornPartyState& partyState);
std::string vornRewardReceiptText(const VornRewardReceipt& receipt, const VornRoster& roster);
std::string vornInventoryInspection(const VornPartyState& partyState);

}  // namespace kestrin
