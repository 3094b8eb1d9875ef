// The input half of the frame loop: each SDL event is handled in a fixed
// order of rules; key presses and clicks become input actions that are either
// delivered at once (immediate regime) or stamped with the context's
// generation, queued and dispatched one per iteration with DOS-paced key
// repeat (queued regime). Input must belong to the picture the player saw, so
// every delivery checks that the frame it arrived on still owns input; typing
// into an open field waits for the field's next picture instead of being lost.
#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/frame_loop.h"
#include "platform/keyboard_mapping.h"
#include "platform/main_screen_pointer.h"
#include "platform/sdl_event_queue.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_controller.h"
#include "platform/window_placement.h"
#include "platform/x_errors.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"

namespace kestrin {

namespace {

// Press identities count up from 1, and 0 marks a held_ entry without a press. At this value the
// counter throws instead of wrapping, since a wrap would give a real press the identity 0 and
// break the order of repeats.
constexpr std::uint64_t kMaxIdentity = std::numeric_limits<std::uint64_t>::max();

bool isNavigation(const InputAction& action) { return action.index() == inputActionIndex<NavigationAction>; }
bool isRest(const InputAction& action) { return action.index() == inputActionIndex<RestAction>; }

// Takes every event out of SDL's queue, lets `edit` change or drop it
// (false), and puts the rest back in order (see sdlQueueAgain).
template <typename Edit>
void editQueuedEvents(Edit edit) {
    std::vector<SDL_Event> events = sdlTakeQueuedEvents();
    std::erase_if(events, [&](SDL_Event& event) { return !edit(event); });
    sdlQueueAgain(events);
}

// The GUI keys count as modifiers here although modifierBit gives 0 for them: their press updates
// the modifier state and goes no further, and their release clears no bit.
bool modifierKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        return true;
    default:
        return false;
    }
}

// The modifier bit of a Ctrl, Shift or Alt key; 0 for the others.
std::uint16_t modifierBit(SDL_Keycode sym) {
    // Left and right have bits of their own, so letting go of one leaves the other in force. With
    // both Shift keys down the state holds 1 | 2 = 3, and releasing the left one leaves 2.
    switch (sym) {
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    default: return 0;
    }
}

// Space, b, r and i act once per press outside dialogs.
int holdFlagIndex(SDL_Keycode sym) {
    // The result indexes holdFlags_. Callers must test for a negative value before they use it.
    switch (sym) {
    case SDLK_SPACE: return 0;
    case SDLK_b: return 1;
    case SDLK_r: return 2;
    case SDLK_i: return 3;
    default: return -1;
    }
}

// The index a key has in keysDown_ and held_, from 1 to 511. An event without a usable scancode is
// placed by its key symbol instead. Keys that neither places share index 0, which dispatchOne
// treats as having no held key to start repeating.
std::int32_t keyIndexOf(const SDL_KeyboardEvent& key) {
    const int scancode = key.keysym.scancode;
    if (scancode >= 1 && scancode <= 511) return scancode;
    const int fromKey = SDL_GetScancodeFromKey(key.keysym.sym);
    return fromKey >= 1 && fromKey <= 511 ? fromKey : 0;
}

// Decides between queuedPress and immediatePress where the context checks generations. Some kinds
// depend on the screen: acknowledging, cancelling and dialog keys queue while a dialog is open, an
// item's use queues in combat, and inventory slot 2 still queues while slot 3 is handled at once.
// A kind not named here, such as text input, does not queue.
bool queuedKind(const InputAction& action, const InputContext& context) {
    switch (action.index()) {
    case inputActionIndex<NavigationAction>:
    case inputActionIndex<InteractionAction>:
    case inputActionIndex<SelectMemberAction>:
    case inputActionIndex<WaitAction>:
    case inputActionIndex<AttackAction>:
    case inputActionIndex<ShootAction>:
    case inputActionIndex<CastSpellAction>:
    case inputActionIndex<BlockAction>:
    case inputActionIndex<RevisitCompletedAction>:
    case inputActionIndex<BashAction>:
    case inputActionIndex<RestAction>:
    case inputActionIndex<ControlPanelAction>:
    case inputActionIndex<QuickReferenceAction>:
    case inputActionIndex<InfoAction>:
    case inputActionIndex<QuickFightAction>:
    case inputActionIndex<QuickFightOptionsAction>:
    case inputActionIndex<MapAction>:
    case inputActionIndex<ToggleAutomapAction>:
    case inputActionIndex<QuestsAction>:
    case inputActionIndex<DismissAction>:
    case inputActionIndex<UnsupportedMainScreenAction>:
    case inputActionIndex<ExplorationKeyAction>:
        return true;
    case inputActionIndex<UseItemAction>:
        return context.screen == MainScreen::Combat;
    case inputActionIndex<AcknowledgeAction>:
    case inputActionIndex<CancelInteractionAction>:
    case inputActionIndex<DialogKeyAction>:
        return context.dialog != nullptr;
    case inputActionIndex<SelectInventorySlotAction>:
        return std::get<SelectInventorySlotAction>(action).index <= 2;
    default:
        return false;
    }
}

// A dialog that keeps the queue on Escape is also stricter about presses: queuedPress then takes
// one just when the picture on screen owns input and the press is not stale.
bool liveDialog(const InputContext& context) { return context.dialog && context.dialog->keepQueueOnEscape; }

bool takesText(const InputContext& context) { return context.dialog && context.dialog->acceptsText; }

bool pressKind(Uint32 type) { return type == SDL_KEYDOWN || type == SDL_MOUSEBUTTONDOWN; }
bool releaseKind(Uint32 type) { return type == SDL_KEYUP || type == SDL_MOUSEBUTTONUP; }

// The events whose order the backlog keeps.
bool orderedKind(Uint32 type) { return pressKind(type) || releaseKind(type) || type == SDL_TEXTINPUT; }

// The key or button of a press or release, for the backlog.
int backlogSource(const SDL_Event& event) {
    // A press and its release must give the same number, or the backlog could not pair them. Keys
    // therefore go through keyIndexOf, the same index that keysDown_ uses.
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) return backlogKeySource(keyIndexOf(event.key));
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        return backlogMouseSource(event.button.button);
    }
    return 0;
}

// What an input event is to the backlog, by its type.
BackloggedInput backlogKind(Uint32 type) {
    if (pressKind(type)) return BackloggedInput::Press;
    if (releaseKind(type)) return BackloggedInput::Release;
    return BackloggedInput::Text;
}

// One character that the dialog lists among its keys: its key press already
// gave it as that dialog key, so its text would type it twice.
bool listedCharacter(const DialogInput& dialog, const char* text) {
    // Testing the first byte first keeps an empty text from being read past its end. A character
    // of several UTF-8 bytes fails the second test and so is never taken as listed. Capitals are
    // folded before the dialog is asked: 'Y' (89) is looked up as 'y' (121).
    if (text[0] == '\0' || text[1] != '\0') return false;
    std::uint32_t c = static_cast<unsigned char>(text[0]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return dialog.accepts(c);
}

}  // namespace

// A handler with a rule of its own replaces the loop's rule entirely. Otherwise the frame must be
// uploaded, be the current one and still count as current. Callers ask again right before they
// act, because a handler call in between can move the game on.
bool SdlFrameLoop::ownsInput(const Frame& frame) const {
    if (handler_.frameOwnsInput) return handler_.frameOwnsInput(frame);
    return uploaded_ && frame == currentId_ && frameCurrent(frame);
}

