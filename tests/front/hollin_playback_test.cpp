// The first-side intro built from the synthetic executable and played through
// the cutscene player as its screen host drives it: frames on the 70 Hz grid,
// the logo's pixels and fade palettes, the hold after the logo, and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "front/cutscene_data.h"
#include "front/cutscene_flow.h"
#include "front/cutscene_script.h"
#include "support/front/cutscene_exe.h"
#include "cutscene_rig.h"

namespace kestrin {
namespace {

using test::CutsceneRig;

// Fixture holding what the tests share: the parsed intro data, the rig that acts as screen host,
// and one picture and one palette that stand in for all of the intro's. Each test builds a flow
// from the data and the rig's services, calls showFirst, then runs to a named segment and label.
// The assertions read what the rig recorded on the way: traces, shown frames and audio.
struct HollinPlayback {
    VornCutsceneData data = VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(6));
    CutsceneRig rig;
    std::vector<std::uint8_t> logoPalette = std::vector<std::uint8_t>(768);
    std::vector<std::uint8_t> logoPixels = std::vector<std::uint8_t>(64000);

    HollinPlayback() {
        rig.now = 3'000'000'000;
        // Palette entries stay in 0..63, so the factor 4 the tests apply gives at most 252 and
        // fits a byte.
        for (std::size_t i = 0; i < 768; ++i) logoPalette[i] = std::uint8_t(i % 64);
        // Flat blocks of 40 rows, one colour each.
        for (std::size_t i = 0; i < 64000; ++i) logoPixels[i] = std::uint8_t(10 + i / (320 * 40));
        // These names get the palette and the next line's get the picture, so every background in
        // the intro can be checked against the same two arrays.
        for (std::size_t k : {1, 9, 19}) rig.resources[data.hollinNames[k]] = logoPalette;
        for (std::size_t k : {3, 8, 20}) rig.resources[data.hollinNames[k]] = logoPixels;
        rig.spriteColour = 7;
    }
};

TEST(HollinPlayback, logoFramesFallOnTheGridAndFadeToTheirPalette) {
    HollinPlayback play;
    VornCutsceneFlow flow(VornCutscene::hollin(play.data, "A caption"), play.rig.services());
    play.rig.showFirst(flow);
    ASSERT_TRUE(play.rig.runUntil(flow, "TLQ logo", "compose"));

    for (const auto& trace : play.rig.traces) {
        if (trace.label == "flip") {
            // Asking for the boundary after one unit earlier gives the flip's own time only if the
            // flip lies on a boundary; a time between two would give a later one.
            EXPECT_EQ(VornCutsceneFlow::nextFrameBoundary(trace.time - 1), trace.time) << trace.segment;
        }
    }
    // The background is composed black, then the fade shows it at full level.
    ASSERT_GE(play.rig.shown.size(), 3u);
    const IndexedFrame& black = play.rig.shown[1];
    const IndexedFrame& full = play.rig.shown[2];
    // The picture is already complete in the black frame; only the palette hides it, so the fade
    // has nothing to draw.
    EXPECT_TRUE(std::equal(black.pixels.begin(), black.pixels.end(), play.logoPixels.begin()));
    for (std::size_t i = 0; i < 768; ++i) {
        ASSERT_EQ(black.palette[i], 0) << i;
        ASSERT_EQ(full.palette[i], play.logoPalette[i] * 4) << i;
    }
    EXPECT_TRUE(std::equal(full.pixels.begin(), full.pixels.end(), play.logoPixels.begin()));
}

// Measures from the flip that opens the hold to the entry of the next segment, so the fade out may
// start neither early nor late.
TEST(HollinPlayback, logoFinalHoldKeepsTheLogoThirtyTicks) {
    HollinPlayback play;
    VornCutsceneFlow flow(VornCutscene::hollin(play.data, "A caption"), play.rig.services());
    play.rig.showFirst(flow);
    ASSERT_TRUE(play.rig.runUntil(flow, "QMV fade out", "compose"));
    const auto& shown = play.rig.first("logo final hold", "flip reset");
    const auto& next = play.rig.first("QMV fade out", "entry reset");
    EXPECT_EQ(next.tick, shown.tick + 30);
}

TEST(HollinPlayback, escapeInTheLogoJumpsToTheClosingScrollWithoutTheTrailingMixer) {
    HollinPlayback play;
    VornCutsceneFlow flow(VornCutscene::hollin(play.data, "A caption"), play.rig.services());
    play.rig.showFirst(flow);
    ASSERT_TRUE(play.rig.runUntil(flow, "TLQ logo", "flip"));
    // The cancel arrives after a logo flip, in the middle of the segment and not between two.
    flow.handle(CancelInteractionAction{}, flow.inputFrame());
    ASSERT_TRUE(play.rig.runUntil(flow, "closing scroll", "entry reset"));
    for (const auto& trace : play.rig.traces) EXPECT_NE(trace.segment, "stars descent");
    // The audio list runs from the start of the intro to the entry of the closing scroll, so a
    // mixer command before or after the jump would fail here.
    for (const auto& [audio, time] : play.rig.audio) {
        EXPECT_FALSE(audio.kind == VornCutscene::Audio::mixer) << audio.value;
    }
}

TEST(HollinPlayback, starsDescentWithALateFirstFrameStridesThreeRows) {
    HollinPlayback play;
    VornCutscene script = VornCutscene::hollin(play.data, "A caption");
    // Taken before the script is moved into the flow; it shares the object that the flow fills in
    // while playing.
    const auto observations = script.observations;
    VornCutsceneFlow flow(std::move(script), play.rig.services());
    play.rig.showFirst(flow);
    ASSERT_TRUE(play.rig.runUntil(flow, "stars descent", "compose"));
    // The host shows the first descent frame three ticks after the step began.
    const auto& composed = play.rig.first("stars descent", "compose");
    // The delay of three ticks is what the flow measures as its stride, so each later step moves
    // three rows.
    play.rig.now = VornCutsceneFlow::timeOfTick(composed.startTick + 3);
    ASSERT_TRUE(play.rig.runUntil(flow, "lake descent", "compose"));

    EXPECT_EQ(observations->stride, 3u);
    std::size_t flips = 0;
    // The comparison adds 1 for a matching trace and 0 for another.
    for (const auto& trace : play.rig.traces) flips += trace.segment == "stars descent" && trace.label == "flip";
    EXPECT_EQ(flips, 67u + 32u);  // 67 steps, and the fade-in shows the first one 32 more times
    std::size_t composes = 0;
    for (const auto& trace : play.rig.traces) composes += trace.segment == "stars descent" && trace.label == "compose";
    EXPECT_EQ(composes, 67u);
    ASSERT_EQ(observations->starsOffsets.size(), 67u);
    // The offsets run 0, 3, 6 up to 198 at step 66, which is still within the 200 rows of a page.
    for (std::size_t i = 0; i < 67; ++i) ASSERT_EQ(observations->starsOffsets[i], 3 * i) << i;
}

// A sprite painted as a flat block of 160 by 20 pixels whose colour tells the
// sprite and frame apart.
std::uint8_t hollinBlockColour(const std::string& name, std::uint32_t frame) {
    // The result lies in 100..199, clear of the background's colours 10 to 14. Successive frames
    // of one sprite differ by 11 modulo 100. The name must not be empty, because its last
    // character is read.
    return std::uint8_t(100 + (name.size() * 7 + name.back() * 3 + frame * 11) % 100);
}

// Clips the block to the 320 by 200 screen: at x = -10 it fills columns 0 to 149, and at x = 160
// columns 160 to 319.
void hollinPaintBlock(std::vector<std::uint8_t>& pixels, const VornCutscene::Sprite& sprite) {
    for (std::int32_t row = std::max(sprite.y, 0); row < std::min(sprite.y + 20, 200); ++row) {
        for (std::int32_t column = std::max(sprite.x, 0); column < std::min(sprite.x + 160, 320); ++column) {
            pixels[std::size_t(row) * 320 + std::size_t(column)] = hollinBlockColour(sprite.name, sprite.frame);
        }
    }
}

TEST(HollinPlayback, starsDescentFramePansPageZeroOverPageOne) {
    HollinPlayback play;
    VornCutsceneFlow::Services services = play.rig.services();
    // Sprites are drawn by the same painter that builds the expected pages, so the two differ only
    // if the flow places or pans them differently.
    services.drawSprite = [](IndexedFrame& frame, const VornCutscene::Sprite& sprite) {
        hollinPaintBlock(frame.pixels, sprite);
    };
    VornCutsceneFlow flow(VornCutscene::hollin(play.data, "A caption"), std::move(services));
    play.rig.showFirst(flow);
    ASSERT_TRUE(play.rig.runUntil(flow, "stars descent", "compose"));
    play.rig.now = VornCutsceneFlow::timeOfTick(play.rig.first("stars descent", "compose").startTick + 3);
    ASSERT_TRUE(play.rig.runUntil(flow, "lake descent", "compose"));

    // The frame shown last for step 5 (offset 15): painted here from the resources.
    const IndexedFrame& frame = play.rig.lastShown("stars descent", 5);
    const auto& names = play.data.hollinNames;
    std::vector<std::uint8_t> page0 = play.logoPixels;
    hollinPaintBlock(page0, {names[10], 0, 0, 0});
    hollinPaintBlock(page0, {names[10], 1, 160, 0});
    std::vector<std::uint8_t> page1 = play.logoPixels;
    hollinPaintBlock(page1, {names[11], 0, 0, 0});
    std::vector<std::uint8_t> expected(64000);
    for (std::size_t row = 0; row < 200; ++row) {
        // At offset 15 screen rows 0 to 184 show rows 15 to 199 of page zero, and rows 185 to 199
        // show rows 0 to 14 of page one.
        const auto& source = row < 185 ? page0 : page1;
        const std::size_t from = row < 185 ? row + 15 : row - 185;
        std::copy_n(source.begin() + std::ptrdiff_t(from * 320), 320, expected.begin() + std::ptrdiff_t(row * 320));
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.pixels.begin()));
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(frame.palette[i], play.logoPalette[i] * 4) << i;
}

TEST(HollinPlayback, aFadeOutScalesThePaletteByItsLevel) {
    HollinPlayback play;
    VornCutsceneFlow flow(VornCutscene::hollin(play.data, "A caption"), play.rig.services());
    play.rig.showFirst(flow);
    ASSERT_TRUE(play.rig.runUntil(flow, "QMV publication", "compose"));
    for (std::uint32_t step : {0u, 4u, 15u, 16u}) {
        // Steps 0, 4, 15 and 16 give levels 128, 96, 8 and 0, from the full palette to black.
        const std::uint32_t level = 128 - 8 * step;
        const IndexedFrame& frame = play.rig.lastShown("QMV fade out", step);
        for (std::size_t i = 0; i < 768; ++i) {
            // The level is applied to the 6-bit value and rounded down before the factor 4. For 63
            // at level 96 that is 47, then 188; multiplying by 4 first would give 189.
            ASSERT_EQ(frame.palette[i], (play.logoPalette[i] * level / 128) * 4) << step << " " << i;
        }
    }
}

}  // namespace
}  // namespace kestrin
