// The first-side ending built from the synthetic executable and played
// through the cutscene player on a hand-set clock, with flat-colour pictures
// and palettes by name, a castle frame coded by the test's own encoder and a
// sprite service that paints each sprite as a block. Chosen frames are
// compared with pictures painted here.
#include <gtest/gtest.h>

#include <algorithm>

#include "front/cutscene_data.h"
#include "front/cutscene_flow.h"
#include "front/cutscene_script.h"
#include "support/front/compressed_frame_writer.h"
#include "support/front/cutscene_block_art.h"
#include "support/front/cutscene_exe.h"
#include "cutscene_rig.h"

namespace kestrin {
namespace {

using HollinArt = test::CutsceneBlockArt;
using HollinPixels = std::vector<std::uint8_t>;

// Each reading returns the same moment, so whatever the script takes from the clock is the same in
// every run. Time in the player moves only through `rig.now`.
VornWallClock hollinPlaybackClock() {
    return VornWallClock::fromSamples([] {
        VornWallClock::Sample sample;
        sample.hundredths = 12;
        sample.civil = {2026, 12, 14, 19, 0, 7};
        return sample;
    });
}

// Records 0..11, so the speeches find records 8 and 10.
VornCutsceneData::Captions hollinPlaybackCaptions() {
    VornCutsceneData::Captions captions;
    for (std::uint16_t i = 0; i < 12; ++i) {
        captions.offsets.push_back(std::uint16_t(i * 12));
        // Adding 10 keeps the number at two digits, so records 0 to 11 read "caption 10" to
        // "caption 21" and all have the same length.
        captions.records.push_back("caption " + std::to_string(10 + i));
    }
    return captions;
}

// A picture of diagonal stripes, which the coder turns into matches.
HollinPixels hollinPlaybackCastle() {
    HollinPixels pixels(64000);
    // The stripe number is row plus column over 7, wrapped at 60 and raised by 1. Row 0, column 7
    // gives 2, and no pixel is 0.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(1 + (i / 320 + i % 320) / 7 % 60);
    return pixels;
}

// A player, its rig and the script's observations for one run. The sprite service captures `this`,
// so the object must stay where it was built. `flow` is declared last and so destroyed first,
// while the rig its services use still exists.
struct HollinEndingPlayback {
    VornCutsceneData data = VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(6));
    test::CutsceneRig rig;
    std::shared_ptr<VornCutscene::Observations> observations;
    std::unique_ptr<VornCutsceneFlow> flow;

    explicit HollinEndingPlayback(unsigned score = 1234567890) {
        rig.now = 3'000'000'000;
        const auto& names = data.ending.names;
        for (std::size_t k : {1, 11, 22, 23, 26}) rig.resources[names[k]] = HollinArt::raw(names[k]);
        for (std::size_t k : {2, 3, 10, 25}) rig.resources[names[k]] = HollinArt::palette(names[k]);
        // One coded picture serves all castle and pyramid frames, so these tests can't tell which
        // frame is on screen. The script tests check the frame names instead.
        const auto coded = test::compressVornFrame(hollinPlaybackCastle());
        for (const std::string& frame : data.ending.castleFrames) rig.resources[frame] = coded;
        for (const std::string& frame : data.ending.pyramidFrames) rig.resources[frame] = coded;
        VornCutscene script = VornCutscene::hollinEnding(data, hollinPlaybackCaptions(), hollinPlaybackClock(), score);
        // Taken before the script is moved into the flow. The pointer is shared, so the tests go
        // on seeing what the hooks record during playback.
        observations = script.observations;
        VornCutsceneFlow::Services services = rig.services();
        // Replaces the rig's sprite service with the painter that the expected pictures also use,
        // so a mismatch comes from the script's names, frames, places or order. The sprite's flags
        // are not painted; they are only kept in `rig.sprites`.
        services.drawSprite = [this](IndexedFrame& frame, const VornCutscene::Sprite& sprite) {
            rig.sprites.push_back(sprite);
            HollinArt::paintSprite(frame.pixels, sprite.name, sprite.frame, sprite.x, sprite.y, sprite.scale);
        };
        flow = std::make_unique<VornCutsceneFlow>(std::move(script), std::move(services));
        rig.showFirst(*flow);
    }

    const std::string& name(std::size_t k) const { return data.ending.names[k]; }

    HollinPixels palette(std::size_t k) const {
        HollinPixels p = HollinArt::palette(name(k));
        // Scales each component by 4 to match what the player shows. The cast keeps 8 bits: 63
        // becomes 252, while 64 would wrap to 0.
        for (auto& v : p) v = std::uint8_t(v * 4);
        return p;
    }

    // Shows the first frame of `segment` `ticks` late.
    void lateFirstFrame(const std::string& segment, std::uint64_t ticks) {
        // A failed assertion returns from this helper only, and the calling test goes on. The
        // clock is set once the first frame is composed but not yet shown, so the delay counts as
        // that frame's lateness.
        ASSERT_TRUE(rig.runUntil(*flow, segment, "compose"));
        rig.now = VornCutsceneFlow::timeOfTick(rig.first(segment, "compose").startTick + ticks);
    }

    std::size_t composes(const std::string& segment) const {
        return std::size_t(std::count_if(rig.traces.begin(), rig.traces.end(),
                                         [&](const auto& t) { return t.segment == segment && t.label == "compose"; }));
    }
};

TEST(HollinEndingPlayback, theCastleFrameIsThePictureTheTestCoded) {
    HollinEndingPlayback play;
    // Stopping at the next segment's first compose makes sure that the hold's frame has already
    // been shown.
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "castle storm", "compose"));
    HollinPixels expected = hollinPlaybackCastle();
    HollinArt::paintSprite(expected, play.name(0), 0, 0, 0);
    HollinArt::paintSprite(expected, play.name(0), 1, 160, 0);
    test::expectCutsceneFrame(play.rig.lastShown("castle initial hold", 0), expected, play.palette(2), "castle");
}

// The stride is measured once, on the first throne frame, and later steers the mirror pan too.
// Five ticks late gives a stride of 5 in both segments.
TEST(HollinEndingPlayback, aLateThroneFrameSetsTheStrideOfTheThroneAndTheMirror) {
    HollinEndingPlayback play;
    play.lateFirstFrame("ending throne", 5);
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "mirror pan saved", "compose"));
    EXPECT_EQ(play.observations->stride, 5u);
    // Scrolls 0, 5, ... 315 make 64 frames; 320 ends the segment without another frame.
    EXPECT_EQ(play.composes("ending throne"), 64u);

    // One move per shown frame: the second figure enters past 250 columns
    // and moves 13 times by 10 before the scroll reaches 320.
    HollinPixels hold = HollinArt::raw(play.name(23));
    // Scrolls 255 to 315 are 13 frames past 250, so the figure has gone from 320 to 320 - 130 =
    // 190.
    HollinArt::paintSprite(hold, play.name(18), 0, 190, 68);
    test::expectCutsceneFrame(play.rig.lastShown("throne final hold", 0), hold, play.palette(10), "throne hold");

    // The mirror pans by 5 columns a step and stops at 80.
    EXPECT_EQ(play.composes("mirror room pan"), 17u);
    const HollinPixels room = HollinArt::raw(play.name(26));
    HollinPixels pan = test::cutsceneSidePan(room, room, 80);
    // The two halves of the overlay are painted after the pan, at fixed places, so they don't
    // slide with the room.
    HollinArt::paintSprite(pan, play.name(14), 0, 0, 0);
    HollinArt::paintSprite(pan, play.name(14), 1, 160, 0);
    test::expectCutsceneFrame(play.rig.lastShown("mirror room pan", 16), pan, play.palette(25), "mirror pan");
}

