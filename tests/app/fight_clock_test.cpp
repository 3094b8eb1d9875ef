// The seeded fight of the journey region played in process on clocks other
// than the fixed 60 ms step of the playthrough: the machine's own clock, as
// a real window has it, and a fine virtual step. The keys follow the game
// rather than a fixed count of cycles (a quick fight press while a member is
// to act, a step north once no fight is attached), so the script holds
// however long a cycle takes. Whatever the clock, the first quick fight
// press runs the fight to the walker's death, the party walks onto its cell,
// and the session ends cleanly.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "rules/combat.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Cycles between two script steps, and the most cycles a session may take.
constexpr std::uint64_t kFcCyclesPerStep = 5;
constexpr std::uint64_t kFcCycleLimit = 800;



// How a session's clock moves: the machine's own clock, or a virtual one a
// fixed step per loop cycle.
struct FcClock {
    const char* name;
    std::optional<std::uint64_t> stepMilliseconds;
};

std::ostream& operator<<(std::ostream& out, const FcClock& clock) { return out << clock.name; }

struct FcRun {
    int status = -1;
    std::string out;
    std::string err;
    bool fought = false;         // a fight was attached at some cycle
    int quickFightPresses = 0;   // presses given while a member was to act
    bool fightOver = false;      // the fight was attached and then gone
    std::optional<VornCamera> end;
    std::uint64_t cycles = 0;
};

class FightClock : public ::testing::TestWithParam<FcClock> {
protected:
    FightClock() {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) drivers_.set("SDL_VIDEODRIVER", "dummy");
        if (std::getenv("SDL_AUDIODRIVER") == nullptr) drivers_.set("SDL_AUDIODRIVER", "dummy");
        data_.write(player_.root() / "game");
    }

    FcRun play(const FcClock& clockKind) {
        const VornGameplayRequest request = test::PlayableInstallation::seededFightRequest(player_.root() / "game");

        VornProgramState program{VornWallClock::fixed(0)};
        Application application;
        application.state = &program;
        FcRun run;
        auto virtualMilliseconds = std::make_shared<std::uint64_t>(1'000);
        VornEventFlow* flow = nullptr;
        VornCamera* camera = nullptr;
        VornGameplayReach reach;
        reach.play = [&](const VornGameplayServices& services, VornCamera start,
                         const std::optional<fs::path>& savePath, bool restore, VornEncounterEntry entry,
                         std::optional<std::uint32_t> seed) {
            VornGameplayServices copy = services;
            if (clockKind.stepMilliseconds) {
                copy.milliseconds = [virtualMilliseconds] { return *virtualMilliseconds; };
                copy.nanoseconds = [virtualMilliseconds] { return *virtualMilliseconds * 1'000'000; };
            }
            const auto flowHook = services.flowHook;
            copy.flowHook = [flowHook, &flow](VornEventFlow& f, const VornCamera& c) {
                if (flowHook) flowHook(f, c);
                flow = &f;
            };
            const auto owners = services.ownersHook;
            copy.ownersHook = [owners, &camera](VornWorld& w, VornEventSystem& e, VornPartyState& p, VornCamera& c,
                                                VornGameFlags& f) {
                if (owners) owners(w, e, p, c, f);
                camera = &c;
            };
            const VornGameplayServices::WindowRunner inner = services.windowRunner;
            copy.windowRunner = [&, inner](const IndexedFrame& first, const SdlWindow::FrameUpdateHandler& handler,
                                           const std::function<bool()>& stop,
                                           const std::function<std::optional<IndexedFrame>()>& idle,
                                           const std::function<std::string()>& status) {
                SdlWindow::FrameUpdateHandler scripted = handler;
                const auto begin = handler.beginCycle;
                scripted.beginCycle = [&, begin](std::uint64_t cycle) {
                    if (clockKind.stepMilliseconds) *virtualMilliseconds += *clockKind.stepMilliseconds;
                    if (begin) begin(cycle);
                    run.cycles = cycle;
                    if (cycle % kFcCyclesPerStep != 0) return;
                    script(cycle / kFcCyclesPerStep, flow, camera, run);
                };
                return inner(first, scripted, stop, idle, status);
            };
            return application.playGameplay(copy, start, savePath, restore, entry, seed);
        };
        test::StreamCapture out(std::cout);
        test::StreamCapture err(std::cerr);
        run.status = vornGameplaySession(application, request, reach);
        run.out = out.text();
        run.err = err.text();
        return run;
    }

private:
    // One script step: turn north and step twice to meet the walker; while a
    // member is to act, the quick fight; once the fight is over, one step
    // north, then a quit when the party stands there or the cycles run out.
    static void script(std::uint64_t stepIndex, VornEventFlow* flow, VornCamera* camera, FcRun& run) {
        if (stepIndex == 1) return test::pushScriptedKey(test::kScriptedRight);
        if (stepIndex == 2 || stepIndex == 4) return test::pushScriptedKey(test::kScriptedUp);
        if (run.cycles >= kFcCycleLimit) return fcQuit(camera, run);
        if (stepIndex < 6 || flow == nullptr || camera == nullptr) return;
        const bool fighting = flow->encounter != nullptr && flow->encounter->combat != nullptr;
        if (fighting) {
            run.fought = true;
            if (flow->encounter->combat->phase() == test::kMemberTurnPhase) {
                ++run.quickFightPresses;
                test::pushScriptedKey(test::kScriptedQuickFight);
            }
            return;
        }
        if (run.fought && !run.fightOver) {
            run.fightOver = true;
            return test::pushScriptedKey(test::kScriptedUp);
        }
        if (run.fightOver && camera->y == 14) fcQuit(camera, run);
    }

    static void fcQuit(const VornCamera* camera, FcRun& run) {
        if (run.end.has_value()) return;
        if (camera != nullptr) run.end = *camera;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    test::PlayerEnvironment player_;
    test::ScopedEnv drivers_;
    test::PlayableInstallation data_;
};

TEST_P(FightClock, theSeededFightEndsAndThePartyWalksOntoTheWalkersCell) {
    const FcRun run = play(GetParam());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.fought) << "no fight in " << run.cycles << " cycles";
    EXPECT_TRUE(run.fightOver) << "the fight never ended in " << run.cycles << " cycles; quick fight presses "
                               << run.quickFightPresses;
    ASSERT_TRUE(run.end.has_value()) << "no quit";
    EXPECT_EQ(run.end->x, 9);
    EXPECT_EQ(run.end->y, 14) << "the party did not walk on in " << run.cycles << " cycles";
    EXPECT_NE(run.out.find("Actor 0 map=23 (Hollin) -128 -128 HP=0 active=0 lifecycle=3"), std::string::npos)
        << "the walker is not dead and counted";
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Clocks, FightClock,
                         ::testing::Values(FcClock{"machine", std::nullopt}, FcClock{"step16ms", 16},
                                           FcClock{"step5ms", 5}),
                         [](const ::testing::TestParamInfo<FcClock>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin
