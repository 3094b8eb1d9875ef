// Walking back and forth over the ambush cell north of a new game's start,
// played through the real session on the playable installation. The first
// entry raises the cutpurse on the cell ahead; a step back lets it follow the
// party into the ambush cell, so stepping in again meets it there on the
// cell whose event runs on every entry. Whatever the path (back and forth,
// twice, with a turn in between, a wait that starts the fight first, or out
// and in again from the east and the west) the session goes on: until the
// cutpurse is beaten the event raises it again on the cell north of the
// party, and a wait facing it brings the fight, as on the first entry. Once
// it is beaten the ambush stays won: neither the control panel closed over
// the cell, which runs the cell's event again, nor a way out and in again
// from the north, nor a game saved there and loaded raises it, and a wait
// brings no fight. The state is read from the session's own party, camera,
// world and journey.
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

// How often the ambush's event ran to completion: raising the cutpurse
// (its test, its spawn and its end) or ending at once on its test, the
// cutpurse being beaten.
std::size_t acEventLines(const std::string& out, std::size_t instructions) {
    const std::string line = "Interaction: event completed (" + std::to_string(instructions) + " instructions).\n";
    std::size_t count = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + line.size())) ++count;
    return count;
}
std::size_t acRaised(const std::string& out) { return acEventLines(out, 3); }
std::size_t acEndedBeaten(const std::string& out) { return acEventLines(out, 2); }

