// A journey's frames with notices made while the game runs, longer than the
// scroll that shows them: a lost sound device's or missing CD track's notice,
// an event's notice naming a member, the barrier's and the dismiss texts.
// The frame shows the notice's beginning and the journey goes on; the whole
// text goes to the error stream.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "flow/event_flow.h"
#include "support/flow/journey_play.h"
#include "support/host/stream_capture.h"
#include "support/ui/dialog_pictures.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// The error scroll's lead: centred, ten pixels down, from the box's left.
const std::string kNoticeFitLead = "\x03" "c" "\x0B" "010" "\x09" "000";

TEST(NoticeFit, aJourneyFrameShowsTheBeginningOfEveryLongNotice) {
    const std::string folder = "/home/" + std::string(183, 'p') + "/.local/share";
    struct Case {
        const char* what;
        std::string text;
        std::function<void(VornEventFlow&, const std::string&)> set;
    };
    const std::vector<Case> cases{
        {"the main-screen notice of a lost device",
         "Audio output unavailable: callback/conversion failure (" + std::string(255, 'c') +
             "). Continuing without sound.",
         [](VornEventFlow& flow, const std::string& text) { flow.terminalNotice = text; }},
        {"the main-screen notice of a missing CD track",
         "CD speech unavailable: Missing CD audio: " + folder + "/game/TRACK02.OGG",
         [](VornEventFlow& flow, const std::string& text) { flow.terminalNotice = text; }},
        {"an event's notice", "Somebody with a very long name indeed is in no condition to do that now, sorry",
         [](VornEventFlow& flow, const std::string& text) { flow.notice = text; }},
        {"the barrier's notice", "The door resists every blow of a party that has tried far too many times already",
         [](VornEventFlow& flow, const std::string& text) { flow.barrierNotice = text; }},
        {"the dismiss text", "Nobody can be dismissed while the party stands in a place like this one, ever",
         [](VornEventFlow& flow, const std::string& text) {
             flow.dismissPrompt = true;
             flow.dismissText = text;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JourneyPlay play;
        VornEventFlow& flow = *play.flow;
        play.redraw();
        c.set(flow, c.text);
        const test::StreamCapture err(std::cerr);
        IndexedFrame shown;
        ASSERT_NO_THROW(shown = play.redraw());
        EXPECT_FALSE(flow.closed);
        EXPECT_TRUE(test::sameScrollFirstRow(test::dialogFont(), shown, kNoticeFitLead + c.text, false));
        EXPECT_NE(err.text().find("Shown in part for want of room: " + c.text + "\n"), std::string::npos)
            << err.text();
        // The journey goes on: the next frame comes.
        ASSERT_NO_THROW(play.redraw());
        EXPECT_FALSE(flow.closed);
    }
}

}  // namespace
}  // namespace kestrin
