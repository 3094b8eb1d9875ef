// The frame loop: opening and closing the window, the order of work in one
// iteration, the wait with its deadlines, frame uploads and the checks that
// tie frames and stamps to the screen's state. Also the action delivery rules
// of the frame update handler and the default presentation clock.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/controller_mapping.h"
#include "platform/display_presence.h"
#include "platform/frame_loop.h"
#include "host/diagnostic_notice.h"
#include "host/log_once.h"
#include "platform/keyboard_mapping.h"
#include "platform/sdl_event_queue.h"
#include "platform/sdl_controller.h"
#include "platform/window_manager.h"
#include "platform/window_placement.h"
#include "platform/x_errors.h"
#include "input/presentation_clock.h"

namespace kestrin {

std::optional<IndexedFrame> SdlWindow::FrameUpdateHandler::deliver(
    const InputAction& input, std::optional<std::uint64_t> stamp, const Frame& shown) const {
    if (stamp) {
        if (actionFor) return actionFor(input, *stamp, shown);
        if (actionAt) return actionAt(input, *stamp);
    }
    if (action) return action(input);
    throw std::logic_error("Frame update handler takes no input actions");
}

InputContext SdlWindow::FrameUpdateHandler::contextFor(const Frame& frame) const {
    if (inputContext) return inputContext(frame);
    return InputContext{};
}

std::uint64_t SdlWindow::presentationNanoseconds() {
    // The frequency is read every time: it is cheap and keeps this free of
    // state shared between threads.
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    return PresentationClock::counterNanoseconds(counter, frequency);
}

bool SdlWindow::showInteractive(const IndexedFrame& frame, const std::string& title,
                                const FrameUpdateHandler& handler, const std::function<bool()>& escapeAllowed,
                                const std::function<std::optional<IndexedFrame>()>& idleFrame,
                                const std::function<std::string()>& statusText) const {
    SdlFrameLoop loop(handler, escapeAllowed, idleFrame, statusText);
    return loop.run(frame, title);
}

bool SdlWindow::show(const IndexedFrame& frame, const std::string& title) const {
    const FrameUpdateHandler handler;
    return showInteractive(frame, title, handler, {}, {}, {});
}

namespace {

constexpr std::int32_t kStickDeadZone = 8000;

// Whole milliseconds, rounded up, of a nanosecond span.
std::uint64_t ceilMilliseconds(std::uint64_t nanoseconds) {
    return nanoseconds / 1'000'000 + (nanoseconds % 1'000'000 != 0 ? 1 : 0);
}

// Publishes the controller context that was current before the run again
// when the run ends.
class ControllerScope {
public:
    ControllerScope() : active_(SdlController::instance().enabled()) {
        if (active_) saved_ = SdlController::instance().published();
    }
    ~ControllerScope() {
        if (active_) SdlController::instance().publish(saved_);
    }
    ControllerScope(const ControllerScope&) = delete;
    ControllerScope& operator=(const ControllerScope&) = delete;

private:
    bool active_;
    std::optional<ControllerContext> saved_;
};

}  // namespace

SdlFrameLoop::SdlFrameLoop(const Handler& handler, const std::function<bool()>& escapeAllowed,
                           const std::function<std::optional<IndexedFrame>()>& idleFrame,
                           const std::function<std::string()>& statusText)
    : handler_(handler), escapeAllowed_(escapeAllowed), idleFrame_(idleFrame), statusText_(statusText) {}

SdlFrameLoop::~SdlFrameLoop() = default;

SdlFrameLoop::PendingClose& SdlFrameLoop::closePending() {
    static PendingClose pending = PendingClose::None;
    return pending;
}

std::uint64_t SdlFrameLoop::screenNow() const {
    return handler_.presentationNow ? handler_.presentationNow() : SdlWindow::presentationNanoseconds();
}

std::optional<std::uint64_t> SdlFrameLoop::readStamp() const {
    if (!handler_.frameStamp) return std::nullopt;
    return handler_.frameStamp();
}

void SdlFrameLoop::publish(const InputContext& context) {
    if (!controllerEnabled_) return;
    SdlController::instance().publish(vornControllerContext(context, vornActiveKeyboard()));
}

void SdlFrameLoop::toggleFullscreen() {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    const bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    if (!fullscreen && (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) recordWindowedSize(window_);
    // Asked where nothing grants it, SDL would take the screen's size for
    // the window's and draw the picture for a screen the window never got.
    if (!fullscreen && !sdlFullscreenGranted(window_)) {
        refuseFullscreen(kSdlNoWindowManagerLabel, "no window manager grants full screen");
        return;
    }
    if (SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        refuseFullscreen(kSdlFullscreenRefusedLabel, SDL_GetError());
        return;
    }
    placementMemory().current.fullscreen = !fullscreen;
    savePlacement();
}

void SdlFrameLoop::refuseFullscreen(const char* label, const std::string& reason) {
    presenter_->showLabel(label);
    // Each refusal once a process in the log, however often the key is
    // pressed.
    vornLogOnce("Cannot change fullscreen mode: " + reason);
}

bool SdlFrameLoop::run(const IndexedFrame& initial, const std::string& title) {
    const IndexedFrame& first = initial.shown();
    {
        KeyboardLayoutScope layout(handler_.russianKeyboard);
        ControllerScope controller;
        try {
            if (!first.valid()) {
                std::cerr << "Invalid indexed framebuffer.\n";
                result_ = false;
            } else if (const PendingClose pending = std::exchange(closePending(), PendingClose::None);
                       pending != PendingClose::None) {
                // The window of the screen before was closed as it finished:
                // this run ends as its own close, without a window. The log
                // says so, for it may be another log than the one that told
                // of the close (the launcher's window, then a game's run).
                std::cerr << (pending == PendingClose::Closed ? "The window was closed"
                                                              : "The window was destroyed from outside")
                          << " as its screen ended; Kestrin ends as when it is closed, without opening the next one.\n";
                result_ = true;
                endedByClose_ = true;
            } else if (start(initial, title)) {
                while (running_) iterate();
            }
        } catch (const std::exception& error) {
            if (!sdlXWindowDestroyedOutside(xWindow_)) std::cerr << "SDL presentation failed: " << error.what() << "\n";
            result_ = false;
        } catch (...) {
            result_ = false;
        }
        finish();
    }
    // A window another program destroyed ends the run as its close does,
    // whatever failed on the way because it went.
    if (goneOutside_ && !endedByClose_) result_ = true;
    // The screen finished as the player closed the window: the next run
    // takes the close as its own.
    if ((goneOutside_ || lateClose_) && screenFinished_ && !endedByClose_ && closePending() == PendingClose::None) {
        closePending() = goneOutside_ ? PendingClose::DestroyedOutside : PendingClose::Closed;
    }
    // The screen's own end callbacks; a failure in them cannot undo the run.
    try {
        if (!result_ && handler_.abandon) handler_.abandon();
    } catch (...) {
    }
    try {
        if (handler_.close) handler_.close();
    } catch (...) {
    }
    return result_;
}

namespace {

// The index of SDL's render driver named exactly `name`; -1 when none is.
int renderDriverIndex(const char* name) {
    const int drivers = SDL_GetNumRenderDrivers();
    for (int i = 0; i < drivers; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::string(info.name) == name) return i;
    }
    return -1;
}

bool sameDriverName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// What the run sees of a display variable.
std::string displayVariable(const char* name, const char* value) {
    if (!value || !*value) return std::string(name) + " unset";
    return std::string(name) + "=" + value;
}

}  // namespace

std::optional<std::string> SdlFrameLoop::unseenDriverRefusal(std::string_view driver, const char* requested,
                                                             const char* display, const char* wayland) {
    // SDL's own drivers without a screen: the off-screen one and the dummy
    // (also in its variant that reads input devices directly).
    constexpr std::string_view kUnseen[] = {"offscreen", "dummy", "evdev"};
    if (std::none_of(std::begin(kUnseen), std::end(kUnseen),
                     [&](std::string_view name) { return sameDriverName(driver, name); })) {
        return std::nullopt;
    }
    // Names are matched as SDL matches them when it picks a driver.
    std::string_view names = requested ? requested : "";
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        if (sameDriverName(names.substr(0, comma), driver)) return std::nullopt;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return "No display could be opened (" + displayVariable("DISPLAY", display) + ", " +
           displayVariable("WAYLAND_DISPLAY", wayland) + ")";
}

bool SdlFrameLoop::start(const IndexedFrame& initial, const std::string& title) {
    const IndexedFrame& first = initial.shown();
    frameWidth_ = first.width;
    frameHeight_ = first.height;

    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    // Before the video starts: the hold keeps the events and the window
    // watch for the whole process, and SDL keeps the handlers (x_errors.h).
    sdlHoldEvents();
    sdlInstallXErrorHandlers();
    // Each run stops the video at its end, which may close the last client
    // of an X server; such a server resets then and drops connections for a
    // moment, and SDL, finding no display, settles on one that shows nothing.
    // A display whose server is there is therefore tried again every 50 ms
    // until a second has passed since the first attempt; so is a driver the
    // player named (SDL_VIDEODRIVER=x11), which fails outright while the
    // server resets. Where nothing can answer (no socket for a local X
    // display, no Wayland socket) the start refuses at once, and the display
    // libraries complain once, not at every attempt. An attempt that alone
    // outlasts the second (a server that holds a connection without
    // answering) is not repeated: a resetting server drops it at once.
    constexpr Uint64 kDisplayRetrySpanMilliseconds = 1000;
    constexpr Uint32 kDisplayRetryMilliseconds = 50;
    const Uint64 firstAttempt = SDL_GetTicks64();
    for (;;) {
        const char* display = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        std::optional<std::string> refusal;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            refusal = SDL_GetError();
        } else {
            videoStarted_ = true;
            const char* driver = SDL_GetCurrentVideoDriver();
            refusal = unseenDriverRefusal(driver ? driver : "", SDL_GetHint(SDL_HINT_VIDEODRIVER), display, wayland);
            if (!refusal) break;
        }
        const bool spanLeft =
            SDL_GetTicks64() - firstAttempt + kDisplayRetryMilliseconds < kDisplayRetrySpanMilliseconds;
        if (!spanLeft || !sdlDisplayMayAnswer(SdlDisplayPlaces::fromEnvironment())) {
            // finish() stops a started video again, so the next run's start
            // looks for a display afresh.
            std::cerr << "SDL_Init failed: " << *refusal << "\n";
            return false;
        }
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        videoStarted_ = false;
        SDL_Delay(kDisplayRetryMilliseconds);
    }

