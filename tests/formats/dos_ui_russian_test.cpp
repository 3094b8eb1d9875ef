// The Russian DOS UI module laid over the English one: overlaid texts and
// tables, the derived string extents, the keyboard translation, and the
// refusal of each kind of defect with its exact text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/dos_text.h"
#include "dos_ui_test_support.h"
#include "support/formats/dos_module_writer.h"

namespace kestrin {
namespace {

using dos_ui_test::ButtonArrays;
using dos_ui_test::expectInvalid;
using dos_ui_test::getWord;
using dos_ui_test::putButton;
using dos_ui_test::putWord;
using dos_ui_test::refusal;
using fixtures::cyrillicAt;
using fixtures::EnglishDosModuleWriter;
using fixtures::RussianDosModuleWriter;
using Bytes = std::vector<std::uint8_t>;
using Pairs = std::vector<VornKeyboard::KeyPair>;

// Code of the Cyrillic letter on the US key `us`: cyr('Q') is what the scancode table holds for
// scancode 0x10. It is widened to 32 bits, so it compares with the unsigned key of a button
// without a sign mismatch.
std::uint32_t cyr(char us) { return cyrillicAt(us); }

// Built once on first use and shared by the tests as a const reference. A test that has to patch
// the English side takes a copy first, so its changes cannot reach another test.
const Bytes& englishModule() {
    static const Bytes bytes = EnglishDosModuleWriter().build();
    return bytes;
}

TEST(RussianDosUi, overlaysTextsTablesAndKeys) {
    RussianDosModuleWriter russian;
    russian.setText("PANEL_BUTTON_TEXT", "\x8f\xe3\xe1\xaa %s / %s");
    // Empty is accepted for this field, whereas an empty INN_FULL is refused in the defect table
    // below.
    russian.setText("DAY_PLURAL", "");
    // 552 lies above the 512 characters at which INN_TEXT stops, so this also shows that
    // CREDITS_TEXT falls under the longer limit.
    russian.setText("CREDITS_TEXT", std::string(552, 'c'));
    // The last argument is the entry within the table. Entry 1 is used because entry 0 of
    // WEAPON_NAMES is blank, which the reader accepts for that entry but not for entry 1.
    russian.setText("WEAPON_NAMES", "\xac\xa5\xe7", 1);
    const VornDosText text(englishModule(), russian.build());

    EXPECT_EQ(text.language, VornLanguage::russian);
    ASSERT_NE(text.keyboard, nullptr);
    EXPECT_EQ(text.scalar("PANEL_BUTTON_TEXT"), "\x8f\xe3\xe1\xaa %s / %s");
    EXPECT_EQ(text.arguments("PANEL_BUTTON_TEXT"), "s,s");
    EXPECT_EQ(text.scalar("DAY_PLURAL"), "");
    EXPECT_EQ(text.scalar("CREDITS_TEXT").size(), 552u);
    EXPECT_EQ(text.scalar("INN_FULL"), "ru INN_FULL");
    EXPECT_EQ(text.table("DIRECTION_TEXT")[2], "ru DIRECTION_TEXT 2");
    const auto& weapons = text.table("WEAPON_NAMES");
    // A fatal check, because the indexing below would read past the end of a shorter table.
    ASSERT_EQ(weapons.size(), 35u);
    EXPECT_EQ(weapons[0], "");
    EXPECT_EQ(weapons[1], "\xac\xa5\xe7");
    EXPECT_EQ(text.table("SPECIAL_NAMES").size(), 74u);
    // The two tables overlap in the module: 0x4DA62 - 0x4DA4E = 20 bytes, which is five far
    // pointers, so entry 5 of the first is the same pointer as entry 0 of the second.
    EXPECT_EQ(text.table("HOLLIN_MUSIC")[5], text.table("UMBRANE_MUSIC")[0]);
    // CD-only fields keep their English strings.
    const EnglishDosModuleWriter english;
    EXPECT_EQ(text.scalar("NPC_TITLE_ONLY"), english.text("NPC_TITLE_ONLY"));
    EXPECT_EQ(text.table("TITLE_ANIMATIONS").size(), 3u);

    EXPECT_EQ(text.characters("CLOCK_MERIDIEM"), "\xa4\xaf");
    EXPECT_EQ(text.window(0), (VornDosText::Window{0, 0, 30, 10}));
    // The last of 48 windows. The module writer fills them by index, here x = 4 × 47 = 188 and y =
    // 2 × 47 = 94, so a slip in the index or the stride shows up in the numbers.
    EXPECT_EQ(text.window(47), (VornDosText::Window{188, 94, 30, 10}));

    const auto& panel = text.buttons("PANEL");
    ASSERT_EQ(panel.size(), 7u);
    // The position in the list and the index part ways at the end: the button at position 6
    // carries index 8.
    const std::uint32_t indexes[] = {0, 1, 2, 3, 4, 5, 8};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(panel[i].index, indexes[i]);
    EXPECT_EQ(text.buttons("TITLE")[0].key, cyr('N'));
    EXPECT_EQ(text.buttons("CHOOSER")[0].key, cyr('A'));
    const auto& other = text.buttons("OTHER");
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0].x, 100u);  // Russian title geometry
    EXPECT_EQ(other[1].key, cyr('S'));
    const auto& ending = text.buttons("OTHER_ENDING");
    ASSERT_EQ(ending.size(), 3u);
    // Indexes start again from 0 in this list, although its first button is taken from slot 2 of
    // the title table.
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ending[i].index, i);
    EXPECT_EQ(ending[2].key, cyr('W'));
}

