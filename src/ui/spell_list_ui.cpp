// Scrolling and row selection of the spell list.
#include "ui/spell_list_ui.h"

#include <algorithm>

#include "input/input_keys.h"

namespace kestrin {

// Moves the first visible row by key and turns digit keys into rows counted from it, so a digit's
// meaning changes with each scroll.
void VornSpellListUi::scroll(unsigned key, std::size_t count) {
    const std::uint64_t n = count;
    switch (key) {
    case InputKey::Up:
        if (first > 0) --first;
        break;
    case InputKey::Down:
        // Stops once the last row is visible: with 25 rows, at 15.
        if (first + kPageRows < n) ++first;
        break;
    case InputKey::PageUp:
        first = first < kPageRows ? 0 : first - kPageRows;
        break;
    case InputKey::PageDown:
        // The limit is the start of the last page of ten: with 25 rows it is 20, so 18 goes to 20
        // and not 28.
        if (n > 0) first = std::min(first + kPageRows, (n - 1) / kPageRows * kPageRows);
        break;
    default: break;
    }
}

std::optional<std::uint64_t> VornSpellListUi::row(unsigned key, std::size_t count) const {
    if (key < '0' || key > '9') return std::nullopt;
    const std::uint64_t result = key == '0' ? first + 9 : first + (key - '1');
    if (result >= count) return std::nullopt;
    return result;
}

}  // namespace kestrin
