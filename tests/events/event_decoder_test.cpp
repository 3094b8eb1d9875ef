// Event decoder: the typed kinds and their operand forms, the count and
// operand errors with their exact messages, the override surplus retry, the
// town-service admission and a random sweep that must never throw.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "events/event_decoder.h"
#include "support/events/event_file.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::EvtKey;

// Feeds event records to VornEventDecoder::decode and checks the result, which holds either an
// instruction or an error. record() builds a record in memory at a fixed location, while written()
// sends records through the file writer and parser, which also fills in the byte that follows
// each. decoded() and failure() unwrap the alternative a test expects and report a test failure if
// the other one came. The tests share no state and can run in any order.
VornEventRecord record(std::uint8_t opcode, Bytes parameters) {
    // nextByte keeps its default here; a test that needs one sets it or goes through written().
    VornEventRecord r;
    r.offset = 40;
    // The length counts x, y, direction, line and opcode, five bytes, plus the parameters: three
    // parameters give 8.
    r.length = static_cast<std::uint8_t>(5 + parameters.size());
    r.x = 3;
    r.y = 9;
    r.direction = 1;
    r.line = 2;
    r.opcode = opcode;
    r.parameters = std::move(parameters);
    return r;
}

VornEventKind decoded(const VornEventRecord& r, VornEventDecodeContext context = {}) {
    const VornEventDecodeResult result = VornEventDecoder::decode(r, std::move(context));
    if (const auto* error = std::get_if<VornEventDecodeError>(&result)) {
        ADD_FAILURE() << "decode error: " << error->message;
        // Googletest's fatal assertions need a void function, so this reports and returns a
        // stand-by value. A row that expects VornEventNone still fails, through the report above.
        return VornEventNone{};
    }
    return std::get<VornDecodedEventInstruction>(result).instruction;
}

VornEventDecodeError failure(const VornEventRecord& r, VornEventDecodeContext context = {}) {
    const VornEventDecodeResult result = VornEventDecoder::decode(r, std::move(context));
    if (!std::holds_alternative<VornEventDecodeError>(result)) {
        // The cast prints the opcode as a number; a std::uint8_t would be streamed as a character.
        ADD_FAILURE() << "decoded opcode " << int(r.opcode) << " unexpectedly";
        return {};
    }
    return std::get<VornEventDecodeError>(result);
}

// The records of a written file, so that each carries its following byte.
std::vector<VornEventRecord> written(const std::vector<fixtures::EvtRecord>& records) {
    return VornEventFormat::parse(fixtures::evtFile(records));
}