TEST(RussianDosUi, stringExtentsAreDerivedFromPointersAndOrder) {
    RussianDosModuleWriter russian;
    russian.useSecondArea("RACE_NAMES");
    const Bytes bytes = russian.build();
    const auto entries = VornDosText::russianEntries(bytes);
    // Has to hold before the loop, which indexes `entries` through the layout without a bounds
    // check.
    ASSERT_EQ(entries.size(), VornDosText::kRussianEntryCount);

    const auto& layout = VornDosText::russianLayout();
    ASSERT_EQ(layout.size(), 285u);
    // Fields share one flat list of entries, and entry i of a field sits at firstEntry + i. The
    // end of the last field therefore gives the total of 782 entries for 285 fields.
    EXPECT_EQ(layout.back().firstEntry + layout.back().count, 782u);
    for (const auto& field : layout) {
        for (std::size_t i = 0; i < field.count; ++i) {
            // Compares the extent the reader derived from the bytes with the place where the
            // writer put the string, entry by entry.
            ASSERT_EQ(entries[field.firstEntry + i], russian.extent(field.name, i)) << field.name << " " << i;
        }
    }
    // The first string field starts the text run; the strings of RACE_NAMES
    // lie in the second string area.
    EXPECT_EQ(entries[0].first, VornDosText::kRussianTextStart);
    // 0x5C310 is the lowest file position in the second area: its first segment 0x56EA × 16 =
    // 0x56EA0, plus 0x5470.
    EXPECT_GE(russian.extent("RACE_NAMES", 4).first, 0x5C310u);
    const VornDosText text(englishModule(), bytes);
    EXPECT_EQ(text.table("RACE_NAMES")[4], "ru RACE_NAMES 4");
}

// The NUL-terminated string a far pointer of the Russian module designates
// (segment × 16 + offset + 0x5470), read straight from the bytes.
std::string pointedString(const Bytes& b, std::uint64_t pointer) {
    // A far pointer is stored with its offset word first and its segment word second, hence the +
    // 2 here and the plain `pointer` below. One data segment, 0x46E2, or the range of the second
    // area is expected; a miss is reported, but the read still goes on.
    const std::uint64_t segment = getWord(b, pointer + 2);
    EXPECT_TRUE(segment == 0x46E2 || (segment >= 0x56EA && segment <= 0x57E9)) << std::hex << pointer;
    // 0x5470 is the size of the MZ header, which turns an address in the load image into a
    // position in the file. Segment 0x46E2 with offset 0 gives 0x46E20 + 0x5470 = 0x4C290.
    const std::uint64_t start = segment * 16 + getWord(b, pointer) + 0x5470;
    return std::string(reinterpret_cast<const char*>(b.data() + start));
}

TEST(RussianDosUi, pointerTablesAndTextsSitAtTheReleaseOffsets) {
    RussianDosModuleWriter russian;
    // Puts one table's strings in the second area, so that both kinds of segment that
    // pointedString accepts occur among the cases.
    russian.useSecondArea("CONDITION_NAMES");
    const Bytes b = russian.build();
    const VornDosText text(englishModule(), b);
    struct Case {
        const char* name;
        std::uint64_t table;
        std::size_t index;
    };
    // Each case gives the file offset of a pointer table and one entry in it. Several take the
    // last entry, such as 34 of the 35 WEAPON_NAMES, because a wrong start or stride shows there
    // as well.
    const Case cases[] = {
        {"HOLLIN_MUSIC", 0x4DA4E, 0},      {"UMBRANE_MUSIC", 0x4DA62, 41},  {"HOLLIN_LOCATION_MUSIC", 0x4DB10, 6},
        {"DUZEVAR_SUFFIXES", 0x529CA, 9},  {"QUEST_ITEM_NAMES", 0x4E74E, 84}, {"WHO_ACTIONS", 0x4EC3E, 31},
        {"CONDITION_NAMES", 0x4F12A, 16},  {"SEX_NAMES", 0x4F11E, 1},        {"RATING_TEXT", 0x4F206, 23},
        {"BTN_FIX", 0x4EABC, 0},           {"WEAPON_NAMES", 0x4E606, 34},    {"BONUS_NAMES", 0x4E8BE, 6},
        {"SPECIAL_NAMES", 0x4E8DA, 73},    {"CLASS_NAMES", 0x4EAEC, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pointers are 4 bytes apart, so QUEST_ITEM_NAMES entry 84 is read at 0x4E74E + 336 =
        // 0x4E89E. This path does not use the layout of the reader, so an error in that layout
        // cannot hide itself.
        EXPECT_EQ(pointedString(b, c.table + 4 * c.index), text.table(c.name).at(c.index));
    }
    // The strings of the other fields start at 4F9A4 with CREATE_ROSTER_FULL.
    EXPECT_EQ(VornDosText::russianEntries(b).front().first, 0x4F9A4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 0x4F9A4)), text.scalar("CREATE_ROSTER_FULL"));
}