// Measures against the time the present picture began to accept input. Typing into a field is
// measured against fieldSince_ instead, see typingTimely.
bool SdlFrameLoop::stale(std::uint32_t timestamp) const { return staleAt(timestamp, acceptTime_); }

// Puts the input state back to its beginning without drawing anything: a held button picture is
// forgotten here, while removeHeldFeedback also restores the screen. Events in SDL's queue, those
// in setAside_ and the close flags are left alone.
void SdlFrameLoop::clearInput() {
    keysDown_.fill(false);
    modState_ = 0;
    holdFlags_.fill(false);
    mouseButtons_ = 0;
    queue_.clear();
    held_.fill(HeldKey{});
    anyHeld_ = false;
    pressCounter_ = 0;
    lastServed_ = 0;
    deferredClick_.reset();
    backlog_.reset();
    replaying_ = false;
    fieldSince_.reset();
    fieldFollowed_ = false;
    fieldChanged_ = false;
    typedSincePresent_ = false;
    lastGeneration_ = 0;
    lastKeyFlush_ = 0;
    lastMouseFlush_ = 0;
    lastContext_ = InputContext{};
    quitRequested_ = false;
    deliveredSincePresent_ = false;
    heldFeedback_.reset();
}

// A key without an action of its own still reaches a dialog that reads raw keys: if it has a DOS
// code, its input code travels in an ExplorationKeyAction. Code 0 means there is no key to pass
// on, and the result stays empty.
std::optional<InputAction> SdlFrameLoop::mapKey(const SDL_KeyboardEvent& key, const InputContext& context) const {
    std::optional<InputAction> action = keyAction(key, context);
    if (!action && context.dialog && context.textKeys && dosCode(key) != 0) {
        const unsigned code = inputKey(key, context);
        if (code != 0) action = ExplorationKeyAction{code};
    }
    return action;
}

// Finds the button to draw pressed for a key. In a dialog it is the sprite of the first hit area
// with the same key, and a dialog key that no area carries draws nothing. On the main screen the
// action, the key code and the screen decide.
std::optional<InputButton> SdlFrameLoop::keyButton(const InputAction* action, const SDL_KeyboardEvent& key,
                                                   const InputContext& context) const {
    if (context.dialog) {
        if (action && std::holds_alternative<DialogKeyAction>(*action)) {
            const std::uint32_t wanted = std::get<DialogKeyAction>(*action).key;
            for (const DialogHit& hit : context.dialog->hits) {
                if (hit.key == wanted) return hit.sprite;
            }
        }
        return std::nullopt;
    }
    std::optional<InputAction> given;
    if (action) given = *action;
    std::optional<InputButton> button = vornMainScreenKeyButton(given, inputKey(key, context), context.screen);
    // With no translated keyboard active, Ctrl with Left or Right shows the strafe button,
    // replacing whatever the lookup above chose. Its position is set here: x 235 for left, 286 for
    // right, both at y 169.
    if (!vornActiveKeyboard() && (key.keysym.mod & KMOD_CTRL) != 0 &&
        (key.keysym.sym == SDLK_LEFT || key.keysym.sym == SDLK_RIGHT)) {
        const bool left = key.keysym.sym == SDLK_LEFT;
        const auto strafe = vornMainScreenButton(
            NavigationAction{left ? NavigationAction::StrafeLeft : NavigationAction::StrafeRight}, context.screen);
        if (strafe) {
            button = strafe;
            button->x = left ? 235 : 286;
            button->y = 169;
        }
    }
    return button;
}

// Builds the close event that SDL would send for this window and hands it straight to handleEvent,
// so a close found by other means clears input and ends the loop by the same path as a real one.
void SdlFrameLoop::takeClose() {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(window_);
    handleEvent(close);
}

void SdlFrameLoop::takeWindowDestroyedOutside() {
    if (destroyedOutsideTaken_ || !sdlXWindowDestroyedOutside(xWindow_)) return;
    // Set before takeClose, because handleEvent reads it to tell a destroyed window from a closed
    // one when it leaves the close for the next screen. It also keeps the same loss from being
    // taken twice.
    destroyedOutsideTaken_ = true;
    takeClose();
}

