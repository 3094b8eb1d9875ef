// The title flow's construction and clocks: the bundle's checks, the fade-in
// one step per presented frame on the 70 Hz grid, the first animation step
// before any input, the animation, the name cursor, the panel clocks and the
// host's deadline.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "input/presentation_clock.h"
#include "title_flow_site.h"

namespace kestrin {
namespace {

using Screen = VornTitleFlow::Screen;
using test::TitleColours;
using test::TitleData;

constexpr std::uint64_t kTimerSecond = 1'000'000'000;

// Presents the flow's current frame and lets the loop take input on it.
void titleTimersShow(VornTitleFlow& flow) {
    flow.presented(flow.token());
    flow.completeInput(flow.token());
}

TEST(TitleFlowTimers, theStepGridRestartsEverySecond) {
    struct Case {
        std::uint64_t t;
        std::uint64_t step;
    };
    const Case cases[] = {
        {0, 14'285'715},
        {14'285'714, 14'285'715},
        {14'285'715, 28'571'429},
        {999'000'000, kTimerSecond},
        {999'999'999, kTimerSecond},
        {kTimerSecond, 1'014'285'715},
        {5 * kTimerSecond + 14'285'715, 5 * kTimerSecond + 28'571'429},
    };
    for (const Case& c : cases) EXPECT_EQ(VornTitleFlow::nextStep(c.t), c.step) << c.t;
    EXPECT_EQ(test::thrownWithKind([] { VornTitleFlow::nextStep(std::numeric_limits<std::uint64_t>::max()); }),
              "runtime error: Presentation clock exhausted");
}

TEST(TitleFlowTimers, theConstructorRefusesAnIncompleteBundle) {
    test::TitleFlowSite site;
    const VornTitleFlow::Services good = site.build();
    struct Case {
        const char* what;
        void (*change)(VornTitleFlow::Services&);
        const char* expected;
    };
    const Case cases[] = {
        {"no animation frames", [](VornTitleFlow::Services& s) { s.animationFrames.clear(); },
         "invalid argument: Missing title presentation providers"},
        {"no sprite drawer", [](VornTitleFlow::Services& s) { s.drawSprite = nullptr; },
         "invalid argument: Missing title presentation providers"},
        {"no slot provider", [](VornTitleFlow::Services& s) { s.slotProvider = nullptr; },
         "invalid argument: Missing title presentation providers"},
        {"no slot path provider", [](VornTitleFlow::Services& s) { s.slotPathProvider = nullptr; },
         "invalid argument: Missing title presentation providers"},
        {"no texts", [](VornTitleFlow::Services& s) { s.texts = nullptr; },
         "invalid argument: Missing title presentation providers"},
        {"no font", [](VornTitleFlow::Services& s) { s.font = nullptr; },
         "invalid argument: Missing title presentation providers"},
        {"empty background", [](VornTitleFlow::Services& s) { s.background = IndexedFrame(); },
         "invalid argument: Invalid title background"},
        {"short background", [](VornTitleFlow::Services& s) { s.background.pixels.pop_back(); },
         "invalid argument: Invalid title background"},
        {"short animation frame", [](VornTitleFlow::Services& s) { s.animationFrames[12].pixels.pop_back(); },
         "invalid argument: Invalid title animation frame"},
        {"no credits pages", [](VornTitleFlow::Services& s) { s.creditsPages.clear(); },
         "invalid argument: Missing credits pages"},
        {"empty credits page", [](VornTitleFlow::Services& s) { s.creditsPages[3] = IndexedFrame(); },
         "invalid argument: Invalid credits page"},
    };
    for (const Case& c : cases) {
        VornTitleFlow::Services services = good;
        c.change(services);
        EXPECT_EQ(test::thrownWithKind([&] { VornTitleFlow flow(std::move(services)); }), c.expected) << c.what;
    }
}

TEST(TitleFlowTimers, aPanelBundleNeedsNeitherAnimationNorCredits) {
    test::TitleFlowSite site;
    site.data.module.code.windows[23] = {40, 30, 240, 120};  // the panel's window
    VornTitleFlow::Services services = site.build();
    services.panelMode = true;
    services.animationFrames.clear();
    services.creditsPages.clear();
    const VornTitleFlow flow(std::move(services));
    EXPECT_EQ(flow.screen, Screen::Panel);
    EXPECT_EQ(flow.fadeLevel, 128u);
    EXPECT_FALSE(flow.awaitingFirstStep);
    EXPECT_EQ(flow.generation, 2u);
    ASSERT_TRUE(flow.token());
    EXPECT_EQ(flow.canvas.palette, flow.services.background.palette);  // no fade in the panel
}

// The whole start of a title: black, a fade of 4 per presented frame on the
// 70 Hz grid, the first animation step, and only then input.
TEST(TitleFlowTimers, aTitleFadesInAndTakesItsFirstStepBeforeInput) {
    test::TitleFlowSite site;
    const std::unique_ptr<VornTitleFlow> flow = site.flow();
    EXPECT_EQ(flow->screen, Screen::Title);
    EXPECT_EQ(flow->fadeLevel, 0u);
    EXPECT_EQ(flow->frameIndex, 1u);
    EXPECT_EQ(flow->generation, 2u);
    for (std::uint8_t byte : flow->canvas.palette) ASSERT_EQ(byte, 0);
    // Before the fade it is the plain background.
    EXPECT_EQ(flow->canvas.pixels[0], TitleColours::kBackground);

    const InputAction key = DialogKeyAction{'x'};
    // Nothing moves before the first frame is on screen.
    EXPECT_FALSE(flow->animateAt(0));
    EXPECT_FALSE(flow->animateAt(kTimerSecond));
    EXPECT_EQ(flow->fadeDeadline, 0u);

    std::uint64_t t = 0;
    titleTimersShow(*flow);
    EXPECT_FALSE(flow->animateAt(t));  // arms the grid
    EXPECT_EQ(flow->fadeDeadline, 14'285'715u);
    EXPECT_EQ(flow->deadline(), std::optional<std::uint64_t>(14'285'715));
    for (std::uint32_t level = 4; level <= 128; level += 4) {
        EXPECT_FALSE(flow->handle(key, flow->token())) << level;
        t = flow->fadeDeadline;
        EXPECT_FALSE(flow->animateAt(t - 1)) << level;
        const std::optional<IndexedFrame> frame = flow->animateAt(t);
        ASSERT_TRUE(frame) << level;
        EXPECT_EQ(flow->fadeLevel, level);
        EXPECT_EQ(flow->fadeDeadline, VornTitleFlow::nextStep(t));
        EXPECT_EQ(frame->sealed, flow->token());
        // An unseen step does not let the fade run on.
        EXPECT_FALSE(flow->animateAt(flow->fadeDeadline)) << level;
        titleTimersShow(*flow);
    }
    // At full level the first animation step is due at once.
    EXPECT_EQ(flow->animationDeadline, t);
    EXPECT_TRUE(flow->awaitingFirstStep);
    EXPECT_EQ(flow->canvas.pixels[0], TitleColours::kBackground);
    EXPECT_FALSE(flow->handle(key, flow->token()));
    EXPECT_EQ(flow->screen, Screen::Title);

    const std::optional<IndexedFrame> first = flow->animateAt(t);
    ASSERT_TRUE(first);
    EXPECT_FALSE(flow->awaitingFirstStep);
    EXPECT_EQ(flow->animationDeadline, PresentationClock::after(t, 4));
    EXPECT_EQ(first->pixels[0], TitleData::spriteColour(site.data.name("TITLE_ANIMATIONS", 0), 1));
    // Input is taken once that frame is on screen.
    EXPECT_FALSE(flow->handle(key, flow->token()));
    titleTimersShow(*flow);
    EXPECT_TRUE(flow->handle(key, flow->token()));
    EXPECT_EQ(flow->screen, Screen::Menu);
}

// A flow past its fade-in and first step, with its frame on screen.
std::unique_ptr<VornTitleFlow> titleTimersRunning(test::TitleFlowSite& site, std::uint64_t& t) {
    std::unique_ptr<VornTitleFlow> flow = site.flow();
    titleTimersShow(*flow);
    flow->animateAt(t);
    while (flow->fadeLevel < 128 || flow->awaitingFirstStep) {
        t = flow->fadeLevel < 128 ? flow->fadeDeadline : t;
        if (!flow->animateAt(t)) ADD_FAILURE() << "no frame at " << t;
        titleTimersShow(*flow);
    }
    return flow;
}

TEST(TitleFlowTimers, theAnimationStepsEveryFourTicksOnceItsFrameWasShown) {
    test::TitleFlowSite site;
    std::uint64_t t = 0;
    const std::unique_ptr<VornTitleFlow> flow = titleTimersRunning(site, t);
    ASSERT_EQ(flow->frameIndex, 1u);
    const std::string second = site.data.name("TITLE_ANIMATIONS", 1);

    for (std::uint32_t step = 2; step <= 14; ++step) {
        const std::uint64_t due = flow->animationDeadline;
        EXPECT_EQ(flow->deadline(), std::optional<std::uint64_t>(due));
        EXPECT_FALSE(flow->animateAt(due - 1));
        const std::optional<IndexedFrame> frame = flow->animateAt(due);
        ASSERT_TRUE(frame) << step;
        EXPECT_EQ(flow->frameIndex, step % 13);
        EXPECT_EQ(flow->animationDeadline, PresentationClock::after(due, 4));
        // Not shown yet: the next deadline passes without a step.
        EXPECT_FALSE(flow->animateAt(flow->animationDeadline));
        EXPECT_EQ(flow->frameIndex, step % 13);
        titleTimersShow(*flow);
    }
    // Frame 5 of the list is frame 0 of the second sprite; the list wraps to
    // the plain background at 0 and on to 1.
    EXPECT_EQ(flow->frameIndex, 1u);
    EXPECT_EQ(flow->services.animationFrames[5].pixels[0], TitleData::spriteColour(second, 0));
}

TEST(TitleFlowTimers, theMenuFadesInAtHalfSpeedAfterTheCredits) {
    test::TitleFlowSite site;
    std::uint64_t t = 0;
    const std::unique_ptr<VornTitleFlow> flow = titleTimersRunning(site, t);
    flow->setScreen(Screen::Credits);
    flow->setScreen(Screen::Menu);
    ASSERT_EQ(flow->fadeLevel, 0u);
    titleTimersShow(*flow);
    EXPECT_FALSE(flow->animateAt(t));
    EXPECT_EQ(flow->deadline(), std::optional<std::uint64_t>(VornTitleFlow::nextStep(t)));
    std::uint32_t steps = 0;
    while (flow->fadeLevel < 128) {
        t = flow->fadeDeadline;
        ASSERT_TRUE(flow->animateAt(t));
        titleTimersShow(*flow);
        ++steps;
    }
    EXPECT_EQ(steps, 64u);
    // Past its first step already: the animation goes on four ticks later.
    EXPECT_FALSE(flow->awaitingFirstStep);
    EXPECT_EQ(flow->animationDeadline, PresentationClock::after(t, 4));
}

TEST(TitleFlowTimers, screensWithoutTheAnimationAndAClosedFlowStandStill) {
    test::TitleFlowSite site;
    std::uint64_t t = 0;
    const std::unique_ptr<VornTitleFlow> flow = titleTimersRunning(site, t);
    const std::uint64_t due = flow->animationDeadline;

    flow->screen = Screen::Credits;
    EXPECT_FALSE(flow->animateAt(due));
    flow->screen = Screen::Title;
    flow->pendingEntry = VornSessionEntry{};
    EXPECT_FALSE(flow->animateAt(due));
    flow->pendingEntry.reset();
    flow->retire();
    EXPECT_FALSE(flow->animateAt(due));
    EXPECT_EQ(flow->frameIndex, 1u);
}

// The menu's step time stays behind when a chooser opens; the chooser has
// no animation to step, so it gives the loop no deadline (one long past
// would keep the loop from ever waiting), and the menu's comes back with it.
TEST(TitleFlowTimers, screensWithoutTheAnimationGiveNoDeadline) {
    test::TitleFlowSite site;
    std::uint64_t t = 0;
    const std::unique_ptr<VornTitleFlow> flow = titleTimersRunning(site, t);
    const std::uint64_t due = flow->animationDeadline;
    ASSERT_EQ(flow->deadline(), std::optional<std::uint64_t>(due));
    for (const Screen still : {Screen::NewGameSlots, Screen::LoadSlots, Screen::Difficulty, Screen::Credits}) {
        flow->screen = still;
        EXPECT_FALSE(flow->deadline()) << static_cast<int>(still);
        EXPECT_FALSE(flow->animateAt(due + kTimerSecond)) << static_cast<int>(still);
    }
    flow->screen = Screen::Menu;
    EXPECT_EQ(flow->deadline(), std::optional<std::uint64_t>(due));
}

TEST(TitleFlowTimers, theNameCursorBlinksOncePerTick) {
    test::TitleFlowSite site;
    std::uint64_t t = 0;
    const std::unique_ptr<VornTitleFlow> flow = titleTimersRunning(site, t);
    flow->setScreen(Screen::NameEntry);
    ASSERT_EQ(flow->nameInput.phase, 5u);

    const std::uint64_t now = 2 * kTimerSecond + 123'456;  // whole milliseconds count
    EXPECT_FALSE(flow->animateAt(now));
    ASSERT_TRUE(flow->nameInput.armed);
    const std::uint64_t due = flow->nameInput.deadline;
    EXPECT_EQ(due, PresentationClock::afterMilliseconds(2000, 1));
    EXPECT_EQ(flow->deadline(), std::optional<std::uint64_t>(due * 1'000'000));
    EXPECT_FALSE(flow->animateAt(due * 1'000'000 - 1));
    EXPECT_TRUE(flow->animateAt(due * 1'000'000));
    EXPECT_EQ(flow->nameInput.phase, 4u);
    EXPECT_EQ(flow->nameInput.deadline, PresentationClock::afterMilliseconds(due, 1));
}

TEST(TitleFlowTimers, thePanelClocksRefreshEveryTick) {
    test::TitleFlowSite site;
    site.data.module.code.windows[23] = {40, 30, 240, 120};
    VornTitleFlow::Services services = site.build();
    services.panelMode = true;
    services.panelClocks = [] { return std::uint64_t{3600} << 32 | 45000; };
    VornTitleFlow flow(std::move(services));

    EXPECT_FALSE(flow.animateAt(kTimerSecond));  // clocks not shown: nothing animates
    EXPECT_FALSE(flow.deadline());
    flow.clocksShown = true;
    EXPECT_FALSE(flow.animateAt(kTimerSecond));
    EXPECT_EQ(flow.clocksDeadline, PresentationClock::after(kTimerSecond, 1));
    EXPECT_EQ(flow.deadline(), std::optional<std::uint64_t>(flow.clocksDeadline));
    EXPECT_FALSE(flow.animateAt(flow.clocksDeadline - 1));
    const std::uint64_t due = flow.clocksDeadline;
    EXPECT_TRUE(flow.animateAt(due));
    EXPECT_EQ(flow.clocksDeadline, PresentationClock::after(due, 1));
}

TEST(TitleFlowTimers, millisecondsBeyondTheClockAreRefused) {
    test::TitleFlowSite site;
    const std::unique_ptr<VornTitleFlow> flow = site.flow();
    EXPECT_EQ(test::thrownWithKind([&] { flow->animate(18'446'744'073'709); }), "<no exception>");
    EXPECT_EQ(test::thrownWithKind([&] { flow->animate(18'446'744'073'710); }), "runtime error: Presentation clock exhausted");
    // A fade step past the end of the clock fails the same way.
    flow->presented(flow->token());
    EXPECT_EQ(test::thrownWithKind([&] { flow->animateAt(std::numeric_limits<std::uint64_t>::max()); }),
              "runtime error: Presentation clock exhausted");
    EXPECT_EQ(flow->fadeDeadline, 0u);
}

}  // namespace
}  // namespace kestrin
