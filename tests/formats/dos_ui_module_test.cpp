// The English DOS UI module: construction from a synthetic module, the named
// queries, and the refusal of each kind of defect with its exact text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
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
using fixtures::EnglishDosModuleWriter;
using Bytes = std::vector<std::uint8_t>;


// Defect details are written without the wording shared by all refusals of an English module; this
// adds it.
std::string english(const std::string& detail) { return refusal("English", detail); }

TEST(DosUiModule, readsNamedTextsAsWritten) {
    EnglishDosModuleWriter writer;
    writer.setText("INN_FULL", "The inn is full!");
    writer.setText("CREATE_CLASS", "Class: %s");
    writer.setText("WEEK_DAY_STRINGS", "Mon", 3);
    const VornDosText text(writer.build());

    EXPECT_EQ(text.language, VornLanguage::english);
    EXPECT_EQ(text.keyboard, nullptr);
    // English strings have fixed places: a shorter text is padded with spaces.
    const std::string_view full = text.scalar("INN_FULL");
    // The slot has 24 bytes, one of them the terminator, so the text is 23 characters long: the 16
    // written here and 7 spaces of padding. That is why the comparisons of shortened texts below
    // look at a prefix only.
    EXPECT_EQ(full.size(), 0x55579u - 0x55561u - 1);
    EXPECT_EQ(full.substr(0, 16), "The inn is full!");
    EXPECT_EQ(text.scalar("CREATE_CLASS").substr(0, 9), "Class: %s");
    EXPECT_EQ(text.arguments("CREATE_CLASS"), "s");
    EXPECT_EQ(text.table("WEEK_DAY_STRINGS").size(), 10u);
    EXPECT_EQ(text.table("WEEK_DAY_STRINGS")[3].substr(0, 3), "Mon");
    EXPECT_EQ(text.table("QUEST_ITEM_NAMES").size(), 85u);
    EXPECT_EQ(text.table("CREATE_ROSTER_FULL"), std::vector<std::string>{writer.text("CREATE_ROSTER_FULL")});
    // The signature lists the conversions in order, separated by commas, and keeps a field width
    // such as the 2 in 2d. A text without conversions has an empty signature.
    EXPECT_EQ(text.arguments("CREATE_DETAILS"), "s,s,d,d,d,d,d,d,d,2d,2d,2d,2d,2d,2d,2d,2d,2d,2d,s,s,s");
    EXPECT_EQ(text.arguments("INN_FULL"), "");
}

TEST(DosUiModule, sharedStringsAndAllowedEmptyStrings) {
    EnglishDosModuleWriter writer;
    // One string serves three names: writing GOOD also changes CONDITION_NAMES 16 and RATING_TEXT
    // 6, which point at the same bytes. It compares equal without a prefix cut because four
    // letters fill its slot.
    writer.setText("GOOD", "Good");
    const VornDosText text(writer.build());

    EXPECT_EQ(text.scalar("DAY_SINGULAR"), "");  // the terminator of DAY_PLURAL
    EXPECT_EQ(text.scalar("DAY_PLURAL").size(), 1u);
    EXPECT_EQ(text.table("CLASS_NAMES")[10], "");
    EXPECT_EQ(text.table("EFFECTIVENESS_NAMES")[0], "");
    EXPECT_EQ(text.table("HOLLIN_MUSIC")[5], text.table("UMBRANE_MUSIC")[0]);
    EXPECT_EQ(text.table("CONDITION_NAMES")[16], "Good");
    EXPECT_EQ(text.table("RATING_TEXT")[6], "Good");
    const std::string_view menu = text.scalar("WORLD_MENU");
    const std::string_view title = text.scalar("WORLD_MENU_TITLE");
    // The title is stored as the tail of the menu string, so both end at the same terminator.
    // RATING_TEXT 2 lies inside RATING_TEXT 1 in the same way. A change to the longer text can
    // therefore change the shorter one.
    EXPECT_EQ(menu.substr(menu.size() - title.size()), title);
    const std::string_view rating1 = text.table("RATING_TEXT")[1];
    EXPECT_EQ(rating1.substr(rating1.size() - text.table("RATING_TEXT")[2].size()), text.table("RATING_TEXT")[2]);
}

