// Event script: lookup by key with the any-facing wildcard in file order, the
// refused facing, the fetch's other-direction mark, the index against a plain
// scan of many records, the read-only records, and the repeated-key report.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>

#include "events/event_script.h"
#include "support/events/event_file.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;

VornEventScript scriptOf(const std::vector<EvtRecord>& records) {
    return VornEventScript(VornEventFile{{VornSide::Hollin, 1}, "maze0001.evt", true,
                                         VornEventFormat::parse(fixtures::evtFile(records))});
}

TEST(EventScript, lookupTakesTheFirstMatchOfFacingOrWildcard) {
    const VornEventScript script = scriptOf({
        {.x = 5, .y = 7, .direction = 4, .line = 0, .opcode = 0x0E},  // offset 0
        {.x = 5, .y = 7, .direction = 2, .line = 0, .opcode = 0x12},  // offset 6
        {.x = 5, .y = 7, .direction = 2, .line = 1, .opcode = 0x12},  // offset 12
        {.x = 1, .y = 1, .direction = 3, .line = 0, .opcode = 0x12},  // offset 18
    });
    for (int facing = 0; facing < 4; ++facing) {
        EXPECT_EQ(script.findInstructionIndex(5, 7, static_cast<VornDirection>(facing), 0), 0u);
    }
    EXPECT_EQ(script.findInstructionIndex(5, 7, VornDirection::South, 1), 2u);
    EXPECT_EQ(script.findInstructionIndex(5, 7, VornDirection::North, 1), std::nullopt);
    EXPECT_EQ(script.findInstruction(1, 1, VornDirection::West, 0), &script.records()[3]);
    EXPECT_EQ(script.findInstruction(1, 1, VornDirection::East, 0), nullptr);
    EXPECT_EQ(test::thrownBy([&] { script.findInstructionIndex(5, 7, static_cast<VornDirection>(4), 0); }),
              "invalid physical Event direction");
}

TEST(EventScript, fetchMarksAnotherDirectionOnlyBeforeTheMatch) {
    const VornEventScript script = scriptOf({
        {.x = 5, .y = 7, .direction = 1, .line = 0, .opcode = 0x12},
        {.x = 9, .y = 9, .direction = 0, .line = 0, .opcode = 0x12},
        {.x = 5, .y = 7, .direction = 2, .line = 0, .opcode = 0x12},
        {.x = 5, .y = 7, .direction = 3, .line = 0, .opcode = 0x12},
    });
    struct Case {
        std::uint8_t facing;
        VornEventFetch expected;
    };
    const Case cases[] = {
        {1, {0, false}},             // the first record of the key
        {2, {2, true}},              // east's record came before
        {3, {3, true}},
        {0, {std::nullopt, true}},   // no match, yet other directions exist
        {4, {std::nullopt, true}},   // a facing byte the interpreter may carry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script.fetch(5, 7, c.facing, 0), c.expected) << int{c.facing};
    }
    EXPECT_EQ(script.fetch(5, 7, 1, 1), VornEventFetch{});
    EXPECT_EQ(script.fetch(9, 9, 0, 0), (VornEventFetch{1, false}));
}

// Thousands of records of few keys, many repeated, in shuffled order: every
// fetch the index answers equals a scan in file order.
TEST(EventScript, indexedFetchEqualsAScanInFileOrder) {
    std::mt19937 random(0x5EED);  // fixed: the same records on every run
    std::vector<EvtRecord> records;
    for (int i = 0; i < 3000; ++i) {
        records.push_back({.x = static_cast<std::uint8_t>(random() % 4),
                           .y = static_cast<std::uint8_t>(random() % 3),
                           .direction = static_cast<std::uint8_t>(random() % 6),
                           .line = static_cast<std::uint8_t>(random() % 8),
                           .opcode = 0x12});
    }
    const VornEventScript script = scriptOf(records);
    for (std::uint8_t x = 0; x < 5; ++x) {
        for (std::uint8_t y = 0; y < 4; ++y) {
            for (std::uint8_t line = 0; line < 9; ++line) {
                for (std::uint8_t facing = 0; facing < 6; ++facing) {
                    VornEventFetch scanned;
                    for (std::size_t i = 0; i < script.records().size(); ++i) {
                        const VornEventRecord& r = script.records()[i];
                        if (r.x != x || r.y != y || r.line != line) continue;
                        if (r.direction == facing || r.direction == 4) {
                            scanned.index = i;
                            break;
                        }
                        scanned.otherDirection = true;
                    }
                    ASSERT_EQ(script.fetch(x, y, facing, line), scanned)
                        << int{x} << "," << int{y} << " line " << int{line} << " facing " << int{facing};
                }
            }
        }
    }
}

// The index trusts the records for the script's life, so nothing can write
// them: neither as a member nor through the reader.
template <typename Script>
concept eventScriptRecordsWritable = requires(Script& script) { script.records.push_back(VornEventRecord{}); } ||
                                     requires(Script& script) { script.records().push_back(VornEventRecord{}); };
static_assert(!eventScriptRecordsWritable<VornEventScript>);

// A script changes only as a whole: an assigned one searches its new records.
TEST(EventScript, anAssignedScriptIsSearchedByItsNewRecords) {
    VornEventScript script = scriptOf({{.x = 1, .y = 1, .direction = 0, .line = 0, .opcode = 0x12}});
    script = scriptOf({{.x = 2, .y = 1, .direction = 0, .line = 0, .opcode = 0x12},
                       {.x = 1, .y = 1, .direction = 4, .line = 0, .opcode = 0x12}});
    EXPECT_EQ(script.findInstructionIndex(2, 1, VornDirection::North, 0), 0u);
    EXPECT_EQ(script.findInstructionIndex(1, 1, VornDirection::North, 0), 1u);
    script = scriptOf({});
    EXPECT_EQ(script.findInstructionIndex(1, 1, VornDirection::North, 0), std::nullopt);
}

TEST(EventScript, duplicateKeysPointBackToTheFirstRecord) {
    const EvtRecord key{.x = 2, .y = 3, .direction = 1, .line = 0, .opcode = 0x12};
    const VornEventScript script = scriptOf({
        key,                                                          // offset 0
        {.x = 2, .y = 3, .direction = 4, .line = 0, .opcode = 0x12},  // wildcard: another key
        {.x = 2, .y = 3, .direction = 1, .line = 1, .opcode = 0x12},
        key,  // offset 18
        {.x = 9, .y = 9, .opcode = 0x12},
        key,  // offset 30
    });
    const std::vector<VornEventDuplicateKey> expected{{2, 3, 1, 0, 0, 18}, {2, 3, 1, 0, 0, 30}};
    EXPECT_EQ(script.duplicateKeys(), expected);
    EXPECT_TRUE(scriptOf({key}).duplicateKeys().empty());
}

}  // namespace
}  // namespace kestrin
