// The intro the program plays at every launch of the playable installation
// (the second side's), played whole in process as the launch plays it: the
// installed executable's script over the installed archives and the real
// audio engine, on a virtual clock. Every caption, picture, sprite, voice
// and song it reads is there, so a launch reports nothing unavailable, its
// captions are our own plain English, the first of them says how to skip
// it, and its voices keep the scenes that wait for them short.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "formats/wall_clock.h"
#include "front/cutscene_data.h"
#include "front/cutscene_flow.h"
#include "front/cutscene_script.h"
#include "support/front/cutscene_run.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

// The longest the whole intro may play on the virtual clock, in seconds.
constexpr double kPlayableIntroSeconds = 102;

TEST(PlayableIntro, playsFromItsFirstSceneToItsLastOverTheInstalledResources) {
    test::PlayerEnvironment env;
    const test::PlayableInstallation data;
    data.write(env.root() / "game");
    const std::optional<GameInstallation> installation = VornInstallationDetector{}.detect(env.root() / "game");
    ASSERT_TRUE(installation.has_value());
    VornAssetSource assets(*installation, 320, 200);
    const VornFontFormat font(assets.readArchiveResource("fnt", VornSceneArchive::UmbrOnly), assets.language());
    const VornCutsceneData cutscenes = VornCutsceneData::installed(*installation);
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

    std::uint64_t now = 3'000'000'000;
    const std::shared_ptr<VornAudio> audio = VornAudio::installed(*installation, assets, now, false, {});
    ASSERT_TRUE(audio->startProgram(now, VornAudioProgram::Digital));
    VornCutscene script =
        VornCutscene::umbrane(cutscenes, captions, test::fixedCutsceneClock(), VornCutscene::UmbranePath::notSeen);
    ASSERT_GT(script.segments.size(), 30u);
    VornCutsceneFlow flow(std::move(script), VornCutsceneFlow::original(assets, &font, *audio, [&now] { return now; },
                                                                         true, VornSceneArchive::ProgramIntro));
    const test::CutsceneRun run = test::playCutsceneToItsEnd(flow, now, 200'000);
    EXPECT_TRUE(flow.done()) << run.cycles;
    // The script's own steps and delays take about 100 s of virtual time;
    // the scenes that wait for a voice add what the installed voices last.
    const double seconds = double(run.nanoseconds) / 1e9;
    RecordProperty("intro_seconds", std::to_string(seconds));
    EXPECT_LE(seconds, kPlayableIntroSeconds);
}

}  // namespace
}  // namespace kestrin
