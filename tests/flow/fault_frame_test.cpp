// The frame a fault of the game data leaves on a journey: the last picture
// with the fault's sentence over it as the flow's notice, drawn from what is
// in memory, so that data that keeps failing keeps neither the scene nor the
// party from going on. The frame is drawn without exploring the scene again
// (which would meet the same data once more), a fault never leads to the
// attempt that empties the caches, the next key is taken for what it does,
// and the first frame of a session has a scroll that can be read.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <string>

#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "support/flow/journey_play.h"
#include "support/host/stream_capture.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// What the player reads while the test journey's folder is gone.
std::string faultFrameSentence() {
    return vornGameFolderSentence(VornGameFolderFault(VornGameFolderFault::Kind::Unreadable,
                                                      std::string(fixtures::kJourneyGameFolder) + "/GAME/VORN.CC"),
                                  {});
}

// The sentence's scroll lies in front: drawing it again changes no pixel.
::testing::AssertionResult faultFrameInFront(const IndexedFrame& shown) {
    return test::sameFrame(drawVornScrollCutToFit(shown, test::dialogFont(), faultFrameSentence(), false), shown);
}

TEST(FaultFrame, dataThatFailsTheNextFrameLeavesTheJourneyWaitingWithItsCachesAndTheNextKeyActs) {
    test::JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.redraw();
    // The map was not read yet (as after the journey moved on to it): the
    // exploration of the next frame is the first read, and it fails.
    play.journey.world->discardMapCache();
    play.journey.folder->gone = true;
    const std::size_t composed = play.liveCompositions.size();
    std::size_t spritesDiscarded = 0;
    flow.discardSpriteCache = [&spritesDiscarded] { ++spritesDiscarded; };
    std::size_t told = 0;
    flow.gameFolderNotice = [&told](const std::exception& fault) {
        ++told;
        return vornGameFolderSentence(*vornGameFolderFault(fault), {});
    };
    const std::uint64_t generation = flow.journeyInputGeneration;
    {
        const test::StreamCapture err(std::cerr);
        EXPECT_NO_THROW(play.redraw());
        EXPECT_EQ(told, 1u);
        EXPECT_FALSE(flow.closed);
        EXPECT_TRUE(flow.encounter->journeyMode);
        EXPECT_TRUE(faultFrameInFront(*play.seal));
        // The picture under the sentence stays the last one, without it, so
        // that nothing drawn over it later (the panel) keeps the scroll.
        EXPECT_FALSE(faultFrameInFront(flow.frame));
        EXPECT_GT(flow.journeyInputGeneration, generation);
        // A key while the data still fails: the key is taken (the sentence
        // goes with it) and the turn it asks meets the same fault, told
        // again; it goes no further either.
        EXPECT_NO_THROW(play.press(NavigationAction{NavigationAction::TurnRight}));
        EXPECT_EQ(told, 2u);
        EXPECT_FALSE(flow.closed);
        EXPECT_TRUE(faultFrameInFront(*play.seal));
    }
    EXPECT_EQ(play.liveCompositions.size(), composed);  // the scene was never reached
    EXPECT_EQ(spritesDiscarded, 0u);

    // The data readable again, the next key puts the sentence away, and a
    // frame without it is shown.
    play.journey.folder->gone = false;
    const std::shared_ptr<const IndexedFrame> toldFrame = play.seal;
    play.press(NavigationAction{NavigationAction::TurnRight});
    EXPECT_EQ(flow.arrivedNotice, "");
    EXPECT_NE(play.seal, toldFrame);
    EXPECT_FALSE(faultFrameInFront(*play.seal));
    EXPECT_FALSE(flow.closed);
}

TEST(FaultFrame, theFirstFrameOfASessionShowsTheSentenceInColoursThatCanBeRead) {
    test::JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    // No picture made yet, as before the first frame of a session, whose
    // scene is the first to meet the fault.
    flow.frame = IndexedFrame{};
    play.journey.folder->gone = true;
    {
        const test::StreamCapture err(std::cerr);
        play.redraw();
    }
    ASSERT_NE(play.seal, nullptr);
    const IndexedFrame& shown = *play.seal;
    ASSERT_TRUE(faultFrameInFront(shown));
    // The window's fill and the text's ink are colours apart.
    const VornTextRenderOptions options = vornErrorScrollOptions(false);
    const auto colour = [&shown](std::uint8_t index) {
        return std::array<std::uint8_t, 3>{shown.palette[index * 3u], shown.palette[index * 3u + 1],
                                           shown.palette[index * 3u + 2]};
    };
    const std::uint8_t fill = shown.pixels.at(static_cast<std::size_t>(options.rect.top) * 320 + options.rect.left);
    bool ink = false;
    for (int y = options.rect.top; y < options.rect.bottom; ++y) {
        for (int x = options.rect.left; x < options.rect.right; ++x) {
            const std::uint8_t pixel = shown.pixels.at(static_cast<std::size_t>(y) * 320 + x);
            if (pixel == fill) continue;
            ink = true;
            const auto a = colour(pixel);
            const auto b = colour(fill);
            int distance = 0;
            for (std::size_t c = 0; c < 3; ++c) distance += std::abs(int{a[c]} - int{b[c]});
            ASSERT_GE(distance, 192) << "pixel (" << x << ", " << y << ") index " << int{pixel};
        }
    }
    EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace kestrin
