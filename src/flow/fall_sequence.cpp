// The fall through the floor on the journey screen: the old view, with the
// party's falling portraits, scrolls up into the new one with a bounce, the
// party screams and lands, then the detached event that dropped it is
// resumed or its recorded completion is driven. One step per presented
// frame, on the 70 Hz grid.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "ui/dialog_windows.h"
#include "view/interface_layers.h"
#include "view/scene_presentation.h"

namespace kestrin {
namespace {

// Plays the fall as a scroll between two stored views. beginFall needs an open transition and
// fills the frame slots: 0 the old view with the portraits, 1 the new view, 2 the image to show, 3
// the first scroll image while the OOPS box is up. advanceFall first counts down that box, then
// raises the step and has drawFallImage rebuild slot 2 from slots 0 and 1. After the last step it
// resumes the waiting event or drives the recorded completion. Each change of image clears
// deadlineSet, and advanceFall does nothing until it is set again.
constexpr std::uint32_t kFallLastStep = 18;
constexpr std::uint32_t kFallLandingStep = 15;
constexpr std::uint32_t kFallHeldSteps = 4;
// The scrolled view covers x 8 to 223 and y 8 to 139 of the 320 by 200 frame; the border around it
// does not scroll.
constexpr int kFallViewLeft = 8;
constexpr int kFallViewTop = 8;
constexpr int kFallViewWidth = 216;
constexpr std::uint32_t kFallViewHeight = 132;
constexpr std::uint32_t kFallCryEffect = 11;
constexpr std::uint32_t kFallLandingEffect = 31;

// drawFallImage computes its offsets with a fixed row length of 320, so a frame of another size
// would be read at the wrong places.
bool fallViewValid(const IndexedFrame& frame) {
    return frame.width == 320 && frame.height == 200 && frame.valid();
}

}  // namespace

void VornEventFlow::beginFall(const IndexedFrame& oldScene, const IndexedFrame& newScene,
                              std::uint64_t resumeGeneration) {
    if (fall || !transition) throw std::logic_error("Falling presentation is unavailable");
    FallSequence s;
    s.frames[0] = oldScene;
    s.frames[1] = newScene;
    if (drawDialogSprite) {
        // Drawn into the stored old view, so the portraits scroll away with it. The OOPS box below
        // is rendered over oldScene, which does not have them.
        for (const HollinUiComposer::PortraitPlacement& p : HollinUiComposer::buildFallPortraitPlacements(party)) {
            drawDialogSprite(s.frames[0], p.sprite.c_str(), static_cast<std::uint32_t>(p.frame), p.x, p.y);
        }
    }
    drawFallImage(s);
    if (dosTexts != nullptr) {
        // The first scroll image is set aside in slot 3, and the box takes its place until the
        // wait has run out.
        s.frames[3] = s.frames[2];
        s.frames[2] = render(oldScene, *font, std::string(dosTexts->scalar("OOPS")), vornTextBox(103, 156, 217, 186),
                             vornTextBox(111, 164, 209, 178), true, false, false, VornFontSize::size0);
        s.wait = kFallHeldSteps;
    }
    presenter.clear();
    serviceEventSource = 0;
    s.deadlineSet = false;
    s.resumeGeneration = resumeGeneration;
    // Stored only when all images are built, so an exception while drawing leaves no half-made
    // fall behind.
    fall = std::move(s);
    // With the box up, the cry waits until advanceFall has counted it down.
    if (fall->wait == 0) startFallCry();
}

void VornEventFlow::drawFallImage(FallSequence& s) {
    if (s.step > kFallLastStep || !fallViewValid(s.frames[0]) || !fallViewValid(s.frames[1])) {
        throw std::invalid_argument("Invalid falling views");
    }
    IndexedFrame out = s.frames[0];
    out.sealed.reset();
    // The new view's palette applies to the whole image, including the rows still taken from the
    // old view.
    out.palette = s.frames[1].palette;
    const std::uint32_t offset = VornScenePresentation::fallOffsets[s.step];
    for (std::uint32_t r = 0; r < kFallViewHeight; ++r) {
        // The two views are treated as stacked, old above new. At offset 100, rows 0 to 31 show
        // old rows 100 to 131 and rows 32 to 131 show new rows 0 to 99.
        const std::uint32_t row = offset + r;
        const IndexedFrame& source = row < kFallViewHeight ? s.frames[0] : s.frames[1];
        const std::uint32_t sourceRow = row < kFallViewHeight ? row : row - kFallViewHeight;
        const auto from = static_cast<std::size_t>(kFallViewTop + static_cast<int>(sourceRow)) * 320 + kFallViewLeft;
        const auto to = static_cast<std::size_t>(kFallViewTop + static_cast<int>(r)) * 320 + kFallViewLeft;
        std::copy_n(source.pixels.begin() + static_cast<std::ptrdiff_t>(from), kFallViewWidth,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
    if (drawDialogSprite) {
        const HollinUiComposer::SpriteCallback onPicture = [this, &out](const std::string& name,
                                                                        std::uint64_t picture, int x, int y) {
            drawDialogSprite(out, name.c_str(), static_cast<std::uint32_t>(picture), x, y);
        };
        HollinUiComposer::drawBorder(party, onPicture, &world.presentation);
    }
    s.frames[2] = std::move(out);
    s.deadlineSet = false;
}

void VornEventFlow::startFallCry() {
    if (!encounter) return;
    const std::uint64_t now = presentationNow();
    // The fine time never runs backwards, while presentationTime is the same moment in whole
    // milliseconds.
    encounter->lastFineTime = std::max(encounter->lastFineTime, now);
    encounter->presentationTime = now / PresentationClock::kNanosecondsPerMillisecond;
    encounter->fmEffect(kFallCryEffect);
    encounter->digitalSample("scream.voc", VornSceneArchive::VornDirect, now);
}

std::optional<IndexedFrame> VornEventFlow::advanceFall() {
    if (!fall || !fall->deadlineSet || dispatching || closed || saving || journeyHandoffPending ||
        inputHandoffPending) {
        return std::nullopt;
    }
    if (presentationNow() < fall->deadline) return std::nullopt;
    return underDispatch([this] {
        return journeyEventWork(
            [this] {
                FallSequence& s = *fall;
                if (s.wait > 0) {
                    s.deadlineSet = false;
                    // A wait of 4 takes four due calls. The fourth puts the first scroll image
                    // back and starts the cry, and the scroll itself begins with the call after
                    // that.
                    if (--s.wait == 0) {
                        s.frames[2] = s.frames[3];
                        startFallCry();
                    }
                    return;
                }
                // The last image is shown for its own period before this branch ends the fall on
                // the next due call.
                if (s.step == kFallLastStep) {
                    if (s.resumeGeneration != 0) {
                        // Copied first because s refers into fall, which the reset destroys. The
                        // fall is gone before the event resumes, since beginFall refuses to start
                        // while one exists.
                        const std::uint64_t generation = s.resumeGeneration;
                        fall.reset();
                        if (transition) transition->fallStartFrame.reset();
                        resumePending(generation,
                                      VornPresentationResponse{VornPresentationResponse::Signal::acknowledge});
                    } else {
                        if (!transition) throw std::logic_error("Falling presentation is unavailable");
                        // Without an event to resume, the fall is marked as shown before the
                        // recorded completion is driven, and released only afterwards.
                        transition->fallShown = true;
                        drive(VornManualEventResult{transition->completionRecord}, false, false,
                              OrdinaryCause::Refresh, false);
                        fall.reset();
                    }
                    return;
                }
                ++s.step;
                // Passed once, because the step only rises. The scream is stopped before the
                // landing sample starts, and the steps up to 18 still follow.
                if (s.step == kFallLandingStep && encounter) {
                    const std::uint64_t now = presentationNow();
                    encounter->lastFineTime = std::max(encounter->lastFineTime, now);
                    encounter->presentationTime = now / PresentationClock::kNanosecondsPerMillisecond;
                    encounter->digitalStop();
                    encounter->digitalSample("unnh.voc", VornSceneArchive::VornDirect, now);
                    encounter->fmEffect(kFallLandingEffect);
                }
                drawFallImage(s);
            },
            false);
    });
}

}  // namespace kestrin
