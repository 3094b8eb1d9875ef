/*
 * Drives the use of a miscellaneous item through the encounter flow, from filling a pack slot to
 * the end of the use. `begin` takes the inventory's two work slots and passes their ids on with a
 * numbered selection of member, slot and item. `serviceUntilDone` gives the slots back and then
 * services the use step by step. The ids are kept in the object between the two, so each opening
 * has to be closed before the next overwrites them.
 */
#include "support/flow/item_use_town.h"

#include <stdexcept>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "rules/item_prices.h"

namespace kestrin::fixtures {

ItemUseTown::ItemUseTown(const VornCamera& at, const SyntheticRegion& region) : ServiceTown(at, region) {}

std::uint8_t ItemUseTown::powerFor(VornLearnedSpell spell) {
    for (std::uint8_t power = 1; power <= 73; ++power) {
        if (vornItemUseSpell(power, false) == spell) {
            return power;
        }
    }
    throw std::invalid_argument("no item power casts this spell");
}

VornItem ItemUseTown::give(std::size_t position, std::size_t slot, std::uint8_t power, std::uint8_t charges,
                           std::uint8_t material) {
    VornItem& item = member(position).miscellaneous.at(slot);
    item.material = material;
    item.id = power;
    item.state = charges;
    item.frame = 0;
    // Settling comes after all four fields are written, so the party it takes over already holds
    // the finished item.
    settle();
    return item;
}

void ItemUseTown::openInventory() {
    screenWork = flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
    selectionWork = flow.boundary.hold(VornCombatBoundary::Work::InventorySelection);
}

void ItemUseTown::closeInventory() {
    // The slots are released in the reverse of the order they were taken, each with the id its own
    // hold returned.
    flow.boundary.release(VornCombatBoundary::Work::InventorySelection, selectionWork);
    flow.boundary.release(VornCombatBoundary::Work::InventoryScreen, screenWork);
}

VornEncounterFlow::ItemUseSelection ItemUseTown::selection(std::size_t position, std::size_t slot) {
    VornEncounterFlow::ItemUseSelection chosen;
    // Counts up before use: the first selection gets id 1, and no two selections of one town share
    // an id.
    chosen.id = ++lastSelection;
    const VornPartyLanes<std::uint8_t> order = journey.party.party.activeOrder();
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        chosen.order.at(lane) = order.lanes[lane];
    }
    chosen.orderCount = order.count;
    chosen.lane = position;
    chosen.slot = slot;
    chosen.member = order.lanes.at(position);
    chosen.category = 3;
    chosen.item = member(position).miscellaneous.at(slot);
    return chosen;
}

std::optional<std::uint64_t> ItemUseTown::begin(std::size_t position, std::size_t slot, std::uint32_t choice) {
    // Has to come first, since it writes the two work ids passed on below. The inventory is still
    // open when this returns.
    openInventory();
    return flow.beginItemUse(flow.ticket(), selection(position, slot), screenWork, selectionWork, choice);
}

bool ItemUseTown::serviceUntilDone(int limit) {
    // An empty slot 0 means the inventory is already closed, so a second call does not release the
    // same work twice.
    if (flow.boundary.slots[0] != 0) {
        closeInventory();
    }
    for (int i = 0; i < limit && flow.itemUse; ++i) {
        // A refused service ends the run at once with false, even with calls left under the limit.
        if (!flow.serviceItemUse()) {
            return false;
        }
    }
    // Asks the flow and not the counter, so a use that ends on the very last allowed call still
    // counts as done.
    return !flow.itemUse;
}

VornCharacter& ItemUseTown::member(std::size_t position) {
    return journey.party.roster.at(journey.party.party.members.at(position));
}

std::uint32_t ItemUseTown::gems() const {
    return journey.party.purse->gems;
}

std::vector<std::uint64_t> ItemUseTown::effects() const {
    std::vector<std::uint64_t> numbers;
    for (const VornJourneySoundRequest& sound : journey.sounds) {
        if (sound.operation == VornJourneySoundOperation::Effect) {
            numbers.push_back(sound.number);
        }
    }
    return numbers;
}

}  // namespace kestrin::fixtures