TEST(HollinEndingPlayback, theMirrorPanEndsAtTheLastMultipleOfTheStride) {
    struct Case {
        std::uint64_t late;
        std::uint32_t steps;
        std::uint32_t offset;
    };
    // The pan has a limit of 82. On time, the stride is 1 and steps 0 to 82 make 83 frames. Three
    // ticks late, 27 strides reach 81 and the next would be 84, so 28 frames are composed.
    for (const Case c : {Case{0, 83, 82}, Case{3, 28, 81}}) {
        // Each case needs a new player, because the stride and the positions live on in the
        // script's state.
        HollinEndingPlayback play;
        play.lateFirstFrame("ending throne", c.late);
        ASSERT_TRUE(play.rig.runUntil(*play.flow, "mirror pan saved", "compose"));
        ASSERT_EQ(play.composes("mirror room pan"), c.steps) << c.late;
        const HollinPixels room = HollinArt::raw(play.name(26));
        HollinPixels pan = test::cutsceneSidePan(room, room, c.offset);
        HollinArt::paintSprite(pan, play.name(14), 0, 0, 0);
        HollinArt::paintSprite(pan, play.name(14), 1, 160, 0);
        test::expectCutsceneFrame(play.rig.lastShown("mirror room pan", c.steps - 1), pan, play.palette(25), "pan");
    }
}

TEST(HollinEndingPlayback, theScoreSettlesIntoDigitsAcrossTheTableau) {
    HollinEndingPlayback play(1234567890);
    ASSERT_TRUE(play.rig.runUntil(*play.flow, "score downward", "compose", 200000));
    // The sky page: the panned room, the zoom's last layers, then the sky sprite.
    const auto& e = play.data.ending;
    // Nothing is shown late in this test, so the stride is 1 and the mirror pan ended at 82.
    HollinPixels sky = test::cutsceneSidePan(HollinArt::raw(play.name(26)), HollinArt::raw(play.name(26)), 82);
    HollinArt::paintSprite(sky, play.name(14), 0, 0, 0);
    HollinArt::paintSprite(sky, play.name(14), 1, 160, 0);
    // The order matters, since later blocks cover earlier ones. These layers stand at the first
    // point of the path, where the zoom ends.
    for (std::size_t layer : {16, 20, 15}) HollinArt::paintSprite(sky, play.name(layer), 0, e.pathA[0], e.pathB[0]);
    HollinArt::paintSprite(sky, play.name(16), 0, 0, 0);
    const auto& offsets = play.observations->skyOffsets;
    ASSERT_GE(offsets.size(), 2u);
    // The run stopped when the first downward frame was composed, so the last offset belongs to
    // that frame and the one before it to the digits.
    const std::size_t a = offsets[offsets.size() - 2] % 320;  // settling step 9, before the first downward frame
    HollinPixels expected(64000);
    for (std::size_t row = 0; row < 200; ++row) {
        for (std::size_t column = 0; column < 320; ++column) {
            // Rotates each row to the left with wrap-around: with an offset of 5, column 0 shows
            // sky column 5 and column 319 shows column 4.
            expected[row * 320 + column] = sky[row * 320 + (column + a) % 320];
        }
    }
    // These are painted after the rotation, so they stand still while the sky turns behind them.
    HollinArt::paintSprite(expected, play.name(20), 0, 0, 0);
    HollinArt::paintSprite(expected, play.name(15), 0, 0, 0);
    HollinArt::paintSprite(expected, play.name(12), 19, 0, 0);
    // A digit d is frame 20 + d, so 1234567890 ends in frame 20 for its 0. The places run from
    // column 64 to 64 + 19 * 9 = 235.
    const std::uint32_t settled[] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 20};
    for (int i = 0; i < 10; ++i) HollinArt::paintSprite(expected, play.name(12), settled[i], 64 + 19 * i, 73);
    test::expectCutsceneFrame(play.rig.lastShown("score settling digits", 9), expected, play.palette(25), "digits");
}

}  // namespace
}  // namespace kestrin