    // Kestrin takes nothing from a drop: its windows do not offer to take
    // files or text, and SDL keeps no copy of what is dragged over them.
    for (const Uint32 drop : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) {
        SDL_EventState(drop, SDL_DISABLE);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // SDL would grab the pointer at every press of a button, waiting for the
    // X server's answer: a flood of clicks then costs a round trip each. The
    // server's own grab already sends the release to the window the press
    // came in, wherever the pointer goes.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    loadPlacementForFrameLoop();
    SdlController::instance().configure(placementMemory().current.controller);
    const WindowPlacement placement = placementMemory().current;
    aspect_ = placement.aspect;
    const bool fourByThree = aspect_ == PictureAspect::FourByThree;

    int windowW = 3 * frameWidth_;
    int windowH = fourByThree ? frameWidth_ * 9 / 4 : 3 * frameHeight_;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        std::tie(windowW, windowH) = windowedSize(placement, usable.w, usable.h, frameWidth_, frameHeight_);
    }
    // Only desktop fullscreen: no display mode ever changes. The window is
    // made hidden and shown once its renderer stands (see below). Where the
    // desktop OpenGL renderer will draw (the CRT filter needs it), the window
    // is made for OpenGL at once: SDL would otherwise put a new X window
    // under it for the renderer.
    const int openGlDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER) ? -1 : renderDriverIndex("opengl");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (placement.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = sdlMakeXWindow(
        [&]() -> SDL_Window* {
            SDL_Window* made = nullptr;
            if (openGlDriver >= 0) {
                made = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowW,
                                        windowH, flags | SDL_WINDOW_OPENGL);
            }
            if (made) return made;
            return SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowW, windowH,
                                    flags);
        },
        xWindow_);
    if (!window_) return startFailed("SDL_CreateWindow failed: ");
    windowId_ = SDL_GetWindowID(window_);
    // From here on every close is seen as SDL queues it (closeWaiting).
    SDL_AddEventWatch(watchCloses, this);
    watchingCloses_ = true;
    SDL_SetWindowMinimumSize(window_, frameWidth_, fourByThree ? frameWidth_ * 3 / 4 : frameHeight_);

    // A window that another program destroyed as it was made gets no
    // renderer: SDL's OpenGL set-up reads the window's attributes without
    // asking whether the server gave any. The run ends as its close.
    sdlTakeXEvents();
    if (sdlXWindowDestroyedOutside(xWindow_)) return false;
    // A renderer that needs what the window was not made with makes SDL
    // destroy the X window and put a new one under it: the program's doing.
    xWindow_ = sdlReplacingXWindow(window_, xWindow_, [this, openGlDriver] {
        const Uint32 rendererFlags =
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
        if (openGlDriver >= 0) renderer_ = SDL_CreateRenderer(window_, openGlDriver, rendererFlags);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, rendererFlags);
        if (!renderer_) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        }
    });
    if (!renderer_) return startFailed("SDL_CreateRenderer failed: ");
    if (!fourByThree) {
        if (SDL_RenderSetLogicalSize(renderer_, frameWidth_, frameHeight_) != 0 ||
            SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
            return startFailed("Cannot configure SDL scaling: ");
        }
    }
    // SDL waits for the server to map the window; one that another program
    // destroyed meanwhile is not shown at all, and the run ends as its close.
    if (!sdlXWindowDestroyedOutside(xWindow_)) {
        sdlGuardedXWindowCall(xWindow_, [this] { SDL_ShowWindow(window_); });
    }

    controllerEnabled_ = SdlController::instance().enabled();
    SdlPicturePresenter::Setup setup;
    setup.window = window_;
    setup.renderer = renderer_;
    setup.frameWidth = frameWidth_;
    setup.frameHeight = frameHeight_;
    setup.aspect = aspect_;
    setup.controllerEnabled = controllerEnabled_;
    setup.clock = [this] { return screenNow(); };
    if (handler_.inputContext) {
        setup.cursorHidden = [this] { return handler_.inputContext(Frame{}).hideCursor; };
    }
    setup.labelPlace = handler_.captionPlace;
    presenter_ = std::make_unique<SdlPicturePresenter>(std::move(setup));
    if (!presenter_->createFrameTexture()) return startFailed("SDL_CreateTexture failed: ");

    if (handler_.cursorImage) {
        const IndexedFrame cursor = handler_.cursorImage();
        if (!cursor.valid()) throw std::runtime_error("Invalid original cursor");
        presenter_->setCursor(cursor);
        savedCursor_ = SDL_ShowCursor(SDL_QUERY);
        SDL_ShowCursor(SDL_DISABLE);
        cursorHidden_ = true;
    }

    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0) throw std::runtime_error("Cannot query renderer limits");
    presenter_->setTextureLimits(info.max_texture_width, info.max_texture_height);

    if (!stillCurrent()) throw std::runtime_error("Stale initial frame handoff");
    // The picture is the snapshot, but the frame is named by the initial
    // frame's seal: a screen that knows its frames by their seal must
    // recognise its first one, or it never takes input on it.
    result_ = upload(initial);
    running_ = result_;

    if (uploaded_ && frameCurrent(currentId_)) {
        draw();
        if (!stillCurrent()) throw std::runtime_error("Stale initial upload");
        SDL_PumpEvents();
        if (handler_.presented) handler_.presented(currentId_);
        if (handler_.completeInput) handler_.completeInput(currentId_);
        presentedId_ = currentId_;
        uploadStamp_ = readStamp();
    }

    clearInput();
    acceptTime_ = SDL_GetTicks();
    const InputContext context = handler_.contextFor(presentedId_);
    publish(context);
    lastContext_ = context;
    if (!context.generationChecked) ageQueuedInput(context);

    presentationStamp_ = std::nullopt;
    if (uploaded_ && frameCurrent(currentId_) && handler_.frameStamp) presentationStamp_ = handler_.frameStamp();

    return true;
}

