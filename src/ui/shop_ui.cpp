// The smith's shop screen.
#include "ui/shop_ui.h"

#include <stdexcept>
#include <vector>

#include "formats/text_renderer.h"
#include "model/inventory.h"
#include "rules/equipment_purchase.h"
#include "rules/item_prices.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/inventory_messages.h"
#include "ui/text_fit.h"

namespace kestrin {
namespace {

// The equip mark shows what kind of slot a stock item fills.
unsigned stockSlotKindFrame(std::uint8_t category, std::uint8_t id) {
    // The result is a frame number of equip.icn, which drawVornBuy draws beside a stock line the
    // member is proficient with. Category 2 and anything above it share the default branch.
    switch (category) {
    case 0:
        // Ids outside the two ranges, such as 0, 18 to 29 and 34 upward, end at 13.
        if (id >= 1 && id <= 17) return 1;
        if (id >= 30 && id <= 33) return 4;
        return 13;
    case 1:
        // The tests climb through the ids, so each needs only its upper bound: 11 and 12 give 10,
        // and 13 upward gives 6. Changing their order would change the results.
        if (id <= 7) return 3;
        if (id == 8) return 2;
        if (id == 9) return 5;
        if (id == 10) return 9;
        if (id <= 12) return 10;
        return 6;
    default:
        // Ids 1 and 2 are taken out first, which leaves 3 to 7 for the third test. That test also
        // matches id 0, but drawVornBuy skips empty slots before it asks.
        if (id == 1) return 8;
        if (id == 2) return 12;
        if (id <= 7) return 7;
        return 11;
    }
}

const VornItemPack& memberSlots(const VornCharacter& character, std::uint8_t category) {
    const VornItemPack* pack = vornInventoryItems(character, static_cast<VornInventoryCategory>(category));
    // A null answer becomes an exception here, so callers can hold a plain reference into the
    // character.
    if (pack == nullptr) throw std::out_of_range("Inventory category out of range");
    return *pack;
}

const VornItemPack& shopSlots(const VornPartyState& party, VornMapIdentity map, std::uint8_t category) {
    // A missing economy throws at value(). The lookup then goes by side, shop and category, and
    // each index is checked by at().
    const VornMerchantWares& wares = party.serviceEconomy.value().wares;
    return wares.at(static_cast<std::size_t>(map.side)).at(vornIronworksShop(map)).at(category);
}

// The member the screen is about and the nine slots it lists.
struct ShopView {
    // Both members are references into the party state, so a view is good only while that state
    // lives and is not rearranged.
    const VornCharacter& character;
    const VornItemPack& slots;
};

ShopView shopView(const VornPartyState& party, const VornInventorySelection& selection, VornItemService service,
                  VornMapIdentity map) {
    // The member is looked up for buying too, because prices and equip marks depend on who stands
    // at the counter.
    const VornCharacter& character = party.party.member(party.roster, selection.member);
    // Only buying lists the shop's wares; selling, identifying and fixing all work on the member's
    // own items.
    const VornItemPack& slots = service == VornItemService::buy ? shopSlots(party, map, selection.category)
                                                                : memberSlots(character, selection.category);
    return {character, slots};
}

}  // namespace

namespace {

// The coloured names of the nine slots, empty for an empty slot.
std::vector<std::string> buyNames(const VornItemCatalog& catalog, const VornItemPack& slots,
                                  const VornInventorySelection& selection) {
    const auto kind = static_cast<VornInventoryCategory>(selection.category);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // The selected slot is written in colour 15 and the others in 0; buyListText uses the same
        // pair for the rest of the line.
        const unsigned colour = selection.slot == k ? 15 : 0;
        names.push_back(slots[k].id == 0 ? std::string() : catalog.describe(kind, slots[k]).coloredName(colour));
    }
    return names;
}

// The list text with the slots' names given; an empty `names` takes them
// whole from the catalog.
std::string buyListText(const VornDosText& text, const VornItemCatalog& catalog, const VornPartyState& party,
                        const VornInventorySelection& selection, VornItemService service, VornMapIdentity map,
                        std::vector<std::string> names) {
    const auto [character, slots] = shopView(party, selection, service, map);
    const std::uint8_t category = selection.category;
    const bool buying = service == VornItemService::buy;
    std::vector<std::string> arguments{vornDosEntry(text, "CATEGORY_NAMES", category)};
    // Both branches add exactly two arguments after the category, so the nine slot lines begin at
    // the same position in either template. A party without a purse shows 0 gold.
    if (buying) {
        arguments.emplace_back();
        arguments.push_back(std::to_string(party.purse.has_value() ? party.purse->gold.get() : 0u));
    } else {
        arguments.push_back(vornLiteralText(character.name.get()));
        arguments.emplace_back(text.scalar("COST"));
    }
    // vornBuyText passes no names and gets them whole, while drawVornBuy passes names already cut
    // to fit. A list that is given needs an entry for each filled slot's index, because at(k)
    // below throws otherwise.
    if (names.empty()) names = buyNames(catalog, slots, selection);
    const auto kind = static_cast<VornInventoryCategory>(category);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const VornItem& item = slots[k];
        if (item.id == 0) {
            // An empty slot still adds an argument, so the lines after it keep their places. The
            // text for no items appears only in the first line.
            arguments.emplace_back(k == 0 ? std::string(text.scalar("NO_ITEMS_AVAILABLE")) : std::string());
            continue;
        }
        // An item without a price (or priced 0) shows 1, unlike the items dialog.
        const std::optional<std::uint32_t> price = vornItemPrice(kind, item, service, character.skills[8]);
        const unsigned colour = selection.slot == k ? 15 : 0;
        arguments.push_back(vornDialogFormat(text.scalar("ITEMS_DIALOG_LINE2"),
                                             {std::to_string(colour), std::to_string(k + 1), names.at(k),
                                              std::to_string(price && *price != 0 ? *price : 1)}));
    }
    return vornDialogFormat(text.scalar(buying ? "AVAILABLE_GOLD_COST" : "X_FOR_Y"), arguments);
}

}  // namespace

