// Event file loading: resource names by map, the reader slots and what reaches
// them, absent and empty resources, parser failures under the resource's
// name, and whole files (valid, truncated at every byte, random) through the
// loader, the script, the decoder and the listing.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <stdexcept>

#include "events/event_decoder.h"
#include "events/event_diagnostics.h"
#include "events/event_script.h"
#include "support/events/event_file.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::EventResourceRead;
using fixtures::EventResources;
using fixtures::EvtKey;

// Drives the event loader over in-memory resources and checks what comes out at each stage. A map
// identity becomes a resource name, the reader passed to the loader fetches the bytes, and the
// parser turns them into records inside a VornEventFile. Some tests carry that file on into a
// script, whose records the decoder reads one at a time and the diagnostics print as text. The
// resource fixture logs its reads, so tests can also prove which name and side were asked for, or
// that nothing was asked.
constexpr VornMapIdentity kLoaderHollin1{VornSide::Hollin, 1};

// A file of several opcode families; the key of each record differs.
std::vector<fixtures::EvtRecord> loaderSampleRecords() {
    // The order matters as much as the content, because tests address these records by index. The
    // fall at index 4 is given no last operand, so the record after it must stay the one-parameter
    // teleport whose length byte the decoder borrows.
    return {
        fixtures::evtDisplay({3, 9, 1, 0}, 0x01, 2),
        fixtures::evtNpc({3, 9, 1, 1}, 1, 2, 0, 2, 4),
        fixtures::evtCondition({4, 4, 4, 0}, 0x08, 0x10, 70000, 3),
        fixtures::evtPairs({4, 4, 4, 1}, 0x14, {{0x19, 300}, {5, 1}}),
        fixtures::evtFallToMap({5, 5, 0, 0}, 1, -2, 3, std::nullopt),
        fixtures::evtTeleport({6, 6, 2, 0}, 0x07, 0, 0, 0),
        fixtures::evtGotoRandom({7, 7, 4, 0}, {1, 2, 3}),
    };
}

