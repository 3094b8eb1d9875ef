// The creation screen's details text: race and sex of the face, the rolls,
// the class colours, the starting skills cut from their names and the class
// line, checked argument by argument through our echoing template.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/formats/dos_module_writer.h"
#include "support/ui/dialog_texts.h"
#include "ui/creation_details.h"

namespace kestrin {
namespace {

using test::dialogDosText;
using test::padded;

// The 22 arguments, split at our template's separators.
std::vector<std::string> detailsArguments(unsigned face, const std::array<int, 7>& rolls, std::optional<unsigned> cls,
                                          const VornDosText& text = dialogDosText()) {
    std::string details = vornCreateDetails(text, face, rolls, cls);
    // Starts with one string so that 21 separators give 22 arguments, with blank ones kept at
    // their index.
    std::vector<std::string> arguments(1);
    for (char ch : details) {
        if (ch == '|') {
            arguments.emplace_back();
        } else {
            arguments.back() += ch;
        }
    }
    return arguments;
}

// The class line is a text with a template of its own, which then goes into the details as their
// last argument.
std::string detailsClassLine(const std::string& name) { return padded("CREATE_CLASS", "C=" + name); }

// The rolls show up in this order as arguments 2 to 8, ahead of the ten class colours at 9 to 18.
const std::array<int, 7> kDetailsRolls{15, 14, 16, 13, 12, 11, 17};

TEST(CreationDetails, wholeTextOfAChosenDruid) {
    // Face 13: race 3, sex 1. The rolls allow classes 0, 1, 3, 4, 5 and 9.
    const std::string expected = padded(
        "CREATE_DETAILS", padded("RACE_NAMES", "R3", 3) + "|" + padded("SEX_NAMES", "S1", 1) +
                              "|15|14|16|13|12|11|17| 4| 4| 2| 4| 4| 4| 2| 2|12| 4|Skill6abc|shown-abcdef|" +
                              detailsClassLine(padded("CLASS_NAMES", "Druid", 8)));
    // Among the colours 4 marks a class the rolls allow, 2 one they do not and 12 the chosen one,
    // here class 8.
    EXPECT_EQ(vornCreateDetails(dialogDosText(), 13, kDetailsRolls, 8u), expected);
}

TEST(CreationDetails, faceGivesRaceAndSex) {
    struct FaceCase {
        unsigned face;
        std::size_t race, sex;
    };
    // Four faces in a row share a race, and the race starts over after five: 18 / 4 = 4, while 20
    // / 4 = 5 comes back to 0. The sex is 0 for even faces and 1 for odd ones, so 13 is race 3 and
    // sex 1.
    for (const FaceCase& c : std::vector<FaceCase>{
             {0, 0, 0}, {3, 0, 1}, {4, 1, 0}, {7, 1, 1}, {13, 3, 1}, {18, 4, 0}, {20, 0, 0}, {23, 0, 1}}) {
        const auto arguments = detailsArguments(c.face, kDetailsRolls, std::nullopt);
        EXPECT_EQ(arguments[0], dialogDosText().table("RACE_NAMES").at(c.race)) << c.face;
        EXPECT_EQ(arguments[1], dialogDosText().table("SEX_NAMES").at(c.sex)) << c.face;
    }
}

TEST(CreationDetails, withoutAClassEveryColourFollowsTheRolls) {
    // With 14 in each roll, classes 0, 7 and 8 are refused and the other seven allowed.
    const auto arguments = detailsArguments(0, {14, 14, 14, 14, 14, 14, 14}, std::nullopt);
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 9, arguments.begin() + 19),
              (std::vector<std::string>{" 2", " 4", " 4", " 4", " 4", " 4", " 4", " 2", " 2", " 4"}));
    EXPECT_EQ(arguments[19], "");                // no class skill
    EXPECT_EQ(arguments[20], "Skill14");         // race 0 still brings its skill
    // The last argument also carries the padding of the whole template, because nothing separates
    // the two. The class line stays, with no name in it.
    EXPECT_EQ(arguments[21], padded("CREATE_DETAILS", detailsClassLine("")));
}

TEST(CreationDetails, chosenClassIsColouredEvenWhenNotAllowed) {
    // All 11 allow nothing; the chosen Barbarian still shows 12.
    const auto arguments = detailsArguments(4, {11, 11, 11, 11, 11, 11, -3}, 7u);
    // A roll below zero is printed with its sign.
    EXPECT_EQ(arguments[8], "-3");
    for (unsigned c = 0; c < 10; ++c) EXPECT_EQ(arguments[9 + c], c == 7 ? "12" : " 2") << c;
}

TEST(CreationDetails, startingSkillsOfClassesAndRaces) {
    // Classes 2, 3 and 7 start without a skill. Face 4 is race 1, which has no skill either, so
    // argument 19 is the class's alone.
    const std::vector<std::string> classSkills{"Skill1abcde", "Skill5ab", "", "", "Skill4abcdef",
                                               "Skill0ab",    "Skill0ab", "", "Skill6abc", "Skill11abcd"};
    for (unsigned c = 0; c < 10; ++c) EXPECT_EQ(detailsArguments(4, kDetailsRolls, c)[19], classSkills[c]) << c;
    // The race's skill stands at index 20, one after the class's. Multiplying the race by 4 gives
    // the first of its four faces.
    const std::vector<std::string> raceSkills{"Skill14", "", "Skill17abcde", "shown-abcdef", ""};
    for (unsigned race = 0; race < 5; ++race) {
        EXPECT_EQ(detailsArguments(race * 4, kDetailsRolls, std::nullopt)[20], raceSkills[race]) << race;
    }
}

TEST(CreationDetails, outOfRangeLookupsFail) {
    // Classes run from 0 to 9, so 10 is the first that is refused.
    EXPECT_THROW(vornCreateDetails(dialogDosText(), 0, kDetailsRolls, 10u), std::out_of_range);
    // A Russian race skill name that ends before its start offset.
    fixtures::RussianDosModuleWriter writer;
    // Face 12 is race 3, whose skill is entry 16 and is shown from an offset into the name. Three
    // letters end before that offset.
    writer.setText("SKILL_NAMES", "Abc", 16);
    const VornDosText russian(test::dialogModuleWriter().build(), writer.build());
    try {
        (void)vornCreateDetails(russian, 12, kDetailsRolls, std::nullopt);
        ADD_FAILURE() << "a start past the name was accepted";
    } catch (const std::out_of_range& e) {
        // The word substr in the message tells this failure from a table lookup out of range,
        // which throws the same type.
        EXPECT_NE(std::string(e.what()).find("substr"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kestrin
