// The character sheet and its attribute popups.
#include "ui/character_sheet.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "formats/text_renderer.h"
#include "model/character_rules.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/member_figures.h"

namespace kestrin {
namespace {

// Shows one party member's values as a sheet and explains single values in popups. Both paths read
// the member through VornSheetSource, collect strings in the order a DOS text template expects,
// and let vornDialogFormat merge them. The sheet is then rendered onto a new frame with sprites on
// top, while a popup is returned as text with its rectangle for the caller to show. Icons are
// numbered down the columns, five to each, and that numbering drives the frame position, the popup
// position and the popup's content.
std::string number(long long value) { return std::to_string(value); }

// The four party blessings of the condition popup: effects 5 to 8.
constexpr std::array<const char*, 4> kBlessingKeys{"BLESSED", "POWER_SHIELD", "HOLY_BONUS", "HEROISM"};
constexpr std::size_t kFirstBlessing = 5;

constexpr std::array<int, 4> kSheetColumnX{10, 61, 112, 177};
// A popup of the first three columns opens at the x of the next column, and one of the last column
// opens at 34, so that its right edge of 177 meets its own icons.
constexpr std::array<int, 4> kPopupColumnX{61, 112, 177, 34};
// A rating is the number of thresholds reached, so 23 thresholds need 24 rating texts.
constexpr std::array<int, 23> kRatingThresholds{3,  5,  7,  9,   11,  13,  15,  17,  19,  21,  25, 30,
                                                35, 40, 50, 75, 100, 125, 150, 175, 200, 225, 250};
// Levels per line of the level popup, by class.
constexpr std::array<int, 10> kLevelSteps{5, 6, 6, 7, 8, 6, 5, 4, 7, 6};
// This is the order of display, not of storage: skill 17 comes after 5, and 16 comes before 14 and
// 15.
constexpr std::array<std::size_t, 18> kSkillOrder{0, 1, 2, 3, 4, 5, 17, 6, 7, 8, 9, 10, 11, 12, 13, 16, 14, 15};
constexpr std::size_t kThieverySkill = 0;

// The literal is split because the digits would otherwise be read as part of the hex escape before
// them.
const char* const kListLine = "\x0A\x09" "020";

}  // namespace

std::string vornSheetText(const VornDosText& dosText, const VornPartyState& party, std::size_t member) {
    const VornSheetSource s(party, member);
    const VornCharacter& c = s.character;
    // Each attribute fills two template arguments, first the colour chosen from current against
    // permanent value, then the current value.
    const auto attribute = [&](unsigned kind, std::vector<std::string>& out) {
        const int current = s.stat(kind, false);
        out.push_back(vornStatColorText(current, s.stat(kind, true)));
        out.push_back(number(current));
    };
    // The sheet has room for one resistance figure, so the six are added up; popup 12 lists them
    // singly.
    int resistances = 0;
    for (unsigned i = 0; i < 6; ++i) resistances += s.resistance(i);
    const unsigned worst = static_cast<unsigned>(c.worstCondition());
    const std::string& foodSuffix = dosText.characters("FOOD_DAY_SUFFIX");

    // The arguments are positional and follow the sheet row by row, while icons count down the
    // columns. The first row therefore holds icons 0, 5, 10 and 15: Might, Accuracy, hit points
    // and experience. Adding or moving an entry shifts all later ones.
    std::vector<std::string> a;
    a.emplace_back(dosText.scalar("PARTY_GOLD"));
    a.push_back(vornLiteralText(c.name.get()));
    a.push_back(vornDosEntry(dosText, "SEX_NAMES", c.sex));
    a.push_back(vornDosEntry(dosText, "RACE_NAMES", c.race));
    a.push_back(vornDosEntry(dosText, "CLASS_NAMES", c.characterClass));
    attribute(0, a);  // Might
    attribute(5, a);  // Accuracy
    a.push_back(vornStatColorText(s.hp(), VornCharacterRules::maxHp(c, s.context)));
    a.push_back(number(s.hp()));
    a.push_back(number(VornCharacterRules::currentExperience(c, s.inputs)));
    attribute(1, a);  // Intellect
    attribute(6, a);  // Luck
    a.push_back(vornStatColorText(s.sp(), VornCharacterRules::maxSp(c, s.context)));
    a.push_back(number(s.sp()));
    a.push_back(number(s.gold));
    attribute(2, a);  // Personality
    a.push_back(vornStatColorText(s.age(false), s.age(true)));
    a.push_back(number(s.age(false)));
    a.push_back(number(resistances));
    a.push_back(number(s.gems));
    attribute(3, a);  // Endurance
    a.push_back(vornStatColorText(c.currentLevel(), c.levelPermanent));
    a.push_back(number(c.currentLevel()));
    a.push_back(number(VornCharacterRules::skillCount(c)));
    a.push_back(number(s.foodDays));
    // This builds a one-character string: the first suffix character for exactly one day, the
    // second for any other count, zero included.
    a.emplace_back(1, foodSuffix.at(s.foodDays == 1 ? 0 : 1));
    attribute(4, a);  // Speed
    a.push_back(vornStatColorText(s.armorClass(false), s.armorClass(true)));
    a.push_back(number(s.armorClass(false)));
    a.push_back(number(VornCharacterRules::awardCount(c)));
    a.push_back(number(vornConditionColor(worst)));
    a.push_back(vornDosEntry(dosText, "CONDITION_NAMES", worst));
    // Blessings appear on the sheet only while the worst condition is Good, and only if there is a
    // gameplay context to read them from.
    const bool blessings = worst == static_cast<unsigned>(VornCondition::Good) && party.gameplayContext.has_value();
    for (std::size_t k = 0; k < kBlessingKeys.size(); ++k) {
        const bool shown = blessings && party.gameplayContext->effects[kFirstBlessing + k] != 0;
        // A blessing that is not shown still adds an empty string, which keeps the argument count
        // fixed.
        a.push_back(shown ? std::string(dosText.scalar("PLUS_14")) : std::string());
    }
    // The details are merged first, and the result becomes the single argument of the outer
    // template.
    const std::string details = vornDialogFormat(dosText.scalar("CHARACTER_DETAILS"), a);
    return vornDialogFormat(dosText.scalar("CHARACTER_TEMPLATE"), {details});
}

IndexedFrame drawVornSheet(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                           const VornPartyState& party, std::size_t member, unsigned selectedStat, bool pressed,
                           const SpriteCallback& draw) {
    IndexedFrame out = render(frame, font, vornSheetText(dosText, party, member), vornTextBox(0, 0, 320, 146),
                              vornTextBox(8, 8, 312, 138), true, false, false, VornFontSize::size0);
    // Without a sprite callback the caller gets the text alone.
    if (!draw) return out;
    // The icons and the four buttons are the layout's own pictures.
    drawLayoutSprites(out, vornSheetInput(), draw);
    // A selection of 20 or more means no frame. Icon 7 is column 1, row 2, so its frame goes to x
    // 60, y 69.
    if (selectedStat < 20) {
        draw(out, "view.icn", pressed ? 49 : 48, kSheetColumnX[selectedStat / 5] - 1,
             static_cast<int>(selectedStat % 5) * 23 + 23);
    }
    highlight(out, member, draw);
    return out;
}

VornDialogPopup vornSheetPopup(const VornDosText& dosText, const VornPartyState& party, std::size_t member,
                               unsigned stat) {
    if (stat > 19 || stat == 14) throw std::invalid_argument("Invalid stat popup");
    const VornSheetSource s(party, member);
    const VornCharacter& c = s.character;

    VornDialogPopup popup;
    // For icon 7 this gives left 112, right 255, top 70 and bottom 122. The bottom is a default
    // that the helpers below may replace.
    popup.left = kPopupColumnX[stat / 5];
    popup.right = popup.left + 143;
    popup.top = static_cast<std::int32_t>(stat % 5) * 23 + 24;
    popup.bottom = popup.top + 52;
    // Icons 16 to 19 take their titles from a second list, counted from 0 again.
    const std::string title =
        stat < 16 ? vornDosEntry(dosText, "STAT_NAMES", stat) : vornDosEntry(dosText, "CONSUMABLE_NAMES", stat - 16);
    // The title always becomes the first argument, ahead of those passed in. A height of 0 keeps
    // the default of 52.
    const auto fill = [&](const char* key, std::vector<std::string> arguments, int height) {
        arguments.insert(arguments.begin(), title);
        popup.text = vornDialogFormat(dosText.scalar(key), arguments);
        if (height != 0) popup.bottom = popup.top + height;
    };
    // A list popup grows upwards from its icon by the number of its lines.
    const auto list = [&](const std::vector<std::string>& lines, bool skills) {
        std::string text = std::string("\x02\x03" "c") + title + "\x03" "l";
        for (const std::string& line : lines) text += kListLine + line;
        popup.text = std::move(text);
        const int n = static_cast<int>(lines.size());
        // The rise is a whole multiple of 8, and the integer divisions do the rounding: four
        // skills raise the box by 16, four conditions by 8.
        popup.top -= skills ? (n / 2) * 8 : (4 * n - 4) / 8 * 8;
        popup.bottom = popup.top + 9 * n + 26;
        // A box reaching below 199 is moved up with its height of 9 * n + 26 unchanged. Ten lines
        // under icon 19 start at top 84 and end at 200, so they become 83 to 199.
        if (popup.bottom > 199) {
            popup.bottom = 199;
            popup.top = 173 - 9 * n;
        }
    };

    switch (stat) {
    case 7:
        fill("AGE_TEXT", {number(s.age(false)), number(s.age(true)), number(c.birthDay), number(c.birthYear)}, 0);
        break;
    case 8: {
        // Class 0 gains a line every 5 levels, so level 12 gives 12 / 5 + 1 = 3. A class above 9
        // makes at() throw.
        const int lines = c.currentLevel() / kLevelSteps.at(c.characterClass) + 1;
        fill("LEVEL_TEXT",
             {number(c.currentLevel()), number(c.levelPermanent), number(lines),
              vornDaySuffix(dosText, static_cast<std::uint32_t>(lines))},
             0);
        break;
    }
    case 9:
        fill("CURRENT_MAXIMUM_SIGNED_TEXT", {number(s.armorClass(false)), number(s.armorClass(true))}, 42);
        break;
    case 10:
        fill("CURRENT_MAXIMUM_TEXT", {number(s.hp()), number(VornCharacterRules::maxHp(c, s.context))}, 42);
        break;
    case 11:
        fill("CURRENT_MAXIMUM_TEXT", {number(s.sp()), number(VornCharacterRules::maxSp(c, s.context))}, 42);
        break;
    case 12: {
        std::vector<std::string> values;
        for (unsigned i = 0; i < 6; ++i) values.push_back(number(s.resistance(i)));
        fill("RESISTENCES_TEXT", values, 80);
        break;
    }
    case 13: {
        std::vector<std::string> lines;
        for (const std::size_t skill : kSkillOrder) {
            if (c.skills[skill] == 0) continue;
            std::string line = vornDosEntry(dosText, "SKILL_NAMES", skill);
            // Thievery alone has a computed value, which is appended to its name.
            if (skill == kThieverySkill) line += number(VornCharacterRules::thievery(c));
            lines.push_back(std::move(line));
        }
        // The list helper counts on at least one line, and this supplies it for a member without
        // skills.
        if (lines.empty()) lines.emplace_back(dosText.scalar("NONE"));
        list(lines, true);
        break;
    }
    case 15: {
        const std::uint32_t needed = VornCharacterRules::experienceToNextLevel(c, s.inputs);
        fill("EXPERIENCE_TEXT",
             {number(VornCharacterRules::currentExperience(c, s.inputs)),
              needed == 0 ? std::string(dosText.scalar("ELIGIBLE")) : number(needed)},
             43);
        break;
    }
    case 16:
        fill("IN_PARTY_IN_BANK", {number(s.gold), number(s.bankGold)}, 43);
        break;
    case 17:
        fill("IN_PARTY_IN_BANK", {number(s.gems), number(s.bankGems)}, 43);
        break;
    case 18:
        fill("FOOD_TEXT", {number(party.food), number(s.foodDays), vornDaySuffix(dosText, s.foodDays)}, 0);
        break;
    case 19: {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < 16; ++i) {
            const unsigned value = c.conditions[i];
            if (value == 0) continue;
            std::string line = vornDosEntry(dosText, "CONDITION_NAMES", i);
            // The passing conditions show their strength.
            if (i <= 11) line += "\x09" "095-" + number(value);
            lines.push_back(std::move(line));
        }
        // This test must come before the blessings are added, since it asks only about conditions.
        // Unlike the sheet, the popup lists blessings beside a bad condition too.
        if (lines.empty()) lines.emplace_back(dosText.scalar("GOOD"));
        if (party.gameplayContext.has_value()) {
            for (std::size_t k = 0; k < kBlessingKeys.size(); ++k) {
                const unsigned value = party.gameplayContext->effects[kFirstBlessing + k];
                if (value != 0) lines.push_back(vornDialogFormat(dosText.scalar(kBlessingKeys[k]), {number(value)}));
            }
        }
        list(lines, false);
        break;
    }
    // Only 0 to 6 arrive here, because 14 was refused at the top.
    default: {  // the seven attributes
        const int current = s.stat(stat, false);
        // A value of 18 passes the eight thresholds from 3 to 17 and gets rating 8; below 3 the
        // rating is 0, and from 250 it is 23.
        std::size_t rating = 0;
        while (rating < kRatingThresholds.size() && current >= kRatingThresholds[rating]) ++rating;
        fill("CURRENT_MAXIMUM_RATING_TEXT",
             {number(current), number(s.stat(stat, true)), vornDosEntry(dosText, "RATING_TEXT", rating)}, 0);
        break;
    }
    }
    return popup;
}

}  // namespace kestrin
