// A game loaded from its save plays as the saved one did. A new game is
// saved at once (as a slot is published before play begins), the save is
// loaded in a new session, and then the keys of the start town work as in
// the new game: Space on the sign's face runs the sign, the treasure's gold
// arrives, and Tab opens the control panel. Such a save carries no map state
// (the monsters of the town and of the journey region stand as placed), so
// the loaded world holds the town's monsters only, built by the restore;
// the journey region's are staged when the party gets there. Runs in process through the real play session under the dummy
// video driver, on a virtual clock that moves a fixed step each loop cycle.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "front/title_flow.h"
#include "model/party_state.h"
#include "saves/save_file.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;
using test::kScriptedLeft;
using test::kScriptedRight;
using test::kScriptedF9;
using test::kScriptedSpace;
using test::kScriptedEnter;
using test::kScriptedTab;

constexpr std::uint64_t kLoadedCycleMilliseconds = 60;

struct LoadedMoment {
    VornCamera camera;
    std::uint32_t gold = 0;
};

struct LoadedRun : test::SessionOutput {
    // moments[0] before the first key, moments[k] after key k - 1.
    std::vector<LoadedMoment> moments;
    // How often the session asked for a control panel, and how many it got.
    int panelsAsked = 0;
    int panelsBuilt = 0;
};

class LoadedGame : public ::testing::Test {
protected:
    LoadedGame() {
        data.write(game());
        fs::create_directories(saves());
    }

    fs::path game() const { return player_.root() / "game"; }
    fs::path saves() const { return player_.root() / "saves"; }

    LoadedRun play(const std::vector<std::int32_t>& keys, VornGameplayRequest request) {
        test::ScriptedProgram scripted;
        LoadedRun result;
        test::SessionWatch watch;
        const auto eachCycle = [&](std::uint64_t cycle) {
            if (test::lastCycleBeforeScriptedKey(cycle) && watch.party != nullptr && watch.camera != nullptr) {
                LoadedMoment moment;
                moment.camera = *watch.camera;
                if (watch.party->purse.has_value()) moment.gold = (*watch.party->purse).gold.get();
                result.moments.push_back(moment);
            }
        };
        const auto countPanels = [&result](VornGameplayServices& services) {
            if (!services.controlPanelFactory) return;
            services.controlPanelFactory = [&result, factory = services.controlPanelFactory](
                                               const IndexedFrame& frame, bool combat, bool restricted, bool allowed,
                                               std::optional<std::uint32_t> slot, const std::string& name) {
                ++result.panelsAsked;
                std::unique_ptr<VornTitleFlow> built = factory(frame, combat, restricted, allowed, slot, name);
                if (built != nullptr) ++result.panelsBuilt;
                return built;
            };
        };
        request.folder = game();
        test::playScriptedSession(scripted.application, request, keys, kLoadedCycleMilliseconds, watch, eachCycle,
                                  result, countPanels);
        return result;
    }

    // A new game saved before anything happens in it, as the title's new
    // game publishes its slot.
    fs::path savedNewGame(const std::string& name) {
        const fs::path save = saves() / name;
        const LoadedRun run = play({kScriptedF9}, test::newGameRequest(save));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Saved [" + save.string() + "]"), std::string::npos) << run.out;
        EXPECT_TRUE(fs::exists(save));
        return save;
    }

    static VornGameplayRequest loadOf(const fs::path& save) {
        VornGameplayRequest request;
        request.savePath = save;
        request.restore = true;
        return request;
    }

    PlayableInstallation data;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

// The shape the tests below load: nothing has moved yet, so the one map
// state in the save is that of the town's eastern quarter, where the start
// cell lies, with only that cell marked seen by the party's mapper; the
// journey region has none.
TEST_F(LoadedGame, anUntouchedNewGameSavesOnlyItsStartCellSeen) {
    const fs::path save = savedNewGame("shape.kvsave");
    const VornSaveSnapshot snapshot = VornSaveFile::read(save);
    VornSaveMapState start;
    start.map = VornMapIdentity{VornSide::Hollin, 29};
    constexpr std::size_t cell = (PlayableInstallation::kStartY * 16) + (PlayableInstallation::kStartX - 16);
    std::array<std::uint8_t, 32> seen{};
    seen[cell / 8] = static_cast<std::uint8_t>(1u << (cell % 8));
    start.exploredTiles = seen;
    EXPECT_EQ(snapshot.mapStates, std::vector<VornSaveMapState>{start});
    EXPECT_EQ(snapshot.camera.map, PlayableInstallation::kFirstMap);
}

TEST_F(LoadedGame, spaceRunsTheSignAndTheTreasureGivesItsGold) {
    const fs::path save = savedNewGame("events.kvsave");
    const LoadedRun run = play({kScriptedSpace, kScriptedEnter, kScriptedLeft, kScriptedSpace, kScriptedEnter,
                                kScriptedEnter, kScriptedRight},
                               loadOf(save));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Resumed " + save.string() + "\n"), std::string::npos) << run.out;
    ASSERT_EQ(run.moments.size(), 8u) << run.out;
    EXPECT_EQ(run.moments[0].camera, PlayableInstallation::startCamera());
    EXPECT_EQ(run.moments[0].gold, PlayableInstallation::kStartGold);
    EXPECT_NE(run.out.find("Interaction: semantic presentation pending (text 20).\n"
                           "Interaction: event completed (1 instructions).\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.moments[3].camera.facing, VornDirection::South);
    EXPECT_EQ(run.moments[7].gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    EXPECT_EQ(run.moments[7].camera, PlayableInstallation::startCamera());
}

TEST_F(LoadedGame, tabOpensTheControlPanel) {
    const fs::path save = savedNewGame("panel.kvsave");
    const LoadedRun run = play({kScriptedTab}, loadOf(save));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.panelsAsked, 1) << run.out;
    EXPECT_EQ(run.panelsBuilt, 1) << run.out;
}

}  // namespace
}  // namespace kestrin
