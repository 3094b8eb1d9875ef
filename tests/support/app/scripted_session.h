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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/session_setup.h"

namespace kestrin::test {

struct ScriptedSessionRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> titles;  // window titles in the order shown, repeats folded
};

// `application.state` must be set. SDL_VIDEODRIVER and SDL_AUDIODRIVER
// should name the dummy drivers.
ScriptedSessionRun scriptedSession(const Application& application, const VornGameplayRequest& request,
                                   const std::vector<std::int32_t>& keys);

}  // namespace kestrin::test
