// Short inventory messages of the character screens: not enough of a
// consumable, and a full backpack.
#pragma once

#include <string>

#include "formats/dos_text.h"
#include "model/item.h"

namespace kestrin {

// "Not enough <consumable> in the <place>": consumable 0 gold, 1 gems,
// 2 food; throws std::out_of_range past the consumable names.
std::string vornNotEnough(const VornDosText& text, unsigned consumable);

// The backpack-is-full message of a category, naming the item; throws
// std::out_of_range past the category's table.
std::string vornBackpackFull(const VornDosText& text, VornInventoryCategory category, const std::string& itemName);

}  // namespace kestrin