std::string vornBuyText(const VornDosText& text, const VornItemCatalog& catalog, const VornPartyState& party,
                        const VornInventorySelection& selection, VornItemService service, VornMapIdentity map) {
    return buyListText(text, catalog, party, selection, service, map, {});
}

IndexedFrame drawVornBuy(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                         const VornItemCatalog& catalog, const VornPartyState& party,
                         const VornInventorySelection& selection, VornItemService service, const SpriteCallback& draw,
                         VornMapIdentity map) {
    const std::string prompt =
        vornDialogFormat(text.scalar("ITEMS_DIALOG_TEXT1"),
                         {std::string(text.scalar("BTN_BUY")), std::string(text.scalar("BTN_SELL")),
                          std::string(text.scalar("BTN_IDENTIFY")), std::string(text.scalar("BTN_FIX"))});
    // Names made from damaged item bytes can be long: they are cut to fit.
    const VornTextRenderOptions listOptions = vornWindowOptions(vornTextBox(0, 0, 320, 108), vornTextBox(8, 8, 312, 100),
                                                                true, false, false, VornFontSize::size0);
    // The names alone may be cut, but each trial composes the complete list text. Numbers, prices
    // and heading therefore count towards the room, and only the names give way.
    const std::vector<std::string> names = vornFitComposedRows(
        font, buyNames(catalog, shopView(party, selection, service, map).slots, selection),
        [&](const std::vector<std::string>& cut) {
            return buyListText(text, catalog, party, selection, service, map, cut);
        },
        listOptions);
    // Both texts are complete before the first render, so a bad selection throws while nothing has
    // been drawn.
    const std::string list = buyListText(text, catalog, party, selection, service, map, names);
    // The prompt window starts at row 101 and the list window reaches down to 108. The list is
    // drawn second and so lies on top where they overlap.
    IndexedFrame out = render(frame, font, prompt, vornTextBox(0, 101, 320, 146), vornTextBox(8, 109, 312, 138), true,
                              false, false, VornFontSize::size0);
    // The window, text box and font must equal listOptions above, or the names would have been cut
    // for a different space.
    out = render(out, font, list, vornTextBox(0, 0, 320, 108), vornTextBox(8, 8, 312, 100), true, false, false,
                 VornFontSize::size0);
    // Without a callback the result holds the two text windows but no buttons or equip marks.
    if (draw) {
        drawLayoutSprites(out, vornBuyInput(service), draw);
        const auto [character, slots] = shopView(party, selection, service, map);
        const std::uint8_t category = selection.category;
        // Marks are drawn for categories 0 to 2 only; a higher one that got this far keeps its
        // list without them.
        if (category <= 2) {
            const auto kind = static_cast<VornInventoryCategory>(category);
            for (std::size_t k = 0; k < slots.size(); ++k) {
                const VornItem& item = slots[k];
                if (item.id == 0) continue;
                // Mark 14 stays for an item the member is not proficient with. Otherwise stock
                // shows the kind of slot it would fill, and a carried item shows its own stored
                // frame.
                unsigned mark = 14;
                if (vornItemProficient(character, kind, item.id)) {
                    mark = service == VornItemService::buy ? stockSlotKindFrame(category, item.id) : item.frame.get();
                }
                draw(out, "equip.icn", mark, 8, 18 + 9 * static_cast<int>(k));
            }
        }
    }
    highlight(out, selection.member, draw);
    return out;
}

IndexedFrame drawVornBuy(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                         const VornItemCatalog& catalog, const VornPartyState& party,
                         const VornInventorySelection& selection, bool fix, const SpriteCallback& draw,
                         VornMapIdentity map) {
    return drawVornBuy(text, frame, font, catalog, party, selection, fix ? VornItemService::fix : VornItemService::buy,
                       draw, map);
}

std::string vornServiceConfirm(const VornDosText& text, VornItemService service, const std::string& itemName,
                               unsigned price) {
    switch (service) {
    case VornItemService::buy:
        // The price is printed as the caller gives it. The list's rule that a price of 0 shows as
        // 1 is not applied here.
        return vornDialogFormat(text.scalar("BUY_X_FOR_Y_GOLD"), {itemName, std::to_string(price)});
    case VornItemService::sell:
        return vornDialogFormat(text.scalar("SELL_X_FOR_Y_GOLD"), {itemName, std::to_string(price)});
    default:
        break;
    }
    // Buying and selling have returned by now. Entry 1 holds the word for fixing and entry 0 the
    // one for identifying.
    const std::size_t verb = service == VornItemService::fix ? 1 : 0;
    return vornDialogFormat(text.scalar("FIX_IDENTIFY_GOLD"),
                            {vornDosEntry(text, "FIX_IDENTIFY", verb), itemName, std::to_string(price)});
}

std::string vornServiceConfirm(const VornDosText& text, bool fix, const std::string& itemName, unsigned price) {
    return vornServiceConfirm(text, fix ? VornItemService::fix : VornItemService::buy, itemName, price);
}

std::string vornNotEnoughGold(const VornDosText& text) { return vornNotEnough(text, 0); }

}  // namespace kestrin
