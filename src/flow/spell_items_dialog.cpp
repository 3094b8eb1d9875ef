// The spell items dialog: the spells that act on one item of a member
// (enchant, recharge, item to gold) ask here which item. The answer goes to
// the journey, or in a fight to the fight's cast screen; the journey's
// result then closes the dialog or leaves its failure text up until the next
// input. The dialog changes no game state itself.
#include <stdexcept>
#include <variant>

#include "flow/actions/casting_continuation.h"
#include "flow/actions/spell_item_stage.h"
#include "flow/event_flow.h"
#include "flow/journey/item_use_continuation.h"
#include "input/input_keys.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/items_dialog.h"

namespace kestrin {
namespace {

// These ids are compared with the spell passed to openSpellItems. The helpers below test for
// enchant and recharge and let other ids fall through to the gold case.
constexpr std::uint8_t kSpellItemsEnchant = 19;
constexpr std::uint8_t kSpellItemsGold = 39;
constexpr std::uint8_t kSpellItemsRecharge = 57;
// A fight takes the chosen item as one key: this base plus nine keys per category plus the row.
// The base keeps such keys well above the letters, the member keys from 256 and the navigation
// keys 272 and 273.
constexpr std::uint32_t kSpellItemsFightKeyBase = 2000;
constexpr std::uint32_t kSpellItemsFightOutcome = 8;  // a fight's cast view that finished
constexpr std::uint8_t kSpellItemsMisc = static_cast<std::uint8_t>(VornInventoryCategory::Miscellaneous);

// The dialog's key of an action, as the casting screens read it.
std::uint32_t spellItemsKey(const InputAction& action) {
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        // Member keys start at 256, clear of the character keys: index 2 gives 258. The dialog has
        // no branch for them, so outside a failure message they change nothing.
        return static_cast<std::uint32_t>(256 + member->index);
    }
    if (const auto* move = std::get_if<NavigationAction>(&action)) {
        if (move->kind == NavigationAction::Forward) return 272;
        if (move->kind == NavigationAction::Back) return 273;
        return 0;
    }
    if (std::holds_alternative<AcknowledgeAction>(action)) return InputKey::Enter;
    if (std::holds_alternative<CancelInteractionAction>(action)) return InputKey::Escape;
    return 0;
}

// The shared item screens' kind of the dialog of `spell`.
unsigned spellItemsScreenKind(std::uint8_t spell) {
    if (spell == kSpellItemsEnchant) return kVornItemsEnchant;
    if (spell == kSpellItemsRecharge) return kVornItemsRecharge;
    return kVornItemsGold;
}

// The letter that starts the spell's own action. handleSpellItems compares the typed key with it
// after the category letters and row digits have been handled.
std::uint32_t spellItemsActionKey(std::uint8_t spell) {
    if (spell == kSpellItemsEnchant) return 'e';
    if (spell == kSpellItemsRecharge) return 'r';
    return 'g';
}

// The miscellaneous pack keeps no item where the first byte is 0; the
// others where the item id (the second byte) is 0.
bool spellItemsRowEmpty(const VornItem& item, std::uint8_t category) {
    // The category matters: an item with material 0 and a non-zero id is an empty row in the
    // miscellaneous pack but an occupied one elsewhere.
    return category == kSpellItemsMisc ? item.material.get() == 0 : item.id.get() == 0;
}

}  // namespace

