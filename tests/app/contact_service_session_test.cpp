// The fields' road end (3, 5) opens its smith's shop on entry facing north.
// With the walker standing on that cell, the step in meets it there, played
// through the real session on the playable installation: the shop opens
// first and the player looks at its wares, Escape leaves it, and then the
// fight with the walker follows and the quick fight ends it; the session
// goes on and ends cleanly. The state is read from the session's own
// camera, world and event flow.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/program_state.h"
#include "model/world.h"
#include "rules/combat.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint64_t kCsCycleMilliseconds = 60;
constexpr std::int32_t kCsQuickFight = 'f';
constexpr std::int32_t kCsWait = 'w';
// The walker's row: two cells north of the road end, in sight of a party
// that faces north below it, so that each wait brings it a cell nearer.
constexpr std::int8_t kCsWalkerY = 7;
// Quick fight presses that end the walker's fight with the seeded request,
// and a few more.
constexpr int kCsQuickFights = 16;

enum class CsScreen : std::uint8_t { None, Smith, Training };

// The session at one moment: just before a key goes in.
struct CsSnapshot {
    VornCamera camera;
    std::optional<std::pair<int, int>> walker;  // where the walker stands, while it lives
    CsScreen screen = CsScreen::None;
    bool fighting = false;
};

std::ostream& operator<<(std::ostream& out, const CsSnapshot& s) {
    out << "(" << s.camera.x << ", " << s.camera.y << ") facing " << static_cast<int>(s.camera.facing);
    if (s.walker) out << ", walker at (" << s.walker->first << ", " << s.walker->second << ")";
    if (s.screen == CsScreen::Smith) out << ", at the smith's";
    if (s.screen == CsScreen::Training) out << ", in the training hall";
    return out << (s.fighting ? ", fighting" : "");
}

struct CsRun : test::SessionOutput {
    // snapshots[0] before the first key, snapshots[k] after key k - 1.
    std::vector<CsSnapshot> snapshots;
};

// A key and two turns of the script for it to settle.
void csSettled(std::vector<std::int32_t>& keys, std::int32_t key) {
    keys.insert(keys.end(), {key, test::kScriptedPause, test::kScriptedPause});
}

// From the entry (facing west) round the town's entrance to the cell below
// the road end, as the README has it: Left, Up seven times, Right, Up six
// times, Right; two waits bring the walker onto the road end, and Up steps
// in.
std::vector<std::int32_t> csRoadEnd() {
    std::vector<std::int32_t> keys = {test::kScriptedLeft};
    keys.insert(keys.end(), 7, test::kScriptedUp);
    keys.push_back(test::kScriptedRight);
    keys.insert(keys.end(), 6, test::kScriptedUp);
    keys.push_back(test::kScriptedRight);
    keys.insert(keys.end(), {kCsWait, kCsWait, test::kScriptedUp});
    return keys;
}

class ContactServiceSession : public ::testing::Test {
protected:
    CsRun play(const std::vector<std::int32_t>& keys) {
        // The walker waits north of the road end instead of north of the
        // entry.
        data_.session.region.regionMob.monsters[0] = {PlayableInstallation::kFieldsServicesX, kCsWalkerY, 0, 0};
        data_.write(player_.root() / "game");
        VornGameplayRequest request = PlayableInstallation::seededFightRequest(player_.root() / "game");
        CsRun run;
        run.snapshots = test::playKeySnapshots<CsSnapshot>(request, keys, kCsCycleMilliseconds, snapshot, run);
        return run;
    }

private:
    static CsSnapshot snapshot(const test::SessionWatch& watch) {
        CsSnapshot s;
        s.camera = *watch.camera;
        if (watch.world != nullptr && watch.world->session.hasRegionalActors(PlayableInstallation::kRegionMap)) {
            const VornActor& walker = watch.world->session.regionalActors(PlayableInstallation::kRegionMap).at(0);
            if (walker.life == VornActor::kLive) s.walker = std::pair<int, int>(walker.x.get(), walker.y.get());
        }
        if (watch.flow != nullptr) {
            if (watch.flow->smithUi) s.screen = CsScreen::Smith;
            if (watch.flow->trainingUi) s.screen = CsScreen::Training;
            s.fighting = watch.flow->encounter != nullptr && watch.flow->encounter->combat != nullptr;
        }
        return s;
    }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    PlayableInstallation data_;
};

TEST_F(ContactServiceSession, theShopOnTheWalkersDoorstepComesFirstAndTheFightFollowsItsEnd) {
    std::vector<std::int32_t> keys;
    for (const std::int32_t key : csRoadEnd()) csSettled(keys, key);
    const std::size_t entered = keys.size();
    // B shows the smith's wares; Escape goes back, the next one leaves.
    for (const std::int32_t key : {std::int32_t{'b'}, test::kScriptedEscape, test::kScriptedEscape}) {
        csSettled(keys, key);
    }
    const std::size_t left = keys.size();
    for (int i = 0; i < kCsQuickFights; ++i) csSettled(keys, kCsQuickFight);
    // The fight over, the party turns round: the journey takes commands.
    csSettled(keys, test::kScriptedRight);

    const CsRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    ASSERT_EQ(run.snapshots.size(), keys.size() + 1) << run.err;

    // The walker stood on the doorstep; the step in opened the service and
    // no fight came with it.
    const CsSnapshot& before = run.snapshots[entered - 3];
    EXPECT_EQ(before.walker, std::make_optional(std::pair<int, int>(PlayableInstallation::kFieldsServicesX,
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
    // Leaving it brings the fight at once.
    const CsSnapshot& outside = run.snapshots[left];
    EXPECT_EQ(outside.screen, CsScreen::None) << outside;
    EXPECT_TRUE(outside.fighting) << outside;
    // The quick fight ends it, and the turn goes through.
    const CsSnapshot& end = run.snapshots.back();
    EXPECT_FALSE(end.fighting) << end;
    EXPECT_EQ(end.screen, CsScreen::None) << end;
    EXPECT_NE(end.camera.facing, run.snapshots[run.snapshots.size() - 4].camera.facing) << end;
}

}  // namespace
}  // namespace kestrin
