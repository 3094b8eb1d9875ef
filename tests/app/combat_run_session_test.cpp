// Running away from the seeded fight of the journey region, played in
// process through the real session on a virtual clock: the party turns north
// and walks into the walker, and every member presses R on its turn. The
// map's run threshold (the last difficulty entry of its header) decides:
// with 0 nobody escapes and the fight goes on, with 255 every member escapes
// and the party stands at the map's run position, with a middle value each
// roll below it escapes. A Run never fails the fight, and after an escape the
// party goes on playing: a step, a turn and R (a rest, outside a fight) all
// work and the session ends cleanly. The portrait row closes up over the
// members still fighting, and a place a member left shows the empty bench.
#include <gtest/gtest.h>

#include <SDL.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/actions/rest_continuation.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "rules/combat.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"
#include "view/interface_layers.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kRsRun = 'r';
constexpr std::uint32_t kRsFailed = 12;
constexpr std::uint32_t kRsRested = 6;  // the rest's closing stage
constexpr std::uint64_t kRsCycleMilliseconds = 60;
constexpr std::uint64_t kRsCyclesPerStep = 5;
constexpr std::uint64_t kRsCycleLimit = 1'200;
// Where the party runs to: the region's run position.
constexpr std::uint8_t kRsRunX = 4;
constexpr std::uint8_t kRsRunY = 6;

// What the player does once the fight is gone, one key every two script
// steps: a step north, a turn right and R, a rest now that the walker is far
// off (its closing scroll ends the script).
const std::vector<std::int32_t> kRsAfterwards = {test::kScriptedUp, test::kScriptedRight, kRsRun};

struct RsRun : test::SessionOutput {
    bool fought = false;
    bool fightFailed = false;
    bool fightOver = false;
    int runPresses = 0;
    // The settled Runs by the fight's revision: the roll and whether it escaped.
    std::map<std::uint64_t, std::pair<std::uint32_t, bool>> runs;
    std::optional<VornCamera> leftFight;  // where the party stood once the fight was gone
    bool rested = false;                  // a rest reached its closing scroll
    std::vector<VornCamera> afterwards;   // the camera after each key of kRsAfterwards
    std::optional<VornCamera> end;
    std::uint64_t cycles = 0;
    // Portrait places left free by members who ran, checked on the frames
    // shown on a member's turn, and those that did not show the empty strip.
    int freePlacesChecked = 0;
    std::vector<std::string> staleFreePlaces;
};

// Places `fighting` to 5 of the portrait row: their face and gem rectangles
// must equal the backdrop's pixels there.
void rsCheckFreePlaces(const IndexedFrame& frame, const std::vector<std::uint8_t>& backdrop, int fighting,
                       RsRun& run) {
    struct Area {
        int x, y, width, height;
    };
    for (int place = fighting; place < 6; ++place) {
        const auto index = static_cast<std::size_t>(place);
        const Area face{HollinUiComposer::kFaceX[index], 150, 30, 30};
        const Area gem{HollinUiComposer::kHpX[index], 182, 25, 6};
        int differing = 0;
        for (const Area& area : {face, gem}) {
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    const auto at = static_cast<std::size_t>(y * 320 + x);
                    if (frame.pixels.at(at) != backdrop.at(at)) ++differing;
                }
            }
        }
        ++run.freePlacesChecked;
        if (differing != 0) {
            run.staleFreePlaces.push_back("place " + std::to_string(place) + " with " + std::to_string(fighting) +
                                          " fighting: " + std::to_string(differing) + " pixels");
        }
    }
}

