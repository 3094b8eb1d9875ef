// Event texts: the two resource names by map, the order and conditions of the
// three reads, splitting, index access, and the 32-byte mirror table with its
// refusals, from literal bytes and from seeded random tables.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "events/event_texts.h"
#include "support/events/event_file.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::EventResourceRead;
using fixtures::EventResources;
using fixtures::MirrorEntry;

// Below 100 the number is padded to four digits after "aaze" (99 gives aaze0099), and from 100 on
// it follows "aazex" unpadded (123 gives aazex123). The large name is "aaze2" plus at least three
// digits, so 1 gives aaze2001 and 1000 widens it to aaze21000. The cases sit on both sides of
// those changes.
TEST(EventTexts, resourceNamesFollowTheMapNumber) {
    const struct {
        std::uint16_t number;
        const char* name;
        const char* large;
    } cases[] = {
        {1, "aaze0001.txt", "aaze2001.txt"},     {99, "aaze0099.txt", "aaze2099.txt"},
        {100, "aazex100.txt", "aaze2100.txt"},   {123, "aazex123.txt", "aaze2123.txt"},
        {1000, "aazex1000.txt", "aaze21000.txt"},
    };
    for (const auto& c : cases) {
        // Both sides must give the same two names. The side therefore has to reach the resource
        // reader separately, since it cannot be read back from a name.
        for (const VornSide side : {VornSide::Hollin, VornSide::Umbrane}) {
            EXPECT_EQ(VornEventTextLoader::resourceNameForMap({side, c.number}), c.name);
            EXPECT_EQ(VornEventTextLoader::largeResourceNameForMap({side, c.number}), c.large);
        }
    }
    // Map 0 and a side cast from 2 are refused by both functions, instead of being formatted into
    // a plausible name such as aaze0000.txt.
    for (const VornMapIdentity& identity :
         {VornMapIdentity{VornSide::Hollin, 0}, VornMapIdentity{static_cast<VornSide>(2), 5}}) {
        EXPECT_EQ(test::thrownBy([&] { VornEventTextLoader::resourceNameForMap(identity); }),
                  "Map resources: not supported yet");
        EXPECT_EQ(test::thrownBy([&] { VornEventTextLoader::largeResourceNameForMap(identity); }),
                  "Map resources: not supported yet");
    }
}

// The type of the first argument picks the constructor, and each has its own message for an empty
// reader. The empty second reader is not what is refused here: largeTextsAndMirrorsMayBeMissing
// constructs loaders with one.
TEST(EventTexts, constructionAndRefusedMapsReadNothing) {
    EXPECT_EQ(test::thrownBy([] { VornEventTextLoader(VornSideResourceReader{}, VornResourceReader{}); }),
              "Missing side resource reader");
    EXPECT_EQ(test::thrownBy([] { VornEventTextLoader(VornResourceReader{}, VornResourceReader{}); }),
              "Event text resource reader is absent");
    EventResources resources;
    const VornEventTextLoader loader(resources.sideReader(), resources.plainReader());
    // The identity has to be checked before the first read, which the empty log on the next line
    // proves.
    EXPECT_THROW(loader.load({VornSide::Umbrane, 0}), std::invalid_argument);
    EXPECT_TRUE(resources.reads().empty());
}

TEST(EventTexts, loadsAllThreeResourcesInOrder) {
    EventResources resources;
    // The empty middle string must keep its place, or "Go" would move from index 2 to 1. The
    // vornmirr.txt entry is a decoy: an Umbrane map must take umbrmirr.txt.
    resources.put(VornSide::Umbrane, "aazex123.txt", fixtures::eventTexts({"Hail", "", "Go"}, false))
        .put(VornSide::Umbrane, "aaze2123.txt", fixtures::eventTexts({"Large"}))
        .put("umbrmirr.txt", fixtures::mirrorTable({{.name = "Oasis", .map = 7, .x = 3, .y = -2, .direction = 1}}))
        .put("vornmirr.txt", fixtures::mirrorTable({{}}));
    const VornEventTextLoader loader(resources.sideReader(), resources.plainReader());
    const VornEventTextFile file = loader.load({VornSide::Umbrane, 123});

    VornEventTextFile expected;
    expected.identity = {VornSide::Umbrane, 123};
    expected.resourceName = "aazex123.txt";
    expected.present = true;
    expected.strings = {"Hail", "", "Go"};
    expected.mirrors = {{"Oasis", 7, 3, -2, 1}};
    expected.largeResourceName = "aaze2123.txt";
    expected.largePresent = true;
    expected.largeStrings = {"Large"};
    // Comparing the whole value also catches a field that the loader fills wrongly or leaves
    // unset, not just the ones probed below.
    EXPECT_EQ(file, expected);
    // Both texts go through the side reader and so carry the side. The mirror table goes through
    // the plain reader, which records none.
    const std::vector<EventResourceRead> reads{
        {"aazex123.txt", VornSide::Umbrane}, {"aaze2123.txt", VornSide::Umbrane}, {"umbrmirr.txt", std::nullopt}};
    EXPECT_EQ(resources.reads(), reads);

    ASSERT_NE(file.stringAt(2), nullptr);
    EXPECT_EQ(*file.stringAt(2), "Go");
    EXPECT_EQ(file.stringAt(3), nullptr);
    EXPECT_EQ(*file.largeStringAt(0), "Large");
    EXPECT_EQ(file.largeStringAt(1), nullptr);
    // The largest index must fail the bounds check without wrapping. Written as index + 1 <= size,
    // the check would compute 0 and let it through.
    EXPECT_EQ(file.stringAt(UINT64_MAX), nullptr);
}

