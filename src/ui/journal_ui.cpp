// The journal's keys.
#include "ui/journal_ui.h"

#include <algorithm>

#include "input/input_keys.h"

namespace kestrin {

VornJournalUi& VornJournalUi::key(std::uint32_t dialogKey, std::uint64_t count) {
    // The awards page shows nine rows at a time; the other pages may scroll
    // until only their last line is left.
    const bool awards = page == VornJournalPage::awards;
    const std::uint64_t last = awards ? (count < 9 ? 0 : count - 9) : (count == 0 ? 0 : count - 1);
    first = std::min(first, last);
    switch (dialogKey) {
    case InputKey::Up:
        if (first > 0) --first;
        return *this;
    case InputKey::Down:
        if (first < last) ++first;
        return *this;
    default: break;
    }
    if (awards) return *this;
    switch (dialogKey) {
    case 'i':
        page = VornJournalPage::questItems;
        first = 0;
        break;
    case 'q':
        page = VornJournalPage::currentQuests;
        first = 0;
        break;
    case 'a':
        page = VornJournalPage::autoNotes;
        first = 0;
        break;
    case InputKey::PageUp: first = first < 3 ? 0 : first - 3; break;
    case InputKey::PageDown: first = std::min(last, first + 3); break;
    case InputKey::Home: first = 0; break;
    case InputKey::End: first = last; break;
    default: break;
    }
    return *this;
}

}  // namespace kestrin
