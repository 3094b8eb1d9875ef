// SDL's event queue taken out and put back whole, for the few places that
// must look at, change or keep what is queued: the frame loop's flushes and
// the hold on SDL's events, which sets a filter (SDL empties its queue then).
// Each such walk costs the whole queue, which holds up to 65,535 events, so
// the process counts them: a flood of input must cost walks in proportion to
// its length, never a walk for each event it brings.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace kestrin {

// Every event in SDL's queue, taken out in order.
std::vector<SDL_Event> sdlTakeQueuedEvents();

// Puts `events` back at the end of SDL's queue in order. Events added this
// way keep their timestamps and pass neither the filter nor the event
// watches again.
void sdlQueueAgain(std::vector<SDL_Event>& events);

// The work on SDL's queue so far in this process: the events taken out of
// it, put back or handed over whole (each costs its share of a walk), and
// the looks through all of it for an event (SDL_PeepEvents without taking),
// whose cost is the queue's length then. A caller that walks the queue by
// other means (a look, SDL_FilterEvents) counts its work here.
struct SdlQueueWork {
    std::uint64_t looks = 0;
    std::uint64_t events = 0;
};
SdlQueueWork sdlQueueWork();
void sdlCountQueueLook();
void sdlCountQueueEvents(std::uint64_t events);

}  // namespace kestrin