// Writes distinctive values at fixed file offsets of finished modules and looks for them in the
// parsed result. The offsets are spelled out here instead of being taken from the writer, so a
// writer and a reader that agree on a wrong place would still fail.
TEST(RussianDosUi, buttonsKeysLettersAndWindowsAtTheReleaseOffsets) {
    Bytes english = englishModule();
    Bytes b = RussianDosModuleWriter().build();
    using Button = VornDosText::Button;
    // putButton stores six values and leaves out the index, the last number in the braces. The
    // index in the parsed result comes from the reader, as with the panel button in slot 6 that
    // gets index 8.
    putButton(b, {0x4DB62, 0x4DB76, 0x4DB7E, 0x4DB86, 0x4DB8E, 0x4DB92}, 1, {12, 34, 56, 78, 0xE2, false, 1});
    putButton(b, {0x4DB62, 0x4DB76, 0x4DB7E, 0x4DB86, 0x4DB8E, 0x4DB92}, 2, {200, 150, 90, 30, 0xE3, true, 2});
    putButton(b, {0x4DB9A, 0x4DBBC, 0x4DBCC, 0x4DBDC, 0x4DBEC, 0x4DBFC}, 15, {7, 8, 9, 10, cyr('P'), false, 15});
    // Touches both limits exactly: 250 + 70 = 320 across and 180 + 20 = 200 down, and is still
    // accepted.
    putButton(b, {0x4E082, 0x4E088, 0x4E08A, 0x4E08C, 0x4E08E, 0x4E090}, 1, {250, 180, 70, 20, 0xA4, true, 1});
    putButton(b, {0x4DE5E, 0x4DE6E, 0x4DE75, 0x4DE7C, 0x4DE83, 0x4DE8A}, 6, {300, 188, 20, 12, 0xB5, true, 8});
    // The listing order is the order of the characters in the text, not of the addresses. For
    // QUEST_ITEM_SUFFIX and CLOCK_MERIDIEM the first character lies 5 bytes after the second, so
    // reading by address would give "21" and "PA".
    const std::pair<std::uint64_t, std::uint8_t> bytes[] = {
        {0xBEED, 0xA1}, {0xBF06, 0xA2}, {0xBF2D, 0xA3}, {0xBF5C, 0xA4}, {0xBF8A, 0xA5},   // derived keys
        {0x3B31E, 'x'}, {0x3B323, 'y'}, {0x32FB6, '1'}, {0x32FB1, '2'},                    // key letters
        {0x1FF59, 'E'}, {0x1FF5E, 'H'}, {0x1F019, 'A'}, {0x1F014, 'P'},
    };
    for (const auto& [at, value] : bytes) b[at] = value;
    // Windows are kept as four parallel word arrays, for x, y, width and height. They start 0x60
    // bytes apart, room for 48 words each, and the x of window 10 is at 0x3C6FA + 20 = 0x3C70E.
    putWord(b, 0x3C6FA + 2 * 10, 100);
    putWord(b, 0x3C75A + 2 * 10, 50);
    putWord(b, 0x3C7BA + 2 * 10, 120);
    putWord(b, 0x3C81A + 2 * 10, 60);
    // Key slots of both programs: a word run (TRAINING slot 3), a byte run
    // (MAIN slot 5), a compare-AX slot (YESNO slot 2), the last COMBAT slot and
    // an exchange button byte.
    english[0x1B99C + 2 * 3] = 'Q';
    b[0x1B533 + 2 * 3] = cyr('Q');
    english[0x4F272 + 5] = 'V';
    b[0x4DC72 + 5] = cyr('V');
    english[0x24C2A] = 'O';
    b[0x24567] = cyr('O');
    english[0x2ECAD + 2 * 20] = 'Z';
    b[0x2E147 + 2 * 20] = cyr('Z');
    english[0x4F680 + 7] = 'Q';
    b[0x4E072 + 7] = cyr('Q');

    const VornDosText text(english, b);
    EXPECT_EQ(text.buttons("TITLE")[1], (Button{12, 34, 56, 78, 0xE2, false, 1}));
    EXPECT_EQ(text.buttons("CHOOSER")[15], (Button{7, 8, 9, 10, cyr('P'), false, 15}));
    EXPECT_EQ(text.buttons("DIFFICULTY")[1], (Button{250, 180, 70, 20, 0xA4, true, 1}));
    EXPECT_EQ(text.buttons("PANEL")[6], (Button{300, 188, 20, 12, 0xB5, true, 8}));
    EXPECT_EQ(text.buttons("OTHER")[0].key, 0xA1u);
    // Geometry and paint come from title button 1, but the key is the derived 0xA2 and not the
    // 0xE2 stored in the title table.
    EXPECT_EQ(text.buttons("OTHER")[1], (Button{12, 34, 56, 78, 0xA2, false, 1}));
    const auto& ending = text.buttons("OTHER_ENDING");
    ASSERT_EQ(ending.size(), 3u);
    // Title button 2 under its derived key 0xA3, renumbered from index 2 to 0.
    EXPECT_EQ(ending[0], (Button{200, 150, 90, 30, 0xA3, true, 0}));
    EXPECT_EQ(ending[1].key, 0xA4u);
    EXPECT_EQ(ending[2].key, 0xA5u);
    EXPECT_EQ(text.characters("FOOD_DAY_SUFFIX"), "xy");
    EXPECT_EQ(text.characters("QUEST_ITEM_SUFFIX"), "12");
    EXPECT_EQ(text.characters("SLOT_DIFFICULTY"), "EH");
    EXPECT_EQ(text.characters("CLOCK_MERIDIEM"), "AP");
    EXPECT_EQ(text.window(10), (VornDosText::Window{100, 50, 120, 60}));

    const VornKeyboard& keyboard = *text.keyboard;
    EXPECT_EQ(keyboard.find("TRAINING")->translations.at(3), (VornKeyboard::KeyPair{cyr('Q'), 'q'}));
    EXPECT_EQ(keyboard.find("MAIN")->translations.at(5), (VornKeyboard::KeyPair{cyr('V'), 'v'}));
    // Slot 2 used to repeat a Y or N that other slots still hold, so changing it to O loses
    // neither of them. Pairs stand in the order in which they first occur.
    EXPECT_EQ(keyboard.find("YESNO")->translations,
              (Pairs{{cyr('Y'), 'y'}, {cyr('N'), 'n'}, {cyr('O'), 'o'}}));
    EXPECT_EQ(keyboard.find("COMBAT")->translations.back(), (VornKeyboard::KeyPair{cyr('Z'), 'z'}));
    // Button pairs run the other way round from translations: the English letter comes first and
    // the Russian key that replaces it second.
    EXPECT_EQ(keyboard.find("CREATE_EXCHANGE")->buttonKeys.back(), (VornKeyboard::KeyPair{'q', cyr('Q')}));
    // Follows from the key written into chooser button 15 alone; no separate chooser slot was
    // patched in either module.
    EXPECT_EQ(keyboard.find("CHOOSER")->translations.back(), (VornKeyboard::KeyPair{cyr('P'), 'p'}));
}

