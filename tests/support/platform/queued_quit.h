// A quit request waiting in SDL's event queue before a frame loop starts, as
// when the player closes the window at once: the loop reads it on its first
// cycle. Keeps SDL's event subsystem up while it lives, so the queue is not
// dropped between the push and the loop's own start.
#pragma once

namespace kestrin::test {

class QueuedQuit {
public:
    // std::runtime_error when SDL cannot start its events or queue the quit.
    QueuedQuit();
    ~QueuedQuit();
    QueuedQuit(const QueuedQuit&) = delete;
    QueuedQuit& operator=(const QueuedQuit&) = delete;
};

}  // namespace kestrin::test