class CombatRunSession : public ::testing::Test {
protected:
    // The playable installation with the region's run position and run
    // threshold; `presses` R presses at most before the script gives up on
    // the fight and quits.
    RsRun play(std::uint8_t threshold, int presses) {
        data_.session.region.regionDat.arrivalX = kRsRunX;
        data_.session.region.regionDat.arrivalY = kRsRunY;
        data_.session.region.regionDat.difficulties[7] = threshold;
        // Away from the walker the party's R is a rest that completes; its
        // closing scroll gets texts short enough for its window.
        data_.session.module.setText("REST_COMPLETE", "Rested. %s %d fed.");
        data_.session.module.setText("PARTY_IS_STARVING", "Starving!");
        data_.session.module.setText("HIT_SPELL_POINTS_RESTORED", "Restored.");
        data_.write(player_.root() / "game");

        const VornGameplayRequest request = test::PlayableInstallation::seededFightRequest(player_.root() / "game");

        test::ScriptedProgram scripted;
        RsRun run;
        test::SessionWatch watch;
        // The script presses its own keys; the pauses only keep the
        // scripted-key driver from quitting.
        const std::vector<std::int32_t> pauses(kRsCycleLimit / kRsCyclesPerStep + 10, test::kScriptedPause);
        std::size_t afterwardsDone = 0;
        // The game screen's backdrop: what an empty portrait place shows.
        const std::vector<std::uint8_t> backdrop = data_.session.vornMember("back.raw");
        test::playScriptedSession(scripted.application, request, pauses, kRsCycleMilliseconds, watch,
                                  [&](std::uint64_t cycle) {
                                      run.cycles = cycle;
                                      observe(watch, run);
                                      if (cycle % kRsCyclesPerStep != 0) return;
                                      step(cycle / kRsCyclesPerStep, watch, run, presses, afterwardsDone);
                                  },
                                  run, [&](VornGameplayServices& services) { watchFrames(services, watch, backdrop, run); });
        return run;
    }

private:
    // Each frame shown while a member whose turn it is waits for a key, with
    // fewer than six still fighting: its free portrait places.
    static void watchFrames(VornGameplayServices& services, const test::SessionWatch& watch,
                            const std::vector<std::uint8_t>& backdrop, RsRun& run) {
        test::watchPresentedFrames(services, [&watch, &backdrop, &run](const SdlWindow::Frame& frame) {
            if (frame == nullptr || watch.flow == nullptr || watch.flow->encounter == nullptr) return;
            const VornCombat* combat = watch.flow->encounter->combat.get();
            if (combat == nullptr || combat->phase() != test::kMemberTurnPhase) return;
            const int fighting = std::popcount(combat->participants());
            if (fighting < 6) rsCheckFreePlaces(*frame, backdrop, fighting, run);
        });
    }

    // Every cycle: the fight's state and its settled Runs.
    static void observe(const test::SessionWatch& watch, RsRun& run) {
        if (watch.flow == nullptr || watch.flow->encounter == nullptr) return;
        const VornEncounterFlow& journey = *watch.flow->encounter;
        if (journey.combat == nullptr) return;
        run.fought = true;
        if (journey.combat->phase() == kRsFailed) run.fightFailed = true;
        const VornCombatResult& shown = journey.presentedResult;
        if (shown.operation == static_cast<std::uint32_t>(VornCombatOperation::Run) && shown.runValue != 0) {
            run.runs[shown.combatRevision] = {shown.runValue, shown.runSucceeded != 0};
        }
    }

    // One script step: turn north and walk into the walker; R on every
    // member's turn; once the fight is gone the keys of kRsAfterwards, then a
    // quit.
    static void step(std::uint64_t index, const test::SessionWatch& watch, RsRun& run, int presses,
                     std::size_t& afterwardsDone) {
        if (index == 1) return test::pushScriptedKey(test::kScriptedRight);
        if (index == 2 || index == 4) return test::pushScriptedKey(test::kScriptedUp);
        if (run.cycles >= kRsCycleLimit || index < 6 || watch.flow == nullptr || watch.camera == nullptr) {
            if (run.cycles >= kRsCycleLimit) quit(watch, run);
            return;
        }
        const VornEncounterFlow* journey = watch.flow->encounter.get();
        const bool fighting = journey != nullptr && journey->combat != nullptr;
        if (fighting) {
            if (run.runPresses >= presses) return quit(watch, run);
            if (journey->combat->phase() == test::kMemberTurnPhase) {
                ++run.runPresses;
                test::pushScriptedKey(kRsRun);
            }
            return;
        }
        if (!run.fought) return;
        if (!run.fightOver) {
            run.fightOver = true;
            run.leftFight = *watch.camera;
            return;
        }
        // The rest R begins takes its time; once it shows its closing
        // scroll the party has rested.
        if (journey != nullptr && journey->rest != nullptr) {
            if (journey->rest->stage == kRsRested) {
                run.rested = true;
                quit(watch, run);
            }
            return;
        }
        // Each key of the follow-up gets two steps to settle; the camera is
        // taken before the next one goes in.
        if (index % 2 != 0) return;
        if (afterwardsDone > 0) run.afterwards.push_back(*watch.camera);
        if (afterwardsDone == kRsAfterwards.size()) return quit(watch, run);
        test::pushScriptedKey(kRsAfterwards[afterwardsDone++]);
    }

