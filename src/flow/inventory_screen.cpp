// The items screen of the gameplay controller: one party member's four item
// packs, a selected slot, and the moves made from it (give the item to
// another member, equip or remove it, the discard confirmation, the choice an
// item use waits for). With a journey every change is the journey's guarded
// publication; without one the party rules change the party directly. A
// numbered epoch makes every captured selection stale as soon as the screen
// moves on, so a selection armed before the pack changed is refused.
#include <limits>
#include <stdexcept>
#include <variant>

#include "flow/event_flow.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "model/inventory.h"
#include "rules/item_prices.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/inventory_messages.h"

namespace kestrin {
namespace {

// Highest value the epoch counter can hold. advanceInventoryEpoch stops here instead of wrapping,
// because a wrapped counter would start again at 0 and could later match a selection captured long
// before.
constexpr std::uint64_t kInventoryEpochLast = std::numeric_limits<std::uint64_t>::max();
// Past this epoch the screen closes, so the epoch never reaches its end while
// a selection could still be captured.
constexpr std::uint64_t kInventoryEpochClosing = kInventoryEpochLast - 3;
// Largest party a selection can be captured for. It also matches the six member keys, 256 to 261,
// that handleInventory accepts.
constexpr std::size_t kInventoryPartyLimit = 6;
// Slots count from 0, so 8 is the ninth slot, the one reached with key '9'.
constexpr std::uint64_t kInventoryLastSlot = 8;
constexpr std::uint8_t kInventoryLastRoster = 29;

// The DOS key of an items-screen action.
std::uint32_t inventoryKey(const InputAction& action) {
    // The action is reduced to one number so that handleInventory can treat typed actions and raw
    // dialog keys alike. For example, a YesAction and a DialogKeyAction carrying 'y' give the same
    // key.
    if (std::holds_alternative<YesAction>(action)) return 'y';
    if (std::holds_alternative<NoAction>(action)) return 'n';
    if (std::holds_alternative<CancelInteractionAction>(action)) return InputKey::Escape;
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        // Members are placed above the byte range so that they cannot collide with a character
        // key: index 0 becomes 256 and index 5 becomes 261.
        return static_cast<std::uint32_t>(256 + member->index);
    }
    if (const auto* slot = std::get_if<SelectInventorySlotAction>(&action)) {
        // Index 0 becomes '1' and index 8 becomes '9'. Index 9 and beyond would run past the
        // digits into other characters, so they give 0, which selects no slot.
        return slot->index < 9 ? static_cast<std::uint32_t>('1' + slot->index) : 0;
    }
    if (std::holds_alternative<EquipmentInventoryAction>(action)) return 'e';
    if (std::holds_alternative<UseItemAction>(action)) return 'u';
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    return 0;
}

// Miscellaneous items count as present by their material, the other three categories by their id.
// Callers must use this test instead of looking at the id alone, or a miscellaneous pack is
// misjudged.
bool inventorySlotOccupied(VornInventoryCategory category, const VornItem& item) {
    return category == VornInventoryCategory::Miscellaneous ? item.material.get() != 0 : item.id.get() != 0;
}

// The report for a transfer that did not happen. transferInventory starts from it, so a refused
// selection is still reported to the observer, and its status falls into the default branch there
// and shows no error.
VornTransferResult inventoryNoTransfer() {
    VornTransferResult report;
    report.status = VornTransferStatus::SelectionChanged;
    return report;
}

}  // namespace

// Keeps the two copies of the mode equal, so the view should be changed through here. In this file
// 0 means the screen is closed, 1 means browsing, and 2 means an item use is waiting for its
// choice.
void VornEventFlow::setDialogMode(std::uint32_t mode) {
    dialogMode = mode;
    inventory.view = mode;
}