TEST(DosUiModule, queriesRefuseUnknownNames) {
    const VornDosText text(EnglishDosModuleWriter().build());
    // Checks type and text together. A call that returns normally is reported by ADD_FAILURE, and
    // an exception of another type leaves the helper and fails the test.
    const auto outOfRange = [](const std::function<void()>& f, const std::string& message) {
        try {
            f();
            ADD_FAILURE() << "no exception: " << message;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), message);
        }
    };
    outOfRange([&] { text.table("NO_SUCH_FIELD"); }, "Unknown DOS UI field");
    outOfRange([&] { text.scalar("NO_SUCH_FIELD"); }, "Unknown DOS UI field");
    outOfRange([&] { text.arguments("NO_SUCH_FIELD"); }, "Unknown DOS UI field");
    // CREATE_NAME is a real text field, yet it is refused here: key characters and buttons are
    // looked up under their own names, apart from the text fields.
    outOfRange([&] { text.characters("CREATE_NAME"); }, "Unknown DOS characters");
    outOfRange([&] { text.buttons("CREATE_NAME"); }, "Unknown DOS button table");
    // Windows are numbered 0 to 47, so 48 is the first index out of range.
    outOfRange([&] { text.window(48); }, "Unknown DOS window");
    outOfRange([&] { VornDosText::targets("INN_FULL"); }, "Unknown DOS UI pointer table");
    // The name exists but holds ten strings, so this is a misuse of the query and not an unknown
    // name, and the error differs. The other way round is allowed: table() on a single string
    // gives a list of one.
    expectInvalid([&] { text.scalar("WEEK_DAY_STRINGS"); }, "DOS UI field is a table");
    EXPECT_EQ(text.table("ERROR_SCROLL").size(), 1u);
}

TEST(DosUiModule, buttonsWindowsAndKeyCharacters) {
    EnglishDosModuleWriter writer;
    // The values are x, y, width, height, key and paint. This button ends exactly at the screen
    // edges, 300 + 20 = 320 and 190 + 10 = 200, which is still accepted; the chooser button below
    // does the same with 319 + 1 and 0 + 200.
    writer.code.buttons["TITLE"][2] = {300, 190, 20, 10, 'O', 0};
    writer.code.buttons["CHOOSER"][15] = {319, 0, 1, 200, 'P', 1};
    writer.code.characters["CLOCK_MERIDIEM"] = {'a', 'p'};
    const VornDosText text(writer.build());

    const auto& title = text.buttons("TITLE");
    ASSERT_EQ(title.size(), 4u);
    // The last member is the position in the table, which the reader supplies; the writer's button
    // has no such value.
    EXPECT_EQ(title[0], (VornDosText::Button{110, 70, 100, 18, 'N', true, 0}));
    EXPECT_EQ(title[2], (VornDosText::Button{300, 190, 20, 10, 'O', false, 2}));
    EXPECT_EQ(text.buttons("CHOOSER").size(), 16u);
    EXPECT_EQ(text.buttons("CHOOSER")[15], (VornDosText::Button{319, 0, 1, 200, 'P', true, 15}));
    EXPECT_EQ(text.buttons("DIFFICULTY").size(), 2u);
    EXPECT_EQ(text.buttons("PANEL").size(), 9u);

    // OTHER: the first two title buttons with the keys of the script.
    const auto& other = text.buttons("OTHER");
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0], (VornDosText::Button{110, 70, 100, 18, 'M', true, 0}));
    EXPECT_EQ(other[1].key, 'S');
    EXPECT_EQ(other[1].index, 1u);
    // OTHER_ENDING: three copies of title button 2, numbered 0 to 2.
    const auto& ending = text.buttons("OTHER_ENDING");
    ASSERT_EQ(ending.size(), 3u);
    const char keys[] = "HUW";
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Place, size and paint come from title button 2 as changed above, hence the unpainted
        // copies. Only the key and the index differ between them.
        EXPECT_EQ(ending[i], (VornDosText::Button{300, 190, 20, 10, std::uint32_t(keys[i]), false, i}));
    }

    EXPECT_EQ(text.characters("CLOCK_MERIDIEM"), "ap");
    EXPECT_EQ(text.characters("FOOD_DAY_SUFFIX"), " s");
    EXPECT_EQ(text.window(0), (VornDosText::Window{0, 0, 40, 8}));
    // The last window touches both edges of the 320 by 200 screen: 280 + 40 and 160 + 40.
    EXPECT_EQ(text.window(47), (VornDosText::Window{280, 160, 40, 40}));
}

