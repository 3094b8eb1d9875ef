// A notice that arrives by itself (the sound device lost for good) over a
// screen that is no NPC page: in a fight, in the smith's shop and over the
// view the picture shown carries it in front of everything the screen drew
// (the party's portraits among it), whole, until the player's next input
// takes it away. The frame the screens go on drawing on stays without it.
// A fault of the game folder shown meanwhile is not covered by it: the
// notice waits behind the fault's sentence and is shown once the picture is
// back.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "audio/audio.h"
#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "input/presentation_clock.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/flow/journey_play.h"
#include "support/flow/service_play.h"
#include "support/host/stream_capture.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// What the player reads when the device is lost, whatever its reason.
const std::string kArrivedLost = "Audio output unavailable. Continuing without sound.";

// An engine over a test device; `lose` makes its next check report the
// output lost for good, and `advance` lets the engine see it.
struct ArrivedAudio {
    ArrivedAudio() {
        test::AudioEngineBuilder builder;
        builder.config.music = 0;
        builder.config.automaticVolume = 0;
        engine = builder.make();
    }
    void lose(std::uint64_t nanoseconds) {
        output.device()->checkTexts = {"Audio output unavailable: failed to reopen the default output. Continuing "
                                       "without sound."};
        const test::StreamCapture err(std::cerr);
        engine->advance(nanoseconds);
    }
    test::TestAudioOutput output;
    std::shared_ptr<VornAudio> engine;
};

// In front when drawing the scroll over the picture again changes no pixel:
// nothing the screen drew lies over any part of it, and it says `message`.
::testing::AssertionResult arrivedInFront(const IndexedFrame& shown, const std::string& message) {
    return test::sameFrame(drawVornScrollCutToFit(shown, test::dialogFont(), message, false), shown);
}

// The notice arrives through the presentation update, as the idle loop runs
// it, and the frame it answers with is shown.
template <typename Play>
void arrivedUpdate(Play& play, VornEventFlow& flow) {
    const std::optional<IndexedFrame> frame = flow.updatePresentation();
    ASSERT_TRUE(frame);
    play.show(*frame);
}

TEST(ArrivedNotice, inAFightTheNoticeStandsInFrontOfThePortraitsUntilTheNextInput) {
    test::JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    // The portraits and gems paint blocks, some of them inside the scroll.
    flow.drawDialogSprite = test::dialogBlocks();
    play.show(flow.frameCopy());
    fixtures::engageJourney(play.journey, *flow.encounter);
    ASSERT_TRUE(flow.encounter->attachJourney(flow.encounter->ticket(), {}));
    play.show(flow.renderEncounter(false, false, false));
    ASSERT_NE(flow.encounter->combat, nullptr);

    ArrivedAudio audio;
    play.journey.program.audio = audio.engine;
    audio.lose(play.presentationNanoseconds());
    arrivedUpdate(play, flow);
    EXPECT_EQ(flow.arrivedNotice, kArrivedLost);
    EXPECT_EQ(play.warnings.back(), kArrivedLost);
    ASSERT_NE(play.seal, nullptr);
    EXPECT_TRUE(arrivedInFront(*play.seal, kArrivedLost));
    // The frame the fight draws on has its portraits where the scroll lies.
    EXPECT_FALSE(arrivedInFront(flow.frame, kArrivedLost));

    // Redrawn while it lasts, the fight's frames keep it in front.
    play.show(flow.renderEncounter(false, true, false));
    EXPECT_TRUE(arrivedInFront(*play.seal, kArrivedLost));

    // A turn, which the fight takes, takes the notice away.
    play.press(NavigationAction{NavigationAction::TurnRight});
    EXPECT_EQ(flow.arrivedNotice, "");
    EXPECT_FALSE(arrivedInFront(*play.seal, kArrivedLost));
}

TEST(ArrivedNotice, inTheSmithsShopTheNoticeIsShownOverTheShop) {
    test::ServicePlay play;
    ASSERT_TRUE(play.open(19));
    ASSERT_TRUE(play.flow->smithUi);
    ArrivedAudio audio;
    play.owners.program.audio = audio.engine;
    audio.lose(PresentationClock::fromMilliseconds(play.owners.milliseconds));
    arrivedUpdate(play, *play.flow);
    EXPECT_EQ(play.flow->arrivedNotice, kArrivedLost);
    ASSERT_NE(play.seal, nullptr);
    EXPECT_TRUE(arrivedInFront(*play.seal, kArrivedLost));
    EXPECT_TRUE(play.flow->smithUi);

    // Any key the shop takes, handed over as the session hands it, goes on
    // as it would and takes the notice away.
    play.show(play.flow->handle(DialogKeyAction{27}, play.flow->journeyInputGeneration, play.seal));
    EXPECT_EQ(play.flow->arrivedNotice, "");
    EXPECT_FALSE(arrivedInFront(*play.seal, kArrivedLost));
}

TEST(ArrivedNotice, overTheViewAndItsDialogsTheNoticeStandsInFront) {
    test::JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    flow.drawDialogSprite = test::dialogBlocks();
    play.redraw();
    // A summary page (the day and the time) over the view.
    play.press(InfoAction{});
    ASSERT_TRUE(flow.summaryOpen);
    ArrivedAudio audio;
    play.journey.program.audio = audio.engine;
    audio.lose(play.presentationNanoseconds());
    arrivedUpdate(play, flow);
    ASSERT_NE(play.seal, nullptr);
    EXPECT_TRUE(arrivedInFront(*play.seal, kArrivedLost));
    EXPECT_TRUE(flow.summaryOpen);
}

TEST(ArrivedNotice, aFaultOfTheGameDataIsReadInFrontInPlaceOfTheNoticeAndGoesWithTheNextKey) {
    test::JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.redraw();
    ArrivedAudio audio;
    play.journey.program.audio = audio.engine;
    audio.lose(play.presentationNanoseconds());
    arrivedUpdate(play, flow);
    ASSERT_TRUE(arrivedInFront(*play.seal, kArrivedLost));

    // The next frame the host asks for cannot be made: the fault's sentence
    // is what the player reads, in the notice's place.
    const std::string sentence = vornGameFolderSentence(
        VornGameFolderFault(VornGameFolderFault::Kind::Unreadable,
                            std::string(fixtures::kJourneyGameFolder) + "/GAME/VORN.CC"),
        {});
    play.journey.folder->gone = true;
    {
        const test::StreamCapture err(std::cerr);
        play.redraw();
        EXPECT_TRUE(arrivedInFront(*play.seal, sentence));
        EXPECT_FALSE(arrivedInFront(*play.seal, kArrivedLost));
    }

    // The next key takes the sentence away and turns the party.
    play.journey.folder->gone = false;
    const VornDirection facing = play.journey.camera.facing;
    play.press(NavigationAction{NavigationAction::TurnRight});
    EXPECT_EQ(flow.arrivedNotice, "");
    EXPECT_FALSE(arrivedInFront(*play.seal, sentence));
    EXPECT_NE(play.journey.camera.facing, facing);
}

}  // namespace
}  // namespace kestrin