bool SdlFrameLoop::startFailed(const char* what) {
    // Failures of a window another program destroyed say nothing more: the
    // run ends as its close.
    if (!sdlXWindowDestroyedOutside(xWindow_)) std::cerr << what << SDL_GetError() << "\n";
    return false;
}

bool SdlFrameLoop::upload(const IndexedFrame& frame) { return uploadPicture(frame.shown(), frame.sealed, false); }

bool SdlFrameLoop::uploadPicture(const IndexedFrame& picture, const Frame& identity, bool keepCurrent) {
    if (handler_.frameCurrent && !handler_.frameCurrent(identity)) return true;
    if (!picture.valid() || picture.width != frameWidth_ || picture.height != frameHeight_) {
        std::cerr << "Invalid indexed framebuffer or changed dimensions.\n";
        return false;
    }
    if (!presenter_->upload(picture)) {
        std::cerr << "SDL_UpdateTexture failed: " << SDL_GetError() << "\n";
        return false;
    }
    if (!keepCurrent) {
        current_.width = picture.width;
        current_.height = picture.height;
        current_.pixels = picture.pixels;
        current_.palette = picture.palette;
        current_.sealed = identity;
        currentId_ = identity;
    }
    uploaded_ = true;
    uploadStamp_ = readStamp();
    return true;
}

