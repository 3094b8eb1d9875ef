// The character sheet: the 43 details in their template, the colours and
// counts it derives, every attribute popup with its box, the sheet's frame
// with its icons, and the sheet as the player drives it through the frame
// loop (icons, F1 to F6, portraits, arrows and the controller).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "input/input_keys.h"
#include "model/character_rules.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/party_states.h"
#include "ui/character_sheet.h"
#include "ui/dialog_layouts.h"
#include "ui/inventory_messages.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::padded;

// Entry `index` of a DOS UI table as the module holds it (padded).
std::string sheetEntry(const char* key, std::size_t index) { return dialogDosText().table(key).at(index); }

// The details of the sheet text, split at the separators of our template.
std::vector<std::string> sheetArguments(const VornPartyState& party, std::size_t member) {
    // The list starts with one string, so each separator opens the next detail and n separators
    // give n + 1 entries. Details that come out blank keep their place, which the fixed indices in
    // the tests below rely on: 43 entries, 0 to 42.
    const std::string text = vornSheetText(dialogDosText(), party, member);
    std::vector<std::string> arguments(1);
    for (char c : text) {
        if (c == '|' || c == '\x0A') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    return arguments;
}

// Pins the place of all 43 details at once. A colour number stands right before the value it
// colours, so a detail added or dropped in the template shifts the indices the later tests use,
// such as 5 and 6 for Might or 37 and 38 for the condition.
TEST(CharacterSheet, detailsInTheirOrder) {
    auto party = test::dialogParty();
    VornCharacter& aldric = test::dialogPartyMember(*party, 0);
    const VornCombatInputs* inputs = &*party->roster.combatInputs[0];
    const VornCharacterRulesContext context{test::kDialogPartyYear, 0};
    const int maxHp = VornCharacterRules::maxHp(aldric, context);
    // Hit points at the maximum give colour 15 at index 9; a lower value would change that detail
    // as well as the number after it.
    aldric.currentHp = static_cast<std::uint16_t>(maxHp);
    int resistances = 0;
    // The sheet shows a single number for the resistances, the sum over six kinds, while popup 12
    // lists them one by one.
    for (unsigned i = 0; i < 6; ++i) resistances += VornCharacterRules::sheetResistance(aldric, inputs, i);
    const std::string armor = std::to_string(VornCharacterRules::sheetArmorClass(aldric, inputs, context, false));

    const std::vector<std::string> expected{
        padded("PARTY_GOLD", "PG"), "Aldric", sheetEntry("SEX_NAMES", 0), sheetEntry("RACE_NAMES", 0),
        sheetEntry("CLASS_NAMES", 0),
        "15", "21",  // Might
        "15", "16",  // Accuracy
        "15", std::to_string(maxHp), std::to_string(VornCharacterRules::currentExperience(aldric, inputs)),
        "15", "12",  // Intellect
        "15", "13",  // Luck
        "06", "0",   // no spell points at all
        "1234",
        "15", "11",  // Personality
        "15", "25",  // age
        std::to_string(resistances), "56",
        "15", "18",  // Endurance
        "15", "10",  // level
        "1", "2", "s",  // one skill; 40 food for six is 2 days
        "15", "14",     // Speed
        "15", armor, "1",
        "15", sheetEntry("CONDITION_NAMES", 16), "", "", "", padded("CHARACTER_TEMPLATE", padded("CHARACTER_DETAILS", ""))};
    EXPECT_EQ(sheetArguments(*party, 0), expected);
    // The literal is split before the last letter because a hex escape takes in the hex digits
    // that follow it, and "a" is one of them.
    EXPECT_EQ(sheetArguments(*party, 5)[1], std::string("Fen\x1F\x1F\x81" "a"));  // the name made literal
}

TEST(CharacterSheet, coloursOfConditionsLevelsAndValues) {
    struct ConditionCase {
        int condition;  // -1 none
        const char* colour;
    };
    // The cases sit on the edges of three groups: conditions 0 to 7 give 09, 8 to 11 give 32 and
    // 12 to 15 give 06. A member without a condition keeps 15.
    for (const ConditionCase& c : std::vector<ConditionCase>{
             {-1, "15"}, {0, "09"}, {7, "09"}, {8, "32"}, {11, "32"}, {12, "06"}, {15, "06"}}) {
        auto party = test::dialogParty();
        // There is no slot for -1, so the healthy case has to skip this write. A strength of 1 is
        // enough for the condition to show.
        if (c.condition >= 0) test::dialogPartyMember(*party, 0).conditions[std::size_t(c.condition)] = 1;
        const auto arguments = sheetArguments(*party, 0);
        EXPECT_EQ(arguments[37], c.colour) << c.condition;
        // Entry 16 comes after the sixteen conditions 0 to 15 and is the word for a member who has
        // none of them.
        EXPECT_EQ(arguments[38], sheetEntry("CONDITION_NAMES", c.condition < 0 ? 16 : std::size_t(c.condition)));
    }
    struct LevelCase {
        int temporary;
        const char* colour;
        const char* shown;
    };
    // The temporary part is added to a level of 10, so 2 gives 12 in the colour for a raised
    // value. 10 - 8 = 2 still equals a quarter of 10 in whole numbers and stays 09, while 10 - 9 =
    // 1 falls below it and turns 32.
    for (const LevelCase& c : std::vector<LevelCase>{{2, "02", "12"}, {-1, "09", "9"}, {-8, "09", "2"}, {-9, "32", "1"}}) {
        auto party = test::dialogParty();
        test::dialogPartyMember(*party, 0).levelTemporary = c.temporary;
        const auto arguments = sheetArguments(*party, 0);
        EXPECT_EQ(arguments[27], c.colour) << c.temporary;
        EXPECT_EQ(arguments[28], c.shown) << c.temporary;
    }
    auto party = test::dialogParty();
    // Might is set in the roster's combat inputs, not in the character. A value of 0 has its own
    // colour, 06, apart from the 32 of the low but positive hit points below.
    party->roster.combatInputs[0]->mightPermanent = 0;
    EXPECT_EQ(sheetArguments(*party, 0)[5], "06");
    test::dialogPartyMember(*party, 0).currentHp = 1;  // far below a quarter of the maximum
    EXPECT_EQ(sheetArguments(*party, 0)[9], "32");
}

TEST(CharacterSheet, foodDaysAndTheirSuffix) {
    struct FoodCase {
        std::uint16_t food;
        std::size_t members;
        const char* days;
        const char* suffix;
    };
    // A day takes three food for each member, and the division rounds down: 40 / 18 is 2, 18 / 18
    // is 1 and 17 / 18 is 0. The suffix is blank for 1 only, so 0 days reads as a plural.
    for (const FoodCase& c : std::vector<FoodCase>{
             {40, 6, "2", "s"}, {18, 6, "1", " "}, {17, 6, "0", "s"}, {3, 1, "1", " "}, {0, 1, "0", "s"}}) {
        auto party = test::dialogParty();
        party->food = c.food;
        // Keeping the first ids changes the number of eaters but leaves member 0, whose sheet is
        // read, in place.
        party->party = VornParty::fromRosterIds(
            std::vector<std::uint8_t>(test::kDialogPartyIds.begin(), test::kDialogPartyIds.begin() + long(c.members)));
        const auto arguments = sheetArguments(*party, 0);
        EXPECT_EQ(arguments[30], c.days) << c.food << "/" << c.members;
        EXPECT_EQ(arguments[31], c.suffix) << c.food << "/" << c.members;
    }
}

TEST(CharacterSheet, blessingsOnlyForAHealthyMemberWithAContext) {
    auto party = test::dialogParty();
    // Strengths 1 and 4 end in the same mark, so these details tell only that a blessing is there,
    // not how strong it is. Effects 5 and 7 land at 39 and 41, with the unset one between them.
    party->gameplayContext->effects[5] = 1;
    party->gameplayContext->effects[7] = 4;
    const std::string plus = padded("PLUS_14", "P14");
    auto arguments = sheetArguments(*party, 0);
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 39, arguments.begin() + 42),
              (std::vector<std::string>{plus, "", plus}));
    // Poisoned Brenna shows none.
    arguments = sheetArguments(*party, 1);
    EXPECT_EQ(arguments[39] + arguments[40] + arguments[41], "");

    // Without a context: no blessings, the year 610 and no purse or bank.
    party->gameplayContext = std::nullopt;
    // The context, the purse and the bank are separate optionals, and the sheet has to come out
    // without any of them. The missing context costs the blessings and the year, the other two
    // turn into zeros.
    party->purse = std::nullopt;
    party->serviceEconomy = std::nullopt;
    arguments = sheetArguments(*party, 0);
    // Aldric had two marks above, so the blanks here come from the missing context and not from
    // his condition.
    EXPECT_EQ(arguments[39] + arguments[40] + arguments[41], "");
    EXPECT_EQ(arguments[22], "15");  // born 595: aged 15 in 610
    // Details 18 and 24 were 1234 and 56 while the purse was there.
    EXPECT_EQ(arguments[18], "0");
    EXPECT_EQ(arguments[24], "0");
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 0, 16).text,
              padded("IN_PARTY_IN_BANK", sheetEntry("CONSUMABLE_NAMES", 0) + " 0 0"));
}

