// The items dialog and the which-item prompt.
#include "ui/items_dialog.h"

#include <stdexcept>
#include <vector>

#include "formats/text_renderer.h"
#include "model/inventory.h"
#include "rules/item_prices.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/text_fit.h"

namespace kestrin {
namespace {

// Lists a member's items of one category and draws the list, its prompt and the marks beside it.
// Names are made first, one for each slot, then set into lines and finally into a template chosen
// by mode. Drawing goes round this path more than once, because the names are cut until the
// composed list fits, while the text-only function takes them whole. The mode also decides the
// prompt, the fourth column and the button layout.
constexpr std::uint8_t kMiscellaneous = static_cast<std::uint8_t>(VornInventoryCategory::Miscellaneous);

const VornItemPack& itemsPack(const VornCharacter& character, std::uint8_t category) {
    const VornItemPack* pack = vornInventoryItems(character, static_cast<VornInventoryCategory>(category));
    // A category without a pack ends here, so callers can use the reference without a null test.
    if (!pack) throw std::out_of_range("Inventory category out of range");
    return *pack;
}

// The coloured names of the nine slots, empty for an empty slot.
std::vector<std::string> itemsNames(const VornItemCatalog& catalog, const VornItemPack& pack,
                                    const VornInventorySelection& selection, std::uint8_t category) {
    // Empty slots add an empty name, so a name's index is also its slot number.
    std::vector<std::string> names;
    for (std::size_t k = 0; k < pack.size(); ++k) {
        const VornItemDescription description = catalog.describe(static_cast<VornInventoryCategory>(category), pack[k]);
        // With no slot selected, every name gets colour 0.
        const unsigned colour = selection.slot && *selection.slot == k ? 15 : 0;
        names.push_back(description.empty ? std::string() : description.coloredName(colour));
    }
    return names;
}

// The nine slot lines: colour, slot number, coloured name (from `names`) and,
// for prices and charges, a fourth column.
std::vector<std::string> itemsLines(const VornDosText& dosText, const VornItemCatalog& catalog,
                                    const VornItemPack& pack, const VornInventorySelection& selection,
                                    std::uint8_t category, unsigned mode, const std::vector<std::string>& names) {
    const auto kind = static_cast<VornInventoryCategory>(category);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < pack.size(); ++k) {
        const VornItem& item = pack[k];
        const VornItemDescription description = catalog.describe(kind, item);
        if (description.empty) {
            // Slot 0 alone carries the no-items text. Other empty slots add an empty line, which
            // keeps the number of template arguments the same.
            lines.push_back(k == 0 ? std::string(dosText.scalar("NO_ITEMS_AVAILABLE")) : std::string());
            continue;
        }
        const unsigned colour = selection.slot && *selection.slot == k ? 15 : 0;
        std::vector<std::string> arguments{std::to_string(colour), std::to_string(k + 1), names.at(k)};
        // Gold mode is tested first, so miscellaneous items show a price there and not their
        // charges. An item without a buying price is listed at 1.
        if (mode == kVornItemsGold) {
            arguments.push_back(std::to_string(vornItemPrice(kind, item, VornItemService::buy, 0).value_or(1)));
        } else if (category == kMiscellaneous) {
            arguments.push_back(std::to_string(description.bonus));
        }
        // The argument count picks the template: LINE2 has room for the fourth column, LINE1 does
        // not.
        const char* key = arguments.size() == 4 ? "ITEMS_DIALOG_LINE2" : "ITEMS_DIALOG_LINE1";
        lines.push_back(vornDialogFormat(dosText.scalar(key), arguments));
    }
    return lines;
}

// The list text with the slots' names given; an empty `names` takes them
// whole from the catalog.
std::string itemsListText(const VornDosText& dosText, const VornItemCatalog& catalog, const VornPartyState& party,
                          const VornInventorySelection& selection, unsigned mode, std::vector<std::string> names) {
    const std::uint8_t category = selection.category;
    // The category and class may come from a damaged file: both names are
    // checked before anything else is read.
    const std::string& categoryName = vornDosEntry(dosText, "CATEGORY_NAMES", category);
    const VornCharacter& character = party.party.member(party.roster, selection.member);
    const std::string name = vornLiteralText(character.name.get());
    std::vector<std::string> arguments;
    if (mode == kVornItemsInventory) {
        const std::string& className = vornDosEntry(dosText, "CLASS_NAMES", character.characterClass);
        // Miscellaneous items have a charges column, so their list is left aligned and gets a
        // heading for it. The others are centred and pass a space, which keeps the later arguments
        // in place.
        const bool misc = category == kMiscellaneous;
        arguments = {misc ? "\x03l" : "\x03" "c", categoryName, name, className,
                     misc ? std::string(dosText.scalar("FMT_CHARGES")) : std::string(" ")};
    } else {
        arguments = {categoryName, name, std::string(dosText.scalar(mode == kVornItemsGold ? "COST" : "CHARGES"))};
    }
    const VornItemPack& pack = itemsPack(character, category);
    // Names made here are never an empty list while the pack has slots, so an empty list can stand
    // for "not given".
    if (names.empty()) names = itemsNames(catalog, pack, selection, category);
    for (std::string& line : itemsLines(dosText, catalog, pack, selection, category, mode, names)) {
        arguments.push_back(std::move(line));
    }
    // The inventory template takes five arguments before the slot lines, the other one three; the
    // choice here must agree with the branch above.
    return vornDialogFormat(dosText.scalar(mode == kVornItemsInventory ? "X_FOR_THE_Y" : "X_FOR_Y"), arguments);
}

}  // namespace