std::uint64_t SdlFrameLoop::tickWait(std::uint64_t now) {
    return ceilMilliseconds(PresentationClock::after(now, 1) - now);
}

std::uint64_t SdlFrameLoop::deadlineWait(std::uint64_t now, std::uint64_t deadline) {
    return deadline <= now ? 0 : std::min<std::uint64_t>(1000, ceilMilliseconds(deadline - now));
}

std::uint32_t SdlFrameLoop::waitTimeout() {
    std::uint64_t timeout = 0;
    const InputContext context = handler_.contextFor(presentedId_);
    if (mouseButtons_ != 0) {
        timeout = 10;
    } else {
        const std::uint64_t screen = screenNow();
        const bool repeatDue = anyHeld_ && repeatAllowed(context) && queue_.empty() &&
                               std::any_of(held_.begin(), held_.end(), [&](const HeldKey& entry) {
                                   return repeatCandidate(entry, context, true, screen);
                               });
        if (queueReady(context) || repeatDue || keptInputDue(context)) {
            timeout = 0;
        } else {
            timeout = tickWait(SdlWindow::presentationNanoseconds());
            if (handler_.nextDeadline) {
                if (const auto deadline = handler_.nextDeadline()) timeout = deadlineWait(screen, *deadline);
            }
            if (const auto next = earliestRepeat(context)) timeout = std::min(timeout, deadlineWait(screen, *next));
        }
    }
    if (controllerEnabled_) {
        const auto [ax, ay] = SdlController::instance().pointerAxes();
        if (std::abs(ax) > kStickDeadZone || std::abs(ay) > kStickDeadZone) timeout = std::min<std::uint64_t>(timeout, 8);
    }
    return static_cast<std::uint32_t>(timeout);
}

