// The second-side intro built from the synthetic executable through the real
// parser and played through the cutscene player over a real asset source
// whose intro archive holds flat-colour pictures, palettes and sprites. Only
// the presentation clock, the wall clock and the audio engine are stand-ins.
// Chosen frames are compared pixel for pixel with pictures painted here from
// the same art; caption frames with the text renderer's picture of the text.
#include <gtest/gtest.h>

#include <algorithm>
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
using Pixels = std::vector<std::uint8_t>;

// Tables with every sprite on screen, so that each frame shows it.
test::CutsceneExe umbranePlaybackExe() {
    test::CutsceneExe exe;
    for (std::size_t k = 0; k < 15; ++k) {
        exe.pyramidZoom[0][k] = std::uint16_t(40 + 4 * k);
        exe.pyramidZoom[1][k] = std::uint16_t(160 + 2 * k);
        exe.pyramidZoom[2][k] = std::uint16_t(50 + k);
    }
    for (std::size_t k = 0; k < 32; ++k) {
        const auto at = std::int16_t(k);
        exe.ballPath[0][k] = std::int16_t(100 + at);
        exe.ballPath[1][k] = std::int16_t(k % 4);
        exe.ballPath[2][k] = std::int16_t(20 + at);
        exe.ballPath[3][k] = std::int16_t(30 + at);
        exe.ballPath[4][k] = std::int16_t(200 + at);
        exe.ballPath[5][k] = std::int16_t(60 + at);
        exe.ballPath[6][k] = std::int16_t(240 + at);
        exe.ballPath[7][k] = std::int16_t(90 + at);
    }
    return exe;
}

struct UmbranePlayback {
    VornCutsceneData data;
    VornCutsceneData::Captions captions;
    test::TempFolder temp;
    std::unique_ptr<VornAssetSource> assets;
    VornFontFormat font{fixtures::FntImage().english(), VornLanguage::english};
    test::CutsceneTimedAudio audio;
    test::CutsceneRig rig;
    std::shared_ptr<VornCutscene::Observations> observations;
    std::vector<std::size_t> typedAtFlip;  // caption advances so far, at each flip
    std::unique_ptr<VornCutsceneFlow> flow;

    explicit UmbranePlayback(std::uint16_t digital, VornCutscene::UmbranePath path = VornCutscene::UmbranePath::notSeen)
        : data(VornCutsceneData::parse(umbranePlaybackExe().build(), test::cutsceneCfg(digital))) {
        writeArt();
        // Read and parsed as the title front end does before it builds the intro.
        captions = VornCutsceneData::captions(
            assets->readArchiveResource(data.umbraneCaptions, VornSceneArchive::ProgramIntro), VornLanguage::english);
        rig.now = 3'000'000'000;
        VornCutscene script = VornCutscene::umbrane(data, captions, umbranePlaybackClock(), path);
        observations = script.observations;
        VornCutsceneFlow::Services services = VornCutsceneFlow::original(
            *assets, &font, audio, [this] { return rig.now; }, digital > 1, VornSceneArchive::ProgramIntro);
        services.trace = [this](const VornCutsceneFlow::Trace& trace) {
            rig.traces.push_back(trace);
            if (trace.label == "flip") typedAtFlip.push_back(observations->captionTicks.size());
        };
        flow = std::make_unique<VornCutsceneFlow>(std::move(script), std::move(services));
        rig.showFirst(*flow);
    }

    static VornWallClock umbranePlaybackClock() {
        return VornWallClock::fromSamples([] {
            VornWallClock::Sample sample;
            sample.hundredths = 78;
            sample.civil = {2026, 12, 14, 12, 34, 56};
            return sample;
        });
    }

    const std::string& name(std::uint32_t resource) const { return data.umbrane.names[resource]; }

