// The combat panel: health colours, the rows in their templates, and the
// marker of the selected row at the English rows and at the rows a Russian
// module moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "support/formats/dos_module_writer.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/combat_panel.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::padded;

TEST(CombatPanel, healthColours) {
    struct HealthCase {
        int current, maximum;
        unsigned colour;
    };
    // Full health gives 15, even at 0 of 0. Otherwise the limit is a quarter of the maximum in
    // whole numbers: 100 / 4 is 25, so 24 gives 32 and 25 gives 9. For a maximum of 3 the limit is
    // 0, which 0 is not below, while for 4 it is 1. More than the maximum does not count as full
    // and gives 9.
    for (const HealthCase& c : std::vector<HealthCase>{
             {100, 100, 15}, {24, 100, 32}, {25, 100, 9}, {0, 3, 9}, {0, 4, 32}, {-1, 4, 32}, {0, 0, 15}, {120, 100, 9}}) {
        EXPECT_EQ(vornCombatHealthColor(c.current, c.maximum), c.colour) << c.current << "/" << c.maximum;
    }
}

TEST(CombatPanel, rowsInTheirTemplates) {
    const std::array<VornCombatPanelRow, 3> rows{{{"Orc", 24, 100}, {"", 5, 5}, {"Troll", 9, 9}}};
    // The letter tells which row template was used, the number is the health colour: 24 of 100 is
    // 32, 9 of 9 is 15. The middle row leaves just its place between the two line breaks, so the
    // Troll stays in the third row.
    EXPECT_EQ(vornCombatPanelText(dialogDosText(), rows),
              padded("COMBAT_DETAILS", padded("COMBAT_ROW_1", "A32 Orc") + "\x0A\x0A" + padded("COMBAT_ROW_3", "C15 Troll")));
    EXPECT_EQ(vornCombatPanelText(dialogDosText(), {}), padded("COMBAT_DETAILS", "\x0A\x0A"));
}

// The panel without a marker, then the marker block where it must land.
IndexedFrame combatPanelPicture(const VornDosText& text, const std::array<VornCombatPanelRow, 3>& rows,
                                std::optional<int> markerY) {
    IndexedFrame expected = drawVornCombatPanel(text, dialogBaseFrame(), dialogFont(), rows, std::nullopt, {});
    // Block 32 is the marker. Its x is fixed at 233, and only y depends on the row and the module.
    if (markerY) test::paintDialogBlock(expected, "combat.icn", 32, 233, *markerY);
    return expected;
}

TEST(CombatPanel, panelAndMarker) {
    const std::array<VornCombatPanelRow, 3> rows{{{"Orc", 24, 100}, {"Bat", 5, 5}, {"Troll", 9, 9}}};
    // Row 1 is selected but no blocks are given, so no marker appears and the frame has to equal
    // the text window alone.
    const IndexedFrame plain = drawVornCombatPanel(dialogDosText(), dialogBaseFrame(), dialogFont(), rows, 1, {});
    const VornTextRenderResult window = VornTextRenderer(dialogFont()).render(
        dialogBaseFrame(), vornCombatPanelText(dialogDosText(), rows), test::dialogWindowOptions(225, 1, 320, 73));
    EXPECT_TRUE(test::sameFrame(plain, window.frames.at(0)));

    struct MarkerCase {
        std::optional<unsigned> selected;
        std::optional<int> y;
    };
    // The rows are 10 pixels apart from 27 on. 3 is the first value past the last row and gives no
    // marker, the same as no selection.
    for (const MarkerCase& c : std::vector<MarkerCase>{{0u, 27}, {1u, 37}, {2u, 47}, {3u, std::nullopt}, {std::nullopt, std::nullopt}}) {
        EXPECT_TRUE(test::sameFrame(drawVornCombatPanel(dialogDosText(), dialogBaseFrame(), dialogFont(), rows,
                                                        c.selected, test::dialogBlocks()),
                                    combatPanelPicture(dialogDosText(), rows, c.y)))
            << c.selected.value_or(99);
    }
}