void SdlFrameLoop::iterate() {
    // 1. The screen's own time step; a failure ends the run silently.
    if (handler_.beginCycle) {
        ++cycle_;
        try {
            handler_.beginCycle(cycle_);
        } catch (...) {
            result_ = false;
            running_ = false;
            return;
        }
    }

    // 2. Context of the presented frame, text input, flush rules.
    {
        const InputContext context = handler_.contextFor(presentedId_);
        publish(context);
        const bool wantText = context.dialog && context.dialog->acceptsText && !vornActiveKeyboard();
        if (wantText && !SDL_IsTextInputActive()) SDL_StartTextInput();
        if (!wantText && SDL_IsTextInputActive()) SDL_StopTextInput();
        applyFlush(context);
        // A field open on the run's first frame takes typing from the start.
        if (!fieldFollowed_) followField(context, acceptTime_);
    }

    // 3. Wait for one event, then take every queued one, after the events
    // set aside at the last presentation, which came before them. A window
    // another client destroyed may be told by an X error alone, which wakes
    // nothing. A close waiting behind input is taken first, and looked for
    // again after each event while a flood of them is handled.
    takeWaitingClose(true);
    const bool setAside = handleSetAside();
    SDL_Event event;
    if (running_ && SDL_WaitEventTimeout(&event, setAside ? 0 : static_cast<int>(waitTimeout())) == 1) {
        takeWaitingClose();
        if (running_) handleEvent(event);
        while (running_ && SDL_PollEvent(&event) == 1) {
            handleEvent(event);
            takeWaitingClose();
        }
    }
    takeWindowDestroyedOutside();
    if (!running_) return;

    // 4. Quit, finish.
    if (quitRequested_ && (!handler_.controlQuitReady || handler_.controlQuitReady())) {
        running_ = false;
        return;
    }
    if (handler_.finished && handler_.finished()) {
        screenFinished_ = true;
        running_ = false;
        return;
    }

    // 5. Controller clicks become mouse button events.
    if (controllerEnabled_) presenter_->sendControllerClicks();

    // 6. Context again; a released dialog click is delivered.
    {
        const InputContext context = handler_.contextFor(presentedId_);
        publish(context);
        applyFlush(context);
        deliverDeferredClick();
    }

    // 7. One pending action or one due repeat.
    if (running_) dispatchOne();

    // 8.
    if (!running_) return;

    // 9. Idle frame.
    if (idleFrame_ && mouseButtons_ == 0 && !idleHeldBack(handler_.contextFor(presentedId_))) {
        try {
            const std::optional<IndexedFrame> frame = idleFrame_();
            if (!stillCurrent()) throw std::runtime_error("Stale idle frame handoff");
            if (frame && !upload(*frame)) {
                result_ = false;
                running_ = false;
                return;
            }
        } catch (const std::exception& error) {
            std::cerr << "Presentation update failed: " << error.what() << "\n";
            result_ = false;
            running_ = false;
            return;
        }
    }

    // 10. Status text becomes the title.
    if (statusText_) {
        std::string text;
        try {
            text = statusText_();
            if (!stillCurrent()) throw std::runtime_error("Stale status callback");
        } catch (...) {
            result_ = false;
            running_ = false;
            return;
        }
        if (diagnosticNoticeSink && text.find("not supported yet") != std::string::npos) diagnosticNoticeSink(text);
        // SDL sends every title to the window system, even the same one again.
        const char* shown = SDL_GetWindowTitle(window_);
        if (!shown || text != shown) SDL_SetWindowTitle(window_, text.c_str());
    }

    // 11. Presentation.
    if (uploaded_ && frameCurrent(currentId_)) presentStep();

    // 12.
    if (!running_) return;
    if (cycle_ == std::numeric_limits<std::uint64_t>::max()) throw std::overflow_error("SDL loop cycle overflow");
}

