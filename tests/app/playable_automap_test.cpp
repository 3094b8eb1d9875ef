// The maps and the view of the playable installation as a player meets
// them, in process, on one walk from a new game's start: the party turns
// about to face the smith's entrance east of the start, steps before it and
// tries to step through, turns and walks west to the town's gate wall,
// shows the minimap (=) and opens the automap (M). The smith's entrance is
// drawn as a door and stops the party, where the gate is a plain wall; both
// maps mark the gate wall on the west edge of the party's cell so that it
// stands out from the seen floor beside it and from the unseen dark beyond
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "graphics/indexed_frame.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/map_colours.h"
#include "support/playable/playable_art.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

using test::PlayableInstallation;

constexpr std::uint64_t kAutomapCycleMilliseconds = 60;
constexpr std::int32_t kAutomapMinimapKey = '=';
constexpr std::int32_t kAutomapMapKey = 'm';

// The walk's keys, and the key before which each look is taken.
const std::vector<std::int32_t> kAutomapKeys = {
    test::kScriptedLeft, test::kScriptedLeft, test::kScriptedPause, test::kScriptedUp,    test::kScriptedPause,
    test::kScriptedUp,   test::kScriptedLeft, test::kScriptedLeft,  test::kScriptedUp,    test::kScriptedUp,
    test::kScriptedUp,   test::kScriptedUp,   kAutomapMinimapKey,   test::kScriptedPause, kAutomapMapKey,
    test::kScriptedPause, test::kScriptedPause};
constexpr std::size_t kAutomapDoorAhead = 3;     // facing east at the start
constexpr std::size_t kAutomapBeforeDoor = 5;    // on the smith's cell, facing the door
constexpr std::size_t kAutomapDoorStopped = 6;   // after the step into the door
constexpr std::size_t kAutomapAtTheGate = 12;    // on the gate's cell, facing its wall
constexpr std::size_t kAutomapMinimapShown = 14;
constexpr std::size_t kAutomapMapShown = 16;

// The frame on screen and the party's place before each key of the walk.
struct AutomapWalk {
    test::SessionOutput out;
    std::vector<std::optional<IndexedFrame>> frames;
    std::vector<VornCamera> cameras;
};

// The walk, played once for the tests of this file.
const AutomapWalk& automapWalk() {
    static const AutomapWalk walk = [] {
        test::DummyDrivers drivers;
        test::PlayerEnvironment env;
        const PlayableInstallation data;
        data.write(env.root() / "game");
        test::ScriptedProgram scripted;
        VornGameplayRequest request = test::newGameRequest(env.root() / "save.kvsave");
        request.folder = env.root() / "game";
        test::SessionWatch watch;
        AutomapWalk played;
        std::optional<IndexedFrame> shown;
        test::playScriptedSession(
            scripted.application, request, kAutomapKeys, kAutomapCycleMilliseconds, watch,
            [&](std::uint64_t cycle) {
                if (!test::lastCycleBeforeScriptedKey(cycle) || watch.camera == nullptr) return;
                played.frames.push_back(shown);
                played.cameras.push_back(*watch.camera);
            },
            played.out,
            [&shown](VornGameplayServices& services) {
                test::watchPresentedFrames(services, [&shown](const SdlWindow::Frame& frame) {
                    if (frame) shown = *frame;
                });
            });
        return played;
    }();
    return walk;
}

// Colour of the frame's pixel at (x, y).
test::MapRgb automapRgb(const IndexedFrame& frame, int x, int y) {
    return test::mapPaletteRgb(frame.palette, frame.pixels.at(std::size_t(y * frame.width + x)));
}

// Where a map draws the party's cell (15, 4) of the town: its top left
// corner. The wall of its west side is a bar along the cell's left edge;
// the cell east of it is seen floor (the party came that way), the cell
// west of it unseen.
struct AutomapCell {
    const char* map;
    int x = 0;
    int y = 0;
};