TEST(CharacterSheet, membersOutsideThePartyOrTheRoster) {
    auto party = test::dialogParty();
    // Six members have the positions 0 to 5, so 6 is the first one outside. Both failures below
    // reach the caller as out_of_range; no placeholder text is put in for the missing member or
    // name.
    EXPECT_THROW(vornSheetText(dialogDosText(), *party, 6), std::out_of_range);
    test::dialogPartyMember(*party, 0).race = 5;  // a race past the names
    EXPECT_THROW(vornSheetText(dialogDosText(), *party, 0), std::out_of_range);
}

// The four numbers are edges, not a corner with a size: 61, 24, 204, 76 is a box 143 wide and 52
// high.
VornDialogPopup sheetPopupOf(std::string text, int left, int top, int right, int bottom) {
    return VornDialogPopup{std::move(text), left, top, right, bottom};
}

TEST(CharacterSheet, popupsByStat) {
    auto party = test::dialogParty();
    VornCharacter& aldric = test::dialogPartyMember(*party, 0);
    const VornCombatInputs* inputs = &*party->roster.combatInputs[0];
    const VornCharacterRulesContext context{test::kDialogPartyYear, 0};
    const std::string title = [](unsigned stat) { return sheetEntry("STAT_NAMES", stat); }(0);
    const auto stat = [](unsigned s) { return sheetEntry("STAT_NAMES", s); };
    const std::string ac = std::to_string(VornCharacterRules::sheetArmorClass(aldric, inputs, context, false));
    const std::string hp = std::to_string(VornCharacterRules::maxHp(aldric, context));
    const std::string experience = std::to_string(VornCharacterRules::currentExperience(aldric, inputs));
    // At 0 the popup replaces the number by the word for eligible. The expected text picks between
    // the two, so the case holds for either state of the fixture member.
    const std::uint32_t needed = VornCharacterRules::experienceToNextLevel(aldric, inputs);
    std::string resistances;
    // Each value brings its own leading space, which also parts the first one from the title.
    for (unsigned i = 0; i < 6; ++i) {
        resistances += " " + std::to_string(VornCharacterRules::sheetResistance(aldric, inputs, i));
    }
    // Popup 10 then has to show 7 before the slash and the maximum worked out above after it.
    aldric.currentHp = 7;
    struct PopupCase {
        unsigned stat;
        VornDialogPopup popup;
    };
    // A popup opens beside its icon with its top on the icon's row. Stat 6 is in the second column
    // and second row, so its box starts at x 112, where the third column begins, and at y 24 + 23
    // = 47. The last column has no room to its right: the boxes of 15 to 18 span 34 to 177 and end
    // where the icons begin. All boxes here are 143 wide; the height depends on the kind of text.
    const std::vector<PopupCase> cases{
        // Might 21 reaches ten thresholds.
        {0, sheetPopupOf(padded("CURRENT_MAXIMUM_RATING_TEXT", title + " 21/21 " + sheetEntry("RATING_TEXT", 10)),
                         61, 24, 204, 76)},
        {4, sheetPopupOf(padded("CURRENT_MAXIMUM_RATING_TEXT", stat(4) + " 14/14 " + sheetEntry("RATING_TEXT", 6)),
                         61, 116, 204, 168)},
        {6, sheetPopupOf(padded("CURRENT_MAXIMUM_RATING_TEXT", stat(6) + " 13/13 " + sheetEntry("RATING_TEXT", 6)),
                         112, 47, 255, 99)},
        {7, sheetPopupOf(padded("AGE_TEXT", stat(7) + " 25/25 d40 y595"), 112, 70, 255, 122)},
        {8, sheetPopupOf(padded("LEVEL_TEXT", stat(8) + " 10/10 3" + std::string(dialogDosText().scalar("DAY_PLURAL"))),
                         112, 93, 255, 145)},
        {9, sheetPopupOf(padded("CURRENT_MAXIMUM_SIGNED_TEXT", stat(9) + " " + ac + "/" + ac), 112, 116, 255, 158)},
        {10, sheetPopupOf(padded("CURRENT_MAXIMUM_TEXT", stat(10) + " 7/" + hp), 177, 24, 320, 66)},
        {11, sheetPopupOf(padded("CURRENT_MAXIMUM_TEXT", stat(11) + " 0/0"), 177, 47, 320, 89)},
        {12, sheetPopupOf(padded("RESISTENCES_TEXT", stat(12) + resistances), 177, 70, 320, 150)},
        {15, sheetPopupOf(padded("EXPERIENCE_TEXT", stat(15) + " " + experience + " " +
                                                        (needed == 0 ? padded("ELIGIBLE", "eligible")
                                                                     : std::to_string(needed))),
                          34, 24, 177, 67)},
        {16, sheetPopupOf(padded("IN_PARTY_IN_BANK", sheetEntry("CONSUMABLE_NAMES", 0) + " 1234 1000000"), 34, 47,
                          177, 90)},
        {17, sheetPopupOf(padded("IN_PARTY_IN_BANK", sheetEntry("CONSUMABLE_NAMES", 1) + " 56 10000"), 34, 70, 177,
                          113)},
        {18, sheetPopupOf(padded("FOOD_TEXT", sheetEntry("CONSUMABLE_NAMES", 2) + " 40 2" +
                                                  std::string(dialogDosText().scalar("DAY_PLURAL"))),
                          34, 93, 177, 145)},
    };
    for (const PopupCase& c : cases) {
        EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 0, c.stat), c.popup) << c.stat;
    }
}

