// The item options of the items screen: equip and remove go to the equipment
// operations; use and discard are settled here. A refusal leaves the dialog
// open with its error scroll and nothing selected; a discard waits in the
// confirmation; a use is handed to the journey, which either settles it at
// once or leaves the dialog asking for a member or an element.
#include <stdexcept>
#include <string>

#include "flow/event_flow.h"
#include "flow/flow_numbers.h"
#include "flow/journey/item_use_continuation.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "model/inventory.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "rules/combat_rules.h"
#include "rules/item_prices.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"

namespace kestrin {
namespace {

using flow_numbers::kShotTarget;

// Tested on its own within the item's state, so a set bit blocks the discard whatever the other
// state bits hold.
constexpr std::uint8_t kItemOptionCursedBit = 0x40;
// Blocks a discard only together with the Weapons category; an item numbered 34 in another
// category goes on to the confirmation.
constexpr std::uint8_t kItemOptionSlayerId = 34;
// Items whose power asks the travel dialog for a value: the first in any
// use, the other two only outside a fight.
constexpr std::uint8_t kItemOptionTravelAlways = 55;
constexpr std::uint8_t kItemOptionTravelFirst = 28;
constexpr std::uint8_t kItemOptionTravelSecond = 42;
// The spell whose shot flies in four pictures; every other shot has one.
constexpr VornLearnedSpell kItemOptionFourShots = 18;
constexpr std::uint32_t kItemOptionDiscardColour = 4;
constexpr std::uint32_t kItemOptionPowerColour = 15;

// Names for the plain number vornItemUseAdmission returns, so the values must stay in step with
// that rule.
enum ItemOptionAdmission : std::uint32_t {
    kItemOptionAdmitted = 0,
    kItemOptionNotMiscellaneous = 1,
    kItemOptionNotHere = 2,
    kItemOptionCannotAct = 3,
    kItemOptionNoPower = 4,
};

}  // namespace

// Shared ending of the refusals. Clearing the slot matters beyond the display: performItemOption
// returns at once without a slot, so the player has to pick an item again before another option
// does anything.
void VornEventFlow::refuseItemOption(const std::string& text) {
    invalidateInventorySelection();
    inventory.slot.reset();
    selectedItem = VornItem{};
    dialogError(text);
}

// Composes every picture the item's shot will need before beginItemUse spends a charge, so a
// picture that cannot be drawn throws while the item is still untouched. Requires a live encounter
// with a guard.
void VornEventFlow::preflightItemProjectile(VornLearnedSpell spell, std::uint8_t itemId) {
    if (!encounterComposition) throw std::runtime_error("Invalid item projectile preflight");
    // Pictures are numbered from 2: spell 18 checks 2, 3, 4 and 5, any other spell only 2.
    const std::uint32_t last = spell == kItemOptionFourShots ? 5 : 2;
    {
        // The inner block ends the providers' lifetime before the guard is examined below.
        const VornRestoreGuard::Providers providers(*encounter->guard, world);
        for (std::uint32_t n = 2; n <= last; ++n) {
            VornProjectileAppearance projectile;
            projectile.resource = vornSpellProjectile(spell, n, itemId);
            projectile.visible = true;
            VornMonsterAppearance appearance;
            appearance.projectile = projectile;
            const IndexedFrame picture = encounterComposition(ordinaryTick, appearance).frame;
            // The sizes are tested first so that a zero or negative side never reaches the
            // unsigned product. A 10 by 8 picture must hold exactly 80 pixels.
            if (picture.width < 1 || picture.height < 1 ||
                picture.pixels.size() !=
                    static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
                throw std::runtime_error("Invalid item projectile preflight");
            }
        }
    }
    // Drawing must not have touched what the journey prepared against; the
    // guard's own check poisons it before reporting.
    if (!encounter->guard->current()) {
        // The logic_error is swallowed because check() is called for its effect on the guard; the
        // caller gets the runtime_error below instead.
        try {
            encounter->guard->check();
        } catch (const std::logic_error&) {
        }
        throw std::runtime_error("preparation owner preimage changed");
    }
}

// Option 0 or 1 goes to the equipment operations, 2 is use and 3 is discard; larger numbers do
// nothing. The use tests run from the cheapest refusal to the handoff, and a spent charge comes
// only after all of them.
void VornEventFlow::performItemOption(std::uint32_t option) {
    if (!validInventorySource(true) || !inventory.slot) return;
    if (option == 0 || option == 1) {
        handleEquipment(static_cast<VornEquipmentOperation>(option));
        return;
    }
    if (option > 3) return;

    const auto category = static_cast<VornInventoryCategory>(inventory.category);
    // A copy, because refuseItemOption empties selectedItem while this call still works with the
    // item.
    const VornItem item = selectedItem;
    const VornDosText& texts = dosText();

    if (option == 3) {
        if ((item.state.get() & kItemOptionCursedBit) != 0) {
            refuseItemOption(std::string(texts.scalar("CANNOT_DISCARD_CURSED_ITEM")));
            return;
        }
        if (category == VornInventoryCategory::Weapons && item.id.get() == kItemOptionSlayerId) {
            refuseItemOption(std::string(texts.scalar("CANNOT_DISCARD_VORN_SLAYER")));
            return;
        }
        if (!journeyOpen()) {
            refuseItemOption("Discard requires an active Journey");
            return;
        }
        // Nothing is removed here: a valid selection only opens the confirmation. A stale one is
        // dropped below without an error text.
        if (equipmentSelection && validEquipmentSelection(*equipmentSelection)) {
            const std::string name = catalog->describe(category, item).coloredName(kItemOptionDiscardColour);
            confirmText = vornDialogFormat(texts.scalar("PERMANENTLY_DISCARD"), {name});
            confirmOpen = true;
            return;
        }
        invalidateInventorySelection();
        return;
    }

    // Use.
    const VornCharacter& character = party.roster.at(*inventory.rosterId);
    const std::uint32_t admission =
        vornItemUseAdmission(category, item, vornDosMapZero(party, camera) == 0, character.canAct());
    // Leaves quietly and keeps the selection, unlike the refusals that follow.
    if (admission == kItemOptionNotMiscellaneous) return;
    if (admission == kItemOptionNotHere) {
        refuseItemOption(std::string(texts.scalar("WHATS_YOUR_HURRY")));
        return;
    }
    if (admission == kItemOptionCannotAct) {
        refuseItemOption(vornDialogFormat(texts.scalar("IN_NO_CONDITION"), {vornLiteralText(character.name.get())}));
        return;
    }
    // In a fight only the fight's own item use may use an item, whatever
    // the item could do.
    const bool fighting = encounter && encounter->combat != nullptr;
    // Stands before the test for a missing power, so in a fight a powerless item also gets the
    // combat text.
    if (fighting && !combatItemUse) {
        refuseItemOption(std::string(texts.scalar("USE_ITEM_IN_COMBAT")));
        return;
    }
    if (admission == kItemOptionNoPower) {
        const std::string name = catalog->describe(category, item).coloredName(kItemOptionPowerColour);
        refuseItemOption(vornDialogFormat(texts.scalar("NO_SPECIAL_ABILITIES"), {name}));
        return;
    }
    if (admission != kItemOptionAdmitted) return;
    // The null test must come first; everything below, the preflight included, dereferences
    // encounter.
    if (!encounter || !journeyOpen() || !vornItemUseSupported(item)) {
        refuseItemOption("Item effect: not supported yet");
        return;
    }

    const std::optional<std::uint8_t> spell = vornItemUseSpell(item.id.get(), false);
    if (!combatItemUse && spell && VornLearnedSpellRules::target(*spell) == kShotTarget) {
        preflightItemProjectile(*spell, item.id.get());
    }

    // Checked after the preflight, which calls out to the scene composition, so that the selection
    // copied next is valid at this moment.
    if (!equipmentSelection || !validEquipmentSelection(*equipmentSelection)) {
        invalidateInventorySelection();
        return;
    }
    const EquipmentSelection armed = *equipmentSelection;

    const std::uint8_t id = item.id.get();
    const bool travelPower = id == kItemOptionTravelAlways ||
                             (!combatItemUse && (id == kItemOptionTravelFirst || id == kItemOptionTravelSecond));
    // On the first pass travelChoice is empty and the dialog opens; the reissued use carries a
    // value and passes by. If the dialog does not begin, the use goes on with the value 0.
    if (!travelChoice && travelPower && spell) {
        // The travel dialog asks its value and issues this use again.
        if (beginTravelDialog(*spell, static_cast<std::uint8_t>(*inventory.rosterId), true)) return;
    }

    VornEncounterFlow::ItemUseSelection selection;
    // The journey keys the use by this id plus one: epoch 7 gives key 8. The later calls pass
    // inventoryEpoch as that key, so the epoch must advance after beginItemUse and before them.
    selection.id = armed.epoch;
    for (std::size_t i = 0; i < armed.orderCount && i < selection.order.size(); ++i) {
        selection.order[i] = armed.order[i];
    }
    selection.orderCount = armed.orderCount;
    selection.lane = armed.member;
    selection.slot = armed.slot;
    selection.member = armed.rosterIdentity;
    selection.category = armed.category;
    selection.item = armed.item;
    const std::uint32_t travelValue = travelChoice.value_or(0);

    if (combatItemUse) {
        // Prepared while the dialog is still open, so a refusal can be shown in it. Once the
        // inventory is closed, a failed handoff can only throw.
        if (!encounter->prepareCombatItem(selection, travelValue)) {
            refuseItemOption("Item effect: not supported yet");
            return;
        }
        closeInventory();
        if (!encounter->useCombatItem(encounter->ticket(), selection, travelValue)) {
            throw std::runtime_error("Combat item handoff failed");
        }
        return;
    }

    const std::optional<std::uint64_t> begun =
        encounter->beginItemUse(encounter->ticket(), selection, inventoryHold, equipmentHold, travelValue);
    // A refused begin changes nothing in the journey, so the dialog may simply stay open.
    if (!begun) {
        refuseItemOption("Item use: not supported yet");
        return;
    }
    advanceInventoryEpoch(false);
    itemUse = *begun;
    sheetOpen = false;
    setDialogMode(2);
    itemsOpen = true;
    // With a target or element still to choose, the dialog stays open and answerItemUseChoice
    // finishes the use.
    if (!encounter->itemUseNeedsTarget()) {
        // Nothing to choose: the use is settled now.
        if (!encounter->abandonItemUse(encounter->ticket(), *itemUse, inventoryEpoch)) {
            closeGameplay();
            return;
        }
        // A failed power keeps the dialog open to show its text; otherwise, even with no record
        // left, the inventory closes.
        if (encounter->itemUse && encounter->itemUse->powerFailed) {
            dialogError(std::string(texts.scalar("SPELL_FAILED")));
        } else {
            closeInventory();
        }
    }
    // The journey published the use: its scene is drawn anew.
    refreshScene(true, OrdinaryCause::Refresh, false);
}

// Turns a key into a choice and finishes the use begun by performItemOption. Keys that answer
// nothing return the unchanged frame; Escape goes on with an empty choice.
IndexedFrame VornEventFlow::answerItemUseChoice(std::uint32_t key) {
    const VornEncounterFlow::ItemUseContinuation* use = encounter ? encounter->itemUse.get() : nullptr;
    std::optional<std::uint64_t> choice;
    if (use != nullptr && use->information) {
        // Any key dismisses the spell's information.
    } else if (encounter && encounter->itemUseNeedsElement()) {
        if (const std::optional<std::size_t> element = vornElementSelection(key)) {
            choice = *element;
        } else if (key != InputKey::Escape) {
            return frameCopy();
        }
    } else if (key >= 256 && key - 256 < party.party.members.size()) {
        // Keys from 256 name party positions: 258 is position 2, accepted with at least three
        // members. Testing for 256 first keeps the unsigned subtraction from wrapping.
        choice = key - 256;
    } else if (key != InputKey::Escape) {
        return frameCopy();
    }

    if (!itemUse || !encounter) {
        closeGameplay();
        return frameCopy();
    }
    // The input generation and frame tie the answer to the picture the player saw. A refusal here
    // closes the gameplay.
    if (!encounter->finishItemUse(encounter->ticket(), *itemUse, inventoryEpoch, choice, journeyInputGeneration,
                                  inputFrame)) {
        closeGameplay();
        return frameCopy();
    }
    // Read again, since finishing may have replaced or released the record the earlier pointer
    // named.
    use = encounter->itemUse.get();
    if (use != nullptr && use->spellItemPending && !use->settled) {
        // The power's spell works on an item: its dialog asks which.
        if (!use->spell) throw std::logic_error("Item use asks for an item without a spell");
        // Without a chosen member, the inventory's current member is taken.
        openSpellItems(static_cast<std::uint8_t>(*use->spell), choice.value_or(inventory.member));
        refreshScene(true, OrdinaryCause::Refresh, false);
        return frameCopy();
    }
    if (use == nullptr || !use->powerFailed) {
        closeInventory();
    } else {
        dialogError(std::string(dosText().scalar("SPELL_FAILED")));
    }
    refreshScene(true, OrdinaryCause::Refresh, false);
    return frameCopy();
}

}  // namespace kestrin