    static void quit(const test::SessionWatch& watch, RsRun& run) {
        if (run.end.has_value()) return;
        run.end = watch.camera != nullptr ? *watch.camera : VornCamera{};
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    test::PlayableInstallation data_;
};

std::string rsRuns(const RsRun& run) {
    std::ostringstream out;
    for (const auto& [revision, outcome] : run.runs) {
        out << ' ' << outcome.first << (outcome.second ? " escaped" : " stayed") << ';';
    }
    return out.str();
}

TEST_F(CombatRunSession, aThresholdOfZeroNeverEscapesAndTheFightGoesOn) {
    const RsRun run = play(0, 8);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.fought);
    EXPECT_FALSE(run.fightFailed) << run.err;
    EXPECT_FALSE(run.fightOver);
    EXPECT_GE(run.runs.size(), 6u) << rsRuns(run);
    for (const auto& [revision, outcome] : run.runs) {
        EXPECT_FALSE(outcome.second) << "roll " << outcome.first;
    }
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
}

TEST_F(CombatRunSession, aThresholdOf255EscapesAndThePartyGoesOnPlaying) {
    const RsRun run = play(255, 12);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.fought);
    EXPECT_FALSE(run.fightFailed) << run.err;
    ASSERT_TRUE(run.fightOver) << "R presses " << run.runPresses << ", runs" << rsRuns(run);
    // Each of the six members ran away on its own turn.
    EXPECT_EQ(run.runs.size(), 6u) << rsRuns(run);
    for (const auto& [revision, outcome] : run.runs) {
        EXPECT_TRUE(outcome.second) << "roll " << outcome.first;
    }
    ASSERT_TRUE(run.leftFight.has_value());
    EXPECT_EQ(run.leftFight->map, test::PlayableInstallation::kRegionMap);
    EXPECT_EQ(run.leftFight->x, kRsRunX);
    EXPECT_EQ(run.leftFight->y, kRsRunY);
    EXPECT_EQ(run.leftFight->facing, VornDirection::North);

    // A step north, a turn right and a rest all play on.
    ASSERT_GE(run.afterwards.size(), 2u) << run.err;
    EXPECT_EQ(run.afterwards[0].y, kRsRunY + 1);
    EXPECT_EQ(run.afterwards[1].facing, VornDirection::East);
    EXPECT_TRUE(run.rested) << run.err;
    EXPECT_EQ(run.err.find("Journey presentation recovery failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;

    // The members still fighting close up from the left; every place a
    // member left behind shows the empty bench, not the face it held.
    EXPECT_GT(run.freePlacesChecked, 0);
    EXPECT_TRUE(run.staleFreePlaces.empty()) << ::testing::PrintToString(run.staleFreePlaces);
}

// With the fixed seed the members' rolls fall on both sides of 50.
TEST_F(CombatRunSession, aMiddleThresholdEscapesOnlyBelowIt) {
    const RsRun run = play(50, 12);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(run.fightFailed) << run.err;
    bool escaped = false;
    bool stayed = false;
    for (const auto& [revision, outcome] : run.runs) {
        EXPECT_EQ(outcome.second, outcome.first < 50) << "roll " << outcome.first;
        (outcome.second ? escaped : stayed) = true;
    }
    EXPECT_TRUE(escaped) << rsRuns(run);
    EXPECT_TRUE(stayed) << rsRuns(run);
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kestrin