void SdlFrameLoop::draw() {
    presenter_->present();
    ++presentations_;
}

void SdlFrameLoop::presentStep() {
    if (controllerEnabled_) presenter_->updatePointer();
    // The window keeps its picture between presentations (and the loop hears
    // when it does not): drawing the same picture again only costs time.
    if (presenter_->presentationDue()) draw();
    if (mouseButtons_ != 0) return;
    if (!stillCurrent()) throw std::runtime_error("Stale presented frame");
    if (readStamp() != uploadStamp_) throw std::runtime_error("Current frame was not uploaded");
    SDL_PumpEvents();
    if (handler_.presented) handler_.presented(currentId_);

    bool tookInput = false;
    if (currentId_ != presentedId_ && handler_.frameOwnsInput) {
        if (handler_.completeInput && handler_.frameOwnsInput(presentedId_)) {
            // Input that arrived while the old frame was on screen belongs to
            // it: take it out now and handle it before the new frame counts.
            struct Batch {
                std::vector<SDL_Event> events;
                bool failed = false;
            } batch;
            // What was set aside came before what SDL holds.
            handleSetAside();
            if (!running_) return;
            SDL_FilterEvents(
                [](void* user, SDL_Event* queued) -> int {
                    auto* into = static_cast<Batch*>(user);
                    if (into->failed) return 1;
                    try {
                        into->events.push_back(*queued);
                    } catch (const std::bad_alloc&) {
                        into->failed = true;
                        return 1;
                    }
                    return 0;
                },
                &batch);
            sdlCountQueueEvents(batch.events.size());
            if (batch.failed) throw std::runtime_error("Cannot retain acquired input batch");
            tookInput = !batch.events.empty();
            const Frame presenting = currentId_;
            for (SDL_Event& queued : batch.events) {
                handleEvent(queued);
                if (!running_) return;
            }
            deliverDeferredClick();
            if (!running_) return;
            if (mouseButtons_ != 0 || currentId_ != presenting || !frameCurrent(currentId_)) return;
        }
    }

    if (handler_.completeInput) handler_.completeInput(currentId_);
    const bool frameChanged = presentedId_ != currentId_;
    presentedId_ = currentId_;
    deliveredSincePresent_ = false;
    uploadStamp_ = readStamp();
    const std::optional<std::uint64_t> stamp = readStamp();
    const bool stampChanged = stamp != presentationStamp_;
    presentationStamp_ = stamp;

    const InputContext context = handler_.contextFor(presentedId_);
    const auto live = [](const InputContext& c) { return c.dialog && c.dialog->keepQueueOnEscape; };
    const bool keepQueued =
        context.generation == lastContext_.generation && live(context) && live(lastContext_);
    const std::uint32_t now = SDL_GetTicks();
    // Input still queued came on the picture before this one.
    keepQueuedInput();
    const bool fieldKept = followField(context, now);
    if (!keepQueued && !tookInput && (frameChanged || stampChanged)) {
        acceptTime_ = now;
        ageQueuedInput(context, fieldKept);
    }
    publish(context);
    applyFlush(context);
    if (context.generation != lastContext_.generation && !context.textKeys) dropQueuedPresses(context, fieldKept);
    lastContext_ = context;
    if (controllerEnabled_) SdlController::instance().acquired();
}

