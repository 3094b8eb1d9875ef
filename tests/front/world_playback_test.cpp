// The world ending built from the synthetic executable through the real
// parser and played through the cutscene player on a hand-set clock, with
// flat-colour pictures and palettes by name and a sprite service that paints
// each sprite as a block. Chosen frames are compared with pictures painted
// here.
#include <gtest/gtest.h>

#include <memory>

#include "formats/font_format.h"
#include "front/cutscene_data.h"
#include "front/cutscene_flow.h"
#include "front/cutscene_script.h"
#include "input/input_action.h"
#include "support/formats/font_image.h"
#include "support/front/cutscene_block_art.h"
#include "support/front/cutscene_exe.h"
#include "cutscene_rig.h"

namespace kestrin {
namespace {

using WorldArt = test::CutsceneBlockArt;
using WorldPixels = std::vector<std::uint8_t>;

bool worldPlaybackEndsWith(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct WorldPlayback {
    VornCutsceneData data;
    VornFontFormat font{fixtures::FntImage().english(), VornLanguage::english};
    test::CutsceneRig rig;
    std::unique_ptr<VornCutsceneFlow> flow;

    WorldPlayback() : data(VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(6))) {
        writeArt();
        rig.now = 3'000'000'000;
        rig.font = &font;
        VornCutsceneFlow::Services services = rig.services();
        services.drawSprite = [this](IndexedFrame& frame, const VornCutscene::Sprite& sprite) {
            rig.sprites.push_back(sprite);
            WorldArt::paintSprite(frame.pixels, sprite.name, sprite.frame, sprite.x, sprite.y, sprite.scale);
        };
        flow = std::make_unique<VornCutsceneFlow>(VornCutscene::worldEnding(data, 1234), std::move(services));
        rig.showFirst(*flow);
    }

    // Pictures and palettes of every listed name, and the score room's
    // picture and palette from the second side's intro list.
    void writeArt() {
        for (const std::string& n : data.worldEnding.names) {
            if (worldPlaybackEndsWith(n, ".raw")) rig.resources[n] = WorldArt::raw(n);
            else if (worldPlaybackEndsWith(n, ".pal")) rig.resources[n] = WorldArt::palette(n);
        }
        const auto& room = data.umbrane.names;
        rig.resources[room[0]] = WorldArt::palette(room[0]);
        rig.resources[room[21]] = WorldArt::raw(room[21]);
    }

    bool runUntil(const std::string& segment, const std::string& label = "compose") {
        return rig.runUntil(*flow, segment, label);
    }

    void key() { flow->handle(DialogKeyAction{65}, flow->inputFrame()); }

    WorldPixels skyPalette() const {
        WorldPixels palette = WorldArt::palette("skymain.pal");
        for (auto& p : palette) p = std::uint8_t(p * 4);
        return palette;
    }
};

TEST(WorldPlayback, theCrowdScrollsInOverThePanningSky) {
    WorldPlayback play;
    ASSERT_TRUE(play.runUntil("World opening page 1", "flip"));
    // The opening page holds until a key.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(play.rig.cycle(*play.flow));
    EXPECT_FALSE(play.rig.traced("opening page fade out", "compose"));
    play.key();
    ASSERT_TRUE(play.runUntil("crowd gathers"));

    const WorldPixels sky = WorldArt::raw("twrsky1.raw");
    WorldPixels first = sky;
    WorldArt::paintSprite(first, "tower1.eg2", 0, 0, 0);
    WorldArt::paintSprite(first, "sc3a.eg2", 40, 91, 86);
    test::expectCutsceneFrame(play.rig.lastShown("crowd scroll", 0), first, play.skyPalette(), "crowd scroll 0");

    WorldPixels last = test::cutsceneSidePan(sky, sky, 196);
    WorldArt::paintSprite(last, "tower1.eg2", 0, 315, 0);
    WorldArt::paintSprite(last, "tower2.eg2", 0, -5, 0);
    WorldArt::paintSprite(last, "tower2.eg2", 1, 155, 0);
    WorldArt::paintSprite(last, "sc3b2.eg2", 0, 38, 65);
    // Above the caption the frame is exactly the painted picture; the caption
    // itself draws into the rows from 164 on.
    const IndexedFrame& shown = play.rig.lastShown("crowd scroll", 63);
    const std::size_t captionTop = 164 * 320;
    WorldPixels top(shown.pixels.begin(), shown.pixels.begin() + std::ptrdiff_t(captionTop));
    EXPECT_EQ(top, WorldPixels(last.begin(), last.begin() + std::ptrdiff_t(captionTop)));
    EXPECT_NE(WorldPixels(shown.pixels.begin() + std::ptrdiff_t(captionTop), shown.pixels.end()),
              WorldPixels(last.begin() + std::ptrdiff_t(captionTop), last.end()));
}

TEST(WorldPlayback, quitIsReadyInHoldsButNotDuringAFade) {
    WorldPlayback play;
    ASSERT_TRUE(play.runUntil("World opening page 1", "flip"));
    play.key();
    ASSERT_TRUE(play.runUntil("sky fade in", "flip"));
    EXPECT_FALSE(play.flow->controlQuitReady());
    ASSERT_TRUE(play.runUntil("sky hold", "flip"));
    EXPECT_TRUE(play.flow->controlQuitReady());
}

}  // namespace
}  // namespace kestrin
