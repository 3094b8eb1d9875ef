// The DOS template formatter: conversions, flags, widths, bounds and every
// refusal, and the short-message table over the DOS UI module.
#include "ui/dialog_format.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/host/thrown_message.h"
#include "support/ui/dialog_texts.h"

namespace kestrin {
namespace {

using test::thrownBy;

// One accepted call of the formatter. Arguments are text even for numeric conversions, so a case
// can also give "%d" an empty string or a number that already has its sign.
struct FormatCase {
    const char* templ;
    std::vector<std::string> arguments;
    std::string expected;
};

TEST(DialogFormat, fillsConversionsFlagsAndWidths) {
    // Four bytes that count as two visible characters, so a width of 4 puts two spaces in front.
    // Counting bytes would add no padding at all.
    const std::string escaped = std::string("\x1F\x1F\xE9", 3) + "x";
    // The sign goes on before the padding: "%+05d" turns 12 into "+12" and then fills to five on
    // the left, giving "00+12". An empty argument gets no sign, and a sign already present is not
    // doubled. Width 32 is still accepted.
    const std::vector<FormatCase> cases{
        {"", {}, ""},
        {"plain", {}, "plain"},
        {"100%% sure", {}, "100% sure"},
        {"%s and %d, %u; %i", {"a", "b", "c", "d"}, "a and b, c; d"},
        {"%d", {"-3"}, "-3"},
        {"%+d", {"-3"}, "-3"},
        {"%+d", {""}, ""},
        {"%+d", {"5"}, "+5"},
        {"%+d", {"+5"}, "+5"},
        {"%03d", {"7"}, "007"},
        {"%3s", {"abcd"}, "abcd"},
        {"%5s|", {"ab"}, "   ab|"},
        {"%+05d", {"12"}, "00+12"},
        {"%ld %5lu", {"1", "2"}, "1     2"},
        {"%c", {"q"}, "q"},
        {"%+c", {"x"}, "+x"},
        {"%032d", {"1"}, std::string(31, '0') + "1"},
        // An escape and the byte after it are one visible character.
        {"%4s", {escaped}, "  " + escaped},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(vornDialogFormat(c.templ, c.arguments), c.expected) << c.templ;
    }
}

TEST(DialogFormat, refusesBrokenTemplatesWithTheirMessages) {
    // The template is a std::string here, unlike in FormatCase, because some cases build it at run
    // time.
    struct Refusal {
        std::string templ;
        std::vector<std::string> arguments;
        const char* message;
    };
    // Templates and arguments may hold 16384 characters each, and so may the result. 16382 letters
    // plus "%s" pass the template check at exactly 16384, but "abc" makes the result 16385. The
    // last two cases cross the limit with a second argument and with one literal character.
    const std::vector<Refusal> cases{
        {"", {"a", "b"}, "Unused original dialog template arguments: used 0 of 2"},
        {"%s", {"a", "b", "c"}, "Unused original dialog template arguments: used 1 of 3"},
        {"%033d", {"1"}, "Original dialog format width exceeds bound"},
        {"%-3d", {"1"}, "Original dialog template argument mismatch"},
        {"%3.1d", {"1"}, "Original dialog template argument mismatch"},
        {"%x", {"1"}, "Original dialog template argument mismatch"},
        {"50%", {"1"}, "Original dialog template argument mismatch"},
        {"%lld", {"1"}, "Original dialog template argument mismatch"},
        {"%s %s", {"1"}, "Original dialog template argument mismatch"},
        {"%c", {"ab"}, "Original dialog character argument mismatch"},
        {"%c", {""}, "Original dialog character argument mismatch"},
        {std::string(16385, 'a'), {}, "Original dialog template exceeds bound"},
        {"%s", {std::string(16385, 'a')}, "Original dialog argument exceeds bound"},
        {std::string(16382, 'a') + "%s", {"abc"}, "Original dialog text exceeds bound"},
        {"%s%s", {std::string(16384, 'a'), "b"}, "Original dialog text exceeds bound"},
        {"%s!", {std::string(16384, 'a')}, "Original dialog text exceeds bound"},
    };
    for (const Refusal& c : cases) {
        // The messages are compared as text, and only the first 12 characters of the template are
        // printed, which keeps a 16385-letter template out of a failure report.
        EXPECT_EQ(thrownBy([&] { vornDialogFormat(c.templ, c.arguments); }), c.message)
            << c.templ.substr(0, 12);
    }
}

TEST(DialogFormat, sortsRefusalsByKind) {
    EXPECT_THROW(vornDialogFormat(std::string(16385, 'a'), {}), std::length_error);
    EXPECT_THROW(vornDialogFormat("%s", {std::string(16385, 'a')}), std::length_error);
    // A width above 32 counts as a malformed template, not as a length error, although its message
    // also speaks of a bound.
    EXPECT_THROW(vornDialogFormat("%040d", {"1"}), std::invalid_argument);
    EXPECT_THROW(vornDialogFormat("%y", {"1"}), std::invalid_argument);
}

TEST(DialogFormat, acceptsTextsAtTheBound) {
    EXPECT_EQ(vornDialogFormat(std::string(16384, 'a'), {}).size(), 16384u);
    // The template is itself 16384 characters long, and "bc" replaces the two characters of "%s",
    // so both limits are met exactly.
    EXPECT_EQ(vornDialogFormat(std::string(16382, 'a') + "%s", {"bc"}).size(), 16384u);
}

TEST(DialogText, looksUpScalarsAndTheFourthCategoryName) {
    const VornDosText& text = test::dialogDosText();
    // Index 3 is the fourth entry, as entries count from zero.
    EXPECT_EQ(vornDialogText(text, VornDialogText::categoryName), test::padded("CATEGORY_NAMES", "misc", 3));
    EXPECT_EQ(vornDialogText(text, VornDialogText::exchangingInCombat), text.scalar("EXCHANGING_IN_COMBAT"));
    EXPECT_EQ(vornDialogText(text, VornDialogText::someCharsMayDie), text.scalar("SOME_CHARS_MAY_DIE"));
    EXPECT_EQ(thrownBy([&] { vornDialogText(text, static_cast<VornDialogText>(26)); }), "Unknown dialog text");
}

TEST(DialogText, checkedEntryRefusesAnIndexPastTheTable) {
    const VornDosText& text = test::dialogDosText();
    // Index 9 is the last one accepted and 10 throws. An unknown key is refused with its own
    // message, even at index 0.
    EXPECT_EQ(vornDosEntry(text, "WEEK_DAY_STRINGS", 9), test::padded("WEEK_DAY_STRINGS", "D9", 9));
    EXPECT_THROW(vornDosEntry(text, "WEEK_DAY_STRINGS", 10), std::out_of_range);
    EXPECT_EQ(thrownBy([&] { vornDosEntry(text, "NO_SUCH_KEY", 0); }), "Unknown DOS UI field");
}

}  // namespace
}  // namespace kestrin
