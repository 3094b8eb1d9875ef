// Tests of the cutscene player's clock, stepping, fades, keys and host
// contract, driven through a stand-in host with a hand-set clock.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/host/thrown_message.h"
#include "front/cutscene_rig.h"

namespace kestrin {
namespace {

using test::CutsceneRig;
using test::cutsceneOf;
using test::cutsceneSegment;
using Flow = VornCutsceneFlow;
using Input = VornCutscene::Segment::Input;
using Reset = VornCutscene::Segment::Reset;
using Instructions = VornCutscene::Instructions;

constexpr std::uint64_t kSecondNs = 1'000'000'000;

// The rate is 182,065 ticks in 10,000 seconds, or 18.2065 a second. ticksAt rounds down and
// timeOfTick rounds up, so the time given for a tick always converts back to that tick: tick 1
// starts at 54,925,439 ns, and one nanosecond earlier is still tick 0.
TEST(CutsceneClock, convertsBetweenNanosecondsAndBiosTicks) {
    EXPECT_EQ(Flow::ticksAt(kSecondNs), 18u);
    EXPECT_EQ(Flow::timeOfTick(1), 54'925'439u);
    EXPECT_EQ(Flow::ticksAt(54'925'439), 1u);
    EXPECT_EQ(Flow::ticksAt(54'925'438), 0u);
    EXPECT_EQ(Flow::timeOfTick(182065), 10'000'000'000'000u);
    // The largest time there is. Multiplied by 182,065 it does not fit in 64 bits, so a conversion
    // that did this directly would overflow.
    EXPECT_EQ(Flow::ticksAt(UINT64_MAX), 335'850'645'977u);
    EXPECT_LE(Flow::timeOfTick(335'850'645'977), UINT64_MAX);
    // Two ways to exceed 64 bits. 335,850,753,875 is exactly 1,844,675 spans of 182,065 ticks, and
    // that many spans of 10,000 seconds are too long by themselves. One tick less leaves 1,844,674
    // whole spans, which still fit, and only adding the remainder goes over.
    EXPECT_EQ(test::thrownBy([] { Flow::timeOfTick(335'850'753'874); }), "Presentation clock exhausted");
    EXPECT_EQ(test::thrownBy([] { Flow::timeOfTick(335'850'753'875); }), "Presentation clock exhausted");
    // The next frame boundary after this time lies beyond the largest 64-bit value, so it must be
    // refused and not wrap to a small time.
    EXPECT_EQ(test::thrownBy([] { Flow::nextFrameBoundary(UINT64_MAX - 1000); }), "Presentation clock exhausted");
}

// Boundaries are k/70 of a second, rounded up to a nanosecond and counted afresh from each whole
// second, so rounding does not add up over time. The first lies at 14,285,715 ns and the second at
// 28,571,429 ns.
TEST(CutsceneClock, framesFallOnTheSeventyHertzGridOfEachSecond) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {2'000'000'000, 2'014'285'715},
        {2'014'285'715, 2'028'571'429},
        {2'014'285'714, 2'014'285'715},
        {2'999'999'999, 3'000'000'000},
        {0, 14'285'715},
    };
    // The boundary is strictly later than the given time: a time exactly on one yields the next,
    // and the last nanosecond of a second yields the start of the following second.
    for (const auto& [at, boundary] : cases) EXPECT_EQ(Flow::nextFrameBoundary(at), boundary) << at;
}

TEST(CutscenePlayer, aComposedStepIsShownAtTheNextBoundary) {
    for (const auto& [composed, shownAt] : {std::pair<std::uint64_t, std::uint64_t>{2'000'000'000, 2'014'285'715},
                                           {2'999'999'999, 3'000'000'000}}) {
        CutsceneRig rig;
        rig.now = composed;
        // Two steps without delay, so the first ends as soon as its frame has been shown and the
        // second is composed at the time set above.
        Flow flow(cutsceneOf({cutsceneSegment("a", 2, 0)}), rig.services());
        rig.showFirst(flow);
        EXPECT_FALSE(flow.update());  // step 0 ends, step 1 composed now
        EXPECT_EQ(flow.nextPresentationDeadline(), shownAt);
        // One nanosecond early the frame is still held back; at the boundary itself it is handed
        // out.
        rig.now = shownAt - 1;
        EXPECT_FALSE(flow.update());
        rig.now = shownAt;
        EXPECT_TRUE(flow.update());
    }
}

TEST(CutscenePlayer, timedStepsWaitForTheirTickUnlessItHasPassed) {
    CutsceneRig rig;
    rig.now = 5 * kSecondNs;
    auto timed = cutsceneSegment("timed", 3, 9);
    // A timed step is composed ahead and held until its tick, counted here from the start of the
    // segment.
    timed.timed = true;
    timed.reset = Reset::segmentStart;
    Flow flow(cutsceneOf({timed}), rig.services());
    rig.showFirst(flow);
    EXPECT_FALSE(flow.update());  // step 1: due at start tick + 9
    // Five seconds is tick 91, so the step is due at tick 100, about 5.4925 s. The frame grid then
    // moves it to 35/70 of that second, which is 5.5 s.
    const std::uint64_t due = Flow::nextFrameBoundary(Flow::timeOfTick(Flow::ticksAt(5 * kSecondNs) + 9));
    EXPECT_EQ(flow.nextPresentationDeadline(), due);
    // Step 2's tick also lies in the past once the clock jumps ahead.
    rig.now = due;
    rig.show(flow, *flow.update());
    rig.now = 9 * kSecondNs;
    EXPECT_FALSE(flow.update());
    // With its tick already past, the step is not held back: it goes out at the first boundary
    // after the present time.
    EXPECT_EQ(flow.nextPresentationDeadline(), Flow::nextFrameBoundary(9 * kSecondNs));
}

TEST(CutscenePlayer, fadeStepEightReachesFullLevelAfterSixteenFrames) {
    CutsceneRig rig;
    // 256 colours of three components, each at 63, the top of the 6-bit range that the published
    // palette scales by four to 252.
    rig.resources["pal"] = std::vector<std::uint8_t>(768, 63);
    auto fade = cutsceneSegment("fade", 1, 0);
    fade.fadeStep = 8;
    fade.fadeStart = 1;
    fade.entry = {VornCutscene::Palette{"pal"}};
    Flow flow(cutsceneOf({fade, cutsceneSegment("after", 0, 0)}), rig.services());
    // A segment that fades in must not flash its picture at full brightness first.
    EXPECT_EQ(flow.publishedFrame().palette[0], 0);  // published black
    rig.showFirst(flow);
    std::vector<std::uint8_t> levels;
    // Only cycles that showed a frame add a level. The cap of 20 is above the expected 16, so a
    // fade that is too slow ends the loop and fails on the count.
    while (levels.size() < 20 && !flow.done()) {
        const std::size_t before = rig.shown.size();
        ASSERT_TRUE(rig.cycle(flow));
        if (rig.shown.size() > before) levels.push_back(rig.shown.back().palette[0]);
        if (!levels.empty() && levels.back() == 252) break;
    }
    ASSERT_EQ(levels.size(), 16u);
    // The level rises by 8 a frame and 128 is full. The first frame gives 63 * 8 >> 7 = 3,
    // published as 12; the eighth, at level 64, gives 31, published as 124; the sixteenth reaches
    // 128 and 252.
    EXPECT_EQ(levels.front(), ((63u * 8) >> 7) * 4);
    EXPECT_EQ(levels[7], ((63u * 64) >> 7) * 4);
    EXPECT_EQ(levels.back(), 252);
}

// A segment without a generator is passed over entirely: its entry hook does not run, although the
// segment has a step to play. With nothing left the player is done before its first update and
// offers no deadline.
TEST(CutscenePlayer, aScriptWithoutFrameGeneratorsIsDoneAtConstruction) {
    CutsceneRig rig;
    auto empty = cutsceneSegment("empty", 1, 0);
    empty.generate = nullptr;
    int entered = 0;
    empty.onEnter = [&entered](const VornCutscene::Context&) { ++entered; };
    Flow flow(cutsceneOf({empty, empty}), rig.services());
    EXPECT_TRUE(flow.done());
    EXPECT_EQ(entered, 0);
    EXPECT_FALSE(flow.update());
    EXPECT_FALSE(flow.nextPresentationDeadline());
}

TEST(CutscenePlayer, refusesMissingProvidersAndBadInitialFrames) {
    CutsceneRig rig;
    // A script without segments is refused with the same message as a missing provider.
    EXPECT_EQ(test::thrownBy([&] { Flow(cutsceneOf({}), rig.services()); }), "Missing cutscene presentation providers");
    for (int missing = 0; missing < 5; ++missing) {
        // A fresh copy each round, so exactly one provider is missing at a time.
        Flow::Services s = rig.services();
        if (missing == 0) s.clock = nullptr;
        if (missing == 1) s.read = nullptr;
        if (missing == 2) s.drawSprite = nullptr;
        if (missing == 3) s.audio = nullptr;
        if (missing == 4) s.speechBusy = nullptr;
        EXPECT_EQ(test::thrownBy([&] { Flow(cutsceneOf({cutsceneSegment("a", 1, 0)}), s); }),
                  "Missing cutscene presentation providers")
            << missing;
    }
    IndexedFrame small(320, 100);
    // The dimensions are right, but the pixel buffer is one short of 320 * 200. The size of the
    // buffer must be checked apart from the stated width and height, or drawing would run past its
    // end.
    IndexedFrame broken(320, 200);
    broken.pixels.pop_back();
    for (const IndexedFrame& frame : {small, broken}) {
        rig.initialFrame = frame;
        EXPECT_EQ(test::thrownBy([&] { Flow(cutsceneOf({cutsceneSegment("a", 1, 0)}), rig.services()); }),
                  "Invalid cutscene initial frame");
    }
}

// An initial frame is published as it stands, palette included, and already has a token, so the
// host can present it like any later frame.
TEST(CutscenePlayer, startsFromTheInitialFrameAndItsPalette) {
    CutsceneRig rig;
    IndexedFrame first(320, 200);
    first.pixels.assign(64000, 7);
    first.palette.fill(100);
    rig.initialFrame = first;
    Flow flow(cutsceneOf({cutsceneSegment("a", 1, 0)}), rig.services());
    EXPECT_EQ(flow.publishedFrame().pixels, first.pixels);
    EXPECT_EQ(flow.publishedFrame().palette[5], 100);
    ASSERT_TRUE(flow.publishedToken());
    EXPECT_EQ(flow.publishedToken()->pixels, first.pixels);
}

TEST(CutscenePlayer, stepLimitAndTickLimitEndASegment) {
    struct Case {
        std::uint32_t steps;
        std::uint32_t tickLimit;
        std::size_t generated;
    };
    // A limit of 0 means none, so the first two cases end by their step count and the third by
    // time alone.
    for (const Case c : {Case{1, 0, 1}, Case{3, 0, 3}, Case{0, 10, 5}}) {
        CutsceneRig rig;
        auto segment = cutsceneSegment("limit", c.steps, 2);
        segment.reset = Reset::segmentStart;
        segment.tickLimit = c.tickLimit;
        std::vector<std::uint32_t> steps;
        segment.generate = [&steps](const VornCutscene::Context& ctx) {
            steps.push_back(ctx.step);
            return Instructions{};
        };
        // Counted from the segment's start, the steps end at ticks 2, 4, 6, 8 and 10. The fifth
        // reaches the limit of 10, which is why the last case generates five frames.
        segment.delayFor = [](const VornCutscene::Context& ctx) { return 2 * (ctx.step + 1); };
        Flow flow(cutsceneOf({segment}), rig.services());
        rig.showFirst(flow);
        rig.run(flow);
        EXPECT_TRUE(flow.done());
        EXPECT_EQ(steps.size(), c.generated) << c.steps << " " << c.tickLimit;
        // Steps count from 0, so the last one is the count less one.
        EXPECT_EQ(steps.back(), c.generated - 1);
    }
}

TEST(CutscenePlayer, theStartTickFollowsTheResetMode) {
    // The segment begins at tick 100, its entry takes 4 ticks and its first
    // frame is shown 3 ticks late; the step's 10-tick wait then ends 10 ticks
    // after whichever moment the mode counts from.
    struct Case {
        Reset reset;
        bool keepStart;
        std::uint64_t endTick;
    };
    // Start 100, entry done at 104, shown at 107. Counting from each step or from the segment's
    // start gives 104 + 10 = 114, counting from the showing gives 117, and keepStart leaves out
    // the entry's share and gives 110.
    for (const Case c : {Case{Reset::eachStep, false, 114}, Case{Reset::eachShown, false, 117},
                         Case{Reset::segmentStart, false, 114}, Case{Reset::segmentStart, true, 110}}) {
        CutsceneRig rig;
        rig.now = Flow::timeOfTick(100);
        auto segment = cutsceneSegment("measured", 2, 10);
        segment.reset = c.reset;
        segment.keepStart = c.keepStart;
        // Moving the clock inside the hook stands in for an entry that takes time to load.
        segment.onEnter = [&rig](const VornCutscene::Context&) { rig.now = Flow::timeOfTick(104); };
        Flow flow(cutsceneOf({segment}), rig.services());
        rig.now = Flow::timeOfTick(107);
        rig.showFirst(flow);
        // The end of a wait is the tick's own time and is not moved to a frame boundary; only the
        // showing of a frame follows the grid.
        EXPECT_EQ(flow.nextPresentationDeadline(), Flow::timeOfTick(c.endTick)) << int(c.reset) << c.keepStart;
    }
}

TEST(CutscenePlayer, keepPreviousCountsFromThePreviousSegmentsStart) {
    CutsceneRig rig;
    rig.now = Flow::timeOfTick(100);
    auto lead = cutsceneSegment("lead", 1, 0);
    lead.reset = Reset::segmentStart;
    auto kept = cutsceneSegment("kept", 2, 10);
    // The kept segment begins at tick 105, but its wait of 10 still runs from tick 100 and so ends
    // at 110, not 115.
    kept.reset = Reset::keepPrevious;
    Flow flow(cutsceneOf({lead, kept}), rig.services());
    rig.showFirst(flow);
    rig.now = Flow::timeOfTick(105);
    EXPECT_FALSE(flow.update());  // "lead" ends, "kept" begins
    rig.now = *flow.nextPresentationDeadline();
    // The new segment's frame must be shown before its wait can be asked for; until then the
    // deadline is that of the frame.
    rig.show(flow, *flow.update());
    EXPECT_EQ(flow.nextPresentationDeadline(), Flow::timeOfTick(110));
}

// The segment has no step limit, so only until can end it. The step on which until holds is
// finished like the others, hence 3 in the list.
TEST(CutscenePlayer, finishRunsOncePerStepAndUntilEndsTheSegment) {
    CutsceneRig rig;
    auto segment = cutsceneSegment("hooks", 0, 1);
    std::vector<std::uint32_t> finished;
    segment.finish = [&finished](const VornCutscene::Context& c) {
        finished.push_back(c.step);
        return Instructions{};
    };
    segment.until = [](const VornCutscene::Context& c) { return c.step == 3; };
    segment.exit = {VornCutscene::Level{77}};
    Flow flow(cutsceneOf({segment}), rig.services());
    rig.showFirst(flow);
    rig.run(flow);
    EXPECT_TRUE(flow.done());
    EXPECT_EQ(finished, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(rig.shown.back().palette[0], 0);  // the exit frame was shown at its level
    EXPECT_EQ(rig.traces.back().label, "done");
}

TEST(CutscenePlayer, heldAudioRunsOnceAfterTheFrameWasShown) {
    CutsceneRig rig;
    rig.now = kSecondNs;
    auto segment = cutsceneSegment("audio", 1, 30);
    segment.generate = [](const VornCutscene::Context&) {
        return Instructions{VornCutscene::Audio{VornCutscene::Audio::effect, "", 4}};
    };
    auto immediate = segment;
    immediate.immediateAudio = true;
    Flow flow(cutsceneOf({segment, immediate}), rig.services());
    EXPECT_TRUE(rig.audio.empty());
    // Moves the clock between composing and showing, so that the recorded time tells which of the
    // two moments ran the audio.
    rig.now += 5;
    rig.showFirst(flow);
    // Further updates while the step waits must not run the held audio again.
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(flow.update());
    ASSERT_EQ(rig.audio.size(), 1u);
    EXPECT_EQ(rig.audio[0].first.value, 4u);
    EXPECT_EQ(rig.audio[0].second, kSecondNs + 5);
    // The next segment's audio runs as its step is composed.
    while (!flow.done() && rig.audio.size() == 1) rig.cycle(flow);
    ASSERT_EQ(rig.audio.size(), 2u);
}

TEST(CutscenePlayer, keysOfAQueuedSegmentReachTheNextSegmentThatReadsThem) {
    struct Case {
        const char* name;
        Input first;
        Input second;
        std::uint32_t group;
        bool secondEndsByKey;
    };
    // The second segment waits 1000 ticks unless a key cuts it short (input
    // 5) or, under input 4, holds for a key for good.
    const Case cases[] = {
        {"queued then cut", Input::queued, Input::keyCutsWaits, 0, true},
        {"queued then new group", Input::queued, Input::keyEnds, 0, false},
        {"not queued", Input::none, Input::keyCutsWaits, 0, false},
    };
    for (const Case& c : cases) {
        CutsceneRig rig;
        auto first = cutsceneSegment("first", 1, 5, c.first);
        auto second = cutsceneSegment("second", 1, 1000, c.second);
        second.inputGroup = c.group;
        Flow flow(cutsceneOf({first, second}), rig.services());
        rig.showFirst(flow);
        // The key arrives while the first segment is on screen. Whether it is kept depends on that
        // segment's input mode, and whether it then takes effect depends on the next one's.
        flow.handle(DialogKeyAction{65}, flow.inputFrame());
        rig.run(flow, 200);
        if (c.secondEndsByKey) {
            EXPECT_TRUE(flow.done()) << c.name;
            // Ending before tick 1000 is possible only if the queued key cut the second segment's
            // long wait.
            EXPECT_LT(rig.now, Flow::timeOfTick(1000)) << c.name;
        } else {
            // Either the segment is still holding, or its wait ran its full length; both show that
            // the earlier key had no effect.
            EXPECT_FALSE(flow.done() && rig.now < Flow::timeOfTick(1000)) << c.name;
        }
    }
}

TEST(CutscenePlayer, inputFourSegmentsOfOneGroupKeepTheirKeys) {
    // Three keys arrive at once: the first ends "first"; the rest stay queued
    // into "second" only when it continues first's group, and "third", of no
    // group, clears what is left and holds for a key of its own.
    for (const std::uint32_t secondGroup : {7u, 8u}) {
        CutsceneRig rig;
        auto first = cutsceneSegment("first", 1, 0, Input::keyEnds);
        first.inputGroup = 7;
        auto second = cutsceneSegment("second", 1, 0, Input::keyEnds);
        second.inputGroup = secondGroup;
        auto third = cutsceneSegment("third", 1, 0, Input::keyEnds);
        Flow flow(cutsceneOf({first, second, third}), rig.services());
        rig.showFirst(flow);
        // Within a group the generation is the group's number, so it stays the same across the
        // group's segments, and it is not checked, so input aimed at an earlier segment of the
        // group still counts.
        EXPECT_EQ(flow.inputContext(flow.inputFrame()).generation, 7u);
        EXPECT_FALSE(flow.inputContext(flow.inputFrame()).generationChecked);
        flow.handle(DialogKeyAction{1}, flow.inputFrame());
        // Cancel counts as a key under this input mode: when the groups match, it is the one that
        // ends the second segment.
        flow.handle(CancelInteractionAction{}, flow.inputFrame());
        flow.handle(DialogKeyAction{32}, flow.inputFrame());
        rig.run(flow, 400);
        EXPECT_FALSE(flow.done());
        EXPECT_FALSE(flow.nextPresentationDeadline());  // holds for a key, no deadline
        if (secondGroup == 7) {
            EXPECT_EQ(rig.traces.back().segment, "third");
            EXPECT_EQ(flow.inputContext(flow.inputFrame()).generation, 4u);  // index 2 + 2
        } else {
            // A new group drops the two keys that were left, so the player already stops at the
            // second segment.
            EXPECT_EQ(rig.traces.back().segment, "second");
        }
        flow.handle(DialogKeyAction{32}, flow.inputFrame());
        rig.run(flow, 50);
        // One more key ends the segment that is holding. That was the last one if the groups
        // matched; otherwise the third segment follows and holds for a key of its own.
        EXPECT_EQ(flow.done(), secondGroup == 7);
    }
}

TEST(CutscenePlayer, escapeJumpsToTheTrailingSegmentWithoutItsList) {
    for (const bool escape : {false, true}) {
        CutsceneRig rig;
        VornCutscene script = cutsceneOf({cutsceneSegment("intro", 1, 500, Input::escape),
                                          cutsceneSegment("middle", 1, 500, Input::escape),
                                          cutsceneSegment("trailing", 1, 0, Input::escape)});
        script.trailingAt = 2;
        // These instructions run only when the trailing segment is reached in the normal course. A
        // jump by Escape leaves them out, so the audio count tells the two paths apart.
        script.trailing = {VornCutscene::Audio{VornCutscene::Audio::stopDigital, "", 0}};
        Flow flow(std::move(script), rig.services());
        rig.showFirst(flow);
        if (escape) flow.handle(CancelInteractionAction{}, flow.inputFrame());
        // A single cycle is enough: the jump does not wait for the 500 ticks of the current step.
        rig.cycle(flow);
        if (escape) {
            EXPECT_EQ(rig.traces.back().segment, "trailing");
        }
        rig.run(flow);
        EXPECT_TRUE(flow.done());
        EXPECT_EQ(rig.audio.size(), escape ? 0u : 1u);
        bool sawMiddle = false;
        for (const auto& t : rig.traces) sawMiddle |= t.segment == "middle";
        EXPECT_EQ(sawMiddle, !escape);
    }
}

// The only segment is already the one that Escape would jump to, so the key is read and has no
// effect: the step goes on with its wait of 50 ticks.
TEST(CutscenePlayer, escapeAtTheTrailingSegmentIsConsumed) {
    CutsceneRig rig;
    VornCutscene script = cutsceneOf({cutsceneSegment("only", 1, 50, Input::escape)});
    Flow flow(std::move(script), rig.services());
    rig.showFirst(flow);
    flow.handle(CancelInteractionAction{}, flow.inputFrame());
    EXPECT_FALSE(flow.update());
    EXPECT_FALSE(flow.done());
    EXPECT_FALSE(flow.controlQuitReady());  // keys of this step were read
}

TEST(CutscenePlayer, aKeyUnderInputThreeShowsTheExitFrameOnce) {
    CutsceneRig rig;
    // No step limit, so nothing but the key leads to the exit frame.
    auto segment = cutsceneSegment("skip", 0, 100, Input::exitOnKey);
    segment.exit = {VornCutscene::Sprite{"exit"}};
    Flow flow(cutsceneOf({segment, cutsceneSegment("after", 1, 10'000)}), rig.services());
    rig.showFirst(flow);
    flow.handle(DialogKeyAction{13}, flow.inputFrame());
    // The key has composed the exit frame, but its boundary has not come, so nothing is handed out
    // yet.
    EXPECT_FALSE(flow.update());
    ASSERT_EQ(rig.sprites.size(), 1u);
    // Keys typed on the exit frame are not taken, and the frame is shown.
    flow.handle(DialogKeyAction{13}, flow.inputFrame());
    rig.cycle(flow);
    rig.cycle(flow);
    ASSERT_FALSE(rig.shown.empty());
    EXPECT_EQ(rig.shown.back().pixels[0], 200);
    // The exit frame waits out the step delay, then the player moves on.
    for (int k = 0; k < 20 && rig.traces.back().segment != "after"; ++k) rig.cycle(flow);
    // The long delay of the next segment keeps the player there, so the loop above cannot run past
    // it.
    EXPECT_EQ(rig.traces.back().segment, "after");
    EXPECT_GE(rig.now, Flow::timeOfTick(100));
    // The second key must not have drawn the exit frame again.
    EXPECT_EQ(rig.sprites.size(), 1u);
}

TEST(CutscenePlayer, keysAfterTheFirstUnderInputThreeAreConsumedByItsStep) {
    // Escape ends the scroll; a second Escape, queued with the first or typed
    // on the exit frame, must not skip the narration that follows.
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "queued together" : "typed on the exit frame");
        CutsceneRig rig;
        auto scroll = cutsceneSegment("scroll", 0, 100, Input::exitOnKey);
        scroll.exit = {VornCutscene::Sprite{"exit"}};
        // The narration obeys Escape, so a leftover key would jump straight to the closing
        // segment. That makes it show whether the scroll consumed all its keys.
        VornCutscene script = cutsceneOf({scroll, cutsceneSegment("narration", 1, 50, Input::escape),
                                          cutsceneSegment("closing", 1, 0, Input::escape)});
        script.trailingAt = 2;
        Flow flow(std::move(script), rig.services());
        rig.showFirst(flow);
        flow.handle(CancelInteractionAction{}, flow.inputFrame());
        if (together) flow.handle(CancelInteractionAction{}, flow.inputFrame());
        EXPECT_FALSE(flow.update());  // the exit runs
        ASSERT_EQ(rig.sprites.size(), 1u);
        // The exit frame is shown and takes keys.
        const std::size_t before = rig.shown.size();
        // Runs up to ten cycles, until exactly one new frame has come out.
        for (int k = 0; k < 10 && rig.shown.size() == before; ++k) ASSERT_TRUE(rig.cycle(flow));
        ASSERT_EQ(rig.shown.size(), before + 1);
        if (!together) flow.handle(CancelInteractionAction{}, flow.inputFrame());
        rig.run(flow);
        EXPECT_TRUE(flow.done());
        // The flip proves that the narration was shown, and the absent escape entry that it was
        // not cut short.
        EXPECT_TRUE(rig.traced("narration", "flip"));
        EXPECT_FALSE(rig.traced("narration", "escape"));
        EXPECT_EQ(rig.sprites.size(), 1u);
    }
}

TEST(CutscenePlayer, periodicFramesRunWhileAStepWaits) {
    CutsceneRig rig;
    auto segment = cutsceneSegment("typing", 1, 20);
    segment.reset = Reset::segmentStart;
    // A wait of 20 ticks with a frame every 4 gives about five. The bounds of 4 and 6 leave room
    // for how the ticks fall against the frame grid.
    segment.interval = 4;
    int periodic = 0;
    int shownSteps = 0;
    segment.periodic = [&periodic](const VornCutscene::Context&) {
        ++periodic;
        return Instructions{VornCutscene::Level{128}};
    };
    segment.onPresented = [&shownSteps](const VornCutscene::Context&) { ++shownSteps; };
    Flow flow(cutsceneOf({segment}), rig.services());
    rig.showFirst(flow);
    rig.run(flow);
    EXPECT_TRUE(flow.done());
    // The extra frames belong to the same step, so the hook for a shown step does not run for
    // them.
    EXPECT_EQ(shownSteps, 1);
    EXPECT_GE(periodic, 4);
    EXPECT_LE(periodic, 6);
}

TEST(CutscenePlayer, speechGatedSegmentsFollowTheSpeech) {
    for (const bool speaking : {false, true}) {
        CutsceneRig rig;
        rig.speech = speaking;
        rig.speechEnd = Flow::timeOfTick(30);
        auto segment = cutsceneSegment("speech", 0, 1000);
        segment.reset = Reset::segmentStart;
        // Lets the speech decide the length: while it runs, the deadline is its expected end at
        // tick 30, not the delay of 1000, and without speech the segment ends although it has no
        // step limit.
        segment.waitCue = true;
        Flow flow(cutsceneOf({segment}), rig.services());
        rig.showFirst(flow);
        if (speaking) {
            EXPECT_EQ(flow.nextPresentationDeadline(), Flow::timeOfTick(30));
            rig.run(flow, 100);
            // The test leaves the speech flag set, so the segment must still be held.
            EXPECT_FALSE(flow.done());
        } else {
            rig.run(flow, 100);
            EXPECT_TRUE(flow.done());
        }
    }
}

TEST(CutscenePlayer, presentationsOfOtherFramesAreStale) {
    CutsceneRig rig;
    Flow flow(cutsceneOf({cutsceneSegment("a", 2, 0)}), rig.services());
    const Flow::FrameToken first = flow.publishedToken();
    EXPECT_EQ(test::thrownBy([&] { flow.presented(nullptr); }), "Stale cutscene presentation");
    // A new frame of the same size is refused too: a token is known by its identity, not by its
    // contents.
    EXPECT_EQ(test::thrownBy([&] { flow.presented(std::make_shared<const IndexedFrame>(320, 200)); }),
              "Stale cutscene presentation");
    flow.presented(first);
    flow.presented(first);  // twice is harmless
    EXPECT_FALSE(flow.update());
    rig.now = *flow.nextPresentationDeadline();
    ASSERT_TRUE(flow.update());
    // Publishing the second frame makes the first token stale, though it was accepted twice
    // before.
    EXPECT_EQ(test::thrownBy([&] { flow.presented(first); }), "Stale cutscene presentation");
    flow.retire();
    // After retirement even the player's own current token is refused.
    EXPECT_EQ(test::thrownBy([&] { flow.presented(flow.publishedToken()); }), "Stale cutscene presentation");
    EXPECT_FALSE(flow.update());
    EXPECT_FALSE(flow.nextPresentationDeadline());
}

TEST(CutscenePlayer, inputIsTakenOnlyOnTheInputFrame) {
    CutsceneRig rig;
    Flow flow(cutsceneOf({cutsceneSegment("a", 1, 100, Input::keyCutsWaits)}), rig.services());
    const Flow::FrameToken token = flow.publishedToken();
    // Input is closed until the frame has been presented, so keys cannot act on a picture that is
    // not yet on screen.
    EXPECT_FALSE(flow.inputContext(token).acceptsInput);
    rig.showFirst(flow);
    const InputContext context = flow.inputContext(token);
    EXPECT_TRUE(context.acceptsInput);
    EXPECT_EQ(context.generation, 1u);
    EXPECT_TRUE(context.generationChecked);
    ASSERT_TRUE(context.dialog);
    // Keys must arrive as dialog keys with their codes: `handle` ignores acknowledgements.
    EXPECT_TRUE(context.dialog->anyKey && context.dialog->anyClick && context.dialog->rawKeys);
    flow.handle(AcknowledgeAction{}, token);
    EXPECT_EQ(flow.nextPresentationDeadline(), Flow::timeOfTick(100));
    // A key that names another frame is dropped, so the wait still ends at tick 100.
    flow.handle(DialogKeyAction{65}, std::make_shared<const IndexedFrame>());
    EXPECT_EQ(flow.nextPresentationDeadline(), Flow::timeOfTick(100));
    flow.handle(DialogKeyAction{65}, token);
    EXPECT_EQ(flow.nextPresentationDeadline(), rig.now);  // a queued key cuts the wait
}

TEST(CutscenePlayer, quitReadinessFollowsTheSegment) {
    CutsceneRig rig;
    auto queued = cutsceneSegment("queued", 1, 10, Input::queued);
    auto allowed = cutsceneSegment("allowed", 1, 10, Input::queued);
    // Leave to quit is a property of the segment, but it takes effect only once a frame of that
    // segment is shown; hence the extra cycle before the last check.
    allowed.quitAllowed = true;
    allowed.input = Input::escape;
    Flow flow(cutsceneOf({queued, allowed}), rig.services());
    EXPECT_FALSE(flow.controlQuitReady());  // not shown yet
    rig.showFirst(flow);
    EXPECT_FALSE(flow.controlQuitReady());  // input 1
    while (rig.traces.back().segment != "allowed") rig.cycle(flow);
    rig.cycle(flow);
    EXPECT_TRUE(flow.controlQuitReady());
}

}  // namespace
}  // namespace kestrin