TEST(CharacterSheet, ratingsAndLevelLines) {
    struct RatingCase {
        int might;
        std::size_t entry;
    };
    // The rating's entry is the number of thresholds the value reaches. 2 reaches none and 3 the
    // first, 249 stops at 22, and from 250 on the entry stays 23, as 400 shows.
    for (const RatingCase& c : std::vector<RatingCase>{{2, 0}, {3, 1}, {4, 1}, {21, 10}, {249, 22}, {250, 23}, {400, 23}}) {
        auto party = test::dialogParty();
        party->roster.combatInputs[0]->mightPermanent = c.might;
        const std::string might = std::to_string(c.might);
        EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 0, 0).text,
                  padded("CURRENT_MAXIMUM_RATING_TEXT", sheetEntry("STAT_NAMES", 0) + " " + might + "/" + might + " " +
                                                            sheetEntry("RATING_TEXT", c.entry)))
            << c.might;
    }
    struct LevelCase {
        std::size_t member;
        int level;
        const char* lines;
    };
    const std::string plural(dialogDosText().scalar("DAY_PLURAL"));
    const std::string singular(dialogDosText().scalar("DAY_SINGULAR"));
    // For the first member the count goes up at full fives: level 4 gives 1 and level 5 gives 2,
    // as 1 + level / 5 would; the level 10 in the popup test above gives 3.
    for (const LevelCase& c : std::vector<LevelCase>{{0, 1, "1"}, {0, 4, "1"}, {0, 5, "2"}, {3, 10, "3"}, {3, 3, "1"}}) {
        auto party = test::dialogParty();
        test::dialogPartyMember(*party, c.member).levelPermanent = c.level;
        const std::string level = std::to_string(c.level);
        // Only a count of 1 takes the singular, so the suffix follows the count and not the level.
        const std::string suffix = std::string(c.lines) == "1" ? singular : plural;
        EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, c.member, 8).text,
                  padded("LEVEL_TEXT", sheetEntry("STAT_NAMES", 8) + " " + level + "/" + level + " " + c.lines + suffix))
            << c.member << " " << c.level;
    }
}

