// SDL's event queue taken out and put back whole, for the few places that
// must look at, change or keep what is queued: the frame loop's flushes and
// the hold on SDL's events, which sets a filter (SDL empties its queue then).
#pragma once

#include <SDL.h>

#include <vector>

namespace kestrin {

// Every event in SDL's queue, taken out in order.
std::vector<SDL_Event> sdlTakeQueuedEvents();

// Puts `events` back at the end of SDL's queue in order. Events added this
// way keep their timestamps and pass neither the filter nor the event
// watches again.
void sdlQueueAgain(std::vector<SDL_Event>& events);

}  // namespace kestrin