// The large texts and a mirror table are both available, so their absence from the result can only
// come from the loader stopping after the first read. Both resource names are still filled in,
// while the present flags keep their defaults.
TEST(EventTexts, absentOrdinaryTextsStopTheLoad) {
    EventResources resources;
    resources.put("aaze2001.txt", fixtures::eventTexts({"Large"})).put("vornmirr.txt", fixtures::mirrorTable({{}}));
    const VornEventTextFile file =
        VornEventTextLoader(resources.plainReader(), resources.plainReader()).load({VornSide::Hollin, 1});
    VornEventTextFile expected;
    expected.identity = {VornSide::Hollin, 1};
    expected.resourceName = "aaze0001.txt";
    expected.largeResourceName = "aaze2001.txt";
    EXPECT_EQ(file, expected);
    EXPECT_EQ(resources.readNames(), std::vector<std::string>{"aaze0001.txt"});
}

TEST(EventTexts, largeTextsAndMirrorsMayBeMissing) {
    EventResources resources;
    resources.put("aaze0001.txt", fixtures::eventTexts({"A"}));
    // An empty mirror reader means the third read is skipped, not that the load fails. The log
    // therefore ends with the two text names.
    const VornEventTextFile withoutMirrorReader =
        VornEventTextLoader(resources.plainReader(), VornResourceReader{}).load({VornSide::Hollin, 1});
    EXPECT_TRUE(withoutMirrorReader.present);
    EXPECT_FALSE(withoutMirrorReader.largePresent);
    EXPECT_TRUE(withoutMirrorReader.largeStrings.empty());
    EXPECT_EQ(resources.readNames(), (std::vector<std::string>{"aaze0001.txt", "aaze2001.txt"}));

    // This time the mirror reader exists but has no table to give, which also yields an empty
    // list. The log still holds the two reads of the load above, so only its last entry is
    // checked.
    const VornEventTextFile withoutTable =
        VornEventTextLoader(resources.plainReader(), resources.plainReader()).load({VornSide::Hollin, 1});
    EXPECT_EQ(withoutTable.strings, std::vector<std::string>{"A"});
    EXPECT_TRUE(withoutTable.mirrors.empty());
    EXPECT_EQ(resources.readNames().back(), "vornmirr.txt");

    // An empty resource is present and holds no string.
    resources.put("aaze0002.txt", {});
    const VornEventTextFile empty =
        VornEventTextLoader(resources.plainReader(), VornResourceReader{}).load({VornSide::Hollin, 2});
    EXPECT_TRUE(empty.present);
    EXPECT_TRUE(empty.strings.empty());
}

// The 33 bytes are one whole record and one byte more. All of them are 1, so the first name has no
// NUL either. Getting the size message shows that the size is checked before any name, and that
// load passes the refusal on.
TEST(EventTexts, malformedMirrorTablesFailTheLoad) {
    EventResources resources;
    resources.put("aaze0001.txt", fixtures::eventTexts({"A"})).put("vornmirr.txt", std::vector<std::uint8_t>(33, 1));
    const VornEventTextLoader loader(resources.plainReader(), resources.plainReader());
    EXPECT_EQ(test::thrownBy([&] { loader.load({VornSide::Hollin, 1}); }), "Malformed mirror destination table");
}

// Pins the record layout without the fixture's encoder: the name in bytes 0 to 27, then map, x, y
// and direction in one byte each. Only the map is unsigned, so 0xFF reads as 255 at byte 28 but as
// -1 at byte 29.
TEST(EventTexts, mirrorRecordsFromLiteralBytes) {
    std::vector<std::uint8_t> record(32, 0);
    const std::string name = "Sky Gate";
    std::copy(name.begin(), name.end(), record.begin());
    record[20] = 'q';  // after the NUL: ignored
    record[28] = 0xFF;
    record[29] = 0xFF;
    record[30] = 0x80;
    record[31] = 0x7F;
    EXPECT_EQ(VornEventTextLoader::parseMirrors(record),
              (std::vector<VornMirrorDestination>{{"Sky Gate", 255, -1, -128, 127}}));
    // Checks the encoder against the same literal bytes. Without this, a layout mistake shared by
    // mirrorTable and the parser would go unseen in the tests that build their tables with it.
    EXPECT_EQ(fixtures::mirrorTable({{.name = "Sky Gate", .map = 255, .x = -1, .y = -128, .direction = 127,
                                      .fill = 0}}),
              (std::vector<std::uint8_t>{'S', 'k', 'y', ' ', 'G', 'a', 't', 'e', 0, 0, 0, 0, 0, 0, 0, 0,
                                         0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 255, 255, 128, 127}));
}