void SdlFrameLoop::finish() {
    if (watchingCloses_) SDL_DelEventWatch(watchCloses, this);
    watchingCloses_ = false;
    if (window_) {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
            recordWindowedSize(window_);
        }
        savePlacement();
    }
    presenter_.reset();
    if (cursorHidden_) SDL_ShowCursor(savedCursor_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) {
        // Hidden first, so that SDL's destruction makes no requests of its
        // own on the window before the one that destroys it.
        sdlGuardedXWindowCall(xWindow_, [this] { SDL_HideWindow(window_); });
        // A close that reached the window as the run ended is read before
        // the window goes: SDL forgets a closed window's messages.
        sdlTakeXEvents();
        takeLateClose();
    }
    // From here on an X error about the window is the program's own
    // destruction met by a late request, such as SDL's wake-up.
    sdlDestroyingXWindow(xWindow_);
    if (window_) sdlGuardedXWindowCall(xWindow_, [this] { SDL_DestroyWindow(window_); });
    window_ = nullptr;
    if (xWindow_ != 0) {
        // Before the video stops, which throws away what the X library
        // still holds: another program's destruction of the window that the
        // server ran before the program's own, a close sent just before it.
        sdlTakeXEvents();
        takeLateClose();
    }
    xWindow_ = 0;
    if (videoStarted_) {
        sdlXVideoStopping();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    videoStarted_ = false;
}

}  // namespace kestrin
