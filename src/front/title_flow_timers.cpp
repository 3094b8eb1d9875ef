// The title flow's construction and clocks: the bundle's checks, the fade-in
// at 70 steps per second (one step per presented frame at most), the title
// animation every four DOS timer ticks, the name cursor's blink and the panel
// clocks, all on the nanosecond presentation clock.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "front/cutscene_flow.h"
#include "front/title_flow.h"
#include "input/presentation_clock.h"

namespace kestrin {
namespace {

constexpr std::uint32_t kFullLevel = 128;
constexpr std::uint32_t kAnimationTicks = 4;
// How often a save's wait asks whether the writer lock is free.
constexpr std::uint64_t kWaitPollNs = 100'000'000;

std::uint64_t titleLater(std::uint64_t t, std::uint64_t by) {
    return t > UINT64_MAX - by ? UINT64_MAX : t + by;
}

bool titleAnimatedScreen(VornTitleFlow::Screen screen) {
    using Screen = VornTitleFlow::Screen;
    return screen == Screen::Menu || screen == Screen::Title || screen == Screen::Other || screen == Screen::Notice;
}

}  // namespace

VornTitleFlow::VornTitleFlow(Services bundle) : services(std::move(bundle)) {
    generation = 1;
    if ((!services.panelMode && services.animationFrames.empty()) || !services.drawSprite ||
        !services.slotProvider || !services.slotPathProvider || services.texts == nullptr ||
        services.font == nullptr) {
        throw std::invalid_argument("Missing title presentation providers");
    }
    if (!services.background.valid()) throw std::invalid_argument("Invalid title background");
    if (services.panelMode) {
        screen = Screen::Panel;
        fadeLevel = kFullLevel;
        awaitingFirstStep = false;
    } else {
        frameIndex = static_cast<std::uint32_t>(1 % services.animationFrames.size());
    }
    for (const IndexedFrame& frame : services.animationFrames) {
        if (!frame.valid()) throw std::invalid_argument("Invalid title animation frame");
    }
    if (!services.panelMode) {
        if (services.creditsPages.empty()) throw std::invalid_argument("Missing credits pages");
        for (const IndexedFrame& page : services.creditsPages) {
            if (!page.valid()) throw std::invalid_argument("Invalid credits page");
        }
    }
    offerResume();
    render(true);
}

std::uint64_t VornTitleFlow::nextStep(std::uint64_t ns) { return VornCutsceneFlow::nextFrameBoundary(ns); }

std::optional<IndexedFrame> VornTitleFlow::animate(std::uint64_t milliseconds) {
    return animateAt(PresentationClock::fromMilliseconds(milliseconds));
}

std::optional<IndexedFrame> VornTitleFlow::animateAt(std::uint64_t t) {
    if (retired || pendingEntry) return std::nullopt;

    if (screen == Screen::SaveWaiting) {
        if (waitPoll == 0) {
            waitPoll = titleLater(t, kWaitPollNs);
            waitEnd = titleLater(t, waitPatience);
            return std::nullopt;
        }
        if (t < waitPoll) return std::nullopt;
        waitPoll = titleLater(t, kWaitPollNs);
        const bool ready = !waitReady || waitReady();
        if (!ready && t < waitEnd) return std::nullopt;
        // The picture stays as it is: the save's owner answers next.
        waitEnded = !ready;
        pendingEntry = waitRetry;
        return std::nullopt;
    }

    if (screen == Screen::NameEntry) {
        if (!nameInput.animate(t / PresentationClock::kNanosecondsPerMillisecond)) return std::nullopt;
        render(false);
        return canvas;
    }

    if (services.panelMode) {
        if (screen != Screen::Panel || !clocksShown) return std::nullopt;
        const std::uint64_t next = PresentationClock::after(t, 1);
        if (clocksDeadline == 0) {
            clocksDeadline = next;
            return std::nullopt;
        }
        if (t < clocksDeadline) return std::nullopt;
        clocksDeadline = next;
        render(false);
        return canvas;
    }

    if (fadeLevel < kFullLevel) {
        // One step per presented frame: a fade the player never saw is not skipped.
        if (!framePresented) return std::nullopt;
        const std::uint64_t next = nextStep(t);
        if (fadeDeadline == 0) {
            fadeDeadline = next;
            return std::nullopt;
        }
        if (t < fadeDeadline) return std::nullopt;
        const std::uint64_t animationNext = PresentationClock::after(t, kAnimationTicks);
        fadeLevel = std::min(fadeLevel + fadeStep, kFullLevel);
        fadeDeadline = next;
        framePresented = false;
        stepReady = false;
        if (fadeLevel == kFullLevel) animationDeadline = awaitingFirstStep ? t : animationNext;
        render(false);
        return canvas;
    }

    if (!titleAnimatedScreen(screen) || !stepReady) return std::nullopt;
    const std::uint64_t next = PresentationClock::after(t, kAnimationTicks);
    if (awaitingFirstStep) {
        awaitingFirstStep = false;
        stepReady = false;
        animationDeadline = next;
        render(false);
        return canvas;
    }
    if (animationDeadline == 0) {
        animationDeadline = next;
        return std::nullopt;
    }
    if (t < animationDeadline) return std::nullopt;
    animationDeadline = next;
    stepReady = false;
    frameIndex = static_cast<std::uint32_t>((frameIndex + 1) % services.animationFrames.size());
    render(false);
    return canvas;
}

std::optional<std::uint64_t> VornTitleFlow::deadline() const {
    if (screen == Screen::SaveWaiting) {
        if (retired || pendingEntry) return std::nullopt;
        return waitPoll;
    }
    if (screen == Screen::Panel && !retired && clocksShown) return clocksDeadline;
    if (screen == Screen::NameEntry && nameInput.armed) return PresentationClock::fromMilliseconds(nameInput.deadline);
    if (fadeLevel >= kFullLevel) {
        // A screen without the animation keeps the menu's last step time,
        // which never moves on there: answered, it would be a deadline
        // forever past, and the frame loop would spin without waiting.
        if (animationDeadline != 0 && (services.panelMode || titleAnimatedScreen(screen))) return animationDeadline;
        return std::nullopt;
    }
    return fadeDeadline;
}

}  // namespace kestrin
