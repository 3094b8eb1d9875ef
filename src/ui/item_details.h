// What the inventory and shop screens tell about one item: the details of an
// identified item (who may use it, its bonuses, the spell it casts or what it
// is effective against) and the cost a shop list shows.
#pragma once

#include <cstdint>
#include <string>

#include "formats/dos_text.h"
#include "model/character.h"
#include "model/item.h"
#include "model/spell_rules.h"

namespace kestrin {

// "ITEM_DETAILS" with its eight fields for `character` looking at `item`.
std::string vornIdentifiedDetails(const VornDosText& dosText, const VornCharacter& character,
                                  VornInventoryCategory category, const VornItem& item,
                                  const VornLearnedSpellNames& spellNames);

// The buying price of an item, 0 when it has none.
std::uint32_t vornBuyDisplayCost(VornInventoryCategory category, const VornItem& item);

}  // namespace kestrin
