// A whole play session run in process with scripted key presses: the session
// a request asks for (as a developer mode builds it) with the keys pushed
// into its frame loop one every few cycles and then a quit
// (support/platform/scripted_keys.h), on a clock that moves 50 ms with every
// cycle of the loop. What the session wrote to the standard streams is
// captured, and the window titles it showed are kept.
//
// Type-ahead queued before a window opens is flushed by the loop, so the keys
// go in through the session's own window runner; the program itself gets no
// input path for tests.
//
// The helpers below it (the captured run, the session watch, the dummy
// drivers, a new game's request) also serve test runners that record more
// than this one does, cycle by cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "app/session_setup.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"

namespace kestrin::test {

// The seed a new game in a scripted session draws from unless the services
// already name one: its wares, dice and encounters are then the same run
// after run, as its clock is.
constexpr std::uint32_t kScriptedSeed = 0x5EED;

// The fight's phase (VornCombat::phase) in which it waits for the acting
// member's command: the turn in which a session's fight takes a member's keys.
constexpr std::uint32_t kMemberTurnPhase = 1;

// The program state a scripted session plays in, its wall clock fixed at 0,
// and the application that plays it there.
struct ScriptedProgram {
    ScriptedProgram() { application.state = &program; }
    ScriptedProgram(const ScriptedProgram&) = delete;
    ScriptedProgram& operator=(const ScriptedProgram&) = delete;

    VornProgramState program{VornWallClock::fixed(0)};
    Application application;
};

// The exit status of a session and what it wrote to the standard streams.
struct SessionOutput {
    int status = -1;
    std::string out;
    std::string err;
};

struct ScriptedSessionRun : SessionOutput {
    std::vector<std::string> titles;  // window titles in the order shown, repeats folded
};

// SDL_VIDEODRIVER and SDL_AUDIODRIVER name the dummy drivers while this
// lives, unless the environment already names a driver.
class DummyDrivers {
public:
    DummyDrivers();

private:
    ScopedEnv env_;
};

// The running session's own party, camera, world and event flow; null until
// the session has built them.
struct SessionWatch {
    VornPartyState* party = nullptr;
    VornCamera* camera = nullptr;
    const VornWorld* world = nullptr;
    VornEventFlow* flow = nullptr;
};

// A new game's request (entry 3, Adventurer) that saves to `saveFile`.
VornGameplayRequest newGameRequest(const std::filesystem::path& saveFile);

// Chains onto the owners and flow hooks of `services` so that `watch` learns
// the session's objects; hooks already there still run first. `watch` must
// outlive the session.
void watchSession(VornGameplayServices& services, SessionWatch& watch);

// Chains `seen` onto the window runner of `services`: it sees each frame the
// loop presents, after the session's own `presented` hook. `seen` must
// outlive the sessions.
void watchPresentedFrames(VornGameplayServices& services, std::function<void(const SdlWindow::Frame&)> seen);

// Plays the sessions of `services` on a virtual clock that moves
// `stepMilliseconds` with each loop cycle, from kScriptedSeed when no seed
// is named, with `watch` chained on and
// `keys` pressed one every few cycles (support/platform/scripted_keys.h).
// `eachCycle`, when set, runs at the start of each cycle, before the clock
// moves and a key goes in. `keys` and `watch` must outlive the sessions.
void scriptSession(VornGameplayServices& services, const std::vector<std::int32_t>& keys,
                   std::uint64_t stepMilliseconds, SessionWatch& watch,
                   std::function<void(std::uint64_t cycle)> eachCycle = {});

// Runs the session `request` asks for through `reach` with std::cout and
// std::cerr captured into `into`.
void captureSession(const Application& application, const VornGameplayRequest& request,
                    const VornGameplayReach& reach, SessionOutput& into);

// Runs the session `request` asks for, captured into `into`, with its
// services scripted as scriptSession does (`keys`, `stepMilliseconds`,
// `watch`, `eachCycle`); `adjust`, when set, changes the scripted services
// last, before the session plays. `application.state` must be set.
void playScriptedSession(const Application& application, const VornGameplayRequest& request,
                         const std::vector<std::int32_t>& keys, std::uint64_t stepMilliseconds, SessionWatch& watch,
                         std::function<void(std::uint64_t cycle)> eachCycle, SessionOutput& into,
                         std::function<void(VornGameplayServices&)> adjust = {});

// `application.state` must be set. SDL_VIDEODRIVER and SDL_AUDIODRIVER
// should name the dummy drivers.
ScriptedSessionRun scriptedSession(const Application& application, const VornGameplayRequest& request,
                                   const std::vector<std::int32_t>& keys);

}  // namespace kestrin::test
