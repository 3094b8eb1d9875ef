// Walking back and forth over the ambush cell north of a new game's start,
// played through the real session on the playable installation. The first
// entry raises the cutpurse on the cell ahead; a step back lets it follow the
// party into the ambush cell, so stepping in again meets it there on the
// cell whose event runs on every entry. Whatever the path (back and forth,
// twice, with a turn in between, a wait that starts the fight first, or out
// and in again from the east, the west and, after the fight, the north) the
// session goes on: the event raises the cutpurse again on the cell north of
// the party, and a wait facing it brings the fight, as on the first entry.
// The state is read from the session's own party, camera, world and journey.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "support/app/key_session.h"
#include "support/app/scripted_session.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;
using test::settledKey;

const std::int32_t kAcWait = test::kScriptedWait;
const std::int32_t kAcUp = test::kScriptedUp;
const std::int32_t kAcDown = test::kScriptedDown;
const std::int32_t kAcLeft = test::kScriptedLeft;
const std::int32_t kAcRight = test::kScriptedRight;

// Quick fight presses that end the cutpurse's fight with the scripted seed,
// and a few more.
constexpr int kAcQuickFights = 12;

std::vector<std::int32_t> acKeys(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> keys;
    for (const std::vector<std::int32_t>& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

// How often the ambush's event (its spawn and its end) ran to completion.
std::size_t acEventsRun(const std::string& out) {
    const std::string line = "Interaction: event completed (2 instructions).\n";
    std::size_t count = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + line.size())) ++count;
    return count;
}

struct AcCase {
    const char* name;
    std::vector<std::int32_t> path;
    VornDirection facing;     // the party stands on the ambush cell facing this way after the path
    bool fightingAfterPath;   // the fight came before the path ended
    bool waitBringsTheFight;  // a wait after the path brings the cutpurse in
    std::size_t entries;      // the ambush's event ran once for each
};

void PrintTo(const AcCase& c, std::ostream* out) { *out << c.name; }

// From the start (facing west): a turn north and a step onto the ambush.
std::vector<std::int32_t> acEnter() { return acKeys({{test::kScriptedRight}, settledKey(test::kScriptedUp)}); }

std::vector<std::int32_t> acQuickFights() {
    std::vector<std::int32_t> keys;
    for (int i = 0; i < kAcQuickFights; ++i) {
        keys.insert(keys.end(), {test::kScriptedQuickFight, test::kScriptedPause});
    }
    return keys;
}

class AmbushCellSession : public ::testing::TestWithParam<AcCase> {
protected:
    test::KeySessionRun<test::KeySnapshot> play(const std::vector<std::int32_t>& keys) {
        return session_.play(test::newGameRequest(fs::path("ambush.kvsave")), keys);
    }

private:
    // The snapshots follow the ambush's monster.
    test::KeySession session_{PlayableInstallation::kFirstMap, PlayableInstallation::kAmbushPlacement};
};

TEST_P(AmbushCellSession, theAmbushGoesOnWhereverThePartyComesBackFrom) {
    const AcCase& c = GetParam();
    const std::vector<std::int32_t> keys =
        c.waitBringsTheFight ? acKeys({c.path, settledKey(kAcWait), settledKey(test::kScriptedPause)}) : c.path;
    const test::KeySessionRun<test::KeySnapshot> run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    ASSERT_EQ(run.snapshots.size(), keys.size() + 1) << run.err;

    const test::KeySnapshot& back = run.snapshots[c.path.size()];
    EXPECT_EQ(back.camera, VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kAmbushX,
                                      PlayableInstallation::kAmbushY, c.facing))
        << back;
    EXPECT_EQ(back.fighting, c.fightingAfterPath) << back;
    ASSERT_TRUE(back.monster.has_value()) << back;
    if (!c.fightingAfterPath) {
        // The event raised it again north of the ambush cell.
        EXPECT_EQ(back.monster->first, PlayableInstallation::kAmbushMonsterX) << back;
        EXPECT_EQ(back.monster->second, PlayableInstallation::kAmbushMonsterY) << back;
    }
    EXPECT_EQ(acEventsRun(run.out), c.entries) << run.out;
    if (c.waitBringsTheFight) {
        const test::KeySnapshot& end = run.snapshots.back();
        EXPECT_TRUE(end.fighting) << end;
        EXPECT_EQ(end.camera, back.camera) << end;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AmbushCellSession,
    ::testing::Values(
        AcCase{"stepBackAndForward", acKeys({acEnter(), settledKey(kAcDown), settledKey(kAcUp)}), VornDirection::North,
               false, true, 2},
        AcCase{"stepBackAndForwardTwice",
               acKeys({acEnter(), settledKey(kAcDown), settledKey(kAcUp), settledKey(kAcDown), settledKey(kAcUp)}),
               VornDirection::North, false, true, 3},
        AcCase{"stepBackTurnAndForward",
               acKeys({acEnter(), settledKey(kAcDown), settledKey(kAcRight), settledKey(kAcLeft), settledKey(kAcUp)}),
               VornDirection::North, false, true, 2},
        // The wait brings the fight at once; the steps do nothing in it.
        AcCase{"waitThenStepBackAndForward",
               acKeys({acEnter(), settledKey(kAcWait), settledKey(kAcDown), settledKey(kAcUp)}), VornDirection::North,
               true, false, 1},
        // The turn on the ambush cell runs its event too: it is one for
        // every facing.
        AcCase{"outAndInFromTheEast",
               acKeys({acEnter(), {kAcRight}, settledKey(kAcUp), {kAcRight}, {kAcRight}, settledKey(kAcUp)}),
               VornDirection::West, false, false, 3},
        AcCase{"outAndInFromTheWest",
               acKeys({acEnter(), {kAcLeft}, settledKey(kAcUp), {kAcRight}, {kAcRight}, settledKey(kAcUp)}),
               VornDirection::East, false, false, 3},
        // The fight won, the party walks on north and comes back south; the
        // event raises the cutpurse again behind it.
        AcCase{"inFromTheNorthAfterTheFight",
               acKeys({acEnter(), settledKey(kAcWait), acQuickFights(), settledKey(kAcUp), {kAcRight}, {kAcRight},
                       settledKey(kAcUp)}),
               VornDirection::South, false, false, 2}),
    [](const ::testing::TestParamInfo<AcCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin
