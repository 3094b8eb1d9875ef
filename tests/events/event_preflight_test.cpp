// Event preflight: which reachable instructions refuse a journey event before
// its first effect, how paths follow calls, returns and branches, and the
// bounds of the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/event_preflight.h"
#include "support/events/event_file.h"
#include "support/events/execution_state.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::EvtKey;
using fixtures::EvtRecord;
using Kind = VornEventExecutionErrorKind;

// A world serving the execution map (indoor unless asked) with three objects.
struct PreflightWorld {
    explicit PreflightWorld(bool outdoor = false) {
        VornMap map;
        map.side = fixtures::kExecutionMap.side;
        map.geometry.mapId = fixtures::kExecutionMap.number;
        if (outdoor) {
            // This flag is what makes the map outdoor for the preflight; without it the indoor
            // rules apply.
            map.geometry.flags2 = 0x8000;
        }
        loaders.maps[fixtures::kExecutionMap] = map;
        VornObjectFile objects;
        objects.identity = fixtures::kExecutionMap;
        objects.resourceName = "maze0003.mob";
        objects.present = true;
        // Three objects give the live indices 0 to 2, which is why ExchObj with 2 runs and with 3
        // is refused, and why MoveObj 9 finds no record.
        objects.entities.objects.resize(3);
        loaders.objects[fixtures::kExecutionMap] = objects;
        world = loaders.world();
    }

    // Runs the preflight over a new script made of these records, starting at the camera's cell
    // and the given line. An empty result means that the event may run. The value comes back as
    // the refusal's instruction count.
    std::optional<VornEventExecutionError> run(const std::vector<EvtRecord>& records, std::uint32_t line = 0,
                                               std::uint64_t value = 0) {
        const VornEventScript script = fixtures::executionScript(records);
        return preflightEvent(*world, script, camera, line, value);
    }

    // The loaders are declared before the world, so they are destroyed after it and outlast any
    // callbacks it holds into them.
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornCamera camera{fixtures::kExecutionMap, 3, 4, VornDirection::North};
};

EvtRecord preflightRaw(EvtKey key, std::uint8_t opcode, std::vector<std::uint8_t> parameters) {
    return EvtRecord{key.x, key.y, key.direction, key.line, opcode, std::move(parameters)};
}

// The bytes that hold the value depend on the action, so appendActionValue encodes it; 1440 for
// action 25, for example, cannot fit into one byte.
EvtRecord preflightSetVar(EvtKey key, std::uint8_t action, std::uint32_t value) {
    std::vector<std::uint8_t> parameters{action};
    fixtures::appendActionValue(parameters, action, value);
    return preflightRaw(key, 0x1B, parameters);
}

struct PreflightOperandCase {
    const char* name;
    EvtRecord record;
    const char* refusal;  // nullptr: the event may run
};

