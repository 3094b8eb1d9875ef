// The playable installation in its disc-image form: a cue sheet with the
// archives on its data track and Ogg audio tracks beside it. Detection takes
// the disc image as the data source (in process and in the built program's
// report), a new game played by a script through the real session reads the
// sign and receives the treasure's gold, and the page with a speech cue makes
// the audio engine play the cue from the Ogg track; without the track the
// engine says so and the page still works.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "audio/audio.h"
#include "audio/cd_audio.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "kestrin_binary.h"
#include "model/party_state.h"
#include "support/app/scripted_session.h"
#include "support/host/folder_contents.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// The virtual time one loop cycle takes.
constexpr std::uint64_t kDiscCycleMilliseconds = 50;

using test::PlayableInstallation;
using test::kScriptedLeft;
using test::kScriptedRight;
using test::kScriptedSpace;
using test::kScriptedEnter;
using test::kScriptedYes;
using test::kScriptedNo;

// The party's place and gold just before a key; whether the engine's CD
// speech was running, and whether an NPC page had its speech playing, at any
// cycle since the key before; the page's notice last seen.
struct DiscMoment {
    VornCamera camera;
    std::uint32_t gold = 0;
    bool cdHeard = false;
    bool pageSpoke = false;
    std::string pageNotice;
};

struct DiscRun : test::SessionOutput {
    std::vector<DiscMoment> moments;  // moments[0] before the first key
    // The engine's CD notices left untaken when the session ended.
    std::string notice;
};

class PlayableDisc : public ::testing::Test {
protected:
    PlayableDisc() {
        fs::create_directories(saves());
    }

    fs::path game() const { return player_.root() / "disc"; }
    fs::path saves() const { return player_.root() / "saves"; }
    test::PlayerEnvironment& player() { return player_; }

    GameInstallation writeDisc() { return data.writeDiscImage(game()); }

    // Runs the session `request` asks for on the disc with `keys` pressed
    // one every fifth loop cycle, then a quit, on a clock that moves 50 ms a
    // cycle; the party and the CD speech are watched cycle by cycle.
    DiscRun play(const std::vector<std::int32_t>& keys, VornGameplayRequest request) {
        const std::map<std::string, std::string> before = test::folderContents(game());
        test::ScriptedProgram scripted;
        DiscRun result;
        test::SessionWatch watch;
        bool heard = false;
        bool spoke = false;
        std::string notice;
        const auto eachCycle = [&](std::uint64_t cycle) {
            VornEventFlow* flow = watch.flow;
            const VornAudio* audio = scripted.program.audio.get();
            if (audio != nullptr && flow != nullptr && audio->cdBusy(flow->presentationNow())) heard = true;
            if (flow != nullptr && flow->npcTiming) {
                spoke = spoke || flow->npcTiming->speechPlaying;
                if (!flow->npcTiming->notice.empty()) notice = flow->npcTiming->notice;
            }
            // The moment before the next key goes in.
            if (test::lastCycleBeforeScriptedKey(cycle) && watch.party != nullptr && watch.camera != nullptr) {
                DiscMoment moment;
                moment.camera = *watch.camera;
                if (watch.party->purse.has_value()) moment.gold = (*watch.party->purse).gold.get();
                moment.cdHeard = std::exchange(heard, false);
                moment.pageSpoke = std::exchange(spoke, false);
                moment.pageNotice = notice;
                result.moments.push_back(moment);
            }
        };
        request.folder = game();
        test::playScriptedSession(scripted.application, request, keys, kDiscCycleMilliseconds, watch, eachCycle,
                                  result);
        if (scripted.program.audio) result.notice = scripted.program.audio->takeCdNotice();
        EXPECT_EQ(test::folderContents(game()), before) << "the game folder changed";
        return result;
    }

