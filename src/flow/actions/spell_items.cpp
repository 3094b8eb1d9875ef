// Spells that act on one item of a party member (Enchant, Item to Gold,
// Recharge): the answer of the spell-items prompt, then the item's change
// rolled and published, for a cast and for an item use alike. Also the
// items used in a fight, handed to the combat with the Town Portal item's
// travel prepared here.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "flow/journey/flag_scope.h"
#include "model/inventory.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/item_prices.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kLastSlot;
using flow_numbers::kMiscellaneous;
using flow_numbers::kTownPortal;

constexpr std::uint8_t kTownPortalItem = 55;
constexpr std::uint32_t kItemDraws = 64;
constexpr std::uint32_t kCastFlightStage = 4;  // a cast view that asks to be serviced

// The party's gold grows without wrapping when an item turns to gold.
std::uint32_t goldAfterItem(std::uint32_t before, std::int32_t gold) {
    // The gain is capped at the room left below the 32-bit maximum: with 4294967290 held, a gain
    // of 10 finds room for 5 and stops at 4294967295. A negative gold value counts as zero.
    const std::uint64_t room = std::numeric_limits<std::uint32_t>::max() - before;
    return before + static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(gold, 0)), room));
}

}  // namespace

// Takes the player's answer for a cast whose item step is pending or, failing that, for the item
// use. A refused answer returns false before the stage is touched; an accepted one is stored, and
// the rolling starts at once through serviceSpellItem, whose result is returned. An empty
// selection is a valid answer and means no item was chosen.
bool VornEncounterFlow::respondSpellItem(const Ticket& t, std::optional<VornSpellItemSelection> selection,
                                         std::uint64_t frameGeneration,
                                         const std::shared_ptr<const IndexedFrame>& frame) {
    if (busy || !current(t)) {
        return false;
    }
    const bool forCast = casting != nullptr && casting->spellItemPending;
    if (forCast) {
        if (casting->spellItem.answered || !castingFrameCurrent(frameGeneration, frame)) {
            return false;
        }
    } else {
        if (!itemUse || !itemUse->spellItemPending || itemUse->spellItem.answered) {
            return false;
        }
        // The answer must belong to the picture the player was looking at. With a cast present its
        // own frame check decides; otherwise the item use needs a current ticket, the very same
        // frame object and the same generation.
        const bool frameHeld = casting != nullptr
                                   ? castingFrameCurrent(frameGeneration, frame)
                                   : itemUse->ticket.has_value() && current(*itemUse->ticket) && frame != nullptr &&
                                         frame == itemUse->frame && frameGeneration == itemUse->frameGeneration;
        if (!frameHeld) {
            return false;
        }
    }
    SpellItemStage& stage = forCast ? casting->spellItem : itemUse->spellItem;
    checkGuard();
    const VornCharacter& member = party.party.member(party.roster, stage.member);
    if (selection.has_value()) {
        const VornItemPack* pack = vornInventoryItems(member, selection->category);
        // The live slot is compared with the item the screen showed, so a pack that changed in the
        // meantime refuses the answer. The index is checked first because the comparison reads the
        // slot.
        if (pack == nullptr || selection->index > kLastSlot || !vornSameItem((*pack)[selection->index], selection->item)) {
            return false;
        }
        const VornCharacter& caster = party.roster.at(forCast ? casting->caster : itemUse->member);
        const VornLearnedSpell spell = forCast ? casting->spell : itemUse->spell.value();
        // The level comes from the caster or the user of the item, who need not be the member
        // whose item is changed. The draws are taken later, by the preparation's service call.
        stage.preparation.emplace(spell, static_cast<std::uint32_t>(caster.currentLevel()), selection->category,
                                  selection->item);
        if (stage.selection.has_value()) {
            *stage.selection = *selection;
        } else {
            stage.selection = selection;
        }
    } else {
        stage.selection.reset();
    }
    stage.answered = true;
    if (forCast) {
        casting->frame.reset();
        casting->frameGeneration = 0;
    } else {
        itemUse->frame.reset();
        itemUse->ticket.reset();
    }
    return serviceSpellItem();
}