TEST(RussianDosUi, keyboardTranslation) {
    const VornDosText text(englishModule(), RussianDosModuleWriter().build());
    const VornKeyboard& keyboard = *text.keyboard;

    EXPECT_EQ(keyboard.scancodeLetters[0x10], cyr('Q'));
    EXPECT_EQ(keyboard.scancodeLetters[0x34], cyr('.'));
    // Zero means that the table has no letter for the scancode, and a scancode as high as 200 gets
    // the same answer below. Callers have to test for it before using the result.
    EXPECT_EQ(keyboard.scancodeLetters[0x02], 0);  // digits keep their character
    EXPECT_EQ(keyboard.letter(0x1E), cyr('A'));
    EXPECT_EQ(keyboard.letter(200), 0);

    // Returns the pairs by value. The result of find is dereferenced unchecked, so only screens
    // the keyboard knows may be passed.
    const auto keys = [&](const char* screen) { return keyboard.find(screen)->translations; };
    EXPECT_EQ(keys("TRAINING"), (Pairs{{cyr('A'), 'a'}, {cyr('B'), 'b'}, {cyr('C'), 'c'}, {cyr('D'), 'd'}}));
    // Y and N repeat three times: each translation is kept once.
    EXPECT_EQ(keys("YESNO"), (Pairs{{cyr('Y'), 'y'}, {cyr('N'), 'n'}}));
    // Ctrl+Left and Ctrl+Right keep their codes.
    const Pairs main = keys("MAIN");
    ASSERT_EQ(main.size(), 20u);
    EXPECT_EQ(main[18], (VornKeyboard::KeyPair{cyr('X'), 0xB0}));
    EXPECT_EQ(main[19], (VornKeyboard::KeyPair{cyr('Z'), 0xB1}));
    EXPECT_EQ(keys("COMBAT").size(), 20u);  // the digit slot is the same in both
    EXPECT_EQ(keys("CHOOSER"), (Pairs{{cyr('A'), 'a'}, {cyr('B'), 'b'}, {cyr('C'), 'c'}, {cyr('D'), 'd'}}));
    // Panel: key 0xA5 reaches the handler of the button on 0xB5; the clock
    // stages G, B and R sit at the Russian dispatch keys of their handlers.
    EXPECT_EQ(keys("PANEL"), (Pairs{{0xA5, 0xB5}, {0xA1, 'b'}, {0xA6, 'g'}, {0xB0, 'r'}}));

    // Exchange buttons: the first letter is already a key of the screen.
    const Pairs clicks = keyboard.find("CREATE_EXCHANGE")->buttonKeys;
    // Eight button slots, less the first one.
    ASSERT_EQ(clicks.size(), 7u);
    EXPECT_EQ(clicks[0], (VornKeyboard::KeyPair{'s', cyr('S')}));
    // click maps a button's English letter to the Russian key the screen expects. A letter without
    // a pair, or a screen without an entry, gives the letter back unchanged, as the next two
    // checks show.
    EXPECT_EQ(keyboard.click("CREATE_EXCHANGE", 't'), cyr('T'));
    EXPECT_EQ(keyboard.click("CREATE_EXCHANGE", 'a'), 'a');
    EXPECT_EQ(keyboard.click("NO_SCREEN", 't'), 't');
    // translate goes the opposite way, from the Russian key to the lower-case game key, and also
    // passes on what it does not know, such as '5'.
    EXPECT_EQ(keyboard.translate("INN", cyr('K')), 'k');
    EXPECT_EQ(keyboard.translate("INN", '5'), '5');

    // Targets start at 30 and follow every 11, so the third row is at 30 + 2 × 11 = 52. The defect
    // table moves that row to 53 to break the step.
    EXPECT_EQ(keyboard.combatTargetTop, 30u);
    EXPECT_EQ(keyboard.combatTargetStep, 11u);
    EXPECT_EQ(keyboard.combatTargetHeight, 11u);
}

