// The maps of the playable installation as a player meets them, in process:
// a new game's party walks three steps west to the town's gate wall, shows
// the minimap (=) and opens the automap (M), and both mark the wall on the
// west edge of the party's cell so that it stands out from the seen floor
// beside it and from the unseen dark beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

using test::PlayableInstallation;

constexpr std::uint64_t kAutomapCycleMilliseconds = 60;
constexpr std::int32_t kAutomapMinimapKey = '=';
constexpr std::int32_t kAutomapMapKey = 'm';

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
    test::DummyDrivers drivers;
    test::PlayerEnvironment env;
    const PlayableInstallation data;
    data.write(env.root() / "game");
    test::ScriptedProgram scripted;
    VornGameplayRequest request = test::newGameRequest(env.root() / "save.kvsave");
    request.folder = env.root() / "game";
    const std::vector<std::int32_t> keys = {test::kScriptedUp,  test::kScriptedUp,   test::kScriptedUp,
                                            kAutomapMinimapKey, test::kScriptedPause, kAutomapMapKey,
                                            test::kScriptedPause, test::kScriptedPause};
    test::SessionWatch watch;
    test::SessionOutput out;
    std::optional<IndexedFrame> shown;
    // The frame on screen and the party's cell before each key.
    std::vector<std::optional<IndexedFrame>> frames;
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    test::playScriptedSession(
        scripted.application, request, keys, kAutomapCycleMilliseconds, watch,
        [&](std::uint64_t cycle) {
            if (!test::lastCycleBeforeScriptedKey(cycle) || watch.camera == nullptr) return;
            frames.push_back(shown);
            cells.emplace_back(watch.camera->x, watch.camera->y);
        },
        out,
        [&shown](VornGameplayServices& services) {
            test::watchPresentedFrames(services, [&shown](const SdlWindow::Frame& frame) {
                if (frame) shown = *frame;
            });
        });
    ASSERT_EQ(out.status, 0) << out.err;
    ASSERT_GE(frames.size(), keys.size());
    // Before the minimap key the party stands before the wall.
    EXPECT_EQ(cells[3], std::make_pair(PlayableInstallation::kTownWallX, PlayableInstallation::kTownWallY));

    // The minimap (after =): the party's cell in the middle of its 7 by 7
    // cells from (237, 12). The automap (after M): the window's cells from
    // (80, 38); the town has no western or southern neighbour, so the
    // party's column is the eighth and its row the twelfth.
    const AutomapCell places[] = {{"minimap", 237 + 3 * 10, 12 + 3 * 8}, {"automap", 80 + 7 * 10, 38 + 11 * 8}};
    const std::optional<IndexedFrame>* pictures[] = {&frames[5], &frames[7]};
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

}  // namespace
}  // namespace kestrin
