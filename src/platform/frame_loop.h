// One run of the frame loop behind SdlWindow::showInteractive: the window,
// renderer and presenter of the run, the frame bookkeeping that ties uploads,
// presentations and stamps to the screen's state, and the input state that
// turns SDL events into input actions delivered in order (pending queue,
// held-key repeat, deferred dialog click, button feedback). Internal to the
// platform layer; the loop's order of work lives in sdl_window.cpp and the
// input half in frame_input_dispatch.cpp.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/picture_presenter.h"
#include "platform/sdl_window.h"
#include "platform/input_backlog.h"

namespace kestrin {

class SdlFrameLoop {
public:
    using Handler = SdlWindow::FrameUpdateHandler;
    using Frame = SdlWindow::Frame;

    // First repeat of a held key after 500 ms, then every 91,666,667 ns.
    static constexpr std::uint64_t kFirstRepeat = 500'000'000;
    static constexpr std::uint64_t kRepeatInterval = 91'666'667;

    SdlFrameLoop(const Handler& handler, const std::function<bool()>& escapeAllowed,
                 const std::function<std::optional<IndexedFrame>()>& idleFrame,
                 const std::function<std::string()>& statusText);
    ~SdlFrameLoop();
    SdlFrameLoop(const SdlFrameLoop&) = delete;
    SdlFrameLoop& operator=(const SdlFrameLoop&) = delete;

    bool run(const IndexedFrame& initial, const std::string& title);

    // How often the run drew into the window: a screen at rest costs none.
    std::uint64_t presentations() const noexcept { return presentations_; }

    // A close of the window, or its destruction by another program, that
    // came as the screen was finishing: the next run takes it as its own
    // close, says so in the log and opens no window. Main thread only.
    enum class PendingClose { None, Closed, DestroyedOutside };
    static PendingClose& closePending();

    // An event stamped before the accept time (32-bit SDL milliseconds) is
    // stale; compared by signed difference so the counter's wrap is harmless.
    static bool staleAt(std::uint32_t timestamp, std::uint32_t acceptTime) {
        return static_cast<std::int32_t>(timestamp - acceptTime) < 0;
    }

    // Milliseconds, rounded up, until the next DOS timer tick after `now`.
    static std::uint64_t tickWait(std::uint64_t now);
    // Milliseconds, rounded up and capped at one second, until `deadline` on
    // the same clock as `now`; 0 once it has come.
    static std::uint64_t deadlineWait(std::uint64_t now, std::uint64_t deadline);

    // Why the started video driver cannot serve a run, or nothing when it
    // can. With no display to open SDL settles on a driver that shows nothing
    // ("offscreen", "dummy"), and the run would go on unseen; such a driver
    // serves only a run that names it in SDL_VIDEODRIVER. `requested`: that
    // variable (SDL's comma-separated list of names); `display` and
    // `wayland`: DISPLAY and WAYLAND_DISPLAY; each null when unset.
    static std::optional<std::string> unseenDriverRefusal(std::string_view driver, const char* requested,
                                                          const char* display, const char* wayland);

private:
    struct PendingAction {
        InputAction action;
        std::uint64_t generation = 0;
        std::optional<InputButton> button;
        std::int32_t keyIndex = 0;
        std::uint64_t pressIdentity = 0;
        std::uint32_t mouseButtons = 0;
        SDL_KeyboardEvent keyEvent{};
        bool deferredKey = false;
    };
    struct HeldKey {
        std::optional<InputAction> action;
        std::optional<InputButton> button;
        std::uint64_t generation = 0;
        std::uint64_t pressIdentity = 0;  // 0: not held
        std::int32_t keyCode = 0;
        bool repeating = false;
        std::uint64_t nextRepeat = 0;
    };
    // A dialog click waiting for the buttons to be released.
    struct StrictMouse {
        InputAction action;
        std::optional<std::uint64_t> stamp;
        Frame frame;
        std::uint64_t generation = 0;
    };

