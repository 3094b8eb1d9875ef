// The second-side ending built from the synthetic executable and played
// through the cutscene player on a hand-set clock, with flat-colour pictures
// and palettes by name and a sprite service that paints each sprite as a
// block: the disk's flight frame by frame, the score page that waits for a
// key while the ball turns, and when a quit may end the ending.
#include <gtest/gtest.h>

#include <algorithm>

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

using UmbraneEndingArt = test::CutsceneBlockArt;
using UmbraneEndingPixels = std::vector<std::uint8_t>;

// True when name ends in suffix. The size test has to come first: with a name shorter than the
// suffix the subtraction would wrap around and compare would throw. For "a.pal" and ".pal" it
// compares the 4 characters from position 5 - 4 = 1.
bool umbraneEndingPlaybackHas(const std::string& name, const char* suffix) {
    const std::string s(suffix);
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
}

// One playback with all it leans on. The rig keeps a pointer to font and the sprite service
// captures this, so the object must stay where it was built. The flow is declared last and is
// therefore destroyed first, while font, data and rig still exist.
struct UmbraneEndingPlayback {
    VornCutsceneData data = VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(6));
    VornFontFormat font{fixtures::FntImage().english(), VornLanguage::english};
    test::CutsceneRig rig;
    std::unique_ptr<VornCutsceneFlow> flow;

    UmbraneEndingPlayback() {
        rig.now = 3'000'000'000;
        rig.font = &font;
        // Pictures and palettes are made from their own names, so a test can rebuild the same
        // pixels later. Any other name gets three filler bytes; the sprite service below paints
        // from the sprite's name and never reads them.
        for (const std::string& n : data.umbraneEnding.names) {
            if (umbraneEndingPlaybackHas(n, ".raw")) rig.resources[n] = UmbraneEndingArt::raw(n);
            else if (umbraneEndingPlaybackHas(n, ".pal")) rig.resources[n] = UmbraneEndingArt::palette(n);
            else rig.resources[n] = {1, 2, 3};
        }
        // These two come from a different name list, which the loop above does not walk.
        const auto& room = data.umbrane.names;
        rig.resources[room[0]] = UmbraneEndingArt::palette(room[0]);
        rig.resources[room[21]] = UmbraneEndingArt::raw(room[21]);
        VornCutsceneData::Captions captions;
        // Numbering from 10 keeps each text at ten characters, "caption 10" to "caption 49", which
        // fits the 12 between offsets; the last offset is 39 * 12 = 468.
        for (std::uint16_t i = 0; i < 40; ++i) {
            captions.offsets.push_back(std::uint16_t(i * 12));
            captions.records.push_back("caption " + std::to_string(10 + i));
        }
        // The wall clock returns one fixed sample, so the script is the same on every run.
        VornCutscene script = VornCutscene::umbraneEnding(data, captions, VornWallClock::fromSamples([] {
            VornWallClock::Sample sample;
            sample.hundredths = 40;
            sample.civil = {2026, 12, 14, 19, 1, 2};
            return sample;
        }), 1234);
        VornCutsceneFlow::Services services = rig.services();
        // Must be set before services is moved into the flow. Each sprite is recorded as well as
        // painted.
        services.drawSprite = [this](IndexedFrame& frame, const VornCutscene::Sprite& sprite) {
            rig.sprites.push_back(sprite);
            UmbraneEndingArt::paintSprite(frame.pixels, sprite.name, sprite.frame, sprite.x, sprite.y, sprite.scale);
        };
        flow = std::make_unique<VornCutsceneFlow>(std::move(script), std::move(services));
        rig.showFirst(*flow);
    }

    bool runUntil(const std::string& segment, const std::string& label = "compose") {
        return rig.runUntil(*flow, segment, label, 200000);
    }
    // Counts over all traces the rig holds, not just those since the last runUntil.
    std::size_t composes(const std::string& segment) const {
        return std::size_t(std::count_if(rig.traces.begin(), rig.traces.end(),
                                         [&](const auto& t) { return t.segment == segment && t.label == "compose"; }));
    }
};

TEST(UmbraneEndingPlayback, theDiskFliesOverTheTurningWalls) {
    UmbraneEndingPlayback play;
    // Stopping in the tail means frames 0 to 159 of the flight have already been shown.
    ASSERT_TRUE(play.runUntil("disk flight tail"));
    const UmbraneEndingPixels left = UmbraneEndingArt::raw("scene4.raw");
    const UmbraneEndingPixels right = UmbraneEndingArt::raw("scene4-1.raw");

    // At frame 0 the walls have not panned, so the left picture alone is the base. Paint order
    // matters where blocks overlap.
    UmbraneEndingPixels first = left;
    UmbraneEndingArt::paintSprite(first, "disk.end", 0, 0, 101);
    UmbraneEndingArt::paintSprite(first, "disk.end", 11, 0, 22);
    UmbraneEndingArt::paintSprite(first, "disk.end", 10, 0, 134);
    const IndexedFrame& shownFirst = play.rig.lastShown("disk flight", 0);
    // The palette passed in is the shown frame's own, so this check pins the pixels and not the
    // colours.
    test::expectCutsceneFrame(shownFirst, first, UmbraneEndingPixels(shownFirst.palette.begin(), shownFirst.palette.end()), "disk flight 0");

    // Frame 159 has panned 318 columns, two per frame. Sprite frame 0 has gone from x 0, y 101 to
    // x 159, y 134, and sprite frame 11 is no longer drawn.
    UmbraneEndingPixels last = test::cutsceneSidePan(left, right, 318);
    UmbraneEndingArt::paintSprite(last, "disk.end", 0, 159, 134);
    UmbraneEndingArt::paintSprite(last, "disk.end", 10, 0, 134);
    const IndexedFrame& shownLast = play.rig.lastShown("disk flight", 159);
    test::expectCutsceneFrame(shownLast, last, UmbraneEndingPixels(shownLast.palette.begin(), shownLast.palette.end()), "disk flight 159");
}

TEST(UmbraneEndingPlayback, aScorePageHoldsUntilAKeyWhileTheBallTurns) {
    UmbraneEndingPlayback play;
    ASSERT_TRUE(play.runUntil("Umbrane score page 1", "flip"));
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(play.rig.cycle(*play.flow));
    EXPECT_FALSE(play.rig.traced("Umbrane score page 2", "compose"));
    const std::size_t redrawn = play.composes("Umbrane score page 1");
    EXPECT_GT(redrawn, 20u);
    // The ball moved between two redraws of the same page.
    const IndexedFrame& a = play.rig.lastShown("Umbrane score page 1", 1);
    const IndexedFrame& b = play.rig.lastShown("Umbrane score page 1", 2);
    EXPECT_NE(a.pixels, b.pixels);

    // The key is given with the flow's current input frame; it is the only input in this test, so
    // page 2 follows from it.
    play.flow->handle(DialogKeyAction{65}, play.flow->inputFrame());
    ASSERT_TRUE(play.runUntil("Umbrane score page 2"));
}

TEST(UmbraneEndingPlayback, quitIsNeverReadyWhileKeysAreOnlyQueued) {
    UmbraneEndingPlayback play;
    ASSERT_TRUE(play.runUntil("scene 1 fade in", "flip"));
    EXPECT_FALSE(play.flow->controlQuitReady());
    // The same query turns true at the hold's flip, with no key sent in between.
    ASSERT_TRUE(play.runUntil("scene 1 hold", "flip"));
    EXPECT_TRUE(play.flow->controlQuitReady());
}

}  // namespace
}  // namespace kestrin