// Asks the cheapest source first: the flag that watchCloses sets, then the X connection, and SDL's
// queue last and on request. It peeks, so whatever it finds stays in the queue.
bool SdlFrameLoop::closeWaiting(bool lookInQueue) const {
    if (closeSeen_.load(std::memory_order_relaxed)) return true;
    // The X server's close message is seen as SDL reads it, even when SDL's
    // queue is too full to take the close it makes of it.
    if (sdlXWindowCloseRequested(xWindow_)) return true;
    if (!lookInQueue) return false;
    sdlCountQueueLook();
    SDL_Event found[64];
    if (SDL_PeepEvents(found, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    const int windowEvents = SDL_PeepEvents(found, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    // SDL_PeepEvents gives a negative number on failure, which the max turns into an empty range.
    // At most 64 window events are looked at, and a close counts just for this loop's own window.
    return std::any_of(found, found + std::max(windowEvents, 0), [&](const SDL_Event& event) {
        return event.window.event == SDL_WINDOWEVENT_CLOSE && windowId_ != 0 && event.window.windowID == windowId_;
    });
}

// Brings a close forward past the input waiting ahead of it. closeTaken_ lets this happen once:
// closeSeen_ is not cleared by taking the close, so without it each later call would make another
// close event.
void SdlFrameLoop::takeWaitingClose(bool lookInQueue) {
    if (!running_ || closeTaken_ || !closeWaiting(lookInQueue)) return;
    closeTaken_ = true;
    takeClose();
}

int SDLCALL SdlFrameLoop::watchCloses(void* loop, SDL_Event* event) {
    // On the thread that queues the event; the window's id is set before the
    // watch begins and stays.
    auto* self = static_cast<SdlFrameLoop*>(loop);
    if (event->type == SDL_QUIT || (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE &&
                                    self->windowId_ != 0 && event->window.windowID == self->windowId_)) {
        // The flag is all that passes between the threads and no other data depends on it, so
        // relaxed ordering is enough.
        self->closeSeen_.store(true, std::memory_order_relaxed);
    }
    return 0;
}

// Handles what keepQueuedInput put aside, oldest first, and tells whether there was anything. Each
// event is copied and removed before it is handled, because a close among them makes handleEvent
// erase from this same list.
bool SdlFrameLoop::handleSetAside() {
    bool any = false;
    while (running_ && !setAside_.empty()) {
        SDL_Event event = setAside_.front();
        setAside_.pop_front();
        any = true;
        // The backlog judged it as it left SDL's queue.
        judged_ = true;
        handleEvent(event);
        judged_ = false;
        takeWaitingClose();
    }
    return any;
}

// Gathers closes that came too late for this loop and records them in lateClose_. They are taken
// out of SDL's queue, while the other events stay there in their order.
void SdlFrameLoop::takeLateClose() {
    // What was set aside came before SDL's queue: it goes back in front, for
    // the next screen, as it would have stayed there.
    if (!setAside_.empty()) {
        std::vector<SDL_Event> events(setAside_.begin(), setAside_.end());
        setAside_.clear();
        // SDL's queue has to be emptied first so that the older events can be put ahead of it.
        // Queueing them directly would place them behind newer input and turn the player's order
        // round.
        std::vector<SDL_Event> queued = sdlTakeQueuedEvents();
        events.insert(events.end(), queued.begin(), queued.end());
        sdlQueueAgain(events);
    }
    bool closed = false;
    editQueuedEvents([&](SDL_Event& event) {
        const bool close = event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT &&
                                                      event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                                      windowId_ != 0 && event.window.windowID == windowId_);
        closed = closed || close;
        return !close;
    });
    if (sdlXWindowDestroyedOutside(xWindow_)) goneOutside_ = true;
    if (closed || goneOutside_ || sdlXWindowCloseRequested(xWindow_)) lateClose_ = true;
}

// The order of the rules matters. Window shortcuts and device events come before the test for a
// finished screen, so they work even then. A close comes before the focus and backlog rules, so
// waiting input cannot delay it. What is left is judged by the backlog before it changes any key
// state.
void SdlFrameLoop::handleEvent(SDL_Event& event) {
    const Uint32 type = event.type;
    // The only window-manager event let through: the window was destroyed.
    if (type == SDL_SYSWMEVENT) {
        takeWindowDestroyedOutside();
        return;
    }
    if (type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                // The window lost its picture or shows it anew: draw it again.
                presenter_->damage();
                break;
            default:
                break;
        }
    }
    if (type == SDL_DROPFILE || type == SDL_DROPTEXT) {
        // Nothing is taken from a drop (the window does not offer to take
        // them); what one pushed anyway holds is SDL's memory to free.
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
        return;
    }
    if (type == SDL_RENDER_TARGETS_RESET || type == SDL_RENDER_DEVICE_RESET) {
        presenter_->recover(type);
        return;
    }
    // Press and release are both dropped, so mouseButtons_ gets no bit that would hold back keys
    // until a release.
    if (handler_.ignoreMouseButtons && (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP)) return;
    if (type == SDL_AUDIODEVICEREMOVED) {
        if (event.adevice.iscapture == 0) SdlAudioDevice::removed(event.adevice.which);
        return;
    }
    if (type == SDL_CONTROLLERDEVICEADDED || type == SDL_CONTROLLERDEVICEREMOVED) {
        if (controllerEnabled_) {
            SdlController::instance().deviceEvent(event);
            return;
        }
    }
    if (type == SDL_KEYDOWN && fullscreenToggleKey(event.key.keysym.sym, event.key.keysym.mod)) {
        // A repeat is swallowed without effect, so holding the key switches once instead of back
        // and forth.
        if (event.key.repeat == 0) toggleFullscreen();
        return;
    }
    if (type == SDL_KEYDOWN && pictureFilterKey(event.key.keysym.sym)) {
        if (event.key.repeat != 0) return;
        WindowPlacement& placement = placementMemory().current;
        placement.filter = nextPictureFilter(placement.filter);
        savePlacement();
        presenter_->showLabel(std::string("Filter: ") + pictureFilterLabel(placement.filter));
        return;
    }
    if (handler_.controlQuit && type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_q &&
        (event.key.keysym.mod & KMOD_CTRL) != 0) {
        queue_.clear();
        backlog_.clear();
        // Stays set even when controlQuitReady refuses. In that case the loop runs on with its
        // waiting input cleared.
        quitRequested_ = true;
        if (!handler_.controlQuitReady || handler_.controlQuitReady()) running_ = false;
        return;
    }
    if (type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        // A fullscreen, maximized or minimized window has a size the player did not choose for the
        // plain window, so it must not replace the remembered one.
        if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
            recordWindowedSize(window_);
        }
    }
    if (type == SDL_MOUSEMOTION && controllerEnabled_) presenter_->releasePointer();
    // SDL says quit only when the last of its windows closes; the close of
    // this loop's own window ends it all the same.
    const bool closed = type == SDL_QUIT || (type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                             window_ != nullptr && event.window.windowID == SDL_GetWindowID(window_));
    // From here on a finished screen takes no more input: whatever reaches this point is dropped,
    // apart from a close.
    if (handler_.finished && handler_.finished()) {
        // The screen is done and the loop ends with this frame: the close
        // goes to the screen that follows, which then ends at once.
        if (closed) {
            closePending() = destroyedOutsideTaken_ ? PendingClose::DestroyedOutside : PendingClose::Closed;
        }
        return;
    }
    if (closed) {
        // The input that waits goes with the window, also what SDL still
        // holds of it.
        queue_.clear();
        backlog_.clear();
        // Presses, releases and text are removed from both places. Other kinds of event stay for
        // whoever reads the queue next.
        std::erase_if(setAside_, [](const SDL_Event& aside) { return orderedKind(aside.type); });
        editQueuedEvents([](SDL_Event& queued) { return !orderedKind(queued.type); });
        running_ = false;
        endedByClose_ = true;
        return;
    }
    if (type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        if (replaying_) {
            // The keys let go of from the order were pressed before the loss.
            releaseKeysAndButtons();
        } else {
            // The keys are let go at once, and the loss also takes its place in the backlog. When
            // kept presses from before it are handed out later, they set keys down again, and the
            // kept loss then releases those in turn.
            releaseEverything();
            backlog_.arrive(event, BackloggedInput::FocusLost, 0, false);
        }
        return;
    }
    // arrivesNow records the event in the backlog, so it is asked last and once per event. Events
    // handed out by the backlog, or judged before they were set aside, skip it, since they would
    // otherwise be entered a second time.
    if (!replaying_ && !judged_ && orderedKind(type) && !arrivesNow(event)) return;
    if (type == SDL_KEYUP) {
        const SDL_Keycode sym = event.key.keysym.sym;
        if (sym == SDLK_NUMLOCKCLEAR) flushKeys(false);
        const std::int32_t index = keyIndexOf(event.key);
        keysDown_[static_cast<std::size_t>(index)] = false;
        // Ends the key's repeat, but a press still waiting in queue_ is delivered all the same.
        // Its identity no longer matches the emptied entry, so that delivery does not start a
        // repeat.
        held_[static_cast<std::size_t>(index)] = HeldKey{};
        if (const std::uint16_t bit = modifierBit(sym)) {
            modState_ = static_cast<std::uint16_t>(modState_ & ~bit);
            // Keys still held may mean something else without this modifier, and their next repeat
            // must use the new meaning.
            remapHeld();
        }
        if (const int flag = holdFlagIndex(sym); flag >= 0) holdFlags_[static_cast<std::size_t>(flag)] = false;
        return;
    }
    if (type == SDL_TEXTINPUT) {
        const InputContext context = handler_.contextFor(presentedId_);
        if (typedEvent(event, context)) {
            typeIntoField(TextInputAction{std::string(event.text.text)}, std::nullopt, event.text.timestamp);
        }
        return;
    }
    if (type == SDL_MOUSEBUTTONUP) {
        // Button n uses bit n - 1, so the right button (3) has the mask 4. The range test keeps
        // the shift within 32 bits.
        if (event.button.button >= 1 && event.button.button <= 32) {
            mouseButtons_ &= ~(1u << (event.button.button - 1));
        }
        // With two buttons down, the pressed picture stays until the second one is released too.
        if (mouseButtons_ == 0) removeHeldFeedback();
        return;
    }
    if (pressKind(type)) press(event);
}

