// The material names file, the first half's quest-item counters and game
// flags in maze.pty, and event texts: accepted layouts, every refusal message, and the limits.
#include <gtest/gtest.h>

#include "data/material_names.h"
#include "data/party_prefixes.h"
#include "model/mutation_watch.h"
#include "support/data/error_text.h"
#include "support/data/small_formats.h"

namespace kestrin {
namespace {

using test::Bytes;
using test::MaterialNamesFile;
using test::MazePrefix;
using test::messageOf;
using Result = VornMaterialNameParseResult;

TEST(MaterialNames, loadsTheDefaultFile) {
    // The builder ends each of the 131 names with a zero byte, entry 0 included.
    const Bytes bytes = MaterialNamesFile().build();
    // Literal: an empty entry 0, then "Material 1" ends at byte 11.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[11], 0);
    const Result result = parseVornMaterialNames(bytes, VornLanguage::english);
    EXPECT_EQ(result.status, Result::Loaded);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.names[0], "");
    EXPECT_EQ(result.names[1], "Material 1");
    EXPECT_EQ(result.names[130], "Material 130");
}

// One edit to the default file and its outcome. The expected status is not stored; it follows from
// message, so an empty message means that the file must load.
struct NamesCase {
    const char* what;
    // Works on a fresh default file, so a case needs to state only what differs from a valid one.
    std::function<void(MaterialNamesFile&)> edit;
    VornLanguage language;
    std::string message;  // empty: loaded
};

// The pairs sit on either side of a limit: 63 bytes load and 64 do not; 130 entries are too few
// and 132 too many. Entry 0 may be a single space in Russian but not in English, and a tab is
// refused even in Russian.
TEST(MaterialNames, reportsTheFirstFaultInFileOrder) {
    const std::vector<NamesCase> cases = {
        {"63-byte name", [](MaterialNamesFile& f) { f.names[5] = std::string(63, 'a'); }, VornLanguage::english, ""},
        {"64-byte name", [](MaterialNamesFile& f) { f.names[5] = std::string(64, 'a'); }, VornLanguage::english,
         "mae.vrn contains a material name longer than 63 bytes"},
        {"Russian space entry", [](MaterialNamesFile& f) { f.names[0] = " "; }, VornLanguage::russian, ""},
        {"English space entry", [](MaterialNamesFile& f) { f.names[0] = " "; }, VornLanguage::english,
         "mae.vrn entry zero must be structurally empty"},
        {"Russian tab entry", [](MaterialNamesFile& f) { f.names[0] = "\t"; }, VornLanguage::russian,
         "mae.vrn entry zero must be structurally empty"},
        {"spaces only", [](MaterialNamesFile& f) { f.names[7] = "   "; }, VornLanguage::english,
         "mae.vrn contains an empty required material name"},
        {"130 entries", [](MaterialNamesFile& f) { f.names.pop_back(); }, VornLanguage::english,
         "mae.vrn is truncated before its 131st terminator"},
        {"132 entries", [](MaterialNamesFile& f) { f.names.push_back("x"); }, VornLanguage::english,
         "mae.vrn has trailing data after entry 130"},
        // A long name wins over an empty one, which is reported last.
        {"empty then long", [](MaterialNamesFile& f) { f.names[3] = ""; f.names[9] = std::string(70, 'a'); },
         VornLanguage::english, "mae.vrn contains a material name longer than 63 bytes"},
    };
    for (const NamesCase& c : cases) {
        MaterialNamesFile file;
        c.edit(file);
        const Result result = parseVornMaterialNames(file.build(), c.language);
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(result.status, c.message.empty() ? Result::Loaded : Result::Malformed) << c.what;
        if (!c.message.empty()) {
            // A refused file must leave no names behind, not even those that were read before the
            // fault, so a caller cannot end up with half a list.
            for (const std::string& name : result.names) EXPECT_EQ(name, "") << c.what;
        }
    }
}

TEST(MaterialNames, limitsTheFileAndEndsOfUnterminatedNames) {
    const Bytes bytes = MaterialNamesFile().build();
    // Zeros after the last entry are trailing data; past 8,192 bytes the
    // size is refused before anything is read.
    Bytes padded = bytes;
    // Exactly 8,192 bytes passes the size check, which is why the complaint is about trailing
    // data. The one byte added next makes 8,193, and the size message takes its place.
    padded.resize(8192, 0);
    EXPECT_EQ(parseVornMaterialNames(padded, VornLanguage::english).message,
              "mae.vrn has trailing data after entry 130");
    padded.push_back(0);
    EXPECT_EQ(parseVornMaterialNames(padded, VornLanguage::english).message,
              "mae.vrn exceeds the 8,192-byte material-name limit");

    // The last entry unterminated: 64 bytes is too long, 63 is truncated.
    Bytes open64 = bytes;
    // Removes the final terminator, which leaves the last name open at the end of the file.
    open64.pop_back();
    // "Material 130" has 12 characters, so 52 more make 64. Length is judged before the absent
    // terminator, so a name that is already too long is reported as such.
    open64.insert(open64.end(), 64 - std::string("Material 130").size(), 'x');
    EXPECT_EQ(parseVornMaterialNames(open64, VornLanguage::english).message,
              "mae.vrn contains a material name longer than 63 bytes");
    // With 63 bytes the open name is within the limit, and only the absent terminator is left to
    // report.
    open64.pop_back();
    EXPECT_EQ(parseVornMaterialNames(open64, VornLanguage::english).message,
              "mae.vrn is truncated before its 131st terminator");
    // An empty file is no special case: it is one without its terminators.
    EXPECT_EQ(parseVornMaterialNames(Bytes{}, VornLanguage::english).message,
              "mae.vrn is truncated before its 131st terminator");
}

TEST(MaterialNames, fillsAFileOfExactlyTheLimit) {
    MaterialNamesFile file;
    // A 62-character name takes 63 bytes with its terminator, while entry 0 takes one byte. The
    // extra character below brings the last name to 63, so the file meets the name limit and the
    // size limit at once.
    for (std::size_t n = 1; n <= 130; ++n) file.names[n] = std::string(62, 'a');
    // 1 + 130 × 63 = 8,191 bytes; one more byte on the last name makes 8,192.
    file.names[130] += 'b';
    const Bytes bytes = file.build();
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(parseVornMaterialNames(bytes, VornLanguage::english).status, Result::Loaded);
}

TEST(MaterialNames, trimsAndShowsUnprintableBytes) {
    MaterialNamesFile file;
    // The space in front and the carriage return behind are both dropped. The return must go
    // before unprintable bytes are replaced, or the name would end in a question mark.
    file.names[1] = " Iron\r";
    // A tab inside the name is not trimmed; it is shown as a question mark.
    file.names[2] = "a\tb";
    file.names[3] = "\xE0x";
    file.names[4] = "\x7F";
    // Only the space is trimmed. The control byte remains and is shown as a question mark, so the
    // name does not count as empty.
    file.names[5] = "\x01 ";
    const Result english = parseVornMaterialNames(file.build(), VornLanguage::english);
    ASSERT_EQ(english.status, Result::Loaded);
    EXPECT_EQ(english.names[1], "Iron");
    EXPECT_EQ(english.names[2], "a?b");
    EXPECT_EQ(english.names[3], "?x");
    EXPECT_EQ(english.names[4], "?");
    EXPECT_EQ(english.names[5], "?");
    const Result russian = parseVornMaterialNames(file.build(), VornLanguage::russian);
    // Russian keeps bytes such as 0xE0, which English shows as a question mark. 0x7F is replaced
    // in both languages.
    EXPECT_EQ(russian.names[3], "\xE0x");
    EXPECT_EQ(russian.names[4], "?");
}

TEST(QuestItems, readsTheFirst35CountersOfTheFirstHalf) {
    MazePrefix prefix;
    // Values from 200 up do not fit a signed byte, so a parser that sign-extended them would not
    // return 200 and 234.
    for (std::size_t k = 0; k < prefix.questCounters.size(); ++k)
        prefix.questCounters[k] = static_cast<std::uint8_t>(200 + k);
    // Makes the file longer than the 782 bytes needed, so there is room for a byte after the last
    // counter.
    prefix.size = 800;
    Bytes bytes = prefix.build();
    // Offset 747 + 35 = 782 is where a 36th counter would be. If the parser read on, this 9 would
    // turn up in counts[35], which is checked for zero below.
    bytes[782] = 9;  // past the prefix: not a counter
    // Literal: counter 0 at offset 747, counter 34 at 781.
    EXPECT_EQ(bytes[747], 200);
    EXPECT_EQ(bytes[781], 234);

    // A watch over every address sees the parser's stores.
    VornMutationWatch watch;
    // Starts at address 1 with a length of UINTPTR_MAX - 1, so the end is UINTPTR_MAX and the sum
    // does not wrap around.
    watch.add(reinterpret_cast<const void*>(std::uintptr_t{1}), UINTPTR_MAX - 1);
    const VornQuestItems items = VornQuestItemFormat::parseHollin(bytes);
    // The watch must be added before parsing: it turns dirty because the counters are stored
    // through a type that reports writes.
    EXPECT_TRUE(watch.isDirty());
    EXPECT_EQ(items.counts[0].get(), 200u);
    EXPECT_EQ(items.counts[34].get(), 234u);
    // The result has slots beyond the 35 that the first half fills; these must read zero.
    for (std::size_t k = 35; k < 85; ++k) EXPECT_EQ(items.counts[k].get(), 0u) << k;

    // 782 bytes is the smallest accepted length, as counter 34 sits in the last byte, 781. One
    // byte less is refused as a whole, without returning the counters that are still there.
    bytes.resize(782);
    EXPECT_EQ(VornQuestItemFormat::parseHollin(bytes).counts[34].get(), 234u);
    bytes.pop_back();
    EXPECT_EQ(messageOf([&] { VornQuestItemFormat::parseHollin(bytes); }),
              "maze.pty truncated before complete Hollin quest-item prefix (782 bytes required)");
}

TEST(GameFlags, readsTheFirstHalfsFlagsMostSignificantBitFirst) {
    MazePrefix prefix;
    // 256 flags take 32 bytes from offset 659, so 659 + 32 = 691 is the shortest file that holds
    // them all.
    prefix.size = 691;
    Bytes bytes = prefix.build();
    bytes[659] = 0x80;
    // The lowest bit of the last byte is flag 31 × 8 + 7 = 255. The count of two below shows that
    // no other flag is set along with these.
    bytes[690] = 0x01;
    const auto flags = VornGameFlagsFormat::parseHollin(bytes);
    EXPECT_TRUE(flags[0]);
    EXPECT_TRUE(flags[255]);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 2);