TEST(EventLoader, resourceNamesFollowTheMapNumber) {
    // Below 100 the number is padded to four digits after "maze"; from 100 on the prefix becomes
    // "mazex" and the number is written unpadded, so 99 gives maze0099 and 100 gives mazex100. The
    // side does not enter the name, and 65535 is the largest 16-bit map number.
    const struct {
        VornMapIdentity identity;
        const char* name;
    } cases[] = {
        {{VornSide::Hollin, 1}, "maze0001.evt"},     {{VornSide::Umbrane, 99}, "maze0099.evt"},
        {{VornSide::Hollin, 100}, "mazex100.evt"},   {{VornSide::Umbrane, 123}, "mazex123.evt"},
        {{VornSide::Hollin, 1000}, "mazex1000.evt"}, {{VornSide::Hollin, 65535}, "mazex65535.evt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VornEventLoader::resourceNameForMap(c.identity), c.name);
    }
}

TEST(EventLoader, unsupportedMapsAreRefusedBeforeAnyRead) {
    EventResources resources;
    // Map 0 has a resource under its would-be name, so its refusal cannot be put down to a missing
    // file.
    resources.put("maze0000.evt", {}).put("maze0001.evt", {});
    const VornEventLoader loader(resources.sideReader());
    // Map number 0 is refused on both sides, and the value 2 stands for a side that is neither
    // Hollin nor Umbrane.
    for (const VornMapIdentity& identity : {VornMapIdentity{VornSide::Hollin, 0}, VornMapIdentity{VornSide::Umbrane, 0},
                                           VornMapIdentity{static_cast<VornSide>(2), 1}}) {
        EXPECT_EQ(test::thrownBy([&] { VornEventLoader::resourceNameForMap(identity); }),
                  "Map resources: not supported yet");
        EXPECT_THROW(loader.load(identity), std::invalid_argument);
    }
    // An empty log shows that load checks the identity before it calls the reader.
    EXPECT_TRUE(resources.reads().empty());
}

TEST(EventLoader, emptyReadersAreRefused) {
    // Both constructors reject an empty function at once, so a loader that exists has something to
    // call. The two messages differ to tell which kind of reader was missing.
    EXPECT_EQ(test::thrownBy([] { VornEventLoader{VornSideResourceReader{}}; }), "Missing side resource reader");
    EXPECT_EQ(test::thrownBy([] { VornEventLoader{VornResourceReader{}}; }), "Missing EVT resource reader");
    EXPECT_THROW(VornEventLoader{VornResourceReader{}}, std::invalid_argument);
}

TEST(EventLoader, theSideReaderGetsTheFilesSideAndThePlainReaderTheNameAlone) {
    EventResources resources;
    // The resource is stored for Umbrane alone, so the Hollin load and the sideless load below
    // must both miss it although the name is the same.
    resources.put(VornSide::Umbrane, "maze0099.evt", fixtures::evtFile({fixtures::evtDisplay({}, 0x01, 5)}));
    const VornEventFile umbrane = VornEventLoader(resources.sideReader()).load({VornSide::Umbrane, 99});
    EXPECT_TRUE(umbrane.present);
    ASSERT_EQ(umbrane.records.size(), 1u);
    EXPECT_EQ(umbrane.records[0].parameters, std::vector<std::uint8_t>{5});
    // The same name on the other side is another resource.
    const VornEventFile hollin = VornEventLoader(resources.sideReader()).load({VornSide::Hollin, 99});
    EXPECT_FALSE(hollin.present);
    EXPECT_FALSE(VornEventLoader(resources.plainReader()).load({VornSide::Umbrane, 99}).present);
    // One log serves all three loaders, in call order. The plain reader's entry has no side, since
    // that reader receives only the name.
    const std::vector<EventResourceRead> expected{
        {"maze0099.evt", VornSide::Umbrane}, {"maze0099.evt", VornSide::Hollin}, {"maze0099.evt", std::nullopt}};
    EXPECT_EQ(resources.reads(), expected);
}

TEST(EventLoader, absentAndEmptyResources) {
    EventResources resources;
    resources.put("mazex123.evt", {});
    const VornEventLoader loader(resources.plainReader());
    // A resource the reader does not find is a normal result: the file keeps its identity and
    // name, present is false and there are no records. Zero bytes also give no records but leave
    // present true, so callers must test present, not the record count, to tell the two apart.
    const VornEventFile absent = loader.load({VornSide::Umbrane, 7});
    EXPECT_EQ(absent, (VornEventFile{{VornSide::Umbrane, 7}, "maze0007.evt", false, {}}));
    const VornEventFile empty = loader.load({VornSide::Hollin, 123});
    EXPECT_EQ(empty, (VornEventFile{{VornSide::Hollin, 123}, "mazex123.evt", true, {}}));
}

TEST(EventLoader, parserFailuresCarryTheResourceName) {
    EventResources resources;
    // The first file promises seven bytes after its length byte and holds three. In the second,
    // the display record has length 6 and so fills offsets 0 to 6; the bad length of 4 therefore
    // sits at offset 7. Five is the minimum because X, Y, direction, line and opcode are all
    // counted.
    resources.put("maze0001.evt", {0x07, 0x01, 0x02, 0x03})
        .put("mazex100.evt", fixtures::evtFile({fixtures::evtDisplay({}, 0x01, 1), {.rawLength = 4}}));
    const VornEventLoader loader(resources.sideReader());
    // The message has two layers: the parser's own text, which says "maze.evt" for any file, and
    // the real resource name put in front of it by the loader.
    EXPECT_EQ(test::thrownBy([&] { loader.load(kLoaderHollin1); }),
              "maze0001.evt: maze.evt at offset 0: truncated record");
    EXPECT_THROW(loader.load(kLoaderHollin1), std::runtime_error);
    EXPECT_EQ(test::thrownBy([&] { loader.load({VornSide::Hollin, 100}); }),
              "mazex100.evt: maze.evt at offset 7: length below 5");
}

TEST(EventLoader, aReadersExceptionPassesUnchanged) {
    const VornEventLoader loader(
        VornResourceReader([](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
            // std::out_of_range is a logic_error, not a runtime_error, so a loader that wrapped
            // reader failures the way it wraps parser failures would fail both the type check and
            // the message check.
            throw std::out_of_range("archive refused " + name);
        }));
    EXPECT_THROW(loader.load(kLoaderHollin1), std::out_of_range);
    EXPECT_EQ(test::thrownBy([&] { loader.load(kLoaderHollin1); }), "archive refused maze0001.evt");
}

TEST(EventLoader, listingOfALoadedScript) {
    EventResources resources;
    resources.put("maze0001.evt", {0x07, 0x03, 0x09, 0x01, 0x00, 0x14, 0x01, 0x0A});
    const VornEventScript script(VornEventLoader(resources.sideReader()).load(kLoaderHollin1));
    // The listing is compared as one exact string, so any change to labels, spacing or blank lines
    // in the format has to be made here too.
    EXPECT_EQ(VornEventDiagnostics::format(script),
              "Mapa: 1 (Hollin)\nRecurso: maze0001.evt\nPresente: sim\nRegistros: 1\n\n"
              "@0 length=7 X=3 Y=9 dir=East(1) line=0\nopcode=0x14 GiveMulti\nparams=01 0A\n\n"
              "Duplicatas exatas: 0\n");
    EXPECT_EQ(script.findInstructionIndex(3, 9, VornDirection::East, 0), 0u);
}

TEST(EventLoader, loadedRecordsDecodeWithTheirFollowingBytes) {
    EventResources resources;
    resources.put("maze0001.evt", fixtures::evtFile(loaderSampleRecords()));
    const VornEventScript script(VornEventLoader(resources.sideReader()).load(kLoaderHollin1));
    ASSERT_EQ(script.records().size(), 7u);
    const auto decode = [&](std::size_t i) {
        // std::get throws if the decoder returned its error alternative, so an undecodable record
        // fails the test instead of being compared.
        return std::get<VornDecodedEventInstruction>(VornEventDecoder::decode(script.records()[i], {})).instruction;
    };
    // 70000 does not fit in 16 bits and 300 in the next check does not fit in a byte, so a decoder
    // that narrowed either value would be caught. The two pairs given to GiveMulti come back as
    // three, the last filled with zeros.
    EXPECT_EQ(decode(2), (VornEventKind{VornEventConditional{VornEventComparison::If1, 0x10, 70000, 3}}));
    EXPECT_EQ(decode(3), (VornEventKind{VornEventGiveMulti{{{{0x19, 300}, {5, 1}, {0, 0}}}}}));
    // The short fall takes the next record's length byte: 5 + 1 for the mirror teleport.
    EXPECT_EQ(decode(4), (VornEventKind{VornEventFallToMap{{1, -2, 3, 6}}}));
    EXPECT_EQ(decode(5), (VornEventKind{VornEventTeleportAndExit{0, 0, 0}}));
    // The record's direction byte is 4, yet a lookup facing West finds it. Comparing addresses
    // proves that the script returns its own stored record and not a copy.
    EXPECT_EQ(script.findInstruction(7, 7, VornDirection::West, 0), &script.records()[6]);
}

TEST(EventLoader, everyTruncationEndsInTheTruncatedRecordError) {
    const std::vector<std::uint8_t> whole = fixtures::evtFile(loaderSampleRecords());
    const std::vector<VornEventRecord> all = VornEventFormat::parse(whole);
    // The full size is left out, so each cut loses at least one byte and the last record is never
    // complete.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EventResources resources;
        resources.put("maze0001.evt", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)});
        const VornEventLoader loader(resources.sideReader());
        // The records that end within the cut, and the one the cut falls into.
        std::size_t complete = 0;
        // A record takes its length plus one bytes. The first has length 6, so cuts of 1 to 6
        // bytes fail at offset 0, a cut of 7 loads one record, and a cut of 8 fails at offset 7.
        while (complete < all.size() && all[complete].offset + all[complete].length + 1 <= size) {
            ++complete;
        }
        // When the cut falls exactly between two records, or at size 0, the next record's offset
        // equals the size and nothing is truncated: the file loads with the records before it.
        if (complete < all.size() && all[complete].offset < size) {
            EXPECT_EQ(test::thrownBy([&] { loader.load(kLoaderHollin1); }),
                      "maze0001.evt: maze.evt at offset " + std::to_string(all[complete].offset) +
                          ": truncated record");
            continue;
        }
        const VornEventFile file = loader.load(kLoaderHollin1);
        ASSERT_EQ(file.records.size(), complete);
        for (std::size_t i = 0; i < complete; ++i) {
            VornEventRecord expected = all[i];
            // Only the last surviving record differs from the full parse, because the byte that
            // followed it is gone; earlier ones still see their neighbour's length byte.
            if (i + 1 == complete) {
                expected.nextByte.reset();  // the cut file ends here
            }
            EXPECT_EQ(file.records[i], expected);
        }
    }
}