// Turns a press into an action and the button to draw for it, then sends it one of three ways:
// typed into a field, queued, or handled at once. The context is read once, so all these choices
// rest on the same state of the game.
void SdlFrameLoop::press(SDL_Event& event) {
    const InputContext context = handler_.contextFor(presentedId_);
    // Must come before the press is added anywhere. Input left from an earlier generation or flush
    // is cleared now; done afterwards, the same clearing would take the new press with it.
    applyFlush(context);
    const bool mouse = event.type == SDL_MOUSEBUTTONDOWN;
    std::optional<InputAction> action;
    std::optional<InputButton> button;
    std::int32_t keyIndex = 0;
    std::uint32_t mouseBit = 0;

    if (mouse) {
        const int which = event.button.button;
        if (which >= 1 && which <= 32) mouseBit = 1u << (which - 1);
        // Counted even when the click leads to nothing, because a button that is down holds back
        // keys, queued actions and repeats until its release.
        mouseButtons_ |= mouseBit;
        if (deferredClick_) return;
        const bool counts = which == SDL_BUTTON_LEFT || which == SDL_BUTTON_RIGHT;
        // The hit areas are in the coordinates of a 320 by 200 picture, so a click on a frame of
        // another size gives no action.
        if (counts && (context.dialog || context.screen != MainScreen::None) && frameWidth_ == 320 &&
            frameHeight_ == 200) {
            const auto point = presenter_->windowToPicture(event.button.x, event.button.y);
            if (point && point->x >= 0 && point->y >= 0 && point->x < 320 && point->y < 200) {
                if (context.dialog) {
                    const DialogInput& dialog = *context.dialog;
                    // A dialog that takes any click ignores its hit areas. Otherwise the first
                    // area containing the point wins, and the dialog's outside key is used just
                    // when none does.
                    if (dialog.anyClick) {
                        action = AcknowledgeAction{};
                    } else {
                        for (const DialogHit& hit : dialog.hits) {
                            if (hit.contains(point->x, point->y)) {
                                // Under the Russian layout a button sends the
                                // key the translated dialog expects for it.
                                const auto keyboard = vornActiveKeyboard();
                                const std::uint32_t key =
                                    keyboard && dialog.name ? keyboard->click(dialog.name, hit.key) : hit.key;
                                action = DialogKeyAction{key};
                                break;
                            }
                        }
                        if (!action && dialog.outsideKey) action = DialogKeyAction{*dialog.outsideKey};
                    }
                } else {
                    action = vornMainScreenClick(point->x, point->y, context.screen, vornActiveKeyboard().get());
                    button = vornMainScreenButtonAt(point->x, point->y, context.screen);
                }
            }
        }
        // The sprite is looked up by the key about to be sent, not by the place clicked. A click
        // outside the areas that sends the key of one of them therefore shows that area's button
        // pressed.
        if (context.dialog && action && std::holds_alternative<DialogKeyAction>(*action)) {
            for (const DialogHit& hit : context.dialog->hits) {
                if (hit.key == std::get<DialogKeyAction>(*action).key) {
                    button = hit.sprite;
                    break;
                }
            }
        }
    } else {
        const SDL_Keycode sym = event.key.keysym.sym;
        keyIndex = keyIndexOf(event.key);
        // A modifier alone gives no action: it changes the state and the meaning of keys already
        // held. The state comes from the event, with Ctrl's own bit added whether or not the event
        // carries it.
        if (modifierKey(sym)) {
            std::uint16_t mod = event.key.keysym.mod;
            if (sym == SDLK_LCTRL) mod |= KMOD_LCTRL;
            if (sym == SDLK_RCTRL) mod |= KMOD_RCTRL;
            modState_ = mod;
            remapHeld();
            return;
        }
        action = mapKey(event.key, context);
        button = keyButton(action ? &*action : nullptr, event.key, context);
    }

    // With four members, indexes 0 to 3 pass and 4 is refused. A negative count is raised to 0
    // first, because converting it to unsigned would make it huge and let any index through.
    if (action && std::holds_alternative<SelectMemberAction>(*action) &&
        std::get<SelectMemberAction>(*action).index >= static_cast<std::uint64_t>(std::max(context.memberCount, 0))) {
        return;
    }

    // Typing leaves here, before the queue and the table of repeating keys, and follows the rules
    // of the open field instead.
    if (!mouse && action && typedKey(*action, context)) {
        typedPress(event.key, *action, button, keyIndex);
        return;
    }

    // Escape drops the actions still waiting, so it is not held up behind them, and is then
    // handled like any other key. Screens that read raw keys and dialogs that keep their queue are
    // spared.
    if (!mouse && event.key.keysym.sym == SDLK_ESCAPE && event.key.repeat == 0 && !context.textKeys &&
        !liveDialog(context)) {
        queue_.clear();
    }

    // A key without an action now, on a screen that reads raw keys, may have one by the time its
    // turn comes. It is queued as the raw event, and dispatchOne maps it then.
    const bool deferredKey = !mouse && !action && context.textKeys && dosCode(event.key) != 0;
    const bool queued = context.generationChecked && ((action && queuedKind(*action, context)) || deferredKey);
    if (queued) {
        queuedPress(event, context, action, button, keyIndex, mouseBit);
    } else {
        immediatePress(event, context, action, button, keyIndex);
    }
}