TEST(EventDecoder, decodesEachFamilyIntoItsKind) {
    // The rows pin how bytes are read: 0x80 becomes -128 where a field is signed, the first byte
    // of opcode 0x1F stays 255, and two-byte values are low byte first, so 0x34 0x12 gives 0x1234.
    // Counts differ as well: opcode 0x30 counts its own byte, so 3 means two targets, while 0x38
    // does not, so 2 means two. An Npc with 2 as its fourth byte may lack the fifth, which becomes
    // 0.
    const struct {
        VornEventRecord record;
        VornEventKind expected;
    } cases[] = {
        {record(0x00, {1, 2, 3}), VornEventNone{}},
        {record(0x2F, {}), VornEventNone{}},
        {record(0x0E, {}), VornEventRemove{}},
        {record(0x3A, {}), VornEventEndWorld{}},
        {record(0x03, {7}), VornEventDisplay{VornEventDisplayKind::DoorTextLarge, 7, std::nullopt}},
        {record(0x32, {7}), VornEventDisplay{VornEventDisplayKind::DisplayLarge, 7, std::nullopt}},
        {record(0x31, {4, 9}), VornEventDisplay{VornEventDisplayKind::DisplayBottomTwoLines, 9, 4}},
        {record(0x05, {1, 2, 3, 4, 5}), VornEventNpc{{1, 2, 3, 4, 5}}},
        {record(0x05, {1, 2, 3, 2}), VornEventNpc{{1, 2, 3, 2, 0}}},
        {record(0x07, {5, 0xFF, 0x80}), VornEventTeleportAndExit{5, -1, -128}},
        {record(0x07, {0, 9, 9, 9, 9}), VornEventTeleportAndExit{0, 0, 0}},
        {record(0x1F, {0xFF, 2, 3}), VornEventTeleportAndContinue{255, 2, 3}},
        {record(0x0B, {0xFF, 0xFE, 1}), VornEventMoveObject{255, -2, 1}},
        {record(0x10, {2, 0x80, 3, 0xAA}), VornEventSpawn{2, -128, 3, 0xAA}},
        {record(0x13, {0xFF, 1, 4, 15}), VornEventAlterMap{-1, 1, 4, 15}},
        {record(0x15, {1, 2, 3, 4}), VornEventConfirmWord{{1, 2, 3, 4}, 0x15, 0}},
        {record(0x37, {1, 2, 3, 4}), VornEventConfirmWord{{1, 2, 3, 0}, 0x37, 4}},
        {record(0x16, {0x34, 0x12, 6}), VornEventDamage{0x1234, 6}},
        {record(0x17, {10, 0xFF, 3}), VornEventJumpRandom{{10, -1, 3}}},
        {record(0x18, {4, 0x14}), VornEventAlterEvent{4, 0x14}},
        {record(0x19, {0xFE, 5, 2}), VornEventCallEvent{-2, 5, 2}},
        {record(0x20, {3, 8}), VornEventWhoWill{{3, 8}}},
        {record(0x21, {6, 0xF6}), VornEventRandomDamage{6, -10, std::nullopt}},
        {record(0x21, {0, 20, 7}), VornEventRandomDamage{0, 20, 7}},
        {record(0x23, {1, 0xFF, 0x10}), VornEventAlterCellFlag{1, -1, 0x10}},
        {record(0x2A, {3, 0xFF}), VornEventIfMapFlag{3, -1}},
        {record(0x2C, {70, 1}), VornEventGiveEnchanted{{70, 1}, {}}},
        {record(0x2C, {10, 1, 2, 3}), VornEventGiveEnchanted{{10, 1}, {2, 3}}},
        {record(0x2D, {0xFB}), VornEventItemType{-5}},
        {record(0x30, {1}), VornEventChooseNumeric{{}}},
        {record(0x30, {3, 4, 0xFF}), VornEventChooseNumeric{{4, -1}}},
        {record(0x38, {2, 5, 0x80}), VornEventGotoRandom{{5, -128}}},
        {record(0x33, {1, 2}), VornEventExchangeObjects{1, 2}},
        {record(0x3B, {1}), VornEventFlipWorld{1}},
        {record(0x3C, {60, 0x10, 0x27, 0x01, 0x02}), VornEventCdSpeech{60, 0x2710, 0x0201}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.record.opcode));
        EXPECT_EQ(decoded(c.record), c.expected);
    }
}