// Rolls the answered item change and publishes it. True means either that the roll needs another
// call or that the result is live; false means there was no capacity or no answer yet. An
// exception closes the journey before it is passed on.
bool VornEncounterFlow::serviceSpellItem() {
    if (!journeyCapacity()) {
        return false;
    }
    const FlagScope running(busy);
    SpellItemStage& stage = casting != nullptr ? casting->spellItem : itemUse->spellItem;
    if (!stage.answered) {
        return false;
    }
    try {
        checkGuard();
        VornCombatRandom& random = casting != nullptr ? casting->random : itemUse->regionalAction->random;
        VornConsequenceDraw draw = itemUseDraw(random);
        if (stage.preparation.has_value() && !stage.preparation->service(draw)) {
            return true;  // the next idle step rolls on
        }
        // The result is built in a new guard's preimage first. Until the second checkGuard has
        // passed, the live pack, purse and session random state stay as they were.
        auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
        next->retainResources(*guard);
        const std::uint8_t owner = party.party.members.at(stage.member);
        // Both a failed roll and an answer without a preparation leave the item alone, yet still
        // run on to publish the random state and end the step.
        const bool changes = stage.preparation.has_value() && !stage.preparation->failed;
        VornItemPack* staged = nullptr;
        if (changes) {
            const VornSpellItemSelection& chosen = stage.selection.value();
            staged = vornInventoryItems(next->partyPreimage.characters.at(owner), chosen.category);
            staged->at(chosen.index) = stage.preparation->item;
            // Only a change that yields gold compacts the pack; any other result stays in the
            // chosen slot. Without a purse the item still changes but no gold is added.
            if (stage.preparation->gold > 0) {
                vornCompactItems(*staged);
                if (next->partyPreimage.purse.has_value()) {
                    next->partyPreimage.purse->gold =
                        goldAfterItem(next->partyPreimage.purse->gold.get(), stage.preparation->gold);
                }
            }
        }
        const VornJourneyRandomState continued = random.continuation();
        next->session.gameplayRandom = continued;
        checkGuard();
        if (changes) {
            VornItemPack& live = *vornInventoryItems(party.roster.at(owner), stage.selection->category);
            // The whole pack is copied, not just the chosen slot, because compacting can move the
            // other items.
            live = *staged;
            if (party.purse.has_value() && next->partyPreimage.purse.has_value()) {
                party.purse->gold = next->partyPreimage.purse->gold.get();
            }
        }
        world.session.gameplayRandom = continued;
        // Declining the prompt is not a failure: without a preparation this stays false.
        const bool failedItem = stage.preparation.has_value() && stage.preparation->failed;
        if (casting != nullptr) {
            casting->spellFailed = failedItem;
            casting->effectPublished = true;
            // The item step is over: the casting time ends the cast.
            casting->spellItemPending = false;
        } else {
            itemUse->ready = true;
            itemUse->settled = true;
            itemUse->powerFailed = failedItem;
        }
        world.session.worldGeneration += 1;
        ++flowGeneration;
        next->adoptJourneyCoordination();
        // The old guard is replaced only after the live writes and both counter increments, so the
        // new one takes over for the state they leave.
        guard = std::move(next);
        guard->renew();
        return true;
    } catch (...) {
        closeJourney();
        throw;
    }
}

// Decides whether the acting combatant may use this item now, without starting the cast.
bool VornEncounterFlow::prepareCombatItem(const ItemUseSelection& selection, std::uint32_t choice) {
    if (combat == nullptr || !current(ticket())) {
        return false;
    }
    if (static_cast<std::int64_t>(selection.lane) != combat->participant() || selection.category != kMiscellaneous ||
        selection.slot > kLastSlot) {
        return false;
    }
    const VornPartyLanes<std::uint8_t> order = party.party.activeOrder();
    // The selection carries the party order it was made under. If the order was 3, 1 and is now 1,
    // 3, it is refused even though both members are still present. The counts are checked before
    // the arrays are read.
    if (selection.orderCount != order.count || order.count > selection.order.size() ||
        !std::equal(order.lanes.begin(), order.lanes.begin() + static_cast<std::ptrdiff_t>(order.count),
                    selection.order.begin()) ||
        selection.lane >= order.count || selection.order[selection.lane] != selection.member) {
        return false;
    }
    const VornCharacter& member = party.roster.at(selection.member);
    if (!vornSameItem(member.miscellaneous[selection.slot], selection.item)) {
        return false;
    }
    const bool allowedHere = vornDosMapZero(party, camera) == 0;
    // An admission result of zero lets the item through; it must also map to a spell.
    if (vornItemUseAdmission(VornInventoryCategory::Miscellaneous, selection.item, allowedHere, member.canAct()) != 0 ||
        !vornItemUseSpell(selection.item.id.get(), false).has_value()) {
        return false;
    }
    if (selection.item.id.get() == kTownPortalItem) {
        // Starts as true, so the portal is refused unless the travel read clears it.
        bool unsupported = true;
        itemTravelRead([&] {
            unsupported = VornLearnedSpellRules::travel(world, camera, kTownPortal, choice, &member,
                                                        party.hollinCompleted.get() != 0)
                              .unsupported;
        });
        return !unsupported;
    }
    return true;
}

// Hands an admitted item to the combat. The portal's travel is worked out again here, since
// prepareCombatItem keeps only its verdict; for other items travel and work stay empty.
bool VornEncounterFlow::useCombatItem(const Ticket& t, const ItemUseSelection& selection, std::uint32_t choice) {
    if (!current(t) || !boundary.quiet() || !prepareCombatItem(selection, choice)) {
        return false;
    }
    const bool portal = selection.item.id.get() == kTownPortalItem;
    VornSpellTravel travel;
    SpellMapWork work;
    if (portal) {
        itemTravelRead([&] {
            travel = VornLearnedSpellRules::travel(world, camera, kTownPortal, choice,
                                                   &party.roster.at(selection.member),
                                                   party.hollinCompleted.get() != 0);
            work = prepareSpellMap(travel);
        });
    }
    // Copied before beginItemCast, which is given the original by move.
    const VornEventFile arrivalEvents = work.events;
    VornCombat::CastResponse response{combat->ticket(), false};
    const VornCombatResult begun = combat->beginItemCast(response, selection.slot, selection.item, travel,
                                                         std::move(work.world), std::move(work.events), work.flags);
    const bool adopted = acceptCombatResult(begun);
    if (adopted && portal) {
        const std::optional<VornCombatCastView> view = combat->cast();
        // A portal cast already waiting at this stage is serviced at once. Its events become the
        // live event file only after that result is accepted, and only for a change of map, as a
        // mere side change keeps the current file.
        if (view.has_value() && view->stage == kCastFlightStage) {
            if (!acceptCombatResult(combat->serviceCast(combat->ticket(), presentationTime))) {
                return false;
            }
            if (travel.changesMap && travel.destination.has_value()) {
                adoptEventFile(arrivalEvents);
            }
        }
    }
    if (adopted) {
        observeCombat();
        scheduleCombat(presentationTime);
    }
    return adopted;
}

}  // namespace kestrin