// Rebuilds the text of a list popup: the title once, then each line behind a line break and a tab
// to 020. The literals are split because "c" and the digits would otherwise be read as part of the
// hex escape before them.
std::string sheetList(unsigned stat, const std::vector<std::string>& lines) {
    // Stats from 16 on take their titles from a second table that starts again at 0, so the
    // condition popup 19 uses entry 19 - 16 = 3.
    const std::string title = stat < 16 ? sheetEntry("STAT_NAMES", stat) : sheetEntry("CONSUMABLE_NAMES", stat - 16);
    std::string text = "\x02\x03" "c" + title + "\x03" "l";
    for (const std::string& line : lines) text += "\x0A\x09" "020" + line;
    return text;
}

TEST(CharacterSheet, skillListsGrowUpwards) {
    auto party = test::dialogParty();
    // Stat 13 is in the third column and fourth row, which puts the top at 24 + 3 * 23 = 93. With
    // one line the box is 35 high and ends at 128.
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 0, 13),
              sheetPopupOf(sheetList(13, {sheetEntry("SKILL_NAMES", 1)}), 177, 93, 320, 128));
    // A Robber of level 4 and the second race: 8 + 30 + 5 of thievery.
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 2, 13).text, sheetList(13, {sheetEntry("SKILL_NAMES", 0) + "43"}));
    // A member without skills still gets one line, so the box is as high as for a single skill.
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 3, 13),
              sheetPopupOf(sheetList(13, {padded("NONE", "none")}), 177, 93, 320, 128));

    VornCharacter& dara = test::dialogPartyMember(*party, 3);
    // The flags are set out of order on purpose of the next lines: the list follows the sheet's
    // own order, in which 17 and 16 come before 14 and 15, and not the numbers of the skills.
    for (std::size_t s : {17, 5, 2, 16, 14, 15}) dara.skills[s] = 1;
    std::vector<std::string> six;
    for (std::size_t s : {2, 5, 17, 16, 14, 15}) six.push_back(sheetEntry("SKILL_NAMES", s));
    // Six lines, in the sheet's order: 24 pixels up and 80 high.
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 3, 13), sheetPopupOf(sheetList(13, six), 177, 69, 320, 149));
    // Each further line adds 9 pixels, so six lines give 35 + 5 * 9 = 80 and eighteen give 35 + 17
    // * 9 = 188. Rising 8 pixels for every two lines would put the top at 93 - 72 = 21 and the end
    // at 209; held to 199, the top becomes 11.
    for (std::size_t s = 0; s < 18; ++s) dara.skills[s] = 1;
    const VornDialogPopup all = vornSheetPopup(dialogDosText(), *party, 3, 13);
    EXPECT_EQ(all.top, 11);  // pushed up so that it ends at the screen's last row
    EXPECT_EQ(all.bottom, 199);
}

