// The combat panel.
#include "ui/combat_panel.h"

#include <vector>

#include "ui/dialog_format.h"
#include "ui/text_fit.h"

namespace kestrin {

// Turns up to three combatants into a small text window and marks the selected one. Each used row
// is formatted with a colour number taken from its health, and the rows are merged into one panel
// text. Before drawing, the names are cut against that same composed text, so that what is
// measured is what gets rendered. The marker goes on last, over the finished panel.
unsigned vornCombatHealthColor(int current, int maximum) {
    if (current == maximum) return 15;
    // The quarter is rounded down: with a maximum of 10 it is 2, so 1 gives 32 and 2 gives 9.
    // Health above the maximum also gives 9.
    return current < maximum / 4 ? 32 : 9;
}

std::string vornCombatPanelText(const VornDosText& dosText, const std::array<VornCombatPanelRow, 3>& rows) {
    static constexpr std::array<const char*, 3> kRowKeys{"COMBAT_ROW_1", "COMBAT_ROW_2", "COMBAT_ROW_3"};
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const VornCombatPanelRow& row = rows[k];
        // An unused row still adds an empty text, so the rows after it keep their places in the
        // template.
        texts.push_back(row.name.empty()
                            ? std::string()
                            : vornDialogFormat(dosText.scalar(kRowKeys[k]),
                                               {std::to_string(vornCombatHealthColor(row.current, row.maximum)),
                                                row.name}));
    }
    return vornDialogFormat(dosText.scalar("COMBAT_DETAILS"), texts);
}

IndexedFrame drawVornCombatPanel(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                 const std::array<VornCombatPanelRow, 3>& rows, std::optional<unsigned> selected,
                                 const SpriteCallback& draw) {
    const VornTextRect window = vornTextBox(225, 1, 320, 73);
    const VornTextRect box = vornTextBox(233, 9, 312, 65);
    // The catalogue's names may be wider than the panel: they are cut to fit.
    const VornTextRenderOptions options = vornWindowOptions(window, box, true, false, false, VornFontSize::size0);
    // Works on a copy, so health values stay with their rows and only the names change.
    const auto named = [&rows](const std::vector<std::string>& names) {
        std::array<VornCombatPanelRow, 3> shown = rows;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            // A name cut away keeps its row in use.
            if (!rows[k].name.empty()) shown[k].name = names[k].empty() ? std::string(" ") : names[k];
        }
        return shown;
    };
    const std::vector<std::string> names = vornFitComposedRows(
        font, {rows[0].name, rows[1].name, rows[2].name},
        [&](const std::vector<std::string>& cut) { return vornCombatPanelText(dosText, named(cut)); }, options);
    const std::string text = vornCombatPanelText(dosText, named(names));
    IndexedFrame out = render(frame, font, text, window, box, true, false, false, VornFontSize::size0);
    // An empty selection, a row above 2 or a missing callback leaves the panel without a marker.
    if (selected && *selected < rows.size() && draw) {
        int top = 27;
        int step = 10;
        if (dosText.language == VornLanguage::russian && dosText.keyboard) {
            top = static_cast<int>(dosText.keyboard->combatTargetTop);
            step = static_cast<int>(dosText.keyboard->combatTargetStep);
        }
        // With the default layout, row 2 is marked at y 27 + 2 * 10 = 47.
        draw(out, "combat.icn", 32, 233, top + static_cast<int>(*selected) * step);
    }
    return out;
}

}  // namespace kestrin
