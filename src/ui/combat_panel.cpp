// The combat panel.
#include "ui/combat_panel.h"

#include <vector>

#include "ui/dialog_format.h"

namespace kestrin {

unsigned vornCombatHealthColor(int current, int maximum) {
    if (current == maximum) return 15;
    return current < maximum / 4 ? 32 : 9;
}

std::string vornCombatPanelText(const VornDosText& dosText, const std::array<VornCombatPanelRow, 3>& rows) {
    static constexpr std::array<const char*, 3> kRowKeys{"COMBAT_ROW_1", "COMBAT_ROW_2", "COMBAT_ROW_3"};
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const VornCombatPanelRow& row = rows[k];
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
    IndexedFrame out = render(frame, font, vornCombatPanelText(dosText, rows), vornTextBox(225, 1, 320, 73),
                              vornTextBox(233, 9, 312, 65), true, false, false, VornFontSize::size0);
    if (selected && *selected < rows.size() && draw) {
        int top = 27;
        int step = 10;
        if (dosText.language == VornLanguage::russian && dosText.keyboard) {
            top = static_cast<int>(dosText.keyboard->combatTargetTop);
            step = static_cast<int>(dosText.keyboard->combatTargetStep);
        }
        draw(out, "combat.icn", 32, 233, top + static_cast<int>(*selected) * step);
    }
    return out;
}

}  // namespace kestrin
