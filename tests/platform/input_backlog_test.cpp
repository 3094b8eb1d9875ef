// The backlog's own rules, with events as numbers: what waits and what goes
// at once, a press's text and release going with it, the bound that drops
// until everything waiting was taken, a focus loss behind what waits, and a
// field that closes by itself taking what waited for it. How the frame loop
// judges what it hands back is tried through the loop (frame_loop_test.cpp).
#include "platform/input_backlog.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrin {
namespace {

using Backlog = InputBacklog<int>;
using Arrival = Backlog::Arrival;
using Kind = BackloggedInput;

// Everything the backlog hands back now, with the screen ready or not.
std::vector<int> drain(Backlog& backlog, bool ready) {
    std::vector<int> out;
    while (const std::optional<int> event = backlog.next(ready)) out.push_back(*event);
    return out;
}

TEST(InputBacklog, withoutAFieldInputGoesAtOnceUnlessAnActionHandedBackAwaitsItsPicture) {
    Backlog backlog;
    EXPECT_EQ(backlog.arrive(1, Kind::Press, 4, false), Arrival::Now);
    EXPECT_EQ(backlog.arrive(2, Kind::Text, 0, false), Arrival::Now);
    backlog.delivered();  // not on a field: nothing awaited
    EXPECT_FALSE(backlog.engaged());

    // A field's picture, the screen busy: a press waits, and what comes
    // after it waits behind it also once the screen is ready.
    backlog.pictureShown(true, false);
    EXPECT_EQ(backlog.arrive(3, Kind::Press, 4, false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(4, Kind::Press, 5, true), Arrival::Kept);
    EXPECT_EQ(drain(backlog, false), std::vector<int>{});
    EXPECT_EQ(backlog.next(true), 3);
    backlog.delivered();  // its picture is awaited
    EXPECT_EQ(drain(backlog, true), std::vector<int>{});
    backlog.pictureShown(false, false);  // the action closed the field: 4 goes to what it opened
    EXPECT_EQ(drain(backlog, true), std::vector<int>{4});
    backlog.delivered();  // handed back: its picture is awaited though no field is open
    EXPECT_EQ(backlog.arrive(5, Kind::Press, 6, true), Arrival::Kept);
    backlog.pictureShown(false, false);
    EXPECT_EQ(drain(backlog, true), std::vector<int>{5});
    backlog.pictureShown(false, false);
    EXPECT_EQ(backlog.arrive(6, Kind::Press, 6, false), Arrival::Now);
}

// Whether the screen takes input now is asked of it only where the answer
// counts, a press or text on an open field with nothing waiting: asking
// costs the screen a look at its state, and a flood of clicks on the view
// asked it at every event.
TEST(InputBacklog, theScreenIsAskedWhetherItIsReadyOnlyWhereThatDecides) {
    Backlog backlog;
    int asked = 0;
    const auto ready = [&asked] {
        ++asked;
        return true;
    };
    EXPECT_EQ(backlog.arrive(1, Kind::Press, 4, ready), Arrival::Now);
    EXPECT_EQ(backlog.arrive(2, Kind::Release, 4, ready), Arrival::Now);
    EXPECT_EQ(asked, 0);
    backlog.pictureShown(true, false);
    EXPECT_EQ(backlog.arrive(3, Kind::Press, 4, ready), Arrival::Now);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(backlog.arrive(4, Kind::Release, 4, ready), Arrival::Now);
    EXPECT_EQ(backlog.arrive(5, Kind::Press, 5, [] { return false; }), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(6, Kind::Press, 6, ready), Arrival::Kept);  // behind what waits
    EXPECT_EQ(asked, 1);
}

TEST(InputBacklog, aPressGoesWithItsTextAndReleaseAndAReleaseOfAPressHandledGoesAtOnce) {
    Backlog backlog;
    backlog.pictureShown(true, false);
    EXPECT_EQ(backlog.arrive(1, Kind::Press, backlogMouseSource(1), true), Arrival::Now);  // held
    EXPECT_EQ(backlog.arrive(2, Kind::Press, 'a', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(3, Kind::Text, 0, false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(4, Kind::Press, 'b', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(5, Kind::Text, 0, false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(6, Kind::Release, backlogMouseSource(1), false), Arrival::Now);
    EXPECT_EQ(backlog.arrive(7, Kind::Release, 'a', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(8, Kind::Release, 'b', false), Arrival::Kept);
    EXPECT_EQ(backlog.size(), 2u);
    // A press, its text and its release together; the next press waits
    // for the picture of what the first gave.
    EXPECT_EQ(backlog.next(true), 2);
    backlog.delivered();
    EXPECT_EQ(drain(backlog, true), (std::vector<int>{3, 7}));
    backlog.pictureShown(true, true);
    EXPECT_EQ(drain(backlog, true), (std::vector<int>{4, 5, 8}));
    // A second press of a key that waits takes the second release.
    EXPECT_EQ(backlog.arrive(9, Kind::Press, 'c', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(10, Kind::Release, 'c', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(11, Kind::Press, 'c', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(12, Kind::Release, 'c', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(13, Kind::Release, 'c', false), Arrival::Now);
    EXPECT_EQ(drain(backlog, true), (std::vector<int>{9, 10, 11, 12}));
}

// Past the bound key presses, clicks and text are dropped until the screen
// has taken everything that waits, not only until one place is free.
TEST(InputBacklog, pastTheBoundInputIsDroppedUntilEverythingWaitingWasTaken) {
    Backlog backlog;
    backlog.pictureShown(true, false);
    for (std::size_t i = 0; i < Backlog::kLimit; ++i) {
        ASSERT_EQ(backlog.arrive(1, Kind::Press, 'a', false), Arrival::Kept);
        ASSERT_EQ(backlog.arrive(2, Kind::Text, 0, false), Arrival::Kept);
    }
    EXPECT_EQ(backlog.size(), Backlog::kLimit);
    EXPECT_EQ(backlog.arrive(3, Kind::Press, 'b', false), Arrival::Dropped);
    EXPECT_TRUE(backlog.firstDrop());
    EXPECT_EQ(backlog.arrive(4, Kind::Text, 0, false), Arrival::Dropped);
    EXPECT_EQ(backlog.arrive(5, Kind::Release, 'b', false), Arrival::Now);
    EXPECT_EQ(backlog.next(true), 1);
    EXPECT_EQ(backlog.next(true), 2);
    EXPECT_EQ(backlog.arrive(6, Kind::Press, 'c', false), Arrival::Dropped);
    EXPECT_FALSE(backlog.firstDrop());
    while (backlog.size() > 0) backlog.next(true);
    drain(backlog, true);
    EXPECT_EQ(backlog.arrive(7, Kind::Press, 'd', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(8, Kind::Press, 'e', false), Arrival::Kept);
}

TEST(InputBacklog, aFocusLossWaitsBehindWhatWaitsAndGoesWithoutTheScreen) {
    Backlog backlog;
    backlog.pictureShown(true, false);
    EXPECT_EQ(backlog.arrive(1, Kind::FocusLost, 0, false), Arrival::Now);
    EXPECT_EQ(backlog.arrive(2, Kind::Press, 'a', false), Arrival::Kept);
    EXPECT_EQ(backlog.arrive(3, Kind::FocusLost, 0, false), Arrival::Kept);
    EXPECT_EQ(backlog.next(true), 2);
    backlog.delivered();
    EXPECT_EQ(drain(backlog, false), std::vector<int>{3});
}

// A field that closes by itself (a screen's own time) takes what waited
// for it; one closed by the action handed back keeps what came after it.
TEST(InputBacklog, aFieldClosedByItselfTakesWhatWaitedForIt) {
    for (const bool byAction : {false, true}) {
        Backlog backlog;
        backlog.pictureShown(true, false);
        backlog.arrive(1, Kind::Press, 'a', false);
        backlog.arrive(2, Kind::Press, 'b', false);
        backlog.arrive(3, Kind::Release, 'b', false);
        if (byAction) {
            EXPECT_EQ(backlog.next(true), 1);
            backlog.delivered();
        }
        backlog.pictureShown(false, false);
        EXPECT_EQ(drain(backlog, true), byAction ? (std::vector<int>{2, 3}) : std::vector<int>{}) << byAction;
        EXPECT_EQ(backlog.arrive(4, Kind::Release, 'b', false), Arrival::Now) << byAction;
    }
    // The same field on a new picture keeps what waits.
    Backlog backlog;
    backlog.pictureShown(true, false);
    backlog.arrive(1, Kind::Press, 'a', false);
    backlog.pictureShown(true, true);
    EXPECT_EQ(drain(backlog, true), std::vector<int>{1});
}

TEST(InputBacklog, droppingTheMouseKeepsTheKeys) {
    Backlog backlog;
    backlog.pictureShown(true, false);
    backlog.arrive(1, Kind::Press, 'a', false);
    backlog.arrive(2, Kind::Press, backlogMouseSource(1), false);
    backlog.arrive(3, Kind::Press, 'b', false);
    backlog.dropMouse();
    EXPECT_EQ(backlog.arrive(4, Kind::Release, backlogMouseSource(1), false), Arrival::Now);
    EXPECT_EQ(backlog.arrive(5, Kind::Release, 'b', false), Arrival::Kept);
    EXPECT_EQ(backlog.next(true), 1);
    backlog.pictureShown(true, true);
    EXPECT_EQ(drain(backlog, true), (std::vector<int>{3, 5}));
}

}  // namespace
}  // namespace kestrin