TEST(EventTexts, mirrorTableSizesAndNameLimits) {
    // Twenty-seven characters and the NUL exactly fill the 28-byte name field. One more character
    // leaves no room for the NUL, which is the last case below.
    const std::string longest(27, 'n');
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* refusal;  // null: accepted
        std::size_t count;
    } cases[] = {
        {{}, nullptr, 0},
        {std::vector<std::uint8_t>(31, 0), "Malformed mirror destination table", 0},
        {std::vector<std::uint8_t>(33, 0), "Malformed mirror destination table", 0},
        {fixtures::mirrorTable({{.name = longest}, {.name = "", .fill = 'x'}}), nullptr, 2},
        {fixtures::mirrorTable({{}, {.name = std::string(28, 'n'), .terminated = false}}),
         "Unterminated mirror destination name", 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].refusal) {
            // thrownBy compares only the text, so the exception type needs its own check and the
            // parser runs twice.
            EXPECT_THROW(VornEventTextLoader::parseMirrors(cases[i].bytes), std::invalid_argument);
            EXPECT_EQ(test::thrownBy([&] { VornEventTextLoader::parseMirrors(cases[i].bytes); }), cases[i].refusal);
        } else {
            EXPECT_EQ(VornEventTextLoader::parseMirrors(cases[i].bytes).size(), cases[i].count);
        }
    }
    // Index 3 is the accepted table of two records, so it must follow any reordering of the cases.
    // The second name is empty although 'x' fills the rest of its field, because reading stops at
    // the NUL in its first byte.
    const auto parsed = VornEventTextLoader::parseMirrors(cases[3].bytes);
    EXPECT_EQ(parsed[0].name, longest);
    EXPECT_EQ(parsed[1].name, "");
}

// Three records make 96 bytes, cut here at every length from 0 to 95. Only 0, 32 and 64 are whole
// records and give 0, 1 and 2 destinations; a cut at any other length must be refused, not rounded
// down.
TEST(EventTexts, everyTruncatedMirrorTableIsRefusedOrAPrefix) {
    const std::vector<MirrorEntry> entries{{.name = "North Gate", .map = 3, .x = 1},
                                           {.name = "Ruins", .map = 200, .y = -5, .fill = 'r'},
                                           {.name = std::string(27, 'w'), .direction = 2}};
    const std::vector<std::uint8_t> whole = fixtures::mirrorTable(entries);
    const auto all = VornEventTextLoader::parseMirrors(whole);
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const auto cut = [](const auto& v, std::size_t n) {
            return std::vector(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
        };
        EventResources resources;
        // The ordinary text has to exist, even if empty, because the loader stops before the
        // mirror table when it is absent.
        resources.put("aaze0001.txt", {}).put("vornmirr.txt", cut(whole, size));
        const VornEventTextLoader loader(resources.plainReader(), resources.plainReader());
        if (size % 32 != 0) {
            EXPECT_EQ(test::thrownBy([&] { loader.load({VornSide::Hollin, 1}); }),
                      "Malformed mirror destination table");
        } else {
            EXPECT_EQ(loader.load({VornSide::Hollin, 1}).mirrors, cut(all, size / 32));
        }
    }
}

TEST(EventTexts, randomMirrorTablesEndOnlyInTheirErrors) {
    // Seeded so that a failure replays.
    std::mt19937 random(9202);
    int parsed = 0;
    for (int i = 0; i < 4000; ++i) {
        // About a third of the tables get any length from 0 to 99, most of which fail the size
        // check. The others hold 0 to 3 whole records, so parsing goes on to the names.
        std::vector<std::uint8_t> bytes(random() % 3 == 0 ? random() % 100 : 32 * (random() % 4));
        for (auto& b : bytes) {
            // Extra zeros make it very likely that a name ends within its 28 bytes. Uniform bytes
            // would leave many names unterminated and few tables accepted.
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
        }
        EventResources resources;
        // The same bytes also serve as both texts, so the splitter meets arbitrary input too. An
        // exception other than invalid_argument would escape the catch and fail the test.
        resources.put("aaze0001.txt", bytes).put("aaze2001.txt", bytes).put("vornmirr.txt", bytes);
        const VornEventTextLoader loader(resources.plainReader(), resources.plainReader());
        try {
            const VornEventTextFile file = loader.load({VornSide::Hollin, 1});
            ++parsed;
            EXPECT_EQ(file.mirrors.size(), bytes.size() / 32);
            for (const VornMirrorDestination& d : file.mirrors) {
                EXPECT_LT(d.name.size(), 28u);
            }
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(std::string(e.what()) == "Malformed mirror destination table" ||
                        std::string(e.what()) == "Unterminated mirror destination name")
                << e.what();
        }
    }
    // Keeps the test from passing idly: if nearly every table were refused, the checks on accepted
    // ones would hardly run.
    EXPECT_GT(parsed, 100);
}

}  // namespace
}  // namespace kestrin
