// A save that the writer lock of another copy keeps from starting waits on
// the screen of the flow it was asked from (the title's for a new game's
// first save, the control panel's for Save and Save as), for the writer's
// patience in all: the flow shows the wait, polls the lock and asks for the
// save again when it is free, when the patience is spent or when the player
// stops the wait.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "flow/session_entry.h"

namespace kestrin {

class VornTitleFlow;

class VornSaveWait {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `now` stands in for the steady clock (tests).
    explicit VornSaveWait(Clock now = {});

    // One failed try of a save asked on `flow`, whose retry is `retry`. When
    // the writer lock another copy holds refused it, patience is left and
    // the player did not stop the wait, shows the wait on `flow` and answers
    // true; otherwise the wait is over and the caller tells the failure.
    // A try that is not the flow's answer to the wait it shows (a save the
    // player asked for anew, on any screen) starts a wait of its own, so a
    // wait that ended any other way never shortens the next one.
    bool waitOrTell(VornTitleFlow& flow, const std::exception& failure, VornSessionEntry retry);

private:
    Clock now_;
    std::optional<std::chrono::steady_clock::time_point> since_;
};

}  // namespace kestrin