    // Loop (sdl_window.cpp).
    bool start(const IndexedFrame& initial, const std::string& title);
    void iterate();
    void presentStep();
    // Draws the current texture into the window and shows it.
    void draw();
    void finish();
    // Writes the failure with SDL's error, unless another program destroyed
    // the window; false.
    bool startFailed(const char* what);
    bool upload(const IndexedFrame& frame);
    bool uploadPicture(const IndexedFrame& picture, const Frame& identity, bool keepCurrent);
    std::uint32_t waitTimeout();
    std::uint64_t screenNow() const;
    std::optional<std::uint64_t> readStamp() const;
    bool stillCurrent() const { return !handler_.stillCurrent || handler_.stillCurrent(); }
    bool frameCurrent(const Frame& frame) const { return !handler_.frameCurrent || handler_.frameCurrent(frame); }
    void publish(const InputContext& context);
    // Alt+Enter: between window and full screen, where the window system
    // grants it; the placement keeps the new state. A refusal shows `label`
    // over the picture and logs `reason`.
    void toggleFullscreen();
    void refuseFullscreen(const char* label, const std::string& reason);

    // Input (frame_input_dispatch.cpp).
    void handleEvent(SDL_Event& event);
    // Takes a close of the window, as SDL gives it.
    void takeClose();
    // Takes the window destroyed by another client as a close of it, once.
    void takeWindowDestroyedOutside();
    // A close of the window goes before any input that waits, in SDL's queue
    // or beyond it: whether one waits (the X server's close message seen, a
    // quit or the window's close queued), and taking it, once. The watch on
    // SDL's events sees every close as SDL queues it, so the look needs no
    // walk of SDL's queue; `lookInQueue` also looks there, for a close queued
    // before the watch began.
    bool closeWaiting(bool lookInQueue) const;
    void takeWaitingClose(bool lookInQueue = false);
    static int SDLCALL watchCloses(void* loop, SDL_Event* event);
    // Handles the events set aside at a presentation (keepQueuedInput),
    // which came before everything in SDL's queue; true when there were any.
    bool handleSetAside();
    // As the run ends: takes the closes of its window still queued out of
    // SDL's queue, and notes a close or a destruction from outside that the
    // run did not end on.
    void takeLateClose();
    void press(SDL_Event& event);
    void queuedPress(const SDL_Event& event, const InputContext& context, const std::optional<InputAction>& action,
                     const std::optional<InputButton>& button, std::int32_t keyIndex, std::uint32_t mouseBit);
    void immediatePress(const SDL_Event& event, const InputContext& context,
                        const std::optional<InputAction>& action, const std::optional<InputButton>& button,
                        std::int32_t keyIndex);
    std::optional<InputAction> mapKey(const SDL_KeyboardEvent& key, const InputContext& context) const;
    std::optional<InputButton> keyButton(const InputAction* action, const SDL_KeyboardEvent& key,
                                         const InputContext& context) const;
    // Typing: the characters and Backspace typed into an open field reach it
    // in order, however fast they come, and the input after them waits its
    // turn in the backlog (platform/input_backlog.h).
    bool typedKey(const InputAction& action, const InputContext& context) const;
    void typedPress(const SDL_KeyboardEvent& key, const InputAction& action, const std::optional<InputButton>& button,
                    std::int32_t keyIndex);
    void typeIntoField(const InputAction& action, const std::optional<InputButton>& button, std::uint32_t timestamp);
    // Whether typing stamped `timestamp` reaches the field on screen: it came
    // once the field's first picture was shown.
    bool typingTimely(std::uint32_t timestamp) const;
    // Text input, or a key press that types, into the field of `context`.
    bool typedEvent(const SDL_Event& event, const InputContext& context) const;
    // Whether the screen takes input now: what waits may be handed on.
    bool backlogReady(const InputContext& context) const;
    // Tells the backlog an input event that comes; true when it is handled now.
    bool arrivesNow(const SDL_Event& event);
    // Whether input that waits goes on now, and handing it on, each event
    // handled by the loop's rules on the state the one before it left.
    bool keptInputDue(const InputContext& context) const;
    void letGoKeptInput();
    // At a presentation, while the backlog is engaged: the input still in
    // SDL's queue came before this picture, behind what waits, and joins it
    // rather than going stale with the picture. What the backlog does not
    // keep (other events, releases whose presses were handled) is set aside
    // in order, to be handled before SDL's queue, so that no event is walked
    // over again at each of a flood's presentations.
    void keepQueuedInput();
    // At each presentation: whether the field typed into is still the one on
    // screen; when it is not, the typing kept for it is dropped. `now`: SDL
    // milliseconds.
    bool followField(const InputContext& context, std::uint32_t now);
    void applyFlush(const InputContext& context);
    void flushKeys(bool markQueued);
    void remapHeld();
    // Focus lost: every key and button is let go of, and the pending actions
    // of a screen without a field are dropped.
    void releaseEverything();
    // Every key and button let go of, what is pending kept.
    void releaseKeysAndButtons();
    void clearHeld();
    // With `keepTyped`, typing for the open field keeps its time (and, below,
    // its place in the queue).
    void ageQueuedInput(const InputContext& context, bool keepTyped = false);
    void dropQueuedPresses(const InputContext& context, bool keepTyped);
    void clearInput();
    bool ownsInput(const Frame& frame) const;
    bool stale(std::uint32_t timestamp) const;
    bool queueReady(const InputContext& context) const;
    bool repeatAllowed(const InputContext& context) const;
    bool repeatCandidate(const HeldKey& entry, const InputContext& context, bool requireDue,
                         std::uint64_t now) const;
    bool idleHeldBack(const InputContext& context) const;
    std::optional<std::uint64_t> earliestRepeat(const InputContext& context) const;
    void dispatchOne();
    void deliverDeferredClick();
    void deliver(const InputAction& action, std::optional<std::uint64_t> stamp, const Frame& frame,
                 const std::optional<InputButton>& button, bool typed = false);
    void feedback(const InputButton& button, bool held);
    // Shows a pressed mouse button held down; a failure is reported and ends
    // the run with false, and the answer is then false.
    bool holdPressFeedback(const InputButton& button);
    void removeHeldFeedback();

    const Handler& handler_;
    const std::function<bool()>& escapeAllowed_;
    const std::function<std::optional<IndexedFrame>()>& idleFrame_;
    const std::function<std::string()>& statusText_;

    SDL_Window* window_ = nullptr;
    unsigned long xWindow_ = 0;  // the X window under window_; 0: none
    std::uint32_t windowId_ = 0;  // SDL's id of window_, kept past its destruction
    bool destroyedOutsideTaken_ = false;
    bool closeTaken_ = false;
    bool endedByClose_ = false;  // the run ended on a close of its window (or a quit)
    bool goneOutside_ = false;   // another program destroyed the window
    bool lateClose_ = false;     // a close came that the run did not end on
    bool screenFinished_ = false;  // the run ended because the screen was done
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPicturePresenter> presenter_;
    bool videoStarted_ = false;
    bool cursorHidden_ = false;
    int savedCursor_ = SDL_ENABLE;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    PictureAspect aspect_ = PictureAspect::FourByThree;
    bool controllerEnabled_ = false;

    IndexedFrame current_;  // pixels and palette of the current frame
    Frame currentId_;
    bool uploaded_ = false;
    Frame presentedId_;
    std::optional<std::uint64_t> uploadStamp_;
    std::optional<std::uint64_t> presentationStamp_;
    bool result_ = false;
    bool running_ = false;
    std::uint64_t cycle_ = 0;
    std::uint32_t acceptTime_ = 0;

    std::array<bool, 512> keysDown_{};
    std::uint16_t modState_ = 0;
    std::array<bool, 4> holdFlags_{};  // space, b, r, i
    std::uint32_t mouseButtons_ = 0;
    std::deque<PendingAction> queue_;
    std::array<HeldKey, 512> held_{};
    // Whether an entry of held_ may hold a key; false only when none does,
    // and the walks over them, which every event of a flood asks for, are
    // then skipped.
    bool anyHeld_ = false;
    std::uint64_t pressCounter_ = 0;
    std::uint64_t lastServed_ = 0;
    std::optional<StrictMouse> deferredClick_;
    InputBacklog<SDL_Event> backlog_;
    std::deque<SDL_Event> setAside_;  // taken out of SDL's queue, not kept: handled before it
    bool replaying_ = false;  // input that waited is being handed on
    bool judged_ = false;     // a set-aside event is handled: the backlog judged it
    std::atomic<bool> closeSeen_{false};  // a close of the window or a quit was queued
    bool watchingCloses_ = false;
    // SDL milliseconds since which typing reaches the field on screen; none
    // while no field is open.
    std::optional<std::uint32_t> fieldSince_;
    bool fieldFollowed_ = false;  // the run's first frame was looked at for a field
    // Since the last presentation: a key other than typing moved the
    // generation on; typing was delivered.
    bool fieldChanged_ = false;
    bool typedSincePresent_ = false;
    std::uint64_t lastGeneration_ = 0;
    std::uint64_t lastKeyFlush_ = 0;
    std::uint64_t lastMouseFlush_ = 0;
    InputContext lastContext_;
    bool quitRequested_ = false;
    bool deliveredSincePresent_ = false;
    std::uint64_t presentations_ = 0;
    std::optional<InputButton> heldFeedback_;
};

}  // namespace kestrin