TEST(CharacterSheet, conditionListsWithStrengthsAndBlessings) {
    auto party = test::dialogParty();
    // The strength follows the name behind a tab to 095 and is written with a minus sign.
    const std::string poisoned = sheetEntry("CONDITION_NAMES", 3) + "\x09" "095-3";
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 1, 19), sheetPopupOf(sheetList(19, {poisoned}), 34, 116, 177, 151));
    // Dead shows no strength; the healthy show "good".
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 4, 19).text, sheetList(19, {sheetEntry("CONDITION_NAMES", 13)}));
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 0, 19).text,
              sheetList(19, {std::string(dialogDosText().scalar("GOOD"))}));

    // Brenna's three blessing details on the sheet stay blank while she is poisoned, but this
    // popup lists blessings next to the poison, with their amounts. Three lines lift the box by 8,
    // from 116 to 108, and make it 35 + 2 * 9 = 53 high.
    party->gameplayContext->effects[5] = 2;
    party->gameplayContext->effects[8] = 1;
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 1, 19),
              sheetPopupOf(sheetList(19, {poisoned, padded("BLESSED", "Bless+2"), padded("HEROISM", "Hero+1")}), 34,
                           108, 177, 161));
    // Without the context the blessing lines go away and the condition stays, since it belongs to
    // the character.
    party->gameplayContext = std::nullopt;
    EXPECT_EQ(vornSheetPopup(dialogDosText(), *party, 1, 19).text, sheetList(19, {poisoned}));
}

TEST(CharacterSheet, statsWithoutAPopup) {
    auto party = test::dialogParty();
    // 14 lies between valid stats and has an icon, yet no popup; 20 is the first number past the
    // last icon. Callers have to filter both, as the key handler of SheetScreen does.
    for (unsigned stat : {14u, 20u, 1000u}) {
        try {
            vornSheetPopup(dialogDosText(), *party, 0, stat);
            // Reached only if the call returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << stat;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid stat popup");
        }
    }
}

