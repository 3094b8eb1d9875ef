// The combat panel at the top right of the screen: up to three monsters in
// contact, their names coloured by health, and the marker of the selected one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "ui/dialog_windows.h"

namespace kestrin {

// One combatant; an empty name leaves the row unused.
struct VornCombatPanelRow {
    std::string name;
    std::int32_t current = 0;
    std::int32_t maximum = 0;

    bool operator==(const VornCombatPanelRow&) const = default;
};

// 15 at full health, 32 below a quarter of the maximum, 9 otherwise.
unsigned vornCombatHealthColor(int current, int maximum);

std::string vornCombatPanelText(const VornDosText& dosText, const std::array<VornCombatPanelRow, 3>& rows);

// The panel and, for a selected row 0 to 2, its marker; the marker's first
// row and step are those of the Russian layout under a Russian module.
IndexedFrame drawVornCombatPanel(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                 const std::array<VornCombatPanelRow, 3>& rows, std::optional<unsigned> selected,
                                 const SpriteCallback& draw);

}  // namespace kestrin