TEST(EventLoader, randomFilesEndOnlyInTheParsersErrors) {
    // regex_match must cover the whole message, so extra text or a third kind of parser error
    // fails.
    const std::regex refusal("maze0001\\.evt: maze\\.evt at offset [0-9]+: (length below 5|truncated record)");
    // Seeded so that a failure replays.
    std::mt19937 random(9201);
    int loaded = 0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<std::uint8_t> bytes(random() % 64);
        for (auto& b : bytes) {
            // Mostly plausible lengths, so that many files load.
            b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 12);
        }
        EventResources resources;
        resources.put("maze0001.evt", bytes);
        try {
            const VornEventScript script(VornEventLoader(resources.sideReader()).load(kLoaderHollin1));
            ++loaded;
            VornEventDecodeContext context;
            context.map = kLoaderHollin1;
            context.resource = script.resourceName;
            for (const VornEventRecord& r : script.records()) {
                // Decoding may refuse a record, but it has to do so through the returned variant
                // with a message. An exception thrown here would either miss the regex below or,
                // if not a runtime_error, escape the test.
                const auto result = VornEventDecoder::decode(r, context);
                if (const auto* e = std::get_if<VornEventDecodeError>(&result)) {
                    EXPECT_FALSE(e->message.empty());
                }
            }
            EXPECT_FALSE(VornEventDiagnostics::format(script).empty());
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::regex_match(e.what(), refusal)) << e.what();
        }
    }
    // Guards against a run where nearly everything is refused and the decoder is hardly exercised.
    // Empty files alone, about one in 64 or some 62 of the 4000, would not be expected to reach
    // this count.
    EXPECT_GT(loaded, 100);
}

}  // namespace
}  // namespace kestrin
