// The playable installation's places played in process through the real
// session on a virtual clock: the smith in the town is entered as a player
// reaches him from the new game's start, his scroll, menu and wares are
// shown and the party leaves again, without a fault; at the fields' road
// end, walked to from the town's gate, the second smith sells a ware and the
// training hall gives a lesson, each is left and the party walks on; and the
// map
// (M) names the town at the new game's start, in the town's eastern
// quarter (which carries the town's name too), and the fields past the gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/fresh_journey.h"
#include "app/gameplay_services.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "model/party_state.h"
#include "model/world_sampling.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_extras.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint64_t kPsCycleMilliseconds = 60;

struct PsRun : test::SessionOutput {
    // The smith's screens seen, as (screen, mode) pairs, in order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> smithScreens;
    bool smithOpenAtEnd = false;
    std::uint32_t gold = 0;
    VornCamera camera;
    // The map names the map (M) showed, with where the party stood.
    std::vector<std::pair<std::string, VornCamera>> mapNames;
    // The smith's texts seen (a failure's among them), in order.
    std::vector<std::string> smithTexts;
    // The training screen's stages, chosen members and texts seen, in order.
    std::vector<std::uint32_t> trainingStages;
    std::vector<std::uint32_t> trainingMembers;
    std::vector<std::string> trainingTexts;
    bool trainingOpenAtEnd = false;
    // Each member's permanent level, by place in the party, when first
    // seen and at the end.
    std::vector<std::int32_t> startLevels;
    std::vector<std::int32_t> levels;
    // The cells the party stood on, each once in a row.
    std::vector<VornCamera> cameras;
    // Each time: the number of the map holding the party's cell (in a
    // quarter, the quarter's), with the name the program's map-name provider
    // gives that map.
    std::vector<std::pair<unsigned, std::string>> cellMapNames;
};

class PlayablePlacesSession : public ::testing::Test {
protected:
    PsRun play(const std::vector<std::int32_t>& keys, VornGameplayRequest request) {
        data.write(player_.root() / "game");
        test::ScriptedProgram scripted;
        PsRun run;
        test::SessionWatch watch;
        request.folder = player_.root() / "game";
        test::playScriptedSession(scripted.application, request, keys, kPsCycleMilliseconds, watch,
                                  [&](std::uint64_t) {
                                      if (watch.party != nullptr && watch.party->purse.has_value()) {
                                          run.gold = (*watch.party->purse).gold.get();
                                      }
                                      if (watch.camera != nullptr) {
                                          run.camera = *watch.camera;
                                          if (run.cameras.empty() || run.cameras.back() != run.camera) {
                                              run.cameras.push_back(run.camera);
                                          }
                                      }
                                      if (watch.party != nullptr) {
                                          run.levels.clear();
                                          for (const std::uint8_t id : watch.party->party.members) {
                                              run.levels.push_back(watch.party->roster.at(id).levelPermanent.get());
                                          }
                                          if (run.startLevels.empty()) run.startLevels = run.levels;
                                      }
                                      if (watch.flow != nullptr) observe(*watch.flow, run);
                                  },
                                  run);
        return run;
    }