// A defect and the detail of the refusal.
struct ModuleDefect {
    // Also the source of the test name, so it must stay unique after every character other than a
    // letter or digit has become an underscore.
    const char* what;
    // Used where the writer can express the defect itself, such as a button of zero width.
    std::function<void(EnglishDosModuleWriter&)> setup;  // before building
    // Used for damage that needs single bytes changed, such as a lost terminator or a broken
    // header word.
    std::function<void(Bytes&)> poke;                     // on the built bytes
    // The field name and check expected in the message. It also shows that the intended check
    // refused the module and not an earlier one.
    std::string detail;
};

class EnglishModuleDefects : public ::testing::TestWithParam<ModuleDefect> {};

// The order matters: setup changes what the writer will place, build() fixes the bytes, and poke
// then damages them. A null function is skipped, so a row needs only one of the two.
TEST_P(EnglishModuleDefects, areRefusedWithTheirDetail) {
    const ModuleDefect& defect = GetParam();
    EnglishDosModuleWriter writer;
    if (defect.setup) defect.setup(writer);
    Bytes bytes = writer.build();
    if (defect.poke) defect.poke(bytes);
    expectInvalid([&] { VornDosText text(bytes); }, english(defect.detail));
}

// An unmodified writer that answers where things lie. It is created on first use, which is when a
// poke runs and not when the defect table is initialized.
const EnglishDosModuleWriter& reference() {
    static const EnglishDosModuleWriter writer;
    return writer;
}
// Start of the string itself. For a pointer table this is the string pointed at, not the pointer.
std::uint64_t startOf(const char* field, std::size_t index = 0) { return reference().extent(field, index).first; }
// One past the terminator, so endOf(...) - 1 is the terminator's own position.
std::uint64_t endOf(const char* field, std::size_t index = 0) { return reference().extent(field, index).second; }
// Start of the field as the layout lists it. For a pointer table that is the first far pointer,
// four bytes per entry with the offset word before the segment word, so entry 3 has its segment
// word at + 4 * 3 + 2.
std::uint64_t fieldStart(const char* name) {
    for (const auto& f : VornDosText::layout()) {
        if (f.name == name) return f.start;
    }
    throw std::logic_error("no field");
}
// The table follows the 28 bytes of the fixed MZ header directly. Each entry is an offset word and
// then a segment word.
constexpr std::uint64_t kRelocationTable = 0x1C;

// Cuts or extends the image and makes the MZ header describe the new size.
void setImageLength(Bytes& b, std::uint64_t length) {
    b.resize(length);
    putWord(b, 2, std::uint16_t(length % 512));
    putWord(b, 4, std::uint16_t((length + 511) / 512));
}

// Each row breaks one rule and leaves the checks before it satisfied, since the expected detail
// names a single check. A row that changes the length, for instance, is refused for its header
// unless the header words are adjusted too.
const ModuleDefect kModuleDefects[] = {
    // MZ image
    {"one extra zero byte", nullptr, [](Bytes& b) { b.push_back(0); }, "packed or incompatible MZ load image/relocations"},
    {"one byte short", nullptr, [](Bytes& b) { b.pop_back(); }, "packed or incompatible MZ load image/relocations"},
    {"too short for a header", nullptr, [](Bytes& b) { b.resize(27); }, "MZ header"},
    {"no signature", nullptr, [](Bytes& b) { b[1] = 'X'; }, "MZ header"},
    {"over a mebibyte", nullptr, [](Bytes& b) { b.resize(0x100001); }, "MZ header"},
    {"zero pages", nullptr, [](Bytes& b) { putWord(b, 4, 0); }, "MZ image length"},
    {"last page of 512", nullptr, [](Bytes& b) { putWord(b, 2, 512); }, "MZ image length"},
    {"another header size", nullptr, [](Bytes& b) { putWord(b, 8, 0x56C0 / 16 + 1); },
     "packed or incompatible MZ load image/relocations"},
    {"relocation table inside the fixed header", nullptr, [](Bytes& b) { putWord(b, 24, 27); },
     "packed or incompatible MZ load image/relocations"},
    {"relocation table past the header", nullptr, [](Bytes& b) { putWord(b, 24, 0x56C2); },
     "packed or incompatible MZ load image/relocations"},
    {"more relocations than the header holds", nullptr, [](Bytes& b) { putWord(b, 6, (0x56C0 - 0x1C) / 4 + 1); },
     "packed or incompatible MZ load image/relocations"},
    {"entry point outside the load module", nullptr, [](Bytes& b) { putWord(b, 22, 0x5100); },
     "MZ entry/allocated stack bounds"},
    {"stack beyond the allocation", nullptr,
     [](Bytes& b) {
         // Word 12 is the maximum extra allocation and word 14 the initial stack segment, both
         // counted in 16-byte paragraphs. Segment 0x5100 puts the stack base at 0x51000 from the
         // start of the load module.
         putWord(b, 12, 0);
         putWord(b, 14, 0x5100);
     },
     "MZ entry/allocated stack bounds"},
    {"maximum below minimum allocation", nullptr,
     [](Bytes& b) {
         // Word 10 is the minimum extra allocation and word 12 the maximum, so 2 and 1 contradict
         // each other.
         putWord(b, 10, 2);
         putWord(b, 12, 1);
     },
     "MZ entry/allocated stack bounds"},
    {"relocation listed twice", nullptr,
     [](Bytes& b) {
         // Copies both words of the first entry over the second. The count in the header stays
         // right, so only the duplicate can be the reason for the refusal.
         putWord(b, kRelocationTable + 4, getWord(b, kRelocationTable));
         putWord(b, kRelocationTable + 6, getWord(b, kRelocationTable + 2));
     },
     "relocation extent/duplicate"},
    {"relocation past the image", nullptr, [](Bytes& b) { putWord(b, kRelocationTable + 2, 0xFFFF); },
     "relocation extent/duplicate"},
    // string fields
    {"NUL inside a string", nullptr, [](Bytes& b) { b[startOf("CREATE_NAME") + 3] = 0; },
     "CREATE_NAME ambiguous/trailing field bytes"},
    {"missing terminator", nullptr, [](Bytes& b) { b[endOf("INN_FULL") - 1] = 'x'; }, "INN_FULL terminator"},
    {"empty string", nullptr, [](Bytes& b) { b[startOf("INN_FULL")] = 0; }, "INN_FULL empty field"},
    {"empty multi-string entry", nullptr, [](Bytes& b) { b[startOf("WEEK_DAY_STRINGS", 0)] = 0; },
     "WEEK_DAY_STRINGS empty field"},
    {"empty DAY_PLURAL (allowed only in a Russian module)", nullptr, [](Bytes& b) { b[0x5500C] = 0; },
     "DAY_PLURAL empty field"},
    {"wrong format arguments", [](EnglishDosModuleWriter& w) { w.setText("CREATE_CLASS", "Class %d"); }, nullptr,
     "CREATE_CLASS format arguments"},
    {"missing format argument", [](EnglishDosModuleWriter& w) { w.setText("CREATE_CLASS", "Class"); }, nullptr,
     "CREATE_CLASS format arguments"},
    {"bad control code", [](EnglishDosModuleWriter& w) { w.setText("INN_FULL", "\x03x"); }, nullptr, "alignment"},
    {"bad signature syntax", [](EnglishDosModuleWriter& w) { w.setText("INN_FULL", "%-5s"); }, nullptr,
     "format conversion"},
    // pointer tables
    {"segment word not the data segment", nullptr,
     [](Bytes& b) { putWord(b, fieldStart("QUEST_ITEM_NAMES") + 4 * 3 + 2, 0x481E); },
     "QUEST_ITEM_NAMES table relocation"},
    {"segment word not relocated", nullptr,
     [](Bytes& b) {
         // Point the relocation of RACE_NAMES[0] elsewhere (at the byte after).
         const std::uint64_t target = fieldStart("RACE_NAMES") + 2 + 1 - 0x56C0;
         // Walks the header in steps of one entry up to its end at 0x56C0, looking for the entry
         // that covers the segment word of RACE_NAMES 0.
         for (std::uint64_t e = kRelocationTable; e < 0x56C0; e += 4) {
             // An entry counts from the load module, so its place in the file is segment * 16 +
             // offset plus the header size.
             const std::uint64_t at = std::uint64_t(getWord(b, e + 2)) * 16 + getWord(b, e) + 0x56C0;
             if (at == fieldStart("RACE_NAMES") + 2) {
                 // Any split of the address into segment and offset would do; this one keeps the
                 // low four bits as offset and the rest as segment. The entry is moved and not
                 // removed, so the relocation count still holds and the new target is no
                 // duplicate.
                 putWord(b, e, std::uint16_t(target & 0xF));
                 putWord(b, e + 2, std::uint16_t(target >> 4));
                 return;
             }
         }
     },
     "RACE_NAMES table relocation"},
    {"pointer at another string", nullptr,
     [](Bytes& b) {
         // The second entry of the table. Only its offset word moves, by one byte into the string;
         // the segment word and its relocation stay valid, so the pointer check is the one that
         // refuses.
         const std::uint64_t p = fieldStart("SEX_NAMES") + 4;
         putWord(b, p, std::uint16_t(getWord(b, p) + 1));
     },
     "SEX_NAMES pointer relationship"},
    {"pointed string ends early", nullptr, [](Bytes& b) { b[startOf("SKILL_NAMES", 4) + 2] = 0; },
     "SKILL_NAMES ambiguous table string"},
    {"pointed string runs on", nullptr, [](Bytes& b) { b[endOf("SKILL_NAMES", 17) - 1] = 'x'; },
     "SKILL_NAMES terminator"},
    {"pointed string empty", nullptr, [](Bytes& b) { b[startOf("CLASS_NAMES", 3)] = 0; }, "CLASS_NAMES empty field"},
    // buttons, script keys, key letters, windows
    {"button one pixel past the right edge", [](EnglishDosModuleWriter& w) { w.code.buttons["TITLE"][1] = {319, 0, 2, 1, 'L', 1}; },
     nullptr, "TITLE button bounds/key/paint"},
    {"button past the bottom", [](EnglishDosModuleWriter& w) { w.code.buttons["PANEL"][0].y = 190; }, nullptr,
     "PANEL button bounds/key/paint"},
    {"button of zero width", [](EnglishDosModuleWriter& w) { w.code.buttons["CHOOSER"][7].width = 0; }, nullptr,
     "CHOOSER button bounds/key/paint"},
    {"button without key", [](EnglishDosModuleWriter& w) { w.code.buttons["DIFFICULTY"][1].key = 0; }, nullptr,
     "DIFFICULTY button bounds/key/paint"},
    {"paint byte of 2", [](EnglishDosModuleWriter& w) { w.code.buttons["TITLE"][3].paint = 2; }, nullptr,
     "TITLE button bounds/key/paint"},
    {"no sentinel after the title table", nullptr, [](Bytes& b) { putWord(b, 0x4F162 + 8, 0xFFFE); }, "button table sentinel"},
    {"derived key not in its instruction", nullptr,
     [](Bytes& b) { b[VornDosText::kEndingButtonKeyOffsets[1] - 1] = 0xF2; },  // slot 2 where 3 belongs
     "Other Options button key script"},
    {"derived key zero", [](EnglishDosModuleWriter& w) { w.code.otherKeys[0] = 0; }, nullptr,
     "Other Options button key script"},
    {"key letter not in its instruction", nullptr, [](Bytes& b) { b[0x1F600 - 1] = 0xB9; },
     "CLOCK_MERIDIEM character immediate"},
    {"key letter with a high byte", nullptr, [](Bytes& b) { b[0x33B04 + 1] = 1; }, "QUEST_ITEM_SUFFIX character immediate"},
    {"key letter zero", [](EnglishDosModuleWriter& w) { w.code.characters["SLOT_DIFFICULTY"][1] = 0; }, nullptr,
     "SLOT_DIFFICULTY character immediate"},
    {"window past the right edge", [](EnglishDosModuleWriter& w) { w.code.windows[47] = {281, 0, 40, 1}; }, nullptr,
     "window table bounds"},
    {"window past the bottom", [](EnglishDosModuleWriter& w) { w.code.windows[3] = {0, 1, 1, 200}; }, nullptr,
     "window table bounds"},
    // the sentinel right after each table's last x value, at the release's offsets
    {"no sentinel after the chooser table", nullptr, [](Bytes& b) { putWord(b, 0x4F19A + 2 * 16, 0); },
     "button table sentinel"},
    {"no sentinel after the difficulty table", nullptr, [](Bytes& b) { putWord(b, 0x4F690 + 2 * 2, 0); },
     "button table sentinel"},
    {"no sentinel after the panel table", nullptr, [](Bytes& b) { putWord(b, 0x4F45E + 2 * 9, 0x00FF); },
     "button table sentinel"},
    // an image whose header agrees with its size but which ends inside the texts
    {"image ending before the first field", nullptr, [](Bytes& b) { setImageLength(b, 0x55000); },
     "named field extent/count"},
    {"image one byte short of the last field", nullptr, [](Bytes& b) { setImageLength(b, 0x55D6F); },
     "named field extent/count"},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the description
// is converted: "empty string" becomes "empty_string".
INSTANTIATE_TEST_SUITE_P(All, EnglishModuleDefects, ::testing::ValuesIn(kModuleDefects),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative values, which a plain char may hold.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(DosUiModule, fieldStringsUpToTheirLimits) {
    // The longest English field holds exactly its placeholder; a paint byte of
    // 0 makes a clickable button that is not drawn.
    EnglishDosModuleWriter writer;
    writer.code.buttons["DIFFICULTY"][0].paint = 0;
    const VornDosText text(writer.build());
    EXPECT_FALSE(text.buttons("DIFFICULTY")[0].paint);
    // 0x157 = 343 bytes with the terminator leave 342 characters.
    EXPECT_EQ(text.scalar("CHARACTER_DETAILS").size(), 0x55B71u - 0x55A1Au - 1);
}

// Bytes written straight at the offsets of the supported release, not through
// the writer's notion of where things are: the reader must find them there.
void putText(Bytes& b, std::uint64_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), b.begin() + std::ptrdiff_t(at));
    b[at + text.size()] = 0;
}

