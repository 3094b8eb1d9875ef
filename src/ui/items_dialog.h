// The items dialog: the nine slots of one item category of one member with
// the prompt of the actions below them, shown for the member's own items and
// for the item spells (enchant, recharge and the gold spell with its
// prices), and the small prompt that asks which item an action applies to.
// Free functions without state; each drawer works on a copy of the frame.
#pragma once

#include <cstdint>
#include <string>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/item_catalog.h"
#include "model/party_state.h"
#include "ui/dialog_windows.h"
#include "ui/inventory_selection.h"

namespace kestrin {

// Items dialog modes: the member's inventory, the recharge and enchant spells,
// and the gold spell whose list shows prices (any other value lists charges).
inline constexpr unsigned kVornItemsInventory = 0;
inline constexpr unsigned kVornItemsRecharge = 4;
inline constexpr unsigned kVornItemsEnchant = 6;
inline constexpr unsigned kVornItemsGold = 11;

// The prompt window's text: the four actions of the inventory, else the one
// action of the item spell.
std::string vornItemsPromptText(const VornDosText& dosText, std::uint8_t category, unsigned mode);

// The list text: the header and the nine slot lines. Throws std::out_of_range
// for a category or class outside the installed name tables.
std::string vornItemsText(const VornDosText& dosText, const VornItemCatalog& catalog, const VornPartyState& party,
                          const VornInventorySelection& selection, unsigned mode);

IndexedFrame drawVornItems(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                           const VornItemCatalog& catalog, const VornPartyState& party,
                           const VornInventorySelection& selection, const SpriteCallback& draw, unsigned mode);

// "Which item to <action>?"; std::out_of_range past the action names.
IndexedFrame drawVornItemSelection(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                   unsigned action, const SpriteCallback& draw);

}  // namespace kestrin