TEST(CharacterSheet, inventoryMessages) {
    EXPECT_EQ(vornBackpackFull(dialogDosText(), VornInventoryCategory::Armor, "Helm"),
              padded("CATEGORY_BACKPACK_IS_FULL", "A full Helm", 1));
    // Both messages look their text up by number, and a number past the end throws instead of
    // giving some other entry's text.
    EXPECT_THROW(vornBackpackFull(dialogDosText(), static_cast<VornInventoryCategory>(4), "Helm"), std::out_of_range);
    EXPECT_THROW(vornNotEnough(dialogDosText(), 3), std::out_of_range);
}

// The sheet's picture: the text window, the twenty icons and four buttons
// where the layout accepts them, the selection frame and the highlight.
IndexedFrame sheetPicture(const VornPartyState& party, std::size_t member, unsigned selected, bool pressed) {
    // Starts from the sheet drawn without blocks and with a selection past the icons, then paints
    // the blocks by hand, so that their numbers and places are checked apart from the drawing
    // code. The text below them is checked in sheetFrame.
    IndexedFrame expected = drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), party, member, 99, false, {});
    const int columns[4] = {10, 61, 112, 177};
    // Icons fill the columns from top to bottom, five to a column, and use the even blocks. Icon 7
    // is block 14 in column 7 / 5 = 1 and row 7 % 5 = 2, at 61, 70.
    for (unsigned k = 0; k < 20; ++k) test::paintDialogBlock(expected, "view.icn", 2 * k, columns[k / 5], 24 + 23 * int(k % 5));
    for (unsigned b = 0; b < 4; ++b) test::paintDialogBlock(expected, "view.icn", 40 + 2 * b, 285, 11 + 32 * int(b));
    // The frame starts one pixel left of and above its icon and is painted after the icons. Block
    // 49 is the pressed look, and a selection of 20 or more paints nothing.
    if (selected < 20) {
        test::paintDialogBlock(expected, "view.icn", pressed ? 49 : 48, columns[selected / 5] - 1,
                               23 + 23 * int(selected % 5));
    }
    // The steps between the portraits are not even, 35 pixels once and 36 after that, so the
    // places are listed and not computed.
    const int portraits[6] = {10, 45, 81, 117, 153, 189};
    test::paintDialogBlock(expected, "global.icn", 8, portraits[member] - 1, 149);
    return expected;
}

TEST(CharacterSheet, sheetFrame) {
    auto party = test::dialogParty();
    // Without blocks the sheet is its text window alone, even though icon 0 is selected. That is
    // what lets sheetPicture use such a frame as its base.
    const IndexedFrame text = drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), *party, 2, 0, false, {});
    const VornTextRenderResult window = VornTextRenderer(dialogFont()).render(
        dialogBaseFrame(), vornSheetText(dialogDosText(), *party, 2), test::dialogWindowOptions(0, 0, 320, 146));
    EXPECT_TRUE(test::sameFrame(text, window.frames.at(0)));
    // An icon in its normal look, the last icon pressed, and 20 as the first value without a
    // selection frame.
    for (const auto& [selected, pressed] : std::vector<std::pair<unsigned, bool>>{{7, false}, {19, true}, {20, false}}) {
        EXPECT_TRUE(test::sameFrame(drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), *party, 2, selected,
                                                  pressed, test::dialogBlocks()),
                                    sheetPicture(*party, 2, selected, pressed)))
            << selected;
    }
}

// The sheet as a flow keeps it: the member shown, the selected icon and the
// open popup; every action redraws.
struct SheetScreen {
    // The handler captures this, so a screen must stay where it was built: a copy or a move would
    // leave the driver working on the old object. The driver comes last because the members its
    // handler uses have to exist before it.
    std::unique_ptr<VornPartyState> party = test::dialogParty();
    std::size_t member = 0;
    unsigned selected = 0;
    std::optional<unsigned> popup;
    test::DialogDriver driver{[] { return vornSheetInput(); }, [this](const InputAction& action) {
                                  const unsigned key = std::get<DialogKeyAction>(action).key;
                                  // Closing comes first, so any action ends the open popup, Escape
                                  // included, and only the codes below can open another one.
                                  popup.reset();
                                  // Codes 1001 to 1020 stand for icons 0 to 19. 1015 is icon 14,
                                  // for which vornSheetPopup would throw while the frame is drawn.
                                  if (key >= 1001 && key <= 1020 && key != 1015) popup = key - 1001;
                                  if (key >= 256 && key <= 261) member = key - 256;
                                  // Up and Down stay within a column of five, so Down does nothing
                                  // on 4, 9, 14 and 19. Left and Right move by a whole column and
                                  // keep the row.
                                  if (key == InputKey::Down && selected % 5 < 4) ++selected;
                                  if (key == InputKey::Up && selected % 5 > 0) --selected;
                                  if (key == InputKey::Right && selected < 15) selected += 5;
                                  if (key == InputKey::Left && selected >= 5) selected -= 5;
                                  if (key == InputKey::Enter && selected != 14) popup = selected;
                                  return frame();
                              }};