void VornEventFlow::openSpellItems(std::uint8_t spell, std::uint64_t member) {
    // Checked before any field changes, so a bad index leaves the previous dialog state as it was.
    // The index counts places in the party; the roster id is looked up from it below.
    if (member >= party.party.members.size()) throw std::out_of_range("Spell items member is outside the party");
    spellItemsSelection = VornInventorySelection{};
    spellItemsSelection.view = 1;
    spellItemsSelection.member = member;
    spellItemsSelection.rosterId = party.party.members.at(member);
    // Recharge starts on the miscellaneous pack, the other spells on weapons. This is just the
    // starting page, as the category letters can switch it afterwards.
    spellItemsSelection.category = spell == kSpellItemsRecharge
                                       ? kSpellItemsMisc
                                       : static_cast<std::uint8_t>(VornInventoryCategory::Weapons);
    spellItemsSpell = spell;
    spellItemsOpen = true;
    // Leftovers of an earlier use are cleared here. A stale awaitingResult would make
    // handleSpellItems ignore input, and a stale message would make the first input close the
    // dialog.
    itemPromptOpen = false;
    awaitingResult = false;
    itemPromptKind = 0;
    spellItemsMessage.clear();
}

// Tells the input layer what the dialog takes at the moment: anything while a failure text is up,
// a default-constructed input while an answer is pending, and otherwise the keys of the item
// screen or of its row prompt.
std::shared_ptr<const DialogInput> VornEventFlow::spellItemsInput() const {
    if (!spellItemsMessage.empty()) {
        auto acknowledge = std::make_shared<DialogInput>();
        acknowledge->anyKey = true;
        acknowledge->anyClick = true;
        return acknowledge;
    }
    if (awaitingResult) return std::make_shared<DialogInput>();
    return std::make_shared<DialogInput>(vornItemSpellInput(spellItemsScreenKind(spellItemsSpell), itemPromptOpen));
}

IndexedFrame VornEventFlow::drawSpellItems(const IndexedFrame& base) const {
    const VornDosText& texts = dosText();
    // The sprite hook is optional. Without this wrapper an unset drawDialogSprite would be called
    // and throw std::bad_function_call; with it the sprites are just left out.
    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, std::uint32_t index, int x, int y) {
        if (drawDialogSprite) drawDialogSprite(target, name, index, x, y);
    };
    IndexedFrame out = drawVornItems(texts, base, *font, *catalog, party, spellItemsSelection, draw,
                                     spellItemsScreenKind(spellItemsSpell));
    // The layers are drawn in order: items, then the row prompt, then the failure text, so the
    // message ends up on top.
    if (itemPromptOpen) out = drawVornItemSelection(texts, out, *font, itemPromptKind, draw);
    if (!spellItemsMessage.empty()) out = drawVornScrollCutToFit(texts, out, *font, spellItemsMessage);
    return out;
}

// Fetches a zero-based row of the selected member's current pack. A missing pack or a row past its
// end throws, so callers must rule out keys that are not digits before they subtract '1'.
const VornItem& VornEventFlow::spellItemsRow(std::uint64_t row) const {
    const VornCharacter& member = party.party.member(party.roster, spellItemsSelection.member);
    const VornItemPack* pack =
        vornInventoryItems(member, static_cast<VornInventoryCategory>(spellItemsSelection.category));
    if (pack == nullptr || row >= pack->size()) throw std::logic_error("Spell items row outside the pack");
    return (*pack)[row];
}

// Does nothing without a casting dialog. Both callers clear spellItemsOpen first, so the casting
// dialog takes over from one that is already closed.
void VornEventFlow::spellItemsToCasting() {
    // The casting dialog shows the cast's result once its item was answered.
    if (casting) casting->step = 4;  // handed over: its result shows next
}

IndexedFrame VornEventFlow::spellItemsToFight(const InputAction& action, std::uint64_t generation) {
    return handleCombatCasting(action, generation);
}