TEST(RussianDosUi, lengthLimitsOfStrings) {
    {
        RussianDosModuleWriter russian;
        // The limit counts the raw text, so the two characters of %s are part of it: 2 + 510 =
        // 512. One more 'x' below makes 513 and is refused.
        russian.setText("INN_TEXT", "%s" + std::string(510, 'x'));  // 512 characters
        russian.setText("ITEM_OF", std::string(1024, 'o'));
        const VornDosText text(englishModule(), russian.build());
        EXPECT_EQ(text.scalar("INN_TEXT").size(), 512u);
        EXPECT_EQ(text.scalar("ITEM_OF").size(), 1024u);
    }
    RussianDosModuleWriter russian;
    russian.setText("INN_TEXT", "%s" + std::string(511, 'x'));
    expectInvalid([&] { VornDosText text(englishModule(), russian.build()); },
                  refusal("Russian", "INN_TEXT field extent/terminator"));
}

// One way to spoil a Russian module. `setup` changes the writer before the build, and `poke`
// changes the finished bytes at file offsets; either may be null. `language` and `detail` form the
// refusal text, which must match exactly. `what` also becomes the test name, so two entries must
// not turn into the same name once punctuation is replaced.
struct RussianDefect {
    const char* what;
    std::function<void(RussianDosModuleWriter&)> setup;
    std::function<void(Bytes&)> poke;
    std::string language;
    std::string detail;
};

class RussianModuleDefects : public ::testing::TestWithParam<RussianDefect> {};

TEST_P(RussianModuleDefects, areRefusedWithTheirDetail) {
    const RussianDefect& defect = GetParam();
    RussianDosModuleWriter writer;
    // An empty std::function throws when called, so both hooks are tested first. The order is
    // fixed too: the writer has to be changed before build, and the bytes exist only after it.
    if (defect.setup) defect.setup(writer);
    Bytes bytes = writer.build();
    if (defect.poke) defect.poke(bytes);
    // The English module is left intact, so the refusal comes from the Russian side.
    expectInvalid([&] { VornDosText text(englishModule(), bytes); }, refusal(defect.language, defect.detail));
}