// Tells whether the cursor still points at real party data; with withSlot it also checks the
// selected slot. A true result guarantees that rosterId is set and that the category has a pack,
// which callers rely on when they dereference both without another check.
bool VornEventFlow::validInventorySource(bool withSlot) const {
    const std::size_t size = party.party.members.size();
    if (inventory.member >= size || !inventory.rosterId) return false;
    const std::uint8_t roster = party.party.members.at(static_cast<std::size_t>(inventory.member));
    // The party position must still hold the roster number remembered with it. If members were
    // reordered, position 1 may exist but belong to someone else, and the cursor is then stale.
    if (roster != *inventory.rosterId || roster >= party.roster.characters.size()) return false;
    const VornCharacter& character = party.roster.at(roster);
    if (character.identity.get() != roster) return false;
    const VornItemPack* pack = vornInventoryItems(character, static_cast<VornInventoryCategory>(inventory.category));
    if (pack == nullptr) return false;
    if (!withSlot) return true;
    // The slot number alone proves nothing once the pack has shifted, so the item now in that slot
    // is compared with the one that was selected.
    return inventory.slot && *inventory.slot <= kInventoryLastSlot &&
           vornSameItem((*pack)[static_cast<std::size_t>(*inventory.slot)], selectedItem);
}

// Checks a captured selection against the epoch, the party order, the cursor and the live pack,
// and changes nothing. It must run before advanceInventoryEpoch: a selection armed at epoch 7
// fails the first test once the counter reads 8.
bool VornEventFlow::validEquipmentSelection(const EquipmentSelection& s) const {
    if (s.epoch != inventoryEpoch) return false;
    const std::vector<std::uint8_t> order = party.party.members.plain();
    // The whole party order must match, not just the selected member, because a transfer names its
    // receiver by position too. The size is checked first so that the loop stays within the
    // captured order.
    if (order.size() > kInventoryPartyLimit || s.orderCount != order.size()) return false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (s.order[i] != order[i]) return false;
    }
    if (s.member >= order.size() || order[static_cast<std::size_t>(s.member)] != s.rosterIdentity) return false;
    // The capture must also agree with what the screen shows now, so moving the cursor to another
    // member or category is enough to refuse it.
    if (s.member != inventory.member || !inventory.rosterId || s.rosterIdentity != *inventory.rosterId ||
        s.category != inventory.category) {
        return false;
    }
    if (!inventory.slot || s.slot != *inventory.slot || s.slot > kInventoryLastSlot) return false;
    if (s.rosterIdentity > kInventoryLastRoster || !vornSameItem(s.item, selectedItem)) return false;
    const VornCharacter& character = party.roster.at(s.rosterIdentity);
    if (character.identity.get() != s.rosterIdentity) return false;
    const VornItemPack* pack = vornInventoryItems(character, static_cast<VornInventoryCategory>(s.category));
    // The last check reads the live pack, which catches a change to the slot even when the epoch
    // and the cursor did not move.
    return pack != nullptr && vornSameItem((*pack)[static_cast<std::size_t>(s.slot)], s.item);
}

// Ends whatever was selected: releases the selection's hold, disarms it, drops an open
// confirmation and moves the counter on. Callers that still need equipmentSelection must copy it
// first. Being noexcept, it turns a failed release into a closed flow instead of an exception,
// which lets closeInventory use it.
void VornEventFlow::advanceInventoryEpoch(bool keepInputContext) noexcept {
    // The input context is renewed only when the items view lies over the character sheet. Slot
    // picks pass true to keep it.
    if (!keepInputContext && sheetOpen && itemsOpen) inputContextIdentity.reset();
    if (equipmentHold != 0) {
        const bool fighting = encounter && encounter->combat != nullptr;
        if (fighting || journeyOpen()) {
            // A hold that cannot be released ends the gameplay.
            try {
                // The hold goes back to the side that issues it: the combat boundary during
                // combat, the encounter's journey work otherwise. This is the same split
                // syncCombatInventory uses when it takes the hold.
                if (fighting) {
                    encounter->boundary.release(VornCombatBoundary::Work::InventorySelection, equipmentHold);
                } else {
                    encounter->releaseJourneyWork(VornCombatBoundary::Work::InventorySelection, equipmentHold);
                }
            } catch (const std::exception&) {
                try {
                    closeGameplay();
                } catch (const std::exception&) {
                }
                closed = true;
            }
            equipmentHold = 0;
        }
    }
    equipmentSelection.reset();
    confirmOpen = false;
    confirmText.clear();
    // At the last value the counter stays put, and the code below clears the cursor instead, since
    // a new number can no longer make old captures stale.
    if (inventoryEpoch < kInventoryEpochLast) {
        ++inventoryEpoch;
        return;
    }
    // The epoch is spent: nothing captured under it may stay selected.
    setDialogMode(0);
    inventory.member = 0;
    inventory.rosterId.reset();
    inventory.category = 0;
    inventory.slot.reset();
    selectedItem = VornItem{};
}

