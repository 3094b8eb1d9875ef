// The six developer modes run as whole play sessions in process on a session
// installation, headless: where each starts (through the mode itself, closed
// at once), and scripted play with key presses pushed into the frame loop's
// cycles on a clock that moves with them: the map exploration's edge, F9
// saves of the journeys and their loading, the event fixture's interaction
// and the refusals of F9 where saving is not possible.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/fresh_journey.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "rules/monster_fixture.h"
#include "log_once_memory.h"
#include "support/app/scripted_session.h"
#include "support/app/session_installation.h"
#include "support/host/folder_contents.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/queued_quit.h"
#include "support/platform/scripted_keys.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::kScriptedUp;
using test::kScriptedLeft;
using test::kScriptedRight;
using test::kScriptedF9;
using test::kScriptedSpace;
using test::kScriptedPause;

struct ModesRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> titles;  // window titles in the order shown, repeats folded
};

// A private home, headless drivers and one session installation; each run
// gets a fresh program state on a fixed wall clock, as the command line
// builds it.
class DeveloperSessions : public ::testing::Test {
protected:
    DeveloperSessions() { data.write(game()); }

    fs::path game() const { return player_.root() / "game"; }

    // Runs one mode, closed as soon as its window opens; the game folder
    // must come out of it unchanged.
    ModesRun run(const std::function<int(const Application&)>& mode) {
        const std::map<std::string, std::string> before = test::folderContents(game());
        VornProgramState program{VornWallClock::fixed(0)};
        Application application;
        application.state = &program;
        ModesRun result;
        {
            test::StreamCapture out(std::cout);
            test::StreamCapture err(std::cerr);
            const test::QueuedQuit quit;
            result.status = mode(application);
            result.out = out.text();
            result.err = err.text();
        }
        EXPECT_EQ(test::folderContents(game()), before) << "the game folder changed";
        return result;
    }

    // Runs the session `request` asks for (the one the mode builds) with
    // `keys` pushed into its frame loop (support/app/scripted_session.h).
    ModesRun scripted(const std::vector<std::int32_t>& keys, VornGameplayRequest request) {
        const std::map<std::string, std::string> before = test::folderContents(game());
        VornProgramState program{VornWallClock::fixed(0)};
        Application application;
        application.state = &program;
        request.folder = game();
        const test::ScriptedSessionRun run = test::scriptedSession(application, request, keys);
        EXPECT_EQ(test::folderContents(game()), before) << "the game folder changed";
        return ModesRun{run.status, run.out, run.err, run.titles};
    }

    test::SessionInstallation data;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

bool modesHas(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST_F(DeveloperSessions, eachModeStartsWhereItsCameraSays) {
    struct Case {
        const char* name;
        std::function<int(const Application&, const fs::path&)> mode;
        std::string line;
    };
    VornMonsterFixture fixture;
    fixture.species = 2;
    const std::vector<Case> cases = {
        {"render map by default",
         [](const Application& a, const fs::path& g) { return a.renderMap(g, 1, 9, 6, VornDirection::South); },
         "Map 1 (Hollin): camera X=9 Y=6 direction=2\n"},
        {"render map 28",
         [](const Application& a, const fs::path& g) { return a.renderMap(g, 28, 3, 4, VornDirection::North); },
         "Map 28 (Hollin): camera X=3 Y=4 direction=0\n"},
        {"journey region",
         [](const Application& a, const fs::path& g) { return a.journeyRegion(g, 5, std::nullopt); },
         "Map 23 (Hollin): camera X=9 Y=11 direction=3\n"},
        {"event fixture",
         [](const Application& a, const fs::path& g) {
             return a.eventFixture(g, VornCamera({VornSide::Hollin, 23}, 5, 9, VornDirection::North), 7);
         },
         "Map 23 (Hollin): camera X=5 Y=9 direction=0\n"},
        {"monster fixture",
         [&fixture](const Application& a, const fs::path& g) { return a.monsterFixture(g, fixture, std::nullopt); },
         "Monster fixture: vorn.mon 2 "},
    };
    for (const Case& c : cases) {
        const fs::path folder = game();
        const auto& mode = c.mode;
        const ModesRun result = run([&mode, &folder](const Application& a) { return mode(a, folder); });
        EXPECT_EQ(result.status, 0) << c.name << '\n' << result.err;
        EXPECT_TRUE(modesHas(result.out, c.line)) << c.name << '\n' << result.out;
    }
}

// The requests the modes build (see the modes' own start-up test above).
VornGameplayRequest modesRequest(VornCamera camera, VornEncounterEntry entry) {
    VornGameplayRequest request;
    request.startCamera = camera;
    request.entry = entry;
    return request;
}

TEST_F(DeveloperSessions, renderMapShowsItsControlsWalksIntoTheEdgeAndCannotSave) {
    struct Case {
        VornCamera camera;
        std::string blocked;
    };
    // Cameras on the edge, facing out of the map.
    const std::vector<Case> cases = {
        {VornCamera({VornSide::Hollin, 1}, 9, 0, VornDirection::South),
         "Movement blocked: map boundary. Camera: map 1 (Hollin) X=9 Y=0 South\n"},
        {VornCamera({VornSide::Hollin, 28}, 3, 15, VornDirection::North),
         "Movement blocked: map boundary. Camera: map 28 (Hollin) X=3 Y=15 North\n"},
    };
    for (const Case& c : cases) {
        // Each a run of its own, whose log has the refusal once.
        test::forgetLinesLoggedOnce();
        const ModesRun result = scripted({kScriptedUp, kScriptedF9}, modesRequest(c.camera, 0));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(modesHas(result.out, "Controls: Up/Down move, Left/Right turn")) << result.out;
        EXPECT_TRUE(modesHas(result.out, c.blocked)) << result.out;
        EXPECT_TRUE(modesHas(result.err, "Map exploration cannot save.\n")) << result.err;
    }
}

// The journey region with a fixed combat seed: a few steps, a turn, then F9
// writes the save target. The same script writes the same bytes, and load
// game resumes that journey where the party stood.
TEST_F(DeveloperSessions, journeyRegionSavesTheSameFileEachRunAndLoadGameResumesIt) {
    const std::vector<std::int32_t> script = {kScriptedUp,    kScriptedLeft,  kScriptedUp,   kScriptedPause,
                                              kScriptedPause, kScriptedPause, kScriptedF9};
    const auto journey = [this, &script](const fs::path& target) {
        VornGameplayRequest request = modesRequest(vornRegionalEntryCamera(), 3);
        request.combatSeed = 5;
        request.savePath = target;
        return scripted(script, request);
    };
    const fs::path first = game().parent_path() / "first.kvsave";
    const fs::path second = game().parent_path() / "second.kvsave";
    const ModesRun one = journey(first);
    const ModesRun two = journey(second);
    for (const auto& [run, target] : {std::pair{&one, first}, std::pair{&two, second}}) {
        EXPECT_EQ(run->status, 0) << run->err;
        EXPECT_TRUE(modesHas(run->out, "Map 23 (Hollin): camera X=9 Y=11 direction=3\n")) << run->out;
        EXPECT_TRUE(modesHas(run->out, "Saved [" + target.string() + "]\n")) << run->out << run->err;
        EXPECT_EQ(run->titles.back(), "Kestrin - Saved [" + target.string() + "]");
    }
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    EXPECT_EQ(test::readFileBytes(first), test::readFileBytes(second));

    const ModesRun resumed = run([this, &first](const Application& a) { return a.loadGame(game(), first); });
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // West to (8, 11), a left turn to the south, one step south.
    EXPECT_TRUE(modesHas(resumed.out, "Map 23 (Hollin): camera X=8 Y=10 direction=2\n")) << resumed.out;
    EXPECT_TRUE(modesHas(resumed.out, "Resumed " + first.string() + "\n")) << resumed.out;
}

// A new game saves at its start; the file resumes on the same map line. Its
// seed comes from the random device, so only seed-free lines are compared.
TEST_F(DeveloperSessions, newGameSavesWhereItStartsAndLoadGameResumesThere) {
    const fs::path target = game().parent_path() / "new.kvsave";
    VornGameplayRequest request = modesRequest(VornCamera(), 3);
    request.difficulty = VornDifficulty::Adventurer;
    request.savePath = target;
    const ModesRun started = scripted({kScriptedF9}, request);
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_TRUE(modesHas(started.out, "Saved [" + target.string() + "]\n")) << started.out << started.err;
    const std::size_t at = started.out.find("\nMap ");
    ASSERT_NE(at, std::string::npos) << started.out;
    const std::string mapLine = started.out.substr(at + 1, started.out.find('\n', at + 1) - at);
    ASSERT_TRUE(fs::exists(target));

    const ModesRun resumed = run([this, &target](const Application& a) { return a.loadGame(game(), target); });
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(modesHas(resumed.out, mapLine)) << mapLine << resumed.out;
    EXPECT_TRUE(modesHas(resumed.out, "Resumed " + target.string() + "\n")) << resumed.out;
}

// The event fixture's sign: Space reads it, the reporters print the manual
// interaction's results, and F9 is refused with the session's reason.
TEST_F(DeveloperSessions, eventFixtureReportsItsInteractionAndRefusesF9) {
    const VornCamera sign({VornSide::Hollin, 23}, 5, 9, VornDirection::North);
    VornGameplayRequest request = modesRequest(sign, 3);
    request.combatSeed = 7;
    request.fixtureCamera = &sign;
    const ModesRun result = scripted({kScriptedSpace, kScriptedPause, kScriptedF9}, request);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::size_t pending = result.out.find("Interaction: semantic presentation pending (text 16).\n");
    ASSERT_NE(pending, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Interaction: event completed (1 instructions).\n", pending), std::string::npos)
        << result.out;
    EXPECT_EQ(result.titles.back(), "Kestrin - Saving is disabled in the Event developer session.");
    EXPECT_FALSE(modesHas(result.out, "Saved")) << result.out;
}

// The monster fixture with a chosen record, a chosen start and the water
// edge: its report line, F9 refused with the fixture's reason, and, where
// the monster is not within reach of a step, one step towards it (onto the
// free cell ahead, or against the water). The steps up to a monster in view
// are the test below.
TEST_F(DeveloperSessions, monsterFixtureReportsItsPlacementStepsAndRefusesF9) {
    struct Case {
        const char* name;
        VornMonsterFixture fixture;
        std::string report;
        std::vector<std::int32_t> script;
        std::string cameraAfterStep;  // empty: no step
    };
    const std::vector<std::int32_t> stepping = {kScriptedF9, kScriptedPause, kScriptedUp, kScriptedPause,
                                                kScriptedPause};
    const auto fixture = [](std::optional<std::uint32_t> record, std::optional<VornCamera> start, bool water) {
        VornMonsterFixture f;
        f.species = 2;
        f.record = record;
        f.start = start;
        f.waterEdge = water;
        return f;
    };
    const std::vector<Case> cases = {
        {"record",
         fixture(1, std::nullopt, false),
         "Monster fixture: vorn.mon 2 'Archer' replaces map 23 record 1 at (4,11). Party starts at (4,8) facing "
         "North, monster 3 cells ahead. Saving is disabled.\n",
         {kScriptedF9},
         ""},
        {"start",
         fixture(std::nullopt, VornCamera({VornSide::Hollin, 23}, 9, 6, VornDirection::North), false),
         "Monster fixture: vorn.mon 2 'Archer' replaces map 23 record 0 at (9,14). Party starts at (9,6) facing "
         "North, monster not in view from this start. Saving is disabled.\n",
         stepping,
         "Camera 23 (Hollin) 9 7 0 "},
        {"water edge",
         fixture(std::nullopt, std::nullopt, true),
         "Monster fixture: vorn.mon 2 'Archer' replaces map 23 record 4, moved across the water to (15,10). Party "
         "starts at (12,10) facing East, monster 3 cells ahead. Saving is disabled.\n",
         stepping,
         "Camera 23 (Hollin) 12 10 1 "},
    };
    for (const Case& c : cases) {
        // Each a run of its own, whose log has the refusal once.
        test::forgetLinesLoggedOnce();
        VornGameplayRequest request = modesRequest(vornRegionalEntryCamera(), 3);
        request.monsterFixture = &c.fixture;
        request.combatSeed = 3;
        const ModesRun result = scripted(c.script, request);
        EXPECT_EQ(result.status, 0) << c.name << '\n' << result.err;
        EXPECT_TRUE(modesHas(result.out, c.report)) << c.name << '\n' << result.out;
        if (!c.cameraAfterStep.empty()) {
            // The journey reports the camera after the step's frame.
            const std::size_t start = result.out.find("Map 23 (Hollin): camera");
            EXPECT_NE(result.out.find(c.cameraAfterStep, start), std::string::npos) << c.name << '\n' << result.out;
        }
        EXPECT_EQ(result.err, "Saving is disabled in the monster fixture.\n") << c.name;
        EXPECT_EQ(result.titles.back(), "Kestrin - Saving is disabled in the monster fixture.") << c.name;
    }
}

// Steps up to a monster in view: the step that brings it into contact
// attaches the fight, whose first frame reports it ("Combat" with the
// monster's row), and the fight's rounds then run on the idle updates
// without ending the session. The archer of the monster fixture shoots
// before it is reached; the journey region's walker stands in the party's
// way at (9, 14).
TEST_F(DeveloperSessions, stepsUpToAMonsterInViewStartTheFightAndTheSessionGoesOn) {
    struct Case {
        const char* name;
        std::optional<VornMonsterFixture> fixture;
        std::uint32_t seed;
        std::vector<std::int32_t> steps;
        std::string cameraAfterFirstStep;
        std::string fight;
        std::string monster;
    };
    VornMonsterFixture archer;
    archer.species = 2;
    archer.record = 1;
    const std::vector<Case> cases = {
        {"monster fixture", archer, 3,
         {kScriptedUp, kScriptedPause, kScriptedPause, kScriptedPause, kScriptedUp},
         "Camera 23 (Hollin) 4 9 0 ",
         "Text warning: (4,10) N T=500 Combat G200/3\n",
         ">1 Archer #1 HP20\n"},
        {"journey region", std::nullopt, 5,
         {kScriptedRight, kScriptedUp, kScriptedUp},
         "Camera 23 (Hollin) 9 12 0 ",
         "Text warning: (9,13) N T=500 Combat G200/3\n",
         ">1 Walker #0 HP30\n"},
    };
    for (const Case& c : cases) {
        VornGameplayRequest request = modesRequest(vornRegionalEntryCamera(), 3);
        if (c.fixture) request.monsterFixture = &*c.fixture;
        request.combatSeed = c.seed;
        std::vector<std::int32_t> keys = c.steps;
        // Long enough for the fight to pass from round to round.
        keys.insert(keys.end(), 16, kScriptedPause);
        const ModesRun result = scripted(keys, request);
        EXPECT_EQ(result.status, 0) << c.name << '\n' << result.err;
        EXPECT_TRUE(modesHas(result.out, c.cameraAfterFirstStep)) << c.name << '\n' << result.out;
        EXPECT_TRUE(modesHas(result.err, c.fight)) << c.name << '\n' << result.err;
        EXPECT_TRUE(modesHas(result.err, c.monster)) << c.name << '\n' << result.err;
        EXPECT_FALSE(modesHas(result.err, "failed")) << c.name << '\n' << result.err;
    }
}

}  // namespace
}  // namespace kestrin

