// SDL's event queue taken out and put back whole.
#include "platform/sdl_event_queue.h"

namespace kestrin {

std::vector<SDL_Event> sdlTakeQueuedEvents() {
    std::vector<SDL_Event> events;
    SDL_Event chunk[64];
    for (;;) {
        const int got = SDL_PeepEvents(chunk, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (got <= 0) break;
        events.insert(events.end(), chunk, chunk + got);
    }
    return events;
}

void sdlQueueAgain(std::vector<SDL_Event>& events) {
    for (SDL_Event& event : events) SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0);
}

}  // namespace kestrin
