// The map-rule view packed from the game flags and the lake dragon test.
#include <gtest/gtest.h>

#include <vector>

#include "model/game_flags.h"
#include "rules/scripted_rules.h"

namespace kestrin {
namespace {

TEST(VornMapRuleView, eachFlagSetsItsOwnBitAndNothingElse) {
    struct Case {
        int flag;  // -1: none, only the caller's bit
        bool bit11;
        std::uint32_t view;
    };
    const std::vector<Case> cases{
        {-1, false, 0},     {-1, true, 0x800},  {63, false, 0x001}, {39, false, 0x002}, {64, false, 0x004},
        {65, false, 0x008}, {66, false, 0x010}, {67, false, 0x020}, {68, false, 0x040}, {69, false, 0x080},
        {49, false, 0x100}, {43, false, 0x200}, {25, false, 0x400}, {43, true, 0xA00},  {50, false, 0},
    };
    for (const Case& c : cases) {
        VornGameFlags flags;
        if (c.flag >= 0) {
            flags.set(c.flag);
        }
        EXPECT_EQ(vornMapRuleView(flags, c.bit11), c.view) << "flag " << c.flag;
    }
}

TEST(VornMapRuleView, readsTheFirstHalfOnly) {
    VornGameFlags flags;
    flags.set(1, 43);
    flags.set(1, 63);
    EXPECT_EQ(vornMapRuleView(flags, false), 0u);
    for (int flag = 0; flag < 256; ++flag) {
        flags.set(flag);
    }
    EXPECT_EQ(vornMapRuleView(flags, true), 0xFFFu);
}

VornActor scriptedDragon(std::int32_t x, std::int32_t y) {
    VornActor actor;
    actor.x = x;
    actor.y = y;
    return actor;
}

TEST(VornLakeDragonsGone, needsEachOfTheFirstThreeOffTheGrid) {
    const VornActor gone = scriptedDragon(VornActor::kOffMap, VornActor::kOffMap);
    const VornActor home = scriptedDragon(5, 31);
    struct Case {
        std::vector<VornActor> actors;
        bool gone;
    };
    const std::vector<Case> cases{
        {{}, false},
        {{gone, gone}, false},
        {{gone, gone, gone}, true},
        {{gone, gone, home}, false},
        {{gone, gone, gone, home}, true},  // only the first three count
        {{scriptedDragon(32, 0), scriptedDragon(0, 32), gone}, true},
        {{scriptedDragon(256 + 31, 0), gone, gone}, false},  // the low byte is 31
        {{scriptedDragon(-1, 0), gone, gone}, true},         // low byte 255
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(vornLakeDragonsGone(cases[i].actors), cases[i].gone) << "case " << i;
    }
}

}  // namespace
}  // namespace kestrin