TEST(EventPreflight, operandChecksOfEachKind) {
    const EvtKey at{3, 4, 4, 0};
    const char* takeOrGive = "Dependent TakeOrGive effects are not supported yet";
    const char* giveMulti = "GiveMulti effect is not supported yet";
    const char* condition = "Event condition operand is not supported yet";
    const char* setVar = "SetVar mode is not supported yet";
    // Rows on both sides of a limit fix where it lies: giving 21 is refused at 60, 70 and 81 and
    // runs at 59 and 82. For 0x0C the first pair is taken and the second given. Opcode 0x1C is
    // checked on its first pair and 0x1D on its second. A value of 0 has rules of its own: taking
    // 7 with 0 is refused while taking 7 with 5 runs.
    const std::vector<PreflightOperandCase> cases = {
        {"give 21/70", fixtures::evtPairs(at, 0x0C, {{0, 0}, {21, 70}}), takeOrGive},
        {"give 21/60", fixtures::evtPairs(at, 0x0C, {{0, 0}, {21, 60}}), takeOrGive},
        {"give 21/81", fixtures::evtPairs(at, 0x0C, {{0, 0}, {21, 81}}), takeOrGive},
        {"give 21/59", fixtures::evtPairs(at, 0x0C, {{0, 0}, {21, 59}}), nullptr},
        {"give 21/82", fixtures::evtPairs(at, 0x0C, {{0, 0}, {21, 82}}), nullptr},
        {"give 13/18", fixtures::evtPairs(at, 0x0C, {{0, 0}, {13, 18}}), takeOrGive},
        {"give 13/17", fixtures::evtPairs(at, 0x0C, {{0, 0}, {13, 17}}), nullptr},
        {"give 82", fixtures::evtPairs(at, 0x0C, {{0, 0}, {82, 1}}), takeOrGive},
        {"take 104 of nothing", fixtures::evtPairs(at, 0x0C, {{104, 0}, {0, 0}}), nullptr},
        {"take 7 of nothing", fixtures::evtPairs(at, 0x0C, {{7, 0}, {0, 0}}), takeOrGive},
        {"take 8", fixtures::evtPairs(at, 0x0C, {{8, 5}, {0, 0}}), takeOrGive},
        {"take 76", fixtures::evtPairs(at, 0x0C, {{76, 5}, {0, 0}}), takeOrGive},
        {"take 7", fixtures::evtPairs(at, 0x0C, {{7, 5}, {0, 0}}), nullptr},
        {"test 0x1C first pair", fixtures::evtPairs(at, 0x1C, {{25, 1}, {0, 0}}), takeOrGive},
        {"test 0x1D reads the second pair", fixtures::evtPairs(at, 0x1D, {{25, 1}, {0, 0}}), nullptr},
        {"test 0x1D second pair", fixtures::evtPairs(at, 0x1D, {{0, 0}, {25, 1}}), takeOrGive},
        {"multi 67", fixtures::evtPairs(at, 0x14, {{67, 1}}), giveMulti},
        {"multi 66/8", fixtures::evtPairs(at, 0x14, {{66, 8}}), giveMulti},
        {"multi 66/7", fixtures::evtPairs(at, 0x14, {{66, 7}}), nullptr},
        {"multi 100/0", fixtures::evtPairs(at, 0x14, {{100, 0}}), giveMulti},
        {"multi 106/0", fixtures::evtPairs(at, 0x14, {{106, 0}}), giveMulti},
        {"multi 34/0", fixtures::evtPairs(at, 0x14, {{34, 0}}), nullptr},
        {"multi third pair 25", fixtures::evtPairs(at, 0x14, {{34, 5}, {35, 5}, {25, 1}}), giveMulti},
        {"condition 44/2", fixtures::evtCondition(at, 0x08, 44, 2, 9), condition},
        {"condition 44/1", fixtures::evtCondition(at, 0x08, 44, 1, 9), nullptr},
        {"condition 99/18", fixtures::evtCondition(at, 0x09, 99, 18, 9), condition},
        {"condition 104/30", fixtures::evtCondition(at, 0x08, 104, 30, 9), condition},
        {"condition 104/29", fixtures::evtCondition(at, 0x08, 104, 29, 9), nullptr},
        {"npc mode 3", fixtures::evtNpc(at, 0, 1, 0, 3, 0), "NPC mode is not supported yet"},
        {"npc mode 2", fixtures::evtNpc(at, 0, 1, 0, 2, 0), nullptr},
        {"setchar 8", preflightRaw(at, 0x0F, {8}), "SetChar character selection is not supported yet"},
        {"setchar 7", preflightRaw(at, 0x0F, {7}), nullptr},
        {"setchar -1", preflightRaw(at, 0x0F, {0xFF}), nullptr},
        {"spawn 107", preflightRaw(at, 0x10, {107, 1, 1, 0}), "Spawn operands are not supported yet"},
        {"spawn 106", preflightRaw(at, 0x10, {106, 1, 1, 0}), nullptr},
        {"setvar 3", preflightSetVar(at, 3, 0), setVar},
        {"setvar 84/4", preflightSetVar(at, 84, 4), setVar},
        {"setvar 84/3", preflightSetVar(at, 84, 3), nullptr},
        {"setvar 25/1440", preflightSetVar(at, 25, 1440), setVar},
        {"setvar 76/100", preflightSetVar(at, 76, 100), setVar},
        {"exchobj beyond", preflightRaw(at, 0x33, {0, 3}),
         "ExchObj index outside the live object count is not supported yet"},
        {"exchobj inside", preflightRaw(at, 0x33, {0, 2}), nullptr},
        {"moveobj missing", preflightRaw(at, 0x0B, {9, 1, 1}), "MoveObj original record is unavailable"},
        {"indoor alter cell 16", preflightRaw(at, 0x23, {16, 0, 1}), nullptr},
    };
    for (const PreflightOperandCase& test : cases) {
        PreflightWorld world;
        const auto refusal = world.run({test.record});
        if (test.refusal == nullptr) {
            // gtest evaluates the streamed message when the check fails, so refusal->message is
            // read just when there is a refusal to read.
            EXPECT_FALSE(refusal) << test.name << ": " << refusal->message;
            continue;
        }
        // The checks below read through the optional, so an unexpected pass has to end the test
        // here; the rows after it are then not run.
        ASSERT_TRUE(refusal) << test.name;
        EXPECT_EQ(refusal->kind, Kind::UnsupportedOperand) << test.name;
        EXPECT_EQ(refusal->message, test.refusal) << test.name;
    }
}

