// The quick reference chart: each member's line argument by argument through
// our echoing template, the colours, the money and the days the food lasts,
// the limits on members and abbreviations, and the chart's whole frame.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/text_renderer.h"
#include "model/character_rules.h"
#include "support/formats/dos_module_writer.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/party_states.h"
#include "ui/quick_reference.h"

namespace kestrin {
namespace {

using test::dialogDosText;
using test::padded;

const std::vector<std::uint64_t> kChartSix{0, 1, 2, 3, 4, 5};

// The chart split at our templates' separators: the eight lines, each split
// at '|', then the money and food line.
struct ChartParts {
    std::vector<std::vector<std::string>> lines;
    std::string footer;
};

// The result starts with one empty part, so n separators give n + 1 parts and nothing is dropped:
// "a||b" gives "a", "" and "b", and an empty text gives one empty string. That is why an unused
// chart line compares equal to {""} and not to an empty vector.
std::vector<std::string> chartSplit(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Gets the chart text and cuts it twice, first at line breaks into rows and then at '|' into
// fields. The tests below index the fields by number, so the order written out in the first test's
// expected list is the key to all of them.
ChartParts chartParts(const VornPartyState& party, const std::vector<std::uint64_t>& members) {
    const std::vector<std::string> rows = chartSplit(vornQuickReferenceText(dialogDosText(), party, members), '\x0A');
    // A helper that returns a value can't use ASSERT, so a wrong row count is reported and the
    // split goes on. The callers then index lines on the assumption that there were nine rows.
    EXPECT_EQ(rows.size(), 9u);
    ChartParts parts;
    // Comparing i + 1 leaves the last row out, since it holds the money and food and not a member.
    // The split never returns an empty vector, so rows.back() below is valid too.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) parts.lines.push_back(chartSplit(rows[i], '|'));
    parts.footer = rows.back();
    return parts;
}

std::string chartFooter(const std::string& money) { return padded("QUICK_REFERENCE", money); }

std::string chartEntry(const char* key, std::size_t index) { return dialogDosText().table(key).at(index); }

TEST(QuickReference, lineOfAMemberInItsOrder) {
    auto party = test::dialogParty();
    VornCharacter& aldric = test::dialogPartyMember(*party, 0);
    const VornCombatInputs* inputs = &*party->roster.combatInputs[0];
    const VornCharacterRulesContext context{test::kDialogPartyYear, 0};
    // Hit points are set to exactly the computed maximum, so the line must show them in the normal
    // colour 15. The maximum depends on the year in the context, which has to match the one the
    // party carries.
    aldric.currentHp = static_cast<std::uint16_t>(VornCharacterRules::maxHp(aldric, context));
    const int armor = VornCharacterRules::sheetArmorClass(aldric, inputs, context, false);
    const std::string knight = chartEntry("CLASS_NAMES", 0);
    // Entries 0 to 15 name the conditions and 16 is the entry for a member who has none of them.
    const std::string good = chartEntry("CONDITION_NAMES", 16);

    const auto parts = chartParts(*party, kChartSix);
    // Field order: vertical position, line number, name, class, then a colour in front of each
    // value: 4 and 5 level, 6 and 7 hit points, 8 and 9 spell points, 10 and 11 armour class, 12
    // and 13 condition. The last field goes through padded because the end of the template lands
    // in it.
    const std::vector<std::string> expected{
        " 24", "1", "Aldric", knight.substr(0, 3), "15", "10",
        "15", std::to_string(VornCharacterRules::maxHp(aldric, context)),
        "06", "0",  // a Knight has no spell points
        "15", std::to_string(armor), "15", padded("QUICK_REF_LINE", good.substr(0, 4))};
    EXPECT_EQ(parts.lines[0], expected);
    // The literal is broken before the "a" because that letter is a hex digit and would otherwise
    // be read as part of the \x81 escape.
    EXPECT_EQ(parts.lines[5][2], std::string("Fen\x1F\x1F\x81" "a"));  // the name made literal
    EXPECT_EQ(parts.footer, chartFooter("G1234 J56 F2" + std::string(dialogDosText().scalar("DAY_PLURAL"))));
}

TEST(QuickReference, linesFollowTheMemberListAndItsPositions) {
    auto party = test::dialogParty();
    const auto six = chartParts(*party, kChartSix);
    const std::vector<std::string> names{"Aldric", "Brenna", "Corwin", "Dara", "Eldon", "Fen\x1F\x1F\x81" "a"};
    for (std::size_t j = 0; j < 6; ++j) {
        // Lines stand 10 apart from 24 on, so the third is at 44 and the sixth at 74. The leading
        // space comes from the three character wide number.
        EXPECT_EQ(six.lines[j][0], " " + std::to_string(24 + 10 * j)) << j;
        EXPECT_EQ(six.lines[j][1], std::to_string(j + 1)) << j;
        EXPECT_EQ(six.lines[j][2], names[j]) << j;
    }
    EXPECT_EQ(six.lines[6], std::vector<std::string>{""});
    EXPECT_EQ(six.lines[7], std::vector<std::string>{""});

    // Dara, at party position 3, takes the first line and Brenna the second: names follow the
    // order of the list, while the vertical position follows the line.
    const auto two = chartParts(*party, {3, 1});
    EXPECT_EQ(two.lines[0][2], "Dara");
    EXPECT_EQ(two.lines[1][2], "Brenna");
    EXPECT_EQ(two.lines[1][0], " 34");

    // An empty list is accepted and still gives all eight lines, blank, with the footer after
    // them.
    const auto none = chartParts(*party, {});
    for (const auto& line : none.lines) EXPECT_EQ(line, std::vector<std::string>{""});
    // A party without a purse counts as having 0 gold and 0 gems. The food is kept apart from the
    // purse, so its 2 days stay.
    party->purse = std::nullopt;
    EXPECT_EQ(chartParts(*party, {}).footer,
              chartFooter("G0 J0 F2" + std::string(dialogDosText().scalar("DAY_PLURAL"))));
}

TEST(QuickReference, worstConditionGivesColourAndAbbreviation) {
    struct ConditionCase {
        std::vector<std::size_t> conditions;
        std::size_t worst;  // 16 Good
        const char* colour;
    };
    // In these cases the highest set index wins, whatever the order of setting: 2, 12 and 9
    // together show 12. The colours are 15 for none, 09 for 7, 32 for 8, and 06 for 12 and 15.
    for (const ConditionCase& c : std::vector<ConditionCase>{
             {{}, 16, "15"}, {{0, 7}, 7, "09"}, {{3, 8}, 8, "32"}, {{2, 12, 9}, 12, "06"}, {{15}, 15, "06"}}) {
        // A new party for each case keeps the conditions of one case from adding to the next.
        auto party = test::dialogParty();
        for (std::size_t condition : c.conditions) test::dialogPartyMember(*party, 0).conditions[condition] = 1;
        const auto line = chartParts(*party, {0}).lines[0];
        EXPECT_EQ(line[12], c.colour) << c.worst;
        EXPECT_EQ(line[13], padded("QUICK_REF_LINE", chartEntry("CONDITION_NAMES", c.worst).substr(0, 4))) << c.worst;
    }
}

TEST(QuickReference, levelAndPointColoursAgainstTheirNormalValues) {
    struct LevelCase {
        int temporary;
        const char* colour;
    };
    // Permanent level 10: below it colour 9, below 10 >> 2 colour 32, above
    // it 2, 0 or less 6; the permanent level is what the line shows.
    for (const LevelCase& c :
         std::vector<LevelCase>{{0, "15"}, {2, "02"}, {-1, "09"}, {-8, "09"}, {-9, "32"}, {-10, "06"}}) {
        auto party = test::dialogParty();
        // The limits, traced from level 10: -8 leaves 2, which is not below 10 >> 2 = 2 and keeps
        // colour 9; -9 leaves 1 and gives 32; -10 leaves 0 and gives 6.
        test::dialogPartyMember(*party, 0).levelTemporary = c.temporary;
        const auto line = chartParts(*party, {0}).lines[0];
        EXPECT_EQ(line[4], c.colour) << c.temporary;
        EXPECT_EQ(line[5], "10") << c.temporary;
    }
    auto party = test::dialogParty();
    // The field holds 16 unsigned bits, so -5 is stored as 65531. The chart has to read it back as
    // a signed number to print "-5" and to choose the colour for 0 or less.
    test::dialogPartyMember(*party, 0).currentHp = static_cast<std::uint16_t>(-5);
    const auto line = chartParts(*party, {0}).lines[0];
    EXPECT_EQ(line[6], "06");
    EXPECT_EQ(line[7], "-5");
    // Brenna, a Cleric with spell points of her own, is above her maximum.
    VornCharacter& brenna = test::dialogPartyMember(*party, 1);
    // One point above the maximum is the smallest value that must change the colour to 02, so a
    // comparison that is off by one fails here.
    brenna.currentSp = static_cast<std::uint16_t>(VornCharacterRules::maxSp(brenna, {test::kDialogPartyYear, 0}) + 1);
    const auto cleric = chartParts(*party, {1}).lines[0];
    EXPECT_EQ(cleric[8], "02");
    EXPECT_EQ(cleric[9], std::to_string(brenna.currentSp.get()));
}

TEST(QuickReference, rulesContextComesFromTheGameplayContext) {
    auto party = test::dialogParty();
    VornCharacter& aldric = test::dialogPartyMember(*party, 0);
    const VornCombatInputs* inputs = &*party->roster.combatInputs[0];
    // This entry has to reach the armour class as the second value of the rules context, which the
    // expected value below sets to 4 by hand.
    party->gameplayContext->effects[5] = 4;  // the party armour value
    const int armored = VornCharacterRules::sheetArmorClass(aldric, inputs, {test::kDialogPartyYear, 4}, false);
    // Makes sure that 4 and 0 give different armour classes; if they were equal, the next check
    // would pass even with the value ignored.
    ASSERT_NE(armored, VornCharacterRules::sheetArmorClass(aldric, inputs, {test::kDialogPartyYear, 0}, false));
    EXPECT_EQ(chartParts(*party, {0}).lines[0][11], std::to_string(armored));

    // Without a context the maxima take the year 610.
    aldric.birthYear = 560;
    party->gameplayContext = std::nullopt;
    const int hp610 = VornCharacterRules::maxHp(aldric, {610, 0});
    ASSERT_NE(hp610, VornCharacterRules::maxHp(aldric, {test::kDialogPartyYear, 0}));
    // These hit points equal the maximum for 610 and differ from the one for the party's usual
    // year, so colour 15 appears only if the chart falls back to 610.
    aldric.currentHp = static_cast<std::uint16_t>(hp610);
    EXPECT_EQ(chartParts(*party, {0}).lines[0][6], "15");
}

TEST(QuickReference, foodLastsDaysForTheActiveParty) {
    const std::string plural(dialogDosText().scalar("DAY_PLURAL"));
    const std::string singular(dialogDosText().scalar("DAY_SINGULAR"));
    // With equal suffixes the cases below could not tell one day from several.
    ASSERT_NE(plural, singular);
    struct FoodCase {
        std::uint16_t food;
        std::vector<std::uint8_t> ids;
        const char* days;
        const std::string& suffix;
    };
    // Days are food divided by three per active member, rounded down: four members eat 12 a day,
    // so 30 gives 2, 12 gives 1 and 11 gives 0. One member with 65535 gets 21845. A party of
    // nobody gives 0 instead of a division by zero, and 0 takes the plural.
    const std::vector<FoodCase> cases{
        {30, {0, 5, 8, 13}, "2", plural}, {12, {0, 5, 8, 13}, "1", singular}, {11, {0, 5, 8, 13}, "0", plural},
        {65535, {0}, "21845", plural},     {40, {}, "0", plural},
    };
    for (const FoodCase& c : cases) {
        auto party = test::dialogParty();
        party->party = VornParty::fromRosterIds(c.ids);
        party->food = c.food;
        // The chart is asked for no members here, so the number of days must come from the active
        // party set above and not from the list of lines.
        EXPECT_EQ(chartParts(*party, {}).footer, chartFooter("G1234 J56 F" + std::string(c.days) + c.suffix))
            << c.food << " for " << c.ids.size();
    }
}

TEST(QuickReference, refusedMemberListsAndAbbreviations) {
    auto party = test::dialogParty();
    try {
        (void)vornQuickReferenceText(dialogDosText(), *party, {0, 1, 2, 3, 4, 5, 0, 1, 2});
        ADD_FAILURE() << "nine members accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Quick Reference member count exceeds window");
    }
    // Eight entries fill the chart exactly, and a member may be listed twice, so the refusal above
    // is about the count alone.
    EXPECT_NO_THROW((void)vornQuickReferenceText(dialogDosText(), *party, {0, 1, 2, 3, 4, 5, 0, 1}));
    try {
        (void)vornQuickReferenceText(dialogDosText(), *party, {6});
        ADD_FAILURE() << "a position past the party accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Party index outside the active Vorn party");
    }

