// A quit request queued ahead of a frame loop.
#include "support/platform/queued_quit.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace kestrin::test {

// Starts SDL's event subsystem, queues one quit event and gives its own start back on destruction.
QueuedQuit::QueuedQuit() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("SDL events failed: ") + SDL_GetError());
    }
    SDL_Event event{};
    event.type = SDL_QUIT;
    if (SDL_PushEvent(&event) != 1) {
        // A constructor that throws never reaches its destructor, so the subsystem is released
        // here.
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        throw std::runtime_error(std::string("SDL quit not queued: ") + SDL_GetError());
    }
}

QueuedQuit::~QueuedQuit() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

}  // namespace kestrin::test
