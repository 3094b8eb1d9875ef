// The first-side intro played over a real asset source whose first-side
// archive holds flat-colour art and the caption resource, the caption read
// and parsed as the title front end does. A tower-scale frame is compared
// with the scaled blocks painted here, a narration frame with the text
// renderer's picture of the intro's line and of the typed caption.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "front/cutscene_data.h"
#include "front/cutscene_flow.h"
#include "front/cutscene_script.h"
#include "support/data/scene_installation.h"
#include "support/formats/font_image.h"
#include "support/front/cutscene_block_art.h"
#include "support/front/cutscene_exe.h"
#include "support/host/scoped_env.h"
#include "ui/dialog_format.h"
#include "cutscene_rig.h"

namespace kestrin {
namespace {

using Art = test::CutsceneBlockArt;
using test::CutscenePixels;

// The scroll draws "hand00.vga" to "hand15.vga" and "marb01.vga" to
// "marb04.vga": the executable's patterns name the same sprites.
test::CutsceneExe hollinSceneExe() {
    test::CutsceneExe exe;
    exe.handFormat = "hand%02u.vga";
    exe.marbleFormat = "marb%02u.vga";
    return exe;
}

struct HollinScenePlayback {
    VornCutsceneData data;
    std::string caption;
    test::TempFolder temp;
    std::unique_ptr<VornAssetSource> assets;
    VornFontFormat font{fixtures::FntImage().english(), VornLanguage::english};
    test::CutsceneTimedAudio audio;
    test::CutsceneRig rig;
    std::shared_ptr<VornCutscene::Observations> observations;
    std::unique_ptr<VornCutsceneFlow> flow;

    explicit HollinScenePlayback(std::uint16_t digital)
        : data(VornCutsceneData::parse(hollinSceneExe().build(), test::cutsceneCfg(digital))) {
        writeArt();
        caption = VornCutsceneData::firstCaption(
            assets->readArchiveResource(data.hollinCaptions, VornSceneArchive::ProgramVorn), VornLanguage::english);
        rig.now = 3'000'000'000;
        VornCutscene script = VornCutscene::hollin(data, caption);
        observations = script.observations;
        VornCutsceneFlow::Services services = VornCutsceneFlow::original(
            *assets, &font, audio, [this] { return rig.now; }, digital > 1, VornSceneArchive::ProgramVorn);
        services.trace = [this](const VornCutsceneFlow::Trace& trace) { rig.traces.push_back(trace); };
        flow = std::make_unique<VornCutsceneFlow>(std::move(script), std::move(services));
        rig.showFirst(*flow);
    }

    // Pictures, palettes, sprites and the caption resource in VORN.CC.
    void writeArt() {
        const std::set<std::size_t> raws{3, 8, 20};
        const std::set<std::size_t> palettes{1, 9, 19};
        test::SceneInstallation scene;
        scene.writeUi = false;
        for (std::size_t k = 0; k < data.hollinNames.size(); ++k) {
            const std::string& n = data.hollinNames[k];
            const auto bytes = raws.count(k) ? Art::raw(n) : palettes.count(k) ? Art::palette(n) : Art::sprite(n);
            scene.vorn.push_back({n, bytes});
        }
        for (std::uint32_t n = 0; n <= 15; ++n) scene.vorn.push_back({data.hand(n), Art::sprite(data.hand(n))});
        for (std::uint32_t n = 1; n <= 4; ++n) scene.vorn.push_back({data.marble(n), Art::sprite(data.marble(n))});
        scene.vorn.push_back({data.hollinCaptions, Art::captions({"The wizard tells of the tower", "Unused"})});
        assets = std::make_unique<VornAssetSource>(scene.write(temp.path()));
    }

    const std::string& name(std::size_t k) const { return data.hollinNames[k]; }

    CutscenePixels palette() const {
        CutscenePixels full = Art::palette(name(19));
        for (auto& p : full) p = std::uint8_t(p * 4);
        return full;
    }

    // Steps composed so far in the segments whose names begin with `prefix`.
    std::size_t composesOf(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& t : rig.traces) count += t.label == "compose" && t.segment.rfind(prefix, 0) == 0;
        return count;
    }
};

TEST(HollinScenePlayback, towerScaleFrameDrawsBothHalvesScaledOverTheFlight) {
    HollinScenePlayback play(6);
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "tower scale 10", "compose"));
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "tower scale 10", "flip"));
    // The descents measured stride 1, so the flight sprite stands at row 0.
    ASSERT_EQ(play.observations->stride, 1u);
    // The flight animation went on through the lake flight and the earlier tower scales.
    const std::size_t flights = play.composesOf("lake flight") + play.composesOf("tower scale") - 1;

    CutscenePixels expected = Art::raw(play.name(20));
    Art::paintSprite(expected, play.name(12), 0, 0, 0);  // page "lake"
    Art::paintSprite(expected, play.name(16), std::uint32_t(flights % 43), 0, 0);
    const int s = 10;
    Art::paintSprite(expected, play.name(14), 0, play.data.pairFirst[s], play.data.pairCommon[s], s);
    Art::paintSprite(expected, play.name(14), 1, play.data.pairSecond[s], play.data.pairCommon[s], s);
    test::expectCutsceneFrame(play.rig.firstShown("tower scale 10", 0), expected, play.palette(), "tower scale 10");
}

TEST(HollinScenePlayback, narrationFrameShowsTheLineAndTheTypedCaptionAsTheRendererDrawsThem) {
    HollinScenePlayback play(0);
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "narration 0", "compose"));
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "closing scroll", "compose"));
    const auto& lengths = play.observations->captionLengths;
    ASSERT_GT(lengths.size(), 30u);
    const std::uint32_t row = play.data.speechTalkRows[0];

    // Step 30 of the only narration scene without speech (steps follow at
    // 70 Hz): the tableau, the wizard's parts, his mouth, the line, the
    // caption box and the caption typed so far.
    const std::uint32_t step = 30;
    std::uint32_t partB = 0;
    for (std::uint32_t k = 0; k <= step; ++k) partB = (partB + 1) % 15 + 3;
    CutscenePixels background = Art::raw(play.name(20));
    Art::paintSprite(background, play.name(21), 0, 0, 0);
    Art::paintSprite(background, play.name(21), 1, 160, 0);
    Art::paintSprite(background, play.name(22), (step + 1) % 9 + 5, 0, 99);
    Art::paintSprite(background, play.name(22), partB + 24, 202, 12);
    Art::paintSprite(background, play.name(23), play.data.talkFrames[row][step - 1], 0, -5);

    VornTextRenderOptions options;
    options.rect.right = 320;
    options.rect.bottom = 200;
    options.rect.centerX = -1;
    options.paginate = true;
    VornTextRenderer renderer(play.font);
    IndexedFrame expected(320, 200);
    expected.pixels = background;
    expected = renderer.render(expected, play.data.hollinText, options).frames.at(0);
    Art::paintSprite(expected.pixels, play.name(25), 0, 36, 189);
    const std::uint32_t typed = lengths[step];
    ASSERT_GE(typed, 2u);
    const std::string shown = vornDialogFormat(play.data.captionFormat, {play.caption.substr(0, typed)});
    expected = renderer.render(expected, shown, options).frames.at(0);
    EXPECT_NE(expected.pixels, background);
    test::expectCutsceneFrame(play.rig.firstShown("narration 0", step), expected.pixels, play.palette(), "narration");
}

}  // namespace
}  // namespace kestrin