    // The same bit in the first byte is flag 7, not flag 0, which fixes the bit order.
    bytes[659] = 0x01;
    EXPECT_TRUE(VornGameFlagsFormat::parseHollin(bytes)[7]);
    EXPECT_FALSE(VornGameFlagsFormat::parseHollin(bytes)[0]);

    // Flag 100 is bit 4 from the top of byte 12: offset 671, mask 0x08. The builder does the
    // packing here, so this also checks that it agrees with the parser.
    prefix.flags[100] = true;
    prefix.size = 782;
    EXPECT_TRUE(VornGameFlagsFormat::parseHollin(prefix.build())[100]);

    bytes.pop_back();
    EXPECT_EQ(messageOf([&] { VornGameFlagsFormat::parseHollin(bytes); }),
              "maze.pty has 690 bytes; at least 691 are required");
    EXPECT_EQ(messageOf([&] { VornGameFlagsFormat::parseHollin(Bytes{}); }),
              "maze.pty has 0 bytes; at least 691 are required");
}

// A zero byte ends a text and does not separate two: "A" plus a zero is one text, and a lone zero
// is one empty text. Bytes after the last zero still form a text, and no input gives no texts.
// High and control bytes pass through unchanged, unlike in the material names.
TEST(EventTexts, splitsAtEveryZeroByte) {
    const std::vector<std::pair<Bytes, std::vector<std::string>>> cases = {
        {Bytes{'A', 0, 0, 'B'}, {"A", "", "B"}},
        {Bytes{'A', 0}, {"A"}},
        {Bytes{}, {}},
        {Bytes{0}, {""}},
        {Bytes{0xE0, 0x01, 0}, {"\xE0\x01"}},
    };
    for (const auto& [bytes, texts] : cases) EXPECT_EQ(VornEventTextFormat::parse(bytes), texts);
}

}  // namespace
}  // namespace kestrin