// Takes the holds that match the present screen state: one while the screen is open and a second
// while a selection is armed. A hold is requested only when none is recorded, so repeated calls,
// such as the one on every combat redraw, do not stack up.
void VornEventFlow::syncCombatInventory() {
    if (!encounter) return;
    using Work = VornCombatBoundary::Work;
    if (encounter->combat != nullptr) {
        if (inventory.view != 0 && inventoryHold == 0) inventoryHold = encounter->boundary.hold(Work::InventoryScreen);
        if (equipmentSelection && equipmentHold == 0) {
            equipmentHold = encounter->boundary.hold(Work::InventorySelection);
        }
    } else if (journeyOpen()) {
        if (inventory.view != 0 && inventoryHold == 0) inventoryHold = encounter->holdJourneyWork(Work::InventoryScreen);
        if (equipmentSelection && equipmentHold == 0) {
            equipmentHold = encounter->holdJourneyWork(Work::InventorySelection);
        }
    }
}

// Captures the current selection so that a later action can prove nothing changed in between. The
// slot and selectedItem must be set first, and the epoch advanced before this call, because
// advancing discards the armed selection. If the screen is not browsing or the source is no longer
// valid, nothing is armed.
void VornEventFlow::armEquipmentSelection() {
    if (inventory.view != 1 || !inventory.slot || party.party.members.size() > kInventoryPartyLimit ||
        !validInventorySource(true)) {
        return;
    }
    EquipmentSelection armed;
    armed.epoch = inventoryEpoch;
    // The order is copied by value, so a later change to the party shows up as a difference. The
    // size test above keeps this loop within the party limit.
    const std::vector<std::uint8_t> order = party.party.members.plain();
    for (std::size_t i = 0; i < order.size(); ++i) armed.order[i] = order[i];
    armed.orderCount = order.size();
    armed.member = inventory.member;
    armed.rosterIdentity = *inventory.rosterId;
    armed.category = inventory.category;
    armed.slot = *inventory.slot;
    armed.item = selectedItem;
    equipmentSelection = armed;
    // Called once the selection is in place, because the selection hold is requested only when one
    // exists.
    syncCombatInventory();
}

// Brings the screen back to plain browsing after a change, keeping as much of the cursor as still
// holds true. The epoch moves on even when the screen is closed; the cursor is repaired only when
// it is open.
void VornEventFlow::invalidateInventorySelection() {
    // Only a use still waiting for its choice is abandoned; a settled one
    // would refuse and take the gameplay down with it.
    if (itemUse && encounter && inventory.view == 2 && encounter->itemUseNeedsTarget()) {
        // The abandonment passes the current epoch, so it has to come before the advance below.
        if (!encounter->abandonItemUse(encounter->ticket(), *itemUse, inventoryEpoch)) {
            closeGameplay();
            return;
        }
    }
    itemUse.reset();
    advanceInventoryEpoch(false);
    equipmentReport.reset();
    if (inventory.view == 0) return;
    setDialogMode(1);
    // If the member still checks out, the cursor stays there and the slot survives only if it
    // holds the same item. Otherwise the cursor falls back to the first member, or to no roster
    // number when the party is empty. The category is kept in both cases.
    if (validInventorySource(false)) {
        if (!validInventorySource(true)) {
            inventory.slot.reset();
            selectedItem = VornItem{};
        }
        return;
    }
    inventory.member = 0;
    inventory.rosterId.reset();
    if (party.party.members.size() != 0) inventory.rosterId = party.party.members.at(0);
    inventory.slot.reset();
    selectedItem = VornItem{};
}