// Inventory mode offers four actions, the first depending on the category. The other modes have a
// single action, and a mode that is neither enchant nor recharge is labelled as gold.
std::string vornItemsPromptText(const VornDosText& dosText, std::uint8_t category, unsigned mode) {
    if (mode == kVornItemsInventory) {
        return vornDialogFormat(dosText.scalar("ITEMS_DIALOG_TEXT1"),
                                {std::string(dosText.scalar(category == kMiscellaneous ? "BTN_USE" : "BTN_EQUIP")),
                                 std::string(dosText.scalar("BTN_REMOVE")), std::string(dosText.scalar("BTN_DISCARD")),
                                 std::string(dosText.scalar("BTN_QUEST"))});
    }
    const char* label = mode == kVornItemsEnchant ? "BTN_ENCHANT" : mode == kVornItemsRecharge ? "BTN_RECHARGE" : "BTN_GOLD";
    return vornDialogFormat(dosText.scalar("ITEMS_DIALOG_TEXT2"), {std::string(dosText.scalar(label))});
}

std::string vornItemsText(const VornDosText& dosText, const VornItemCatalog& catalog, const VornPartyState& party,
                          const VornInventorySelection& selection, unsigned mode) {
    return itemsListText(dosText, catalog, party, selection, mode, {});
}

IndexedFrame drawVornItems(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                           const VornItemCatalog& catalog, const VornPartyState& party,
                           const VornInventorySelection& selection, const SpriteCallback& draw, unsigned mode) {
    // Names made from damaged item bytes can be long: they are cut to fit.
    const VornTextRenderOptions listOptions = vornWindowOptions(vornTextBox(0, 0, 320, 108), vornTextBox(8, 8, 312, 100),
                                                                true, false, false, VornFontSize::size0);
    const VornCharacter& owner = party.party.member(party.roster, selection.member);
    // The callback composes the whole list around each trial set of names, so the fit is judged
    // with headings, numbers and prices included. listOptions must describe the same boxes as the
    // list's render call below, or the cut would be made for another size.
    const std::vector<std::string> names = vornFitComposedRows(
        font, itemsNames(catalog, itemsPack(owner, selection.category), selection, selection.category),
        [&](const std::vector<std::string>& cut) { return itemsListText(dosText, catalog, party, selection, mode, cut); },
        listOptions);
    const std::string list = itemsListText(dosText, catalog, party, selection, mode, names);
    // The prompt window starts at row 101 and the list window reaches down to 108. The prompt is
    // drawn first so that the list lies on top where they overlap.
    IndexedFrame out = render(frame, font, vornItemsPromptText(dosText, selection.category, mode),
                              vornTextBox(0, 101, 320, 146), vornTextBox(8, 109, 312, 138), true, false, false,
                              VornFontSize::size0);
    out = render(out, font, list, vornTextBox(0, 0, 320, 108), vornTextBox(8, 8, 312, 100), true, false, false,
                 VornFontSize::size0);
    // Without a sprite callback the two text windows are the whole result.
    if (!draw) return out;
    const bool misc = selection.category == kMiscellaneous;
    drawLayoutSprites(out, mode == kVornItemsInventory ? vornItemsInput(misc, false) : vornItemSpellInput(mode, false),
                      draw);
    // Equipment marks are left out for miscellaneous items.
    if (!misc) {
        const VornCharacter& character = party.party.member(party.roster, selection.member);
        const auto category = static_cast<VornInventoryCategory>(selection.category);
        const VornItemPack& pack = itemsPack(character, selection.category);
        for (std::size_t k = 0; k < pack.size(); ++k) {
            const VornItem& item = pack[k];
            // A slot with id 0 is empty and gets no mark.
            if (item.id == 0) continue;
            // An item the character cannot use gets sprite 14, whatever its own frame says.
            const unsigned mark = vornItemProficient(character, category, item.id) ? item.frame.get() : 14u;
            draw(out, "equip.icn", mark, 8, 18 + 9 * static_cast<int>(k));
        }
    }
    highlight(out, selection.member, draw);
    return out;
}

// The action picks the verb from ITEM_ACTIONS and goes into the question. The window is drawn over
// the given frame, so a list already on it stays visible outside the window.
IndexedFrame drawVornItemSelection(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                   unsigned action, const SpriteCallback& draw) {
    const std::string text =
        vornDialogFormat(dosText.scalar("WHICH_ITEM"), {vornDosEntry(dosText, "ITEM_ACTIONS", action)});
    IndexedFrame out = render(frame, font, text, vornTextBox(50, 103, 266, 139), vornTextBox(58, 111, 258, 131), true,
                              false, false, VornFontSize::size0);
    drawLayoutSprites(out, vornItemsInput(false, true), draw);
    return out;
}

}  // namespace kestrin