// File offset of a field's first far pointer. Entry i is 4 × i further on and its segment word
// another 2, so the segment of CLASS_NAMES entry 2 is at + 4 * 2 + 2.
std::uint64_t pointerOf(const char* name) {
    for (const auto& f : VornDosText::russianLayout()) {
        if (f.name == name) return f.pointerOffset;
    }
    // The lookup runs in `poke`, outside expectInvalid, so a misspelled field name fails the test
    // instead of passing for a refusal.
    throw std::logic_error("no field");
}

// Limits are probed one step outside the accepted range: segments 0x56E9 and 0x57EA enclose the
// second area, and 0x46E1 is just below the data segment. An entry should break a single rule,
// because the message is compared in full and a check that fires earlier would name another
// detail.
const RussianDefect kRussianDefects[] = {
    {"English header size", nullptr, [](Bytes& b) { putWord(b, 8, 0x56C0 / 16); }, "Russian",
     "packed or incompatible MZ load image/relocations"},
    {"one extra byte", nullptr, [](Bytes& b) { b.push_back(0); }, "Russian",
     "packed or incompatible MZ load image/relocations"},
    {"long text over 1024", [](RussianDosModuleWriter& w) { w.setText("CREDITS_TEXT", std::string(1025, 'c')); },
     nullptr, "Russian", "CREDITS_TEXT field extent/terminator"},
    {"600 characters in a short field", [](RussianDosModuleWriter& w) { w.setText("INN_TEXT", "%s" + std::string(598, 'x')); },
     nullptr, "Russian", "INN_TEXT field extent/terminator"},
    {"empty item name after entry 0", [](RussianDosModuleWriter& w) { w.setText("WEAPON_NAMES", "", 1); }, nullptr,
     "Russian", "WEAPON_NAMES empty field"},
    {"empty ordinary text", [](RussianDosModuleWriter& w) { w.setText("INN_FULL", ""); }, nullptr, "Russian",
     "INN_FULL empty field"},
    {"English panel signature", [](RussianDosModuleWriter& w) { w.setText("PANEL_BUTTON_TEXT", "%s%s%s%s"); }, nullptr,
     "Russian", "PANEL_BUTTON_TEXT format arguments"},
    {"bad control code", [](RussianDosModuleWriter& w) { w.setText("INN_FULL", "\x0c" "45"); }, nullptr, "Russian",
     "palette index"},
    {"bad format syntax", [](RussianDosModuleWriter& w) { w.setText("INN_FULL", "%-5s"); }, nullptr, "Russian",
     "format conversion"},
    {"segment below the second area", nullptr, [](Bytes& b) { putWord(b, pointerOf("SEX_NAMES") + 2, 0x56E9); },
     "Russian", "SEX_NAMES table pointer"},
    {"segment above the second area", nullptr, [](Bytes& b) { putWord(b, pointerOf("CLASS_NAMES") + 4 * 2 + 2, 0x57EA); },
     "Russian", "CLASS_NAMES table pointer"},
    {"pointer before the data", nullptr,
     [](Bytes& b) {
         putWord(b, pointerOf("RACE_NAMES"), 0);
         putWord(b, pointerOf("RACE_NAMES") + 2, 0x46E1);
     },
     "Russian", "RACE_NAMES table pointer"},
    {"pointer past the image", nullptr,
     [](Bytes& b) {
         // 0x57E9 is still an accepted segment, so the pointer check passes. The target 0x57E90 +
         // 0xFFFF + 0x5470 = 0x6D2FF is what fails, and the detail is therefore the extent and not
         // the table pointer.
         putWord(b, pointerOf("RACE_NAMES"), 0xFFFF);
         putWord(b, pointerOf("RACE_NAMES") + 2, 0x57E9);
     },
     "Russian", "RACE_NAMES field extent/terminator"},
    {"aggregate output", [](RussianDosModuleWriter& w) {
         // With 500 characters each string stays below the limit of 512 for a single field. Only
         // the sum is too large: 85 × 500 + 73 × 500 = 79000 characters.
         for (std::size_t i = 0; i < 85; ++i) w.setText("QUEST_ITEM_NAMES", std::string(500, 'q'), i);
         for (std::size_t i = 1; i < 74; ++i) w.setText("SPECIAL_NAMES", std::string(500, 's'), i);
     },
     nullptr, "Russian", "aggregate output bound"},
    // keys
    {"scancode table differs on a digit", nullptr, [](Bytes& b) { b[0x44176 + 0x02] = 0xA0; }, "Russian",
     "scancode table"},
    {"scancode letter not Cyrillic", nullptr, [](Bytes& b) { b[0x44176 + 0x10] = 'q'; }, "Russian", "scancode table"},
    {"key neither letter pair", [](RussianDosModuleWriter& w) { w.code.screenKeys["TRAINING"][0] = '1'; }, nullptr,
     "Russian", "key correspondence"},
    {"one Cyrillic key for two letters", [](RussianDosModuleWriter& w) { w.code.screenKeys["SMITH"][1] = cyrillicAt('A'); },
     nullptr, "Russian", "ambiguous key"},
    {"key word with a high byte", nullptr, [](Bytes& b) { b[0x1B533 + 1] = 1; }, "Russian", "key word"},
    {"compare slot without its opcode", nullptr, [](Bytes& b) { b[0x1B479 - 1] = 0x3C; }, "Russian", "key compare"},
    {"exchange button key not a letter pair", [](RussianDosModuleWriter& w) { w.code.exchangeButtonKeys[3] = '1'; },
     nullptr, "Russian", "button key correspondence"},
    {"chooser key not Cyrillic", [](RussianDosModuleWriter& w) { w.code.buttons["CHOOSER"][6].key = '1'; }, nullptr,
     "Russian", "chooser key correspondence"},
    {"panel dispatch code", nullptr, [](Bytes& b) { b[0x1EA7C + 7] = 0x17; }, "Russian", "panel dispatch"},
    {"panel key outside the dispatch", [](RussianDosModuleWriter& w) { w.code.buttons["PANEL"][2].key = 0xB7; }, nullptr,
     "Russian", "panel button key"},
    {"panel handler of O present", [](RussianDosModuleWriter& w) { w.code.panelHandlers[22] = 0x2300 + 0x20 * 14; },
     nullptr, "Russian", "panel clock stages"},
    {"panel handler of G missing", [](RussianDosModuleWriter& w) { w.code.panelHandlers[6] = 0x1F00; }, nullptr,
     "Russian", "panel clock stages"},
    // With no button on function 7 its handler, 5 below and 11 above it
    // becomes a second clock-stage candidate beside G's.
    {"second panel clock-stage candidate", [](RussianDosModuleWriter& w) { w.code.buttons["PANEL"][1].key = 0xA5; },
     nullptr, "Russian", "panel clock stages"},
    {"combat pattern", nullptr, [](Bytes& b) { b[0x2DC07 + 6] = 0x51; }, "Russian", "combat target highlight"},
    {"combat rows not on the step", [](RussianDosModuleWriter& w) { w.code.rowTops[2] = 53; }, nullptr, "Russian",
     "combat target rows"},
    {"combat row heights differ", [](RussianDosModuleWriter& w) { w.code.rowHeights[1] = 12; }, nullptr, "Russian",
     "combat target rows"},
    {"combat row words differ", [](RussianDosModuleWriter& w) { w.code.rowWords[0] = 240; }, nullptr, "Russian",
     "combat target rows"},
    // readers shared with the English module name the Russian one
    {"Russian button past the edge", [](RussianDosModuleWriter& w) { w.code.buttons["DIFFICULTY"][0].x = 320; }, nullptr,
     "Russian", "DIFFICULTY button bounds/key/paint"},
    {"Russian window past the edge", [](RussianDosModuleWriter& w) { w.code.windows[5] = {300, 0, 21, 0}; }, nullptr,
     "Russian", "window table bounds"},
    {"Russian key letter", nullptr, [](Bytes& b) { b[0x1F019] = 0; }, "Russian", "CLOCK_MERIDIEM character immediate"},
    {"Russian derived key", nullptr, [](Bytes& b) { b[0xBF8A - 3] = 0xC7; }, "Russian", "Other Options button key script"},
    // the sentinel right after each Russian table's last x value
    {"no sentinel after the Russian title table", nullptr, [](Bytes& b) { putWord(b, 0x4DB62 + 2 * 4, 0); }, "Russian",
     "button table sentinel"},
    {"no sentinel after the Russian chooser table", nullptr, [](Bytes& b) { putWord(b, 0x4DB9A + 2 * 16, 0); },
     "Russian", "button table sentinel"},
    {"no sentinel after the Russian difficulty table", nullptr, [](Bytes& b) { putWord(b, 0x4E082 + 2 * 2, 0); },
     "Russian", "button table sentinel"},
    {"no sentinel after the Russian panel table", nullptr, [](Bytes& b) { putWord(b, 0x4DE5E + 2 * 7, 0); }, "Russian",
     "button table sentinel"},
    {"pointer segment word not relocated", nullptr,
     [](Bytes& b) {
         // Move the relocation of SEX_NAMES[1] to the byte after its segment word.
         const std::uint64_t segmentWord = 0x4F11E + 4 + 2;
         // Relocation entries fill the header from 0x1C on, 4 bytes each with the offset before
         // the segment. An entry matches when the place it names, converted to a file position, is
         // the segment word at 0x4F124.
         for (std::uint64_t e = 0x1C; e + 4 <= 0x5470; e += 4) {
             if (std::uint64_t(getWord(b, e + 2)) * 16 + getWord(b, e) + 0x5470 == segmentWord) {
                 // One byte further on is 0x4F125, which is 0x49CB5 in the load image and is
                 // stored as segment 0x49CB, offset 5. Moving the entry keeps the number of
                 // relocations as it was.
                 const std::uint64_t moved = segmentWord + 1 - 0x5470;
                 putWord(b, e, std::uint16_t(moved & 0xF));
                 putWord(b, e + 2, std::uint16_t(moved >> 4));
                 return;
             }
         }
         // Without a match the module would stay undamaged, so the case stops here with its own
         // error.
         throw std::logic_error("no relocation of SEX_NAMES[1]");
     },
     "Russian", "SEX_NAMES table pointer"},
};