// Shuts the screen from any state and resets everything it owns. It cannot throw, so recovery code
// can call it while handling another failure; an error inside it closes the gameplay or, failing
// that, sets closed.
void VornEventFlow::closeInventory() noexcept {
    try {
        if (itemUse && encounter && inventory.view == 2 && encounter->itemUseNeedsTarget() &&
            !encounter->abandonItemUse(encounter->ticket(), *itemUse, inventoryEpoch)) {
            closeGameplay();
        }
    } catch (const std::exception&) {
        try {
            closeGameplay();
        } catch (const std::exception&) {
            closed = true;
        }
    }
    itemUse.reset();
    // This gives back the selection hold; the screen's own hold follows below.
    advanceInventoryEpoch(false);
    if (inventoryHold != 0) {
        try {
            if (encounter && encounter->combat != nullptr) {
                encounter->boundary.release(VornCombatBoundary::Work::InventoryScreen, inventoryHold);
                inventoryHold = 0;
            } else if (journeyOpen()) {
                encounter->releaseJourneyWork(VornCombatBoundary::Work::InventoryScreen, inventoryHold);
                inventoryHold = 0;
            }
        } catch (const std::exception&) {
            // Cleared before the gameplay is closed so that the failed release is not attempted
            // again with the same hold.
            inventoryHold = 0;
            try {
                closeGameplay();
            } catch (const std::exception&) {
                closed = true;
            }
        }
    }
    setDialogMode(0);
    inventory.category = 0;
    inventory.member = 0;
    inventory.rosterId.reset();
    inventory.slot.reset();
    selectedItem = VornItem{};
    sheetOpen = false;
    exchangeOpen = false;
    itemsOpen = false;
    combatItemUse = false;
    sheetPopup.reset();
    errorText.reset();
    pendingOption.reset();
    inventoryNotice.clear();
    equipmentReport.reset();
}

// Redraws by one of three routes: combat renders the encounter, a journey leaves the work to its
// own frame, and otherwise the dialog is drawn over inventoryBase. A drawing failure goes to
// recoverInventory instead of the caller, though recovery may itself throw.
void VornEventFlow::drawInventory() {
    try {
        if (encounter && encounter->combat != nullptr) {
            syncCombatInventory();
            frame = renderEncounter(false, false, false);
            return;
        }
        // The journey's own frame draws the dialog among its layers.
        if (journeyOpen()) return;
        // Composed in a local frame first, so an exception in either drawing step leaves the
        // previous frame whole.
        IndexedFrame drawn = drawCharacterDialog(inventoryBase);
        if (summaryOpen) drawn = drawSummary(drawn);
        frame = std::move(drawn);
    } catch (const std::exception&) {
        recoverInventory();
    }
}

// Chooses how much to give up after a failure. A journey loses just the screen if its frame ticket
// is still current, and otherwise the flow closes. Combat ends the encounter. With neither, the
// screen closes and the scene is rebuilt.
void VornEventFlow::recoverInventory() {
    if (journeyOpen() && encounter->combat == nullptr) {
        if (frameTicket && encounter->current(*frameTicket)) {
            closeInventory();
            return;
        }
        closed = true;
        throw std::runtime_error("Journey inventory integrity failure");
    }
    if (encounter && encounter->combat != nullptr) {
        // The encounter is failed before closeInventory runs, and a refused failure closes the
        // flow, so combat does not simply carry on after a broken inventory.
        if (!encounter->fail(encounter->ticket(), VornEncounterStop::FlowEnded)) closed = true;
        closeInventory();
        frame = renderEncounter(false, false, false);
        return;
    }
    closeInventory();
    try {
        presenter.clear();
        refreshScene(true, OrdinaryCause::Refresh, false);
    } catch (const std::exception&) {
        closed = true;
        throw;
    }
}

