// Event script: lookup by key with the any-facing wildcard in file order, the
// refused facing, and the repeated-key report.
#include <gtest/gtest.h>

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
    EXPECT_EQ(script.findInstruction(1, 1, VornDirection::West, 0), &script.records[3]);
    EXPECT_EQ(script.findInstruction(1, 1, VornDirection::East, 0), nullptr);
    EXPECT_EQ(test::thrownBy([&] { script.findInstructionIndex(5, 7, static_cast<VornDirection>(4), 0); }),
              "invalid physical Event direction");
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
