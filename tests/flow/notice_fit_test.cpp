// A journey's frames with the texts the code makes while the game runs, as
// long as it makes them (a lost sound device's notice, the CD speech's, the
// MT-32's, the save writer's and reader's refusals), through every call site
// of the play scroll: the main-screen notice, a notice that arrived by
// itself, an event's notice, the barrier's and the dismiss texts. The frame
// shows each text's beginning, cut where it is too long, and the journey
// goes on.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "flow/event_flow.h"
#include "support/flow/journey_play.h"
#include "support/flow/run_time_texts.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

TEST(NoticeFit, everyCallSiteOfThePlayScrollShowsTheBeginningOfEveryRunTimeText) {
    const test::TempFolder folder;
    const std::vector<test::RunTimeText> texts = test::longestRunTimeTexts(folder.path());
    struct Site {
        const char* what;
        std::function<void(VornEventFlow&, const std::string&)> set;
        bool shownInFront = false;  // on the picture shown, over the frame screens draw on
    };
    const std::vector<Site> sites{
        {"the main-screen notice", [](VornEventFlow& flow, const std::string& text) { flow.terminalNotice = text; }},
        {"a notice that arrived by itself",
         [](VornEventFlow& flow, const std::string& text) { flow.arrivedNotice = text; }, true},
        {"an event's notice", [](VornEventFlow& flow, const std::string& text) { flow.notice = text; }},
        {"the barrier's notice", [](VornEventFlow& flow, const std::string& text) { flow.barrierNotice = text; }},
        {"the dismiss text",
         [](VornEventFlow& flow, const std::string& text) {
             flow.dismissPrompt = true;
             flow.dismissText = text;
         }},
    };
    const test::StreamCapture err(std::cerr);
    for (const Site& site : sites) {
        SCOPED_TRACE(site.what);
        JourneyPlay play;
        VornEventFlow& flow = *play.flow;
        play.redraw();
        for (const test::RunTimeText& text : texts) {
            SCOPED_TRACE(text.what + ": " + text.text);
            ASSERT_FALSE(text.text.empty());
            site.set(flow, text.text);
            IndexedFrame shown;
            ASSERT_NO_THROW(shown = play.redraw());
            EXPECT_FALSE(flow.closed);
            EXPECT_TRUE(test::sameScrollFirstRow(test::dialogFont(), site.shownInFront ? *play.seal : shown,
                                                 vornErrorScrollText(text.text), false));
        }
        // The journey goes on: the next frame comes.
        ASSERT_NO_THROW(play.redraw());
        EXPECT_FALSE(flow.closed);
    }
}

}  // namespace
}  // namespace kestrin