// Answers a save key pressed while the items screen is open by showing a notice. It returns the
// current frame in every case, and leaves the notice unset during an encounter, a dispatch in
// progress, a closed flow or a closed screen.
IndexedFrame VornEventFlow::refuseInventorySave() {
    requireCurrentOwners();
    if (encounter) return frameCopy();
    if (!dispatching && !closed && inventory.view != 0) {
        equipmentReport.reset();
        inventoryNotice = "Close inventory before F9; then press F9 again";
        underDispatch([this] { drawInventory(); });
    }
    return frameCopy();
}

// Gives the armed item to the party member at position target. The selection is consumed whatever
// the outcome, so a second attempt needs a new pick.
void VornEventFlow::transferInventory(std::uint64_t target) {
    // Copied and checked before the advance, which clears the stored selection and makes its epoch
    // stale.
    std::optional<EquipmentSelection> armed = equipmentSelection;
    const bool valid = armed && validEquipmentSelection(*armed);
    advanceInventoryEpoch(false);
    transferReport = inventoryNoTransfer();
    if (valid) {
        const auto category = static_cast<VornInventoryCategory>(armed->category);
        if (journeyOpen()) {
            transferReport = encounter->journeyTransfer(encounter->ticket(), armed->member, target, category,
                                                        armed->slot);
        } else {
            transferReport = vornTransferItem(party, static_cast<std::size_t>(armed->member),
                                              static_cast<std::size_t>(target), category,
                                              static_cast<std::size_t>(armed->slot));
        }
    }
    // The packs may have shifted, so the cursor is rechecked against them. The slot is then
    // cleared even if it passed, because the move it was chosen for is over.
    invalidateInventorySelection();
    inventory.slot.reset();
    selectedItem = VornItem{};

    std::optional<VornEncounterFlow::Ticket> ticket;
    // The ticket is taken after the transfer, so the comparison below detects a change made while
    // the observer ran and not the transfer's own effect.
    if (encounter) ticket = encounter->ticket();
    if (transferObserver) {
        try {
            transferObserver(transferReport);
        } catch (const std::exception&) {
            // When the observer throws in an encounter with no open journey, the encounter is
            // failed. The exception is passed on in every case.
            if (ticket && !journeyOpen() && !encounter->fail(*ticket, VornEncounterStop::FlowEnded)) closed = true;
            throw;
        }
    }
    if (ticket && !encounter->current(*ticket)) {
        closed = true;
        throw std::runtime_error("Stale transfer reporting");
    }
    switch (transferReport.status) {
    case VornTransferStatus::CursedItem:
        dialogError(std::string(dosText().scalar("CANNOT_REMOVE_CURSED_ITEM")));
        break;
    case VornTransferStatus::DestinationTailFull: {
        const std::size_t receiver = static_cast<std::size_t>(target);
        std::string name;
        // The name is looked up only for a position that exists; otherwise the message is built
        // with an empty name.
        if (receiver < party.party.members.size()) {
            name = vornLiteralText(party.party.member(party.roster, receiver).name.get());
        }
        dialogError(vornBackpackFull(dosText(), static_cast<VornInventoryCategory>(inventory.category), name));
        break;
    }
    case VornTransferStatus::Transferred:
        refreshScene(true, OrdinaryCause::Refresh, false);
        break;
    default:
        break;
    }
}