    PlayableInstallation data;

private:
    static void observe(const VornEventFlow& flow, PsRun& run) {
        run.smithOpenAtEnd = flow.smithUi != nullptr;
        if (flow.smithUi != nullptr) {
            const std::pair<std::uint32_t, std::uint32_t> seen{flow.smithUi->screen, flow.smithUi->mode};
            if (run.smithScreens.empty() || run.smithScreens.back() != seen) run.smithScreens.push_back(seen);
            const std::string& text = flow.smithUi->status;
            if (!text.empty() && (run.smithTexts.empty() || run.smithTexts.back() != text)) run.smithTexts.push_back(text);
        }
        run.trainingOpenAtEnd = flow.trainingUi != nullptr;
        if (flow.trainingUi != nullptr) {
            const VornEventFlow::TrainingUi& ui = *flow.trainingUi;
            if (run.trainingStages.empty() || run.trainingStages.back() != ui.stage) run.trainingStages.push_back(ui.stage);
            if (run.trainingMembers.empty() || run.trainingMembers.back() != ui.member) {
                run.trainingMembers.push_back(ui.member);
            }
            if (!ui.status.empty() && (run.trainingTexts.empty() || run.trainingTexts.back() != ui.status)) {
                run.trainingTexts.push_back(ui.status);
            }
        }
        if (flow.summaryOpen && flow.summaryKind == 2) {
            const std::pair<std::string, VornCamera> shown{flow.mapNameText, flow.camera};
            if (run.mapNames.empty() || run.mapNames.back() != shown) {
                run.mapNames.push_back(shown);
                const std::optional<VornCellSample> cell =
                    flow.world.sampleCell(flow.camera.map, flow.camera.x, flow.camera.y);
                if (cell) run.cellMapNames.emplace_back(cell->identity.number, flow.mapName(cell->identity));
            }
        }
    }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

// The smith's screen modes, and his screens: his own and the buying one.
constexpr std::uint32_t kPsOpening = 0;
constexpr std::uint32_t kPsMenu = 1;
constexpr std::uint32_t kPsList = 2;
constexpr std::uint32_t kPsConfirm = 3;
constexpr std::uint32_t kPsSmith = 0;
constexpr std::uint32_t kPsBuy = 1;

void psPause(std::vector<std::int32_t>& keys, std::size_t count) { keys.insert(keys.end(), count, test::kScriptedPause); }

// At a smith's menu: "b" browses the wares, "2" picks the second and "y"
// buys it, Escape goes back to the menu and Escape there leaves.
void psBuyTheSecondWareAndLeave(std::vector<std::int32_t>& keys) {
    keys.push_back('b');
    psPause(keys, 4);
    keys.push_back('2');
    psPause(keys, 4);
    keys.push_back(test::kScriptedYes);
    psPause(keys, 6);
    keys.push_back(test::kScriptedEscape);
    psPause(keys, 4);
    keys.push_back(test::kScriptedEscape);
    psPause(keys, 8);
}

// What that visit shows: his menu (after his scroll, which may unroll
// between two looks), the wares, the purchase's confirmation, the wares and
// the menu again; then he is gone and the ware is paid for.
void psExpectTheWareBoughtAndTheSmithLeft(const PsRun& run) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen = run.smithScreens;
    if (!seen.empty() && seen.front() == std::pair{kPsSmith, kPsOpening}) seen.erase(seen.begin());
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> screens{
        {kPsSmith, kPsMenu}, {kPsBuy, kPsList}, {kPsBuy, kPsConfirm}, {kPsBuy, kPsList}, {kPsBuy, kPsMenu}};
    EXPECT_EQ(seen, screens) << run.out;
    EXPECT_LT(run.gold, PlayableInstallation::kStartGold);
    EXPECT_FALSE(run.smithOpenAtEnd);
}