// Stores a press for dispatchOne and keeps held_ for repeats. A click or an action key enters
// queue_ once per physical press; the system's own repeats never do, since dispatchOne paces
// repeats itself.
void SdlFrameLoop::queuedPress(const SDL_Event& event, const InputContext& context,
                               const std::optional<InputAction>& action, const std::optional<InputButton>& button,
                               std::int32_t keyIndex, std::uint32_t mouseBit) {
    // The game has moved on from the state last recorded, so the press was meant for another
    // picture. Screens that read raw keys take it anyway, as applyFlush carries their keys over to
    // the new generation.
    if (context.generation != lastContext_.generation && !context.textKeys) return;
    const std::uint32_t timestamp = event.type == SDL_MOUSEBUTTONDOWN ? event.button.timestamp : event.key.timestamp;
    if (liveDialog(context) && !(context.acceptsInput && ownsInput(presentedId_) && !stale(timestamp))) return;

    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // Up to five entries may wait; a click that finds five is lost.
        if (queue_.size() >= 5 || !action) return;
        // The pressed picture is drawn before the click is queued. If drawing fails, the loop is
        // already ending and nothing is stored.
        if (button && !holdPressFeedback(*button)) return;
        PendingAction entry;
        entry.action = *action;
        entry.generation = context.generation;
        entry.button = button;
        // A nonzero mask is also what tells clicks from keys when applyFlush or flushKeys drops
        // one kind and keeps the other.
        entry.mouseButtons = mouseBit;
        queue_.push_back(entry);
        return;
    }

    const std::size_t index = static_cast<std::size_t>(keyIndex);
    const SDL_KeyboardEvent& key = event.key;
    // A repeat sent by the system just refreshes what the held key means in the present context.
    // Its timing is ignored.
    if (key.repeat == 1) {
        if (keysDown_[index] && held_[index].pressIdentity != 0) {
            held_[index].action = action;
            held_[index].button = button;
        }
        return;
    }
    if (key.repeat == 2) {
        // Pressed before a key flush: the key is down and may repeat, but the
        // press itself is not an action any more.
        if (keysDown_[index]) return;
        keysDown_[index] = true;
        modState_ = key.keysym.mod;
        if (action) {
            if (pressCounter_ == kMaxIdentity) throw std::overflow_error("Key press identity exhausted");
            HeldKey& entry = held_[index];
            // Repeating is on from the start, because no queue entry exists whose delivery would
            // switch it on. The first repeat still waits the full kFirstRepeat.
            entry = HeldKey{action, button, context.generation, ++pressCounter_, key.keysym.sym, true,
                            PresentationClock::checkedAdd(screenNow(), kFirstRepeat)};
            anyHeld_ = true;
        }
        return;
    }
    if (keysDown_[index]) return;
    keysDown_[index] = true;
    modState_ = key.keysym.mod;
    if (action) {
        if (pressCounter_ == kMaxIdentity) throw std::overflow_error("Navigation press identity exhausted");
        const std::uint64_t identity = ++pressCounter_;
        // Repeating stays off until dispatchOne has delivered the queued press, so a repeat cannot
        // overtake it.
        held_[index] = HeldKey{action, button, context.generation, identity, key.keysym.sym, false,
                               PresentationClock::checkedAdd(screenNow(), kFirstRepeat)};
        anyHeld_ = true;
        const bool navigation = isNavigation(*action);
        if (!navigation) {
            // Ten entries may wait on the exploration screen or where raw keys are read, five
            // elsewhere. Navigation has no such limit. A press refused here stays in held_ with
            // repeating off, so it does not start to repeat by itself.
            const std::size_t limit = (context.textKeys || context.screen == MainScreen::Exploration) ? 10 : 5;
            if (queue_.size() >= limit) return;
        }
        PendingAction entry;
        entry.action = *action;
        entry.generation = context.generation;
        entry.button = button;
        entry.keyIndex = keyIndex;
        entry.pressIdentity = identity;
        if (!navigation && context.textKeys) {
            entry.keyEvent = key;
            entry.deferredKey = true;
        }
        queue_.push_back(entry);
        return;
    }
    // A key without an action keeps its raw event and has no press identity, so it does not
    // repeat. The empty ExplorationKeyAction is never delivered; dispatchOne maps keyEvent
    // instead.
    if (queue_.size() <= 4) {
        PendingAction entry;
        entry.action = ExplorationKeyAction{};
        entry.generation = context.generation;
        entry.keyIndex = keyIndex;
        entry.keyEvent = key;
        entry.deferredKey = true;
        queue_.push_back(entry);
    }
}

// Typing is text, Backspace, or a dialog key from 32 to 126, the printable ASCII characters. Any
// other dialog key goes the ordinary way, and if it changes the generation it ends the field's run
// of typing.
bool SdlFrameLoop::typedKey(const InputAction& action, const InputContext& context) const {
    if (!takesText(context)) return false;
    if (std::holds_alternative<TextInputAction>(action)) return true;
    const auto* key = std::get_if<DialogKeyAction>(&action);
    return key && (key->key == InputKey::Backspace || (key->key >= 32 && key->key < 127));
}

void SdlFrameLoop::typedPress(const SDL_KeyboardEvent& key, const InputAction& action,
                              const std::optional<InputButton>& button, std::int32_t keyIndex) {
    const std::size_t index = static_cast<std::size_t>(keyIndex);
    // Backspace repeats at SDL's own rate; other keys type once per press.
    // A press marked by a key flush came before the flush.
    const bool backspace = key.keysym.sym == SDLK_BACKSPACE;
    if (key.repeat == 2 || (!backspace && (key.repeat != 0 || keysDown_[index]))) return;
    keysDown_[index] = true;
    typeIntoField(action, button, key.timestamp);
}

// A field draws every key typed into it as a new picture, often under a new
// generation, so the rule that refuses a key given before the picture on
// screen would lose the typing of a quick hand. Typing counts for the field
// from its first picture until a key other than typing or the screen itself
// changes it; the typed input order hands it over one key per picture.
void SdlFrameLoop::typeIntoField(const InputAction& action, const std::optional<InputButton>& button,
                                 std::uint32_t timestamp) {
    // Once something other than typing has changed the field, keys are refused until followField
    // has seen the next picture.
    if (!typingTimely(timestamp) || fieldChanged_) return;
    deliver(action, presentationStamp_, presentedId_, button, true);
}

bool SdlFrameLoop::typingTimely(std::uint32_t timestamp) const {
    return fieldSince_ && !staleAt(timestamp, *fieldSince_);
}

bool SdlFrameLoop::typedEvent(const SDL_Event& event, const InputContext& context) const {
    if (event.type == SDL_TEXTINPUT) {
        // Text events count when no translated keyboard is active and the dialog does not read raw
        // keys. In the other cases the key press itself is what types, and taking both would enter
        // the character twice.
        return !vornActiveKeyboard() && takesText(context) && !context.textKeys &&
               !listedCharacter(*context.dialog, event.text.text);
    }
    if (event.type != SDL_KEYDOWN) return false;
    const std::optional<InputAction> action = mapKey(event.key, context);
    return action && typedKey(*action, context);
}

// Kept input may go on when nothing earlier is unfinished: no button down, an empty queue and no
// action delivered since the last picture. The last condition is what holds it to one action per
// picture.
bool SdlFrameLoop::backlogReady(const InputContext& context) const {
    return mouseButtons_ == 0 && queue_.empty() && !deliveredSincePresent_ && handler_.takesActions() &&
           context.acceptsInput && ownsInput(presentedId_);
}

bool SdlFrameLoop::arrivesNow(const SDL_Event& event) {
    // Passed as a function so that the backlog asks for the state at the moment it needs it.
    const auto ready = [this] { return backlogReady(handler_.contextFor(presentedId_)); };
    switch (backlog_.arrive(event, backlogKind(event.type), backlogSource(event), ready)) {
    case InputBacklog<SDL_Event>::Arrival::Now:
        return true;
    case InputBacklog<SDL_Event>::Arrival::Kept:
        return false;
    case InputBacklog<SDL_Event>::Arrival::Dropped:
        if (backlog_.firstDrop()) {
            // Kept and dropped events both stop here; the difference is this message, which
            // firstDrop keeps from being printed for each lost press of a flood.
            std::cerr << "Input comes faster than the screen takes it: " << backlog_.size()
                      << " key presses and clicks wait already, and the ones after them are dropped until the "
                         "screen has taken those.\n";
        }
        return false;
    }
    return false;
}

bool SdlFrameLoop::keptInputDue(const InputContext& context) const { return backlog_.due(backlogReady(context)); }