struct AcCase {
    const char* name;
    std::vector<std::int32_t> path;
    VornDirection facing;     // the party stands on the ambush cell facing this way after the path
    bool fightingAfterPath;   // the fight came before the path ended
    bool beaten;              // the path won the fight
    bool waitBringsTheFight;  // a wait after the path brings the cutpurse in
    std::size_t raised;       // the ambush's event raised the cutpurse this often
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

// Onto the ambush, the wait that brings the cutpurse in, and the fight won.
std::vector<std::int32_t> acWin() { return acKeys({acEnter(), settledKey(kAcWait), acQuickFights()}); }

// The snapshots follow the ambush's monster.
test::KeySession acSession() {
    return test::KeySession{PlayableInstallation::kFirstMap, PlayableInstallation::kAmbushPlacement};
}

class AmbushCellSession : public ::testing::TestWithParam<AcCase> {
protected:
    test::KeySessionRun<test::KeySnapshot> play(const std::vector<std::int32_t>& keys) {
        return session_.play(test::newGameRequest(fs::path("ambush.kvsave")), keys);
    }

private:
    test::KeySession session_ = acSession();
};

TEST_P(AmbushCellSession, theAmbushGoesOnWhereverThePartyComesBackFromUntilItIsWon) {
    const AcCase& c = GetParam();
    const std::vector<std::int32_t> keys = acKeys({c.path, settledKey(kAcWait), settledKey(test::kScriptedPause)});
    const test::KeySessionRun<test::KeySnapshot> run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    ASSERT_EQ(run.snapshots.size(), keys.size() + 1) << run.err;

    const test::KeySnapshot& back = run.snapshots[c.path.size()];
    EXPECT_EQ(back.camera, VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kAmbushX,
                                      PlayableInstallation::kAmbushY, c.facing))
        << back;
    EXPECT_EQ(back.fighting, c.fightingAfterPath) << back;
    EXPECT_EQ(acRaised(run.out), c.raised) << run.out;
    const test::KeySnapshot& end = run.snapshots.back();
    if (c.beaten) {
        // It lies beaten: nothing raised it again, the cell's event ended at
        // once each time it ran, and the wait met nobody.
        EXPECT_FALSE(back.monster.has_value()) << back;
        EXPECT_GE(acEndedBeaten(run.out), 1u) << run.out;
        EXPECT_FALSE(end.monster.has_value()) << end;
        EXPECT_FALSE(end.fighting) << end;
        return;
    }
    ASSERT_TRUE(back.monster.has_value()) << back;
    EXPECT_EQ(acEndedBeaten(run.out), 0u) << run.out;
    if (!c.fightingAfterPath) {
        // The event raised it again north of the ambush cell.
        EXPECT_EQ(back.monster->first, PlayableInstallation::kAmbushMonsterX) << back;
        EXPECT_EQ(back.monster->second, PlayableInstallation::kAmbushMonsterY) << back;
    }
    if (c.waitBringsTheFight) {
        EXPECT_TRUE(end.fighting) << end;
        EXPECT_EQ(end.camera, back.camera) << end;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AmbushCellSession,
    ::testing::Values(
        AcCase{"stepBackAndForward", acKeys({acEnter(), settledKey(kAcDown), settledKey(kAcUp)}), VornDirection::North,
               false, false, true, 2},
        AcCase{"stepBackAndForwardTwice",
               acKeys({acEnter(), settledKey(kAcDown), settledKey(kAcUp), settledKey(kAcDown), settledKey(kAcUp)}),
               VornDirection::North, false, false, true, 3},
        AcCase{"stepBackTurnAndForward",
               acKeys({acEnter(), settledKey(kAcDown), settledKey(kAcRight), settledKey(kAcLeft), settledKey(kAcUp)}),
               VornDirection::North, false, false, true, 2},
        // The wait brings the fight at once; the steps do nothing in it.
        AcCase{"waitThenStepBackAndForward",
               acKeys({acEnter(), settledKey(kAcWait), settledKey(kAcDown), settledKey(kAcUp)}), VornDirection::North,
               true, false, false, 1},
        // The turn on the ambush cell runs its event too: it is one for
        // every facing.
        AcCase{"outAndInFromTheEast",
               acKeys({acEnter(), {kAcRight}, settledKey(kAcUp), {kAcRight}, {kAcRight}, settledKey(kAcUp)}),
               VornDirection::West, false, false, false, 3},
        AcCase{"outAndInFromTheWest",
               acKeys({acEnter(), {kAcLeft}, settledKey(kAcUp), {kAcRight}, {kAcRight}, settledKey(kAcUp)}),
               VornDirection::East, false, false, false, 3},
        // The fight won, the party walks on north and comes back south; the
        // cell's event runs again and ends on its test.
        AcCase{"inFromTheNorthAfterTheFight",
               acKeys({acWin(), settledKey(kAcUp), {kAcRight}, {kAcRight}, settledKey(kAcUp)}), VornDirection::South,
               false, true, false, 1},
        // The fight won, the control panel opened over the cell and closed:
        // closing it runs the cell's event again, which ends on its test.
        AcCase{"panelClosedAfterTheFight",
               acKeys({acWin(), settledKey(test::kScriptedTab), settledKey(test::kScriptedEscape)}),
               VornDirection::North, false, true, false, 1}),
    [](const ::testing::TestParamInfo<AcCase>& info) { return std::string(info.param.name); });

// The fight won, the game saved on the ambush cell (F9 in this session
// saves into its file) and loaded: the loaded game runs the cell's event as
// it starts, which ends on its test, and the cutpurse stays beaten.
TEST(WonAmbushSession, aGameSavedOnTheCellAfterTheFightLoadsWithTheAmbushWon) {
    test::KeySession session = acSession();
    const fs::path save = session.gameFolder().parent_path() / "won.kvsave";
    const std::vector<std::int32_t> won = acKeys({acWin(), settledKey(test::kScriptedF9)});
    const test::KeySessionRun<test::KeySnapshot> first = session.play(test::newGameRequest(save), won);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_NE(first.out.find("Saved [" + save.string() + "]"), std::string::npos) << first.out;
    ASSERT_FALSE(first.snapshots.back().monster.has_value()) << first.snapshots.back();

    VornGameplayRequest load;
    load.savePath = save;
    load.restore = true;
    const std::vector<std::int32_t> keys = acKeys({settledKey(test::kScriptedPause), settledKey(kAcWait)});
    const test::KeySessionRun<test::KeySnapshot> loaded = session.play(load, keys);
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.err.find("failed"), std::string::npos) << loaded.err;
    ASSERT_EQ(loaded.snapshots.size(), keys.size() + 1) << loaded.err;
    EXPECT_EQ(acRaised(loaded.out), 0u) << loaded.out;
    EXPECT_EQ(acEndedBeaten(loaded.out), 1u) << loaded.out;
    for (const test::KeySnapshot& s : loaded.snapshots) {
        EXPECT_EQ(s.camera, VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kAmbushX,
                                       PlayableInstallation::kAmbushY, VornDirection::North))
            << s;
        EXPECT_FALSE(s.monster.has_value()) << s;
        EXPECT_FALSE(s.fighting) << s;
    }
}

}  // namespace
}  // namespace kestrin