// From the new game's start: a turn about, a step and Space at the smith's
// door, his scroll, his menu, a purchase of his wares, and out again.
TEST_F(PlayablePlacesSession, theSmithIsEnteredAndLeftWithoutAFault) {
    std::vector<std::int32_t> keys{test::kScriptedRight, test::kScriptedRight, test::kScriptedUp,
                                   test::kScriptedSpace};
    // The scroll unrolls, then the menu; a purchase, out again, then a turn.
    psPause(keys, 20);
    psBuyTheSecondWareAndLeave(keys);
    keys.push_back(test::kScriptedLeft);
    const PsRun run = play(keys, test::newGameRequest(fs::path("smith.kvsave")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Missing"), std::string::npos) << run.err;
    // The ware bought, he is gone, and the party turns.
    psExpectTheWareBoughtAndTheSmithLeft(run);
    EXPECT_EQ(run.camera, VornCamera(PlayableInstallation::kFirstMap, PlayableInstallation::kSmithX,
                                     PlayableInstallation::kSmithY, VornDirection::North));
}

// The map (M) at the start, whose cell lies in the town's eastern quarter,
// and again in the fields after the gate. The map names the map the party
// walks, the town's own in the quarter; the quarter, no place of its own,
// carries the town's name too, should anything name the map holding the
// cell.
TEST_F(PlayablePlacesSession, theMapNamesTheTownAtTheStartAndTheFieldsPastTheGate) {
    std::vector<std::int32_t> keys{'m', test::kScriptedEscape, test::kScriptedUp, test::kScriptedUp,
                                   test::kScriptedUp, test::kScriptedSpace, test::kScriptedYes};
    psPause(keys, 2);
    keys.push_back('m');
    keys.push_back(test::kScriptedEscape);
    const PsRun run = play(keys, test::newGameRequest(fs::path("names.kvsave")));
    ASSERT_EQ(run.status, 0) << run.err;
    const VornCamera gate(PlayableInstallation::kRegionMap, PlayableInstallation::kGateArrivalX,
                          PlayableInstallation::kGateArrivalY, VornDirection::West);
    const std::vector<std::pair<std::string, VornCamera>> names{
        {test::kPlayableTownName, PlayableInstallation::startCamera()}, {test::kPlayableRegionName, gate}};
    EXPECT_EQ(run.mapNames, names) << run.out;
    const std::vector<std::pair<unsigned, std::string>> cells{
        {29, test::kPlayableTownName}, {PlayableInstallation::kRegionMap.number, test::kPlayableRegionName}};
    EXPECT_EQ(run.cellMapNames, cells);
}

// From the new game's start out of the town's gate (three steps west,
// Space, Y) into the fields, facing west at the arrival; then round the
// town's entrance on the road to its west end: a turn south and seven
// steps, a turn west and six steps, a turn north and the step in, which
// faces the smith's door there.
std::vector<std::int32_t> psToTheRoadsEnd() {
    std::vector<std::int32_t> keys{test::kScriptedUp, test::kScriptedUp, test::kScriptedUp, test::kScriptedSpace,
                                   test::kScriptedYes};
    psPause(keys, 2);
    keys.push_back(test::kScriptedLeft);
    keys.insert(keys.end(), 7, test::kScriptedUp);
    keys.push_back(test::kScriptedRight);
    keys.insert(keys.end(), 6, test::kScriptedUp);
    keys.push_back(test::kScriptedRight);
    keys.push_back(test::kScriptedUp);
    psPause(keys, 20);
    return keys;
}

VornCamera psRoadsEnd(VornDirection facing) {
    return VornCamera(PlayableInstallation::kRegionMap, PlayableInstallation::kFieldsServicesX,
                      PlayableInstallation::kFieldsServicesY, facing);
}

// A service opened on the outdoor fields is left as one in a town: the
// smith at the road's end sells a ware, Escape leaves him without a retry,
// and the party turns east and walks on along the road.
TEST_F(PlayablePlacesSession, theFieldsSmithSellsAWareIsLeftAndThePartyWalksOn) {
    std::vector<std::int32_t> keys = psToTheRoadsEnd();
    psBuyTheSecondWareAndLeave(keys);
    keys.push_back(test::kScriptedRight);
    keys.push_back(test::kScriptedUp);
    const PsRun run = play(keys, test::newGameRequest(fs::path("fields-smith.kvsave")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    ASSERT_NE(std::find(run.cameras.begin(), run.cameras.end(), psRoadsEnd(VornDirection::North)), run.cameras.end())
        << run.out;
    psExpectTheWareBoughtAndTheSmithLeft(run);
    EXPECT_TRUE(run.smithTexts.empty()) << run.smithTexts.front();
    EXPECT_EQ(run.camera, VornCamera(PlayableInstallation::kRegionMap, PlayableInstallation::kFieldsServicesX + 1,
                                     PlayableInstallation::kFieldsServicesY, VornDirection::East));
}

// The training hall beside him: once out of the smith's, a turn left faces
// the hall, a member chosen by his key (F2) takes a lesson (T), Escape
// leaves, and the party turns south and walks on.
TEST_F(PlayablePlacesSession, theFieldsTrainingHallTeachesALessonIsLeftAndThePartyWalksOn) {
    // The training screen's stages.
    constexpr std::uint32_t kPsAdmission = 0;
    constexpr std::uint32_t kPsChoosing = 1;
    constexpr std::uint32_t kPsSecond = 1;  // the second member, Bram
    // Bram has earned far more than his next lesson asks; the party has not.
    data.session.region.roster.records[kPsSecond].experience = 4'000'000;
    std::vector<std::int32_t> keys = psToTheRoadsEnd();
    keys.push_back(test::kScriptedEscape);
    psPause(keys, 8);
    keys.push_back(test::kScriptedLeft);
    psPause(keys, 20);
    keys.push_back(test::kScriptedF2);
    psPause(keys, 4);
    keys.push_back('t');
    psPause(keys, 12);
    keys.push_back(test::kScriptedEscape);
    psPause(keys, 8);
    keys.push_back(test::kScriptedLeft);
    keys.push_back(test::kScriptedUp);
    const PsRun run = play(keys, test::newGameRequest(fs::path("hall.kvsave")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
    ASSERT_NE(std::find(run.cameras.begin(), run.cameras.end(), psRoadsEnd(VornDirection::West)), run.cameras.end())
        << run.out;
    // The hall opened once, took the member key and the lesson's key (the
    // lesson's publication and the departure each pass within an update),
    // and showed no failure.
    EXPECT_EQ(run.trainingStages, (std::vector<std::uint32_t>{kPsAdmission, kPsChoosing}));
    EXPECT_EQ(run.trainingMembers, (std::vector<std::uint32_t>{0, kPsSecond}));
    EXPECT_TRUE(run.trainingTexts.empty()) << run.trainingTexts.front();
    // Bram's lesson, paid for (ten gold times his level squared), and
    // nobody else's.
    ASSERT_EQ(run.levels.size(), 6u);
    ASSERT_EQ(run.startLevels.size(), 6u);
    for (std::size_t member = 0; member < run.levels.size(); ++member) {
        EXPECT_EQ(run.levels[member], run.startLevels[member] + (member == kPsSecond ? 1 : 0)) << member;
    }
    const auto paid = static_cast<std::uint32_t>(10 * run.startLevels[kPsSecond] * run.startLevels[kPsSecond]);
    EXPECT_EQ(run.gold, PlayableInstallation::kStartGold - paid);
    EXPECT_FALSE(run.trainingOpenAtEnd);
    EXPECT_EQ(run.camera, VornCamera(PlayableInstallation::kRegionMap, PlayableInstallation::kFieldsServicesX,
                                     PlayableInstallation::kFieldsServicesY - 1, VornDirection::South));
}

}  // namespace
}  // namespace kestrin
