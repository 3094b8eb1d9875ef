// A cutscene played in process to its end as the frame loop plays it, on a
// virtual clock: each frame handed out is presented and becomes the input
// frame; without one the clock moves on to the player's next deadline, else
// by one frame of the window's 70 Hz. A missing resource throws from here.
#pragma once

#include <cstdint>

#include "formats/wall_clock.h"
#include "front/cutscene_flow.h"

namespace kestrin::test {

struct CutsceneRun {
    int cycles = 0;
    std::uint64_t nanoseconds = 0;  // of the virtual clock, from the first frame
};

// Plays `flow` until it is done or `maxCycles` cycles have passed; `now` is
// the clock the flow reads, moved on as the loop would.
CutsceneRun playCutsceneToItsEnd(VornCutsceneFlow& flow, std::uint64_t& now, int maxCycles);

// A wall clock fixed at one moment, for scripts that read the time of day:
// the launch's own is the machine's, and any fixed one will do in a test.
VornWallClock fixedCutsceneClock();

}  // namespace kestrin::test