// Equips or removes the armed item and explains a refusal. Like a transfer it consumes the
// selection first, then picks the first notice that applies: no party, an unsupported category, no
// item, a stale selection. The rules are asked only when none of these holds.
void VornEventFlow::handleEquipment(VornEquipmentOperation operation) {
    std::optional<EquipmentSelection> armed = equipmentSelection;
    const bool valid = armed && validEquipmentSelection(*armed);
    advanceInventoryEpoch(false);
    equipmentReport.reset();

    // The armed copy is preferred because it is the item the checks were made on. It is also kept
    // for the messages, since selectedItem is cleared before they are built.
    const VornItem chosen = armed ? armed->item : selectedItem;
    if (party.party.members.size() == 0) {
        inventoryNotice = "No active characters";
    } else if (inventory.category == static_cast<std::uint8_t>(VornInventoryCategory::Miscellaneous)) {
        inventoryNotice = "Misc equipment is unsupported";
    } else if (!inventory.slot || chosen.id.get() == 0) {
        inventoryNotice = "Select an occupied item";
    } else if (!valid) {
        inventory.slot.reset();
        selectedItem = VornItem{};
        inventoryNotice = "Selection changed; select again";
    } else {
        // Slot and member are copied out because the slot is reset before the outcome is handled,
        // and the messages still need the member.
        const auto category = static_cast<VornInventoryCategory>(inventory.category);
        const std::uint64_t slot = *inventory.slot;
        const std::uint64_t member = inventory.member;
        const VornEquipmentReport report =
            journeyOpen() ? encounter->journeyEquipment(encounter->ticket(), member, category, slot, operation)
                          : vornSetEquipment(party, static_cast<std::size_t>(member), category,
                                             static_cast<std::size_t>(slot), operation);
        equipmentReport = report;
        inventory.slot.reset();
        selectedItem = VornItem{};
        inventoryNotice.clear();

        std::optional<VornEncounterFlow::Ticket> ticket;
        if (encounter) ticket = encounter->ticket();
        if (equipmentObserver) {
            try {
                equipmentObserver(report);
            } catch (const std::exception&) {
                if (ticket && !journeyOpen() && !encounter->fail(*ticket, VornEncounterStop::FlowEnded)) {
                    closed = true;
                }
                throw;
            }
        }
        if (ticket && !encounter->current(*ticket)) {
            closed = true;
            throw std::runtime_error("Stale equipment reporting");
        }
        const VornDosText& texts = dosText();
        const std::string name = catalog->foundName(category, chosen);
        switch (report.status) {
        case VornEquipmentStatus::Changed:
            // The successful change refreshes the whole scene and returns, skipping the plain
            // redraw at the end that the other outcomes reach.
            refreshScene(true, OrdinaryCause::Refresh, false);
            return;
        case VornEquipmentStatus::Unchanged:
            break;
        case VornEquipmentStatus::NotProficient: {
            const VornCharacter& character = party.party.member(party.roster, static_cast<std::size_t>(member));
            const std::string className = vornDosEntry(texts, "CLASS_NAMES", character.characterClass.get());
            dialogError(vornDialogFormat(texts.scalar("NOT_PROFICIENT"), {className, name}));
            break;
        }
        case VornEquipmentStatus::FrameOccupied:
            // The conflict says which item is in the way. It may lie in another category than the
            // chosen one, so its pack is looked up again by the category in the report.
            if (report.conflict) {
                const VornCharacter& character = party.party.member(party.roster, static_cast<std::size_t>(member));
                const VornItemPack* pack = vornInventoryItems(character, report.conflict->category);
                const VornItem blocking = pack != nullptr ? (*pack).at(report.conflict->slot) : VornItem{};
                dialogError(vornDialogFormat(texts.scalar("REMOVE_X_TO_EQUIP_Y"),
                                             {catalog->foundName(report.conflict->category, blocking), name}));
            } else {
                dialogError("Equipment: not supported yet");
            }
            break;
        case VornEquipmentStatus::RingLimit:
            dialogError(vornDialogFormat(texts.scalar("EQUIPPED_ALL_YOU_CAN"), {std::string(texts.scalar("RING"))}));
            break;
        case VornEquipmentStatus::MedalLimit:
            dialogError(vornDialogFormat(texts.scalar("EQUIPPED_ALL_YOU_CAN"), {std::string(texts.scalar("MEDAL"))}));
            break;
        case VornEquipmentStatus::CursedItem:
            dialogError(std::string(texts.scalar("CANNOT_REMOVE_CURSED_ITEM")));
            break;
        default:
            dialogError("Equipment: not supported yet");
            break;
        }
    }
    drawInventory();
}