    struct ShortCase {
        const char* key;
        std::size_t index;
        const char* name;
        bool refused;
    };
    // Aldric is a Knight in good health.
    for (const ShortCase& c : std::vector<ShortCase>{{"CLASS_NAMES", 0, "Kn", true},
                                                    {"CLASS_NAMES", 0, "Kni", false},
                                                    {"CONDITION_NAMES", 16, "Goo", true},
                                                    {"CONDITION_NAMES", 16, "Good", false}}) {
        // Each case writes its own second module with one changed name. The class needs at least
        // three characters and the condition four, so "Kn" and "Goo" fall one short while "Kni"
        // and "Good" just fit.
        fixtures::RussianDosModuleWriter writer;
        writer.setText(c.key, c.name, c.index);
        // The arguments are taken by position, so these formats must keep the chart's order and
        // types: three %c for the class and four for the condition, and below, eight %s for the
        // lines before gold, gems, days and suffix.
        writer.setText("QUICK_REF_LINE", "%3d%u%s%c%c%c%02u%u%02u%d%02u%u%02u%u%02u%c%c%c%c");
        writer.setText("QUICK_REFERENCE", "%s%s%s%s%s%s%s%s%lu%lu%u%s");
        const VornDosText russian(test::dialogModuleWriter().build(), writer.build());
        if (!c.refused) {
            EXPECT_NO_THROW((void)vornQuickReferenceText(russian, *party, {0})) << c.name;
            continue;
        }
        try {
            (void)vornQuickReferenceText(russian, *party, {0});
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Short Quick Reference abbreviation");
        }
    }
}

TEST(QuickReference, chartOfSixIsOneWindowInTheNormalFont) {
    // Templates laid out as the chart's are: each line placed by its
    // vertical position and the numbers in their colours, so six lines fit.
    fixtures::EnglishDosModuleWriter writer = test::dialogModuleWriter();
    // The literal is broken after \x09 because the zeros that follow are hex digits and would be
    // read into the escape. The %3d after \x0B takes the line's position and each %02u after \x0C
    // a colour.
    writer.setText("QUICK_REF_LINE",
                   "\x0B%3d\x09" "000%u %s %c%c%c\x0C%02u%u\x0C%02u%d\x0C%02u%u\x0C%02u%u\x0C%02u%c%c%c%c");
    // The footer stands at 110, below the place of an eighth line at 24 + 70 = 94.
    writer.setText("QUICK_REFERENCE", "%s%s%s%s%s%s%s%s\x0B" "110\x09" "000G%lu J%lu F%u%s");
    const VornDosText laidOut(writer.build());
    auto party = test::dialogParty();
    const IndexedFrame base = test::dialogBaseFrame();
    // The expected picture is rendered straight from the chart's own text. The \x01 in front is
    // added by the drawing and is not part of what vornQuickReferenceText returns, so it has to be
    // put in here.
    const IndexedFrame expected =
        VornTextRenderer(test::dialogFont())
            .render(base, "\x01" + vornQuickReferenceText(laidOut, *party, kChartSix),
                    test::dialogWindowOptions(0, 0, 320, 146))
            .frames.at(0);
    const IndexedFrame chart = drawVornQuickReference(laidOut, base, test::dialogFont(), *party, kChartSix);
    EXPECT_TRUE(test::sameFrame(chart, expected));
    // Shows that something was drawn at all.
    EXPECT_FALSE(test::sameFrame(chart, base));
}

}  // namespace
}  // namespace kestrin
