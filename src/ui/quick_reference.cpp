// The quick reference chart.
#include "ui/quick_reference.h"

#include <array>
#include <stdexcept>

#include "model/character_rules.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/member_figures.h"

namespace kestrin {
namespace {

// Builds the quick reference chart as one template text and renders it in a window. The template
// has this many places for member lines, followed by the party's gold, gems, food days and day
// word. quickReferenceLine takes a member's figures from VornSheetSource and formats one line,
// vornQuickReferenceText puts the lines and totals together, and drawVornQuickReference renders
// the result.
constexpr std::size_t kQuickReferenceLines = 8;

// The member's line at list index `line`.
std::string quickReferenceLine(const VornDosText& text, const VornPartyState& party, std::size_t member,
                               std::size_t line) {
    const VornSheetSource s(party, member);
    const VornCharacter& c = s.character;
    const unsigned worst = static_cast<unsigned>(c.worstCondition());
    const std::string& className = vornDosEntry(text, "CLASS_NAMES", c.characterClass);
    const std::string& conditionName = vornDosEntry(text, "CONDITION_NAMES", worst);
    // The letters are picked by plain indexing below, which checks no length, so short names are
    // refused first.
    if (className.size() < 3 || conditionName.size() < 4) {
        throw std::invalid_argument("Short Quick Reference abbreviation");
    }
    const auto byte = [](const std::string& name, std::size_t i) { return std::string(1, name[i]); };
    const int armor = s.armorClass(false);
    return vornDialogFormat(
        text.scalar("QUICK_REF_LINE"),
        {std::to_string(24 + 10 * line), std::to_string(line + 1), vornLiteralText(c.name.get()),
         byte(className, 0), byte(className, 1), byte(className, 2),
         vornStatColorText(c.currentLevel(), c.levelPermanent), std::to_string(c.levelPermanent.get()),
         vornStatColorText(s.hp(), VornCharacterRules::maxHp(c, s.context)), std::to_string(s.hp()),
         vornStatColorText(s.sp(), VornCharacterRules::maxSp(c, s.context)), std::to_string(s.sp()),
         vornStatColorText(armor, s.armorClass(true)), std::to_string(armor),
         std::to_string(vornConditionColor(worst)), byte(conditionName, 0), byte(conditionName, 1),
         byte(conditionName, 2), byte(conditionName, 3)});
}

}  // namespace

std::string vornQuickReferenceText(const VornDosText& text, const VornPartyState& party,
                                   const std::vector<std::uint64_t>& members) {
    // Must come before the loop, which writes to `arguments` without a range check.
    if (members.size() > kQuickReferenceLines) {
        throw std::invalid_argument("Quick Reference member count exceeds window");
    }
    // All eight places exist from the start. With three members, entries 3 to 7 stay empty and the
    // gold still lands at index 8, where the template expects it.
    std::vector<std::string> arguments(kQuickReferenceLines);
    for (std::size_t j = 0; j < members.size(); ++j) {
        arguments[j] = quickReferenceLine(text, party, static_cast<std::size_t>(members[j]), j);
    }
    std::uint32_t gold = 0;
    std::uint32_t gems = 0;
    if (party.purse.has_value()) {
        gold = party.purse->gold;
        gems = party.purse->gems;
    }
    // Counted over the whole active party, even when `members` lists only some of it.
    const std::uint32_t days = vornFoodDays(party);
    arguments.push_back(std::to_string(gold));
    arguments.push_back(std::to_string(gems));
    arguments.push_back(std::to_string(days));
    arguments.push_back(vornDaySuffix(text, days));
    return vornDialogFormat(text.scalar("QUICK_REFERENCE"), arguments);
}

IndexedFrame drawVornQuickReference(const VornDosText& text, const IndexedFrame& frame, const VornFontFormat& font,
                                    const VornPartyState& party, const std::vector<std::uint64_t>& members) {
    // The text box keeps 8 pixels from the window's edge on all four sides.
    return render(frame, font, "\x01" + vornQuickReferenceText(text, party, members), vornTextBox(0, 0, 320, 146),
                  vornTextBox(8, 8, 312, 138), true, false, false, VornFontSize::size0);
}

}  // namespace kestrin
