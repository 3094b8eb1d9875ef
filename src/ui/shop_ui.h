// The smith's shop screen: the shop's stock of one item category with the
// party's gold, or a member's nine slots with the price of selling,
// identifying or fixing them; the confirmation that asks to pay; and the
// not-enough-gold text. Free functions without state.
#pragma once

#include <string>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/item_catalog.h"
#include "model/party_state.h"
#include "model/world_identity.h"
#include "rules/item_service.h"
#include "ui/dialog_windows.h"
#include "ui/inventory_selection.h"

namespace kestrin {

// The list text: the category, then the carried gold when buying or the
// member's name and the cost heading otherwise, then the nine slot lines.
// A side byte above 1 when buying, a category beyond the installed category
// names and a member outside the party throw std::out_of_range; a missing
// service economy when buying throws std::bad_optional_access.
std::string vornBuyText(const VornDosText& text, const VornItemCatalog& catalog, const VornPartyState& party,
                        const VornInventorySelection& selection, VornItemService service, VornMapIdentity map);

// The list drawn over a copy of `frame`: for buying, the stock of the shop of
// `map`'s town; for any other service, the selected member's slots; the
// service's button lit, equip marks and the member's highlight. Fails as
// vornBuyText, before anything is drawn.
IndexedFrame drawVornBuy(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                         const VornItemCatalog& catalog, const VornPartyState& party,
                         const VornInventorySelection& selection, VornItemService service, const SpriteCallback& draw,
                         VornMapIdentity map);
// Fixing when `fix` is set, else buying.
IndexedFrame drawVornBuy(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                         const VornItemCatalog& catalog, const VornPartyState& party,
                         const VornInventorySelection& selection, bool fix, const SpriteCallback& draw,
                         VornMapIdentity map);

// "Buy/sell/fix/identify <item> for <price> gold?"; the item name goes in as
// given. Any service other than buy, sell and fix asks to identify.
std::string vornServiceConfirm(const VornDosText& text, VornItemService service, const std::string& itemName,
                               unsigned price);
std::string vornServiceConfirm(const VornDosText& text, bool fix, const std::string& itemName, unsigned price);

std::string vornNotEnoughGold(const VornDosText& text);

}  // namespace kestrin
