// The playable installation's events that give gold, played in process
// through the real session on a virtual clock: the start cell's treasure and
// Old Maren's purse pay the first time only, however often the party comes
// back to them, say what they give as they pay (the chest's text, Old
// Maren's page) and then tell that they have paid; the gate's question is
// asked by the gate's own warden, not by Old Maren. What the session shows
// is read from the party's purse and the flow's own presenter.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "events/presentation_request.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "model/party_state.h"
#include "support/app/process.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint64_t kPeCycleMilliseconds = 60;

// One NPC page as the presenter showed it.
struct PePage {
    std::string title;
    std::uint8_t portrait = 0;
    std::string text;
    bool operator==(const PePage&) const = default;
};

struct PeRun : test::SessionOutput {
    std::uint32_t gold = 0;
    std::optional<VornDirection> facing;
    std::vector<PePage> pages;
};

class PayingEventsSession : public ::testing::Test {
protected:
    PeRun play(const std::vector<std::int32_t>& keys) {
        data.write(player_.root() / "game");
        test::ScriptedProgram scripted;
        PeRun run;
        test::SessionWatch watch;
        VornGameplayRequest request = test::newGameRequest(fs::path("paying.kvsave"));
        request.folder = player_.root() / "game";
        test::playScriptedSession(scripted.application, request, keys, kPeCycleMilliseconds, watch,
                                  [&](std::uint64_t) {
                                      if (watch.party != nullptr && watch.party->purse.has_value()) {
                                          run.gold = (*watch.party->purse).gold.get();
                                      }
                                      if (watch.camera != nullptr) run.facing = watch.camera->facing;
                                      if (watch.flow != nullptr) observe(*watch.flow, run);
                                  },
                                  run);
        return run;
    }

    std::string text(std::size_t index) const {
        return data.session.installedEventText(PlayableInstallation::kFirstMap, index);
    }

    PlayableInstallation data;

private:
    static void observe(const VornEventFlow& flow, PeRun& run) {
        const VornPresentationRequest& shown = flow.presenter.request;
        if (flow.presenter.layers.empty() || shown.kind != VornPresentationKind::npc || !shown.npc) return;
        const PePage page{shown.title, shown.npc->portrait, shown.text};
        if (run.pages.empty() || !(run.pages.back() == page)) run.pages.push_back(page);
    }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

std::string pePending(std::uint8_t text) {
    return "Interaction: semantic presentation pending (text " + std::to_string(text) + ").";
}

// Space before the face, then what its first showing asks for.
void peAsk(std::vector<std::int32_t>& keys, std::int32_t answer) {
    keys.insert(keys.end(), {test::kScriptedSpace, test::kScriptedPause, test::kScriptedPause, answer,
                             test::kScriptedPause, test::kScriptedPause, test::kScriptedEnter, test::kScriptedPause,
                             test::kScriptedEnter, test::kScriptedPause});
}

// A paying face the party turns to from the start and answers three times
// over: one payment, the texts shown as often as given, and a last turn left
// to show that the keys still turn the party afterwards.
struct PeFace {
    const char* name;
    std::vector<std::int32_t> turn;  // from the start to the face
    std::int32_t answer;
    std::vector<std::pair<std::uint8_t, std::size_t>> shown;  // event text, times
    VornDirection facing;                                     // after the last turn
};

class PayingEventsFaces : public PayingEventsSession, public ::testing::WithParamInterface<PeFace> {};

TEST_P(PayingEventsFaces, payTheFirstTimeOnlyAndTellItLater) {
    const PeFace& face = GetParam();
    std::vector<std::int32_t> keys = face.turn;
    for (int i = 0; i < 3; ++i) peAsk(keys, face.answer);
    keys.push_back(test::kScriptedLeft);
    const PeRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold) << run.out;
    for (const auto& [text, times] : face.shown) {
        EXPECT_EQ(test::occurrences(run.out, pePending(text)), times) << "text " << int(text) << "\n" << run.out;
    }
    EXPECT_EQ(run.facing, std::optional<VornDirection>(face.facing));
}

INSTANTIATE_TEST_SUITE_P(
    Faces, PayingEventsFaces,
    ::testing::Values(
        // Facing south from the start, the treasure is taken three times:
        // the first time tells what the chest holds, the later times that it
        // is empty.
        PeFace{"Treasure",
               {test::kScriptedLeft},
               test::kScriptedEnter,
               {{PlayableInstallation::kTreasureText, 1}, {PlayableInstallation::kEmptyTreasureText, 2}},
               VornDirection::East},
        // Old Maren's purse, answered "yes" three times: her question and the
        // words she gives it with once, then her farewell.
        PeFace{"OldMarensPurse",
               {test::kScriptedRight, test::kScriptedRight},
               test::kScriptedYes,
               {{PlayableInstallation::kQuestionText, 1},
                {PlayableInstallation::kGivenText, 1},
                {PlayableInstallation::kPaidText, 2}},
               VornDirection::North}),
    [](const ::testing::TestParamInfo<PeFace>& info) { return std::string(info.param.name); });

// "No" leaves the purse to a later "yes", which still pays.
TEST_F(PayingEventsSession, aNoLeavesOldMarensPurseForALaterYes) {
    std::vector<std::int32_t> keys{test::kScriptedRight, test::kScriptedRight};
    peAsk(keys, test::kScriptedNo);
    peAsk(keys, test::kScriptedYes);
    const PeRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold) << run.out;
    EXPECT_EQ(test::occurrences(run.out, pePending(PlayableInstallation::kQuestionText)), 2u) << run.out;
}

// Old Maren asks on the start cell (declined), then the party walks to the
// gate and Space asks there (declined too): the two pages have speakers of
// their own, the gate's the warden with his name and face.
TEST_F(PayingEventsSession, theGatesQuestionIsAskedByItsWardenNotByOldMaren) {
    std::vector<std::int32_t> keys{test::kScriptedRight, test::kScriptedRight};
    peAsk(keys, test::kScriptedNo);
    keys.insert(keys.end(), {test::kScriptedLeft, test::kScriptedLeft, test::kScriptedUp, test::kScriptedUp,
                             test::kScriptedUp, test::kScriptedSpace, test::kScriptedPause, test::kScriptedPause,
                             test::kScriptedNo, test::kScriptedPause});
    const PeRun run = play(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.pages.size(), 2u) << run.out;
    const PePage& maren = run.pages[0];
    const PePage& gate = run.pages[1];
    EXPECT_EQ(maren.text, text(PlayableInstallation::kQuestionText));
    EXPECT_EQ(maren.title, text(PlayableInstallation::kMarenName));
    EXPECT_EQ(maren.portrait, PlayableInstallation::kMarenFace);
    EXPECT_EQ(gate.text, text(PlayableInstallation::kGateText));
    EXPECT_NE(gate.title, maren.title);
    EXPECT_NE(gate.portrait, maren.portrait);
    EXPECT_EQ(gate.title, "Gate Warden");
    EXPECT_EQ(gate.portrait, PlayableInstallation::kWardenFace);
}

}  // namespace
}  // namespace kestrin
