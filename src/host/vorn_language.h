// The player's interface language, chosen in the settings. It selects the DOS
// UI module layout, the font layout, the item name tables and whether text
// bytes are read with their high bit cleared (English) or whole (Russian).
#pragma once

#include <cstdint>

namespace kestrin {

enum class VornLanguage : std::int32_t {
    english = 0,
    russian = 1,
};

}  // namespace kestrin
