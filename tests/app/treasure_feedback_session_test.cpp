// What the party is shown when gold reaches it on the playable installation,
// played in process through the real session on a virtual clock. Gold given
// straight to a member (the start cell's south face, a take-or-give of gold)
// shows the member's portrait effect while the gold goes in; gold staged as
// found treasure (the same face made a multi-give of gold) and the gold of a
// monster beaten in the seeded fight are told on a treasure page that names
// the sum. What the session shows is read from the flow's own state, not
// from the installation's texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "events/presentation_request.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "model/party_state.h"
#include "support/app/scripted_session.h"
#include "support/events/event_file.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint64_t kTfCycleMilliseconds = 60;
constexpr std::uint8_t kTfGiveMulti = 0x14;
constexpr std::uint8_t kTfTakeOrGive = 0x0C;
constexpr std::uint8_t kTfGold = 34;
constexpr std::uint8_t kTfSouth = 2;
constexpr std::uint16_t kTfMonsterGold = 50;

struct TfRun : test::SessionOutput {
    std::uint32_t goldBefore = 0;
    std::uint32_t goldAfter = 0;
    // The gold of every treasure page the presenter showed, in order, with
    // the purse at that moment.
    struct Page {
        VornPresentationKind kind{};
        std::uint32_t gold = 0;
        std::uint32_t purse = 0;
        bool operator==(const Page&) const = default;
    };
    std::vector<Page> pages;
    // A suspended event waited on a portrait effect while the purse held this.
    std::optional<std::uint32_t> portraitWhileGold;
};

class TreasureFeedbackSession : public ::testing::Test {
protected:
    TfRun play(const std::vector<std::int32_t>& keys, const VornGameplayRequest& request) {
        data.write(player_.root() / "game");
        test::ScriptedProgram scripted;
        TfRun run;
        test::SessionWatch watch;
        bool first = true;
        VornGameplayRequest asked = request;
        asked.folder = player_.root() / "game";
        test::playScriptedSession(scripted.application, asked, keys, kTfCycleMilliseconds, watch,
                                  [&](std::uint64_t) {
                                      if (watch.flow == nullptr || watch.party == nullptr ||
                                          !watch.party->purse.has_value()) {
                                          return;
                                      }
                                      const std::uint32_t purse = (*watch.party->purse).gold.get();
                                      if (first) run.goldBefore = purse;
                                      first = false;
                                      run.goldAfter = purse;
                                      observe(*watch.flow, purse, run);
                                  },
                                  run);
        return run;
    }

    static VornGameplayRequest newGame() { return test::newGameRequest(fs::path("treasure.kvsave")); }

    PlayableInstallation data;

private:
    static void observe(const VornEventFlow& flow, std::uint32_t purse, TfRun& run) {
        const VornPresentationRequest& shown = flow.presenter.request;
        const bool treasure =
            shown.kind == VornPresentationKind::treasureFirst || shown.kind == VornPresentationKind::treasureNext;
        if (!flow.presenter.layers.empty() && treasure && shown.treasure.has_value()) {
            const TfRun::Page page{shown.kind, shown.treasure->gold, purse};
            if (run.pages.empty() || !(run.pages.back() == page)) run.pages.push_back(page);
        }
        if (flow.suspended && flow.suspended->state.pending &&
            flow.suspended->state.pending->request.kind == VornPresentationKind::portrait && !run.portraitWhileGold) {
            run.portraitWhileGold = purse;
        }
    }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

// Facing south from the start and pressing Space, then answering what shows.
const std::vector<std::int32_t> kTfTakeTheTreasure = {
    test::kScriptedLeft,  test::kScriptedSpace, test::kScriptedPause, test::kScriptedPause, test::kScriptedEnter,
    test::kScriptedPause, test::kScriptedPause, test::kScriptedEnter, test::kScriptedPause,
};

TEST_F(TreasureFeedbackSession, goldGivenToAMemberShowsOnItsPortraitAndNoPage) {
    const TfRun run = play(kTfTakeTheTreasure, newGame());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.goldBefore, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.goldAfter, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    ASSERT_TRUE(run.portraitWhileGold.has_value()) << run.out;
    EXPECT_EQ(*run.portraitWhileGold, PlayableInstallation::kStartGold);
    EXPECT_TRUE(run.pages.empty());
}

TEST_F(TreasureFeedbackSession, stagedGoldIsToldOnATreasurePageBeforeItIsCredited) {
    const auto x = static_cast<std::uint8_t>(PlayableInstallation::kEventX);
    const auto y = static_cast<std::uint8_t>(PlayableInstallation::kEventY);
    // The face's gold (not the line that marks it paid) becomes a multi-give.
    bool replaced = false;
    for (fixtures::EvtRecord& record : data.session.region.townEvents) {
        const fixtures::EvtRecord gold = fixtures::evtPairs({x, y, kTfSouth, record.line}, kTfTakeOrGive,
                                                            {{0, 0}, {kTfGold, PlayableInstallation::kTreasureGold}});
        if (record.x == x && record.y == y && record.direction == kTfSouth && record.opcode == gold.opcode &&
            record.parameters == gold.parameters) {
            record = fixtures::evtPairs({x, y, kTfSouth, record.line}, kTfGiveMulti,
                                        {{kTfGold, PlayableInstallation::kTreasureGold}, {0, 0}, {0, 0}});
            replaced = true;
        }
    }
    ASSERT_TRUE(replaced);
    const TfRun run = play(kTfTakeTheTreasure, newGame());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.goldAfter, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    ASSERT_FALSE(run.pages.empty()) << run.out;
    EXPECT_EQ(run.pages.front().gold, PlayableInstallation::kTreasureGold);
    EXPECT_EQ(run.pages.front().purse, PlayableInstallation::kStartGold);
}

TEST_F(TreasureFeedbackSession, aBeatenMonstersGoldIsToldOnATreasurePage) {
    for (fixtures::MonRecord& monster : data.session.region.monsters) monster.gold = kTfMonsterGold;
    // Turn north, walk into the walker, and let quick fight settle it.
    std::vector<std::int32_t> keys = {test::kScriptedRight, test::kScriptedUp, test::kScriptedUp};
    for (int i = 0; i < 30; ++i) keys.insert(keys.end(), {test::kScriptedQuickFight, test::kScriptedPause});
    const TfRun run = play(keys, PlayableInstallation::seededFightRequest(fs::path()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.goldAfter, PlayableInstallation::kStartGold + kTfMonsterGold);
    ASSERT_FALSE(run.pages.empty()) << run.out;
    EXPECT_EQ(run.pages.front().gold, kTfMonsterGold);
    EXPECT_EQ(run.pages.front().purse, PlayableInstallation::kStartGold);
}

}  // namespace
}  // namespace kestrin