    IndexedFrame frame() const {
        IndexedFrame out = drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), *party, member, selected,
                                         false, test::dialogBlocks());
        // The popup is worked out anew for the current member on each redraw and drawn on top of
        // the finished sheet.
        if (popup) out = drawVornPopup(out, dialogFont(), vornSheetPopup(dialogDosText(), *party, member, *popup));
        return out;
    }
};

TEST(CharacterSheet, iconsOpenTheirPopups) {
    const int columns[4] = {10, 61, 112, 177};
    for (unsigned stat = 0; stat < 20; ++stat) {
        // A new screen for each icon keeps the list of delivered actions at one entry and the
        // selection at 0.
        SheetScreen screen;
        EXPECT_TRUE(screen.driver.click(columns[stat / 5] + 23, 24 + 23 * int(stat % 5) + 19)) << stat;
        ASSERT_EQ(screen.driver.delivered.size(), 1u);
        EXPECT_EQ(screen.driver.delivered[0], InputAction(DialogKeyAction{1001 + stat}));
        // Icon 14 takes the click and delivers its key, but no popup follows. The rest of the loop
        // must be skipped, because asking for that popup throws.
        if (stat == 14) {
            EXPECT_FALSE(screen.popup);
            continue;
        }
        const VornDialogPopup popup = vornSheetPopup(dialogDosText(), *screen.party, 0, stat);
        // The expected sheet still has icon 0 selected: a click opens a popup without moving the
        // selection.
        const IndexedFrame sheet = drawVornSheet(dialogDosText(), dialogBaseFrame(), dialogFont(), *screen.party, 0, 0,
                                                 false, test::dialogBlocks());
        EXPECT_TRUE(test::sameFrame(screen.driver.frames.back(), drawVornPopup(sheet, dialogFont(), popup))) << stat;
    }
}

TEST(CharacterSheet, membersByFunctionKeyAndPortraitAndTheSelectionByArrows) {
    SheetScreen screen;
    EXPECT_TRUE(screen.driver.key(InputKey::F3));
    EXPECT_EQ(screen.member, 2u);
    // The sixth portrait starts at x 189 and takes clicks over 32 columns, so 189 + 31 is its last
    // one and 189 + 32, tried below, is refused.
    EXPECT_TRUE(screen.driver.click(189 + 31, 181));  // the sixth portrait's corner
    EXPECT_EQ(screen.member, 5u);
    EXPECT_TRUE(test::sameFrame(screen.driver.frames.back(), sheetPicture(*screen.party, 5, 0, false)));
    EXPECT_FALSE(screen.driver.click(189 + 32, 181));

    // Down goes from 0 to 1, Right to 6 and the controller's right button to 11, the same step as
    // the arrow key.
    EXPECT_TRUE(screen.driver.key(InputKey::Down));
    EXPECT_TRUE(screen.driver.key(InputKey::Right));
    EXPECT_TRUE(screen.driver.controllerButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_EQ(screen.selected, 11u);
    EXPECT_TRUE(screen.driver.key(InputKey::Enter));
    ASSERT_TRUE(screen.popup);
    EXPECT_EQ(*screen.popup, 11u);
    // Escape has no code of its own in the handler; it closes the popup because each action does,
    // and the selection stays on 11.
    EXPECT_TRUE(screen.driver.key(InputKey::Escape));
    EXPECT_FALSE(screen.popup);
    EXPECT_TRUE(test::sameFrame(screen.driver.frames.back(), sheetPicture(*screen.party, 5, 11, false)));
}

}  // namespace
}  // namespace kestrin
