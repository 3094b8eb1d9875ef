// The resume point of a running play session: the game as it stood at the
// last moment saving was allowed, kept in memory after every step that
// changed it and written beside the ten slots (never as one of them) every
// five minutes of play and whenever play ends by the player's leaving it
// (the window's close, a close signal, the panel's Quit or Load). A failure
// that ends play writes nothing: the state it leaves may not be whole, and
// the point last written stays. The encoding runs on the main thread, the
// writing on a thread of its own, so that no frame waits for the disk; the
// end of play waits for the writing, for less than a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "saves/save_file.h"
#include "saves/save_snapshot.h"

namespace kestrin {

class VornEventFlow;
struct VornGameplaySession;

// Play time between two resume points written during play.
inline constexpr std::uint32_t kVornResumeIntervalSeconds = 5 * 60;
// How long the end of play waits for its resume point to be on disk; the
// close of the window must end the run within a second.
inline constexpr std::chrono::milliseconds kVornResumeEndWait{800};
// How long a resume point written during play waits for the writer lock
// another copy holds before it gives up (the next one tries again).
inline constexpr std::chrono::milliseconds kVornResumeLockWait{2000};

// The thread that publishes resume points, one at a time, the newest one
// handed over replacing one not yet begun. Failures go to the log.
class VornResumeWriter {
public:
    using Write = std::function<void(const std::filesystem::path&, const std::vector<std::uint8_t>&,
                                     const VornSaveFile::StepHook&)>;

    // `write` stands in for VornSaveFile::writeResume (tests).
    explicit VornResumeWriter(Write write = {});
    // Gives up a wait for the writer lock and joins the thread.
    ~VornResumeWriter();
    VornResumeWriter(const VornResumeWriter&) = delete;
    VornResumeWriter& operator=(const VornResumeWriter&) = delete;

    // Hands `bytes` over to be published at `target`.
    void post(std::filesystem::path target, std::vector<std::uint8_t> bytes);
    // Waits until everything handed over is published or has failed, for at
    // most `limit`; a write still waiting for the writer lock then gives up.
    // True when nothing was left.
    bool settle(std::chrono::milliseconds limit);
    // Resume points published so far.
    std::uint64_t published() const;

private:
    struct Job {
        std::filesystem::path target;
        std::vector<std::uint8_t> bytes;
    };
    void run();

    Write write_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> pending_;
    bool busy_ = false;
    bool stop_ = false;
    bool giveUp_ = false;  // a wait for the writer lock ends at once
    std::uint64_t published_ = 0;
    std::thread thread_;
};

// One session's resume point: the session run owns it.
struct VornResumePoint {
    VornResumeWriter writer;
    // The last moment saving was allowed, its play time set.
    std::optional<VornSaveSnapshot> last;
    bool fresh = false;  // `last` was taken after the last hand-over
    // The play time of the last point handed over; none before the first.
    std::optional<std::uint32_t> writtenPlayTime;
    // A save into a slot was made since: the next allowed moment is written.
    bool saved = false;
    // The session's clock (ms) at the last capture an idle update took.
    std::optional<std::uint64_t> idleCapturedAt;
    // The player acted since the last capture: the idle updates that finish
    // what the action began (a step's last pulses) are kept at once.
    bool acted = false;
};

// How often the idle updates of the screen take a capture, at most.
inline constexpr std::uint64_t kVornResumeIdleCaptureMs = 1000;

// How play ended, for the last resume point.
enum class VornResumeEnd {
    Left,      // the close, a close signal, the panel's Quit or Load, a game that cannot go on
    Failed,    // a failure ended play: nothing new is written
    GameOver,  // the party died or an ending was reached: the title or the slot holds what follows
};

// The flow's own busy states in which nothing is saved (the F9 rule): an
// Inn, a smith or a training visit still open or settling, a save running,
// a journey hand-off pending, a closed flow.
bool vornFlowBusyForSave(const VornEventFlow& flow);

// Whether the session could save its journey now, as the control panel's
// Save could: a title session with a slot, open and not busy, no panel,
// notice or resumed input pending, the flow at a save boundary and not
// busy, a journey open and no fight, the inventory closed, saving not
// disabled nor forbidden on this map, and the journey capturable.
// `leaving`: play is being left, and a finished session or an open panel
// (over the game as the player left it) do not refuse.
bool vornResumeAllowed(const VornGameplaySession& session, bool leaving = false);

// After a step that may have changed the game (`changed`: it gave a frame):
// when saving is allowed now, this moment becomes the resume point's; then
// a point due (none written yet in this session, a save made since, or five
// minutes of play since the last) is handed to the writer. A capture costs
// a few milliseconds, so the idle updates of the screen (`idle`) take one
// at most once a second of the session's clock, unless the player acted
// since the last capture; the player's actions take one each. Never throws:
// a capture or a write that fails is logged.
void vornResumeStep(VornGameplaySession& session, bool changed, bool idle = false);

// After a save into a slot: the first allowed moment from now (this one,
// when it is allowed) is written, so that the resume point is never older
// than the player's own save.
void vornResumeSaved(VornGameplaySession& session);

// How play ended: `ran` is the frame loop's result.
VornResumeEnd vornResumeEndOf(const VornGameplaySession& session, bool ran);

// The end of play: the last allowed moment is written (Left), nothing new
// (Failed) or the resume point is removed (GameOver: the design's own ends,
// after which a point from before them would be a way back it does not
// offer); then the writer is waited for, at most kVornResumeEndWait. Never
// throws.
void vornResumeEnd(VornGameplaySession& session, VornResumeEnd end);

}  // namespace kestrin