TEST(EventDecoder, valueWidthFollowsTheActionCode) {
    const EvtKey key{};
    // The code byte sets the width of the value after it: four bytes for 0x10, two for 0x19, one
    // for 0x05. With the code and the target byte a condition thus takes 6, 4 or 3 bytes. The
    // three pairs of the 0x14 row take 5, 3 and 2, which makes 10. Pairs that are left out decode
    // as zeros.
    const struct {
        fixtures::EvtRecord record;
        std::size_t bytes;
        VornEventKind expected;
    } cases[] = {
        {fixtures::evtCondition(key, 0x08, 0x10, 0x12345678, 4), 6,
         VornEventConditional{VornEventComparison::If1, 0x10, 0x12345678, 4}},
        {fixtures::evtCondition(key, 0x09, 0x19, 0xBEEF, 5), 4,
         VornEventConditional{VornEventComparison::If2, 0x19, 0xBEEF, 5}},
        {fixtures::evtCondition(key, 0x0A, 0x05, 0xFE, 6), 3,
         VornEventConditional{VornEventComparison::If3, 0x05, 0xFE, 6}},
        {{.opcode = 0x1B, .parameters = {0x64, 1, 0, 0, 0x80}}, 5, VornEventSetVar{0x64, 0x80000001}},
        {fixtures::evtPairs(key, 0x14, {{0x22, 70000}, {0x6A, 300}, {5, 9}}), 10,
         VornEventGiveMulti{{{{0x22, 70000}, {0x6A, 300}, {5, 9}}}}},
        {fixtures::evtPairs(key, 0x0C, {{5, 1}}), 2, VornEventTakeOrGive{{{{5, 1}, {0, 0}, {0, 0}}}}},
        {fixtures::evtPairs(key, 0x26, {}), 0, VornEventTakeOrGiveTest{}},
    };
    for (const auto& c : cases) {
        const auto records = written({c.record});
        ASSERT_EQ(records.size(), 1u);
        // Checking the written size first shows whether a mismatch comes from the writer's widths
        // or from the decoder.
        ASSERT_EQ(records[0].parameters.size(), c.bytes);
        EXPECT_EQ(decoded(records[0]), c.expected);
    }
    // Pinned bytes, in case the writer shares a wrong width with the decoder.
    EXPECT_EQ(decoded(record(0x08, {0x10, 0x78, 0x56, 0x34, 0x12, 4})),
              (VornEventKind{VornEventConditional{VornEventComparison::If1, 0x10, 0x12345678, 4}}));
}

TEST(EventDecoder, countErrorsNameTheBoundThatWasCrossed) {
    // Where a range is allowed, too few bytes report the lower bound and too many the upper:
    // opcode 0x21 gives 2 for one byte and 3 for four. The bound can depend on the first byte.
    // Opcode 0x08 without any reports 1, since the width is unknown until the code is read; code
    // 0x10 then needs 6 and code 0x19 needs 4. Opcode 0x2C wants two bytes when the first is 70
    // and at least three when it is 10.
    const struct {
        VornEventRecord record;
        std::uint64_t expected;
    } cases[] = {
        {record(0x2F, {1}), 0},
        {record(0x01, {}), 1},
        {record(0x31, {1}), 2},
        {record(0x05, {1, 2, 3, 4}), 5},
        {record(0x05, {1, 2, 3, 2, 5, 6}), 5},
        {record(0x07, {}), 1},
        {record(0x07, {5, 1, 2, 3}), 3},
        {record(0x08, {}), 1},
        {record(0x08, {0x10, 1, 2}), 6},
        {record(0x08, {0x19, 1, 2, 3, 4}), 4},
        {record(0x1B, {0x23, 1}), 3},
        {record(0x21, {1}), 2},
        {record(0x21, {1, 2, 3, 4}), 3},
        {record(0x2C, {70}), 2},
        {record(0x2C, {10, 1}), 3},
        {record(0x2C, {1, 2, 3, 4, 5}), 4},
        {record(0x30, {3, 1}), 3},
        {record(0x38, {}), 1},
        {record(0x38, {2, 1}), 3},
        {record(0x34, {1, 2}), 3},
        {record(0x34, {1, 2, 3, 4, 5}), 4},
        {record(0x3C, {1, 2, 3}), 5},
        {record(0x12, {0}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.record.opcode));
        const VornEventDecodeError e = failure(c.record);
        EXPECT_EQ(e.kind, VornEventDecodeErrorKind::MalformedInstruction);
        EXPECT_EQ(e.expectedParameterBytes, c.expected);
        EXPECT_EQ(e.parameterBytes, c.record.parameters.size());
        EXPECT_EQ(e.message, "expected " + std::to_string(c.expected) + " parameter bytes, found " +
                                 std::to_string(c.record.parameters.size()));
    }
}