TEST(EventPreflight, refusalCarriesTheInstructionAndTheValueGiven) {
    PreflightWorld world;
    const auto refusal = world.run({fixtures::evtCondition({3, 4, 4, 0}, 0x08, 1, 0, 6),
                                    fixtures::evtPairs({3, 4, 4, 6}, 0x0C, {{0, 0}, {21, 70}})},
                                   0, 17);
    ASSERT_TRUE(refusal);
    // The 17 handed in comes back unchanged, although the walk reached a second instruction: the
    // preflight does not add its own steps.
    EXPECT_EQ(refusal->instructions, 17u);
    EXPECT_EQ(refusal->address, (VornEventExecutionAddress{fixtures::kExecutionMap, 3, 4, 6}));
    ASSERT_TRUE(refusal->source);
    EXPECT_EQ(refusal->source->line, 6);
    EXPECT_EQ(refusal->source->opcode, 0x0C);
    EXPECT_EQ(refusal->source->recordIndex, 1u);
    EXPECT_FALSE(refusal->target);
}

TEST(EventPreflight, outdoorAlterCellFlagRefusesNeighbourOperands) {
    PreflightWorld world(true);
    // Outdoors the operands 15, 15 are accepted and a 16 is refused as a neighbour operand; the
    // operand table above shows a 16 running indoors.
    const auto refusal = world.run({preflightRaw({3, 4, 4, 0}, 0x23, {3, 16, 1})});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Outdoor AlterCellFlag neighbour operand is not supported yet");
    EXPECT_FALSE(world.run({preflightRaw({3, 4, 4, 0}, 0x23, {15, 15, 1})}));
}

TEST(EventPreflight, walksEveryBranchButStopsAtEndsAndLoops) {
    // A marker record: giving 25 with 1 is refused as soon as the walk gets to it, so the refused
    // line tells which path was followed, and no refusal tells that the marker was out of reach.
    const auto bad = [](std::uint8_t line) { return fixtures::evtPairs({3, 4, 4, line}, 0x0C, {{0, 0}, {25, 1}}); };
    struct Case {
        const char* name;
        std::vector<EvtRecord> records;
        std::optional<std::uint32_t> refusedLine;
    };
    const std::vector<Case> cases = {
        {"no record at the start", {bad(1)}, std::nullopt},
        {"conditional target never taken at run time",
         {fixtures::evtCondition({3, 4, 4, 0}, 0x08, 1, 0, 9), preflightRaw({3, 4, 4, 1}, 0x12, {}), bad(9)},
         9},
        {"exit ends the path", {preflightRaw({3, 4, 4, 0}, 0x12, {}), bad(1)}, std::nullopt},
        {"a loop is examined once", {fixtures::evtCondition({3, 4, 4, 0}, 0x08, 1, 0, 0)}, std::nullopt},
        {"the NPC yes line of mode 0", {fixtures::evtNpc({3, 4, 4, 0}, 0, 1, 0, 0, 7), bad(7)}, 7},
        {"the NPC of mode 1 goes on only", {fixtures::evtNpc({3, 4, 4, 0}, 0, 1, 0, 1, 7), bad(7)}, std::nullopt},
        {"numeric choice targets", {fixtures::evtChooseNumeric({3, 4, 4, 0}, {-1, 5}), bad(5)}, 5},
        {"goto random does not fall through",
         {fixtures::evtGotoRandom({3, 4, 4, 0}, {-1, 3}), bad(1)},
         std::nullopt},
        {"second success line of 0x37", {preflightRaw({3, 4, 4, 0}, 0x37, {1, 2, 3, 8}), bad(8)}, 8},
        {"a later record facing away", {preflightRaw({3, 4, 2, 0}, 0x0F, {9})}, std::nullopt},
        {"a Return without a call ends its path", {preflightRaw({3, 4, 4, 0}, 0x1A, {}), bad(1)}, std::nullopt},
        {"a Return goes back after the call",
         {fixtures::evtCallEvent({3, 4, 4, 0}, 5, 5, 2), preflightRaw({5, 5, 4, 2}, 0x1A, {}), bad(1)},
         1},
    };
    for (const Case& test : cases) {
        PreflightWorld world;
        const auto refusal = world.run(test.records);
        if (!test.refusedLine) {
            EXPECT_FALSE(refusal) << test.name << ": " << refusal->message;
            continue;
        }
        ASSERT_TRUE(refusal) << test.name;
        EXPECT_EQ(refusal->message, "Dependent TakeOrGive effects are not supported yet") << test.name;
        EXPECT_EQ(refusal->address.line, *test.refusedLine) << test.name;
    }
}

