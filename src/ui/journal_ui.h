// The journal's small state: the page shown and its first visible row. The
// controller keeps it and passes it every journal key.
#pragma once

#include <cstdint>

namespace kestrin {

enum class VornJournalPage : std::uint32_t {
    questItems = 0,
    currentQuests = 1,
    autoNotes = 2,
    awards = 3,
};

struct VornJournalUi {
    VornJournalPage page = VornJournalPage::questItems;
    std::uint64_t first = 0;

    // Applies one dialog key on a page of `count` lines: the page letters,
    // Up, Down, Page Up, Page Down, Home and End; the awards page only
    // scrolls and cannot be left by key.
    VornJournalUi& key(std::uint32_t dialogKey, std::uint64_t count);

    bool operator==(const VornJournalUi&) const = default;
};

}  // namespace kestrin