TEST(CombatPanel, russianRowsMoveTheMarker) {
    fixtures::RussianDosModuleWriter writer;
    // The three values describe the same rows: 31 + 12 * 1 = 43 and 31 + 12 * 2 = 55. They have to
    // be changed together with the formula in the loop below.
    writer.code.combatTop = 31;
    writer.code.combatStep = 12;
    writer.code.rowTops = {31, 43, 55};
    // Short texts of our own, so the panel fits.
    writer.setText("COMBAT_DETAILS", "%s\x0A%s\x0A%s");
    for (const char* row : {"COMBAT_ROW_1", "COMBAT_ROW_2", "COMBAT_ROW_3"}) writer.setText(row, "%2u %s");
    const VornDosText russian(test::dialogModuleWriter().build(), writer.build());
    // If the module were not taken as Russian, the rows could stay at the English places and the
    // loop would report the wrong cause, so the test stops here.
    ASSERT_EQ(russian.language, VornLanguage::russian);
    const std::array<VornCombatPanelRow, 3> rows{{{"Orc", 1, 2}, {"Bat", 2, 2}, {"Rat", 3, 4}}};
    for (unsigned row = 0; row < 3; ++row) {
        EXPECT_TRUE(test::sameFrame(
            drawVornCombatPanel(russian, dialogBaseFrame(), dialogFont(), rows, row, test::dialogBlocks()),
            combatPanelPicture(russian, rows, 31 + 12 * int(row))))
            << row;
    }
}

// Three names as long as the catalogue allows do not fit the panel's rows:
// each is cut to the longest common length with which the panel's own
// layout takes the text, and the marker still lands on its row.
TEST(CombatPanel, namesTooLongForTheRowsAreCutToFit) {
    const std::array<VornCombatPanelRow, 3> rows{
        {{"Gargantuanbeast", 24, 100}, {"Mmmmmmmmmmmmmmm", 5, 5}, {"Wwwwwwwwwwwwwww", 9, 9}}};
    const auto cut = [&rows](std::size_t n) {
        std::array<VornCombatPanelRow, 3> shorter = rows;
        // The minimum matters because resize also lengthens, and would fill a name shorter than n
        // with null characters.
        for (VornCombatPanelRow& row : shorter) row.name.resize(std::min(row.name.size(), n));
        return shorter;
    };
    // Lays the text out in the panel's box with a margin of 8 pixels on each side and throws when
    // the names do not fit. The test uses that to find the right length itself.
    const auto laid = [](const std::array<VornCombatPanelRow, 3>& shown) {
        return render(dialogBaseFrame(), dialogFont(), vornCombatPanelText(dialogDosText(), shown),
                      vornTextBox(225, 1, 320, 73), vornTextBox(233, 9, 312, 65), true, false, false,
                      VornFontSize::size0);
    };
    EXPECT_THROW(laid(rows), std::runtime_error);
    // Counting down from the full 15 letters, the first length that does not throw is the longest
    // one that fits.
    std::size_t n = 15;
    while (n > 0 && test::thrownBy([&] { laid(cut(n)); }) != "<no exception>") --n;
    // Both limits keep the comparison meaningful: at 0 no length was found, and at 15 nothing
    // would have been cut.
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 15u);
    // Must be in place before the panel is drawn, as the draw reports the cut on the error stream.
    const test::StreamCapture err(std::cerr);
    IndexedFrame expected = laid(cut(n));
    test::paintDialogBlock(expected, "combat.icn", 32, 233, 37);
    EXPECT_TRUE(test::sameFrame(
        drawVornCombatPanel(dialogDosText(), dialogBaseFrame(), dialogFont(), rows, 1, test::dialogBlocks()), expected));
    // The report gives the whole name. It cannot come from the cut rows, since n is below 15.
    EXPECT_NE(err.text().find("Gargantuanbeast"), std::string::npos) << err.text();
}

}  // namespace
}  // namespace kestrin
