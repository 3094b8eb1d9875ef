// The spell list's small state: its first visible row of ten and the
// selected row. The keys of its layout scroll it and pick rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrin {

struct VornSpellListUi {
    static constexpr std::uint64_t kPageRows = 10;

    std::uint64_t first = 0;
    std::optional<std::uint64_t> selected;  // index into the whole list

    // Up, Down, Page Up and Page Down move `first` within a list of `count`
    // rows; other keys change nothing.
    void scroll(unsigned key, std::size_t count);
    // The list row of a digit key on the visible page ('0' the tenth row), or
    // none past the list's end or for any other key.
    std::optional<std::uint64_t> row(unsigned key, std::size_t count) const;

    bool operator==(const VornSpellListUi&) const = default;
};

}  // namespace kestrin