    PlayableInstallation data;

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

// The disc image is the data source: its sheet is named as the source, the
// archives are read from its data track, and the sheet's Ogg track is the
// first disc's track 2.
TEST_F(PlayableDisc, isDetectedAsTheDiscImageWithItsOggTrack) {
    const GameInstallation record = writeDisc();
    const fs::path root = fs::weakly_canonical(game());
    EXPECT_EQ(record.source.rfind("cue " + (root / "game1.ins").string() + "; UI ", 0), 0u) << record.source;
    EXPECT_FALSE(fs::exists(game() / "GAME")) << "a plain GAME folder would be a second source";
    ASSERT_EQ(record.cdTracks.size(), 2u);
    EXPECT_EQ(record.cdTracks[0].disc, 1u);
    EXPECT_EQ(record.cdTracks[0].track, 1u);
    EXPECT_FALSE(record.cdTracks[0].audio);
    EXPECT_EQ(record.cdTracks[1].disc, 1u);
    EXPECT_EQ(record.cdTracks[1].track, 2u);
    EXPECT_TRUE(record.cdTracks[1].audio);
    EXPECT_EQ(record.cdTracks[1].file.filename(), "TRACK02.OGG");
    EXPECT_TRUE(record.cdTracks[1].problem.empty()) << record.cdTracks[1].problem;

    // The speaking page's cue maps onto the first second of that file.
    ASSERT_EQ(vornCdDisc(PlayableInstallation::kFirstMap), 1);
    const std::vector<VornCdExtent> extents = inspectVornCdTracks(record.cdTracks);
    const VornCdRequest plan = mapVornCdCue(extents, 1, PlayableInstallation::kSpeechCue);
    EXPECT_TRUE(plan.failure.empty()) << plan.failure;
    EXPECT_FALSE(plan.skip);
    EXPECT_EQ(plan.duration, 1'000'000'000u);
    ASSERT_EQ(plan.windows.size(), 1u);
    EXPECT_EQ(plan.windows[0].file.filename(), "TRACK02.OGG");
    EXPECT_EQ(plan.windows[0].start, 0u);
    EXPECT_EQ(plan.windows[0].frames, PlayableInstallation::kSpeechSectors * 588);
}

// The built program's report names the disc image as the archives' source.
TEST_F(PlayableDisc, theProgramsReportNamesTheDiscImage) {
    writeDisc();
    const fs::path root = fs::weakly_canonical(game());
    const test::ProcessResult report = test::kestrin({"--diagnostics", game().string()});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("game.status: usable\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("game.archives: cue " + (root / "game1.ins").string() + "; UI "), std::string::npos)
        << report.out;
    EXPECT_EQ(report.out.find("plain GAME"), std::string::npos) << report.out;
}

// A new game on the disc: the sign is read and the treasure's gold arrives,
// as on the plain folder; the session names the disc image as its source.
TEST_F(PlayableDisc, aNewGameReadsTheSignAndTakesTheTreasure) {
    writeDisc();
    const DiscRun run = play({kScriptedSpace, kScriptedEnter, kScriptedLeft, kScriptedSpace, kScriptedEnter,
                              kScriptedEnter, kScriptedRight},
                             test::newGameRequest(saves() / "disc.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), 8u) << run.out;
    EXPECT_NE(run.out.find("Data source: cue " + (fs::weakly_canonical(game()) / "game1.ins").string()),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.moments[0].camera, PlayableInstallation::startCamera());
    EXPECT_EQ(run.moments[0].gold, PlayableInstallation::kStartGold);
    EXPECT_NE(run.out.find("Interaction: semantic presentation pending (text 20).\n"
                           "Interaction: event completed (1 instructions).\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.moments[3].camera.facing, VornDirection::South);
    EXPECT_EQ(run.moments[3].gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.moments[7].gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    EXPECT_EQ(run.moments[7].camera, PlayableInstallation::startCamera());
    // Nothing on the way used the CD.
    for (const DiscMoment& moment : run.moments) EXPECT_FALSE(moment.cdHeard);
}

// The keys that face the speaking page, open it, wait while it speaks and
// answer it, then move on from what the answer shows (Old Maren's page that
// gives her gold, after a yes).
std::vector<std::int32_t> discSpeechKeys(std::int32_t answer) {
    return {kScriptedRight,       kScriptedSpace, test::kScriptedPause, test::kScriptedPause,
            test::kScriptedPause, test::kScriptedPause, test::kScriptedPause, answer,
            kScriptedEnter,       kScriptedEnter,       kScriptedEnter,       kScriptedLeft};
}

// The page with the speech cue: the engine plays the cue from the Ogg track
// (it runs while the page is up, with no notice), then the page is answered.
TEST_F(PlayableDisc, theSpeakingPagePlaysItsCueFromTheOggTrack) {
    writeDisc();
    const DiscRun run = play(discSpeechKeys(kScriptedYes), test::newGameRequest(saves() / "speech.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), 13u) << run.out;
    EXPECT_EQ(run.moments[1].camera.facing, VornDirection::North);
    EXPECT_FALSE(run.moments[1].cdHeard);
    EXPECT_NE(run.out.find("Interaction: semantic presentation pending (text 23).\n"), std::string::npos)
        << run.out;
    // The cue lasts one second: the engine plays it, and the page shows it
    // speaking, after the page opens; both are over before the answer.
    bool heard = false;
    bool spoke = false;
    for (std::size_t i = 2; i < 8; ++i) {
        heard = heard || run.moments[i].cdHeard;
        spoke = spoke || run.moments[i].pageSpoke;
    }
    EXPECT_TRUE(heard);
    EXPECT_TRUE(spoke);
    EXPECT_FALSE(run.moments[12].cdHeard);
    // Neither the start nor the decoding of the track failed.
    for (const DiscMoment& moment : run.moments) EXPECT_EQ(moment.pageNotice, "");
    EXPECT_EQ(run.err.find("CD speech unavailable"), std::string::npos) << run.err;
    EXPECT_TRUE(run.notice.empty()) << run.notice;
    EXPECT_EQ(run.moments[12].gold, PlayableInstallation::kStartGold + PlayableInstallation::kTreasureGold);
    // The page is gone: the last key turned the party west.
    EXPECT_EQ(run.moments[12].camera.facing, VornDirection::West);
}

// Without the Ogg track the cue cannot be played: the page shows the
// engine's reason, and it still takes its answer.
TEST_F(PlayableDisc, aMissingOggTrackIsReportedAndThePageStillWorks) {
    data.cdTracks.clear();
    const GameInstallation record = writeDisc();
    ASSERT_EQ(record.cdTracks.size(), 1u);
    const DiscRun run = play(discSpeechKeys(kScriptedNo), test::newGameRequest(saves() / "silent.kvsave"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.moments.size(), 13u) << run.out;
    // The page shows the engine's notice in place of the speech.
    bool noticed = false;
    for (const DiscMoment& moment : run.moments) {
        EXPECT_FALSE(moment.pageSpoke);
        noticed = noticed || moment.pageNotice == "CD speech unavailable: no installed audio track";
    }
    EXPECT_TRUE(noticed);
    EXPECT_EQ(run.moments[12].gold, PlayableInstallation::kStartGold);
    EXPECT_EQ(run.moments[12].camera.facing, VornDirection::West);
}

}  // namespace
}  // namespace kestrin
