// The fields' road end (3, 5) opens its smith's shop on entry facing north.
// With the walker standing on that cell, the step in meets it there, played
// through the real session on the playable installation: the shop opens
// first and the player looks at its wares, Escape leaves it, and then the
// fight with the walker follows, with the approach movement the step brings,
// and the quick fight ends it; the session goes on and ends cleanly. The
// state is read from the session's own camera, world and event flow.
//
// The installation as shipped has the walker north of the region's entry,
// and a monster moves only once it has come into the party's view, so the
// way round to the road end and two waits leave it there. This test's own
// copy of the installation places it at (3, 7) instead, two cells north of
// the road end: it comes into view as the party turns north on the cell
// below the road end, and the two waits there bring it a cell nearer each,
// onto the road end.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "support/app/key_session.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

using test::PlayableInstallation;

// The walker's place in the test's own installation: two cells north of the
// road end, in sight of a party that faces north below the road end, so
// that each wait brings it a cell nearer.
constexpr std::int8_t kCsWalkerY = 7;
// Quick fight presses that end the walker's fight with the seeded request,
// and a few more.
constexpr int kCsQuickFights = 16;
// The fight's movement as it begins: the approach beats of the step onto the
// walker, as many as the same step brings where the cell has no event (the
// flow's contact event tests compare the two).
constexpr std::uint32_t kCsApproachMovement = 2;

enum class CsScreen : std::uint8_t { None, Smith, Training };

struct CsSnapshot : test::KeySnapshot {
    CsScreen screen = CsScreen::None;
};

std::ostream& operator<<(std::ostream& out, const CsSnapshot& s) {
    out << static_cast<const test::KeySnapshot&>(s);
    if (s.screen == CsScreen::Smith) out << ", at the smith's";
    if (s.screen == CsScreen::Training) out << ", in the training hall";
    return out;
}

// From the entry (facing west) round the town's entrance to the cell below
// the road end, as the README has it: Left, Up seven times, Right, Up six
// times, Right; two waits bring the walker (where this test puts it) onto
// the road end, and Up steps in.
std::vector<std::int32_t> csRoadEnd() {
    std::vector<std::int32_t> keys = {test::kScriptedLeft};
    keys.insert(keys.end(), 7, test::kScriptedUp);
    keys.push_back(test::kScriptedRight);
    keys.insert(keys.end(), 6, test::kScriptedUp);
    keys.push_back(test::kScriptedRight);
    keys.insert(keys.end(), {test::kScriptedWait, test::kScriptedWait, test::kScriptedUp});
    return keys;
}

class ContactServiceSession : public ::testing::Test {
protected:
    test::KeySessionRun<CsSnapshot> play(const std::vector<std::int32_t>& keys) {
        // The walker starts two cells north of the road end instead of
        // north of the region's entry, where the way round to the road end
        // would leave it: it moves only once in the party's view, which it
        // comes into as the party turns north on the cell below the road end.
        session_.installation.session.region.regionMob.monsters[0] = {PlayableInstallation::kFieldsServicesX,
                                                                      kCsWalkerY, 0, 0};
        return session_.play<CsSnapshot>(PlayableInstallation::seededFightRequest(session_.gameFolder()), keys,
                                         screen);
    }

private:
    static void screen(const test::SessionWatch& watch, CsSnapshot& s) {
        if (watch.flow == nullptr) return;
        if (watch.flow->smithUi) s.screen = CsScreen::Smith;
        if (watch.flow->trainingUi) s.screen = CsScreen::Training;
    }

    // The walker is the region's first monster.
    test::KeySession session_{PlayableInstallation::kRegionMap, 0};
};

TEST_F(ContactServiceSession, theShopOnTheWalkersDoorstepComesFirstAndTheFightFollowsItsEnd) {
    std::vector<std::int32_t> keys;
    for (const std::int32_t key : csRoadEnd()) test::addSettledKey(keys, key);
    const std::size_t entered = keys.size();
    // B shows the smith's wares; Escape goes back, the next one leaves.
    for (const std::int32_t key : {std::int32_t{'b'}, test::kScriptedEscape, test::kScriptedEscape}) {
        test::addSettledKey(keys, key);
    }
    const std::size_t left = keys.size();
    for (int i = 0; i < kCsQuickFights; ++i) test::addSettledKey(keys, test::kScriptedQuickFight);
    // The fight over, the party turns round: the journey takes commands.
    test::addSettledKey(keys, test::kScriptedRight);

    const test::KeySessionRun<CsSnapshot> run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    ASSERT_EQ(run.snapshots.size(), keys.size() + 1) << run.err;

    // The walker stood on the doorstep; the step in opened the service and
    // no fight came with it.
    const CsSnapshot& before = run.snapshots[entered - 3];
    EXPECT_EQ(before.monster, std::make_optional(std::pair<int, int>(PlayableInstallation::kFieldsServicesX,
                                                                    PlayableInstallation::kFieldsServicesY)))
        << before;
    const CsSnapshot& inside = run.snapshots[entered];
    EXPECT_EQ(inside.camera.x, PlayableInstallation::kFieldsServicesX) << inside;
    EXPECT_EQ(inside.camera.y, PlayableInstallation::kFieldsServicesY) << inside;
    EXPECT_EQ(inside.screen, CsScreen::Smith) << inside;
    EXPECT_FALSE(inside.fighting) << inside;
    for (std::size_t k = entered; k + 3 < left; ++k) {
        EXPECT_EQ(run.snapshots[k].screen, CsScreen::Smith) << "after key " << k << ": " << run.snapshots[k];
    }
    // Leaving it brings the fight at once, with the step's approach
    // movement.
    const CsSnapshot& outside = run.snapshots[left];
    EXPECT_EQ(outside.screen, CsScreen::None) << outside;
    EXPECT_TRUE(outside.fighting) << outside;
    EXPECT_EQ(outside.fightMovement, std::make_optional(kCsApproachMovement)) << outside;
    // The quick fight ends it, and the turn goes through.
    const CsSnapshot& end = run.snapshots.back();
    EXPECT_FALSE(end.fighting) << end;
    EXPECT_EQ(end.screen, CsScreen::None) << end;
    EXPECT_NE(end.camera.facing, run.snapshots[run.snapshots.size() - 4].camera.facing) << end;
}

}  // namespace
}  // namespace kestrin