TEST(EventDecoder, pairAndOperandErrorsCarryTheirMessages) {
    using K = VornEventDecodeErrorKind;
    // In the first row code 0x10 needs four value bytes and two are left, so pair 1 is cut short;
    // in the second, pair 1 takes 5 and 1, and code 0x19 then finds one byte of two. Several
    // operand rows sit one past a value accepted above: direction 5 after 4, wall 16 after 15,
    // damage type 7 after 6, track 61 after 60. Opcodes appear in decimal in the messages, so 0x25
    // reads 37.
    const struct {
        VornEventRecord record;
        K kind;
        const char* message;
    } cases[] = {
        {record(0x0C, {0x10, 1, 2}), K::MalformedInstruction, "truncated TakeOrGive pair 1, found 3 parameter bytes"},
        {record(0x1C, {5, 1, 0x19, 1}), K::MalformedInstruction,
         "truncated TakeOrGive pair 2, found 4 parameter bytes"},
        {record(0x14, Bytes(16, 1)), K::MalformedInstruction,
         "extra bytes after third TakeOrGive pair, found 16 parameter bytes"},
        {record(0x13, {0, 0, 5, 0}), K::UnsupportedOperand, "AlterMap direction or wall is outside its cell encoding"},
        {record(0x13, {0, 0, 0, 16}), K::UnsupportedOperand, "AlterMap direction or wall is outside its cell encoding"},
        {record(0x16, {1, 0, 7}), K::UnsupportedOperand, "Damage type is not supported yet"},
        {record(0x21, {7, 1}), K::UnsupportedOperand, "Damage type is not supported yet"},
        {record(0x30, {0}), K::UnsupportedOperand, "ChooseNumeric count outside 1..9 is not supported yet"},
        {record(0x30, {10}), K::UnsupportedOperand, "ChooseNumeric count outside 1..9 is not supported yet"},
        {record(0x38, {0}), K::UnsupportedOperand, "GotoRandom count zero is not supported yet"},
        {record(0x3B, {2}), K::UnsupportedOperand, "FlipWorld side outside 0..1 is not supported yet"},
        {record(0x3C, {61, 0, 0, 0, 0}), K::UnsupportedOperand, "CD speech track is outside 0..60"},
        {record(0x0D, {}), K::UnsupportedOpcode, "opcode 13 is outside the supported decoder subset"},
        {record(0x25, {1, 2}), K::UnsupportedOpcode, "opcode 37 is outside the supported decoder subset"},
        {record(0x36, {1}), K::UnsupportedOpcode, "opcode 54 is outside the supported decoder subset"},
        {record(0x3D, {}), K::UnsupportedOpcode, "opcode 61 is outside the supported decoder subset"},
        {record(0xFF, {}), K::UnsupportedOpcode, "opcode 255 is outside the supported decoder subset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const VornEventDecodeError e = failure(c.record);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.message, c.message);
        // An expected count belongs to count errors alone; the retry for replaced opcodes depends
        // on its absence here.
        EXPECT_FALSE(e.expectedParameterBytes.has_value());
        EXPECT_EQ(e.parameterBytes, c.record.parameters.size());
    }
}

TEST(EventDecoder, resultsCarryTheWholeSourceLocation) {
    const VornEventDecodeContext context{VornMapIdentity{VornSide::Umbrane, 12}, "maze0012.evt", 7, false, false};
    // Map, resource name and the final 7 come from the context, the rest from record(). The
    // numbers all differ, so two swapped fields would show.
    const VornEventSourceLocation expected{VornMapIdentity{VornSide::Umbrane, 12}, "maze0012.evt", 40, 3, 9, 1, 2,
                                           0x0E, 7};
    const auto ok = VornEventDecoder::decode(record(0x0E, {}), context);
    EXPECT_EQ(std::get<VornDecodedEventInstruction>(ok).source, expected);
    // An error must carry the same location as a success; the opcode is the one difference between
    // the two records.
    VornEventSourceLocation bad = expected;
    bad.opcode = 0x0D;
    EXPECT_EQ(failure(record(0x0D, {}), context).source, bad);
}

TEST(EventDecoder, shortFallTakesTheFollowingByteOrZeroAtTheEnd) {
    const EvtKey key{};
    // The instruction needs four values, and nullopt writes three. The first record then takes the
    // next record's length byte, 6, as its fourth value without consuming it, so the Display still
    // parses. The third record has its own -7 and ignores what follows; the last has nothing after
    // it and gets 0.
    const auto records = written({fixtures::evtFallToMap(key, 1, -2, 3, std::nullopt),
                                 fixtures::evtDisplay(key, 0x01, 0),  // its length byte is 6
                                 fixtures::evtFallToMap(key, 4, 5, 6, -7),
                                 fixtures::evtFallToMap(key, 7, 8, 9, std::nullopt)});
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(decoded(records[0]), (VornEventKind{VornEventFallToMap{{1, -2, 3, 6}}}));
    EXPECT_EQ(decoded(records[2]), (VornEventKind{VornEventFallToMap{{4, 5, 6, -7}}}));
    EXPECT_EQ(decoded(records[3]), (VornEventKind{VornEventFallToMap{{7, 8, 9, 0}}}));
    VornEventRecord signedNext = records[0];
    // The borrowed byte is read as signed: 0xF0 is 240 unsigned and becomes -16.
    signedNext.nextByte = 0xF0;
    EXPECT_EQ(decoded(signedNext), (VornEventKind{VornEventFallToMap{{1, -2, 3, -16}}}));
}

TEST(EventDecoder, replacedOpcodeForgivesOnlyASurplus) {
    VornEventDecodeContext replaced;
    replaced.opcodeReplaced = true;
    // CallEvent takes 3 bytes; the original record carried 5.
    const VornEventRecord surplus = record(0x19, {1, 2, 3, 4, 5});
    // The first attempt reports 3 expected and 5 found; the record is then cut to three bytes and
    // decoded again, dropping 4 and 5.
    EXPECT_EQ(decoded(surplus, replaced), (VornEventKind{VornEventCallEvent{1, 2, 3}}));
    const VornEventDecodeError plain = failure(surplus);
    EXPECT_EQ(plain.expectedParameterBytes, 3u);
    EXPECT_EQ(plain.parameterBytes, 5u);

    // Cutting cannot supply a missing byte, so a shortage stays an error even with the flag set.
    const VornEventDecodeError shortage = failure(record(0x19, {1, 2}), replaced);
    EXPECT_EQ(shortage.message, "expected 3 parameter bytes, found 2");

    // The retry decodes the cut record in full: its value checks still hold.
    const VornEventDecodeError operand = failure(record(0x16, {1, 0, 9, 9}), replaced);
    EXPECT_EQ(operand.message, "Damage type is not supported yet");
    // Four bytes went in, but the error counts the three left after the cut, where the type 9 is
    // refused.
    EXPECT_EQ(operand.parameterBytes, 3u);
    // Pair errors set no expected count, so there is no retry.
    EXPECT_EQ(failure(record(0x14, Bytes(8, 1)), replaced).message,
              "extra bytes after third TakeOrGive pair, found 8 parameter bytes");
}

TEST(EventDecoder, townServiceAdmission) {
    const auto context = [](std::optional<VornMapIdentity> map, bool admitted) {
        VornEventDecodeContext c;
        c.map = map;
        c.serviceEventAdmitted = admitted;
        return c;
    };
    const auto at = [](std::uint8_t service, std::uint8_t x) {
        VornEventRecord r = record(0x11, {service});
        r.x = x;
        return r;
    };
    const VornMapIdentity hollin85{VornSide::Hollin, 85};
    const VornMapIdentity hollin18{VornSide::Hollin, 18};
    const VornMapIdentity umbrane18{VornSide::Umbrane, 18};
    // Services 0 and 12 need no map, and service 4 passes without one when the context admits it.
    // Others depend on side and number together: 6 is accepted on Hollin 85 and refused on Umbrane
    // 85, and 13 is accepted on Umbrane 98 and refused on Hollin 98. Service 10 is tried at x 9
    // and x 2, which is why at() sets the column.
    const struct {
        VornEventRecord record;
        VornEventDecodeContext context;
        bool accepted;
    } cases[] = {
        {at(12, 0), context(std::nullopt, false), true},
        {at(0, 0), context(std::nullopt, false), true},
        {at(4, 0), context(std::nullopt, true), true},
        {at(4, 0), context(hollin85, false), false},
        {at(6, 0), context(hollin85, false), true},
        {at(6, 0), context(VornMapIdentity{VornSide::Umbrane, 85}, false), false},
        {at(7, 0), context(std::nullopt, false), false},
        // Entrance scene 10 on Hollin map 18 exists for every column.
        {at(10, 9), context(hollin18, false), true},
        {at(10, 2), context(hollin18, false), true},
        {at(10, 9), context(umbrane18, false), false},
        {at(10, 9), context(std::nullopt, false), false},
        {at(13, 0), context(VornMapIdentity{VornSide::Umbrane, 98}, false), true},
        {at(13, 0), context(VornMapIdentity{VornSide::Hollin, 98}, false), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto result = VornEventDecoder::decode(cases[i].record, cases[i].context);
        if (cases[i].accepted) {
            // The assertion ends the test here on a mismatch, before std::get would throw on the
            // wrong alternative.
            ASSERT_TRUE(std::holds_alternative<VornDecodedEventInstruction>(result));
            EXPECT_EQ(std::get<VornDecodedEventInstruction>(result).instruction,
                      (VornEventKind{VornEventTownService{cases[i].record.parameters[0]}}));
        } else {
            ASSERT_TRUE(std::holds_alternative<VornEventDecodeError>(result));
            const auto& e = std::get<VornEventDecodeError>(result);
            EXPECT_EQ(e.kind, VornEventDecodeErrorKind::UnsupportedOperand);
            EXPECT_EQ(e.message, "Town service is not supported yet");
        }
    }
}

TEST(EventDecoder, randomRecordsAlwaysGiveAValue) {
    // Seeded so a failure replays.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Opcodes up to 0x3F go past 0x3C, the highest one decoded above, so unsupported ones are
        // drawn too. Parameter counts run from 0 to 11; the fill value does not matter, as the
        // loop below overwrites it.
        VornEventRecord r = record(static_cast<std::uint8_t>(random() % 0x40),
                                   Bytes(random() % 12, static_cast<std::uint8_t>(random())));
        for (auto& b : r.parameters) {
            b = static_cast<std::uint8_t>(random());
        }
        // About half the records get no following byte, so a short fall meets both cases.
        if (random() % 2) {
            r.nextByte = static_cast<std::uint8_t>(random());
        }
        VornEventDecodeContext context;
        // Map numbers 0 to 99 take in 18, 85 and 98, on which the town service cases turn.
        context.map = VornMapIdentity{static_cast<VornSide>(random() % 3), static_cast<std::uint16_t>(random() % 100)};
        context.opcodeReplaced = random() % 2;
        context.serviceEventAdmitted = random() % 2;
        const auto result = VornEventDecoder::decode(r, context);
        // Either alternative is acceptable, and an error must have a message. An exception from
        // decode would leave the loop and fail the test.
        if (const auto* e = std::get_if<VornEventDecodeError>(&result)) {
            EXPECT_FALSE(e->message.empty());
        }
    }
}

}  // namespace
}  // namespace kestrin
