// The intros of the playable installation, each played whole in process as
// the program plays it: the installed executable's script over the
// installed archives and the real audio engine, on a virtual clock. The
// second side's plays at every launch (and again from the title's Other
// menu): every caption, picture, sprite, voice and song it reads is there,
// so a launch reports nothing unavailable, its captions are our own plain
// English, the first of them says how to skip it, and its voices keep the
// scenes that wait for them short. The first side's, which the Other menu
// offers beside it since the first side's archive is installed, plays from
// that archive without a missing resource, with a typed caption of our own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio.h"
#include "data/game_installation.h"
#include "formats/asset_source.h"
#include "formats/wall_clock.h"
#include "front/cutscene_data.h"
#include "front/cutscene_flow.h"
#include "front/cutscene_script.h"
#include "support/front/cutscene_run.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_installation.h"
#include "support/playable/playable_source.h"

namespace kestrin {
namespace {

// The longest each intro may play on the virtual clock, in seconds.
constexpr double kPlayableIntroSeconds = 102;
constexpr double kHollinIntroSeconds = 120;

class PlayableIntro : public ::testing::Test {
protected:
    PlayableIntro()
        : source(data, env.root() / "game"),
          installation(source.installation()),
          assets(source.assets()),
          cutscenes(VornCutsceneData::installed(installation)) {}

    // Plays `script` from `archive` to its end, as the title does, and
    // returns the virtual seconds it took; a missing resource throws.
    double play(VornCutscene script, VornSceneArchive archive, bool digital, int maxCycles) {
        std::uint64_t now = 3'000'000'000;
        const std::shared_ptr<VornAudio> audio = VornAudio::installed(installation, assets, now, false, {});
        EXPECT_TRUE(audio->startProgram(now, VornAudioProgram::Digital));
        VornCutsceneFlow flow(std::move(script), VornCutsceneFlow::original(assets, &source.font(), *audio,
                                                                             [&now] { return now; }, digital, archive));
        const test::CutsceneRun run = test::playCutsceneToItsEnd(flow, now, maxCycles);
        EXPECT_TRUE(flow.done()) << run.cycles;
        const double seconds = double(run.nanoseconds) / 1e9;
        RecordProperty("intro_seconds", std::to_string(seconds));
        return seconds;
    }

    test::PlayerEnvironment env;
    const test::PlayableInstallation data;
    const test::PlayableSource source;
    const GameInstallation& installation;
    VornAssetSource& assets;
    VornCutsceneData cutscenes;
};

TEST_F(PlayableIntro, playsFromItsFirstSceneToItsLastOverTheInstalledResources) {
    // Where the launch reads the captions: the intro archive.
    const VornCutsceneData::Captions captions = VornCutsceneData::captions(
        assets.readArchiveResource(cutscenes.umbraneCaptions, VornSceneArchive::ProgramIntro), assets.language());
    for (const std::string& record : captions.records) {
        EXPECT_GT(record.size(), 1u);
        for (const char c : record) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << record;
        EXPECT_EQ(record.find("Caption"), std::string::npos) << record;
    }
    // Only Escape ends the intro early (as with the original), so the first
    // caption says so.
    ASSERT_FALSE(captions.records.empty());
    EXPECT_NE(captions.records.front().find("Escape"), std::string::npos) << captions.records.front();

    VornCutscene script =
        VornCutscene::umbrane(cutscenes, captions, test::fixedCutsceneClock(), VornCutscene::UmbranePath::notSeen);
    ASSERT_GT(script.segments.size(), 30u);
    // The script's own steps and delays take about 100 s of virtual time;
    // the scenes that wait for a voice add what the installed voices last.
    EXPECT_LE(play(std::move(script), VornSceneArchive::ProgramIntro, true, 200'000), kPlayableIntroSeconds);
}

TEST_F(PlayableIntro, theOtherMenusHollinIntroPlaysFromTheFirstSidesArchive) {
    // The title offers the first side's intro when its archive is there.
    ASSERT_TRUE(hasArchive(installation, VornArchiveRole::Vorn));
    const std::string caption = VornCutsceneData::firstCaption(
        assets.readArchiveResource(cutscenes.hollinCaptions, VornSceneArchive::ProgramVorn), assets.language());
    EXPECT_EQ(caption.find("Caption"), std::string::npos) << caption;
    EXPECT_LE(play(VornCutscene::hollin(cutscenes, caption), VornSceneArchive::ProgramVorn,
                   cutscenes.digitalDevice > 1, 400'000),
              kHollinIntroSeconds);
}

}  // namespace
}  // namespace kestrin