    // Pictures, palettes and sprites in INTRO.CC; the one resource the intro
    // loads from the second side's archive in UMBR.CC.
    void writeArt() {
        const std::set<std::uint32_t> raws{10, 11, 12, 13, 14, 20, 21, 22, 29, 60, 62, 68, 72, 79};
        const std::set<std::uint32_t> palettes{0, 59, 78};
        const std::set<std::uint32_t> none{63, 64, 82, 83, 84};
        test::SceneInstallation scene;
        scene.writeUi = false;
        for (std::uint32_t r = 0; r < VornCutsceneData::Umbrane::resourceCount; ++r) {
            if (none.count(r)) continue;
            const std::string& n = name(r);
            const auto bytes = raws.count(r) ? Art::raw(n) : palettes.count(r) ? Art::palette(n) : Art::sprite(n);
            scene.intro.push_back({n, bytes});
        }
        std::vector<std::string> numbered;
        for (std::uint32_t k = 1; k <= 11; ++k) numbered.push_back(data.umbrane.bird(k));
        for (std::uint32_t k = 1; k <= 4; ++k) numbered.push_back(data.umbrane.drop(k));
        for (std::uint32_t k = 1; k <= 7; ++k) numbered.push_back(data.umbrane.fire(k));
        for (const std::string& n : numbered) scene.intro.push_back({n, Art::sprite(n)});
        std::vector<std::string> records;
        for (int i = 0; i < 20; ++i) records.push_back("Caption " + std::to_string(i) + " of the second side intro");
        scene.intro.push_back({data.umbraneCaptions, Art::captions(records)});
        scene.umbr = {{name(85), Art::sprite(name(85))}};
        assets = std::make_unique<VornAssetSource>(scene.write(temp.path()));
    }

    bool runUntil(const std::string& segment, const std::string& label = "compose") {
        return rig.runUntil(*flow, segment, label);
    }

    // The working palette of the intro from its first segment on: name 0's.
    Pixels fullPalette() const {
        Pixels palette = Art::palette(name(0));
        for (auto& p : palette) p = std::uint8_t(p * 4);
        return palette;
    }

    void sprite(Pixels& pixels, std::uint32_t resource, std::uint32_t frame, int x, int y, int scale = 0) const {
        Art::paintSprite(pixels, name(resource), frame, x, y, scale);
    }
};

TEST(UmbranePlayback, framesFallOnTheGridAndFadesScaleThePalette) {
    UmbranePlayback play(6);
    ASSERT_TRUE(play.runUntil("QMV"));
    for (const auto& trace : play.rig.traces) {
        if (trace.label == "flip") {
            ASSERT_EQ(VornCutsceneFlow::nextFrameBoundary(trace.time - 1), trace.time) << trace.segment;
        }
    }
    // "QMV fade out" restores the last logo frame and lowers the level by 8 a frame.
    const Pixels full = play.fullPalette();
    for (std::uint32_t step : {0u, 3u, 15u, 16u}) {
        const std::uint32_t level = 128 - 8 * step;
        const IndexedFrame& frame = play.rig.lastShown("QMV fade out", step);
        for (std::size_t i = 0; i < 768; ++i) {
            ASSERT_EQ(frame.palette[i], ((full[i] / 4) * level / 128) * 4) << step << " " << i;
        }
    }
    // The logo tail's last frame: page "tlq1" with frame 41 of name 6.
    Pixels tail = Art::raw(play.name(11));
    play.sprite(tail, 6, 41, 0, 0);
    test::expectCutsceneFrame(play.rig.lastShown("QMV fade out", 0), tail, full, "QMV fade out");
}