// Sends the answer on. An empty row means no item, which is what Escape and an empty pack send.
// The dialog stays open with awaitingResult set until syncSpellItems sees the outcome.
IndexedFrame VornEventFlow::spellItemsAnswer(std::optional<std::uint64_t> row, std::uint64_t generation) {
    const std::uint8_t category = spellItemsSelection.category;
    std::optional<VornSpellItemSelection> choice;
    // The choice carries the item itself along with its category and row. It is built before the
    // flags change, so a row that throws leaves the dialog still answerable.
    if (row) choice = VornSpellItemSelection{static_cast<VornInventoryCategory>(category), *row, spellItemsRow(*row)};
    itemPromptOpen = false;
    awaitingResult = true;
    if (encounter && encounter->combat != nullptr) {
        if (!row) return spellItemsToFight(CancelInteractionAction{}, generation);
        // Category 1 and row 2 give 2000 + 9 + 2 = 2011. With rows 0 to 8 the categories' key
        // ranges do not overlap.
        return spellItemsToFight(
            DialogKeyAction{static_cast<std::uint32_t>(kSpellItemsFightKeyBase + 9 * category + *row)}, generation);
    }
    // If there is no journey or it refuses the answer, the wait is undone; otherwise the dialog
    // would ignore input for a result that is not coming. The selected slot is kept, so the player
    // can answer again.
    if (!encounter || !encounter->respondSpellItem(encounter->ticket(), choice, generation, inputFrame)) {
        awaitingResult = false;
        return frameCopy();
    }
    return renderEncounter(false, false, false);
}

// Handles one input in a fixed order: dismiss a failure text, ignore input while a result is
// pending, then Escape, the row prompt, category letters, row digits and finally the action
// letter.
IndexedFrame VornEventFlow::handleSpellItems(const InputAction& action, std::uint64_t generation) {
    const std::uint32_t key = spellItemsKey(action);
    const bool fighting = encounter && encounter->combat != nullptr;
    const auto rendered = [this] { return encounter ? renderEncounter(false, false, false) : frameCopy(); };

    if (!spellItemsMessage.empty()) {
        // Whatever the input was, it dismisses the text. The flags are cleared before the handover
        // because the fight branch returns from inside it.
        spellItemsOpen = false;
        spellItemsMessage.clear();
        awaitingResult = false;
        itemPromptOpen = false;
        if (casting) {
            spellItemsToCasting();
        } else if (fighting) {
            return spellItemsToFight(AcknowledgeAction{}, generation);
        } else {
            closeInventory();
        }
        return rendered();
    }
    // Input is dropped while an answer is pending, so one cast cannot be answered twice.
    if (awaitingResult) return frameCopy();
    if (key == InputKey::Escape) {
        // Escape steps back one level: with the row prompt open it closes just the prompt,
        // otherwise it answers without an item.
        if (!itemPromptOpen) return spellItemsAnswer(std::nullopt, generation);
        itemPromptOpen = false;
        return rendered();
    }
    const bool digit = key >= '1' && key <= '9';
    if (itemPromptOpen) {
        // The digit test must come first. Key 0 minus '1' would wrap to a huge unsigned row and
        // make spellItemsRow throw.
        if (!digit || spellItemsRowEmpty(spellItemsRow(key - '1'), spellItemsSelection.category)) return frameCopy();
        return spellItemsAnswer(key - '1', generation);
    }
    if (key == 'w' || key == 'a' || key == 'c' || key == 'm') {
        // These numbers must match VornInventoryCategory, since spellItemsRow casts them back to
        // it. The slot is dropped because it names a row of the old pack; kept, it would point at
        // a different item in the new one.
        spellItemsSelection.category = key == 'w' ? 0 : key == 'a' ? 1 : key == 'c' ? 2 : 3;
        spellItemsSelection.slot.reset();
        return rendered();
    }
    if (digit) {
        const std::uint64_t row = key - '1';
        if (spellItemsRowEmpty(spellItemsRow(row), spellItemsSelection.category)) return frameCopy();
        // Pressing the digit of the selected row again deselects it. Empty rows were turned away
        // above, so a selected slot held an item when it was picked.
        if (spellItemsSelection.slot == row) {
            spellItemsSelection.slot.reset();
        } else {
            spellItemsSelection.slot = row;
        }
        return rendered();
    }
    const bool miscellaneous = spellItemsSelection.category == kSpellItemsMisc;
    // Row 0 stands for the whole pack here: if it is empty, the pack is treated as having nothing
    // to offer.
    const bool firstEmpty = spellItemsRowEmpty(spellItemsRow(0), spellItemsSelection.category);
    // The gold dialog also takes 'e'. It is ignored on the miscellaneous page, while 'g' is
    // ignored there just when the first row is empty.
    if (spellItemsSpell == kSpellItemsGold && key == 'e') {
        if (miscellaneous) return frameCopy();
        if (firstEmpty) return spellItemsAnswer(std::nullopt, generation);
        if (spellItemsSelection.slot) return spellItemsAnswer(*spellItemsSelection.slot, generation);
        itemPromptOpen = true;
        itemPromptKind = 0;
        return rendered();
    }
    if (key != spellItemsActionKey(spellItemsSpell)) return frameCopy();
    if (firstEmpty) {
        if (miscellaneous) return frameCopy();
        // With nothing to pick from, the action letter answers without an item, just as Escape
        // does.
        return spellItemsAnswer(std::nullopt, generation);
    }
    // A row selected beforehand is used at once; otherwise the prompt opens and the next digit on
    // an occupied row becomes the answer.
    if (spellItemsSelection.slot) return spellItemsAnswer(*spellItemsSelection.slot, generation);
    itemPromptOpen = true;
    itemPromptKind = spellItemsSpell == kSpellItemsEnchant ? 4 : spellItemsSpell == kSpellItemsRecharge ? 5 : 6;
    return rendered();
}

// Checks whether the cast answered by spellItemsAnswer has ended. It returns early unless an
// answer is pending, so repeated calls do no harm.
void VornEventFlow::syncSpellItems() {
    if (!spellItemsOpen || !awaitingResult || !encounter) return;
    bool finished = false;
    bool failed = false;
    if (VornCombat* const combat = encounter->combat.get()) {
        const std::optional<VornCombatCastView> view = combat->cast();
        // A cast view that is gone counts as finished without failure. One still present must
        // reach the outcome stage before its result is read.
        finished = !view || view->stage == kSpellItemsFightOutcome;
        failed = view && view->stage == kSpellItemsFightOutcome && view->result.failed;
    } else if (encounter->casting) {
        finished = encounter->casting->effectPublished;
        failed = encounter->casting->spellFailed;
    } else if (encounter->itemUse) {
        finished = encounter->itemUse->settled;
        failed = encounter->itemUse->powerFailed;
    } else {
        // With no fight, casting or item use to ask, the dialog keeps waiting.
        return;
    }
    if (!finished) return;
    if (failed) {
        const VornDosText& texts = dosText();
        const std::string spellFailed(texts.scalar("SPELL_FAILED"));
        // The enchant and recharge texts are formats that take the general failure text as their
        // argument; the gold case shows that text by itself.
        if (spellItemsSpell == kSpellItemsEnchant) {
            spellItemsMessage = vornDialogFormat(texts.scalar("NOT_ENCHANTABLE"), {spellFailed});
        } else if (spellItemsSpell == kSpellItemsRecharge) {
            spellItemsMessage = vornDialogFormat(texts.scalar("NOT_RECHARGABLE"), {spellFailed});
        } else {
            // The scroll's own colour and placement markup ahead of the text.
            spellItemsMessage = std::string("\x0B" "012" "\x09" "000" "\x03" "c") + spellFailed;
        }
        // Ending the wait keeps later calls from building the message again. The dialog stays open
        // so that handleSpellItems can dismiss it.
        awaitingResult = false;
        return;
    }
    spellItemsOpen = false;
    awaitingResult = false;
    itemPromptOpen = false;
    // A casting dialog underneath gets control back to show its result. Without one, the inventory
    // is closed if a dialog mode is still set.
    if (casting) {
        spellItemsToCasting();
    } else if (dialogMode != 0) {
        closeInventory();
    }
}

}  // namespace kestrin
