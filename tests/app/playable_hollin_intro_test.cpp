// The title's Other menu of the playable installation: the menu offers
// both halves' intros (the first half's archive is installed), and each
// plays whole in process as the title plays it, from the archive the title
// reads it from, the installed executable's script and the real audio
// engine on a virtual clock, without a missing resource. The first half's
// typed caption is our own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio.h"
#include "data/game_installation.h"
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

// The longest either intro may play on the virtual clock, in seconds.
constexpr double kOtherIntroSeconds = 120;

// Which intro of the Other menu.
enum class OtherIntro { Umbrane, Hollin };

struct OtherIntroCase {
    const char* name;
    OtherIntro intro;
};

class PlayableOtherIntros : public ::testing::TestWithParam<OtherIntroCase> {};

TEST_P(PlayableOtherIntros, playsFromItsFirstSceneToItsLastOverTheInstalledResources) {
    test::PlayerEnvironment env;
    const test::PlayableInstallation data;
    data.write(env.root() / "game");
    const std::optional<GameInstallation> installation = VornInstallationDetector{}.detect(env.root() / "game");
    ASSERT_TRUE(installation.has_value());
    // The title offers the first half's intro when its archive is there.
    ASSERT_TRUE(hasArchive(*installation, VornArchiveRole::Vorn));
    VornAssetSource assets(*installation, 320, 200);
    const VornFontFormat font(assets.readArchiveResource("fnt", VornSceneArchive::UmbrOnly), assets.language());
    const VornCutsceneData cutscenes = VornCutsceneData::installed(*installation);

    // The script as the title builds it, and the archive it reads from.
    const bool hollin = GetParam().intro == OtherIntro::Hollin;
    const VornSceneArchive archive = hollin ? VornSceneArchive::ProgramVorn : VornSceneArchive::ProgramIntro;
    VornCutscene script;
    if (hollin) {
        const std::string caption = VornCutsceneData::firstCaption(
            assets.readArchiveResource(cutscenes.hollinCaptions, archive), assets.language());
        EXPECT_EQ(caption.find("Caption"), std::string::npos) << caption;
        script = VornCutscene::hollin(cutscenes, caption);
    } else {
        const VornCutsceneData::Captions captions = VornCutsceneData::captions(
            assets.readArchiveResource(cutscenes.umbraneCaptions, archive), assets.language());
        script = VornCutscene::umbrane(cutscenes, captions, test::fixedCutsceneClock(),
                                       VornCutscene::UmbranePath::notSeen);
    }

    std::uint64_t now = 3'000'000'000;
    const std::shared_ptr<VornAudio> audio = VornAudio::installed(*installation, assets, now, false, {});
    ASSERT_TRUE(audio->startProgram(now, VornAudioProgram::Digital));
    const bool digital = cutscenes.digitalDevice > 1;
    VornCutsceneFlow flow(std::move(script),
                          VornCutsceneFlow::original(assets, &font, *audio, [&now] { return now; }, digital, archive));
    const test::CutsceneRun run = test::playCutsceneToItsEnd(flow, now, 400'000);
    EXPECT_TRUE(flow.done()) << run.cycles;
    const double seconds = double(run.nanoseconds) / 1e9;
    RecordProperty("intro_seconds", std::to_string(seconds));
    EXPECT_LE(seconds, kOtherIntroSeconds);
}

INSTANTIATE_TEST_SUITE_P(Menu, PlayableOtherIntros,
                         ::testing::Values(OtherIntroCase{"umbrane", OtherIntro::Umbrane},
                                           OtherIntroCase{"hollin", OtherIntro::Hollin}),
                         [](const ::testing::TestParamInfo<OtherIntroCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin
