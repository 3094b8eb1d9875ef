// Game-controller support on SDL: device handling, the event watch, posting
// synthetic key events, and the paced text entry state machine.
#include "platform/sdl_controller.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace kestrin {

namespace {

SDL_Event keyEvent(std::int32_t sym, std::int32_t scancode, std::uint16_t mod, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event textEvent(const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.type = SDL_TEXTINPUT;
    // SDL's text field holds 31 bytes and a terminator.
    const std::size_t length = std::min<std::size_t>(text.size(), sizeof(event.text.text) - 1);
    std::memcpy(event.text.text, text.data(), length);
    event.text.text[length] = '\0';
    return event;
}

}  // namespace

// SDL holds this object's address as the watch's user data while enabled, so a single static
// instance keeps it valid.
SdlController& SdlController::instance() {
    static SdlController controller;
    return controller;
}

SdlController::~SdlController() = default;

// A repeated request does nothing, except that switching on is carried out again when SDL's
// controller subsystem has been shut down in the meantime. After one failed start, later requests
// to switch on are ignored.
void SdlController::configure(bool on) {
    if (on == enabled_.load()) {
        if (!on) return;
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) return;
    }
    if (!on) {
        SDL_DelEventWatch(&SdlController::watch, this);
        enabled_.store(false);
        for (auto& [id, handle] : controllers_) SDL_GameControllerClose(handle);
        controllers_.clear();
        std::vector<ControllerKeyChange> changes;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Keys still held get their key-up events, or the game would go on seeing them down;
            // pending clicks and text presses are thrown away.
            changes = tracker_.releaseAll();
            tracker_.takeClicks();
            tracker_.takeTextPresses();
            clicks_.clear();
        }
        // Posted with lock_ free, since SDL_PushEvent runs the event watches before it returns.
        push(changes);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        return;
    }
    if (startFailed_) return;
    if (enabled_.load()) {
        // Marked on although the subsystem is gone: its handles died with it.
        SDL_DelEventWatch(&SdlController::watch, this);
        controllers_.clear();
        std::lock_guard<std::mutex> guard(lock_);
        tracker_ = ControllerTracker{};
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        SDL_AddEventWatch(&SdlController::watch, this);
        enabled_.store(true);
    } else {
        std::cerr << "Cannot start game controller support: " << SDL_GetError() << "\n";
        startFailed_ = true;
        enabled_.store(false);
    }
}

void SdlController::deviceEvent(const SDL_Event& event) {
    if (!enabled_.load()) return;
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // For an added device SDL passes a device index, for a removed one the instance id.
        // Handles are keyed by instance id, so a second added event for an open device is ignored.
        const int index = event.cdevice.which;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || controllers_.count(id) != 0) return;
        if (!SDL_IsGameController(index)) return;
        SDL_GameController* handle = SDL_GameControllerOpen(index);
        if (!handle) {
            std::cerr << "Cannot open game controller: " << SDL_GetError() << "\n";
            return;
        }
        controllers_[id] = handle;
    } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        const auto it = controllers_.find(event.cdevice.which);
        if (it == controllers_.end()) return;
        SDL_GameControllerClose(it->second);
        controllers_.erase(it);
    }
}

// Needs lock_ held. The tracker turns one event into key changes, which are returned for posting
// after the lock is released; its text presses and clicks are taken over here at once, into the
// typing queue and clicks_.
std::vector<ControllerKeyChange> SdlController::handleLocked(const SDL_Event& event) {
    std::vector<ControllerKeyChange> changes;
    switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
        changes = tracker_.axis(event.caxis.which, event.caxis.axis, event.caxis.value, published_);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        changes = tracker_.button(event.cbutton.which, event.cbutton.button,
                                  event.type == SDL_CONTROLLERBUTTONDOWN, published_);
        break;
    default:
        changes = tracker_.removed(event.cdevice.which);
        break;
    }
    for (const ControllerTextPress& press : tracker_.takeTextPresses()) typeLocked(press);
    for (bool transition : tracker_.takeClicks()) clicks_.push_back(transition);
    return changes;
}