void SdlFrameLoop::letGoKeptInput() {
    // A flood waits here in thousands: a close behind it is looked for after
    // each event. An event handed on either gives a picture (the loop goes
    // round for it), costs next to nothing, or is presented at once below,
    // where SDL reads what the window system sent meanwhile.
    while (running_) {
        // Readiness is worked out anew for each event, because handling the one before may have
        // delivered an action, opened a dialog or put a button down.
        std::optional<SDL_Event> event = backlog_.next(backlogReady(handler_.contextFor(presentedId_)));
        if (!event) return;
        // Handled now, as pressed now: the press counts on the picture that
        // the input before it led to.
        event->common.timestamp = SDL_GetTicks();
        // Lets handleEvent pass the event without asking the backlog again, and makes a kept focus
        // loss release keys without being entered a second time.
        replaying_ = true;
        handleEvent(*event);
        replaying_ = false;
        takeWaitingClose();
        takeWindowDestroyedOutside();
        // An action that left the picture as it was (a key the field cannot
        // take) needs no picture of its own: the unchanged one is presented
        // at once, without drawing, and what waits goes on.
        if (running_ && deliveredSincePresent_ && mouseButtons_ == 0 && uploaded_ && frameCurrent(currentId_) &&
            !presenter_->presentationDue()) {
            presentStep();
        }
    }
}

void SdlFrameLoop::keepQueuedInput() {
    // With nothing waiting there is no order to protect, and SDL's queue is left as it is.
    if (!backlog_.engaged()) return;
    // What the backlog takes now is judged as it comes, once; what it lets
    // go (a release whose press was handled) is set aside with the rest.
    for (SDL_Event& event : sdlTakeQueuedEvents()) {
        if (orderedKind(event.type) && !arrivesNow(event)) continue;
        setAside_.push_back(event);
    }
}

// Decides at a new picture whether the field on it is still the one being typed into. If typing
// "a" moves the generation from 7 to 8, the field is kept and earlier keys still count. If the
// screen itself moves it from 8 to 9, the field starts anew at `now`, and keys from before that
// are stale.
bool SdlFrameLoop::followField(const InputContext& context, std::uint32_t now) {
    // Only typing may have moved the generation on since the last picture.
    const bool moved = context.generation != lastContext_.generation && !typedSincePresent_;
    const bool kept = fieldSince_ && takesText(context) && !fieldChanged_ && !moved;
    if (!kept) {
        fieldSince_.reset();
        if (takesText(context)) fieldSince_ = now;
    }
    backlog_.pictureShown(takesText(context), kept);
    fieldFollowed_ = true;
    // Cleared after `kept` has been worked out from them, so that they describe the time up to the
    // next picture.
    fieldChanged_ = false;
    typedSincePresent_ = false;
    return kept;
}

// Handles a press without the queue: a key acts now or not at all, and a click in a dialog waits
// for its release. Each test that fails drops the press for good.
void SdlFrameLoop::immediatePress(const SDL_Event& event, const InputContext& context,
                                  const std::optional<InputAction>& action, const std::optional<InputButton>& button,
                                  std::int32_t keyIndex) {
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (!context.dialog) return;
        if (!(context.acceptsInput && ownsInput(presentedId_) && context.generation == lastContext_.generation &&
              !stale(event.button.timestamp))) {
            return;
        }
        if (!action) return;
        if (button && !holdPressFeedback(*button)) return;
        // Remembers the picture and generation the click was made on. deliverDeferredClick
        // compares them at the release, so a click does not reach a dialog that appeared in
        // between.
        deferredClick_ = StrictMouse{*action, presentationStamp_, presentedId_, context.generation};
        return;
    }

    const SDL_KeyboardEvent& key = event.key;
    const SDL_Keycode sym = key.keysym.sym;
    const std::size_t index = static_cast<std::size_t>(keyIndex);
    // Refuses system repeats (1) and also presses that flushKeys marked (2), which came before the
    // flush.
    if (key.repeat != 0 || keysDown_[index]) return;
    keysDown_[index] = true;

    const bool plainScreen = !context.dialog && !handler_.escapeNeedsCurrentStamp;
    if (plainScreen && presentationStamp_) {
        if (const int flag = holdFlagIndex(sym); flag >= 0) {
            // The flag is cleared by the key's release or when all keys are let go, so one long
            // hold acts once.
            if (holdFlags_[static_cast<std::size_t>(flag)]) return;
            holdFlags_[static_cast<std::size_t>(flag)] = true;
        }
    }
    // The time test is skipped in one case: a plain screen with no presentation stamp and no
    // actionFor handler. There is then no accepted picture to measure the key against.
    const bool staleApplies = !plainScreen || presentationStamp_ || handler_.actionFor;
    if (staleApplies && stale(key.timestamp)) return;
    if (mouseButtons_ != 0) return;
    if (handler_.escapeNeedsCurrentStamp && sym == SDLK_ESCAPE) {
        // The stamp is read again now. If it differs from the one the picture was shown with, the
        // Escape was meant for an older state.
        if (readStamp() != presentationStamp_ || !ownsInput(presentedId_)) return;
    }
    if (sym == SDLK_ESCAPE && !context.dialog) {
        if (!(handler_.action && escapeAllowed_ && escapeAllowed_())) return;
    }
    if (action) {
        if ((handler_.frameCurrent || handler_.actionFor) && !ownsInput(presentedId_)) return;
        deliver(*action, presentationStamp_, presentedId_, button);
        return;
    }
    // A key that has a button but no action still shows the button going down and up, and nothing
    // is delivered.
    if (button && handler_.drawButtonFeedback && context.acceptsInput && ownsInput(presentedId_)) {
        feedback(*button, false);
    }
}

// Brings the waiting input in line with the game. A changed counter drops clicks or keys, and a
// changed generation drops or renews the rest. press runs it before adding input and deliver runs
// it after an action, since both can meet a new generation.
void SdlFrameLoop::applyFlush(const InputContext& context) {
    if (context.mouseFlushCounter != lastMouseFlush_) {
        lastMouseFlush_ = context.mouseFlushCounter;
        deferredClick_.reset();
        backlog_.dropMouse();
        std::erase_if(queue_, [](const PendingAction& entry) { return entry.mouseButtons != 0; });
        // Releases are left in the queue. Without them mouseButtons_ would keep its bit and block
        // input.
        editQueuedEvents([](SDL_Event& event) { return event.type != SDL_MOUSEBUTTONDOWN; });
    }
    if (context.keyFlushCounter != lastKeyFlush_) {
        lastKeyFlush_ = context.keyFlushCounter;
        flushKeys(true);
        backlog_.clear();
    }
    // Nothing to do when neither the generation nor the head of the queue is out of date. A
    // context that does not check generations always goes on, so it keeps no ordinary queued
    // actions.
    if (context.generationChecked && context.generation == lastGeneration_ &&
        (queue_.empty() || queue_.front().generation == context.generation)) {
        return;
    }
    // A screen that reads raw keys keeps them across generations: raw entries and held keys take
    // the new number, while navigation and ready-made actions are dropped because they belonged to
    // the old picture.
    if (context.textKeys) {
        std::erase_if(queue_, [](const PendingAction& entry) { return !entry.deferredKey; });
        for (PendingAction& entry : queue_) entry.generation = context.generation;
        for (HeldKey& entry : held_) {
            if (!anyHeld_) break;
            if (entry.action && !isNavigation(*entry.action)) {
                entry.generation = context.generation;
            } else {
                entry = HeldKey{};
            }
        }
    } else {
        queue_.clear();
        clearHeld();
        lastServed_ = 0;
    }
    lastGeneration_ = context.generation;
}

