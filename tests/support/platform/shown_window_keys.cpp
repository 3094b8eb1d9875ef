// Scripts of key presses played into each window as it is shown.
#include "support/platform/shown_window_keys.h"

#include <SDL.h>

#include <cstring>
#include <stdexcept>

namespace kestrin::test {

namespace {

void shownKeysPush(std::int32_t key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    // The scancode is looked up from the key code in SDL's current layout, so a handler that reads
    // either field finds the same key.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

void shownKeysType(const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.type = SDL_TEXTINPUT;
    // The event starts zeroed and the copy stops one byte short of the array, so the text keeps
    // its final null; longer text is cut there.
    std::strncpy(event.text.text, text.c_str(), sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

}  // namespace

ShownWindowKeys::ShownWindowKeys(std::vector<Script> scripts, std::chrono::milliseconds settle)
    : scripts_(std::move(scripts)), settle_(settle) {
    // SDL counts the starts of a subsystem, so the matching quit in the destructor leaves the
    // events up for other users.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("SDL events failed: ") + SDL_GetError());
    }
    // From here on shown windows are counted; one shown earlier takes no script.
    SDL_AddEventWatch(reinterpret_cast<SDL_EventFilter>(&ShownWindowKeys::watch), this);
    player_ = std::thread([this] { play(); });
}

ShownWindowKeys::~ShownWindowKeys() {
    // The watch goes first, so that no later event is handed to an object on its way out.
    SDL_DelEventWatch(reinterpret_cast<SDL_EventFilter>(&ShownWindowKeys::watch), this);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that the player cannot check the flag, miss the notice and then
        // sleep through its whole span.
        stopping_ = true;
    }
    wake_.notify_all();
    // The player reads the scripts and waits on the members, so it must end before they do.
    player_.join();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Runs on the thread that queues the event, under SDL's own locks: it only
// counts, so it can never wait for the player.
int ShownWindowKeys::watch(void* self, void* raw) {
    auto* keys = static_cast<ShownWindowKeys*>(self);
    const auto* event = static_cast<const SDL_Event*>(raw);
    // It is the event that counts: a window hidden and shown again takes the next script.
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_SHOWN) keys->shown_.fetch_add(1);
    return 1;
}

bool ShownWindowKeys::pause(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the flag's value, so a span that runs out gives true and a stop gives false
    // at once, also when it was set before the wait.
    return !wake_.wait_for(lock, span, [this] { return stopping_; });
}

// Events are pushed without holding the mutex: SDL calls the watch while
// holding its own lock.
void ShownWindowKeys::play() {
    std::size_t played = 0;
    while (true) {
        if (shown_.load() <= played) {
            if (!pause(std::chrono::milliseconds(10))) return;
            continue;
        }
        // With two windows shown and one played, this takes index 1, the second script. A window
        // shown while a script still runs waits for its end.
        const std::size_t window = played++;
        if (window >= scripts_.size()) continue;
        const Script& script = scripts_[window];
        for (const Press& press : script.presses) {
            if (!pause(settle_)) return;
            if (press.text.empty()) {
                shownKeysPush(press.key, true);
                shownKeysPush(press.key, false);
            } else {
                shownKeysType(press.text);
            }
        }
        if (script.close) {
            if (!pause(settle_)) return;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
}

}  // namespace kestrin::test