TEST(UmbranePlayback, approachShownElevenTicksLateStridesTenRowsAndTheRoomPansTwentyColumns) {
    UmbranePlayback play(6);
    ASSERT_TRUE(play.runUntil("pyramid approach"));
    // The host shows the first approach frame eleven ticks after the step began.
    play.rig.now = VornCutsceneFlow::timeOfTick(play.rig.first("pyramid approach", "compose").startTick + 11);
    ASSERT_TRUE(play.runUntil("pyramid hold"));
    EXPECT_EQ(play.observations->stride, 10u);
    std::size_t composes = 0;
    for (const auto& t : play.rig.traces) composes += t.segment == "pyramid approach" && t.label == "compose";
    EXPECT_EQ(composes, 20u);

    // Step 5: offset 50, the glow at its frame 1.
    Pixels approach = test::cutsceneVerticalPan(Art::raw(play.name(13)), Art::raw(play.name(14)), 50);
    play.sprite(approach, 15, 0, 0, 0);
    play.sprite(approach, 15, 1, 0, 0);
    test::expectCutsceneFrame(play.rig.lastShown("pyramid approach", 5), approach, play.fullPalette(), "approach");

    // The zoom grows both halves from scale 14: step 4 draws at scale 10, step 14 at full size.
    ASSERT_TRUE(play.runUntil("pyramid voice"));
    const auto& zoom = play.data.umbrane.pyramidZoom;
    for (std::uint32_t step : {4u, 14u}) {
        const std::uint32_t c = 14 - step;
        Pixels expected = Art::raw(play.name(14));
        play.sprite(expected, 16, 0, zoom[0][c], zoom[2][c], int(c));
        play.sprite(expected, 16, 1, zoom[1][c], zoom[2][c], int(c));
        test::expectCutsceneFrame(play.rig.lastShown("pyramid zoom", step), expected, play.fullPalette(), "zoom");
    }

    // The room pans 2 x 10 columns a step; its figure moves every third step.
    ASSERT_TRUE(play.runUntil("room tail"));
    const auto& room = play.data.umbrane;
    for (std::uint32_t step : {0u, 4u, 15u}) {
        Pixels expected = test::cutsceneSidePan(Art::raw(play.name(21)), Art::raw(play.name(20)), 320 - 20 * step);
        const std::uint32_t at = step / 3;
        play.sprite(expected, 23, room.roomFrames[at], room.roomFirst[at], room.roomSecond[at]);
        test::expectCutsceneFrame(play.rig.lastShown("room", step), expected, play.fullPalette(), "room");
    }
    std::size_t roomSteps = 0;
    for (const auto& t : play.rig.traces) roomSteps += t.segment == "room" && t.label == "compose";
    EXPECT_EQ(roomSteps, 17u);  // the step that begins at offset 0 ends the pan
}

