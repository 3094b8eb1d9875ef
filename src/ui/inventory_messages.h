// Short inventory messages of the character screens.
#pragma once

#include <string>

#include "formats/dos_text.h"

namespace kestrin {

// "Not enough <consumable> in the <place>": consumable 0 gold, 1 gems,
// 2 food; throws std::out_of_range past the consumable names.
std::string vornNotEnough(const VornDosText& text, unsigned consumable);

}  // namespace kestrin