// Drops the key presses waiting in queue_ but leaves keys physically held. Those start repeating
// now, because the queue entries whose delivery would have switched that on are gone.
void SdlFrameLoop::flushKeys(bool markQueued) {
    std::erase_if(queue_, [](const PendingAction& entry) { return entry.mouseButtons == 0; });
    if (anyHeld_) {
        for (HeldKey& entry : held_) entry.repeating = true;
    }
    if (!markQueued) return;
    editQueuedEvents([](SDL_Event& event) {
        // The mark 2 tells later handlers that the press came before the flush: the key counts as
        // down but its press does not act. The fullscreen key stays unmarked, since handleEvent
        // toggles on a repeat value of 0.
        if (event.type == SDL_KEYDOWN && inputKey(event.key) != 0 &&
            !fullscreenToggleKey(event.key.keysym.sym, event.key.keysym.mod)) {
            event.key.repeat = 2;
        }
        return true;
    });
}

// Maps each held key again as if pressed with the present modifiers. Letting go of Ctrl while Left
// is held gives the repeats the meaning of plain Left. The press identity, generation and time of
// the next repeat stay. A key left without an action stops repeating.
void SdlFrameLoop::remapHeld() {
    const InputContext& context = lastContext_;
    for (std::size_t index = 0; anyHeld_ && index < held_.size(); ++index) {
        HeldKey& entry = held_[index];
        if (entry.pressIdentity == 0) continue;
        SDL_KeyboardEvent key{};
        key.type = SDL_KEYDOWN;
        key.state = SDL_PRESSED;
        key.keysym.sym = entry.keyCode;
        key.keysym.scancode = static_cast<SDL_Scancode>(index);
        key.keysym.mod = modState_;
        entry.action = mapKey(key, context);
        entry.button = entry.action ? vornMainScreenButton(*entry.action, context.screen) : std::nullopt;
    }
}

void SdlFrameLoop::releaseEverything() {
    // A focus loss ends key repeat and the keys and buttons held, not the
    // keys already pressed on a field: the player typed them, and the typed
    // input order keeps what waits of them.
    if (!backlog_.fieldShown()) queue_.clear();
    releaseKeysAndButtons();
}

void SdlFrameLoop::clearHeld() {
    if (!anyHeld_) return;
    held_.fill(HeldKey{});
    anyHeld_ = false;
}

// Forgets what is physically down, also on the controller, and redraws a button shown pressed. The
// queue, the backlog and the generation are not touched, so input already given can still count.
void SdlFrameLoop::releaseKeysAndButtons() {
    keysDown_.fill(false);
    clearHeld();
    modState_ = 0;
    holdFlags_.fill(false);
    mouseButtons_ = 0;
    deferredClick_.reset();
    removeHeldFeedback();
    if (controllerEnabled_) SdlController::instance().releaseAll();
}

// Where generations are not checked, age is what refuses old input. Waiting presses and text get a
// time just before acceptTime_: with 5000 they become 4999. Releases keep theirs, and typing for
// an open field is spared on request.
void SdlFrameLoop::ageQueuedInput(const InputContext& context, bool keepTyped) {
    if (context.generationChecked) return;
    const std::uint32_t before = acceptTime_ - 1;
    editQueuedEvents([&](SDL_Event& event) {
        if (event.type != SDL_KEYDOWN && event.type != SDL_TEXTINPUT && event.type != SDL_MOUSEBUTTONDOWN) return true;
        if (!(keepTyped && typedEvent(event, context))) event.common.timestamp = before;
        return true;
    });
}

// Releases and text stay in the queue: without its release a key would still count as down. The
// fullscreen and filter keys stay too, since they act on the window and not on the game.
void SdlFrameLoop::dropQueuedPresses(const InputContext& context, bool keepTyped) {
    editQueuedEvents([&](SDL_Event& event) {
        if (event.type == SDL_MOUSEBUTTONDOWN) return false;
        if (event.type != SDL_KEYDOWN) return true;
        return fullscreenToggleKey(event.key.keysym.sym, event.key.keysym.mod) ||
               pictureFilterKey(event.key.keysym.sym) || (keepTyped && typedEvent(event, context));
    });
}

// Judges the head of the queue alone, so an entry that cannot go yet holds back those behind it
// and the order is kept. While the screen is busy, navigation or rest may still pass if the
// context allows it.
bool SdlFrameLoop::queueReady(const InputContext& context) const {
    if (mouseButtons_ != 0 || deliveredSincePresent_ || !handler_.action || queue_.empty()) return false;
    if (!context.generationChecked && !context.textKeys) return false;
    const PendingAction& head = queue_.front();
    if (!context.acceptsInput && !((isNavigation(head.action) && context.navigateWhileBusy) ||
                                   (isRest(head.action) && context.restWhileBusy))) {
        return false;
    }
    if (!ownsInput(presentedId_)) return false;
    return (head.mouseButtons & mouseButtons_) == 0;
}

bool SdlFrameLoop::repeatAllowed(const InputContext& context) const {
    if (mouseButtons_ != 0 || deliveredSincePresent_ || !handler_.action) return false;
    if (!context.generationChecked && !context.textKeys) return false;
    return ownsInput(presentedId_);
}

// With requireDue false, keys whose time has not come also qualify, which is how earliestRepeat
// finds the next one. A key held over from another generation does not repeat.
bool SdlFrameLoop::repeatCandidate(const HeldKey& entry, const InputContext& context, bool requireDue,
                                   std::uint64_t now) const {
    if (!entry.action || !entry.repeating || entry.pressIdentity == 0) return false;
    if (entry.generation != context.generation) return false;
    if (requireDue && entry.nextRepeat > now) return false;
    return context.acceptsInput || (isNavigation(*entry.action) && context.navigateWhileBusy) ||
           (isRest(*entry.action) && context.restWhileBusy);
}

std::optional<std::uint64_t> SdlFrameLoop::earliestRepeat(const InputContext& context) const {
    // Queued actions go before repeats, so while anything waits there is no repeat to time.
    if (!anyHeld_ || mouseButtons_ != 0 || !repeatAllowed(context) || !queue_.empty()) return std::nullopt;
    std::optional<std::uint64_t> earliest;
    for (const HeldKey& entry : held_) {
        if (!repeatCandidate(entry, context, false, 0)) continue;
        if (!earliest || entry.nextRepeat < *earliest) earliest = entry.nextRepeat;
    }
    return earliest;
}

// The head of the queue decides if there is one. Otherwise a held key whose repeat is due does,
// under the rule for navigation or for other actions.
bool SdlFrameLoop::idleHeldBack(const InputContext& context) const {
    if (!queue_.empty()) {
        return isNavigation(queue_.front().action) ? context.navigationHoldsIdle : context.actionHoldsIdle;
    }
    if (!anyHeld_) return false;
    const std::uint64_t now = screenNow();
    for (const HeldKey& entry : held_) {
        if (!repeatCandidate(entry, context, true, now)) continue;
        if (isNavigation(*entry.action) ? context.navigationHoldsIdle : context.actionHoldsIdle) return true;
    }
    return false;
}