TEST(DosUiModule, readsEverythingAtTheReleaseOffsets) {
    Bytes b = EnglishDosModuleWriter().build();

    // String fields: INN_FULL fills 55561-55579; the ten week-day strings
    // follow one another through 519C5-519F6, split as this test chooses.
    putText(b, 0x55561, "The inn is full, sorry!");
    // The explicit length keeps the embedded NULs: nine names of two letters and the eight NULs
    // between them are 26 bytes, and putText adds the ninth NUL.
    putText(b, 0x519C5, std::string("Mo\0Tu\0We\0Th\0Fr\0Sa\0Su\0Xa\0Xb", 26));
    // The tenth string takes what is left: 27 + 21 + 1 = 49 bytes, exactly 0x519F6 - 0x519C5.
    putText(b, 0x519C5 + 27, std::string(21, 'z'));
    // Pointer table SEX_NAMES at 50744: far pointers into the data segment
    // (offset 0x51BD7 - 0x4D890, segment 0x481D), strings at 51BD7 and 51BDC.
    EXPECT_EQ(getWord(b, 0x50744), 0x51BD7 - 0x4D890);
    // The segment counts from the load module: 0x481D * 16 + 0x56C0 = 0x4D890, the file position
    // from which the offset word is measured.
    EXPECT_EQ(getWord(b, 0x50746), 0x481D);
    EXPECT_EQ(getWord(b, 0x5074A), 0x481D);
    // Four letters and a terminator end at 0x51BDC, where the next string begins, so no stray byte
    // is left between them.
    putText(b, 0x51BD7, "Male");
    putText(b, 0x51BDC, "Female");
    EXPECT_EQ(b[0x5093A], 0);  // the empty string of CLASS_NAMES 10 and EFFECTIVENESS_NAMES 0

    // Button tables, derived keys, key letters and windows.
    const ButtonArrays title{0x4F162, 0x4F176, 0x4F17E, 0x4F186, 0x4F18E, 0x4F192};
    // A table is kept as six parallel arrays. Here the first holds 16 x words, 32 bytes up to
    // 0x4F1BA, where the sentinel word stands; the next array starts at 0x4F1BC, and the following
    // ones are 16 bytes apart, one byte per button.
    const ButtonArrays chooser{0x4F19A, 0x4F1BC, 0x4F1CC, 0x4F1DC, 0x4F1EC, 0x4F1FC};
    const ButtonArrays difficulty{0x4F690, 0x4F696, 0x4F698, 0x4F69A, 0x4F69C, 0x4F69E};
    const ButtonArrays panel{0x4F45E, 0x4F472, 0x4F47B, 0x4F484, 0x4F48D, 0x4F496};
    // Title buttons 1 and 2 are changed because the derived tables copy them: button 1 returns as
    // OTHER 1, button 2 as all three of OTHER_ENDING.
    putButton(b, title, 1, {12, 34, 56, 78, 'Z', false, 1});
    putButton(b, title, 2, {200, 150, 90, 30, 'Y', true, 2});
    putButton(b, chooser, 15, {7, 8, 9, 10, 'P', false, 15});
    putButton(b, difficulty, 1, {250, 180, 70, 20, 'H', true, 1});
    putButton(b, panel, 8, {300, 188, 20, 12, 'X', true, 8});
    // The keys of the derived buttons are single bytes inside instructions: two for OTHER, then
    // three for OTHER_ENDING, in table order.
    b[0xC2D1] = 'J';
    b[0xC2EA] = 'K';
    b[0xC311] = 'E';
    b[0xC340] = 'F';
    b[0xC36E] = 'G';
    b[0x3BE63] = 'x';
    b[0x3BE68] = 'y';
    // The order in the file is not the order in the text: the first character of QUEST_ITEM_SUFFIX
    // lies five bytes behind the second. CLOCK_MERIDIEM below is stored the same way.
    b[0x33B09] = '1';
    b[0x33B04] = '2';
    b[0x20540] = 'E';
    b[0x20545] = 'H';
    b[0x1F600] = 'A';
    b[0x1F5FB] = 'P';
    // Windows are four arrays of 48 words for x, y, width and height. Each array takes 96 bytes,
    // 0x60, which is the distance between the four bases; window 10 is 20 bytes into each.
    putWord(b, 0x3DBFE + 2 * 10, 100);
    putWord(b, 0x3DC5E + 2 * 10, 50);
    putWord(b, 0x3DCBE + 2 * 10, 120);
    putWord(b, 0x3DD1E + 2 * 10, 60);

    const VornDosText text(b);
    EXPECT_EQ(text.scalar("INN_FULL"), "The inn is full, sorry!");
    EXPECT_EQ(text.table("WEEK_DAY_STRINGS"),
              (std::vector<std::string>{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su", "Xa", "Xb", std::string(21, 'z')}));
    EXPECT_EQ(text.table("SEX_NAMES"), (std::vector<std::string>{"Male", "Female"}));

    using Button = VornDosText::Button;
    EXPECT_EQ(text.buttons("TITLE")[1], (Button{12, 34, 56, 78, 'Z', false, 1}));
    EXPECT_EQ(text.buttons("CHOOSER")[15], (Button{7, 8, 9, 10, 'P', false, 15}));
    EXPECT_EQ(text.buttons("DIFFICULTY")[1], (Button{250, 180, 70, 20, 'H', true, 1}));
    EXPECT_EQ(text.buttons("PANEL")[8], (Button{300, 188, 20, 12, 'X', true, 8}));
    EXPECT_EQ(text.buttons("OTHER")[0].key, 'J');
    // The rectangle and paint written to title button 1, but with the key K from the script in
    // place of Z.
    EXPECT_EQ(text.buttons("OTHER")[1], (Button{12, 34, 56, 78, 'K', false, 1}));
    const auto& ending = text.buttons("OTHER_ENDING");
    ASSERT_EQ(ending.size(), 3u);
    EXPECT_EQ(ending[0], (Button{200, 150, 90, 30, 'E', true, 0}));
    EXPECT_EQ(ending[1].key, 'F');
    EXPECT_EQ(ending[2].key, 'G');
    EXPECT_EQ(text.characters("FOOD_DAY_SUFFIX"), "xy");
    EXPECT_EQ(text.characters("QUEST_ITEM_SUFFIX"), "12");
    EXPECT_EQ(text.characters("SLOT_DIFFICULTY"), "EH");
    EXPECT_EQ(text.characters("CLOCK_MERIDIEM"), "AP");
    EXPECT_EQ(text.window(10), (VornDosText::Window{100, 50, 120, 60}));
}

// A field left out of the table would go unnoticed by the writer, which
// places what the table lists; the counts of the release pin it.
TEST(DosUiModule, fieldTableOfTheSupportedRelease) {
    const auto& fields = VornDosText::layout();
    ASSERT_EQ(fields.size(), 279u);
    std::size_t pointerTables = 0;
    for (const VornDosText::Field& field : fields) {
        if (!field.pointerTable) continue;
        ++pointerTables;
        // Each pointer of a table needs its expected string extent, so the two lists must have
        // equal length.
        EXPECT_EQ(VornDosText::targets(field.name).size(), field.count) << field.name;
    }
    EXPECT_EQ(pointerTables, 30u);
    // The order of the list is pinned as well. It is not the order in the file: the last name here
    // is MILLIONS_FORMAT, while EXCHANGE_WITH_WHOM reaches furthest into the image.
    EXPECT_EQ(fields.front().name, "CREATE_ROSTER_FULL");
    EXPECT_EQ(fields.back().name, "MILLIONS_FORMAT");
    EXPECT_EQ(VornDosText::targets("UMBRANE_MUSIC").size(), 42u);
    // An extent of one byte is a terminator alone, an empty string. Two tables share this one.
    EXPECT_EQ(VornDosText::targets("EFFECTIVENESS_NAMES")[0], (VornDosText::Extent{0x5093A, 0x5093B}));
    EXPECT_EQ(VornDosText::targets("CLASS_NAMES")[10], (VornDosText::Extent{0x5093A, 0x5093B}));
}

TEST(DosUiModule, anImageMayEndWhereTheLastFieldEnds) {
    Bytes b = EnglishDosModuleWriter().build();
    // One byte less is refused, as the last row of the defect table shows, so the two tests
    // together fix the limit.
    setImageLength(b, 0x55D70);  // end of EXCHANGE_WITH_WHOM
    const VornDosText text(b);
    EXPECT_EQ(text.scalar("EXCHANGE_WITH_WHOM").size(), 0x55D70u - 0x55D54u - 1);
}

TEST(DosUiModule, truncatedAndDamagedModulesNeverCrash) {
    const Bytes valid = EnglishDosModuleWriter().build();
    std::size_t refused = 0;
    // The step is 8 * 512 + 3, so the cuts fall at changing places within a page. The first cut is
    // an empty module.
    for (std::size_t length = 0; length < valid.size(); length += 4099) {
        Bytes cut(valid.begin(), valid.begin() + std::ptrdiff_t(length));
        try {
            VornDosText text(cut);
        } catch (const std::invalid_argument&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0u);

    // A seeded generator keeps failures reproducible.
    std::mt19937 random(20240611);
    for (int round = 0; round < 120; ++round) {
        Bytes damaged = valid;
        const int flips = 1 + int(random() % 8);
        for (int k = 0; k < flips; ++k) damaged[random() % damaged.size()] = std::uint8_t(random());
        // Random hits rarely land in the first 28 bytes of an image this large, so every third
        // round, 40 of the 120, aims one there.
        if (round % 3 == 0) {
            // damage the header too, where sizes and counts live
            damaged[random() % 28] = std::uint8_t(random());
        }
        // Either outcome is fine, because a changed byte may lie where the reader does not look.
        // Only another exception or a crash fails the test.
        try {
            VornDosText text(damaged);
        } catch (const std::invalid_argument&) {
        }
    }
    for (int round = 0; round < 40; ++round) {
        // At least a whole fixed header, at most 4123 bytes. That is far too short to reach the
        // text fields, so refusal is certain whatever the random bytes say.
        Bytes noise(28 + random() % 4096);
        for (auto& b : noise) b = std::uint8_t(random());
        // With the signature in place the noise gets past that first test, and its random sizes
        // and counts have to be examined.
        noise[0] = 'M';
        noise[1] = 'Z';
        EXPECT_THROW(VornDosText text(noise), std::invalid_argument);
    }
}

}  // namespace
}  // namespace kestrin
