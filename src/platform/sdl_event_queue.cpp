// SDL's event queue taken out and put back whole.
#include "platform/sdl_event_queue.h"

#include <atomic>

namespace kestrin {

namespace {

// Moves SDL's queued events out and back in bulk and counts that work for the process. The
// counters are atomic but loaded separately, so a reading taken during other work may mix moments.
std::atomic<std::uint64_t> queueLooks{0};
std::atomic<std::uint64_t> queueEvents{0};

}  // namespace

std::vector<SDL_Event> sdlTakeQueuedEvents() {
    std::vector<SDL_Event> events;
    SDL_Event chunk[64];
    // 150 events come as 64, 64 and 22; a fourth call finds none and ends the loop, as an error
    // does.
    for (;;) {
        const int got = SDL_PeepEvents(chunk, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (got <= 0) break;
        events.insert(events.end(), chunk, chunk + got);
    }
    queueEvents += events.size();
    return events;
}

void sdlQueueAgain(std::vector<SDL_Event>& events) {
    for (SDL_Event& event : events) SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0);
    queueEvents += events.size();
}

SdlQueueWork sdlQueueWork() { return SdlQueueWork{queueLooks.load(), queueEvents.load()}; }

void sdlCountQueueLook() { ++queueLooks; }

void sdlCountQueueEvents(std::uint64_t events) { queueEvents += events; }

}  // namespace kestrin