// SDL calls this as an event is added, possibly on another thread than the main one, hence the
// lock. SDL ignores a watch's return value.
int SDLCALL SdlController::watch(void* self, SDL_Event* event) {
    switch (event->type) {
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMOVED:
        break;
    default:
        // Includes the key events posted below, so re-entry takes no lock.
        return 1;
    }
    auto* controller = static_cast<SdlController*>(self);
    std::vector<ControllerKeyChange> changes;
    {
        std::lock_guard<std::mutex> guard(controller->lock_);
        changes = controller->handleLocked(*event);
    }
    push(changes);
    return 1;
}

void SdlController::publish(std::optional<ControllerContext> context) {
    std::lock_guard<std::mutex> guard(lock_);
    published_ = std::move(context);
}

std::optional<ControllerContext> SdlController::published() const {
    std::lock_guard<std::mutex> guard(lock_);
    return published_;
}

std::vector<bool> SdlController::takeClicks() {
    if (!enabled_.load()) return {};
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(clicks_, {});
}

std::pair<std::int32_t, std::int32_t> SdlController::pointerAxes() const {
    if (!enabled_.load()) return {0, 0};
    std::lock_guard<std::mutex> guard(lock_);
    return tracker_.pointerAxes();
}

// Unlike switching off, this keeps the click transitions, so whoever calls takeClicks still sees a
// held button go up. Unsent typing is dropped.
void SdlController::releaseAll() {
    if (!enabled_.load()) return;
    std::vector<ControllerKeyChange> changes;
    {
        std::lock_guard<std::mutex> guard(lock_);
        changes = tracker_.releaseAll();
        for (bool transition : tracker_.takeClicks()) clicks_.push_back(transition);
        tracker_.takeTextPresses();
        endEntryLocked();
    }
    push(changes);
}

void SdlController::push(const std::vector<ControllerKeyChange>& changes) {
    for (const ControllerKeyChange& change : changes) {
        SDL_Event event = keyEvent(change.sym, change.scancode, change.mod, change.down);
        if (SDL_PushEvent(&event) < 0) std::cerr << "Cannot queue controller key: " << SDL_GetError() << "\n";
    }
}

void SdlController::pushEvents(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) {
        if (SDL_PushEvent(&event) < 0) std::cerr << "Cannot queue controller input: " << SDL_GetError() << "\n";
    }
}

void SdlController::endEntryLocked() {
    active_ = false;
    queue_.clear();
}

void SdlController::type(const ControllerTextPress& press) {
    std::lock_guard<std::mutex> guard(lock_);
    typeLocked(press);
}

// Needs lock_ held. Turns one press into queued steps that acquired posts later. showing_ means
// the last character typed is current_ and Up or Down may still replace it; queue_ holds steps not
// yet posted. pace_ is 0 when a step may be posted, 1 while one awaits delivered, and 2 once it
// was delivered.
void SdlController::typeLocked(const ControllerTextPress& press) {
    if (!active_ || !sameEntry(press.context, entryContext_)) {
        entryContext_ = press.context;
        queue_.clear();
        pace_ = 0;
        sentAt_ = 0;
        active_ = true;
        // A character shown in an earlier dialog is not this dialog's to replace.
        showing_ = false;
    } else {
        entryContext_ = press.context;
    }
    const bool lastIsCharacter = !queue_.empty() && queue_.back().kind == TextInput::Character;
    switch (press.control) {
    case ControllerControl::Up:
    case ControllerControl::Down: {
        const auto set = vornControllerCharacters(entryContext_);
        if (set.empty()) return;
        const bool up = press.control == ControllerControl::Up;
        // With no character showing, Up begins at the front of the set and Down at the back.
        unsigned char next = up ? set.front() : set.back();
        if (showing_) {
            const auto it = std::find(set.begin(), set.end(), current_);
            if (it != set.end()) {
                const std::size_t k = static_cast<std::size_t>(it - set.begin());
                // Steps with wraparound: in a set of 26, Up from index 25 gives 26 % 26 = 0 and
                // Down from 0 gives 25 % 26 = 25. A current_ that is not in the set leaves the
                // starting character chosen above.
                next = set[up ? (k + 1) % set.size() : (k + set.size() - 1) % set.size()];
            }
            // A character not yet posted is changed in place, so fast presses do not pile up
            // steps. One already posted must be deleted first, hence Backspace and then the new
            // character.
            if (lastIsCharacter) {
                queue_.back().character = next;
            } else {
                queue_.push_back(TextInput{TextInput::Backspace});
                queue_.push_back(TextInput{TextInput::Character, next});
            }
        } else {
            queue_.push_back(TextInput{TextInput::Character, next});
        }
        current_ = next;
        showing_ = true;
        return;
    }
    case ControllerControl::Left:
        // Taking back an unsent character is enough. If it was to replace a posted one, the
        // Backspace queued before it stays and still deletes that one.
        if (lastIsCharacter) queue_.pop_back();
        else queue_.push_back(TextInput{TextInput::Backspace});
        break;
    case ControllerControl::A:
    case ControllerControl::B: {
        const auto key = vornControllerKey(press.control, entryContext_);
        if (const auto event = key ? vornControllerKeyEvent(*key, entryContext_) : std::nullopt) {
            queue_.push_back(TextInput{TextInput::Key, 0, event->sym, event->scancode, event->mod});
        }
        break;
    }
    default:
        break;
    }
    // After Left, A or B the next Up or Down starts a new character.
    showing_ = false;
}

// Posts at most one queued step per call, and only after the previous one was delivered or given
// up, so the dialog gets them one at a time. The events are collected under the lock and posted
// after it.
void SdlController::acquired() {
    if (!enabled_.load()) return;
    std::vector<SDL_Event> events;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++acquisitions_;
        if (!active_) return;
        // Typing meant for a dialog that is no longer published is dropped; for the same entry the
        // newer context replaces the old one before keys are looked up.
        if (!published_ || !sameEntry(*published_, entryContext_)) {
            endEntryLocked();
            return;
        }
        entryContext_ = *published_;
        if (pace_ == 1) {
            if (acquisitions_ <= sentAt_) return;
            // The posted step was not taken: its typing is void, but Enter
            // and Escape still stand.
            queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                        [](const TextInput& step) { return step.kind != TextInput::Key; }),
                         queue_.end());
            showing_ = false;
            pace_ = 0;
        } else if (pace_ == 2) {
            pace_ = 0;
        }
        while (!queue_.empty()) {
            const TextInput step = queue_.front();
            queue_.pop_front();
            if (step.kind == TextInput::Character) {
                const auto typed = vornControllerTypedKey(step.character, entryContext_);
                // A character without a key in this context is skipped and the next step tried.
                if (!typed) continue;
                events.push_back(keyEvent(typed->key.sym, typed->key.scancode, typed->key.mod, true));
                if (!typed->text.empty()) events.push_back(textEvent(typed->text));
                events.push_back(keyEvent(typed->key.sym, typed->key.scancode, typed->key.mod, false));
            } else if (step.kind == TextInput::Backspace) {
                events.push_back(keyEvent(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, true));
                events.push_back(keyEvent(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, false));
            } else {
                events.push_back(keyEvent(step.sym, step.scancode, step.mod, true));
                events.push_back(keyEvent(step.sym, step.scancode, step.mod, false));
            }
            pace_ = 1;
            sentAt_ = acquisitions_;
            break;
        }
    }
    pushEvents(events);
}

// Keys 13 and 27, an acknowledgement or a cancel end the entry and drop what is queued. Otherwise
// the first action after a post counts as that step being taken. This is tested before typing, so
// the posted character keeps showing_; a later text input or key 8 clears it and the next Up or
// Down starts afresh.
void SdlController::delivered(const InputAction& action) {
    if (!enabled_.load()) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (!active_) return;
    const auto* dialogKey = std::get_if<DialogKeyAction>(&action);
    if ((dialogKey && (dialogKey->key == 13 || dialogKey->key == 27)) ||
        std::holds_alternative<AcknowledgeAction>(action) ||
        std::holds_alternative<CancelInteractionAction>(action)) {
        endEntryLocked();
    } else if (pace_ == 1) {
        pace_ = 2;
    } else if ((dialogKey && dialogKey->key == 8) || std::holds_alternative<TextInputAction>(action)) {
        showing_ = false;
    }
}

}  // namespace kestrin
