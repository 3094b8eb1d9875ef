// The party screens' edits while a journey runs: dismissing a member,
// exchanging two members' places, equipping or removing, moving an item to
// another member and throwing one away. Outside a fight each edit is one
// guarded transaction that ends with a renewed guard; during a fight the item
// edits are handed to the combat, which applies and publishes them on its
// own copy of the party, and dismissal and exchange are refused.
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/item_prices.h"
#include "rules/journey_validation.h"

namespace kestrin {

namespace {

// The last slot of an item pack.
constexpr std::uint64_t kPartyLastSlot = 8;
// The most lanes a fight has.
constexpr std::uint64_t kPartyLastLane = 5;

// What the flow answers for a transfer it refused itself: a status the rule
// never returns, so the screen can tell the two apart.
VornTransferResult partyRefusedTransfer() {
    VornTransferResult refused;
    refused.status = VornTransferStatus::SelectionChanged;
    return refused;
}

bool partyTakesPart(std::uint8_t participants, std::uint64_t position) {
    return position <= kPartyLastLane && (participants & (1U << position)) != 0;
}

// The pack of the member at `position` when `slot` of it holds exactly the
// expected item; null otherwise.
VornItemPack* partyDiscardPack(VornPartyState& state, std::uint64_t position, VornInventoryCategory category,
                               std::uint64_t slot, const VornItem& expected) {
    VornItemPack* pack =
        vornInventoryItems(state.roster.at(state.party.members.at(position).get()), category);
    if (pack == nullptr || slot > kPartyLastSlot || !vornSameItem((*pack)[slot], expected)) {
        return nullptr;
    }
    return pack;
}

// Runs a non-combat edit with `busy` set; any failure closes the journey.
template <typename Edit>
auto partyTransaction(VornEncounterFlow& flow, const Edit& edit) {
    flow.busy = true;
    try {
        auto result = edit();
        flow.busy = false;
        return result;
    } catch (...) {
        flow.busy = false;
        flow.closeJourney();
        throw;
    }
}

}  // namespace

bool VornEncounterFlow::partyEditAdmitted(const Ticket& t) {
    return journeyMutable() && boundary.preparationReady() && current(t) && journeyCapacity();
}

void VornEncounterFlow::publishPartyEdit() {
    ++flowGeneration;
    retainJourney();
}

bool VornEncounterFlow::journeyDismiss(const Ticket& t, std::uint64_t position) {
    if (combat != nullptr || !journeyMutable() || !current(t) || !boundary.quiet() || !journeyCapacity()) {
        return false;
    }
    const std::size_t count = party.party.members.size();
    if (position >= count || count <= 1) {
        return false;
    }
    return partyTransaction(*this, [&] {
        vornValidateJourneyParty(party);
        const VornParty remaining = party.party.dismissed(position);
        checkGuard();
        party.party.members = remaining.members;
        party.party.dismissedList = remaining.dismissedList;
        const auto members = static_cast<std::uint8_t>(remaining.members.size());
        party.headerMemberCount = members;
        party.headerMemberCountMirror = members;
        vornValidateJourneyParty(party);
        // No result of an earlier fight may refer to the old order.
        presentedResult = VornCombatResult{};
        impactResult = VornCombatResult{};
        retiredResult = VornCombatResult{};
        publishPartyEdit();
        return true;
    });
}

bool VornEncounterFlow::journeyExchange(const Ticket& t, std::uint64_t first, std::uint64_t second,
                                        std::uint64_t inventoryWork) {
    if (combat != nullptr || !journeyMutable() || !current(t) || !journeyCapacity() ||
        !boundary.only(VornCombatBoundary::Work::InventoryScreen, inventoryWork)) {
        return false;
    }
    const std::size_t count = party.party.members.size();
    if (first >= count || second >= count || first == second) {
        return false;
    }
    return partyTransaction(*this, [&] {
        vornValidateJourneyParty(party);
        std::vector<std::uint8_t> order = party.party.members.plain();
        std::swap(order[first], order[second]);
        const VornParty reordered = party.party.reordered(order);
        checkGuard();
        party.party.members = reordered.members;
        party.party.dismissedList = reordered.dismissedList;
        publishPartyEdit();
        return true;
    });
}

VornEquipmentReport VornEncounterFlow::journeyEquipment(const Ticket& t, std::uint64_t position,
                                                        VornInventoryCategory category, std::uint64_t slot,
                                                        VornEquipmentOperation operation) {
    VornEquipmentReport report;
    if (combat != nullptr) {
        if (current(t) && position < party.party.members.size() && partyTakesPart(combat->participants(), position)) {
            combat->changeInventory(*t.combatTicket, [&](VornPartyState& state) {
                report = vornSetEquipment(state, position, category, slot, operation);
                return report.status == VornEquipmentStatus::Changed;
            });
        }
        return report;
    }
    if (!partyEditAdmitted(t)) {
        return report;
    }
    return partyTransaction(*this, [&] {
        vornValidateJourneyParty(party);
        report = vornSetEquipment(party, position, category, slot, operation);
        if (report.status == VornEquipmentStatus::Changed) {
            world.session.journeyPhase = kFrameHoldPhase;
        }
        publishPartyEdit();
        return report;
    });
}

VornTransferResult VornEncounterFlow::journeyTransfer(const Ticket& t, std::uint64_t from, std::uint64_t to,
                                                      VornInventoryCategory category, std::uint64_t slot) {
    VornTransferResult result = partyRefusedTransfer();
    if (combat != nullptr) {
        const std::size_t count = party.party.members.size();
        const std::uint8_t participants = combat->participants();
        if (current(t) && from < count && to < count && partyTakesPart(participants, from) &&
            partyTakesPart(participants, to)) {
            combat->changeInventory(*t.combatTicket, [&](VornPartyState& state) {
                result = vornTransferItem(state, from, to, category, slot);
                return result.status == VornTransferStatus::Transferred;
            });
        }
        return result;
    }
    if (!partyEditAdmitted(t)) {
        return result;
    }
    return partyTransaction(*this, [&] {
        vornValidateJourneyParty(party);
        result = vornTransferItem(party, from, to, category, slot);
        if (result.status == VornTransferStatus::Transferred) {
            world.session.journeyPhase = kFrameHoldPhase;
        }
        publishPartyEdit();
        return result;
    });
}

bool VornEncounterFlow::journeyDiscard(const Ticket& t, std::uint64_t position, VornInventoryCategory category,
                                       std::uint64_t slot, const VornItem& expected) {
    if (combat != nullptr) {
        if (!current(t) || !partyTakesPart(combat->participants(), position)) {
            return false;
        }
        return combat->changeInventory(*t.combatTicket, [&](VornPartyState& state) {
            if (position >= state.party.members.size()) {
                return false;
            }
            VornItemPack* pack = partyDiscardPack(state, position, category, slot, expected);
            const std::optional<VornItemPack> kept =
                pack != nullptr ? vornDiscardItems(*pack, slot, category) : std::nullopt;
            if (!kept.has_value()) {
                return false;
            }
            *pack = *kept;
            return true;
        });
    }
    if (!partyEditAdmitted(t) || position >= party.party.members.size()) {
        return false;
    }
    // A failure here leaves the journey open: nothing live changes before the
    // new guard accepted the new pack.
    busy = true;
    try {
        checkGuard();
        VornItemPack* pack = partyDiscardPack(party, position, category, slot, expected);
        const std::optional<VornItemPack> kept =
            pack != nullptr ? vornDiscardItems(*pack, slot, category) : std::nullopt;
        if (!kept.has_value()) {
            busy = false;
            return false;
        }
        auto renewed = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
        renewed->retainResources(*guard);
        VornCharacter& preimage = renewed->partyPreimage.characters.at(party.party.members[position].get());
        *vornInventoryItems(preimage, category) = *kept;
        vornValidateCompletedEquipment(preimage);
        const std::int32_t year = party.gameplayContext.has_value() ? party.gameplayContext->year.get() : 0;
        VornCharacterRules::validateForUse(preimage, VornCharacterRulesContext{year, 0});
        checkGuard();
        *pack = *kept;
        ++flowGeneration;
        world.session.journeyPhase = kFrameHoldPhase;
        renewed->adoptJourneyCoordination();
        guard = std::move(renewed);
        busy = false;
        return true;
    } catch (...) {
        busy = false;
        throw;
    }
}

}  // namespace kestrin