INSTANTIATE_TEST_SUITE_P(All, RussianModuleDefects, ::testing::ValuesIn(kRussianDefects), [](const auto& info) {
    std::string name;
    // GoogleTest allows only letters, digits and underscores in these names, so "one extra byte"
    // becomes one_extra_byte. The cast is needed because isalnum is undefined for negative char
    // values.
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// The reverse of the defect table: the Russian module is sound and the English one is spoiled,
// first in its bytes and then through the writer. The refusal has to name the English module even
// though both are passed in together.
TEST(RussianDosUi, englishDefectsNameTheEnglishModule) {
    Bytes english = englishModule();
    english.push_back(0);
    expectInvalid([&] { VornDosText text(english, RussianDosModuleWriter().build()); },
                  refusal("English", "packed or incompatible MZ load image/relocations"));

    EnglishDosModuleWriter englishWriter;
    englishWriter.code.combatStep = 9;
    expectInvalid([&] { VornDosText text(englishWriter.build(), RussianDosModuleWriter().build()); },
                  refusal("English", "combat target rows"));
}

TEST(RussianDosUi, keySetRules) {
    // Same key in both programs: nothing to translate; the same translation
    // twice is kept once; one Russian key for two game keys is refused.
    const auto key = [](std::uint8_t e, std::uint8_t r) {
        RussianDosModuleWriter russian;
        EnglishDosModuleWriter english;
        english.code.screenKeys["GUILD"] = {e, 'B'};
        russian.code.screenKeys["GUILD"] = {r, cyrillicAt('B')};
        // The pairs are returned by value, copied before the temporary VornDosText is destroyed. A
        // reference would be left dangling.
        return VornDosText(english.build(), russian.build()).keyboard->find("GUILD")->translations;
    };
    EXPECT_EQ(key('7', '7'), (Pairs{{cyr('B'), 'b'}}));
    EXPECT_EQ(key('B', cyrillicAt('B')), (Pairs{{cyr('B'), 'b'}}));
    // The Russian key for B would have to mean both 'c' and 'b'.
    expectInvalid([&] { key('C', cyrillicAt('B')); }, refusal("Russian", "ambiguous key"));
    // 0xB0/0xB1 keep their codes only in byte slots (MAIN), not in words.
    expectInvalid([&] { key(0xB0, 0xA0); }, refusal("Russian", "key correspondence"));
}

TEST(RussianDosUi, damagedRussianModulesNeverCrash) {
    const Bytes valid = RussianDosModuleWriter().build();
    // Starts with an empty file and grows in steps of 6007 bytes. Each cut is shorter than the
    // valid module, so every one of them has to be refused.
    for (std::size_t length = 0; length < valid.size(); length += 6007) {
        Bytes cut(valid.begin(), valid.begin() + std::ptrdiff_t(length));
        EXPECT_THROW(VornDosText text(englishModule(), cut), std::invalid_argument);
    }
    // A seeded generator keeps failures reproducible.
    std::mt19937 random(7031);
    // Random damage may hit bytes that do not matter, so both a parsed module and
    // std::invalid_argument are fine here. Another exception type or a crash fails the test.
    for (int round = 0; round < 80; ++round) {
        Bytes damaged = valid;
        // The bound is drawn again on every pass. At least one byte is written, because 0 is below
        // any bound, and at most eight, because the bound never exceeds 8.
        for (int k = 0; k < 1 + int(random() % 8); ++k) damaged[random() % damaged.size()] = std::uint8_t(random());
        try {
            VornDosText text(englishModule(), damaged);
        } catch (const std::invalid_argument&) {
        }
        // Called separately, so that a refusal in the constructor does not keep this entry point
        // from seeing the damaged bytes.
        try {
            VornDosText::russianEntries(damaged);
        } catch (const std::invalid_argument&) {
        }
    }
}

}  // namespace
}  // namespace kestrin