// Delivers at most one action from the queue or the held keys. Kept input goes first, then the
// head of the queue, and a repeat just when the queue is empty. If kept input already led to a
// delivery, the rest waits for the next picture.
void SdlFrameLoop::dispatchOne() {
    letGoKeptInput();
    if (!running_ || deliveredSincePresent_) return;
    const InputContext context = handler_.contextFor(presentedId_);
    if (queueReady(context)) {
        // Copied and removed before delivery, because deliver runs applyFlush, which can clear the
        // queue.
        const PendingAction entry = queue_.front();
        queue_.pop_front();
        if (entry.keyIndex != 0 && entry.pressIdentity != 0) {
            HeldKey& key = held_[static_cast<std::size_t>(entry.keyIndex)];
            // A key released and pressed again has a new identity, so the delivery of its old
            // press must not start the repeat of the new one.
            if (key.pressIdentity == entry.pressIdentity) {
                key.repeating = true;
                // The later time wins. If the first repeat was set for 500 but the press is
                // delivered late, with now plus the interval at 620, the key repeats at 620 and
                // not right behind its own press.
                key.nextRepeat =
                    std::max(key.nextRepeat, PresentationClock::checkedAdd(screenNow(), kRepeatInterval));
            }
        }
        if (entry.deferredKey) {
            const std::optional<InputAction> action = mapKey(entry.keyEvent, context);
            // The entry is already off the queue, so a raw key that means nothing in the present
            // context is simply used up.
            if (action) {
                deliver(*action, presentationStamp_, presentedId_, keyButton(&*action, entry.keyEvent, context));
            }
        } else {
            deliver(entry.action, presentationStamp_, presentedId_, entry.button);
        }
        return;
    }
    if (!anyHeld_ || !queue_.empty() || !repeatAllowed(context)) return;
    const std::uint64_t now = screenNow();
    HeldKey* chosen = nullptr;
    HeldKey* smallest = nullptr;
    // Keys held together take turns by press identity. With 3, 5 and 9 due and 5 served last, 9 is
    // chosen; after it none is higher, so the smallest, 3, comes next.
    for (HeldKey& entry : held_) {
        if (!repeatCandidate(entry, context, true, now)) continue;
        if (entry.pressIdentity > lastServed_ && (!chosen || entry.pressIdentity < chosen->pressIdentity)) {
            chosen = &entry;
        }
        if (!smallest || entry.pressIdentity < smallest->pressIdentity) smallest = &entry;
    }
    if (!chosen) chosen = smallest;
    if (!chosen) return;
    lastServed_ = chosen->pressIdentity;
    // Counted from now and not from the missed time, so a slow picture is not followed by a burst
    // of repeats.
    chosen->nextRepeat = PresentationClock::checkedAdd(now, kRepeatInterval);
    std::optional<InputAction> action = chosen->action;
    std::optional<InputButton> button = chosen->button;
    if (context.textKeys && !isNavigation(*action)) {
        SDL_KeyboardEvent key{};
        key.type = SDL_KEYDOWN;
        key.state = SDL_PRESSED;
        key.keysym.sym = chosen->keyCode;
        // The entry's place in held_ is the scancode, as keyIndexOf assigned it.
        key.keysym.scancode = static_cast<SDL_Scancode>(chosen - held_.data());
        key.keysym.mod = modState_;
        action = mapKey(key, context);
        if (!action) return;
    }
    deliver(*action, presentationStamp_, presentedId_, button);
}

// Runs once all buttons are up. The place of the release does not matter, but the generation and
// the frame must still be those of the press. No button is passed on, because the press already
// showed it.
void SdlFrameLoop::deliverDeferredClick() {
    if (!deferredClick_ || mouseButtons_ != 0) return;
    const StrictMouse click = *deferredClick_;
    deferredClick_.reset();
    const InputContext context = handler_.contextFor(presentedId_);
    if (context.generation == click.generation && context.acceptsInput && ownsInput(click.frame)) {
        deliver(click.action, click.stamp, click.frame, std::nullopt);
    }
}

// Gives one action to the handler and brings the loop up to date with the result: context,
// flushes, field state, backlog and then the new picture. An exception ends the loop with a failed
// result instead of leaving this method.
void SdlFrameLoop::deliver(const InputAction& action, std::optional<std::uint64_t> stamp, const Frame& frame,
                           const std::optional<InputButton>& button, bool typed) {
    deliveredSincePresent_ = true;
    // Remembered now because applyFlush below moves lastGeneration_ on, and the comparison after
    // it needs the value from before the action.
    const std::uint64_t generation = lastGeneration_;
    try {
        if (button) feedback(*button, false);
        const std::optional<IndexedFrame> next = handler_.deliver(action, stamp, frame);
        if (controllerEnabled_) SdlController::instance().delivered(action);
        const InputContext context = handler_.contextFor(frame);
        publish(context);
        applyFlush(context);
        if (typed) {
            // Typing may change the generation without ending the field. Another action that
            // changes it makes typeIntoField refuse keys until the next picture.
            typedSincePresent_ = true;
        } else if (context.generation != generation) {
            fieldChanged_ = true;
        }
        backlog_.delivered();
        if (!stillCurrent()) throw std::runtime_error("Stale gameplay frame handoff");
        if (next && !upload(*next)) {
            result_ = false;
            running_ = false;
        }
    } catch (const std::exception& error) {
        std::cerr << "Scene update failed: " << error.what() << "\n";
        result_ = false;
        running_ = false;
    } catch (...) {
        std::cerr << "Scene update failed: unknown exception\n";
        result_ = false;
        running_ = false;
    }
}

// Shows a button pressed on a copy of the current picture. Held, the copy stays until
// removeHeldFeedback; otherwise the normal picture follows at once. A frame that no longer owns
// input at the start is passed over quietly, but one that loses it while drawing throws.
void SdlFrameLoop::feedback(const InputButton& button, bool held) {
    if (!handler_.drawButtonFeedback) return;
    if (!ownsInput(presentedId_)) return;
    IndexedFrame pressed = current_;
    handler_.drawButtonFeedback(pressed, button);
    if (!ownsInput(presentedId_) || !stillCurrent()) throw std::runtime_error("Stale button feedback origin");
    // The pressed picture is shown from the copy's own pixels but keeps the
    // current frame's identity: it is the same frame, drawn pressed.
    pressed.sealed.reset();
    if (!uploadPicture(pressed, currentId_, true)) throw std::runtime_error("Button feedback upload failed");
    draw();
    if (held) {
        heldFeedback_ = button;
    } else {
        if (!uploadPicture(current_, currentId_, true)) throw std::runtime_error("Button feedback upload failed");
        draw();
    }
    if (!ownsInput(presentedId_) || !stillCurrent()) throw std::runtime_error("Stale button feedback restoration");
}

// Used on the mouse press paths, which run outside deliver and its handling of exceptions. A
// failure is reported and ends the loop here, and false tells the caller not to keep the click.
bool SdlFrameLoop::holdPressFeedback(const InputButton& button) {
    try {
        feedback(button, true);
        return true;
    } catch (const std::exception& error) {
        std::cerr << "Button feedback failed: " << error.what() << "\n";
        result_ = false;
        running_ = false;
        return false;
    }
}

void SdlFrameLoop::removeHeldFeedback() {
    if (!heldFeedback_) return;
    if (!uploadPicture(current_, currentId_, true)) throw std::runtime_error("Mouse feedback restoration failed");
    draw();
    // Cleared after the normal picture is back, so a failed upload leaves the record of what is
    // still shown pressed.
    heldFeedback_.reset();
}

}  // namespace kestrin