// Handles one action by testing states from the most to the least restrictive: epoch nearly spent,
// screen closed, confirmation open, item choice open, then ordinary keys. The order matters
// because a key such as Escape means something different in each. It returns the frame to show.
IndexedFrame VornEventFlow::handleInventory(const InputAction& action) {
    // Three values are kept in reserve. At the closing value itself an action still runs, and a
    // transfer's own two advances take the counter from last minus 3 to last minus 1, short of the
    // end.
    if (inventoryEpoch > kInventoryEpochClosing) {
        closeInventory();
        frame = inventoryBase;
        return frameCopy();
    }
    // With the screen closed, the action just opens it on the first member; which action it was
    // makes no difference.
    if (inventory.view == 0) {
        advanceInventoryEpoch(false);
        setDialogMode(1);
        itemsOpen = true;
        inventory.member = 0;
        inventory.rosterId.reset();
        if (party.party.members.size() != 0) inventory.rosterId = party.party.members.at(0);
        // Must follow setDialogMode, because the screen hold is taken only for a nonzero view.
        syncCombatInventory();
        transferReport = inventoryNoTransfer();
        equipmentReport.reset();
        inventoryNotice.clear();
        presenter.clear();
        refreshScene(true, OrdinaryCause::Refresh, false);
        return frameCopy();
    }
    const auto redraw = [this] {
        // An action may have closed the screen. Then the frame already set is returned without
        // drawing the dialog over it.
        if (inventory.view != 0) drawInventory();
        return frameCopy();
    };
    try {
        const std::uint32_t key = inventoryKey(action);

        if (confirmOpen) {
            const std::optional<bool> answer = vornConfirmAnswer(key);
            // While the question is open, a key that is neither answer changes nothing.
            if (!answer) return frameCopy();
            std::optional<EquipmentSelection> armed = equipmentSelection;
            if (armed && validEquipmentSelection(*armed)) {
                // Either answer advances the epoch, which also closes the confirmation. The copied
                // selection is what the discard then works from.
                advanceInventoryEpoch(false);
                if (*answer && journeyOpen()) {
                    encounter->journeyDiscard(encounter->ticket(), armed->member,
                                              static_cast<VornInventoryCategory>(armed->category), armed->slot,
                                              armed->item);
                }
            } else {
                advanceInventoryEpoch(false);
            }
            inventory.slot.reset();
            selectedItem = VornItem{};
            refreshScene(true, OrdinaryCause::Refresh, false);
            return redraw();
        }

        // Tested before Escape, so a waiting item use receives that key too.
        if (inventory.view == 2) return answerItemUseChoice(key);

        if (key == InputKey::Escape) {
            // Escape undoes one layer at a time: first a waiting option, then the items screen.
            // Over an open character sheet it returns to the sheet; without one it closes
            // everything and restores the frame underneath.
            if (pendingOption) {
                pendingOption.reset();
                return redraw();
            }
            if (!sheetOpen) {
                closeInventory();
                frame = inventoryBase;
                return frameCopy();
            }
            itemsOpen = false;
            invalidateInventorySelection();
            inventory.slot.reset();
            selectedItem = VornItem{};
            return redraw();
        }

        if (key >= '1' && key <= '9') {
            const std::uint64_t v = key - '1';
            if (!validInventorySource(false)) return redraw();
            const VornCharacter& character = party.roster.at(*inventory.rosterId);
            const auto category = static_cast<VornInventoryCategory>(inventory.category);
            const VornItem item = (*vornInventoryItems(character, category))[static_cast<std::size_t>(v)];
            // An empty slot is ignored and leaves a waiting option in place, so the player can
            // still choose another slot.
            if (!inventorySlotOccupied(category, item)) return redraw();
            const std::optional<std::uint32_t> option = pendingOption;
            pendingOption.reset();
            if (inventory.slot) {
                // The old selection is dropped before a new one is armed. Passing true keeps the
                // input context, as the screen itself has not changed.
                advanceInventoryEpoch(true);
                // Picking the selected slot again deselects it, unless an option was waiting for a
                // slot.
                if (*inventory.slot == v && !option) {
                    inventory.slot.reset();
                    selectedItem = VornItem{};
                    return redraw();
                }
            } else {
                advanceInventoryEpoch(true);
            }
            inventory.slot = v;
            selectedItem = item;
            armEquipmentSelection();
            // The option runs after arming because it needs a current selection. For example, 'e'
            // followed by '3' selects slot 2, arms it and then performs option 0.
            if (option) performItemOption(*option);
            return redraw();
        }

        // While an option waits for its slot, member, category and further option keys have no
        // effect beyond a redraw.
        if (pendingOption) return redraw();

        if (key >= 256 && key <= 261) {
            if (combatItemUse) return redraw();
            if (vornDosMapZero(party, camera) != 0) return frameCopy();
            const std::optional<std::uint64_t> p = dialogMember(key - 256);
            if (!p) return redraw();
            // With a slot selected, a member key gives the item to that member; without one, it
            // switches the view to that member's pack.
            if (inventory.slot) {
                transferInventory(*p);
            } else {
                advanceInventoryEpoch(false);
                inventory.member = *p;
                inventory.rosterId = party.party.members.at(static_cast<std::size_t>(*p));
                selectedItem = VornItem{};
            }
            return redraw();
        }

        const auto categoryOf = [](std::uint32_t k) -> std::optional<VornInventoryCategory> {
            switch (k) {
            case 'w': return VornInventoryCategory::Weapons;
            case 'a': return VornInventoryCategory::Armor;
            case 'c': return VornInventoryCategory::Accessories;
            case 'm': return VornInventoryCategory::Miscellaneous;
            default: return std::nullopt;
            }
        };
        if (const std::optional<VornInventoryCategory> category = categoryOf(key)) {
            // A selection belongs to one category, so changing the category drops it along with
            // the slot.
            advanceInventoryEpoch(false);
            inventory.slot.reset();
            selectedItem = VornItem{};
            inventory.category = static_cast<std::uint8_t>(*category);
            return redraw();
        }

        if (key == 'q') {
            openJournal(false);
            return redraw();
        }

        std::optional<std::uint32_t> option;
        switch (key) {
        case 'e': option = 0; break;
        case 'r': option = 1; break;
        case 'u': option = 2; break;
        case 'd': option = 3; break;
        default: break;
        }
        if (option) {
            const bool miscellaneous = inventory.category == static_cast<std::uint8_t>(VornInventoryCategory::Miscellaneous);
            // Equip is refused for miscellaneous items, and use is refused for everything else.
            if ((*option == 0 && miscellaneous) || (*option == 2 && !miscellaneous)) return frameCopy();
            // The first slot stands for the whole pack: if it is empty, or the source is not
            // valid, the option has nothing to act on.
            bool empty = true;
            if (validInventorySource(false)) {
                const auto category = static_cast<VornInventoryCategory>(inventory.category);
                empty = !inventorySlotOccupied(category,
                                               (*vornInventoryItems(party.roster.at(*inventory.rosterId), category))[0]);
            }
            if (empty) {
                // For the three equipment categories an empty pack also leaves the items view, to
                // the sheet if one is open and otherwise out of the screen. An empty miscellaneous
                // pack just redraws.
                if (!miscellaneous) {
                    if (!sheetOpen) {
                        closeInventory();
                        frame = inventoryBase;
                        return frameCopy();
                    }
                    itemsOpen = false;
                }
                return redraw();
            }
            // A selected slot lets the option run at once. Otherwise it is remembered until a
            // digit supplies the slot or Escape cancels it.
            if (inventory.slot) {
                performItemOption(*option);
            } else {
                pendingOption = option;
            }
            return redraw();
        }
        return redraw();
    } catch (const std::exception&) {
        // Once the flow is closed there is nothing to recover, so the exception goes on to the
        // caller. In other cases recovery runs and the resulting frame is returned.
        if (closed) throw;
        recoverInventory();
        return frameCopy();
    }
}

}  // namespace kestrin