TEST(EventPreflight, addressesOutsideTheLookupDomain) {
    const char* domain = "Event preflight address is outside the lookup domain";
    PreflightWorld world;
    auto refusal = world.run({preflightRaw({3, 4, 4, 255}, 0x00, {})}, 255);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, Kind::InvalidJumpTarget);
    EXPECT_EQ(refusal->message, domain);
    EXPECT_EQ(refusal->address, (VornEventExecutionAddress{fixtures::kExecutionMap, 3, 4, 256}));
    EXPECT_FALSE(refusal->source);

    // The call target is signed, so x can be -1; the refusal keeps the -1 instead of wrapping it
    // to 255.
    refusal = world.run({fixtures::evtCallEvent({3, 4, 4, 0}, -1, 2, 0)});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, Kind::InvalidJumpTarget);
    EXPECT_EQ(refusal->message, domain);
    EXPECT_EQ(refusal->address.x, -1);
}

TEST(EventPreflight, callDepthIsBoundedAtSixtyFourPendingCalls) {
    // Cell (i, 0) calls cell (i + 1, 0).
    const auto chain = [](int calls) {
        std::vector<EvtRecord> records;
        for (int i = 0; i < calls; ++i) {
            records.push_back(fixtures::evtCallEvent({static_cast<std::uint8_t>(i), 0, 4, 0},
                                                     static_cast<std::int8_t>(i + 1), 0, 0));
        }
        return records;
    };
    PreflightWorld world;
    // The chain starts at (0, 0), so the camera has to stand there. The records accept any facing,
    // so East is as good as another.
    world.camera = VornCamera(fixtures::kExecutionMap, 0, 0, VornDirection::East);
    // Call 64 leads to cell (64, 0), which holds no record, so the path ends with 64 calls pending
    // and is accepted. The chain of 65 needs one more pending call and is refused.
    EXPECT_FALSE(world.run(chain(64)));
    const auto refusal = world.run(chain(65), 0, 3);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, Kind::InstructionLimitExceeded);
    EXPECT_EQ(refusal->message, "Event preflight exceeds the supported control-flow bound");
    // The bound is reported at the event's start, not at the cell where the walk stopped, and
    // there is no source instruction. The instruction count is again the value passed in, here 3.
    EXPECT_EQ(refusal->address, (VornEventExecutionAddress{fixtures::kExecutionMap, 0, 0, 0}));
    EXPECT_EQ(refusal->instructions, 3u);
    EXPECT_FALSE(refusal->source);
}

TEST(EventPreflight, decodeErrorsKeepTheDecoderKindAndMessage) {
    PreflightWorld world;
    // Opcode 0x36 is 54 in decimal, the number in the message. The decoder does not support the
    // record, yet the source still carries its opcode.
    auto refusal = world.run({preflightRaw({3, 4, 4, 0}, 0x36, {})});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, Kind::UnsupportedOpcode);
    EXPECT_EQ(refusal->message, "opcode 54 is outside the supported decoder subset");
    ASSERT_TRUE(refusal->source);
    EXPECT_EQ(refusal->source->opcode, 0x36);

    // 0x12 takes no operands, as in the exit rows above, so one extra byte makes it malformed.
    refusal = world.run({preflightRaw({3, 4, 4, 0}, 0x12, {1})});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, Kind::MalformedInstruction);
}

}  // namespace
}  // namespace kestrin
