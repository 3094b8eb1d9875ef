// Event file parser: records in file order with their following byte, the two
// refusals at the offending record's offset, and random input.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "events/event_format.h"
#include "support/events/event_file.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands byte vectors to VornEventFormat::parse and compares the records or the refusal message. A
// record is a length byte that does not count itself, five fixed bytes and the parameters, so it
// takes length + 1 bytes and its length is never below 5. Offsets point at the length byte, and
// nextByte repeats the byte after the record, or is empty at the end of the file.
TEST(EventFormat, smallestRecordFromLiteralBytes) {
    const auto records = VornEventFormat::parse(Bytes{0x05, 0x01, 0x02, 0x03, 0x00, 0x14});
    ASSERT_EQ(records.size(), 1u);
    const VornEventRecord expected{0, 5, 1, 2, 3, 0, 0x14, {}, std::nullopt};
    EXPECT_EQ(records[0], expected);
    EXPECT_TRUE(VornEventFormat::parse(Bytes{}).empty());
}

TEST(EventFormat, recordsKeepFileOrderOffsetsAndTheFollowingByte) {
    const Bytes file = fixtures::evtFile({
        {.x = 3, .y = 4, .direction = 4, .line = 0, .opcode = 0x01, .parameters = {0xAA, 0xBB}},
        {.x = 3, .y = 4, .direction = 4, .line = 1, .opcode = 0x00},
        // Unchecked values pass through: the decoder and the listing judge them.
        {.x = 15, .y = 0, .direction = 7, .line = 9, .opcode = 0x50, .parameters = {1, 2, 3}},
    });
    // Lengths 7, 5 and 8 put the records at offsets 0, 0 + 8 = 8 and 8 + 6 = 14. The first two
    // following bytes, 5 and 8, are therefore the length bytes of the records after them.
    const auto records = VornEventFormat::parse(file);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (VornEventRecord{0, 7, 3, 4, 4, 0, 0x01, {0xAA, 0xBB}, 5}));
    EXPECT_EQ(records[1], (VornEventRecord{8, 5, 3, 4, 4, 1, 0x00, {}, 8}));
    EXPECT_EQ(records[2], (VornEventRecord{14, 8, 15, 0, 7, 9, 0x50, {1, 2, 3}, std::nullopt}));

    // The following byte is part of a record's identity.
    VornEventRecord other = records[1];
    other.nextByte = 9;
    EXPECT_NE(other, records[1]);
}

TEST(EventFormat, refusesTheFirstBadRecordAtItsOffset) {
    const fixtures::EvtRecord good{.x = 1, .y = 1, .opcode = 0x14, .parameters = {0}};  // 7 bytes
    // The bad record has its length byte and five fixed bytes; the zero pushed next makes six
    // bytes present where nine are claimed.
    Bytes nineClaimedSixPresent = fixtures::evtFile({good, {.opcode = 1, .rawLength = 9}});
    nineClaimedSixPresent.push_back(0);
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {{0x04, 0x00, 0x00, 0x00, 0x00}, "maze.evt at offset 0: length below 5"},
        {fixtures::evtFile({good, {.rawLength = 0}}), "maze.evt at offset 7: length below 5"},
        {nineClaimedSixPresent, "maze.evt at offset 7: truncated record"},
        {fixtures::evtFile({good, good, {.rawLength = 6}}), "maze.evt at offset 14: truncated record"},
        {{0x05}, "maze.evt at offset 0: truncated record"},
        {{0xFF, 1, 2, 3, 4, 5}, "maze.evt at offset 0: truncated record"},
    };
    // A lone 0x05 has an acceptable length and no body, so it counts as truncated, not as too
    // short a length.
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { VornEventFormat::parse(c.bytes); }), c.message);
    }
}

TEST(EventFormat, randomInputIsSplitExactlyOrRefused) {
    std::mt19937 random(20240611);  // fixed seed: a failure replays
    for (int round = 0; round < 2000; ++round) {
        // Sizes run from 0 to 63, so empty input is tried too.
        Bytes bytes(random() % 64);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random() % 12);  // small values make lengths both fit and fail
        }
        try {
            const auto records = VornEventFormat::parse(bytes);
            std::size_t covered = 0;
            for (const auto& r : records) {
                // Each record must start where the one before it ended, which rules out gaps and
                // overlaps.
                EXPECT_EQ(r.offset, covered);
                EXPECT_EQ(r.parameters.size() + 5, r.length);
                covered += r.length + 1u;
            }
            // The records must also use up the input, so a leftover tail cannot be dropped in
            // silence.
            EXPECT_EQ(covered, bytes.size());
        } catch (const std::runtime_error& e) {
            // rfind with position 0 matches only at the start, so this is a prefix check.
            EXPECT_EQ(std::string(e.what()).rfind("maze.evt at offset ", 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace kestrin