TEST(UmbranePlayback, crystalBallFrameDrawsTheBallSceneOverTheRoom) {
    UmbranePlayback play(6);
    ASSERT_TRUE(play.runUntil("queen fizzle"));
    const auto& path = play.data.umbrane.ballPath;
    for (std::uint32_t c : {0u, 6u}) {
        Pixels expected = Art::raw(play.name(29));
        if (c != 0) play.sprite(expected, 30, c - 1, 0, 0);
        play.sprite(expected, 37, 5, path[2][c], path[3][c]);
        play.sprite(expected, 37, 6, 149, 184);
        play.sprite(expected, 31, std::uint32_t(path[1][c]), 139, path[0][c]);
        play.sprite(expected, 37, c % 5, path[6][c], path[7][c]);
        test::expectCutsceneFrame(play.rig.lastShown("ball rub", c), expected, play.fullPalette(), "ball rub");
    }
    // The rub fades in from its first frame: that frame is shown black first.
    const IndexedFrame& black = play.rig.firstShown("ball rub", 0);
    EXPECT_TRUE(std::all_of(black.palette.begin(), black.palette.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(UmbranePlayback, pyramidHoldKeepsItsFrameThirtyTicks) {
    UmbranePlayback play(6);
    ASSERT_TRUE(play.runUntil("pyramid zoom"));
    const auto& shown = play.rig.first("pyramid hold", "flip reset");
    const auto& next = play.rig.first("pyramid zoom", "entry reset");
    EXPECT_EQ(next.tick, shown.tick + 30);
}

TEST(UmbranePlayback, escapeInTheLogoJumpsToCleanupPastSeenPoint) {
    UmbranePlayback play(6);
    ASSERT_TRUE(play.runUntil("TLQ", "flip"));
    play.flow->handle(CancelInteractionAction{}, play.flow->inputFrame());
    play.rig.run(*play.flow);
    EXPECT_TRUE(play.flow->done());
    EXPECT_FALSE(play.observations->seen);
    for (const auto& t : play.rig.traces) EXPECT_NE(t.segment, "seen point");
    EXPECT_TRUE(play.rig.traced("cleanup", "compose"));
    EXPECT_EQ(play.audio.calls.back(), "fade 0");
}

TEST(UmbranePlayback, theShortPathGoesFromThePublisherLogoToSeenPoint) {
    UmbranePlayback play(6, VornCutscene::UmbranePath::seen);
    play.rig.run(*play.flow);
    ASSERT_TRUE(play.flow->done());
    EXPECT_TRUE(play.observations->seen);
    std::vector<std::string> order;
    for (const auto& t : play.rig.traces) {
        if (t.label == "entry reset") order.push_back(t.segment);
    }
    const auto hold = std::find(order.begin(), order.end(), "QMV hold");
    ASSERT_NE(hold, order.end());
    EXPECT_EQ(*(hold + 1), "seen point");
    EXPECT_EQ(order.back(), "cleanup");
    // No song request: the publisher logo fades the music instead.
    EXPECT_TRUE(std::none_of(play.audio.calls.begin(), play.audio.calls.end(),
                             [](const std::string& c) { return c.rfind("song", 0) == 0; }));
    // The world reveal's flames: the last flames frame over the revealed world.
    Pixels revealed = Art::raw(play.name(79));
    Art::paintSprite(revealed, play.data.umbrane.fire(6), 2, 0, 45);  // the reveal's last frame, kept as "revealed"
    Art::paintSprite(revealed, play.data.umbrane.fire(7), 20, 0, 45);
    Pixels palette = Art::palette(play.name(78));
    for (auto& p : palette) p = std::uint8_t(p * 4);
    test::expectCutsceneFrame(play.rig.lastShown("World flames 1", 20), revealed, palette, "flames");
}

TEST(UmbranePlayback, captionFramesMatchTheTextRenderersPicture) {
    UmbranePlayback play(0);
    ASSERT_TRUE(play.runUntil("pyramid voice tail"));
    const std::string& record = play.captions.records[0];
    // The composed frames of steps 3 and 6: the pyramid, the speaker, the box and the typed text.
    for (std::uint32_t step : {3u, 6u}) {
        const std::size_t index = play.rig.shownIndex("pyramid voice", step, true);
        const std::size_t flipsBefore = play.rig.shown.size() - play.typedAtFlip.size();
        const std::size_t typed = 8 + play.typedAtFlip.at(index - flipsBefore);
        ASSERT_LT(typed, record.size());
        // The voice keeps the zoom's last frame as its page "pyramid".
        const auto& zoom = play.data.umbrane.pyramidZoom;
        Pixels background = Art::raw(play.name(14));
        play.sprite(background, 16, 0, zoom[0][0], zoom[2][0]);
        play.sprite(background, 16, 1, zoom[1][0], zoom[2][0]);
        play.sprite(background, 17, step, 132, 62);
        play.sprite(background, 2, 0, 36, 189);
        IndexedFrame expected(320, 200);
        expected.pixels = background;
        VornTextRenderOptions options;
        options.rect.left = 0;
        options.rect.top = 0;
        options.rect.right = 320;
        options.rect.bottom = 200;
        options.rect.centerX = -1;
        options.paginate = true;
        const std::string text = vornDialogFormat(play.data.captionFormat, {record.substr(0, typed)});
        const VornTextRenderResult rendered = VornTextRenderer(play.font).render(expected, text, options);
        ASSERT_EQ(rendered.frames.size(), 1u);
        EXPECT_NE(rendered.frames[0].pixels, background);  // the text drew something
        test::expectCutsceneFrame(play.rig.shown[index], rendered.frames[0].pixels, play.fullPalette(), "caption");
    }
}

}  // namespace
}  // namespace kestrin