TEST(PlayableAutomap, bothMapsMarkTheGateWallBesideThePartysCell) {
    const AutomapWalk& walk = automapWalk();
    ASSERT_EQ(walk.out.status, 0) << walk.out.err;
    ASSERT_GE(walk.frames.size(), kAutomapKeys.size());
    // Before the minimap key the party stands before the wall.
    EXPECT_EQ(walk.cameras[kAutomapAtTheGate],
              VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kTownWallX,
                         PlayableInstallation::kTownWallY, VornDirection::West));

    // The minimap (after =): the party's cell in the middle of its 7 by 7
    // cells from (237, 12). The automap (after M): the window's cells from
    // (80, 38); the town has no western or southern neighbour, so the
    // party's column is the eighth and its row the twelfth.
    const AutomapCell places[] = {{"minimap", 237 + 3 * 10, 12 + 3 * 8}, {"automap", 80 + 7 * 10, 38 + 11 * 8}};
    const std::optional<IndexedFrame>* pictures[] = {&walk.frames[kAutomapMinimapShown],
                                                     &walk.frames[kAutomapMapShown]};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(places[i].map);
        ASSERT_TRUE(pictures[i]->has_value());
        const IndexedFrame& frame = **pictures[i];
        const AutomapCell& cell = places[i];
        // The middle of the seen cell east of the party's, and of the
        // unseen one west of it.
        const test::MapRgb floor = automapRgb(frame, cell.x + 10 + 5, cell.y + 4);
        const test::MapRgb unseen = automapRgb(frame, cell.x - 10 + 3, cell.y + 4);
        EXPECT_TRUE(test::mapOutshinesUnseen(floor, unseen));
        for (int y = cell.y; y < cell.y + 8; ++y) {
            SCOPED_TRACE(y);
            const test::MapRgb wall = automapRgb(frame, cell.x, y);
            EXPECT_TRUE(test::mapOutshinesUnseen(wall, unseen));
            EXPECT_TRUE(test::mapWallStandsApartFromFloor(wall, floor));
        }
    }
}

// The wood of a door's planks in the middle of the view's front wall, one
// cell ahead or at the party's own cell: the pixels of (100, 60) to
// (132, 90) drawn in the wood ramp. A plain wall is brick there.
std::size_t viewDoorWood(const IndexedFrame& frame) {
    std::size_t wood = 0;
    for (int y = 60; y < 90; ++y) {
        for (int x = 100; x < 132; ++x) {
            const int index = frame.pixels.at(std::size_t(y * frame.width + x));
            if (index >= test::ArtRamp::kWood && index < test::ArtRamp::kWood + 16) ++wood;
        }
    }
    return wood;
}

TEST(PlayableView, theSmithsEntranceIsADoorWhereTheGateIsAWall) {
    const AutomapWalk& walk = automapWalk();
    ASSERT_EQ(walk.out.status, 0) << walk.out.err;
    ASSERT_GE(walk.frames.size(), kAutomapKeys.size());
    struct Look {
        std::size_t before;  // the look before this key
        VornCamera camera;
        bool door;
    };
    const VornCamera smith(PlayableInstallation::kFirstMap, PlayableInstallation::kSmithX,
                           PlayableInstallation::kSmithY, VornDirection::East);
    const Look looks[] = {
        {kAutomapDoorAhead,
         VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kStartX, PlayableInstallation::kStartY,
                    VornDirection::East),
         true},
        {kAutomapBeforeDoor, smith, true},
        // The door stopped the step.
        {kAutomapDoorStopped, smith, true},
        {kAutomapAtTheGate,
         VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kTownWallX,
                    PlayableInstallation::kTownWallY, VornDirection::West),
         false},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.before);
        EXPECT_EQ(walk.cameras[look.before], look.camera);
        ASSERT_TRUE(walk.frames[look.before].has_value());
        const std::size_t wood = viewDoorWood(*walk.frames[look.before]);
        if (look.door) {
            EXPECT_GT(wood, 200u);
        } else {
            EXPECT_EQ(wood, 0u);
        }
    }
}

}  // namespace
}  // namespace kestrin
